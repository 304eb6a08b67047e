#pragma once
// The simulated desktop's state, shared by its implementation files. Everything in State is guarded by
// `m`; the helpers ending in _locked expect it held.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "sim/desktop.hpp"

namespace lattiro::sim {

// Styles of the system that only the simulation needs.
inline constexpr std::uint32_t ws_minimize = 0x20000000u;
inline constexpr std::uint32_t ws_maximize = 0x01000000u;
inline constexpr std::uint32_t ws_disabled = 0x08000000u;
inline constexpr std::uint32_t swp_hidewindow = 0x0080u;
inline constexpr std::uint32_t winevent_skipownthread = 0x0001u;
inline constexpr std::uint32_t winevent_skipownprocess = 0x0002u;
inline constexpr std::uint32_t winevent_incontext = 0x0004u;

// Win32 error codes the simulation answers with beyond those of the seam.
inline constexpr std::uint32_t error_invalid_function = 1;
inline constexpr std::uint32_t error_too_many_open_files = 4;
inline constexpr std::uint32_t error_not_same_device = 17;
inline constexpr std::uint32_t error_write_protect = 19;
inline constexpr std::uint32_t error_gen_failure = 31;
inline constexpr std::uint32_t error_sharing_violation = 32;
inline constexpr std::uint32_t error_disk_full = 112;
inline constexpr std::uint32_t error_dir_not_empty = 145;
inline constexpr std::uint32_t error_filename_exced_range = 206;
inline constexpr std::uint32_t error_more_data = 234;
inline constexpr std::uint32_t error_window_of_other_thread = 1408;
inline constexpr std::uint32_t error_invalid_index = 1413;
inline constexpr std::uint32_t error_hotkey_not_registered = 1419;
inline constexpr std::uint32_t error_invalid_hook_filter = 1426;
inline constexpr std::uint32_t error_invalid_filter_proc = 1427;
inline constexpr std::uint32_t error_hook_needs_hmod = 1428;
inline constexpr std::uint32_t error_global_only_hook = 1429;
inline constexpr std::uint32_t error_invalid_thread_id = 1444;
inline constexpr std::uint32_t error_invalid_monitor_handle = 1461;
inline constexpr std::uint32_t e_handle = 0x80070006u;

inline WinError w32(std::uint32_t code) {
    return WinError::from_win32(code);
}

// A number for the calling OS thread that, unlike std::thread::id, no later thread ever reuses.
std::uint64_t os_thread_serial();

// A call that a thread runs from inside its message loop: a hook, a window event.
struct PendingCall {
    std::function<std::intptr_t()> fn;
    bool started = false;
    bool done = false;
    bool abandoned = false;
    std::intptr_t result = 0;
};

// A timer of SetTimer; WM_TIMER is made when the thread's loop finds it due and nothing else to do.
struct TimerRec {
    Hwnd hwnd = 0;
    std::uintptr_t id = 0;
    std::uint32_t elapse = 0;
    std::int64_t due = 0;  // on the desktop's clock
};

struct ThreadRec {
    std::uint32_t tid = 0;
    std::uint32_t pid = 0;
    bool os_thread = false;  // a real thread of this test process, with a message queue
    std::deque<std::shared_ptr<PendingCall>> calls;
    std::deque<win::Msg> posted;
    std::condition_variable cv;
    bool pumping = false;  // has entered GetMessageW and not yet seen WM_QUIT
    bool idle = false;     // blocked in GetMessageW with nothing to do
    bool sleeping = false;
    std::int64_t wake_at = 0;
    std::optional<std::u16string> name;
    std::uint32_t last_error = 0;
    // Stopped reading its messages (at hung_since, on the desktop's clock).
    bool hung = false;
    std::int64_t hung_since = 0;
    std::vector<TimerRec> timers;
};

struct ProcessRec {
    std::uint32_t pid = 0;
    ProcessSpec spec;
    std::uint32_t main_thread = 0;
    bool alive = true;
    // The launcher's STARTUPINFO show command (STARTF_USESHOWWINDOW), and whether the process has called
    // ShowWindow yet (a window created with WS_VISIBLE counts).
    std::optional<int> startup_show;
    bool shown_once = false;
};

struct SubclassEntry {
    win::SubclassProc proc = nullptr;
    std::uintptr_t id = 0;
    std::uintptr_t ref = 0;
};

struct WindowRec {
    Hwnd handle = 0;
    std::uint32_t pid = 0;
    std::uint32_t tid = 0;
    std::u16string class_name;
    std::u16string title;
    Rect rect;    // window rectangle
    Rect normal;  // window rectangle of the restored window
    InvisibleBorders borders = windows10_borders;       // at the window's DPI
    InvisibleBorders base_borders = windows10_borders;  // at 96 DPI
    bool dpi_aware = false;
    std::uint32_t dpi = 96;  // the DPI a per-monitor aware window is laid out for
    std::uint32_t style = 0;  // without WS_VISIBLE, WS_MINIMIZE, WS_MAXIMIZE: those come from the flags
    std::uint32_t ex_style = 0;
    Hwnd owner = 0;
    Hwnd parent = 0;
    bool visible = true;
    bool minimized = false;
    bool maximized = false;
    bool restore_to_maximized = false;
    std::uint32_t cloaked = 0;
    bool composited = true;
    Size min_frame;
    std::optional<Size> max_frame;
    bool message_only = false;
    bool own_frame_sizing = false;
    std::vector<SubclassEntry> subclasses;  // the last one is called first
};

struct MonitorRec {
    win::HMonitor handle = 0;
    MonitorSpec spec;
};

enum class HookKind { Mouse, Keyboard };

struct LLHook {
    win::HHook handle = 0;
    HookKind kind = HookKind::Mouse;
    win::LowLevelMouseProc mouse = nullptr;
    win::LowLevelKeyboardProc keyboard = nullptr;
    std::uint32_t tid = 0;
};

struct WinEventHookRec {
    win::HWinEventHook handle = 0;
    std::uint32_t min = 0;
    std::uint32_t max = 0;
    win::WinEventProc proc = nullptr;
    std::uint32_t pid = 0;
    std::uint32_t tid = 0;
    std::uint32_t flags = 0;
    std::uint32_t owner_tid = 0;
    std::uint32_t owner_pid = 0;
};

struct HotkeyRec {
    std::uint32_t pid = 0;
    std::uint32_t tid = 0;
    Hwnd window = 0;
    int id = 0;
    std::uint32_t modifiers = 0;  // MOD_NOREPEAT kept
    std::uint32_t vk = 0;
};

struct DeferredMove {
    Hwnd hwnd = 0;
    Hwnd insert_after = 0;
    std::int32_t x = 0, y = 0, cx = 0, cy = 0;
    std::uint32_t flags = 0;
};

struct ProcessObject {
    std::uint32_t pid = 0;
    // The process's access token (OpenProcessToken) with the rights it was opened for, not the process.
    bool token = false;
    std::uint32_t token_access = 0;
};
struct MutexObject {
    std::pair<std::uint32_t, std::u16string> key;  // (session or 0 for Global, name)
};
struct FileObject {
    int fd = -1;
    bool read = false;
    bool write = false;
    // What the sharing rules compare: the delete right, the share mode, and which file it is.
    bool remove = false;
    std::uint32_t share = 0;
    std::pair<std::uint64_t, std::uint64_t> file{};  // device and inode
};
using KernelObject = std::variant<ProcessObject, MutexObject, FileObject>;

struct KernelHandle {
    std::uint32_t owner_pid = 0;
    KernelObject object;
};

struct RegistryKeyRec {
    std::map<std::u16string, std::pair<std::u16string, RegistryValue>> values;  // by lower-case name
};

struct RegistryHandle {
    std::u16string path;  // "<root>\\<lower-case path>"
    std::uint32_t access = 0;
};

struct Fault {
    std::string name;
    WinError error;
    int remaining = 1;  // -1: always
    Hwnd window = 0;
};

struct Trigger {
    std::string name;
    int countdown = 1;
    std::function<void()> action;
};

struct Desktop::State {
    State();
    ~State();
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    mutable std::mutex m;
    const std::uint64_t serial;       // never reused, unlike the address, for threads that end later
    std::condition_variable idle_cv;  // threads going idle in their message loop
    std::condition_variable done_cv;  // pending calls finishing
    std::condition_variable time_cv;  // the virtual clock, sleepers
    std::condition_variable hung_cv;  // threads that start reading their messages again, windows that go

    // processes and threads
    std::uint32_t own_pid = 0;
    std::map<std::uint32_t, ProcessRec> processes;
    std::map<std::uint32_t, std::unique_ptr<ThreadRec>> threads;
    std::map<std::uint64_t, std::uint32_t> os_threads;  // by os_thread_serial()
    std::uint32_t next_pid = 4000;
    std::uint32_t next_tid = 1000;
    std::set<std::pair<std::uint32_t, std::uint32_t>> attached;  // ordered pairs (low, high)

    // windows
    std::map<Hwnd, WindowRec> windows;
    std::vector<Hwnd> z;  // top-level windows from the top
    Hwnd next_hwnd = 0x10020;
    Hwnd foreground = 0;
    bool foreground_lock = true;
    std::set<std::uint32_t> granted;
    Hwnd move_loop = 0;
    bool move_loop_moving = false;
    std::vector<MoveRecord> moves;
    std::vector<std::vector<Window>> batches;
    std::map<win::Hdwp, std::vector<DeferredMove>> deferred;
    win::Hdwp next_hdwp = 0x7000;
    std::uint64_t next_batch = 1;

    // monitors
    std::vector<MonitorRec> monitors;
    win::HMonitor next_monitor = 0x10001;

    // input
    Point cursor;
    std::set<std::uint32_t> keys_down;
    std::vector<Delivered> delivered;
    std::vector<LLHook> ll_hooks;  // newest first
    std::vector<WinEventHookRec> win_event_hooks;
    std::intptr_t next_hook = 0x50000;
    std::vector<HotkeyRec> hotkeys;
    std::chrono::milliseconds hook_timeout{1000};
    std::size_t timed_out = 0;
    std::uint32_t last_input = 0;  // GetLastInputInfo's tick
    bool secure_desktop = false;   // the lock screen or a UAC prompt has the input
    std::uintptr_t next_timer = 1;

    // the move loop's window when the loop began, which Esc puts back
    Rect move_loop_start;
    bool move_loop_maximized = false;
    // the keyboard's repeat settings; FilterKeys off, with Windows' own default times
    std::uint32_t keyboard_delay = 1;
    win::FilterKeys filter_keys{0x7E, 1000, 1000, 500, 0};
    // another program's low-level hooks that keep every input and call no later hook
    std::set<win::HHook> swallowing_hooks;

    // keyboard layouts: the first is the focused program's
    std::vector<KeyboardLayout> layouts{us_layout()};

    // time
    bool virtual_time = false;
    std::int64_t virtual_now = 0;
    std::set<std::uint32_t> woken;  // threads woken by advance_time that have not settled again
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();

    // kernel
    std::map<win::Handle, KernelHandle> handles;
    win::Handle next_handle = 0x100;
    std::map<std::pair<std::uint32_t, std::u16string>, int> mutexes;  // references per named mutex
    std::uint64_t next_unnamed = 1;
    std::map<std::u16string, RegistryKeyRec> registry;  // by "<root>\\<lower-case path>"
    std::map<win::HKey, RegistryHandle> registry_handles;
    win::HKey next_hkey = 0x200;
    std::optional<win::DpiContext> dpi_awareness;
    std::optional<std::string> wine_version;

    // files
    std::u16string module_path = u"C:\\Program Files\\lattiro\\lattiro.exe";
    std::optional<std::u16string> known_folder = u"C:\\Users\\user\\AppData\\Roaming";
    std::map<char, std::string> drives;
    std::string current_directory;
    // What a power cut would leave of each file written since its last FlushFileBuffers: the volume's
    // journal keeps names and sizes, the cache holds the data (by device and inode).
    struct UnflushedFile {
        std::string native_path;
        std::string on_disk;        // the bytes as of the last flush
        std::vector<bool> written;  // which offsets were written since
    };
    std::map<std::pair<std::uint64_t, std::uint64_t>, UnflushedFile> unflushed;

    // faults and calls
    std::vector<Fault> faults;
    std::vector<Trigger> triggers;
    std::deque<CallRecord> call_log;  // no reallocation pauses inside a timed call
    std::map<std::string, std::size_t, std::less<>> call_counts;
    std::uint64_t call_number = 0;
    bool record = true;

    // Counts the call, runs the actions due before it (without the lock) and gives the fault it must
    // answer with, if any. Takes the lock itself.
    std::optional<WinError> enter(std::string_view name, Hwnd window = 0);

    ThreadRec& thread_locked(std::uint32_t tid);
    ThreadRec& self_locked();  // the calling OS thread's record, made on first use
    std::uint32_t new_thread_locked(std::uint32_t pid, bool os_thread);
    std::uint32_t new_process_locked(const ProcessSpec& spec);
    const ProcessRec* process_locked(std::uint32_t pid) const;

    WindowRec* window_locked(Hwnd hwnd);
    const WindowRec* window_locked(Hwnd hwnd) const;
    // Whether the calling process may not touch the window (a higher integrity level).
    bool refused_locked(const WindowRec& window);
    Rect frame_of(const WindowRec& window) const;
    // How far the window rectangle reaches beyond the visible frame now: a maximized window overhangs
    // every edge of the work area by its resize border, the top included.
    InvisibleBorders borders_of(const WindowRec& window) const;
    // Blocks, as a call that sends the window messages does, while the window's thread is hung and is
    // not the caller. Whether the window still exists afterwards.
    bool wait_responsive_locked(std::unique_lock<std::mutex>& lock, Hwnd hwnd);
    bool hung_for_a_while_locked(const ThreadRec& thread) const;
    // A per-monitor aware window that now lies on a monitor of another DPI takes the rectangle
    // WM_DPICHANGED suggests: its size scaled by the ratio of the DPIs, its top-left corner kept.
    void follow_dpi_locked(WindowRec& window);
    Rect maximized_rect_locked(const WindowRec& window) const;
    void raise_locked(Hwnd hwnd);  // to the top of its band
    void place_in_z_locked(Hwnd hwnd, Hwnd insert_after);
    // Applies a position change as SetWindowPos and EndDeferWindowPos do; 0 or a Win32 error code.
    std::uint32_t apply_position_locked(WindowRec& window, Hwnd insert_after, std::int32_t x, std::int32_t y,
                                        std::int32_t cx, std::int32_t cy, std::uint32_t flags,
                                        std::uint64_t batch);
    void set_rect_locked(WindowRec& window, Rect rect);
    void show_locked(WindowRec& window, int command);
    // The command a ShowWindow of process pid carries out: the launcher's show command instead of the one
    // given at the process's first call, and for SW_SHOWDEFAULT.
    int show_command_locked(std::uint32_t pid, int command);
    void destroy_locked(Hwnd hwnd);
    bool may_set_foreground_locked(std::uint32_t tid, std::uint32_t pid) const;
    void set_foreground_locked(Hwnd hwnd);

    const MonitorRec* monitor_locked(win::HMonitor handle) const;
    win::HMonitor monitor_from_rect_locked(Rect rect, std::uint32_t flags) const;
    win::HMonitor monitor_from_point_locked(Point point, std::uint32_t flags) const;
    const MonitorRec* primary_locked() const;
    Point clamp_to_screen_locked(Point point) const;

    // Queues a window event to every hook that wants it; the calls run on the hooks' threads.
    std::vector<std::shared_ptr<PendingCall>> post_win_event_locked(std::uint32_t event, Hwnd hwnd,
                                                                    std::int32_t object, std::int32_t child);
    // Waits for the calls; those that do not finish in time are abandoned. Whether all finished.
    bool wait_locked(std::unique_lock<std::mutex>& lock,
                     const std::vector<std::shared_ptr<PendingCall>>& calls,
                     std::chrono::milliseconds timeout);
    // Runs the calls queued for the thread, dropping and retaking the lock around each.
    void run_pending_locked(std::unique_lock<std::mutex>& lock, ThreadRec& thread);
    std::uint32_t now_ms() const;
    // The clock timers run on: virtual time, or milliseconds since the desktop was made.
    std::int64_t clock_ms() const;
    void close_kernel_object_locked(KernelHandle& handle);
    // An OS thread that called in has ended: it no longer sleeps, pumps or runs calls. Its hooks stay, so
    // that tests still see whether the program removed them itself.
    void thread_ended_locked(std::uint64_t os_serial);
};

// The desktop's call order for one low-level hook delivery; CallNextHookEx continues it.
struct HookChain {
    Desktop* desktop = nullptr;
    HookKind kind = HookKind::Mouse;
    std::vector<LLHook> hooks;
    std::size_t next = 0;
};

// Runs a subclass chain (or the default window procedure) directly on the calling thread.
std::intptr_t call_window_proc(Desktop::State& state, Hwnd hwnd, std::uint32_t message, std::uintptr_t wparam,
                               std::intptr_t lparam);

inline Rect to_rect(const win::WinRect& r) {
    return Rect{r.left, r.top, r.right - r.left, r.bottom - r.top};
}
inline win::WinRect to_win_rect(const Rect& r) {
    return win::WinRect{r.x, r.y, r.x + r.w, r.y + r.h};
}
inline bool inside(const Rect& r, Point p) {
    return p.x >= r.x && p.y >= r.y && p.x < r.x + r.w && p.y < r.y + r.h;
}

}  // namespace lattiro::sim
