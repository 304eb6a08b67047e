// One Pointer message during an active drag on 3840 x 2160 monitors, through the program the toolkit
// runs: the update step alone (monitor lookup, views, one machine step, the highlight applied to the
// overlay state), and the whole path, where the runtime then redraws every open window: the program's
// view, its layout and the canvas step (the geometry rebuilt only when the cache was cleared).
//
// Both paths run side by side, one message each in turn on two programs set up alike, so the machine's
// noise falls on both. Reports the median time of one message for each and their ratio, for a move within
// the pointer's cell and for a move to another cell.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/message.hpp"
#include "app/program.hpp"
#include "core/layout.hpp"
#include "sim/desktop.hpp"
#include "ui/layout.hpp"
#include "ui/runner.hpp"
#include "win/api.hpp"
#include "win/hooks.hpp"
#include "win/monitor.hpp"

namespace lattiro {
namespace {

constexpr std::int32_t kWidth = 3840;
constexpr std::int32_t kHeight = 2160;
constexpr std::size_t kBatch = 16;  // messages per clock reading, so the clock costs little

std::vector<sim::MonitorSpec> monitors(std::int64_t count) {
    std::vector<sim::MonitorSpec> specs;
    for (std::int32_t i = 0; i < count; ++i) {
        const Rect area{i * kWidth, 0, kWidth, kHeight};
        specs.push_back(sim::MonitorSpec{
            u"\\\\.\\DISPLAY" + std::u16string(1, static_cast<char16_t>(u'1' + i)), area, area, 96, i == 0});
    }
    return specs;
}

// A program with one overlay per monitor, ready, in a drag whose selection shows on the first monitor.
struct Dragging {
    GuiProgram program;
    std::vector<ui::WindowId> windows;

    Dragging(sim::Desktop& desktop, GridSpec grid, Window editor, Point start) {
        App& app = program.app();
        app.config.grid = grid;
        app.monitors = win::enumerate_monitors();
        for (const win::Monitor& monitor : app.monitors) {
            OverlayEntry entry = open_overlay(monitor.id, monitor.work).entry;
            entry.window = desktop.create_window(sim::WindowSpec{});
            windows.push_back(entry.window_id);
            app.overlays.emplace(monitor.id, std::move(entry));
        }
        program.update(Message::Event{win::Event::DragStart{editor}});
        program.update(Message::Event{win::Event::Pointer{start}});
        program.update(Message::Event{win::Event::Input{win::token::mouse_rbutton, true}});
        redraw();
    }

    Task update(Point p) { return program.update(Message::Event{win::Event::Pointer{p}}); }

    // The runtime's redraw of every open window after an update, up to the backend's paint.
    void redraw() const {
        const ui::Size size{static_cast<float>(kWidth), static_cast<float>(kHeight)};
        for (ui::WindowId id : windows) {
            const ui::Element<Message> root = program.view(id);
            const ui::LayoutNode tree = ui::layout(root, size);
            ui::draw_canvases(root, tree, [](const ui::LayoutNode&, const auto& geometry) {
                benchmark::DoNotOptimize(geometry.data());
            });
        }
    }
};

double median(std::vector<double>& samples) {
    if (samples.empty()) return 0;
    std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
    return samples[samples.size() / 2];
}

template <class F>
double time_batch(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < kBatch; ++i)
        f(i);
    const auto stop = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::micro>(stop - start).count() / kBatch;
}

// Arguments: columns, rows, monitors, and 1 for a move within the cell or 0 for a move to another cell.
void pointer_during_drag(benchmark::State& state) {
    const GridSpec grid{static_cast<std::uint32_t>(state.range(0)),
                        static_cast<std::uint32_t>(state.range(1))};
    const bool same_cell = state.range(3) != 0;

    sim::Desktop desktop(monitors(state.range(2)));
    desktop.record_calls(false);
    win::ApiScope scope(desktop);
    sim::WindowSpec spec;
    spec.title = u"Editor";
    spec.frame = {200, 200, 1200, 800};
    const Window editor = desktop.add_window(spec);

    // Pointer positions on the first monitor: two within one cell, or cells all across it in turn.
    const Rect work{0, 0, kWidth, kHeight};
    const std::vector<Rect> cells = layout_cells(Grid{grid}, MonitorView{work, MonitorId{0}, 96});
    std::vector<Point> points;
    if (same_cell) {
        const Rect& c = cells[cells.size() / 2];
        points = {{c.x + c.w / 2, c.y + c.h / 2}, {c.x + c.w / 2 + 1, c.y + c.h / 2 - 1}};
    } else {
        for (std::size_t i = 0; i < 64; ++i) {
            const Rect& c = cells[(i * 7919 + 1) % cells.size()];
            points.push_back({c.x + c.w / 2, c.y + c.h / 2});
        }
    }

    win::set_drag_active(true);
    Dragging alone(desktop, grid, editor, points[0]);
    Dragging whole(desktop, grid, editor, points[0]);

    std::vector<double> update_us;
    std::vector<double> whole_us;
    std::size_t next = 1;
    for (auto _ : state) {
        const std::size_t from = next;
        next = (next + kBatch) % points.size();
        update_us.push_back(time_batch([&](std::size_t i) {
            Task task = alone.update(points[(from + i) % points.size()]);
            benchmark::DoNotOptimize(task);
        }));
        whole_us.push_back(time_batch([&](std::size_t i) {
            Task task = whole.update(points[(from + i) % points.size()]);
            benchmark::DoNotOptimize(task);
            whole.redraw();
        }));
    }

    for (const Dragging* d : {&alone, &whole}) {
        const OverlayEntry& shown = d->program.app().overlays.at(MonitorId{0});
        if (!shown.visible || shown.state->cells.size() != cells.size())
            state.SkipWithError("no highlight was shown");
    }
    const double u = median(update_us);
    const double w = median(whole_us);
    state.counters["update_us"] = u;
    state.counters["whole_us"] = w;
    state.counters["ratio"] = u > 0 ? w / u : 0;
    state.SetLabel(same_cell ? "same cell" : "cell change");
    win::set_drag_active(false);
}

BENCHMARK(pointer_during_drag)
    ->ArgNames({"cols", "rows", "monitors", "same_cell"})
    ->ArgsProduct({{12}, {6}, {1, 3}, {1, 0}})
    ->ArgsProduct({{64}, {64}, {1, 3}, {1, 0}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace lattiro
