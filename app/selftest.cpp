#include "app/selftest.hpp"

#include <algorithm>
#include <utility>

#include "app/channel.hpp"
#include "core/layout.hpp"
#include "log/log.hpp"
#include "win/api.hpp"
#include "win/monitor.hpp"
#include "win/window.hpp"

namespace lattiro {

namespace {

constexpr std::string_view selftest_target = "lattiro::selftest";
constexpr MonitorId first_monitor{0};

std::vector<std::string>& arguments_slot() {
    static std::vector<std::string> arguments;
    return arguments;
}

}  // namespace

void set_program_arguments(std::vector<std::string> arguments) {
    arguments_slot() = std::move(arguments);
}

const std::vector<std::string>& program_arguments() {
    return arguments_slot();
}

bool selftest_requested(std::span<const std::string> arguments) {
    return std::any_of(arguments.begin(), arguments.end(),
                       [](const std::string& a) { return a == selftest_switch; });
}

bool selftest_requested() {
    return selftest_requested(program_arguments());
}

void selftest_driver() {
    win::Api& api = win::api();
    api.Sleep(1500);
    send_through_gui_sender(Message::SelftestShow{});
    api.Sleep(250);
    send_through_gui_sender(Message::SelftestCheck{});
    api.Sleep(6000);
    send_through_gui_sender(Message::SelftestFinish{});
}

std::optional<OverlayState> selftest_preview(App& app, MonitorId id) {
    const std::optional<win::Monitor> monitor = win::monitor_by_id(app.monitors, id);
    if (!monitor) return std::nullopt;
    const GridSpec grid = grid_for_monitor(app.config, &*monitor);
    const Layout layout = Grid{grid};
    const MonitorView view{monitor->work, monitor->id, monitor->dpi};
    // Columns and rows are exchanged on a work area taller than wide.
    const std::uint32_t n = monitor->work.w < monitor->work.h ? grid.rows : grid.cols;
    const CellIndex anchor = n + 1;
    const CellIndex current = 3 * n + 4;
    const std::optional<Rect> target = span_rect(layout, view, anchor, current);
    if (!target) return std::nullopt;

    OverlayState state;
    state.kind = SelectionKind::CellRange;
    state.anchor = anchor;
    state.current = current;
    state.target = *target;
    if (cells_within_limit(app, layout, view)) state.cells = layout_cells(layout, view);
    state.area = monitor->work;
    state.cols = n;
    return state;
}

void selftest_check(Window before, bool known, Window window) {
    const Window after = win::foreground_window();
    if (known) log::info(selftest_target, "selftest: overlay rect = {}", win::window_rect(window));
    log::info(selftest_target, "selftest: foreground after = {:#x}", after);
    if (after == before) {
        log::info(selftest_target, "selftest: PASS — showing the overlay did not steal foreground");
    } else {
        log::error(selftest_target,
                   "selftest: FAIL — foreground changed {:#x} -> {:#x}; a drag would have died here", before,
                   after);
    }
}

Task selftest_show(App& app) {
    const Window before = win::foreground_window();
    log::info(selftest_target, "selftest: foreground before showing overlay = {:#x}", before);
    app.selftest_before = before;
    if (std::optional<OverlayState> preview = selftest_preview(app, first_monitor)) {
        if (auto entry = app.overlays.find(first_monitor); entry != app.overlays.end())
            set_state(entry->second, std::move(*preview));
    }
    show_only(app.overlays, true, first_monitor);
    return Task::none();
}

Task selftest_check_step(App& app) {
    if (!app.selftest_before) return Task::none();
    const auto entry = app.overlays.find(first_monitor);
    const bool known = entry != app.overlays.end() && entry->second.window.has_value();
    selftest_check(*app.selftest_before, known, known ? *entry->second.window : Window{});
    return Task::none();
}

Task selftest_finish(App& app) {
    show_only(app.overlays, false, MonitorId{});
    log::info("lattiro", "selftest: finished");
    return Task::exit();
}

}  // namespace lattiro
