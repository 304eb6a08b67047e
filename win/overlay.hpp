#pragma once
// The system side of the overlay windows, the process-wide services start-up needs (DPI awareness,
// the single-instance mutex) and the per-user start-up registry value.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/geom.hpp"
#include "win/api.hpp"

namespace lattiro::win {

inline constexpr std::u16string_view single_instance_mutex = u"Local\\lattiro-single-instance";
inline constexpr std::u16string_view run_key = u"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr std::u16string_view run_value_name = u"lattiro";
// HTTRANSPARENT passes a click only to windows of the same thread; other programs' windows beneath get
// it only through a layered, transparent window.
inline constexpr std::uint32_t overlay_ex_styles =
    ws_ex_noactivate | ws_ex_toolwindow | ws_ex_layered | ws_ex_transparent;

// Never activating, not in the taskbar or task switcher, transparent to the mouse; then parked.
Status make_click_through(Window overlay, Point origin);
// Answers WM_NCHITTEST with HTTRANSPARENT, so clicks and wheel turns reach the window beneath.
std::intptr_t overlay_subclass_proc(Hwnd hwnd, std::uint32_t message, std::uintptr_t wparam,
                                    std::intptr_t lparam, std::uintptr_t id_subclass,
                                    std::uintptr_t ref_data);
// Topmost as a 1 x 1 window at origin; overlays are never hidden with ShowWindow.
Status park_overlay(Window overlay, Point origin);
// Topmost over area when visible, parked at the area's origin when not.
Status set_overlay_visible(Window overlay, bool visible, const Rect& area);

// Asks for per-monitor DPI awareness v2; the call's result. When it is refused (as it is once the manifest
// set an awareness) a warning names the awareness the process has, unless that is per-monitor anyway.
Status enable_per_monitor_dpi();
// The initially owned mutex handle of the first instance in this session; none for any other.
std::optional<Handle> acquire_single_instance();
Status close_handle(Handle handle);

// Writes (on) or deletes (off) the "lattiro" value under the per-user Run key.
Status set_start_with_windows(bool on);
// The Run value's text: the path in double quotes.
std::u16string run_value_text(std::u16string_view executable);

// Dispatches every message waiting in the calling thread's queue; never blocks.
void drain_thread_messages();

// The running executable's full path; none when the system cannot tell it.
std::optional<std::u16string> executable_path();

}  // namespace lattiro::win
