#pragma once
// The simulated desktop: a win::Api that behaves like the parts of Windows lattiro relies on, plus the
// controls a test uses to set the scene and to act as the user and the shell.
//
// What is modelled
//   Windows    styles and extended styles, owners, parents (GetAncestor), classes, titles, visibility,
//              minimized / maximized / cloaked state, invisible resize borders (7, 0, 7, 7 by default, as
//              on Windows 10: GetWindowRect is the frame plus the borders, DWMWA_EXTENDED_FRAME_BOUNDS the
//              frame), minimum and maximum frame sizes (a SetWindowPos below the minimum gets the minimum,
//              as WM_GETMINMAXINFO would give it), the normal position (GetWindowPlacement, reported in
//              workspace coordinates like the real call), maximized windows that overhang every edge of
//              the work area by their resize border (the top too) with the work area as visible frame,
//              z-order with a topmost band, the foreground window and its lock, subclass chains,
//              deferred position batches. Per-monitor aware windows carry their DPI: their borders scale
//              with it, and a move (or a scale change) that puts them on a monitor of another DPI rescales
//              them to the rectangle WM_DPICHANGED suggests. A hung window's thread holds SetWindowPos,
//              EndDeferWindowPos and ShowWindow from other threads until it answers again;
//              SendMessageTimeoutW gives up after its time-out, or at once with SMTO_ABORTIFHUNG once
//              IsHungAppWindow says so (after 5 seconds on the desktop's clock).
//   Processes  image paths, integrity levels (a window of a higher level refuses moves, style changes
//              and ShowWindow from the program with ERROR_ACCESS_DENIED; the level is read from the
//              process's token, which a process of another account (System level) or session keeps
//              closed), sessions, processes whose image cannot be queried, the launcher's STARTUPINFO show command, which the process's first
//              ShowWindow carries out in place of its own.
//   Monitors   handles, device names, monitor and work areas, DPI; added, removed, changed and reordered
//              by tests. A removed monitor's handle never comes back, so stale lists see unknown handles.
//   Input      the cursor, low-level mouse and keyboard hooks, window-event hooks, global hotkeys and
//              per-thread message queues; a move loop that carries the window along with the pointer and
//              restores a maximized window at its first move. A hook runs on the thread that installed it, from inside that
//              thread's GetMessageW or PeekMessageW; the test thread that injects input blocks until the
//              hook chain has answered, so it sees whether the input was swallowed. A hook that does not
//              answer within the hook timeout is skipped and removed, as Windows 7 and later do.
//              GetLastError holds the code of the calling thread's last failed call.
//   Kernel     named mutexes per session ("Local\" and unprefixed names per session, "Global\" across
//              sessions; ERROR_ALREADY_EXISTS), the HKCU/HKLM registry (HKLM refuses writes from a process
//              below high integrity), thread names, process handles, FormatMessageW for the codes used.
//   Files      passed through to the native file system: every "\" of a path is read as "/", a drive
//              path ("C:\...") works only once the drive is mapped to a native folder (map_drive), and a
//              relative path is taken from current_directory(). Sharing modes are enforced as CreateFileW
//              documents them, a read-only file (no owner write bit) refuses writing, deleting and being
//              replaced, a file open anywhere refuses being replaced, a deleted file loses its name at
//              once (Windows 10 1903 and later), and what was written and not flushed is lost at a power
//              cut (power_cut).
//   Faults     any call can be made to fail with a chosen WinError, once, n times or always, optionally
//              only for one window; a test can run code right before the n-th call of a name.
//
// Threads
//   The Desktop is called from many threads at once; its state is guarded by one mutex, which is never
//   held while it calls back into a hook, an enumeration callback or a subclass procedure. Each OS thread
//   that calls in becomes a thread of the program's own process (see own_process()); ProcessScope lets a
//   thread act as another process for a while.
//   A Desktop must outlive every thread that may call it. Threads of the program that never end (the input
//   thread, the display watcher) therefore need a Desktop that lives as long as the test process.
//
// Deviations that tests may notice
//   Window procedures exist only as subclass chains; a window without one answers WM_NCHITTEST with
//   HTCLIENT, except that another thread's window answers it as DefWindowProc does on a sizing border
//   (see own_frame_sizing): a sizing code within 8 pixels of its window rectangle's edges when it has
//   WS_THICKFRAME or sizes its own frame, HTCLIENT elsewhere inside, HTNOWHERE outside. WindowFromPoint
//   calls a window's subclass chain directly, and only for windows of the calling thread (whose
//   HTTRANSPARENT the real call honours); layered windows with WS_EX_TRANSPARENT are skipped for every
//   caller. SendMessageTimeoutW runs no window procedure of another thread: it answers 0 (WM_NCHITTEST
//   as above). BringWindowToTop never changes the foreground window; ShowWindow does so only for the
//   commands documented as activating (within the foreground lock), and hiding or minimizing activates nothing
//   else. Child windows keep screen coordinates. Closing the foreground window leaves no foreground window.
//   Window events reach the input thread at once (begin_move_size returns after the hooks ran them);
//   Windows queues them behind input, so there a trigger pressed just after a drag starts can reach the
//   hooks before the drag's start event.
//   The hook timeout defaults to the longest Windows allows; a shorter system setting removes a slow hook
//   sooner.
//   DPI: only per-monitor aware windows follow it; other windows are neither rescaled nor stretched by
//   the compositor, the user's own moves (move_window, the move loop) rescale nothing, and minimum sizes
//   do not scale. The suggested rectangle keeps the window's top-left corner.
//   A maximized window overhangs by exactly its restored side border; on Windows 10/11 the overhang is a
//   pixel wider (the visible border goes off-screen too).

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/geom.hpp"
#include "win/api.hpp"

namespace lattiro::sim {

using win::Hwnd;
using win::WinError;

using win::InvisibleBorders;

// The invisible borders of an ordinary Windows 10 window at 96 DPI.
inline constexpr InvisibleBorders windows10_borders{7, 0, 7, 7};

struct Size {
    std::int32_t w = 0;
    std::int32_t h = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

enum class Integrity { Low, Medium, High, System };

struct ProcessSpec {
    std::u16string image = u"C:\\Program Files\\App\\app.exe";
    Integrity integrity = Integrity::Medium;
    std::uint32_t session = 1;
    // OpenProcess refuses it with ERROR_ACCESS_DENIED (a protected process).
    bool protected_process = false;
};

struct WindowSpec {
    // Owning process; 0 makes a new process with `image`.
    std::uint32_t process = 0;
    std::u16string image = u"C:\\Program Files\\App\\app.exe";
    // Owning thread; 0 is the process's main thread (for create_window: the calling thread).
    std::uint32_t thread = 0;
    std::u16string class_name = u"AppWindow";
    std::u16string title;
    // The visible frame; the window rectangle is this plus the borders.
    Rect frame{100, 100, 800, 600};
    InvisibleBorders borders = windows10_borders;
    // WS_VISIBLE here makes the window visible; WS_MINIMIZE / WS_MAXIMIZE are taken from the flags below.
    std::uint32_t style = win::ws_overlappedwindow | win::ws_visible;
    std::uint32_t ex_style = 0;
    Window owner{};
    Window parent{};  // a child window (give it WS_CHILD in `style` too)
    bool minimized = false;
    bool maximized = false;
    std::uint32_t cloaked = 0;  // the DWMWA_CLOAKED value
    // false: DwmGetWindowAttribute answers E_NOTIMPL for the frame bounds, as under Wine.
    bool composited = true;
    Size min_frame{};               // smallest visible frame the window accepts
    std::optional<Size> max_frame;  // largest, when it has one
    // A program that draws its own frame: without WS_THICKFRAME, its window procedure still answers
    // WM_NCHITTEST with the sizing codes (HTLEFT ... HTBOTTOMRIGHT) on the edges of its window.
    bool own_frame_sizing = false;
    // Per-monitor DPI aware: `borders` are at 96 DPI and scale with the DPI of the window's monitor, and
    // a move onto a monitor of another DPI rescales the window as its WM_DPICHANGED handling would.
    bool per_monitor_aware = false;
};

struct WindowInfo {
    Window handle;
    std::uint32_t process = 0;
    std::uint32_t thread = 0;
    std::u16string class_name;
    std::u16string title;
    Rect rect;    // window rectangle (GetWindowRect)
    Rect frame;   // visible frame
    Rect normal;  // window rectangle it is restored to, in screen coordinates
    std::uint32_t style = 0;
    std::uint32_t ex_style = 0;
    bool visible = false;
    bool minimized = false;
    bool maximized = false;
    std::uint32_t cloaked = 0;
    Window owner;
    Window parent;
    bool message_only = false;
    std::size_t subclasses = 0;
};

struct MonitorSpec {
    std::u16string device = u"\\\\.\\DISPLAY1";
    Rect area{0, 0, 1920, 1080};
    Rect work{0, 0, 1920, 1040};
    std::uint32_t dpi = 96;
    bool primary = false;  // the first monitor added is primary unless another one says so
};

enum class Button { Left, Right, Middle, X1, X2 };

// One input event that reached the system (was not swallowed by a hook).
struct Delivered {
    std::uint32_t message = 0;  // WM_MOUSEMOVE, WM_RBUTTONDOWN, WM_KEYDOWN, ...
    std::uint32_t vk = 0;       // keys
    std::uint32_t mouse_data = 0;
    Point point;
    bool hotkey = false;  // consumed by a registered hotkey
    std::u16string text;  // the characters the focused program got for it, by the active layout
};

// A keyboard layout of the session and the characters its keys type.
struct KeyboardLayout {
    win::Hkl hkl = 0;
    std::u16string klid;  // its key under HKLM\SYSTEM\CurrentControlSet\Control\Keyboard Layouts
    std::u16string text;  // that key's "Layout Text"
    // Right Alt is AltGr: Windows sends a left Ctrl before it (and releases it first), and Ctrl+Alt, by
    // whichever keys, types the AltGr characters.
    bool altgr = false;
    struct Key {
        std::uint32_t vk = 0;
        std::u16string plain, shifted, altgr, altgr_shifted;
    };
    std::vector<Key> keys;
};
// US English (00000409): letters and digits, nothing with AltGr.
KeyboardLayout us_layout();
// Polish (Programmers) (00000415): US English plus the AltGr letters ą ć ę ł ń ó ś ź ż.
KeyboardLayout polish_programmers_layout();

struct CallRecord {
    std::uint64_t number = 0;  // 1-based over all calls of this Desktop
    std::string_view name;     // the seam member's name, e.g. "SetWindowPos"
    Hwnd window = 0;           // the window it was about, when it takes one
};

// A position change applied to a window, by SetWindowPos or a deferred batch.
struct MoveRecord {
    Window window;
    Rect rect;                // the window rectangle after the move
    std::uint64_t batch = 0;  // 0 for SetWindowPos, else the EndDeferWindowPos that applied it
};

struct HotkeyInfo {
    std::uint32_t process = 0;
    std::uint32_t thread = 0;
    Hwnd window = 0;
    int id = 0;
    std::uint32_t modifiers = 0;
    std::uint32_t vk = 0;
};

struct RegistryValue {
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
};

class Desktop final : public win::Api {
  public:
    // One monitor (1920 x 1080, work area 1920 x 1040, 96 DPI) and the program's own process.
    Desktop();
    // Starts with the given monitors (none at all when empty).
    explicit Desktop(const std::vector<MonitorSpec>& monitors);
    ~Desktop() override;
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    // ===== controls =====

    // -- processes and threads --
    std::uint32_t own_process() const;
    std::uint32_t add_process(const ProcessSpec& spec);
    // The show command the launcher put in the process's STARTUPINFO (with STARTF_USESHOWWINDOW; none:
    // without that flag), as at a fresh start of the process. The process's first ShowWindow, or a window
    // it creates with WS_VISIBLE, carries out this command instead of its own, and so does SW_SHOWDEFAULT.
    void set_startup_show(std::uint32_t process, std::optional<int> command);
    // A further thread of a simulated process, for windows of their own thread.
    std::uint32_t add_thread(std::uint32_t process);
    // Ends a process: its windows close and its handles, mutexes and hotkeys go.
    void end_process(std::uint32_t process);
    // The sim thread id of the calling OS thread (GetCurrentThreadId without counting a call).
    std::uint32_t current_thread();
    // The name SetThreadDescription gave a thread; the first thread with a name.
    std::optional<std::u16string> thread_name(std::uint32_t thread) const;
    std::optional<std::uint32_t> thread_named(std::u16string_view name) const;

    // -- windows --
    Window add_window(const WindowSpec& spec);
    // A window of the program's own process, owned by the calling thread (for the GUI toolkit's
    // headless backend).
    Window create_window(WindowSpec spec);
    // Destroys a window with its children and owned windows, as the user closing it would.
    void close_window(Window window);
    std::optional<WindowInfo> info(Window window) const;
    Rect frame(Window window) const;  // visible frame; empty when the window is gone
    Rect rect(Window window) const;   // window rectangle; empty when the window is gone
    bool exists(Window window) const;
    // The user moves or resizes the window so that its visible frame is `frame` (restoring it first).
    void move_window(Window window, Rect frame);
    void minimize(Window window);
    void maximize(Window window);
    void restore(Window window);
    void set_title(Window window, std::u16string title);
    void set_style(Window window, std::uint32_t style);
    void set_ex_style(Window window, std::uint32_t ex_style);
    void set_cloaked(Window window, std::uint32_t cloaked);
    // The window's thread stops (or starts again) reading its messages. While it is hung, calls that
    // wait for that thread (SetWindowPos, EndDeferWindowPos, ShowWindow) block; IsHungAppWindow says so
    // once it has been hung for 5 seconds.
    void hang(Window window, bool hung = true);
    // The user activates the window: no lock applies; raises EVENT_SYSTEM_FOREGROUND.
    void activate(Window window);
    // Top-level windows from the top.
    std::vector<Window> z_order() const;
    // Whether SetForegroundWindow follows the foreground lock (default true): it succeeds only for the
    // foreground thread, a thread attached to it, the foreground window's process, a process granted with
    // grant_foreground, or while there is no foreground window.
    void set_foreground_lock(bool on);
    void grant_foreground(std::uint32_t process);
    // Whether AttachThreadInput has joined the input of the two threads.
    bool input_attached(std::uint32_t thread_a, std::uint32_t thread_b) const;
    std::vector<MoveRecord> moves() const;
    // The windows each applied deferred batch moved, in order.
    std::vector<std::vector<Window>> batches() const;

    // -- monitors --
    win::HMonitor add_monitor(const MonitorSpec& spec);
    void remove_monitor(win::HMonitor monitor);
    void set_work_area(win::HMonitor monitor, Rect work);
    void set_monitor_area(win::HMonitor monitor, Rect area);
    void set_dpi(win::HMonitor monitor, std::uint32_t dpi);
    // Moves a monitor to a position of the enumeration order.
    void reorder_monitor(win::HMonitor monitor, std::size_t position);
    std::vector<win::HMonitor> monitors() const;

    // -- input, as the user's hands give it; each returns whether it reached the system --
    bool move_pointer(Point point);
    bool press(Button button);
    bool release(Button button);
    // An extra button with any number in the high word of the mouse data.
    bool xbutton(std::uint16_t number, bool down);
    bool wheel(std::int16_t delta);
    // A key press; pressing a key that is held is an auto-repeat.
    bool key_down(std::uint32_t vk);
    bool key_up(std::uint32_t vk);
    Point cursor() const;
    std::vector<Delivered> delivered() const;
    void clear_delivered();

    // -- keyboard layouts --
    // The session's layouts; the first is the one the focused program types with. Each one's
    // "Layout Text" is put in HKLM. A desktop starts with us_layout() alone, its text not in the registry.
    void set_keyboard_layouts(std::vector<KeyboardLayout> layouts);

    // -- the shell --
    // Starts a move/size loop: the window gets the foreground (EVENT_SYSTEM_FOREGROUND, unless it has
    // it) and EVENT_SYSTEM_MOVESIZESTART is raised. While a move loop runs, pointer moves that reach the
    // system carry the window along, and an Esc press that reaches it ends the loop: the window goes back
    // to where it was when the loop began, then EVENT_SYSTEM_MOVESIZEEND is raised. Returns after the
    // window-event hooks have run.
    void begin_move_size(Window window, bool moving = true);
    void end_move_size(Window window);
    // Raises any window event and waits until the hooks have run it.
    void raise_win_event(std::uint32_t event, Window window, std::int32_t object = win::objid_window,
                         std::int32_t child = win::childid_self);

    // -- hotkeys and message loops --
    // Another process holds this chord: RegisterHotKey for it fails with ERROR_HOTKEY_ALREADY_REGISTERED.
    void hold_hotkey(std::uint32_t modifiers, std::uint32_t vk);
    std::vector<HotkeyInfo> hotkeys() const;
    // Waits until every thread that runs a message loop is blocked in GetMessageW with nothing to do.
    bool settle(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Waits until the thread has entered its message loop and is blocked in GetMessageW with nothing to do.
    bool wait_for_loop(std::uint32_t thread, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Number of low-level hooks and window-event hooks installed, of every thread.
    std::size_t hook_count() const;
    std::size_t win_event_hook_count() const;
    // How long injected input waits for a hook (default 1 s).
    void set_hook_timeout(std::chrono::milliseconds timeout);
    // Hooks removed because they did not answer in time.
    std::size_t timed_out_hooks() const;
    // The lock screen or a UAC prompt (another desktop) has the input, or gives it back: meanwhile input
    // reaches no low-level hook and no window of the user's desktop, yet GetLastInputInfo counts it.
    void set_secure_desktop(bool on);
    // Another program's low-level mouse and keyboard hooks, newer than any of ours, that keep every input
    // and call no later hook (a keyboard-and-mouse sharing tool while the pointer is on the other
    // computer); off removes them again.
    void set_swallowing_hooks(bool on);
    // The user's keyboard settings: the repeat delay (0 to 3) and FilterKeys.
    void set_keyboard_delay(std::uint32_t setting);
    void set_filter_keys(const win::FilterKeys& keys);

    // -- time --
    // With virtual time, Sleep blocks until advance_time has moved the clock past its end, and timers of
    // SetTimer come due by it (turn it on before the first SetTimer).
    void use_virtual_time(bool on);
    // Moves the virtual clock and returns once every thread it woke is asleep again or waiting in its
    // message loop (or after a timeout).
    bool advance_time(std::chrono::milliseconds step);
    // Waits until at least n threads are in Sleep.
    bool wait_for_sleepers(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(5));

    // -- kernel and registry --
    // Path under HKEY_CURRENT_USER of the own process's session, e.g.
    // u"Software\\Microsoft\\Windows\\CurrentVersion\\Run".
    std::optional<RegistryValue> registry_value(std::u16string_view key, std::u16string_view name) const;
    // A REG_SZ value's text without its terminating NUL.
    std::optional<std::u16string> registry_string(std::u16string_view key, std::u16string_view name) const;
    void set_registry_value(std::u16string_view key, std::u16string_view name, RegistryValue value);
    std::size_t registry_values(std::u16string_view key) const;
    // Whether a named mutex exists in a session.
    bool mutex_exists(std::u16string_view name, std::uint32_t session = 1) const;
    std::size_t open_handles() const;
    std::optional<win::DpiContext> dpi_awareness() const;
    void set_wine_version(std::optional<std::string> version);

    // -- files --
    // GetModuleFileNameW's answer (default C:\Program Files\lattiro\lattiro.exe).
    void set_module_path(std::u16string path);
    // SHGetKnownFolderPath's answer for the Roaming folder; none makes the call fail with E_FAIL.
    void set_known_folder(std::optional<std::u16string> path);
    void map_drive(char letter, std::string native_folder);
    void set_current_directory(std::string native_folder);
    // The native path a Windows path stands for; none for an unmapped drive or a UNC path.
    std::optional<std::string> native_path(std::u16string_view path) const;
    // The power fails and comes back: every file written since its last FlushFileBuffers keeps its name and
    // size, and each byte written since then reads as 0. Open handles are not closed.
    void power_cut();

    // -- faults and calls --
    // The next `times` calls of `call` (all of them when times is 0), about `window` when it is given,
    // fail with `error`. Calls that report no error fail in their own way (false, 0, -1).
    void fail(std::string_view call, WinError error, int times = 1, Window window = {});
    void fail_always(std::string_view call, WinError error, Window window = {});
    void clear_faults();
    // Runs `action` (without the Desktop's lock) right before the n-th call of `call` from now on.
    void on_call(std::string_view call, int nth, std::function<void()> action);
    std::vector<CallRecord> calls() const;
    std::size_t count(std::string_view call) const;
    void clear_calls();
    // Keeping the call log costs memory in long benchmarks.
    void record_calls(bool on);

    // Acts as another process on the calling thread for the scope's life (a second instance, a program
    // in another session).
    class ProcessScope {
      public:
        ProcessScope(Desktop& desktop, std::uint32_t process);
        ~ProcessScope();
        ProcessScope(const ProcessScope&) = delete;
        ProcessScope& operator=(const ProcessScope&) = delete;

      private:
        Desktop& desktop_;
        std::uint32_t previous_;
    };

    // ===== win::Api =====
    Hwnd GetForegroundWindow() override;
    bool SetForegroundWindow(Hwnd hwnd) override;
    bool BringWindowToTop(Hwnd hwnd) override;
    Hwnd GetAncestor(Hwnd hwnd, std::uint32_t flags) override;
    Hwnd GetWindow(Hwnd hwnd, std::uint32_t command) override;
    Hwnd WindowFromPoint(win::WinPoint point) override;
    win::Result<win::WinPoint> GetCursorPos() override;
    win::Status SetCursorPos(std::int32_t x, std::int32_t y) override;
    bool IsWindow(Hwnd hwnd) override;
    bool IsWindowVisible(Hwnd hwnd) override;
    bool IsIconic(Hwnd hwnd) override;
    bool IsZoomed(Hwnd hwnd) override;
    bool ShowWindow(Hwnd hwnd, int command) override;
    win::Result<win::WinRect> GetWindowRect(Hwnd hwnd) override;
    win::Status GetWindowPlacement(Hwnd hwnd, win::WindowPlacement& placement) override;
    win::Result<std::intptr_t> GetWindowLongPtrW(Hwnd hwnd, int index) override;
    win::Result<std::intptr_t> SetWindowLongPtrW(Hwnd hwnd, int index, std::intptr_t value) override;
    win::Result<int> GetClassNameW(Hwnd hwnd, char16_t* buffer, int capacity) override;
    win::Result<int> GetWindowTextW(Hwnd hwnd, char16_t* buffer, int capacity) override;
    win::ThreadProcessId GetWindowThreadProcessId(Hwnd hwnd) override;
    bool AttachThreadInput(std::uint32_t attach, std::uint32_t attach_to, bool on) override;
    win::Status SetWindowPos(Hwnd hwnd, Hwnd insert_after, std::int32_t x, std::int32_t y, std::int32_t cx,
                             std::int32_t cy, std::uint32_t flags) override;
    win::Result<win::Hdwp> BeginDeferWindowPos(int count) override;
    win::Result<win::Hdwp> DeferWindowPos(win::Hdwp batch, Hwnd hwnd, Hwnd insert_after, std::int32_t x,
                                          std::int32_t y, std::int32_t cx, std::int32_t cy,
                                          std::uint32_t flags) override;
    win::Status EndDeferWindowPos(win::Hdwp batch) override;
    win::Result<Hwnd> CreateWindowExW(std::uint32_t ex_style, const std::u16string& class_name,
                                      const std::u16string& window_name, std::uint32_t style, std::int32_t x,
                                      std::int32_t y, std::int32_t width, std::int32_t height,
                                      Hwnd parent) override;
    win::Status DestroyWindow(Hwnd hwnd) override;

    bool EnumDisplayMonitors(win::Hdc hdc, const win::WinRect* clip, win::MonitorEnumProc callback,
                             std::intptr_t data) override;
    win::Status GetMonitorInfoW(win::HMonitor monitor, win::MonitorInfo& info) override;
    win::HMonitor MonitorFromPoint(win::WinPoint point, std::uint32_t flags) override;
    win::HMonitor MonitorFromWindow(Hwnd hwnd, std::uint32_t flags) override;

    win::Result<win::HWinEventHook> SetWinEventHook(std::uint32_t event_min, std::uint32_t event_max,
                                                    win::HModule module, win::WinEventProc callback,
                                                    std::uint32_t process_id, std::uint32_t thread_id,
                                                    std::uint32_t flags) override;
    bool UnhookWinEvent(win::HWinEventHook hook) override;
    win::Result<win::HHook> SetWindowsHookExW(int id_hook, win::LowLevelMouseProc callback,
                                              win::HModule module, std::uint32_t thread_id) override;
    win::Result<win::HHook> SetWindowsHookExW(int id_hook, win::LowLevelKeyboardProc callback,
                                              win::HModule module, std::uint32_t thread_id) override;
    std::intptr_t CallNextHookEx(win::HHook hook, int code, std::uintptr_t wparam,
                                 const win::MouseLL& data) override;
    std::intptr_t CallNextHookEx(win::HHook hook, int code, std::uintptr_t wparam,
                                 const win::KeyboardLL& data) override;
    bool UnhookWindowsHookEx(win::HHook hook) override;
    win::Status RegisterHotKey(Hwnd hwnd, int id, std::uint32_t modifiers, std::uint32_t vk) override;
    bool UnregisterHotKey(Hwnd hwnd, int id) override;
    int GetMessageW(win::Msg& msg, Hwnd hwnd, std::uint32_t filter_min, std::uint32_t filter_max) override;
    bool PeekMessageW(win::Msg& msg, Hwnd hwnd, std::uint32_t filter_min, std::uint32_t filter_max,
                      std::uint32_t remove) override;
    bool TranslateMessage(const win::Msg& msg) override;
    std::intptr_t DispatchMessageW(const win::Msg& msg) override;
    win::Status PostThreadMessageW(std::uint32_t thread_id, std::uint32_t message, std::uintptr_t wparam,
                                   std::intptr_t lparam) override;

    win::Result<std::intptr_t> SendMessageTimeoutW(Hwnd hwnd, std::uint32_t message, std::uintptr_t wparam,
                                                   std::intptr_t lparam, std::uint32_t flags,
                                                   std::uint32_t timeout_ms) override;
    bool IsHungAppWindow(Hwnd hwnd) override;

    win::Result<std::uint32_t> GetLastInputInfo() override;
    win::Status SystemParametersInfoW(std::uint32_t action, std::uint32_t& value) override;
    win::Status SystemParametersInfoW(std::uint32_t action, win::FilterKeys& keys) override;
    win::Result<std::uintptr_t> SetTimer(Hwnd hwnd, std::uintptr_t id, std::uint32_t elapse_ms) override;
    bool KillTimer(Hwnd hwnd, std::uintptr_t id) override;
    int GetKeyboardLayoutList(int count, win::Hkl* list) override;
    std::uint32_t MapVirtualKeyExW(std::uint32_t code, std::uint32_t map_type, win::Hkl layout) override;
    int ToUnicodeEx(std::uint32_t vk, std::uint32_t scan_code, const std::uint8_t* state, char16_t* buffer,
                    int capacity, std::uint32_t flags, win::Hkl layout) override;

    bool SetWindowSubclass(Hwnd hwnd, win::SubclassProc callback, std::uintptr_t id_subclass,
                           std::uintptr_t ref_data) override;
    std::intptr_t DefSubclassProc(Hwnd hwnd, std::uint32_t message, std::uintptr_t wparam,
                                  std::intptr_t lparam) override;

    win::Status DwmGetWindowAttribute(Hwnd hwnd, std::uint32_t attribute, void* data,
                                      std::uint32_t size) override;
    win::Result<win::DpiXY> GetDpiForMonitor(win::HMonitor monitor, int type) override;
    win::Status SetProcessDpiAwarenessContext(win::DpiContext context) override;
    win::Result<std::uint32_t> GetProcessDpiAwareness(win::Handle process) override;
    std::uint32_t GetDpiForWindow(Hwnd hwnd) override;

    std::uint32_t GetCurrentThreadId() override;
    std::uint32_t GetCurrentProcessId() override;
    void GetStartupInfoW(win::StartupInfo& info) override;
    std::uint32_t GetLastError() override;
    win::Result<win::Handle> OpenProcess(std::uint32_t access, bool inherit,
                                         std::uint32_t process_id) override;
    win::Status QueryFullProcessImageNameW(win::Handle process, std::uint32_t flags, char16_t* buffer,
                                           std::uint32_t& size) override;
    win::Handle GetCurrentProcess() override;
    win::Result<win::Handle> OpenProcessToken(win::Handle process, std::uint32_t access) override;
    win::Status GetTokenInformation(win::Handle token, int information_class, void* buffer, std::uint32_t size,
                                    std::uint32_t& needed) override;
    win::Status CloseHandle(win::Handle handle) override;
    win::CreatedMutex CreateMutexW(bool initial_owner, const std::u16string& name) override;
    win::Status SetThreadDescription(const std::u16string& description) override;
    void Sleep(std::uint32_t milliseconds) override;
    std::optional<std::u16string> FormatMessageW(std::uint32_t flags, std::uint32_t message_id,
                                                 std::uint32_t language_id) override;
    std::optional<std::string> wine_get_version() override;

    win::Result<std::uint32_t> GetModuleFileNameW(win::HModule module, char16_t* buffer,
                                                  std::uint32_t size) override;
    win::Result<std::uint32_t> GetFileAttributesW(const std::u16string& path) override;
    win::Status CreateDirectoryW(const std::u16string& path) override;
    win::Result<win::Handle> CreateFileW(const std::u16string& path, std::uint32_t access,
                                         std::uint32_t share, std::uint32_t disposition,
                                         std::uint32_t flags_and_attributes) override;
    win::Result<std::uint32_t> ReadFile(win::Handle file, void* buffer, std::uint32_t size) override;
    win::Result<std::uint32_t> WriteFile(win::Handle file, const void* buffer, std::uint32_t size) override;
    win::Result<std::int64_t> GetFileSizeEx(win::Handle file) override;
    win::Status FlushFileBuffers(win::Handle file) override;
    win::Status MoveFileExW(const std::u16string& from, const std::u16string& to,
                            std::uint32_t flags) override;
    win::Status DeleteFileW(const std::u16string& path) override;
    win::Result<win::FileInformation> GetFileInformationByHandle(win::Handle file) override;

    win::Result<std::u16string> SHGetKnownFolderPath(const win::KnownFolderId& folder, std::uint32_t flags,
                                                     win::Handle token) override;

    win::Result<win::HKey> RegCreateKeyExW(win::HKey key, const std::u16string& sub_key,
                                           std::uint32_t options, std::uint32_t access) override;
    win::Result<win::HKey> RegOpenKeyExW(win::HKey key, const std::u16string& sub_key, std::uint32_t options,
                                         std::uint32_t access) override;
    win::Status RegSetValueExW(win::HKey key, const std::u16string& value_name, std::uint32_t type,
                               const void* data, std::uint32_t size) override;
    win::Status RegQueryValueExW(win::HKey key, const std::u16string& value_name, std::uint32_t& type,
                                 void* data, std::uint32_t& size) override;
    win::Status RegDeleteValueW(win::HKey key, const std::u16string& value_name) override;
    win::Status RegCloseKey(win::HKey key) override;

    struct State;  // defined in sim/state.hpp

  private:
    std::unique_ptr<State> state_;
};

}  // namespace lattiro::sim
