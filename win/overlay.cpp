#include "win/overlay.hpp"

#include "log/log.hpp"

namespace lattiro::win {

namespace {

constexpr std::string_view log_target = "lattiro_win::overlay";
constexpr std::uintptr_t subclass_id = 1;

Status park_with(Window overlay, Point origin, std::uint32_t flags) {
    return api().SetWindowPos(overlay.value, hwnd_topmost, origin.x, origin.y, 1, 1, flags);
}

}  // namespace

std::intptr_t overlay_subclass_proc(Hwnd hwnd, std::uint32_t message, std::uintptr_t wparam,
                                    std::intptr_t lparam, std::uintptr_t, std::uintptr_t) {
    if (message == wm_nchittest) return ht_transparent;
    return api().DefSubclassProc(hwnd, message, wparam, lparam);
}

Status make_click_through(Window overlay, Point origin) {
    Api& a = api();
    if (!a.SetWindowSubclass(overlay.value, &overlay_subclass_proc, subclass_id, 0)) {
        log::error(log_target, "overlay {:#x} could not be made click-through", overlay);
    }
    const auto ex_style =
        static_cast<std::uint32_t>(a.GetWindowLongPtrW(overlay.value, gwl_exstyle).value_or(0));
    (void)a.SetWindowLongPtrW(overlay.value, gwl_exstyle,
                              static_cast<std::intptr_t>(ex_style | overlay_ex_styles));
    return park_with(overlay, origin, swp_framechanged | swp_noactivate);
}

Status park_overlay(Window overlay, Point origin) {
    return park_with(overlay, origin, swp_noactivate);
}

Status set_overlay_visible(Window overlay, bool visible, const Rect& area) {
    if (!visible) return park_overlay(overlay, Point{area.x, area.y});
    return api().SetWindowPos(overlay.value, hwnd_topmost, area.x, area.y, area.w, area.h, swp_noactivate);
}

namespace {

std::string_view dpi_awareness_name(std::optional<std::uint32_t> awareness) {
    if (!awareness) return "of unknown DPI awareness";
    switch (*awareness) {
        case process_dpi_unaware:
            return "DPI unaware";
        case process_system_dpi_aware:
            return "system DPI aware";
        case process_per_monitor_dpi_aware:
            return "per-monitor DPI aware";
        default:
            return "of unknown DPI awareness";
    }
}

}  // namespace

Status enable_per_monitor_dpi() {
    const Status set = api().SetProcessDpiAwarenessContext(dpi_awareness_context_per_monitor_aware_v2);
    if (!set) {
        // The manifest normally made the process per-monitor aware already, and the call is then refused;
        // only another awareness scales the coordinates of other windows on monitors above 96 DPI.
        const std::optional<std::uint32_t> awareness = api().GetProcessDpiAwareness(0).to_optional();
        if (awareness != process_per_monitor_dpi_aware) {
            log::warn(log_target, "per-monitor DPI awareness could not be set: {}; the process is {}",
                      set.error().text(), dpi_awareness_name(awareness));
        }
    }
    return set;
}

std::optional<Handle> acquire_single_instance() {
    const CreatedMutex created = api().CreateMutexW(true, std::u16string(single_instance_mutex));
    if (created.handle == 0 || created.handle == invalid_handle_value) return std::nullopt;
    if (created.last_error == error_already_exists) {
        (void)api().CloseHandle(created.handle);
        return std::nullopt;
    }
    return created.handle;
}

Status close_handle(Handle handle) {
    return api().CloseHandle(handle);
}

std::u16string run_value_text(std::u16string_view executable) {
    std::u16string text;
    text.reserve(executable.size() + 2);
    text.push_back(u'"');
    text.append(executable);
    text.push_back(u'"');
    return text;
}

Status set_start_with_windows(bool on) {
    Api& a = api();
    const Result<HKey> key =
        a.RegCreateKeyExW(hkey_current_user, std::u16string(run_key), reg_option_non_volatile, key_set_value);
    if (!key) return key.error();
    Status result;
    if (on) {
        const std::u16string text = run_value_text(executable_path().value_or(u""));
        // REG_SZ data holds the terminating NUL, and its byte count includes it.
        const auto bytes = static_cast<std::uint32_t>((text.size() + 1) * sizeof(char16_t));
        result = a.RegSetValueExW(*key, std::u16string(run_value_name), reg_sz, text.c_str(), bytes);
    } else {
        (void)a.RegDeleteValueW(*key, std::u16string(run_value_name));
    }
    (void)a.RegCloseKey(*key);
    return result;
}

void drain_thread_messages() {
    Api& a = api();
    Msg msg;
    while (a.PeekMessageW(msg, 0, 0, 0, pm_remove)) {
        a.TranslateMessage(msg);
        a.DispatchMessageW(msg);
    }
}

std::optional<std::u16string> executable_path() {
    // Paths may be longer than MAX_PATH; a result that fills the buffer was cut short.
    for (std::uint32_t size = max_path; size <= 32768; size *= 2) {
        std::u16string buffer(size, u'\0');
        const Result<std::uint32_t> count = api().GetModuleFileNameW(0, buffer.data(), size);
        if (!count || *count == 0) return std::nullopt;
        if (*count < size) {
            buffer.resize(*count);
            return buffer;
        }
    }
    return std::nullopt;
}

}  // namespace lattiro::win
