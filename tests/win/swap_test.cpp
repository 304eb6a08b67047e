// Swapping two windows against the simulated desktop.

#include "win/swap.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/win/sim_fixture.hpp"
#include "win/monitor.hpp"
#include "win/window.hpp"

namespace lattiro::win {
namespace {

using sim::WindowSpec;

const Rect left_work{0, 0, 1920, 1040};
const Rect right_work{1920, 0, 1920, 1040};

class SwapTest : public test::SimTest {
  protected:
    SwapTest() {
        sim::MonitorSpec right;
        right.device = u"\\\\.\\DISPLAY2";
        right.area = {1920, 0, 1920, 1080};
        right.work = right_work;
        desk.add_monitor(right);
        monitors = enumerate_monitors();
    }

    Result<SwapFrames, SwapError> swap(Window a, Window b, std::vector<std::string> ignore = {}) {
        return swap_windows(a, b, monitors, ignore);
    }

    std::vector<Monitor> monitors;
};

TEST_F(SwapTest, TwoOrdinaryWindowsTradePlacesInOneBatch) {
    const Window a = app({100, 100, 800, 600});
    const Window b = app({2020, 200, 700, 500});

    const auto result = swap(a, b);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.value(), (SwapFrames{{2020, 200, 700, 500}, {100, 100, 800, 600}}));
    EXPECT_EQ(desk.frame(a), (Rect{2020, 200, 700, 500}));
    EXPECT_EQ(desk.frame(b), (Rect{100, 100, 800, 600}));
    ASSERT_EQ(desk.batches().size(), 1u);
    EXPECT_EQ(desk.batches()[0], (std::vector<Window>{a, b}));
}

// A window with a minimum size larger than the other's place stays within that monitor's work area; a
// window the user cannot resize keeps its size in the other's place.
TEST_F(SwapTest, AWindowThatKeepsItsSizeStaysWithinReachInTheOthersPlace) {
    WindowSpec chat;
    chat.min_frame = {800, 600};
    WindowSpec fixed;
    fixed.style = (ws_overlappedwindow & ~ws_thickframe) | ws_visible;
    const Window a = app({100, 100, 800, 600}, chat);
    const Window corner = app({3540, 0, 300, 200});  // the right monitor's top-right corner
    ASSERT_TRUE(swap(a, corner).ok());
    EXPECT_EQ(desk.frame(a), (Rect{3040, 0, 800, 600})) << "centred it would reach above the screen";
    EXPECT_EQ(desk.frame(corner), (Rect{100, 100, 800, 600}));

    const Window dialog = app({200, 700, 400, 300}, fixed);
    const Window small = app({2000, 50, 200, 150});
    ASSERT_TRUE(swap(dialog, small).ok());
    EXPECT_EQ(desk.frame(dialog), (Rect{1920, 0, 400, 300})) << "its own size, centred, kept inside";
    EXPECT_EQ(desk.frame(small), (Rect{200, 700, 400, 300}));
}

TEST_F(SwapTest, AMaximizedSourceIsRestoredAndTheTargetMaximizedInItsPlace) {
    WindowSpec maximized;
    maximized.maximized = true;
    const Window a = app({100, 100, 800, 600}, maximized);
    const Window b = app({2020, 200, 700, 500});

    const auto result = swap(a, b);
    ASSERT_TRUE(result.ok());
    EXPECT_TRUE(desk.batches().empty());
    EXPECT_FALSE(desk.info(a)->maximized);
    EXPECT_EQ(desk.frame(a), (Rect{2020, 200, 700, 500}));
    ASSERT_TRUE(desk.info(b)->maximized);
    EXPECT_EQ(desk.frame(b), left_work) << "maximized on the source's monitor";
    restore_window(b);
    EXPECT_EQ(desk.frame(b), (Rect{100, 100, 800, 600})) << "it comes back to the source's restore rectangle";
}

TEST_F(SwapTest, AnElevatedTargetIsRefusedBeforeAnythingMoves) {
    sim::ProcessSpec elevated;
    elevated.integrity = sim::Integrity::High;
    WindowSpec spec;
    spec.process = desk.add_process(elevated);
    const Window a = app({100, 100, 800, 600});
    const Window b = app({2020, 200, 700, 500}, spec);

    const auto result = swap(a, b);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), SwapError{SwapError::Refused{b}});
    EXPECT_EQ(fmt::format("{}", result.error()), fmt::format("Refused(Window({}))", b.value));
    EXPECT_TRUE(desk.moves().empty());
    EXPECT_EQ(desk.frame(a), (Rect{100, 100, 800, 600}));
}

TEST_F(SwapTest, ChecksAnswerInTheirOrder) {
    WindowSpec tool;
    tool.image = u"C:\\Program Files\\Tool\\Tool.exe";
    WindowSpec taskbar;
    taskbar.class_name = u"Shell_TrayWnd";
    const Window a = app({100, 100, 800, 600});
    const Window ignored = app({100, 100, 800, 600}, tool);
    const Window bar = app({0, 1040, 1920, 40}, taskbar);
    const Window other = app({2020, 200, 700, 500});

    desk.clear_calls();
    EXPECT_EQ(swap(a, a).error(), SwapError{SwapError::SameWindow{}});
    EXPECT_EQ(desk.calls().size(), 0u) << "nothing is read for the same window";
    EXPECT_EQ(swap(a, bar).error(), SwapError{SwapError::NotManageable{bar}});
    EXPECT_EQ(swap(bar, a).error(), SwapError{SwapError::NotManageable{bar}});
    EXPECT_EQ(swap(ignored, other, {"TOOL.EXE"}).error(), SwapError{SwapError::Ignored{ignored}});
    EXPECT_EQ(swap(other, ignored, {"tool.exe"}).error(), SwapError{SwapError::Ignored{ignored}});
    desk.clear_calls();
    EXPECT_TRUE(swap(a, other, {}).ok());
    EXPECT_EQ(desk.count("OpenProcess"), 0u) << "an empty ignore list never asks for the executable";
    EXPECT_TRUE(swap(ignored, other, {"tool"}).ok()) << "an entry must match the whole name";

    desk.fail("GetWindowRect", WinError::from_win32(5), 0, other);
    desk.fail("DwmGetWindowAttribute", WinError::from_win32(5), 0, other);
    EXPECT_EQ(swap(a, other).error(), SwapError{SwapError::NoGeometry{other}});
    std::vector<Monitor> none;
    EXPECT_EQ(swap_windows(a, ignored, none, {}).error(), SwapError{SwapError::NoGeometry{a}})
        << "no monitor at all";
}

TEST_F(SwapTest, StaleMonitorHandlesAreEnumeratedAgain) {
    const Window a = app({100, 100, 800, 600});
    const Window b = app({2020, 200, 700, 500});
    // The displays were re-plugged since the list was made: every handle in it is stale.
    for (HMonitor old : desk.monitors())
        desk.remove_monitor(old);
    desk.add_monitor({});
    sim::MonitorSpec right;
    right.area = {1920, 0, 1920, 1080};
    right.work = right_work;
    desk.add_monitor(right);

    ASSERT_TRUE(swap(a, b).ok());
    EXPECT_EQ(desk.frame(a), (Rect{2020, 200, 700, 500})) << "on its new monitor, not fitted into the first";
    EXPECT_EQ(desk.frame(b), (Rect{100, 100, 800, 600}));
    EXPECT_EQ(monitors, enumerate_monitors());
}

TEST_F(SwapTest, ATargetThatClosesMidwayLeavesTheSourceMoved) {
    const Window a = app({100, 100, 800, 600});
    const Window b = app({2020, 200, 700, 500});
    desk.on_call("BeginDeferWindowPos", 1, [&] { desk.close_window(b); });

    const auto result = swap(a, b);
    ASSERT_TRUE(result.ok()) << "after the probes the swap counts as done";
    EXPECT_EQ(result.value().a, (Rect{2020, 200, 700, 500}));
    EXPECT_EQ(result.value().b, (Rect{100, 100, 800, 600})) << "the target's planned frame";
    EXPECT_EQ(desk.frame(a), (Rect{2020, 200, 700, 500}));
    EXPECT_FALSE(desk.exists(b));
}

TEST_F(SwapTest, ATargetThatClosesBeforeTheProbeIsRefused) {
    const Window a = app({100, 100, 800, 600});
    const Window b = app({2020, 200, 700, 500});
    // The second probe is b's.
    desk.on_call("SetWindowPos", 2, [&] { desk.close_window(b); });

    EXPECT_EQ(swap(a, b).error(), SwapError{SwapError::Refused{b}});
    EXPECT_EQ(desk.frame(a), (Rect{100, 100, 800, 600}));
}

TEST_F(SwapTest, AFailingBatchIsRepairedByTheCorrectionPass) {
    const Window a = app({100, 100, 800, 600});
    const Window b = app({2020, 200, 700, 500});
    desk.fail("BeginDeferWindowPos", WinError::from_win32(error_not_enough_memory));

    ASSERT_TRUE(swap(a, b).ok());
    EXPECT_TRUE(desk.batches().empty());
    EXPECT_EQ(desk.frame(a), (Rect{2020, 200, 700, 500}));
    EXPECT_EQ(desk.frame(b), (Rect{100, 100, 800, 600}));
}

}  // namespace
}  // namespace lattiro::win
