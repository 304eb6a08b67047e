// Where lattiro.exe puts a window that insists on a size larger than its cell: a window of ours with a
// minimum track size (WM_GETMINMAXINFO), dropped on the top-right cell, keeps its title bar inside the
// work area instead of being centred above the screen.

#include <gtest/gtest.h>

#include <thread>

#include <fmt/format.h>

#include "core/config.hpp"
#include "core/layout.hpp"
#include "tests/e2e/harness.hpp"

namespace lattiro::e2e {
namespace {

void settle() {
    std::this_thread::sleep_for(300ms);
}

TEST(Placement, ALargerWindowDroppedOnTheTopRightCellStaysWithinTheWorkArea) {
    Folder folder("placement-min-track");
    const std::unique_ptr<Lattiro> lattiro = Lattiro::start(folder);
    ASSERT_TRUE(lattiro) << "lattiro did not come up:\n" << folder.read(L"lattiro.log");
    const Rect before = work_area();
    const std::size_t log_from = lattiro->log().size();
    const std::unique_ptr<Demo> demo = Demo::start({{"Chat (min 800x600)", {500, 300, 800, 600}}});
    ASSERT_TRUE(demo);
    lattiro->settle_work_area(before, log_from);
    const Window window = demo->window(0);
    const Rect work = work_area();
    const std::vector<Rect> cells = layout_cells(Grid{{12, 6}}, MonitorView{work, MonitorId{0}, 96});
    const Rect top_right = cells[11];
    ASSERT_LT(top_right.w, 800);
    ASSERT_LT(top_right.h, 600);

    ASSERT_TRUE(lattiro->begin_title_drag(window));
    settle();
    ASSERT_TRUE(xdotool(move_to(centre(top_right))));
    ASSERT_TRUE(xdotool("mousedown 3"));
    settle();
    ASSERT_TRUE(xdotool("mouseup 3"));
    ASSERT_TRUE(xdotool("mouseup 1"));

    // Centred on the cell it would start 213 pixels above the screen; kept in the work area it sits in
    // its top-right corner, at its minimum size.
    const Rect expected{work.x + work.w - 800, work.y, 800, 600};
    const bool placed = eventually([&] { return frame(window) == expected; });
    const Rect f = frame(window);
    EXPECT_TRUE(placed) << fmt::format("{} instead of {}", f, expected);
    EXPECT_GE(f.y, work.y) << "the title bar is on the screen";
    EXPECT_LE(f.x + f.w, work.x + work.w);
    // For a look at where it landed.
    EXPECT_TRUE(save_screen_png(work, folder.file(L"placed.png")));
}

}  // namespace
}  // namespace lattiro::e2e
