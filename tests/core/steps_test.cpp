#include "core/steps.hpp"

#include <gtest/gtest.h>

namespace lattiro {
namespace {

const MonitorView kView{{0, 0, 1920, 1040}, MonitorId{0}, 96};
const Layout kGrid = Grid{{12, 6}};

TEST(GridStep, EveryOpAndDirectionOnTheTwelveBySixGrid) {
    // {100, 90, 700, 500} snaps to L 160, T 173, R 800, B 520.
    const Rect frame{100, 90, 700, 500};
    struct Case {
        StepOp op;
        StepDir dir;
        Rect expected;
    };
    const Case cases[] = {
        {StepOp::Nudge, StepDir::Left, {0, 173, 640, 347}},
        {StepOp::Nudge, StepDir::Right, {320, 173, 640, 347}},
        {StepOp::Nudge, StepDir::Up, {160, 0, 640, 347}},
        {StepOp::Nudge, StepDir::Down, {160, 346, 640, 347}},
        {StepOp::Grow, StepDir::Left, {0, 173, 800, 347}},
        {StepOp::Grow, StepDir::Right, {160, 173, 800, 347}},
        {StepOp::Grow, StepDir::Up, {160, 0, 640, 520}},
        {StepOp::Grow, StepDir::Down, {160, 173, 640, 520}},
        {StepOp::Shrink, StepDir::Left, {160, 173, 480, 347}},
        {StepOp::Shrink, StepDir::Right, {320, 173, 480, 347}},
        {StepOp::Shrink, StepDir::Up, {160, 173, 640, 174}},
        {StepOp::Shrink, StepDir::Down, {160, 346, 640, 174}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(grid_step(frame, kView, kGrid, c.op, c.dir), c.expected)
            << static_cast<int>(c.op) << " " << static_cast<int>(c.dir);
    }
}

TEST(GridStep, ResultIsPulledBackInsideTheWorkArea) {
    const Rect corner{1600, 700, 320, 340};
    EXPECT_EQ(grid_step(corner, kView, kGrid, StepOp::Nudge, StepDir::Right), (Rect{1600, 693, 320, 347}));
    EXPECT_EQ(grid_step(corner, kView, kGrid, StepOp::Nudge, StepDir::Down), (Rect{1600, 693, 320, 347}));
    // Growing past the edge keeps the larger size and moves it back in.
    EXPECT_EQ(grid_step({1760, 866, 160, 174}, kView, kGrid, StepOp::Grow, StepDir::Right),
              (Rect{1600, 866, 320, 174}));
}

TEST(GridStep, NoneWhenNothingIsLeftOrThereAreNoCells) {
    const Rect small{100, 100, 40, 40};  // snaps to zero width and height
    for (StepOp op : {StepOp::Nudge, StepOp::Grow, StepOp::Shrink}) {
        for (StepDir dir : {StepDir::Left, StepDir::Right, StepDir::Up, StepDir::Down}) {
            EXPECT_EQ(grid_step(small, kView, kGrid, op, dir), std::nullopt);
        }
    }
    // One column wide: shrinking it horizontally leaves nothing.
    EXPECT_EQ(grid_step({160, 173, 160, 173}, kView, kGrid, StepOp::Shrink, StepDir::Left), std::nullopt);
    EXPECT_EQ(grid_step({0, 0, 500, 500}, kView, Grid{{0, 6}}, StepOp::Nudge, StepDir::Left), std::nullopt);
}

TEST(GridStep, SingleCellGridHasPitchOne) {
    const Layout one = Grid{{1, 1}};
    for (StepDir dir : {StepDir::Left, StepDir::Right, StepDir::Up, StepDir::Down}) {
        EXPECT_EQ(grid_step({300, 300, 200, 200}, kView, one, StepOp::Nudge, dir), kView.work);
        EXPECT_EQ(grid_step({300, 300, 200, 200}, kView, one, StepOp::Grow, dir), kView.work);
    }
    EXPECT_EQ(grid_step({300, 300, 200, 200}, kView, one, StepOp::Shrink, StepDir::Right),
              (Rect{1, 0, 1919, 1040}));
}

TEST(GridStep, PitchIsTheNarrowestColumnAndTiesSnapToTheLowestCell) {
    // 7 columns over 1000 pixels: widths 142 and 143; the pitch is 142.
    const MonitorView view{{0, 0, 1000, 700}, MonitorId{0}, 96};
    const Layout seven = Grid{{7, 1}};
    // x 71 is equally far from 0 and 142: the first cell's edge wins.
    EXPECT_EQ(grid_step({71, 0, 142, 700}, view, seven, StepOp::Nudge, StepDir::Right),
              (Rect{142, 0, 142, 700}));
    EXPECT_EQ(grid_step({285, 0, 143, 700}, view, seven, StepOp::Grow, StepDir::Right),
              (Rect{285, 0, 285, 700}));
}

TEST(GridStep, UnknownOpActsAsNudge) {
    const Rect frame{100, 90, 700, 500};
    EXPECT_EQ(grid_step(frame, kView, kGrid, static_cast<StepOp>(7), StepDir::Left),
              grid_step(frame, kView, kGrid, StepOp::Nudge, StepDir::Left));
}

TEST(SwapPlacements, EachWindowTakesTheOthersPlace) {
    struct Case {
        const char* what;
        WindowState a;
        Rect work_a;
        WindowState b;
        Rect work_b;
        Placement for_a, for_b;
    };
    const Rect left{0, 0, 1920, 1040};
    const Rect right{1920, 0, 1920, 1040};
    const Case cases[] = {
        {"plain frames",
         {{0, 0, 800, 600}, {0, 0, 800, 600}, false},
         left,
         {{1000, 100, 600, 400}, {900, 50, 300, 300}, false},
         left,
         {{1000, 100, 600, 400}, false},
         {{0, 0, 800, 600}, false}},
        {"with a maximized window",
         {{0, 0, 800, 600}, {0, 0, 800, 600}, false},
         left,
         {{1920, 0, 1920, 1040}, {2000, 100, 1200, 900}, true},
         right,
         {{2000, 100, 1200, 900}, true},
         {{0, 0, 800, 600}, false}},
        {"both maximized",
         {{0, 0, 1920, 1040}, {50, 60, 700, 500}, true},
         left,
         {{1920, 0, 1920, 1040}, {2000, 100, 1200, 900}, true},
         right,
         {{2000, 100, 1200, 900}, true},
         {{50, 60, 700, 500}, true}},
        {"a frame wider than its monitor",
         {{-500, 0, 3000, 800}, {-500, 0, 3000, 800}, false},
         left,
         {{2000, 100, 800, 600}, {2000, 100, 800, 600}, false},
         right,
         {{2000, 100, 800, 600}, false},
         {{0, 0, 1920, 800}, false}},
    };
    for (const Case& c : cases) {
        const auto [for_a, for_b] = swap_placements(c.a, c.work_a, c.b, c.work_b);
        EXPECT_EQ(for_a, c.for_a) << c.what;
        EXPECT_EQ(for_b, c.for_b) << c.what;
    }
}

TEST(Placement, DebugForm) {
    EXPECT_EQ(fmt::format("{}", Placement{{1, 2, 3, 4}, true}),
              "Placement { rect: Rect { x: 1, y: 2, w: 3, h: 4 }, maximized: true }");
}

}  // namespace
}  // namespace lattiro
