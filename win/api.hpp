#pragma once
// The seam between lattiro and the Windows API: one member per system call, in plain types.
//
// Members carry the system's own names and mirror its calls one to one; nothing here decides
// anything. A failing call returns its WinError (the thread's last error folded in), so a
// simulated desktop can answer any call with any code. The real implementation is
// win/api_win32.cpp; tests install a simulation with ApiScope.
//
// Callbacks are plain function pointers. The system (or the simulation) calls hook procedures
// on the thread that installed them, from inside that thread's GetMessageW.

#include <cstdint>
#include <optional>
#include <string>

#include "win/api_constants.hpp"
#include "win/error.hpp"

namespace lattiro::win {

struct WinRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    friend bool operator==(const WinRect&, const WinRect&) = default;
};

// How far a window rectangle reaches beyond the visible frame on each side: the invisible resize borders
// that DWM draws no frame in.
struct InvisibleBorders {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    friend bool operator==(const InvisibleBorders&, const InvisibleBorders&) = default;
};

struct WinPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const WinPoint&, const WinPoint&) = default;
};

struct Msg {
    Hwnd hwnd = 0;
    std::uint32_t message = 0;
    std::uintptr_t wparam = 0;
    std::intptr_t lparam = 0;
    std::uint32_t time = 0;
    WinPoint pt;
};

// MSLLHOOKSTRUCT, same layout.
struct MouseLL {
    WinPoint pt;
    std::uint32_t mouse_data = 0;  // high word: the extra button's number
    std::uint32_t flags = 0;
    std::uint32_t time = 0;
    std::uintptr_t extra_info = 0;
};

// KBDLLHOOKSTRUCT, same layout.
struct KeyboardLL {
    std::uint32_t vk_code = 0;
    std::uint32_t scan_code = 0;
    std::uint32_t flags = 0;
    std::uint32_t time = 0;
    std::uintptr_t extra_info = 0;
};

// FILTERKEYS without its cbSize, which the call fills in.
struct FilterKeys {
    std::uint32_t flags = 0;      // fkf_filterkeyson while the feature is on
    std::uint32_t wait_ms = 0;    // held this long before a press counts
    std::uint32_t delay_ms = 0;   // held this long before it repeats
    std::uint32_t repeat_ms = 0;  // between repeats
    std::uint32_t bounce_ms = 0;  // after a release before the same key counts again
};
inline constexpr std::uint32_t spi_getkeyboarddelay = 0x0016;
inline constexpr std::uint32_t spi_getfilterkeys = 0x0032;
inline constexpr std::uint32_t fkf_filterkeyson = 0x0001;
inline constexpr std::uint32_t vk_escape = 0x1B;

// MONITORINFOEXW, same layout (cb_size 104).
struct MonitorInfo {
    std::uint32_t cb_size = 104;
    WinRect monitor;
    WinRect work;
    std::uint32_t flags = 0;
    char16_t device[32] = {};
};

// WINDOWPLACEMENT, same layout (length 44).
struct WindowPlacement {
    std::uint32_t length = 44;
    std::uint32_t flags = 0;
    std::uint32_t show_cmd = 0;
    WinPoint min_position;
    WinPoint max_position;
    WinRect normal_position;
};

struct ThreadProcessId {
    std::uint32_t thread = 0;  // 0 when the window is gone
    std::uint32_t process = 0;
};

// TOKEN_MANDATORY_LABEL (a SID_AND_ATTRIBUTES), same layout; the SID it points to follows it in the
// answer's buffer.
struct TokenMandatoryLabel {
    const std::uint8_t* sid = nullptr;
    std::uint32_t attributes = 0;
};

// CreateMutexW gives a handle and, on success too, the last error (ERROR_ALREADY_EXISTS).
struct CreatedMutex {
    Handle handle = 0;  // 0 on failure
    std::uint32_t last_error = 0;
};

struct DpiXY {
    std::uint32_t x = 96;
    std::uint32_t y = 96;
};

// The members of STARTUPINFOW that lattiro reads.
struct StartupInfo {
    std::uint32_t flags = 0;        // dwFlags
    std::uint16_t show_window = 0;  // wShowWindow, meaningful with STARTF_USESHOWWINDOW
};

// KNOWNFOLDERID
struct KnownFolderId {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::uint8_t data4[8] = {};
};

// What GetFileInformationByHandle tells of an open file: which file it is on which volume, and how many
// names it has.
struct FileInformation {
    std::uint32_t volume_serial_number = 0;
    std::uint64_t file_index = 0;
    std::uint32_t number_of_links = 0;
    friend bool operator==(const FileInformation&, const FileInformation&) = default;
};

// FOLDERID_RoamingAppData {3EB685DB-65F9-4CF6-A03A-E3EF65729F3D}
inline constexpr KnownFolderId folderid_roaming_app_data{
    0x3EB685DBu, 0x65F9u, 0x4CF6u, {0xA0, 0x3A, 0xE3, 0xEF, 0x65, 0x72, 0x9F, 0x3D}};

// Callback types (LRESULT, WPARAM and LPARAM as machine words).
using LowLevelMouseProc = std::intptr_t (*)(int code, std::uintptr_t wparam, const MouseLL& data);
using LowLevelKeyboardProc = std::intptr_t (*)(int code, std::uintptr_t wparam, const KeyboardLL& data);
using WinEventProc = void (*)(HWinEventHook hook, std::uint32_t event, Hwnd hwnd, std::int32_t id_object,
                              std::int32_t id_child, std::uint32_t event_thread, std::uint32_t event_time);
using MonitorEnumProc = bool (*)(HMonitor monitor, Hdc hdc, const WinRect* rect, std::intptr_t data);
using SubclassProc = std::intptr_t (*)(Hwnd hwnd, std::uint32_t message, std::uintptr_t wparam,
                                       std::intptr_t lparam, std::uintptr_t id_subclass,
                                       std::uintptr_t ref_data);

class Api {
  public:
    virtual ~Api() = default;

    // ---- user32: windows ----
    virtual Hwnd GetForegroundWindow() = 0;
    virtual bool SetForegroundWindow(Hwnd hwnd) = 0;
    virtual bool BringWindowToTop(Hwnd hwnd) = 0;
    virtual Hwnd GetAncestor(Hwnd hwnd, std::uint32_t flags) = 0;  // 0: none
    virtual Hwnd GetWindow(Hwnd hwnd, std::uint32_t command) = 0;  // 0: none
    virtual Hwnd WindowFromPoint(WinPoint point) = 0;              // 0: none
    virtual Result<WinPoint> GetCursorPos() = 0;
    virtual Status SetCursorPos(std::int32_t x, std::int32_t y) = 0;
    virtual bool IsWindow(Hwnd hwnd) = 0;
    virtual bool IsWindowVisible(Hwnd hwnd) = 0;
    virtual bool IsIconic(Hwnd hwnd) = 0;
    virtual bool IsZoomed(Hwnd hwnd) = 0;
    virtual bool ShowWindow(Hwnd hwnd, int command) = 0;  // whether it was visible before
    virtual Result<WinRect> GetWindowRect(Hwnd hwnd) = 0;
    virtual Status GetWindowPlacement(Hwnd hwnd, WindowPlacement& placement) = 0;
    virtual Result<std::intptr_t> GetWindowLongPtrW(Hwnd hwnd, int index) = 0;
    // Gives the previous value.
    virtual Result<std::intptr_t> SetWindowLongPtrW(Hwnd hwnd, int index, std::intptr_t value) = 0;
    // Both copy at most capacity - 1 units and a NUL; the count excludes the NUL.
    virtual Result<int> GetClassNameW(Hwnd hwnd, char16_t* buffer, int capacity) = 0;
    virtual Result<int> GetWindowTextW(Hwnd hwnd, char16_t* buffer, int capacity) = 0;
    virtual ThreadProcessId GetWindowThreadProcessId(Hwnd hwnd) = 0;
    virtual bool AttachThreadInput(std::uint32_t attach, std::uint32_t attach_to, bool on) = 0;
    virtual Status SetWindowPos(Hwnd hwnd, Hwnd insert_after, std::int32_t x, std::int32_t y, std::int32_t cx,
                                std::int32_t cy, std::uint32_t flags) = 0;
    virtual Result<Hdwp> BeginDeferWindowPos(int count) = 0;
    // Gives the batch handle to use from then on.
    virtual Result<Hdwp> DeferWindowPos(Hdwp batch, Hwnd hwnd, Hwnd insert_after, std::int32_t x,
                                        std::int32_t y, std::int32_t cx, std::int32_t cy,
                                        std::uint32_t flags) = 0;
    virtual Status EndDeferWindowPos(Hdwp batch) = 0;
    // Only what a message-only window needs: a predefined class, no class registration.
    virtual Result<Hwnd> CreateWindowExW(std::uint32_t ex_style, const std::u16string& class_name,
                                         const std::u16string& window_name, std::uint32_t style,
                                         std::int32_t x, std::int32_t y, std::int32_t width,
                                         std::int32_t height, Hwnd parent) = 0;
    virtual Status DestroyWindow(Hwnd hwnd) = 0;

    // ---- user32: monitors ----
    // The callback runs synchronously on the calling thread; false from it stops the enumeration.
    virtual bool EnumDisplayMonitors(Hdc hdc, const WinRect* clip, MonitorEnumProc callback,
                                     std::intptr_t data) = 0;
    virtual Status GetMonitorInfoW(HMonitor monitor, MonitorInfo& info) = 0;
    virtual HMonitor MonitorFromPoint(WinPoint point, std::uint32_t flags) = 0;
    virtual HMonitor MonitorFromWindow(Hwnd hwnd, std::uint32_t flags) = 0;

    // ---- user32: hooks, hotkeys, messages ----
    virtual Result<HWinEventHook> SetWinEventHook(std::uint32_t event_min, std::uint32_t event_max,
                                                  HModule module, WinEventProc callback,
                                                  std::uint32_t process_id, std::uint32_t thread_id,
                                                  std::uint32_t flags) = 0;
    virtual bool UnhookWinEvent(HWinEventHook hook) = 0;
    virtual Result<HHook> SetWindowsHookExW(int id_hook, LowLevelMouseProc callback, HModule module,
                                            std::uint32_t thread_id) = 0;
    virtual Result<HHook> SetWindowsHookExW(int id_hook, LowLevelKeyboardProc callback, HModule module,
                                            std::uint32_t thread_id) = 0;
    virtual std::intptr_t CallNextHookEx(HHook hook, int code, std::uintptr_t wparam,
                                         const MouseLL& data) = 0;
    virtual std::intptr_t CallNextHookEx(HHook hook, int code, std::uintptr_t wparam,
                                         const KeyboardLL& data) = 0;
    virtual bool UnhookWindowsHookEx(HHook hook) = 0;
    virtual Status RegisterHotKey(Hwnd hwnd, int id, std::uint32_t modifiers, std::uint32_t vk) = 0;
    virtual bool UnregisterHotKey(Hwnd hwnd, int id) = 0;
    // > 0 a message, 0 WM_QUIT, -1 failure; blocks, and runs the thread's hooks meanwhile.
    virtual int GetMessageW(Msg& msg, Hwnd hwnd, std::uint32_t filter_min, std::uint32_t filter_max) = 0;
    virtual bool PeekMessageW(Msg& msg, Hwnd hwnd, std::uint32_t filter_min, std::uint32_t filter_max,
                              std::uint32_t remove) = 0;
    virtual bool TranslateMessage(const Msg& msg) = 0;
    virtual std::intptr_t DispatchMessageW(const Msg& msg) = 0;
    virtual Status PostThreadMessageW(std::uint32_t thread_id, std::uint32_t message, std::uintptr_t wparam,
                                      std::intptr_t lparam) = 0;
    // The window procedure's answer; ERROR_TIMEOUT when the time-out passed (or, with
    // SMTO_ABORTIFHUNG, at once for a hung window).
    virtual Result<std::intptr_t> SendMessageTimeoutW(Hwnd hwnd, std::uint32_t message, std::uintptr_t wparam,
                                                      std::intptr_t lparam, std::uint32_t flags,
                                                      std::uint32_t timeout_ms) = 0;
    // Whether the window's thread has not read its messages for several seconds.
    virtual bool IsHungAppWindow(Hwnd hwnd) = 0;

    // ---- user32: the session's last input, timers ----
    // LASTINPUTINFO's dwTime: the tick of the session's last input event, whether a hook saw it or not.
    virtual Result<std::uint32_t> GetLastInputInfo() = 0;

    // ---- user32: the keyboard's repeat settings ----
    // SPI_GETKEYBOARDDELAY: the repeat-delay setting, 0 (about 250 ms) to 3 (about 1 s).
    virtual Status SystemParametersInfoW(std::uint32_t action, std::uint32_t& value) = 0;
    // SPI_GETFILTERKEYS: the FilterKeys settings.
    virtual Status SystemParametersInfoW(std::uint32_t action, FilterKeys& keys) = 0;

    // Without a TIMERPROC: WM_TIMER comes through the message loop. With hwnd 0 a thread timer of the
    // calling thread whose id the system chooses; the id is the answer.
    virtual Result<std::uintptr_t> SetTimer(Hwnd hwnd, std::uintptr_t id, std::uint32_t elapse_ms) = 0;
    virtual bool KillTimer(Hwnd hwnd, std::uintptr_t id) = 0;

    // ---- user32: keyboard layouts ----
    // The input locales of the session: the count copied into list, or with count 0 the count there is;
    // 0 on failure.
    virtual int GetKeyboardLayoutList(int count, Hkl* list) = 0;
    virtual std::uint32_t MapVirtualKeyExW(std::uint32_t code, std::uint32_t map_type, Hkl layout) = 0;
    // state: 256 bytes, a key down where its high bit is set. > 0 the units written, < 0 a dead key
    // (its spacing form written), 0 no character.
    virtual int ToUnicodeEx(std::uint32_t vk, std::uint32_t scan_code, const std::uint8_t* state,
                            char16_t* buffer, int capacity, std::uint32_t flags, Hkl layout) = 0;

    // ---- comctl32 ----
    virtual bool SetWindowSubclass(Hwnd hwnd, SubclassProc callback, std::uintptr_t id_subclass,
                                   std::uintptr_t ref_data) = 0;
    virtual std::intptr_t DefSubclassProc(Hwnd hwnd, std::uint32_t message, std::uintptr_t wparam,
                                          std::intptr_t lparam) = 0;

    // ---- dwmapi, shcore, DPI ----
    // Fills size bytes at data; the code is the call's HRESULT.
    virtual Status DwmGetWindowAttribute(Hwnd hwnd, std::uint32_t attribute, void* data,
                                         std::uint32_t size) = 0;
    virtual Result<DpiXY> GetDpiForMonitor(HMonitor monitor, int type) = 0;
    virtual Status SetProcessDpiAwarenessContext(DpiContext context) = 0;
    // PROCESS_DPI_AWARENESS of a process (0: the calling one).
    virtual Result<std::uint32_t> GetProcessDpiAwareness(Handle process) = 0;
    // The DPI the window is laid out for; 0 for an invalid window.
    virtual std::uint32_t GetDpiForWindow(Hwnd hwnd) = 0;

    // ---- kernel32: processes, threads, handles, messages of the system ----
    virtual std::uint32_t GetCurrentThreadId() = 0;
    virtual std::uint32_t GetCurrentProcessId() = 0;
    // What the launcher of this process asked for its main window.
    virtual void GetStartupInfoW(StartupInfo& info) = 0;
    // The calling thread's last error; only meaningful right after a call that reports none itself.
    virtual std::uint32_t GetLastError() = 0;
    virtual Result<Handle> OpenProcess(std::uint32_t access, bool inherit, std::uint32_t process_id) = 0;
    // size: in, the buffer's capacity in units; out, the units written without the NUL.
    virtual Status QueryFullProcessImageNameW(Handle process, std::uint32_t flags, char16_t* buffer,
                                              std::uint32_t& size) = 0;
    // ---- kernel32 / advapi32: a process's access token ----
    // The pseudo-handle (-1) that stands for the calling process.
    virtual Handle GetCurrentProcess() = 0;
    virtual Result<Handle> OpenProcessToken(Handle process, std::uint32_t access) = 0;
    // Writes the TOKEN_INFORMATION_CLASS answer into size bytes at buffer; needed is the size it takes,
    // also when the buffer is too small (ERROR_INSUFFICIENT_BUFFER). Pointers in the answer point into buffer.
    virtual Status GetTokenInformation(Handle token, int information_class, void* buffer, std::uint32_t size,
                                       std::uint32_t& needed) = 0;
    virtual Status CloseHandle(Handle handle) = 0;
    virtual CreatedMutex CreateMutexW(bool initial_owner, const std::u16string& name) = 0;
    // The name is set on the calling thread; looked up at run time, so it may be missing.
    virtual Status SetThreadDescription(const std::u16string& description) = 0;
    virtual void Sleep(std::uint32_t milliseconds) = 0;
    // The system's message for a code; none when it has none.
    virtual std::optional<std::u16string> FormatMessageW(std::uint32_t flags, std::uint32_t message_id,
                                                         std::uint32_t language_id) = 0;
    // ntdll's wine_get_version export; none on Windows.
    virtual std::optional<std::string> wine_get_version() = 0;

    // ---- kernel32: files ----
    // Count of units written without the NUL; equal to size when the path was cut short.
    virtual Result<std::uint32_t> GetModuleFileNameW(HModule module, char16_t* buffer,
                                                     std::uint32_t size) = 0;
    virtual Result<std::uint32_t> GetFileAttributesW(const std::u16string& path) = 0;
    virtual Status CreateDirectoryW(const std::u16string& path) = 0;
    virtual Result<Handle> CreateFileW(const std::u16string& path, std::uint32_t access, std::uint32_t share,
                                       std::uint32_t disposition, std::uint32_t flags_and_attributes) = 0;
    // Bytes read; 0 at the end of the file.
    virtual Result<std::uint32_t> ReadFile(Handle file, void* buffer, std::uint32_t size) = 0;
    virtual Result<std::uint32_t> WriteFile(Handle file, const void* buffer, std::uint32_t size) = 0;
    virtual Result<std::int64_t> GetFileSizeEx(Handle file) = 0;
    virtual Status FlushFileBuffers(Handle file) = 0;
    virtual Status MoveFileExW(const std::u16string& from, const std::u16string& to, std::uint32_t flags) = 0;
    virtual Status DeleteFileW(const std::u16string& path) = 0;
    // BY_HANDLE_FILE_INFORMATION's volume serial number, file index and link count.
    virtual Result<FileInformation> GetFileInformationByHandle(Handle file) = 0;

    // ---- shell32 (CoTaskMemFree of the returned text folded in) ----
    virtual Result<std::u16string> SHGetKnownFolderPath(const KnownFolderId& folder, std::uint32_t flags,
                                                        Handle token) = 0;

    // ---- advapi32: the codes are the registry's own results, folded into WinError ----
    virtual Result<HKey> RegCreateKeyExW(HKey key, const std::u16string& sub_key, std::uint32_t options,
                                         std::uint32_t access) = 0;
    virtual Result<HKey> RegOpenKeyExW(HKey key, const std::u16string& sub_key, std::uint32_t options,
                                       std::uint32_t access) = 0;
    // data holds size bytes.
    virtual Status RegSetValueExW(HKey key, const std::u16string& value_name, std::uint32_t type,
                                  const void* data, std::uint32_t size) = 0;
    // size: in, the capacity of data in bytes; out, the bytes the value holds.
    virtual Status RegQueryValueExW(HKey key, const std::u16string& value_name, std::uint32_t& type,
                                    void* data, std::uint32_t& size) = 0;
    virtual Status RegDeleteValueW(HKey key, const std::u16string& value_name) = 0;
    virtual Status RegCloseKey(HKey key) = 0;
};

// The process-wide instance. On Windows the real one is used while none is installed; natively
// a call without an installed instance is a programming error and aborts.
Api& api();
void install_api(Api* instance);

#if defined(_WIN32)
Api& win32_api();
#endif

// Installs an instance for the life of the scope and puts the previous one back afterwards.
class ApiScope {
  public:
    explicit ApiScope(Api& instance);
    ~ApiScope();
    ApiScope(const ApiScope&) = delete;
    ApiScope& operator=(const ApiScope&) = delete;

  private:
    Api* previous_;
};

}  // namespace lattiro::win
