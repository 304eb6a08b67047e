// The overlay's rectangles rasterized natively, without text or a present: what a repaint costs in our
// own code, and a profile target for it. The figures against Wine's present are bench/win32/run's.

#include "app/overlay.hpp"
#include "core/layout.hpp"
#include "ui/win32/raster.hpp"

#include <benchmark/benchmark.h>

#include <vector>

using namespace lattiro;
using namespace lattiro::ui::win32;

namespace {

Scene overlay_scene(int w, int h, std::uint32_t cols, std::uint32_t rows, std::size_t cell) {
    const Rect area{0, 0, w, h};
    OverlayState s = OverlayState::empty(area);
    s.cells = layout_cells(Grid{{cols, rows}}, MonitorView{area, MonitorId{0}, 96});
    s.kind = SelectionKind::TargetOnly;
    s.current = cell;
    s.target = s.cells[cell];
    s.cols = cols;
    OverlayStyle style;
    style.show_readout = false;
    return Scene{
        w, h, 1, {Layer{{0, 0, static_cast<float>(w), static_cast<float>(h)}, overlay_geometry(s, style)}}};
}

ui::RectF no_text(const ui::canvas::Text&) {
    return {};
}

void full_repaint(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const auto cols = static_cast<std::uint32_t>(state.range(2)),
               rows = static_cast<std::uint32_t>(state.range(2) == 12 ? 6 : 64);
    const Scene scene = overlay_scene(w, h, cols, rows, (rows / 2) * cols + cols / 2);
    std::vector<std::uint32_t> bits(static_cast<std::size_t>(w) * h);
    PixelBuffer buffer{bits.data(), w, w, h};
    for (auto _ : state) {
        paint_scene(buffer, {0, 0, w, h}, scene, no_text, {});
        benchmark::DoNotOptimize(bits.data());
    }
}

void move_one_cell(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const auto cols = static_cast<std::uint32_t>(state.range(2)),
               rows = static_cast<std::uint32_t>(state.range(2) == 12 ? 6 : 64);
    const std::size_t middle = (rows / 2) * cols + cols / 2;
    const Scene before = overlay_scene(w, h, cols, rows, middle);
    const Scene after = overlay_scene(w, h, cols, rows, middle + 1);
    std::vector<std::uint32_t> bits(static_cast<std::size_t>(w) * h);
    PixelBuffer buffer{bits.data(), w, w, h};
    paint_scene(buffer, {0, 0, w, h}, before, no_text, {});
    for (auto _ : state) {
        const Damage d = damage(before, after, no_text);
        paint_scene(buffer, d.rect, after, no_text, {});
        benchmark::DoNotOptimize(bits.data());
    }
}

void sizes(benchmark::internal::Benchmark* b) {
    for (const auto& [w, h] : {std::pair{1920, 1040}, std::pair{3840, 2120}})
        for (int cols : {12, 64})
            b->Args({w, h, cols});
    b->ArgNames({"w", "h", "cols"})->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(full_repaint)->Apply(sizes);
BENCHMARK(move_one_cell)->Apply(sizes);
