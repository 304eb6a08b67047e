// The overlay above every window in every drag, not only in the first one of a run: lattiro shows it in
// the topmost band, where Windows draws it over every window that is not topmost, whichever was activated
// since. Wine keeps the overlay first in its z-order but draws a window opened or activated after a topmost
// window above it; so the z-order is checked in every drag, and the overlay's pixels are read only where
// no such window lies.

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include <fmt/format.h>

#include "core/config.hpp"
#include "core/layout.hpp"
#include "tests/e2e/harness.hpp"

namespace lattiro::e2e {
namespace {

constexpr std::uint32_t ws_ex_topmost = 0x00000008;
constexpr std::uint32_t ws_ex_layered = 0x00080000;
constexpr std::uint32_t ws_ex_transparent = 0x00000020;

bool inside(const Rect& r, Point p) {
    return r.x <= p.x && p.x < r.x + r.w && r.y <= p.y && p.y < r.y + r.h;
}

// Where the shown overlay stands in the z-order (0 is on top); none while no overlay covers `area`.
std::optional<std::size_t> overlay_rank(const std::vector<Window>& z, const Rect& area) {
    const auto found = std::find_if(z.begin(), z.end(), [&](Window w) {
        const std::uint32_t want = ws_ex_layered | ws_ex_transparent;
        return (ex_style(w) & want) == want && frame(w) == area;
    });
    if (found == z.end()) return std::nullopt;
    return static_cast<std::size_t>(found - z.begin());
}

std::size_t rank_of(const std::vector<Window>& z, Window w) {
    return static_cast<std::size_t>(std::find(z.begin(), z.end(), w) - z.begin());
}

void settle() {
    std::this_thread::sleep_for(300ms);
}

TEST(OverlayTest, IsAboveEveryWindowInTheSecondAndThirdDragToo) {
    Folder folder("overlay-every-drag");
    auto lattiro = Lattiro::start(folder);
    ASSERT_TRUE(lattiro) << "lattiro did not come up:\n" << folder.read(L"lattiro.log");
    const Rect before = work_area();
    const std::size_t log_from = lattiro->log().size();
    // Both opened after lattiro's overlays: Wine draws each above them once it is shown or activated.
    auto demo = Demo::start({{"Demo A", {700, 300, 600, 400}}, {"Demo B", {100, 650, 500, 300}}});
    ASSERT_TRUE(demo);
    lattiro->settle_work_area(before, log_from);
    const Window a = demo->window(0);
    const Window b = demo->window(1);
    const Rect work = work_area();
    const std::vector<Rect> cells = layout_cells(Grid{{12, 6}}, MonitorView{work, MonitorId{0}, 96});
    // A cell edge on the bottom row, right of Demo B and below where Demo A hangs from the pointer.
    const Point edge{cells[70].x, cells[70].y + cells[70].h / 2};

    // Each drag ends on a cell of the second row; the window hangs below the pointer, so a quarter into the
    // target (above the pointer's row, left of the readout) is the fill wherever the overlay is drawn.
    const std::size_t targets[] = {14, 17, 20};
    for (std::size_t round = 0; round < std::size(targets); ++round) {
        SCOPED_TRACE(fmt::format("drag {}", round + 1));
        const Rect target = cells[targets[round]];
        if (round > 0) {
            // Another window activated since the last drag.
            ASSERT_TRUE(xdotool(move_to(centre(frame(b))) + " click 1"));
            ASSERT_TRUE(eventually([&] { return foreground() == b; }));
        }
        ASSERT_TRUE(lattiro->begin_title_drag(a));
        settle();
        ASSERT_TRUE(xdotool(move_to(centre(target))));
        ASSERT_TRUE(xdotool("mousedown 3"));

        const Point fill_at{target.x + target.w / 4, target.y + target.h / 4};
        std::optional<Screenshot> shot;
        std::vector<Window> z;
        std::optional<std::size_t> overlay;
        const bool drawn = eventually(
            [&] {
                z = top_level_windows();
                overlay = overlay_rank(z, work);
                shot = screenshot();
                return overlay && shot && is_overlay_line(least_red_near(*shot, edge));
            },
            15s);
        const Rect frame_a = frame(a);
        const Rect frame_b = frame(b);
        (void)save_screen_png(work, folder.file(L"drag-" + std::to_wstring(round + 1) + L".png"));
        ASSERT_TRUE(xdotool("mouseup 3"));
        settle();
        ASSERT_TRUE(xdotool("mouseup 1"));
        settle();

        ASSERT_TRUE(overlay) << "no overlay over the work area";
        EXPECT_TRUE(ex_style(z[*overlay]) & ws_ex_topmost);
        EXPECT_LT(*overlay, rank_of(z, a)) << "the dragged window is above the overlay";
        EXPECT_LT(*overlay, rank_of(z, b)) << "the window activated since is above the overlay";

        // The pixels where Wine draws the overlay: on no window opened after it.
        for (const Point p : {edge, fill_at}) {
            ASSERT_FALSE(inside(frame_a, p) || inside(frame_b, p))
                << fmt::format("{}, {} is on a window: {} / {}", p.x, p.y, frame_a, frame_b);
        }
        ASSERT_TRUE(shot);
        const std::uint32_t line = least_red_near(*shot, edge);
        EXPECT_TRUE(drawn) << fmt::format("cell edge {:06x}", line);
        // The selection's fill 0097a7 at alpha 0.4125 over black is 003e45: fainter than the lines.
        const std::uint32_t inside_target = shot->pixel(fill_at.x, fill_at.y);
        const auto fill = channels(inside_target);
        EXPECT_LT(fill[0], 0x10) << fmt::format("{:06x}", inside_target);
        EXPECT_GT(fill[1], 0x20) << fmt::format("{:06x}", inside_target);
        EXPECT_GT(fill[2], 0x28) << fmt::format("{:06x}", inside_target);
        EXPECT_LT(fill[1], channels(line)[1]) << fmt::format("{:06x} against {:06x}", inside_target, line);

        // lattiro placed the window, and the overlay is parked again.
        EXPECT_TRUE(eventually([&] { return frame(a) == target; })) << fmt::format("{}", frame(a));
        EXPECT_TRUE(eventually([&] { return !overlay_rank(top_level_windows(), work); }));
    }
}

}  // namespace
}  // namespace lattiro::e2e
