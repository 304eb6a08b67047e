// One Pointer message through the update step during an active drag on a 3840 x 2160 monitor: monitor
// lookup, views, one machine step, the highlight applied to the overlay state, and the overlay's geometry
// rebuilt as the next redraw does it. Reports the median and 99th percentile of single calls.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "app/app.hpp"
#include "app/message.hpp"
#include "app/program.hpp"
#include "app/update.hpp"
#include "core/layout.hpp"
#include "sim/desktop.hpp"
#include "win/api.hpp"
#include "win/hooks.hpp"
#include "win/monitor.hpp"

namespace lattiro {
namespace {

constexpr Rect work{0, 0, 3840, 2160};

void pointer_during_drag(benchmark::State& state) {
    const GridSpec grid{static_cast<std::uint32_t>(state.range(0)),
                        static_cast<std::uint32_t>(state.range(1))};

    sim::Desktop desktop({sim::MonitorSpec{u"\\\\.\\DISPLAY1", work, work, 96, true}});
    desktop.record_calls(false);
    win::ApiScope scope(desktop);

    App app;
    app.config.grid = grid;
    app.monitors = win::enumerate_monitors();
    OverlayEntry entry = open_overlay(MonitorId{0}, work).entry;
    entry.window = desktop.create_window(sim::WindowSpec{});
    app.overlays.emplace(MonitorId{0}, std::move(entry));

    sim::WindowSpec spec;
    spec.title = u"Editor";
    spec.frame = {200, 200, 1200, 800};
    const Window editor = desktop.add_window(spec);

    // Pointer positions over cells all across the monitor, visited in turn so every step changes the cell.
    const std::vector<Rect> cells = layout_cells(Grid{grid}, MonitorView{work, MonitorId{0}, 96});
    std::vector<Point> points;
    for (std::size_t i = 0; i < 64; ++i) {
        const Rect& c = cells[(i * 7919) % cells.size()];
        points.push_back({c.x + c.w / 2, c.y + c.h / 2});
    }

    win::set_drag_active(true);
    update(app, Message::Event{win::Event::DragStart{editor}});
    update(app, Message::Event{win::Event::Pointer{points[0]}});
    update(app, Message::Event{win::Event::Input{win::token::mouse_rbutton, true}});

    const ui::Size canvas{static_cast<float>(work.w), static_cast<float>(work.h)};
    std::vector<double> samples;
    samples.reserve(1 << 20);
    std::size_t next = 1;
    for (auto _ : state) {
        const Point p = points[next];
        next = (next + 1) % points.size();
        const auto start = std::chrono::steady_clock::now();
        Task task = update(app, Message::Event{win::Event::Pointer{p}});
        OverlayEntry& shown = app.overlays.at(MonitorId{0});
        const auto& geometry = OverlayProgram{shown.state, app.config.overlay, shown.cache}.draw(canvas);
        const auto stop = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(task);
        benchmark::DoNotOptimize(geometry.data());
        if (samples.size() < samples.capacity())
            samples.push_back(std::chrono::duration<double, std::micro>(stop - start).count());
    }

    if (app.overlays.at(MonitorId{0}).state.cells.size() != cells.size())
        state.SkipWithError("no highlight was shown");
    std::sort(samples.begin(), samples.end());
    if (!samples.empty()) {
        state.counters["median_us"] = samples[samples.size() / 2];
        state.counters["p99_us"] = samples[samples.size() * 99 / 100];
    }
    update(app, Message::Event{win::Event::DragEnd{}});
}

BENCHMARK(pointer_during_drag)->Args({12, 6})->Args({64, 64})->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace lattiro
