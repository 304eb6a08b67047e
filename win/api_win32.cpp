// The real system calls behind win::Api. The only file of the desktop layer that sees <windows.h>.

#include "win/api.hpp"

#include <windows.h>

#include <commctrl.h>
#include <dwmapi.h>
#include <shellscalingapi.h>
#include <shlobj.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <utility>

namespace lattiro::win {

namespace {

// The casts below depend on these checks. wide() reads char16_t as wchar_t, and the hook thunks
// read lParam as MouseLL or KeyboardLL, with CallNextHookEx handing that address back.
// GetMonitorInfoW fills a MonitorInfo sized like MONITORINFOEXW, and SHGetKnownFolderPath memcpys
// a KnownFolderId into a GUID. A layout change fails the build instead of corrupting memory.
static_assert(sizeof(wchar_t) == sizeof(char16_t));
static_assert(sizeof(MouseLL) == sizeof(MSLLHOOKSTRUCT));
static_assert(offsetof(MouseLL, mouse_data) == offsetof(MSLLHOOKSTRUCT, mouseData));
static_assert(offsetof(MouseLL, extra_info) == offsetof(MSLLHOOKSTRUCT, dwExtraInfo));
static_assert(sizeof(KeyboardLL) == sizeof(KBDLLHOOKSTRUCT));
static_assert(offsetof(KeyboardLL, extra_info) == offsetof(KBDLLHOOKSTRUCT, dwExtraInfo));
static_assert(sizeof(MonitorInfo) == sizeof(MONITORINFOEXW));
static_assert(sizeof(WindowPlacement) == sizeof(WINDOWPLACEMENT));
static_assert(sizeof(KnownFolderId) == sizeof(GUID));

// Handles travel as std::intptr_t, and these helpers turn them back into system types at the call.
HWND hwnd_of(Hwnd value) {
    return reinterpret_cast<HWND>(value);
}
template <class H>
std::intptr_t value_of(H handle) {
    return reinterpret_cast<std::intptr_t>(handle);
}
HANDLE handle_of(Handle value) {
    return reinterpret_cast<HANDLE>(value);
}
HKEY hkey_of(HKey value) {
    return reinterpret_cast<HKEY>(value);
}
HMONITOR hmonitor_of(HMonitor value) {
    return reinterpret_cast<HMONITOR>(value);
}
// The pointer refers into the string's own buffer, so it is valid only while that string lives
// unchanged. c_str supplies the terminating null that the wide calls need.
const wchar_t* wide(const std::u16string& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}
wchar_t* wide(char16_t* buffer) {
    return reinterpret_cast<wchar_t*>(buffer);
}

// This must run straight after the failing call, before another system call can overwrite the
// thread's last error.
WinError last_error() {
    return WinError::from_win32(::GetLastError());
}
WinError registry_error(LSTATUS status) {
    return WinError::from_win32(static_cast<std::uint32_t>(status));
}
WinError hresult_error(HRESULT hr) {
    return WinError::from_hresult(static_cast<std::uint32_t>(hr));
}
// For calls that answer BOOL: nonzero becomes an empty Status, and zero becomes the last error.
Status from_bool(BOOL ok) {
    if (!ok) return last_error();
    return {};
}

WinRect rect_of(const RECT& r) {
    return {r.left, r.top, r.right, r.bottom};
}

// A fresh MSG is built, so any field that Msg does not carry starts at zero.
MSG msg_of(const Msg& m) {
    MSG out{};
    out.hwnd = hwnd_of(m.hwnd);
    out.message = m.message;
    out.wParam = m.wparam;
    out.lParam = m.lparam;
    out.time = m.time;
    out.pt = {m.pt.x, m.pt.y};
    return out;
}

Msg msg_of(const MSG& m) {
    return {value_of(m.hwnd), m.message, m.wParam, m.lParam, static_cast<std::uint32_t>(m.time),
            {m.pt.x, m.pt.y}};
}

// System callbacks carry no pointer of ours, so each distinct plain procedure takes a slot with a
// thunk of its own. The same procedure always gets the same thunk, which keeps the system's
// identity of a (procedure, id) subclass pair intact.
constexpr std::size_t slot_count = 8;

template <class Plain>
struct Slots {
    // There is one atomic pointer per thunk, and a null entry marks a free slot.
    std::array<std::atomic<Plain>, slot_count> procs{};
    // The mutex serializes claim, so two threads cannot both take the same free slot.
    std::mutex mutex;

    // The slot of proc, or slot_count when every slot holds another procedure.
    std::size_t claim(Plain proc) {
        std::lock_guard lock(mutex);
        // A procedure that already holds a slot gets it back before any free slot is tried. With A
        // in slot 0 and B in slot 1, claiming A again answers 0, a new C answers 2, and a ninth
        // distinct procedure answers slot_count. Nothing clears a slot, so a claim lasts for the
        // life of the process.
        for (std::size_t i = 0; i < slot_count; ++i) {
            // Relaxed loads are enough here, because every store to procs happens under this same
            // lock.
            if (procs[i].load(std::memory_order_relaxed) == proc) return i;
        }
        for (std::size_t i = 0; i < slot_count; ++i) {
            if (procs[i].load(std::memory_order_relaxed) == nullptr) {
                // The release store pairs with the acquire load in each thunk, so a thunk running
                // on another thread sees the procedure stored here.
                procs[i].store(proc, std::memory_order_release);
                return i;
            }
        }
        return slot_count;
    }
};

// There is one table per callback kind, shared by every call of every Win32Api.
Slots<LowLevelMouseProc> mouse_slots;
Slots<LowLevelKeyboardProc> keyboard_slots;
Slots<WinEventProc> win_event_slots;
Slots<SubclassProc> subclass_slots;

// Each N instantiates a separate function with its own address, which is how the system tells the
// slots apart. Each thunk forwards to whatever procedure its slot holds.
template <std::size_t N>
LRESULT CALLBACK mouse_thunk(int code, WPARAM wparam, LPARAM lparam) {
    // For a low-level mouse hook, lParam points at the system's MSLLHOOKSTRUCT, which is read in
    // place as a MouseLL.
    return mouse_slots.procs[N].load(std::memory_order_acquire)(code, wparam,
                                                                *reinterpret_cast<const MouseLL*>(lparam));
}

template <std::size_t N>
LRESULT CALLBACK keyboard_thunk(int code, WPARAM wparam, LPARAM lparam) {
    return keyboard_slots.procs[N].load(std::memory_order_acquire)(
        code, wparam, *reinterpret_cast<const KeyboardLL*>(lparam));
}

template <std::size_t N>
void CALLBACK win_event_thunk(HWINEVENTHOOK hook, DWORD event, HWND hwnd, LONG id_object, LONG id_child,
                              DWORD thread, DWORD time) {
    // The hook and window handles become std::intptr_t, so the plain procedure never sees a system
    // type.
    win_event_slots.procs[N].load(std::memory_order_acquire)(value_of(hook), event, value_of(hwnd), id_object,
                                                             id_child, thread, time);
}

template <std::size_t N>
LRESULT CALLBACK subclass_thunk(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR id,
                                DWORD_PTR ref) {
    // id and ref reach the procedure exactly as SetWindowSubclass was given them.
    return subclass_slots.procs[N].load(std::memory_order_acquire)(value_of(hwnd), message, wparam, lparam,
                                                                   id, ref);
}

// This expands at compile time to an array of thunk addresses, one per index.
template <std::size_t... I>
constexpr auto mouse_thunks(std::index_sequence<I...>) {
    return std::array<HOOKPROC, sizeof...(I)>{&mouse_thunk<I>...};
}
template <std::size_t... I>
constexpr auto keyboard_thunks(std::index_sequence<I...>) {
    return std::array<HOOKPROC, sizeof...(I)>{&keyboard_thunk<I>...};
}
template <std::size_t... I>
constexpr auto win_event_thunks(std::index_sequence<I...>) {
    return std::array<WINEVENTPROC, sizeof...(I)>{&win_event_thunk<I>...};
}
template <std::size_t... I>
constexpr auto subclass_thunks(std::index_sequence<I...>) {
    return std::array<SUBCLASSPROC, sizeof...(I)>{&subclass_thunk<I>...};
}

// Entry i of each table is the thunk bound to slot i, so table[claim(proc)] is the thunk that
// calls proc.
constexpr auto mouse_thunk_table = mouse_thunks(std::make_index_sequence<slot_count>{});
constexpr auto keyboard_thunk_table = keyboard_thunks(std::make_index_sequence<slot_count>{});
constexpr auto win_event_thunk_table = win_event_thunks(std::make_index_sequence<slot_count>{});
constexpr auto subclass_thunk_table = subclass_thunks(std::make_index_sequence<slot_count>{});

// This carries the caller's callback and data through the single LPARAM of EnumDisplayMonitors.
struct EnumContext {
    MonitorEnumProc callback;
    std::intptr_t data;
};

// EnumDisplayMonitors calls this before it returns, so the context on the caller's stack is still
// alive. A false answer from the callback becomes FALSE and stops the enumeration.
BOOL CALLBACK enum_thunk(HMONITOR monitor, HDC hdc, LPRECT rect, LPARAM lparam) {
    const auto* context = reinterpret_cast<const EnumContext*>(lparam);
    WinRect plain;
    // plain is filled only when the system supplies a rectangle; otherwise the callback gets
    // nullptr.
    if (rect) plain = rect_of(*rect);
    return context->callback(value_of(monitor), value_of(hdc), rect ? &plain : nullptr, context->data)
               ? TRUE
               : FALSE;
}

// This finds an export in a module already loaded into the process. GetModuleHandleW loads
// nothing, so an absent module yields nullptr just as a missing name does. The detour through
// void* converts the FARPROC to the wanted function type.
template <class F>
F proc_address(const wchar_t* module, const char* name) {
    HMODULE handle = ::GetModuleHandleW(module);
    if (!handle) return nullptr;
    return reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(handle, name)));
}

// Each override turns intptr_t handles into system types and makes one system call. It maps a
// failure onto WinError from the last error, an LSTATUS or an HRESULT, whichever that call
// reports. Overrides that return bool drop the error detail.
class Win32Api final : public Api {
  public:
    // ---- user32: windows ----
    Hwnd GetForegroundWindow() override { return value_of(::GetForegroundWindow()); }
    // The system may refuse to change the foreground window, and that refusal comes back as false.
    bool SetForegroundWindow(Hwnd hwnd) override { return ::SetForegroundWindow(hwnd_of(hwnd)) != FALSE; }
    bool BringWindowToTop(Hwnd hwnd) override { return ::BringWindowToTop(hwnd_of(hwnd)) != FALSE; }
    Hwnd GetAncestor(Hwnd hwnd, std::uint32_t flags) override {
        return value_of(::GetAncestor(hwnd_of(hwnd), flags));
    }
    Hwnd GetWindow(Hwnd hwnd, std::uint32_t command) override {
        return value_of(::GetWindow(hwnd_of(hwnd), command));
    }
    Hwnd WindowFromPoint(WinPoint point) override {
        return value_of(::WindowFromPoint(POINT{point.x, point.y}));
    }
    Result<WinPoint> GetCursorPos() override {
        POINT p{};
        if (!::GetCursorPos(&p)) return last_error();
        return WinPoint{p.x, p.y};
    }
    Status SetCursorPos(std::int32_t x, std::int32_t y) override { return from_bool(::SetCursorPos(x, y)); }
    bool IsWindow(Hwnd hwnd) override { return ::IsWindow(hwnd_of(hwnd)) != FALSE; }
    bool IsWindowVisible(Hwnd hwnd) override { return ::IsWindowVisible(hwnd_of(hwnd)) != FALSE; }
    bool IsIconic(Hwnd hwnd) override { return ::IsIconic(hwnd_of(hwnd)) != FALSE; }
    bool IsZoomed(Hwnd hwnd) override { return ::IsZoomed(hwnd_of(hwnd)) != FALSE; }
    // ShowWindow's answer says whether the window was visible before the call, not whether the
    // call worked.
    bool ShowWindow(Hwnd hwnd, int command) override { return ::ShowWindow(hwnd_of(hwnd), command) != FALSE; }
    Result<WinRect> GetWindowRect(Hwnd hwnd) override {
        RECT r{};
        if (!::GetWindowRect(hwnd_of(hwnd), &r)) return last_error();
        return rect_of(r);
    }
    Status GetWindowPlacement(Hwnd hwnd, WindowPlacement& placement) override {
        WINDOWPLACEMENT wp{};
        // The caller sets length, normally to the size of WindowPlacement, which the checks above
        // equate with WINDOWPLACEMENT. Fields are copied out only on success.
        wp.length = placement.length;
        if (!::GetWindowPlacement(hwnd_of(hwnd), &wp)) return last_error();
        placement.flags = wp.flags;
        placement.show_cmd = wp.showCmd;
        placement.min_position = {wp.ptMinPosition.x, wp.ptMinPosition.y};
        placement.max_position = {wp.ptMaxPosition.x, wp.ptMaxPosition.y};
        placement.normal_position = rect_of(wp.rcNormalPosition);
        return {};
    }
    // Both calls answer 0 for a failure and for a value that is 0; the last error tells them apart.
    Result<std::intptr_t> GetWindowLongPtrW(Hwnd hwnd, int index) override {
        ::SetLastError(0);
        const LONG_PTR value = ::GetWindowLongPtrW(hwnd_of(hwnd), index);
        if (value == 0 && ::GetLastError() != 0) return last_error();
        return static_cast<std::intptr_t>(value);
    }
    Result<std::intptr_t> SetWindowLongPtrW(Hwnd hwnd, int index, std::intptr_t value) override {
        ::SetLastError(0);
        const LONG_PTR previous = ::SetWindowLongPtrW(hwnd_of(hwnd), index, value);
        if (previous == 0 && ::GetLastError() != 0) return last_error();
        return static_cast<std::intptr_t>(previous);
    }
    Result<int> GetClassNameW(Hwnd hwnd, char16_t* buffer, int capacity) override {
        const int count = ::GetClassNameW(hwnd_of(hwnd), wide(buffer), capacity);
        // A class name is never empty, so a count of 0 here means failure.
        if (count == 0) return last_error();
        return count;
    }
    Result<int> GetWindowTextW(Hwnd hwnd, char16_t* buffer, int capacity) override {
        ::SetLastError(0);
        // An empty title answers 0 with the last error still 0, which comes back as a count of 0.
        // The count excludes the terminator and is cut to fit capacity.
        const int count = ::GetWindowTextW(hwnd_of(hwnd), wide(buffer), capacity);
        if (count == 0 && ::GetLastError() != 0) return last_error();
        return count;
    }
    ThreadProcessId GetWindowThreadProcessId(Hwnd hwnd) override {
        DWORD process = 0;
        // The thread id is the return value, and the process id arrives through the out parameter.
        const DWORD thread = ::GetWindowThreadProcessId(hwnd_of(hwnd), &process);
        return {thread, process};
    }
    bool AttachThreadInput(std::uint32_t attach, std::uint32_t attach_to, bool on) override {
        return ::AttachThreadInput(attach, attach_to, on ? TRUE : FALSE) != FALSE;
    }
    Status SetWindowPos(Hwnd hwnd, Hwnd insert_after, std::int32_t x, std::int32_t y, std::int32_t cx,
                        std::int32_t cy, std::uint32_t flags) override {
        return from_bool(::SetWindowPos(hwnd_of(hwnd), hwnd_of(insert_after), x, y, cx, cy, flags));
    }
    Result<Hdwp> BeginDeferWindowPos(int count) override {
        HDWP batch = ::BeginDeferWindowPos(count);
        if (!batch) return last_error();
        return value_of(batch);
    }
    Result<Hdwp> DeferWindowPos(Hdwp batch, Hwnd hwnd, Hwnd insert_after, std::int32_t x, std::int32_t y,
                                std::int32_t cx, std::int32_t cy, std::uint32_t flags) override {
        // DeferWindowPos may answer a different handle from the one passed in. The caller must
        // carry the returned handle into the next DeferWindowPos and into EndDeferWindowPos.
        HDWP next = ::DeferWindowPos(reinterpret_cast<HDWP>(batch), hwnd_of(hwnd), hwnd_of(insert_after), x,
                                     y, cx, cy, flags);
        if (!next) return last_error();
        return value_of(next);
    }
    Status EndDeferWindowPos(Hdwp batch) override {
        return from_bool(::EndDeferWindowPos(reinterpret_cast<HDWP>(batch)));
    }
    Result<Hwnd> CreateWindowExW(std::uint32_t ex_style, const std::u16string& class_name,
                                 const std::u16string& window_name, std::uint32_t style, std::int32_t x,
                                 std::int32_t y, std::int32_t width, std::int32_t height,
                                 Hwnd parent) override {
        // The window belongs to the executable's module instance, so class_name must be registered
        // for it or be a system class. No menu and no creation parameter are passed.
        HWND hwnd = ::CreateWindowExW(ex_style, wide(class_name), wide(window_name), style, x, y, width,
                                      height, hwnd_of(parent), nullptr, ::GetModuleHandleW(nullptr), nullptr);
        if (!hwnd) return last_error();
        return value_of(hwnd);
    }
    // DestroyWindow works only from the thread that created the window.
    Status DestroyWindow(Hwnd hwnd) override { return from_bool(::DestroyWindow(hwnd_of(hwnd))); }

    // ---- user32: monitors ----
    bool EnumDisplayMonitors(Hdc hdc, const WinRect* clip, MonitorEnumProc callback,
                             std::intptr_t data) override {
        EnumContext context{callback, data};
        RECT r{};
        // A null clip means every monitor is enumerated.
        if (clip) r = {clip->left, clip->top, clip->right, clip->bottom};
        return ::EnumDisplayMonitors(reinterpret_cast<HDC>(hdc), clip ? &r : nullptr, &enum_thunk,
                                     reinterpret_cast<LPARAM>(&context)) != FALSE;
    }
    Status GetMonitorInfoW(HMonitor monitor, MonitorInfo& info) override {
        MONITORINFOEXW mi{};
        // cb_size decides how much the system fills. With the MONITORINFOEXW size the device name
        // is written. With the smaller MONITORINFO size, szDevice stays zeroed from mi{} and an
        // empty name is copied.
        mi.cbSize = info.cb_size;
        if (!::GetMonitorInfoW(hmonitor_of(monitor), &mi)) return last_error();
        info.monitor = rect_of(mi.rcMonitor);
        info.work = rect_of(mi.rcWork);
        info.flags = mi.dwFlags;
        // This copies sizeof info.device bytes from szDevice, including its terminating null when
        // the name is shorter.
        std::memcpy(info.device, mi.szDevice, sizeof info.device);
        return {};
    }
    HMonitor MonitorFromPoint(WinPoint point, std::uint32_t flags) override {
        return value_of(::MonitorFromPoint(POINT{point.x, point.y}, flags));
    }
    HMonitor MonitorFromWindow(Hwnd hwnd, std::uint32_t flags) override {
        return value_of(::MonitorFromWindow(hwnd_of(hwnd), flags));
    }

    // ---- user32: hooks, hotkeys, messages ----
    Result<HWinEventHook> SetWinEventHook(std::uint32_t event_min, std::uint32_t event_max, HModule module,
                                          WinEventProc callback, std::uint32_t process_id,
                                          std::uint32_t thread_id, std::uint32_t flags) override {
        // The slot is claimed before the hook is set and stays claimed if the hook then fails. A
        // ninth distinct procedure gets error_not_enough_memory without the system being called.
        const std::size_t slot = win_event_slots.claim(callback);
        if (slot == slot_count) return WinError::from_win32(error_not_enough_memory);
        HWINEVENTHOOK hook = ::SetWinEventHook(event_min, event_max, reinterpret_cast<HMODULE>(module),
                                               win_event_thunk_table[slot], process_id, thread_id, flags);
        if (!hook) return last_error();
        return value_of(hook);
    }
    bool UnhookWinEvent(HWinEventHook hook) override {
        return ::UnhookWinEvent(reinterpret_cast<HWINEVENTHOOK>(hook)) != FALSE;
    }
    Result<HHook> SetWindowsHookExW(int id_hook, LowLevelMouseProc callback, HModule module,
                                    std::uint32_t thread_id) override {
        // The overload is chosen by the callback's type, and id_hook must agree with it. The mouse
        // thunk reads lParam as a MouseLL, so this overload is for wh_mouse_ll.
        const std::size_t slot = mouse_slots.claim(callback);
        if (slot == slot_count) return WinError::from_win32(error_not_enough_memory);
        return hook(id_hook, mouse_thunk_table[slot], module, thread_id);
    }
    Result<HHook> SetWindowsHookExW(int id_hook, LowLevelKeyboardProc callback, HModule module,
                                    std::uint32_t thread_id) override {
        const std::size_t slot = keyboard_slots.claim(callback);
        if (slot == slot_count) return WinError::from_win32(error_not_enough_memory);
        // The keyboard thunk reads lParam as a KeyboardLL, so this overload is for wh_keyboard_ll.
        return hook(id_hook, keyboard_thunk_table[slot], module, thread_id);
    }
    // The data is the very structure the system handed to the thunk, so its address is the lParam.
    std::intptr_t CallNextHookEx(HHook hook, int code, std::uintptr_t wparam, const MouseLL& data) override {
        return ::CallNextHookEx(reinterpret_cast<HHOOK>(hook), code, wparam, reinterpret_cast<LPARAM>(&data));
    }
    std::intptr_t CallNextHookEx(HHook hook, int code, std::uintptr_t wparam,
                                 const KeyboardLL& data) override {
        return ::CallNextHookEx(reinterpret_cast<HHOOK>(hook), code, wparam, reinterpret_cast<LPARAM>(&data));
    }
    bool UnhookWindowsHookEx(HHook hook) override {
        return ::UnhookWindowsHookEx(reinterpret_cast<HHOOK>(hook)) != FALSE;
    }
    Status RegisterHotKey(Hwnd hwnd, int id, std::uint32_t modifiers, std::uint32_t vk) override {
        // A combination already held elsewhere fails with error_hotkey_already_registered.
        return from_bool(::RegisterHotKey(hwnd_of(hwnd), id, modifiers, vk));
    }
    bool UnregisterHotKey(Hwnd hwnd, int id) override {
        return ::UnregisterHotKey(hwnd_of(hwnd), id) != FALSE;
    }
    int GetKeyboardLayoutList(int count, Hkl* list) override {
        static_assert(sizeof(Hkl) == sizeof(HKL));
        // With count 0 the system writes nothing and answers how many layouts there are, so a
        // caller can size list first.
        return ::GetKeyboardLayoutList(count, reinterpret_cast<HKL*>(list));
    }
    std::uint32_t MapVirtualKeyExW(std::uint32_t code, std::uint32_t map_type, Hkl layout) override {
        return ::MapVirtualKeyExW(code, map_type, reinterpret_cast<HKL>(layout));
    }
    int ToUnicodeEx(std::uint32_t vk, std::uint32_t scan_code, const std::uint8_t* state, char16_t* buffer,
                    int capacity, std::uint32_t flags, Hkl layout) override {
        // The answer is the number of UTF-16 units written, 0 when the key yields none, or
        // negative for a dead key. state is the 256-byte key-state array.
        return ::ToUnicodeEx(vk, scan_code, state, reinterpret_cast<LPWSTR>(buffer), capacity, flags,
                             reinterpret_cast<HKL>(layout));
    }
    int GetMessageW(Msg& msg, Hwnd hwnd, std::uint32_t filter_min, std::uint32_t filter_max) override {
        MSG m{};
        // The answer is -1 on error, 0 when wm_quit is retrieved, and nonzero otherwise. msg is
        // filled in both non-error cases, so the caller also sees the quit message.
        const BOOL result = ::GetMessageW(&m, hwnd_of(hwnd), filter_min, filter_max);
        if (result != -1) msg = msg_of(m);
        return result;
    }
    bool PeekMessageW(Msg& msg, Hwnd hwnd, std::uint32_t filter_min, std::uint32_t filter_max,
                      std::uint32_t remove) override {
        MSG m{};
        // When no message matches, msg is left as it was.
        if (!::PeekMessageW(&m, hwnd_of(hwnd), filter_min, filter_max, remove)) return false;
        msg = msg_of(m);
        return true;
    }
    bool TranslateMessage(const Msg& msg) override {
        // The system receives this rebuilt MSG, not the caller's Msg.
        const MSG m = msg_of(msg);
        return ::TranslateMessage(&m) != FALSE;
    }
    std::intptr_t DispatchMessageW(const Msg& msg) override {
        const MSG m = msg_of(msg);
        return ::DispatchMessageW(&m);
    }
    Status PostThreadMessageW(std::uint32_t thread_id, std::uint32_t message, std::uintptr_t wparam,
                              std::intptr_t lparam) override {
        return from_bool(::PostThreadMessageW(thread_id, message, wparam, lparam));
    }
    Result<std::intptr_t> SendMessageTimeoutW(Hwnd hwnd, std::uint32_t message, std::uintptr_t wparam,
                                              std::intptr_t lparam, std::uint32_t flags,
                                              std::uint32_t timeout_ms) override {
        DWORD_PTR answer = 0;
        if (!::SendMessageTimeoutW(hwnd_of(hwnd), message, wparam, lparam, flags, timeout_ms, &answer)) {
            // A time-out may leave the last error at 0; it is still a time-out.
            const DWORD error = ::GetLastError();
            // ERROR_TIMEOUT is the same code as error_timeout.
            return WinError::from_win32(error != 0 ? error : ERROR_TIMEOUT);
        }
        return static_cast<std::intptr_t>(answer);
    }
    bool IsHungAppWindow(Hwnd hwnd) override { return ::IsHungAppWindow(hwnd_of(hwnd)) != FALSE; }

    // ---- user32: the session's last input, timers ----
    Result<std::uint32_t> GetLastInputInfo() override {
        LASTINPUTINFO info{};
        info.cbSize = sizeof info;
        if (!::GetLastInputInfo(&info)) return last_error();
        // dwTime is the system tick count in milliseconds at the last input. Idle time is the
        // current tick count minus it, using unsigned arithmetic that wraps.
        return static_cast<std::uint32_t>(info.dwTime);
    }

    // ---- user32: the keyboard's repeat settings ----
    Status SystemParametersInfoW(std::uint32_t action, std::uint32_t& value) override {
        UINT setting = 0;
        // This overload is for actions that answer a UINT: uiParam stays 0 and pvParam points at
        // setting. value is written only on success.
        if (!::SystemParametersInfoW(action, 0, &setting, 0)) return last_error();
        value = setting;
        return {};
    }
    Status SystemParametersInfoW(std::uint32_t action, FilterKeys& keys) override {
        FILTERKEYS filter{};
        filter.cbSize = sizeof filter;
        // FILTERKEYS needs its cbSize set, and the same size passed as uiParam.
        if (!::SystemParametersInfoW(action, sizeof filter, &filter, 0)) return last_error();
        keys = {filter.dwFlags, filter.iWaitMSec, filter.iDelayMSec, filter.iRepeatMSec, filter.iBounceMSec};
        return {};
    }
    Result<std::uintptr_t> SetTimer(Hwnd hwnd, std::uintptr_t id, std::uint32_t elapse_ms) override {
        // With no timer procedure, the system posts wm_timer to the window's queue. For a non-null
        // hwnd the answer is id itself; for a null hwnd the system picks a fresh id and ignores
        // id.
        const UINT_PTR timer = ::SetTimer(hwnd_of(hwnd), id, elapse_ms, nullptr);
        if (timer == 0) return last_error();
        return static_cast<std::uintptr_t>(timer);
    }
    bool KillTimer(Hwnd hwnd, std::uintptr_t id) override { return ::KillTimer(hwnd_of(hwnd), id) != FALSE; }

    // ---- comctl32 ----
    bool SetWindowSubclass(Hwnd hwnd, SubclassProc callback, std::uintptr_t id_subclass,
                           std::uintptr_t ref_data) override {
        const std::size_t slot = subclass_slots.claim(callback);
        // A full slot table and a failed call both come back as false, with no error detail.
        if (slot == slot_count) return false;
        return ::SetWindowSubclass(hwnd_of(hwnd), subclass_thunk_table[slot], id_subclass, ref_data) != FALSE;
    }
    std::intptr_t DefSubclassProc(Hwnd hwnd, std::uint32_t message, std::uintptr_t wparam,
                                  std::intptr_t lparam) override {
        // This is meant to be called from inside a subclass procedure of the same hwnd, and it
        // passes the message to the next procedure in the chain.
        return ::DefSubclassProc(hwnd_of(hwnd), message, wparam, lparam);
    }

    // ---- dwmapi, shcore, DPI ----
    Status DwmGetWindowAttribute(Hwnd hwnd, std::uint32_t attribute, void* data,
                                 std::uint32_t size) override {
        // data and size must match the attribute: a RECT for dwmwa_extended_frame_bounds, and a
        // DWORD for dwmwa_cloaked.
        const HRESULT hr = ::DwmGetWindowAttribute(hwnd_of(hwnd), attribute, data, size);
        if (FAILED(hr)) return hresult_error(hr);
        return {};
    }
    Result<DpiXY> GetDpiForMonitor(HMonitor monitor, int type) override {
        UINT x = 0;
        UINT y = 0;
        const HRESULT hr =
            ::GetDpiForMonitor(hmonitor_of(monitor), static_cast<MONITOR_DPI_TYPE>(type), &x, &y);
        if (FAILED(hr)) return hresult_error(hr);
        return DpiXY{x, y};
    }
    // Looked up at run time: older systems lack it, and the program must still start there.
    Status SetProcessDpiAwarenessContext(DpiContext context) override {
        using Fn = BOOL(WINAPI*)(HANDLE);
        // The lookup happens once, on the first call, under C++'s thread-safe initialization of
        // statics. A missing export stays nullptr for every later call.
        static const Fn fn = proc_address<Fn>(L"user32.dll", "SetProcessDpiAwarenessContext");
        if (!fn) return WinError::from_win32(error_proc_not_found);
        // DPI_AWARENESS_CONTEXT is a handle type, so the sentinel -4 crosses as a HANDLE.
        return from_bool(fn(reinterpret_cast<HANDLE>(context)));
    }
    Result<std::uint32_t> GetProcessDpiAwareness(Handle process) override {
        PROCESS_DPI_AWARENESS value = PROCESS_DPI_UNAWARE;
        const HRESULT hr = ::GetProcessDpiAwareness(handle_of(process), &value);
        if (FAILED(hr)) return hresult_error(hr);
        return static_cast<std::uint32_t>(value);
    }
    std::uint32_t GetDpiForWindow(Hwnd hwnd) override { return ::GetDpiForWindow(hwnd_of(hwnd)); }

    // ---- kernel32 ----
    std::uint32_t GetCurrentThreadId() override { return ::GetCurrentThreadId(); }
    std::uint32_t GetCurrentProcessId() override { return ::GetCurrentProcessId(); }
    void GetStartupInfoW(StartupInfo& info) override {
        STARTUPINFOW si{};
        si.cb = sizeof si;
        ::GetStartupInfoW(&si);
        info.flags = si.dwFlags;
        // show_window has meaning only when flags contains startf_useshowwindow.
        info.show_window = si.wShowWindow;
    }
    // This answers the calling thread's last error as left by the most recent system call,
    // whichever override made that call.
    std::uint32_t GetLastError() override { return ::GetLastError(); }
    Result<Handle> OpenProcess(std::uint32_t access, bool inherit, std::uint32_t process_id) override {
        HANDLE process = ::OpenProcess(access, inherit ? TRUE : FALSE, process_id);
        if (!process) return last_error();
        return value_of(process);
    }
    Status QueryFullProcessImageNameW(Handle process, std::uint32_t flags, char16_t* buffer,
                                      std::uint32_t& size) override {
        // size goes in as the buffer's capacity in UTF-16 units and comes out as the length
        // written, without the terminator. It is updated only on success.
        DWORD units = size;
        if (!::QueryFullProcessImageNameW(handle_of(process), flags, wide(buffer), &units))
            return last_error();
        size = units;
        return {};
    }
    Handle GetCurrentProcess() override { return value_of(::GetCurrentProcess()); }
    Result<Handle> OpenProcessToken(Handle process, std::uint32_t access) override {
        HANDLE token = nullptr;
        if (!::OpenProcessToken(handle_of(process), access, &token)) return last_error();
        return value_of(token);
    }
    Status GetTokenInformation(Handle token, int information_class, void* buffer, std::uint32_t size,
                               std::uint32_t& needed) override {
        DWORD length = 0;
        const BOOL ok = ::GetTokenInformation(handle_of(token), static_cast<TOKEN_INFORMATION_CLASS>(information_class),
                                              buffer, size, &length);
        // needed is stored before ok is checked. A probe with size 0 therefore fails with
        // error_insufficient_buffer yet still reports the bytes the second call needs.
        needed = length;
        if (!ok) return last_error();
        return {};
    }
    Status CloseHandle(Handle handle) override { return from_bool(::CloseHandle(handle_of(handle))); }
    CreatedMutex CreateMutexW(bool initial_owner, const std::u16string& name) override {
        HANDLE mutex = ::CreateMutexW(nullptr, initial_owner ? TRUE : FALSE, wide(name));
        // The last error is read even on success. A non-null handle together with
        // error_already_exists means a mutex of that name already existed, which the caller can
        // test.
        const DWORD error = ::GetLastError();
        return {value_of(mutex), error};
    }
    Status SetThreadDescription(const std::u16string& description) override {
        using Fn = HRESULT(WINAPI*)(HANDLE, PCWSTR);
        // This uses the same one-time run-time lookup; the description goes to the calling thread.
        static const Fn fn = proc_address<Fn>(L"kernel32.dll", "SetThreadDescription");
        if (!fn) return WinError::from_win32(error_proc_not_found);
        const HRESULT hr = fn(::GetCurrentThread(), wide(description));
        if (FAILED(hr)) return hresult_error(hr);
        return {};
    }
    void Sleep(std::uint32_t milliseconds) override { ::Sleep(milliseconds); }
    std::optional<std::u16string> FormatMessageW(std::uint32_t flags, std::uint32_t message_id,
                                                 std::uint32_t language_id) override {
        wchar_t* text = nullptr;
        // FORMAT_MESSAGE_ALLOCATE_BUFFER is always added, so the system allocates the text and
        // writes its address through the buffer argument. That is why &text is cast to wchar_t*.
        const DWORD length = ::FormatMessageW(flags | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, message_id,
                                              language_id, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
        if (length == 0 || !text) {
            if (text) ::LocalFree(text);
            return std::nullopt;
        }
        // length counts UTF-16 units without the terminator. The text is kept as the system gave
        // it, with nothing trimmed, before LocalFree releases the system's allocation.
        std::u16string out(reinterpret_cast<const char16_t*>(text), length);
        ::LocalFree(text);
        return out;
    }
    std::optional<std::string> wine_get_version() override {
        using Fn = const char*(CDECL*)();
        // This export exists only when running under Wine, so on Windows the answer is nullopt. A
        // null string from it becomes an empty string.
        static const Fn fn = proc_address<Fn>(L"ntdll.dll", "wine_get_version");
        if (!fn) return std::nullopt;
        const char* version = fn();
        return std::string(version ? version : "");
    }

    // ---- kernel32: files ----
    Result<std::uint32_t> GetModuleFileNameW(HModule module, char16_t* buffer, std::uint32_t size) override {
        const DWORD count = ::GetModuleFileNameW(reinterpret_cast<HMODULE>(module), wide(buffer), size);
        // Only 0 counts as failure. A count equal to size means the path was cut to fit.
        if (count == 0) return last_error();
        return static_cast<std::uint32_t>(count);
    }
    Result<std::uint32_t> GetFileAttributesW(const std::u16string& path) override {
        const DWORD attributes = ::GetFileAttributesW(wide(path));
        // On success the answer is a bit set to test against values such as
        // file_attribute_directory.
        if (attributes == INVALID_FILE_ATTRIBUTES) return last_error();
        return static_cast<std::uint32_t>(attributes);
    }
    Status CreateDirectoryW(const std::u16string& path) override {
        // A path that already exists fails with error_already_exists, and missing parent
        // directories are not created.
        return from_bool(::CreateDirectoryW(wide(path), nullptr));
    }
    Result<Handle> CreateFileW(const std::u16string& path, std::uint32_t access, std::uint32_t share,
                               std::uint32_t disposition, std::uint32_t flags_and_attributes) override {
        HANDLE file =
            ::CreateFileW(wide(path), access, share, nullptr, disposition, flags_and_attributes, nullptr);
        // With open_always or create_always on an existing file, CreateFileW succeeds and leaves
        // error_already_exists as the last error, which this override does not pass on.
        if (file == INVALID_HANDLE_VALUE) return last_error();
        return value_of(file);
    }
    Result<std::uint32_t> ReadFile(Handle file, void* buffer, std::uint32_t size) override {
        DWORD read = 0;
        if (!::ReadFile(handle_of(file), buffer, size, &read, nullptr)) return last_error();
        // A successful read of 0 bytes means the end of the file.
        return static_cast<std::uint32_t>(read);
    }
    Result<std::uint32_t> WriteFile(Handle file, const void* buffer, std::uint32_t size) override {
        DWORD written = 0;
        if (!::WriteFile(handle_of(file), buffer, size, &written, nullptr)) return last_error();
        // written may be less than size, so the caller must compare the two.
        return static_cast<std::uint32_t>(written);
    }
    Result<std::int64_t> GetFileSizeEx(Handle file) override {
        LARGE_INTEGER size{};
        if (!::GetFileSizeEx(handle_of(file), &size)) return last_error();
        return static_cast<std::int64_t>(size.QuadPart);
    }
    Status FlushFileBuffers(Handle file) override { return from_bool(::FlushFileBuffers(handle_of(file))); }
    Status MoveFileExW(const std::u16string& from, const std::u16string& to, std::uint32_t flags) override {
        return from_bool(::MoveFileExW(wide(from), wide(to), flags));
    }
    Status DeleteFileW(const std::u16string& path) override { return from_bool(::DeleteFileW(wide(path))); }
    Result<FileInformation> GetFileInformationByHandle(Handle file) override {
        BY_HANDLE_FILE_INFORMATION info{};
        if (!::GetFileInformationByHandle(handle_of(file), &info)) return last_error();
        // The volume serial and the 64-bit index together identify one file across different
        // paths. The shift binds tighter than |, so a high part of 1 and a low part of 5 give
        // 0x100000005.
        return FileInformation{info.dwVolumeSerialNumber,
                               static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow,
                               info.nNumberOfLinks};
    }

    // ---- shell32 ----
    Result<std::u16string> SHGetKnownFolderPath(const KnownFolderId& folder, std::uint32_t flags,
                                                Handle token) override {
        GUID id;
        std::memcpy(&id, &folder, sizeof id);
        PWSTR path = nullptr;
        // A token of 0 asks for the current user's folder.
        const HRESULT hr = ::SHGetKnownFolderPath(id, flags, handle_of(token), &path);
        if (FAILED(hr)) {
            ::CoTaskMemFree(path);
            return hresult_error(hr);
        }
        // The string is copied up to its terminating null before the system's memory is freed.
        std::u16string out(reinterpret_cast<const char16_t*>(path));
        ::CoTaskMemFree(path);
        return out;
    }

    // ---- advapi32 ----
    Result<HKey> RegCreateKeyExW(HKey key, const std::u16string& sub_key, std::uint32_t options,
                                 std::uint32_t access) override {
        HKEY out = nullptr;
        // RegCreateKeyExW opens the key if it exists and creates it otherwise. Registry calls
        // answer their error code directly rather than through the last error.
        const LSTATUS status = ::RegCreateKeyExW(hkey_of(key), wide(sub_key), 0, nullptr, options, access,
                                                 nullptr, &out, nullptr);
        if (status != ERROR_SUCCESS) return registry_error(status);
        return value_of(out);
    }
    Result<HKey> RegOpenKeyExW(HKey key, const std::u16string& sub_key, std::uint32_t options,
                               std::uint32_t access) override {
        HKEY out = nullptr;
        const LSTATUS status = ::RegOpenKeyExW(hkey_of(key), wide(sub_key), options, access, &out);
        if (status != ERROR_SUCCESS) return registry_error(status);
        return value_of(out);
    }
    Status RegSetValueExW(HKey key, const std::u16string& value_name, std::uint32_t type, const void* data,
                          std::uint32_t size) override {
        const LSTATUS status =
            ::RegSetValueExW(hkey_of(key), wide(value_name), 0, type, static_cast<const BYTE*>(data), size);
        if (status != ERROR_SUCCESS) return registry_error(status);
        return {};
    }
    Status RegQueryValueExW(HKey key, const std::u16string& value_name, std::uint32_t& type, void* data,
                            std::uint32_t& size) override {
        DWORD t = 0;
        // size goes in as the buffer's capacity in bytes and comes out as the value's size. Both
        // type and size are written even on failure, so a too-small or null buffer still reports
        // the bytes needed.
        DWORD bytes = size;
        const LSTATUS status =
            ::RegQueryValueExW(hkey_of(key), wide(value_name), nullptr, &t, static_cast<BYTE*>(data), &bytes);
        type = t;
        size = bytes;
        if (status != ERROR_SUCCESS) return registry_error(status);
        return {};
    }
    Status RegDeleteValueW(HKey key, const std::u16string& value_name) override {
        const LSTATUS status = ::RegDeleteValueW(hkey_of(key), wide(value_name));
        if (status != ERROR_SUCCESS) return registry_error(status);
        return {};
    }
    Status RegCloseKey(HKey key) override {
        const LSTATUS status = ::RegCloseKey(hkey_of(key));
        if (status != ERROR_SUCCESS) return registry_error(status);
        return {};
    }

  private:
    // Both SetWindowsHookExW overloads share this once they have picked their thunk.
    static Result<HHook> hook(int id_hook, HOOKPROC thunk, HModule module, std::uint32_t thread_id) {
        HHOOK hook = ::SetWindowsHookExW(id_hook, thunk, reinterpret_cast<HINSTANCE>(module), thread_id);
        if (!hook) return last_error();
        return value_of(hook);
    }
};

}  // namespace

// A function-local static gives one Win32Api for the whole process, built on the first call with
// thread-safe initialization. It is handed out only through the Api interface.
Api& win32_api() {
    static Win32Api instance;
    return instance;
}

}  // namespace lattiro::win
