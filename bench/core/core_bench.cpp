// The layout core on a 4K work area: building the cells, finding the cell under the pointer, and one
// pointer step of an anchored drag, the hottest path of the program.

#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "core/drag.hpp"
#include "core/layout.hpp"

namespace lattiro {
namespace {

const MonitorView kLeft{{0, 0, 3840, 2160}, MonitorId{0}, 144};
const MonitorView kRight{{3840, 0, 3840, 2160}, MonitorId{1}, 144};

// Points spread over the left work area so that consecutive steps land in different cells.
std::array<Point, 64> pointer_path() {
    std::array<Point, 64> path{};
    for (std::size_t i = 0; i < path.size(); ++i) {
        path[i] = {static_cast<std::int32_t>((i * 997) % 3840), static_cast<std::int32_t>((i * 571) % 2160)};
    }
    return path;
}

Layout grid_arg(const benchmark::State& state) {
    return Grid{{static_cast<std::uint32_t>(state.range(0)), static_cast<std::uint32_t>(state.range(1))}};
}

void BM_LayoutCells(benchmark::State& state) {
    const Layout layout = grid_arg(state);
    for (auto _ : state) {
        std::vector<Rect> cells = layout_cells(layout, kLeft);
        benchmark::DoNotOptimize(cells.data());
    }
}
BENCHMARK(BM_LayoutCells)->Args({12, 6})->Args({64, 64});

void BM_CellAt(benchmark::State& state) {
    const Layout layout = grid_arg(state);
    const auto path = pointer_path();
    std::size_t i = 0;
    for (auto _ : state) {
        const Point p = path[i++ % path.size()];
        benchmark::DoNotOptimize(cell_at(layout, kLeft, p.x, p.y));
    }
}
BENCHMARK(BM_CellAt)->Args({12, 6})->Args({64, 64});

// One PointerMoved in an active drag with an anchor, on two monitors; the layout callback does what
// `App`'s does for a grid monitor.
void BM_PointerStep(benchmark::State& state) {
    const GridSpec spec{static_cast<std::uint32_t>(state.range(0)),
                        static_cast<std::uint32_t>(state.range(1))};
    const std::vector<MonitorView> views{kLeft, kRight};
    const auto layout_for = [&](MonitorId, bool) -> Layout { return Grid{spec}; };
    DragMachine machine;
    machine.step(DragInput::Begin{Window{596}, {100, 100, 1200, 800}}, views, layout_for);
    machine.step(DragInput::PointerMoved{MonitorId{0}, {500, 500}}, views, layout_for);
    machine.step(DragInput::TriggerDown{DragMode::Resize}, views, layout_for);
    machine.step(DragInput::TriggerUp{DragMode::Resize}, views, layout_for);
    if (!machine.phase.get_if<ActiveDrag>() || !machine.phase.get_if<ActiveDrag>()->anchor) {
        state.SkipWithError("the drag did not become active with an anchor");
        return;
    }
    const auto path = pointer_path();
    std::size_t i = 0;
    for (auto _ : state) {
        const Point p = path[i++ % path.size()];
        DragActions actions = machine.step(DragInput::PointerMoved{MonitorId{0}, p}, views, layout_for);
        benchmark::DoNotOptimize(actions);
    }
}
BENCHMARK(BM_PointerStep)->Args({12, 6})->Args({64, 64});

}  // namespace
}  // namespace lattiro
