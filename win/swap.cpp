#include "win/swap.hpp"

#include <algorithm>
#include <optional>

#include "core/text.hpp"
#include "win/window.hpp"

namespace lattiro::win {

namespace {

constexpr std::uint32_t move_flags = swp_nozorder | swp_noactivate;

bool any_maximized(const WindowState& sa, const WindowState& sb, const Placement& pa, const Placement& pb) {
    return sa.maximized || sb.maximized || pa.maximized || pb.maximized;
}

}  // namespace

bool exe_is_ignored(Window window, std::span<const std::string> ignore) {
    if (ignore.empty()) return false;
    const std::optional<std::string> name = exe_name(window);
    if (!name) return false;
    return std::any_of(ignore.begin(), ignore.end(),
                       [&](const std::string& entry) { return ascii_lower(entry) == *name; });
}

bool probe_window(Window window) {
    return probe_move(window);
}

Hdwp defer_move(Hdwp batch, Window window, const Rect& to) {
    // A window the user cannot resize goes there keeping its size.
    const Rect target = move_goal(window, to, work_area_holding(to));
    const std::optional<Rect> raw = window_rect(window);
    const std::optional<Rect> frame = visible_frame(window);
    const Rect r = raw.value_or(target);
    const Rect v = frame.value_or(target);
    const std::int32_t left = v.x - r.x;
    const std::int32_t top = v.y - r.y;
    const std::int32_t right = (r.x + r.w) - (v.x + v.w);
    const std::int32_t bottom = (r.y + r.h) - (v.y + v.h);
    const Result<Hdwp> next =
        api().DeferWindowPos(batch, window.value, 0, target.x - left, target.y - top, target.w + left + right,
                             target.h + top + bottom, move_flags);
    return next.value_or(batch);
}

void move_pair_batched(Window a, const Placement& pa, Window b, const Placement& pb) {
    if (const Result<Hdwp> batch = api().BeginDeferWindowPos(2)) {
        Hdwp handle = defer_move(*batch, a, pa.rect);
        handle = defer_move(handle, b, pb.rect);
        (void)api().EndDeferWindowPos(handle);
    }
    (void)place_window_centred(a, pa.rect);
    (void)place_window_centred(b, pb.rect);
}

void restore_and_place(Window window, const Placement& placement) {
    if (is_maximized(window)) restore_window(window);
    (void)place_window_centred(window, placement.rect);
    if (placement.maximized) maximize_window(window);
}

Result<SwapFrames, SwapError> swap_windows(Window a, Window b, std::vector<Monitor>& monitors,
                                           std::span<const std::string> ignore) {
    if (a == b) return SwapError{SwapError::SameWindow{}};
    if (!is_manageable(a)) return SwapError{SwapError::NotManageable{a}};
    if (exe_is_ignored(a, ignore)) return SwapError{SwapError::Ignored{a}};
    if (!is_manageable(b)) return SwapError{SwapError::NotManageable{b}};
    if (exe_is_ignored(b, ignore)) return SwapError{SwapError::Ignored{b}};

    const std::optional<WindowState> sa = window_state(a);
    if (!sa) return SwapError{SwapError::NoGeometry{a}};
    const std::optional<WindowState> sb = window_state(b);
    if (!sb) return SwapError{SwapError::NoGeometry{b}};

    const std::optional<Monitor> monitor_a = monitor_for_window(monitors, a);
    const std::optional<Monitor> monitor_b = monitor_for_window(monitors, b);
    if (!monitor_a || !monitor_b) return SwapError{SwapError::NoGeometry{a}};
    const auto [pa, pb] = swap_placements(*sa, monitor_a->work, *sb, monitor_b->work);

    if (!probe_window(a)) return SwapError{SwapError::Refused{a}};
    if (!probe_window(b)) return SwapError{SwapError::Refused{b}};

    if (any_maximized(*sa, *sb, pa, pb)) {
        restore_and_place(a, pa);
        restore_and_place(b, pb);
    } else {
        move_pair_batched(a, pa, b, pb);
    }
    return SwapFrames{visible_frame(a).value_or(pa.rect), visible_frame(b).value_or(pb.rect)};
}

}  // namespace lattiro::win
