#include "app/update.hpp"

#include <algorithm>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "app/channel.hpp"
#include "app/config_io.hpp"
#include "app/logo.hpp"
#include "log/log.hpp"
#include "app/program.hpp"
#include "app/selftest.hpp"
#include "core/layout.hpp"
#include "win/api.hpp"
#include "win/monitor.hpp"
#include "win/overlay.hpp"
#include "win/thread.hpp"
#include "win/window.hpp"

namespace lattiro {

namespace {

constexpr std::string_view log_target = "lattiro";

// ---- effects ----

void apply_highlight(App& app, const Highlight& highlight) {
    const std::optional<win::Monitor> monitor = win::monitor_by_id(app.monitors, highlight.monitor);
    if (!monitor) return;

    // The drag's own rule, so that the cells drawn are the cells the drag uses.
    const Layout layout = app.layout_for(highlight.monitor, highlight.alt_layout);
    const MonitorView view{monitor->work, monitor->id, monitor->dpi};

    std::optional<std::uint32_t> cols;
    if (const Grid* grid = std::get_if<Grid>(&layout)) {
        // Columns and rows are exchanged on a work area taller than wide.
        cols = monitor->work.w < monitor->work.h ? grid->spec.rows : grid->spec.cols;
    }

    if (auto entry = app.overlays.find(highlight.monitor); entry != app.overlays.end()) {
        OverlayState state;
        state.kind = highlight.anchor ? SelectionKind::CellRange : SelectionKind::TargetOnly;
        state.anchor = highlight.anchor.value_or(0);
        state.current = highlight.cell;
        state.target = highlight.target;
        if (cells_within_limit(app, layout, view)) state.cells = layout_cells(layout, view);
        state.area = monitor->work;
        state.cols = cols;
        state.dpi = monitor->dpi;
        set_state(entry->second, std::move(state));
    }
    show_only(app.overlays, true, highlight.monitor);
}

void apply_flash(App& app, const Effect::Flash& flash) {
    if (!app.config.behaviour.flash_on_swap) return;

    bool shown = false;
    for (auto& [id, entry] : app.overlays) {
        std::vector<Rect> mine = rects_on_monitor(flash.rects, entry.state->area);
        if (mine.empty()) continue;
        shown = true;
        // Anchor, current and target stay as they were; with kind None they are not drawn.
        OverlayState state = OverlayState::empty(entry.state->area);
        state.anchor = entry.state->anchor;
        state.current = entry.state->current;
        state.target = entry.state->target;
        state.flash = std::move(mine);
        state.dpi = entry.state->dpi;
        if (const std::optional<win::Monitor> monitor = win::monitor_by_id(app.monitors, id))
            state.dpi = monitor->dpi;
        set_state(entry, std::move(state));
        if (!entry.visible) {
            entry.visible = true;
            if (entry.window) (void)win::set_overlay_visible(*entry.window, true, entry.state->area);
        }
    }
    if (shown) {
        const std::uint32_t ms = app.config.behaviour.flash_ms;
        win::spawn_detached("", "failed to spawn thread", [ms, api = &win::api()] { flash_timer(ms, *api); });
    }
}

// ---- messages ----

// Whether every monitor of the list has its overlay over its work area, and no overlay is left over.
bool overlays_follow_monitors(const App& app) {
    if (app.overlays.size() != app.monitors.size()) return false;
    return std::all_of(app.monitors.begin(), app.monitors.end(), [&app](const win::Monitor& m) {
        const auto found = app.overlays.find(m.id);
        return found != app.overlays.end() && found->second.state->area == m.work;
    });
}

Task on_input_event(App& app, const win::Event& event) {
    if (!event.get_if<win::Event::Pointer>()) log::debug(log_target, "{}", event);
    const Effects effects = app.on_event(event);
    // Looking a monitor up enumerates the monitors again when the system names one the list does not hold
    // (one plugged in mid-drag): the overlays follow the new numbering before the selection is shown on
    // them, not only at the watcher's next poll.
    Task task = overlays_follow_monitors(app) ? Task::none() : follow_monitors(app, true);
    apply_effects(app, effects);
    return task;
}

Task open_settings(App& app) {
    if (app.settings) return Task::native_handle(app.settings->first, focus_message);

    auto [id, task] = Task::open_window(settings_window_settings(logo_window_icon()));
    app.settings.emplace(id, SettingsForm::from_config(app.config));
    task.append(Task::native_handle(id, focus_message));
    return std::move(task);
}

Task reload_config(App& app) {
    Config config = load_config();
    drag_trigger_flags(config);
    app.config = std::move(config);
    app.cell_limit_logged = false;
    app.monitors = win::enumerate_monitors();
    log::info(log_target, "config reloaded");
    return Task::none();
}

Task quit() {
    log::info(log_target, "quitting");
    return Task::exit();
}

Task on_tray(App& app, TrayCommand command) {
    switch (command) {
        case TrayCommand::OpenSettings:
            return open_settings(app);
        case TrayCommand::ReloadConfig:
            return reload_config(app);
        case TrayCommand::Quit:
            return quit();
    }
    return Task::none();
}

// Whether the foreground window is one of lattiro's own other than an overlay.
bool own_window_in_front(const App& app) {
    win::Api& a = win::api();
    const Window front = win::foreground_window();
    if (front.value == 0 || a.GetWindowThreadProcessId(front.value).process != a.GetCurrentProcessId())
        return false;
    return std::none_of(app.overlays.begin(), app.overlays.end(),
                        [&](const auto& item) { return item.second.window == front; });
}

Task on_overlay_ready(App& app, const Message::OverlayReady& ready) {
    auto found = app.overlays.find(ready.monitor);
    if (found == app.overlays.end()) return Task::none();
    OverlayEntry& entry = found->second;

    (void)win::make_click_through(ready.window, Point{entry.state->area.x, entry.state->area.y});
    entry.window = ready.window;
    // A selection shown on an overlay that opened mid-drag was only recorded; show it now.
    if (entry.visible) (void)win::set_overlay_visible(ready.window, true, entry.state->area);
    log::info(log_target, "overlay for {} ready over {}", ready.monitor, entry.state->area);

    const bool all_ready = std::all_of(app.overlays.begin(), app.overlays.end(),
                                       [](const auto& item) { return item.second.window.has_value(); });
    if (all_ready) {
        // Opening the overlays may have taken the foreground; give it back once, when the last one reports,
        // but not over a window of lattiro's own that the user opened meanwhile (the settings window, the
        // tray's menu), which would vanish behind the window given back.
        if (std::optional<Window> previous = std::exchange(app.restore_foreground, std::nullopt)) {
            if (!own_window_in_front(app)) (void)win::set_foreground(*previous);
        }
    }
    return Task::none();
}

Task on_focus(const Message::Focus& focus) {
    win::force_foreground(focus.window);
    return Task::none();
}

Task on_close_requested(App& app, const Message::CloseRequested& request) {
    // Only the settings window closes on request; overlays stay open.
    if (!app.settings || app.settings->first != request.id) return Task::none();
    app.settings.reset();
    return Task::close_window(request.id);
}

Task on_flash_done(App& app) {
    for (auto& [id, entry] : app.overlays) {
        if (entry.state->flash.empty()) continue;
        OverlayState state = *entry.state;
        state.flash.clear();
        set_state(entry, std::move(state));
        set_visible(entry, false);
    }
    return Task::none();
}

}  // namespace

Task update(App& app, Message message) {
    return std::visit(
        [&app](auto& m) -> Task {
            using M = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<M, Message::Event>) {
                if (m.event.template get_if<win::Event::DisplayChanged>()) return sync_overlays(app, m.event);
                return on_input_event(app, m.event);
            } else if constexpr (std::is_same_v<M, Message::Tray>) {
                return on_tray(app, m.command);
            } else if constexpr (std::is_same_v<M, Message::OverlayReady>) {
                return on_overlay_ready(app, m);
            } else if constexpr (std::is_same_v<M, Message::Focus>) {
                return on_focus(m);
            } else if constexpr (std::is_same_v<M, Message::Settings>) {
                return app.update_settings(m.message);
            } else if constexpr (std::is_same_v<M, Message::CloseRequested>) {
                return on_close_requested(app, m);
            } else if constexpr (std::is_same_v<M, Message::FlashDone>) {
                return on_flash_done(app);
            } else if constexpr (std::is_same_v<M, Message::SelftestShow>) {
                return selftest_show(app);
            } else if constexpr (std::is_same_v<M, Message::SelftestCheck>) {
                return selftest_check_step(app);
            } else {
                static_assert(std::is_same_v<M, Message::SelftestFinish>);
                return selftest_finish(app);
            }
        },
        message.value);
}

void apply_effects(App& app, std::span<const Effect> effects) {
    for (const Effect& effect : effects) {
        std::visit(
            [&app](const auto& e) {
                using E = std::decay_t<decltype(e)>;
                if constexpr (std::is_same_v<E, Effect::Highlight>) {
                    apply_highlight(app, e);
                } else if constexpr (std::is_same_v<E, Effect::Hide>) {
                    show_only(app.overlays, false, MonitorId{});
                } else if constexpr (std::is_same_v<E, Effect::Flash>) {
                    apply_flash(app, e);
                } else {
                    static_assert(std::is_same_v<E, Effect::Notice>);
                    log::info(log_target, "{}", e.text);
                }
            },
            effect.value);
    }
}

Task sync_overlays(App& app, const win::Event& event) {
    log::info(log_target, "display configuration changed");
    // Enumerates the monitors again and cancels any drag; what cancelling shows is moot here.
    (void)app.on_event(event);
    return follow_monitors(app, false);
}

Task follow_monitors(App& app, bool keep_unmoved) {
    std::vector<std::pair<MonitorId, Rect>> current;
    current.reserve(app.monitors.size());
    for (const win::Monitor& monitor : app.monitors)
        current.emplace_back(monitor.id, monitor.work);

    Task closes;
    for (MonitorId key : stale_overlay_keys(app.overlays, current)) {
        auto found = app.overlays.find(key);
        const ui::WindowId window_id = found->second.window_id;
        app.overlays.erase(found);
        log::info(log_target, "overlay for {} closed", key);
        closes.append(Task::close_window(window_id));
    }

    Task opens;
    for (const auto& [id, work] : current) {
        if (auto found = app.overlays.find(id); found != app.overlays.end()) {
            OverlayEntry& entry = found->second;
            if (keep_unmoved && entry.state->area == work) continue;
            set_visible(entry, false);
            if (entry.window) (void)win::park_overlay(*entry.window, Point{work.x, work.y});
            OverlayState state = *entry.state;
            state.area = work;
            set_state(entry, std::move(state));
            entry.cache.clear();
        } else {
            OpenedOverlay opened = open_overlay(id, work);
            app.overlays.insert_or_assign(id, std::move(opened.entry));
            opens.append(std::move(opened.task));
            log::info(log_target, "overlay for {} created", id);
        }
    }
    return std::move(closes.append(std::move(opens)));
}

std::vector<MonitorId> stale_overlay_keys(const OverlayMap& overlays,
                                          std::span<const std::pair<MonitorId, Rect>> current) {
    std::vector<MonitorId> stale;
    for (const auto& [key, entry] : overlays) {
        const bool present = std::any_of(current.begin(), current.end(),
                                         [key = key](const auto& pair) { return pair.first == key; });
        if (!present) stale.push_back(key);
    }
    return stale;
}

void flash_timer(std::uint32_t ms, win::Api& api) {
    api.Sleep(ms);
    send_through_gui_sender(Message::FlashDone{});
}

}  // namespace lattiro
