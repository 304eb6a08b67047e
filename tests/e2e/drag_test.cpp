// Drags of the demo program's windows by their title bars with lattiro.exe running: the triggers select
// cells, spans, a move keeping the size and the zones; the overlay shows the selection on screen; an
// ignored program is left alone.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <thread>

#include <fmt/format.h>

#include "core/config.hpp"
#include "core/layout.hpp"
#include "tests/e2e/harness.hpp"

namespace lattiro::e2e {
namespace {

// The window's frame becomes `expected` in a while: lattiro places it once its GUI thread has caught up.
::testing::AssertionResult lands_on(Window window, const Rect& expected) {
    if (eventually([&] { return frame(window) == expected; })) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << fmt::format("{} instead of {}", frame(window), expected);
}

// Lets the hooks' events reach lattiro's GUI thread before the next step.
void settle() {
    std::this_thread::sleep_for(300ms);
}

class DragTest : public ::testing::Test {
  protected:
    void start(const std::string& name, const std::optional<std::string>& config = std::nullopt) {
        folder.emplace(name, config);
        lattiro = Lattiro::start(*folder);
        ASSERT_TRUE(lattiro) << "lattiro did not come up:\n" << (folder ? folder->read(L"lattiro.log") : "");
        const Rect before = work_area();
        const std::size_t log_from = lattiro->log().size();
        demo = Demo::start({{"Demo A", {700, 300, 600, 400}}});
        ASSERT_TRUE(demo);
        lattiro->settle_work_area(before, log_from);
        window = demo->window(0);
        work = work_area();
        cells = layout_cells(Grid{{12, 6}}, MonitorView{work, MonitorId{0}, 96});
    }
    // Starts a title-bar drag of the window from where it is now.
    void grab() {
        ASSERT_TRUE(lattiro->begin_title_drag(window));
        settle();
    }
    void release_window() {
        ASSERT_TRUE(xdotool("mouseup 1"));
        settle();
    }

    std::optional<Folder> folder;
    std::unique_ptr<Lattiro> lattiro;
    std::unique_ptr<Demo> demo;
    Window window;
    Rect work;
    std::vector<Rect> cells;
};

TEST_F(DragTest, TheTriggersSelectACellASpanAMoveAndTheZones) {
    start("drag-triggers");

    // The right button held over a cell, then released with the window: that cell.
    grab();
    ASSERT_TRUE(xdotool(move_to(centre(cells[14]))));
    ASSERT_TRUE(xdotool("mousedown 3"));
    settle();
    ASSERT_TRUE(xdotool("mouseup 3"));
    release_window();
    EXPECT_TRUE(lands_on(window, cells[14]));
    EXPECT_EQ(title(window), "Demo A") << "the right button reached the window";

    // Released, the right button fixes the anchor; the selection spans to the cell under the pointer.
    grab();
    ASSERT_TRUE(xdotool(move_to(centre(cells[25]))));
    ASSERT_TRUE(xdotool("mousedown 3"));
    settle();
    ASSERT_TRUE(xdotool("mouseup 3"));
    settle();
    ASSERT_TRUE(xdotool(move_to(centre(cells[40]))));
    settle();
    release_window();
    EXPECT_TRUE(lands_on(window, bounding_box(cells[25], cells[40])));

    // Pressed again, it drops the anchor: only the cell under the pointer.
    grab();
    ASSERT_TRUE(xdotool(move_to(centre(cells[2]))));
    ASSERT_TRUE(xdotool("mousedown 3"));
    settle();
    ASSERT_TRUE(xdotool("mouseup 3"));
    settle();
    ASSERT_TRUE(xdotool(move_to(centre(cells[30]))));
    ASSERT_TRUE(xdotool("mousedown 3"));
    settle();
    release_window();
    ASSERT_TRUE(xdotool("mouseup 3"));
    EXPECT_TRUE(lands_on(window, cells[30]));

    // The middle button moves the window to the cell keeping its size.
    const Rect before = frame(window);
    grab();
    ASSERT_TRUE(xdotool(move_to(centre(cells[13]))));
    ASSERT_TRUE(xdotool("mousedown 2"));
    settle();
    release_window();
    ASSERT_TRUE(xdotool("mouseup 2"));
    EXPECT_TRUE(lands_on(window, (Rect{cells[13].x, cells[13].y, before.w, before.h})));

    // Shift switches to the zones while it is held.
    const std::vector<Rect> zones = layout_cells(Zones{Config{}.zones}, MonitorView{work, MonitorId{0}, 96});
    ASSERT_EQ(zones.size(), 3u);
    grab();
    ASSERT_TRUE(xdotool(move_to(centre(zones[2]))));
    ASSERT_TRUE(xdotool("mousedown 3"));
    settle();
    ASSERT_TRUE(xdotool("keydown shift"));
    settle();
    ASSERT_TRUE(xdotool("mouseup 3"));
    release_window();
    ASSERT_TRUE(xdotool("keyup shift"));
    EXPECT_TRUE(lands_on(window, zones[2]));

    // Space is a resize trigger too.
    grab();
    ASSERT_TRUE(xdotool(move_to(centre(cells[50]))));
    ASSERT_TRUE(xdotool("keydown space"));
    settle();
    ASSERT_TRUE(xdotool("keyup space"));
    release_window();
    EXPECT_TRUE(lands_on(window, cells[50]));
}

TEST_F(DragTest, WhileTheRightButtonSelectsTheOverlayShowsTheCellsAndTheSelection) {
    start("drag-overlay");
    const Rect target = cells[20];
    const Rect far = cells[65];
    const auto channels = [](std::uint32_t p) {
        return std::array<int, 3>{int(p >> 16 & 0xff), int(p >> 8 & 0xff), int(p & 0xff)};
    };
    // The least red of the pixels across a vertical cell edge, far from the selection: the line has none,
    // the desktop behind has some.
    const auto edge = [&](const Screenshot& shot) {
        std::uint32_t best = 0;
        int best_red = 256;
        for (int dx = -2; dx <= 2; ++dx) {
            const std::uint32_t p = shot.pixel(far.x + dx, far.y + far.h / 2);
            if (const int red = channels(p)[0]; red < best_red) best_red = red, best = p;
        }
        return best;
    };
    // The line colour 00bcd4 at the overlay's opacity. A 1-pixel stroke centred on a cell edge covers the
    // two pixels beside it by half each, so each shows at least half the line's premultiplied colour.
    const auto is_line = [&](std::uint32_t p) {
        const auto c = channels(p);
        return c[0] < 0x10 && c[1] > 0x50 && c[2] > 0x60;
    };

    grab();
    ASSERT_TRUE(xdotool(move_to(centre(target))));
    ASSERT_TRUE(xdotool("mousedown 3"));
    std::optional<Screenshot> during;
    const bool drawn = eventually(
        [&] {
            during = screenshot();
            return during && is_line(edge(*during));
        },
        15s);
    ASSERT_TRUE(xdotool("mouseup 3"));
    release_window();
    ASSERT_TRUE(during);
    EXPECT_TRUE(drawn) << fmt::format("cell edge {:06x}", edge(*during));

    // The selection's fill 0097a7, fainter than the lines, a quarter into the target (clear of the readout).
    const std::uint32_t inside = during->pixel(target.x + target.w / 4, target.y + target.h / 4);
    const auto fill = channels(inside);
    const auto line = channels(edge(*during));
    // Xvfb has no compositor: the fill shows as its premultiplied colour, 0097a7 at 0.4125 is 003e45.
    EXPECT_LT(fill[0], 0x10) << fmt::format("{:06x}", inside);
    EXPECT_GT(fill[1], 0x20) << fmt::format("{:06x}", inside);
    EXPECT_GT(fill[2], 0x28) << fmt::format("{:06x}", inside);
    EXPECT_LT(fill[1], line[1]) << fmt::format("{:06x} against {:06x}", inside, edge(*during));

    // Once the drag ended, the overlay is gone from there.
    EXPECT_TRUE(eventually([&] {
        const std::optional<Screenshot> after = screenshot();
        return after && !is_line(edge(*after));
    }, 15s));
}

TEST_F(DragTest, AnIgnoredProgramIsLeftAloneAndKeepsItsRightButton) {
    start("drag-ignored", "ignore = [\"Ignored.exe\"]\n");
    const std::wstring ignored_exe = folder->copy_demo(L"ignored.exe");
    auto ignored = Demo::start({{"Ignored", {200, 200, 500, 300}}}, ignored_exe);
    ASSERT_TRUE(ignored);
    const Window w = ignored->window(0);
    const Rect before = frame(w);
    ASSERT_TRUE(lattiro->begin_title_drag(w));
    // The hooks swallow triggers from the loop's start until lattiro's GUI thread has looked the window up
    // and refused it; on a loaded machine that takes longer than a settle.
    std::this_thread::sleep_for(2s);
    ASSERT_TRUE(xdotool(move_to(centre(cells[40]))));
    settle();
    const Rect moved = frame(w);
    ASSERT_TRUE(xdotool("click 3"));
    settle();
    ASSERT_TRUE(xdotool("mouseup 1"));
    settle();
    EXPECT_EQ(title(w), "Ignored rb=1");
    EXPECT_NE(frame(w), cells[40]);
    EXPECT_EQ(frame(w).w, before.w);
    EXPECT_EQ(frame(w).h, before.h);
    EXPECT_EQ(frame(w), moved);
}

}  // namespace
}  // namespace lattiro::e2e
