// Overlay painting under Wine, each figure against its floor measured beside it in the same run: one
// UpdateLayeredWindow of an already painted DIB of the same size.
//
//   full  a cleared cache whose geometry differs everywhere: repaint and present all   target <= 1.5 x
//   move  the selection moving by one cell: damaged region only                         target <= 0.25 x (4K)
//   same  a cleared cache that yields the same geometry (a move inside one cell)        target <= 0.05 x
//
// The move is also shown in its two halves: our paint (the runtime's redraw up to the pixels of the
// damaged region in the DIB) and the present of that region; beside them, the present of the same
// region from a DIB of the bench's own, which bounds what the move can reach on the system at hand
// (under Wine it costs most of a whole present, whatever the region; on Windows it is proportional).
//
// Each figure is the median of its repetitions and includes what the runtime does per redraw: the
// view's canvas, the layout pass, the program's geometry through the cache, the scene and its show.

#include "app/overlay.hpp"
#include "core/layout.hpp"
#include "ui/layout.hpp"
#include "ui/win32/gui.hpp"
#include "ui/win32/runtime.hpp"

#include <windows.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace lattiro;
using namespace lattiro::ui::win32;

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

template <class F>
double time_ms(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

struct Figures {
    double floor = 0, full = 0, move = 0, same = 0;
    double full_paint = 0;                    // the full repaint's paint half
    double move_paint = 0, move_present = 0;  // the move's two halves
    double dirty_floor = 0;                   // the move's damaged region presented from the bench's DIB
    bool outcomes_as_expected = true;
};

// One redraw, timed in its two halves.
struct Redraw {
    Surface::Outcome outcome = Surface::Outcome::Unchanged;
    double paint = 0, present = 0;
    double total() const { return paint + present; }
};

OverlayState selection(const std::vector<Rect>& cells, std::size_t cell, const Rect& area,
                       std::uint32_t cols) {
    OverlayState s = OverlayState::empty(area);
    s.kind = SelectionKind::TargetOnly;
    s.current = cell;
    s.target = cells[cell];
    s.cells = cells;
    s.cols = cols;
    return s;
}

Figures measure(Gui& gui, int w, int h, std::uint32_t cols, std::uint32_t rows, int repeats) {
    Figures f;
    ui::WindowSettings settings;
    settings.size = {static_cast<float>(w), static_cast<float>(h)};
    settings.position = ui::Position::specific(0, 0);
    settings.decorations = false;
    settings.transparent = true;
    settings.level = ui::Level::AlwaysOnTop;
    settings.show_in_taskbar = false;
    settings.exit_on_close_request = false;
    const ui::WindowId id = ui::WindowId::unique();
    if (auto e = gui.open(id, settings, "bench")) {
        fmt::print(stderr, "open: {}\n", *e);
        f.outcomes_as_expected = false;
        return f;
    }
    gui.wait(false);
    HWND hwnd = reinterpret_cast<HWND>(*gui.native_handle(id));

    const Rect area{0, 0, w, h};
    const std::vector<Rect> cells = layout_cells(Grid{{cols, rows}}, MonitorView{area, MonitorId{0}, 96});
    const std::size_t middle = (rows / 2) * cols + cols / 2;
    OverlayEntry entry;
    entry.state = std::make_shared<const OverlayState>(OverlayState::empty(area));
    const OverlayStyle style;

    // The runtime's redraw of one canvas window, as Gui::show does it but with a clock between the
    // surface's paint and its present.
    Surface& surface = *gui.surface(id);
    auto redraw = [&] {
        Redraw r;
        const auto start = std::chrono::steady_clock::now();
        auto state = entry.state;
        ui::Canvas canvas;
        canvas.program = [state, &style](ui::Size) { return overlay_geometry(*state, style); };
        canvas.cache = entry.cache.handle();
        const ui::Element<int> root{canvas};
        const ui::LayoutNode tree = ui::layout(root, gui.logical_size(id), gui.layout_options(id));
        const PixelRect pixels = gui.client_pixels(id);
        Scene scene{pixels.right, pixels.bottom, gui.scale(id), {}};
        ui::win32::detail::collect_layers(root, tree, scene.layers);
        auto outcome = surface.paint(gui.renderer(), scene);
        const auto painted = std::chrono::steady_clock::now();
        if (std::holds_alternative<Surface::Outcome>(outcome))
            outcome = surface.present(hwnd, gui.renderer());
        const auto presented = std::chrono::steady_clock::now();
        if (auto* e = std::get_if<Error>(&outcome)) {
            fmt::print(stderr, "show: {}\n", *e);
            surface.forget();
        } else {
            r.outcome = std::get<Surface::Outcome>(outcome);
        }
        r.paint = std::chrono::duration<double, std::milli>(painted - start).count();
        r.present = std::chrono::duration<double, std::milli>(presented - painted).count();
        return r;
    };
    auto expect = [&](const Redraw& got, Surface::Outcome wanted) {
        if (got.outcome != wanted) f.outcomes_as_expected = false;
        return got;
    };

    set_state(entry, selection(cells, middle, area, cols));
    expect(redraw(), Surface::Outcome::Full);

    // The floor: the same pixels in a DIB of our own, presented whole.
    auto made = Dib::create(w, h);
    if (auto* e = std::get_if<Error>(&made)) {
        fmt::print(stderr, "DIB: {}\n", *e);
        f.outcomes_as_expected = false;
        gui.close(id);
        return f;
    }
    const Dib dib = std::move(std::get<Dib>(made));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            dib.bits()[static_cast<std::size_t>(y) * dib.width() + x] = surface.pixel(x, y).value_or(0);
    // The region a one-cell move repaints, as the surface will find it.
    auto scene_of = [&](std::size_t cell) {
        return Scene{w,
                     h,
                     1,
                     {Layer{{0, 0, static_cast<float>(w), static_cast<float>(h)},
                            overlay_geometry(selection(cells, cell, area, cols), style)}}};
    };
    const Damage moved = damage(scene_of(middle), scene_of(middle + 1), gui.renderer().text_boxes());
    auto floor_once = [&](const PixelRect* dirty) {
        if (present_layered(hwnd, dib, w, h, dirty)) f.outcomes_as_expected = false;
    };

    std::vector<double> floor, dirty_floor, full, full_paint, move, move_paint, move_present, same;
    for (int i = 0; i < repeats; ++i) {
        floor.push_back(time_ms([&] { floor_once(nullptr); }));
        dirty_floor.push_back(time_ms([&] { floor_once(&moved.rect); }));

        // Everything differs: the other half of the screen is selected and the painted picture forgotten.
        surface.forget();
        set_state(entry, selection(cells, (i % 2) ? middle : 0, area, cols));
        const Redraw whole = expect(redraw(), Surface::Outcome::Full);
        full.push_back(whole.total());
        full_paint.push_back(whole.paint);

        set_state(entry, selection(cells, middle, area, cols));
        redraw();
        set_state(entry, selection(cells, middle + 1, area, cols));
        const Redraw moved_once = expect(redraw(), Surface::Outcome::Partial);
        move.push_back(moved_once.total());
        move_paint.push_back(moved_once.paint);
        move_present.push_back(moved_once.present);

        set_state(entry, selection(cells, middle + 1, area, cols));
        same.push_back(expect(redraw(), Surface::Outcome::Unchanged).total());
        gui.wait(false);
    }
    gui.close(id);
    f.floor = median(floor);
    f.dirty_floor = median(dirty_floor);
    f.full = median(full);
    f.move = median(move);
    f.same = median(same);
    f.full_paint = median(full_paint);
    f.move_paint = median(move_paint);
    f.move_present = median(move_present);
    return f;
}

// "12.345 0.231x ok": a median, its ratio against the floor and, with a limit, whether it meets it.
std::string cell(double ms, double floor, double limit = 0) {
    const double ratio = ms / floor;
    return fmt::format("{:>8.3f} {:>6.4f}x {:<4}", ms, ratio,
                       limit == 0       ? ""
                       : ratio <= limit ? "ok"
                                        : "OVER");
}

}  // namespace

int main(int argc, char** argv) {
    const int repeats = argc > 1 ? std::max(3, std::atoi(argv[1])) : 15;
    auto started = Gui::start({});
    if (auto* e = std::get_if<Error>(&started)) {
        fmt::print(stderr, "{}\n", *e);
        return 1;
    }
    Gui& gui = *std::get<0>(started);
    const int screen_w = GetSystemMetrics(SM_CXSCREEN);
    const int screen_h = GetSystemMetrics(SM_CYSCREEN);
    fmt::print("screen {}x{}, {} repetitions, medians in ms, ratios against the floor\n", screen_w, screen_h,
               repeats);
    fmt::print("{:<10} {:<6} {:>8} | {:<20} | {:<20} | {:<20} | {:<20} | {:<20} | {:<20} | {:<20}\n", "size",
               "grid", "floor", "full (<=1.5)", "full: paint", "move (<=0.25 at 4K)", "move: paint",
               "move: present", "same (<=0.05)", "dirty-only present");
    struct Size {
        int w, h;
    };
    bool all_ran = true;
    for (const Size s : {Size{1920, 1040}, Size{3840, 2120}}) {
        if (s.w > screen_w || s.h > screen_h) {
            fmt::print("{}x{} skipped: the screen is smaller (run bench/win32/run)\n", s.w, s.h);
            continue;
        }
        for (const auto& [cols, rows] : {std::pair{12u, 6u}, std::pair{64u, 64u}}) {
            const Figures f = measure(gui, s.w, s.h, cols, rows, repeats);
            all_ran = all_ran && f.outcomes_as_expected;
            const bool uhd = s.w == 3840;
            fmt::print("{:<10} {:<6} {:>8.3f} | {} | {} | {} | {} | {} | {} | {}{}\n",
                       fmt::format("{}x{}", s.w, s.h), fmt::format("{}x{}", cols, rows), f.floor,
                       cell(f.full, f.floor, 1.5), cell(f.full_paint, f.floor),
                       cell(f.move, f.floor, uhd ? 0.25 : 0), cell(f.move_paint, f.floor, uhd ? 0.25 : 0),
                       cell(f.move_present, f.floor), cell(f.same, f.floor, 0.05),
                       cell(f.dirty_floor, f.floor),
                       f.outcomes_as_expected ? "" : "  (unexpected paint outcome)");
        }
    }
    return all_ran ? 0 : 1;
}
