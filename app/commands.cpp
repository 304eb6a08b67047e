#include "app/commands.hpp"

#include <initializer_list>
#include <type_traits>
#include <variant>

#include "log/log.hpp"
#include "core/layout.hpp"
#include "win/hooks.hpp"
#include "win/monitor.hpp"
#include "win/window.hpp"

namespace lattiro {

namespace {

constexpr std::string_view target = "lattiro::app";

std::optional<Window> first_manageable(std::initializer_list<std::optional<Window>> candidates) {
    for (const std::optional<Window>& candidate : candidates) {
        if (candidate && win::is_manageable(*candidate)) return candidate;
    }
    return std::nullopt;
}

Effects notice(std::string text) {
    return {Effect::Notice{std::move(text)}};
}

Effects flash(std::vector<Rect> rects) {
    return {Effect::Flash{std::move(rects)}};
}

Point centre(const Rect& r) {
    return {r.x + r.w / 2, r.y + r.h / 2};
}

MonitorView view_of(const win::Monitor& monitor) {
    return {monitor.work, monitor.id, monitor.dpi};
}

}  // namespace

std::optional<Window> active_first_window(const App& app) {
    return first_manageable({win::foreground_root(), app.last_window});
}

std::optional<Window> cursor_first_window(const App& app) {
    return first_manageable({win::root_under_cursor(), win::foreground_root(), app.last_window});
}

std::optional<Window> cursor_only_window() {
    return first_manageable({win::root_under_cursor()});
}

std::string swap_notice(const win::SwapError& error) {
    using E = win::SwapError;
    return std::visit(
        [](const auto& e) -> std::string {
            using T = std::remove_cvref_t<decltype(e)>;
            if constexpr (std::is_same_v<T, E::SameWindow>) {
                return {};
            } else if constexpr (std::is_same_v<T, E::NotManageable>) {
                return "that window cannot be moved";
            } else if constexpr (std::is_same_v<T, E::Refused>) {
                return fmt::format("Windows refused to move {}", win::window_title(e.window));
            } else if constexpr (std::is_same_v<T, E::NoGeometry>) {
                return "that window has no geometry";
            } else {
                static_assert(std::is_same_v<T, E::Ignored>);
                return "that window is on the ignore list";
            }
        },
        error.value);
}

Effects swap_command(App& app) {
    const std::optional<Window> source = active_first_window(app);
    if (!source) return notice("no window to swap");
    const std::optional<Window> other = cursor_only_window();
    if (!other) return notice("nothing under the cursor");
    if (*source != *other) {
        for (const Window w : {*source, *other}) {
            if (std::optional<std::string> refused = refuse_out_of_reach(app, w)) return notice(std::move(*refused));
        }
    }

    const auto swapped = win::swap_windows(*source, *other, app.monitors, app.config.ignore);
    if (!swapped) {
        const win::SwapError& error = swapped.error();
        // The cursor over the active window itself: show which window that is, and nothing more.
        if (error.get_if<win::SwapError::SameWindow>())
            return flash({win::visible_frame(*source).value_or(Rect{})});
        log::info(target, "swap refused: {}", error);
        return notice(swap_notice(error));
    }

    const auto [source_frame, target_frame] = swapped.value();
    log::info(target, "swapped {} <-> {}", win::window_title(*source), win::window_title(*other));
    const Behaviour& behaviour = app.config.behaviour;
    if (behaviour.cursor_follows_swap) {
        const Point p = centre(target_frame);
        (void)win::move_cursor_to(p.x, p.y);
    }
    if (behaviour.focus_follows_swap) win::force_foreground(*other);
    if (behaviour.flash_on_swap) return flash({source_frame, target_frame});
    return {};
}

Effects panic_reset(App& app) {
    log::warn(target, "panic reset");
    win::set_drag_active(false);
    app.monitors = win::enumerate_monitors();
    return app.step_drag(DragInput::Cancel{});
}

Effects place_in_band(App& app, BandSide side) {
    const std::optional<Window> w = cursor_first_window(app);
    if (!w) return notice("no window to place");
    if (is_ignored(app.config.ignore, *w)) return notice("that window is on the ignore list");
    if (std::optional<std::string> refused = refuse_out_of_reach(app, *w)) return notice(std::move(*refused));
    const std::optional<win::Monitor> monitor = win::monitor_for_window(app.monitors, *w);
    if (!monitor) return {};

    const Rect band = band_target(app.config.bands, monitor->work, side);
    if (win::is_maximized(*w)) win::restore_window(*w);
    const std::string title = win::window_title(*w);
    const win::Status moved = win::move_window_to(*w, band, monitor->work);
    if (!moved) log::info(target, "could not place {}: {}", title, moved.error().text());
    log::info(target, "{} band: {} -> {}", side, title, band);
    // Flashed even when the move was refused: the band is still what the user asked for.
    if (app.config.behaviour.flash_on_swap) return flash({band});
    return {};
}

Effects maximize_or_restore(App& app) {
    const std::optional<Window> w = cursor_first_window(app);
    if (!w) return notice("no window to maximize");
    if (is_ignored(app.config.ignore, *w)) return notice("that window is on the ignore list");
    if (std::optional<std::string> refused = refuse_out_of_reach(app, *w)) return notice(std::move(*refused));
    // A window without a maximize box is not meant to fill the screen; it is left as it is.
    if (!win::has_maximize_box(*w)) return notice(fmt::format("{} cannot be maximized", win::window_title(*w)));

    if (win::is_maximized(*w)) {
        win::restore_window(*w);
        log::info(target, "restored {}", win::window_title(*w));
    } else {
        win::maximize_window(*w);
        log::info(target, "maximized {}", win::window_title(*w));
    }
    if (!app.config.behaviour.flash_on_swap) return {};
    if (const std::optional<Rect> frame = win::visible_frame(*w)) return flash({*frame});
    return {};
}

Effects nudge_grow_shrink(App& app, StepOp op, StepDir dir) {
    const std::optional<Window> w = active_first_window(app);
    if (!w || is_ignored(app.config.ignore, *w)) return {};
    if (std::optional<std::string> refused = refuse_out_of_reach(app, *w)) return notice(std::move(*refused));
    const std::optional<Rect> frame = win::visible_frame(*w);
    const std::optional<win::Monitor> monitor = win::monitor_for_window(app.monitors, *w);
    if (!frame || !monitor) return {};

    // Always the grid: the steps never follow the alternate-layout trigger.
    const Layout layout = Grid{grid_for_monitor(app.config, &*monitor)};
    if (!cells_within_limit(app, layout, view_of(*monitor))) return {};
    const std::optional<Rect> stepped = grid_step(*frame, view_of(*monitor), layout, op, dir);
    if (!stepped || *stepped == *frame) return {};
    place_window(*w, *stepped);
    return {};
}

Effects run_hotkey(App& app, std::int32_t id) {
    log::debug(target, "hotkey {}", id);
    namespace k = hotkey_id;
    switch (id) {
        case k::swap:
            return swap_command(app);
        case k::panic:
            return panic_reset(app);
        case k::band_left:
            return place_in_band(app, BandSide::Left);
        case k::band_center:
            return place_in_band(app, BandSide::Center);
        case k::band_right:
            return place_in_band(app, BandSide::Right);
        case k::fullscreen:
            return maximize_or_restore(app);
        case k::nudge_left:
            return nudge_grow_shrink(app, StepOp::Nudge, StepDir::Left);
        case k::nudge_right:
            return nudge_grow_shrink(app, StepOp::Nudge, StepDir::Right);
        case k::nudge_up:
            return nudge_grow_shrink(app, StepOp::Nudge, StepDir::Up);
        case k::nudge_down:
            return nudge_grow_shrink(app, StepOp::Nudge, StepDir::Down);
        case k::grow_right:
            return nudge_grow_shrink(app, StepOp::Grow, StepDir::Right);
        case k::grow_down:
            return nudge_grow_shrink(app, StepOp::Grow, StepDir::Down);
        case k::shrink_right:
            return nudge_grow_shrink(app, StepOp::Shrink, StepDir::Right);
        case k::shrink_down:
            return nudge_grow_shrink(app, StepOp::Shrink, StepDir::Down);
        default:
            return {};
    }
}

}  // namespace lattiro
