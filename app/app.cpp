#include "app/app.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "app/commands.hpp"
#include "app/notices.hpp"
#include "core/layout.hpp"
#include "core/text.hpp"
#include "log/log.hpp"
#include "win/hooks.hpp"
#include "win/window.hpp"

namespace lattiro {

namespace {

constexpr std::string_view target = "lattiro::app";

Effects end_drag(App& app) {
    win::set_drag_active(false);
    return app.step_drag(DragInput::Commit{});
}

// A window whose process ended inside its move loop never raises the loop's end, and the hooks would
// go on swallowing the triggers everywhere.
bool drag_window_died() {
    const Window w = win::drag_window();
    return w.value != 0 && win::drag_active() && !win::api().IsWindow(w.value);
}

DragInput pointer_moved(App& app, Point point) {
    const std::optional<win::Monitor> monitor = win::monitor_at_point(app.monitors, point.x, point.y);
    return DragInput::PointerMoved{monitor ? monitor->id : MonitorId{0}, point};
}

}  // namespace

Effects App::on_event(const win::Event& event) {
    // A start while a drag is on means that drag's end was missed: it is cancelled first, whether the new
    // one is taken or refused, so that its selection goes and nothing of it is placed.
    Effects effects;
    if (event.get_if<win::Event::DragStart>()) effects = step_drag(DragInput::Cancel{});
    Effects handled = std::visit(
        [this](const auto& e) -> Effects {
            using E = std::remove_cvref_t<decltype(e)>;
            if constexpr (std::is_same_v<E, win::Event::DragStart>) {
                const Window w = e.window;
                // Refused drags are left to the system, and the hooks stop swallowing triggers for them.
                if (!win::is_manageable(w) || is_ignored(config.ignore, w)) {
                    win::set_drag_active(false);
                    return {};
                }
                // Refused before the grid shows: every move of it would be refused anyway.
                if (std::optional<std::string> refused = refuse_out_of_reach(*this, w)) {
                    win::set_drag_active(false);
                    return {Effect::Notice{std::move(*refused)}};
                }
                std::optional<Rect> frame = win::visible_frame(w);
                if (!frame) return {};
                // Windows restores a maximized window at the first move of its drag, after the start:
                // a move trigger keeps the size it is restored to.
                if (win::is_maximized(w)) {
                    if (const std::optional<WindowState> state = win::window_state(w)) frame = state->restore;
                }
                last_window = w;
                Effects begun = step_drag(DragInput::Begin{w, *frame});
                // The hooks report the pointer only during a drag: a trigger pressed before the first move
                // still finds the monitor under it.
                if (const win::Result<win::WinPoint> at = win::api().GetCursorPos()) {
                    for (Effect& effect : step_drag(pointer_moved(*this, Point{at->x, at->y})))
                        begun.push_back(std::move(effect));
                }
                return begun;
            } else if constexpr (std::is_same_v<E, win::Event::DragEnd>) {
                return end_drag(*this);
            } else if constexpr (std::is_same_v<E, win::Event::DragCancel>) {
                win::set_drag_active(false);
                return step_drag(DragInput::Cancel{});
            } else if constexpr (std::is_same_v<E, win::Event::Foreground>) {
                if (win::is_manageable(e.window)) last_window = e.window;
                return {};
            } else if constexpr (std::is_same_v<E, win::Event::Pointer>) {
                if (drag_window_died()) return end_drag(*this);
                return step_drag(pointer_moved(*this, e.point));
            } else if constexpr (std::is_same_v<E, win::Event::Input>) {
                if (drag_window_died()) return end_drag(*this);
                // The alternate-layout list wins over the other two for a token in several lists.
                if (is_alt_layout_trigger(config.bindings, e.token))
                    return step_drag(DragInput::AltLayout{e.down});
                const std::optional<DragMode> mode = classify_trigger(config.bindings, e.token);
                if (!mode) return {};
                if (e.down) return step_drag(DragInput::TriggerDown{*mode});
                return step_drag(DragInput::TriggerUp{*mode});
            } else if constexpr (std::is_same_v<E, win::Event::Hotkey>) {
                return run_hotkey(*this, e.id);
            } else {
                static_assert(std::is_same_v<E, win::Event::DisplayChanged>);
                monitors = win::enumerate_monitors();
                return step_drag(DragInput::Cancel{});
            }
        },
        event.value);
    effects.insert(effects.end(), handled.begin(), handled.end());
    return effects;
}

Effects App::step_drag(const DragInput& input) {
    const std::vector<MonitorView> views = win::monitor_views(monitors);
    auto layout = [this](MonitorId id, bool alternate) { return layout_for(id, alternate); };
    const DragActions actions = drag.step(input, views, layout);
    Effects effects;
    for (const DragAction& action : actions) {
        if (const auto* highlight = action.get_if<Highlight>()) {
            effects.emplace_back(*highlight);
        } else if (action.get_if<DragAction::Hide>()) {
            effects.emplace_back(Effect::Hide{});
        } else if (const auto* place = action.get_if<DragAction::Place>()) {
            // Moved now, so the window is in place before the update step applies the Hide that follows.
            place_window(place->window, place->rect);
        }
    }
    return effects;
}

Layout App::layout_for(MonitorId id, bool alternate) const {
    return layout_for_monitor(config, monitors, id, alternate);
}

void App::apply_config(Config new_config) {
    drag_trigger_flags(new_config);
    config = std::move(new_config);
    cell_limit_logged = false;
}

bool cells_within_limit(App& app, const Layout& layout, const MonitorView& view) {
    const std::size_t count = layout_cell_count(layout, view);
    if (count <= max_laid_out_cells) return true;
    if (!std::exchange(app.cell_limit_logged, true)) {
        log::warn(target, "a layout of {} cells is more than the {} lattiro lays out: the overlay shows the "
                  "selection without the cells and the one-cell steps do nothing",
                  count, max_laid_out_cells);
    }
    return false;
}

GridSpec grid_for_monitor(const Config& config, const win::Monitor* monitor) {
    if (monitor && !config.monitor_grid.empty()) {
        const auto it = config.monitor_grid.find(monitor->name);
        if (it != config.monitor_grid.end()) return it->second;
    }
    return config.grid;
}

Layout layout_for_monitor(const Config& config, std::span<const win::Monitor> monitors, MonitorId id,
                          bool alternate) {
    if (alternate) {
        // Zones that make no sense are clipped or left out for the drag; with none left, the grid.
        ZoneLayout zones = usable_zones(config.zones);
        if (!zones.zones.empty()) return Zones{std::move(zones)};
    }
    const auto it =
        std::find_if(monitors.begin(), monitors.end(), [id](const win::Monitor& m) { return m.id == id; });
    return Grid{grid_for_monitor(config, it == monitors.end() ? nullptr : &*it)};
}

void place_window(Window window, const Rect& rect) {
    if (!win::is_manageable(window)) return;
    if (win::is_maximized(window)) win::restore_window(window);
    const win::Status placed = win::place_window_centred(window, rect);
    if (!placed)
        log::info(target, "could not place {}: {}", win::window_title(window), placed.error().text());
}

std::optional<std::string> refuse_out_of_reach(App& app, Window window) {
    if (!win::is_out_of_reach(window)) return std::nullopt;
    std::string name = win::window_title(window);
    if (name.empty()) name = win::exe_name(window).value_or("That window");
    std::string text = fmt::format(
        "{} runs as administrator; lattiro cannot move it. Start lattiro as administrator to arrange it.", name);
    if (app.told_out_of_reach.insert(window.value).second) tell_user(text);
    return text;
}

bool is_ignored(std::span<const std::string> ignore, Window window) {
    if (ignore.empty()) return false;
    const std::optional<std::string> name = win::exe_name(window);
    if (!name) return false;
    return std::any_of(ignore.begin(), ignore.end(),
                       [&](const std::string& entry) { return ascii_lower(entry) == *name; });
}

DragTriggers drag_triggers(const Config& config) {
    DragTriggers triggers;
    const auto collect = [&](const std::vector<std::string>& tokens) {
        for (const std::string& token : tokens) {
            for (const trigger::MouseBit& mouse : trigger::mouse_bits) {
                if (token == mouse.token) triggers.mask |= mouse.bit;
            }
            if (token == trigger::key_space) triggers.swallow_space = true;
        }
    };
    collect(config.bindings.resize);
    collect(config.bindings.move_);
    return triggers;
}

void drag_trigger_flags(const Config& config) {
    const DragTriggers triggers = drag_triggers(config);
    win::set_drag_triggers(triggers.mask, triggers.swallow_space);
}

}  // namespace lattiro
