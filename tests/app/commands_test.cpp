// The hotkey commands as the user triggers them: which window they choose, where it ends up, what they
// flash, log and tell the user.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "app/commands.hpp"
#include "app/notices.hpp"
#include "tests/app/fixture.hpp"
#include "win/monitor.hpp"
#include "win/window.hpp"

namespace lattiro::testing {
namespace {

using win::Event;

class CommandTest : public AppTest {
  protected:
    explicit CommandTest(std::vector<sim::MonitorSpec> monitors = {primary_monitor()})
        : AppTest(std::move(monitors)) {}

    void hover(Window w) {
        const Rect f = frame(w);
        desktop->move_pointer({f.x + f.w / 2, f.y + f.h / 2});
    }
    std::vector<std::string> hotkey_lines(std::int32_t id) { return {fmt::format("hotkey {}", id)}; }
};

TEST_F(CommandTest, UnknownIdsOnlyLogTheirDebugLine) {
    const Window w = add_window("Notes", {100, 100, 800, 600});
    desktop->activate(w);
    hover(w);
    for (const std::int32_t id : {3, 0, -1, 8, 9, 14, 19, 24, 1000}) {
        capture.clear();
        desktop->clear_calls();
        EXPECT_EQ(hotkey(id), Effects{}) << id;
        EXPECT_EQ(messages(), hotkey_lines(id));
        EXPECT_EQ(desktop->count("SetWindowPos"), 0u);
    }
}

// ---- swap ----

TEST_F(CommandTest, SwapOntoItselfFlashesTheWindowOnly) {
    const Window w = add_window("Notes", {100, 100, 800, 600});
    desktop->activate(w);
    hover(w);
    for (const bool flash_on_swap : {true, false}) {
        capture.clear();
        app.config.behaviour.flash_on_swap = flash_on_swap;
        // The update step drops the flash when flash_on_swap is off.
        EXPECT_EQ(hotkey(1), flash({{100, 100, 800, 600}}));
        EXPECT_EQ(messages(), hotkey_lines(1));
        EXPECT_EQ(frame(w), (Rect{100, 100, 800, 600}));
    }
}

TEST_F(CommandTest, SwapNeedsASourceAndATarget) {
    const Window background = add_desktop_background();
    const Window w = add_window("Notes", {100, 100, 800, 600});
    desktop->activate(w);
    desktop->move_pointer({1500, 900});  // over the background only
    EXPECT_EQ(hotkey(1), notice("nothing under the cursor"));

    // The foreground is a tool window and the last window seen has closed.
    sim::WindowSpec tool;
    tool.ex_style = win::ws_ex_toolwindow;
    tool.frame = {1200, 100, 300, 300};
    desktop->activate(desktop->add_window(tool));
    app.last_window = w;
    desktop->close_window(w);
    EXPECT_EQ(hotkey(1), notice("no window to swap"));
    EXPECT_TRUE(desktop->exists(background));
}

TEST_F(CommandTest, SwapFallsBackToTheLastWindowSeen) {
    const Window a = add_window("Alpha", {100, 100, 800, 600});
    const Window b = add_window("Beta", {1000, 200, 600, 500});
    app.config.behaviour.flash_on_swap = false;
    app.config.behaviour.cursor_follows_swap = false;
    app.config.behaviour.focus_follows_swap = false;
    send(Event::Foreground{a});
    sim::WindowSpec tool;
    tool.ex_style = win::ws_ex_toolwindow;
    tool.frame = {0, 900, 100, 100};
    desktop->activate(desktop->add_window(tool));
    hover(b);
    EXPECT_EQ(hotkey(1), Effects{});
    EXPECT_EQ(frame(a), (Rect{1000, 200, 600, 500}));
    EXPECT_EQ(frame(b), (Rect{100, 100, 800, 600}));
}

TEST_F(CommandTest, SwapRefusalsAreLoggedAndToldToTheUser) {
    const Window a = add_window("Alpha", {100, 100, 800, 600});
    desktop->activate(a);

    // Each refusal that the command itself can reach: a move that the system refuses although the
    // window's process is no higher than lattiro's.
    const Window stubborn = add_window("Stubborn", {1000, 100, 600, 500});
    hover(stubborn);
    desktop->fail("SetWindowPos", win::WinError::from_win32(5), 1, stubborn);
    EXPECT_EQ(hotkey(1), notice("Windows refused to move Stubborn"));
    EXPECT_EQ(messages().back(), fmt::format("swap refused: Refused({})", stubborn));
    EXPECT_EQ(frame(a), (Rect{100, 100, 800, 600})) << "the source has not moved";
    desktop->close_window(stubborn);

    const Window tool = add_window("Tool", {1000, 100, 600, 500}, u"C:\\Tools\\Tool.exe");
    app.config.ignore = {"TOOL.EXE"};
    hover(tool);
    EXPECT_EQ(hotkey(1), notice("that window is on the ignore list"));
    EXPECT_EQ(messages().back(), fmt::format("swap refused: Ignored({})", tool));
    app.config.ignore.clear();

    app.monitors.clear();
    EXPECT_EQ(hotkey(1), notice("that window has no geometry"));
    EXPECT_EQ(messages().back(), fmt::format("swap refused: NoGeometry({})", a));
    EXPECT_EQ(frame(tool), (Rect{1000, 100, 600, 500}));
}

// A window of a process that runs as administrator refuses every move of a program that does not
// (UIPI); each command says so, and the user hears of it once per window in a balloon.
TEST_F(CommandTest, AWindowOutOfReachIsRefusedByEveryCommandAndNamedOnce) {
    reset_user_notices();
    const Window mine = add_window("Notes", {100, 100, 800, 600});
    sim::WindowSpec elevated;
    elevated.title = u"Task Manager";
    elevated.frame = {1000, 100, 600, 500};
    elevated.process =
        desktop->add_process({u"C:\\Windows\\System32\\Taskmgr.exe", sim::Integrity::High, 1, false});
    const Window admin = desktop->add_window(elevated);
    const std::string told =
        "Task Manager runs as administrator; lattiro cannot move it. Start lattiro as administrator to arrange it.";

    // Swap with it as the target, then as the source; bands, maximize and the steps on it.
    desktop->activate(mine);
    hover(admin);
    EXPECT_EQ(hotkey(1), notice(told));
    desktop->activate(admin);
    hover(mine);
    EXPECT_EQ(hotkey(1), notice(told));
    hover(admin);
    for (const std::int32_t id : {4, 5, 6, 7, 10, 12, 20, 23}) {
        EXPECT_EQ(hotkey(id), notice(told)) << id;
    }
    EXPECT_EQ(frame(admin), (Rect{1000, 100, 600, 500}));
    EXPECT_EQ(frame(mine), (Rect{100, 100, 800, 600}));
    EXPECT_FALSE(desktop->info(admin)->maximized);
    EXPECT_EQ(held_user_notices(), std::vector<std::string>{told}) << "once per window";

    // Another such window is told of once again; lattiro run as administrator reaches them.
    elevated.title = u"Registry Editor";
    const Window regedit = desktop->add_window(elevated);
    hover(regedit);
    EXPECT_EQ(hotkey(4), notice("Registry Editor runs as administrator; lattiro cannot move it. Start lattiro "
                                "as administrator to arrange it."));
    EXPECT_EQ(held_user_notices().size(), 2u);
    sim::Desktop::ProcessScope as_admin(
        *desktop, desktop->add_process({u"C:\\Tools\\lattiro.exe", sim::Integrity::High, 1, false}));
    EXPECT_EQ(hotkey(4), flash({{16, 16, 936, 1008}}));
    EXPECT_EQ(frame(regedit), (Rect{16, 16, 936, 1008}));
    reset_user_notices();
}

TEST_F(CommandTest, AHungWindowIsRefusedWithoutWaitingForIt) {
    const Window a = add_window("Alpha", {100, 100, 800, 600});
    const Window b = add_window("Busy", {1000, 100, 600, 500});
    desktop->activate(a);
    hover(b);
    desktop->hang(b);
    // Should anything wait for it, the window recovers after a while and the time shows.
    std::promise<void> finished;
    std::thread recover([&, done = finished.get_future()] {
        done.wait_for(std::chrono::seconds(5));
        desktop->hang(b, false);
    });
    struct Case {
        std::int32_t id;
        Effects effects;
    };
    const Case cases[] = {
        {1, notice("nothing under the cursor")},  // swap onto it
        {7, Effects{}},                           // maximize: the foreground window instead
        {5, Effects{}},                           // band: likewise
    };
    const auto started = std::chrono::steady_clock::now();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        app.config.behaviour.flash_on_swap = false;
        EXPECT_EQ(hotkey(c.id), c.effects);
        EXPECT_EQ(frame(b), (Rect{1000, 100, 600, 500}));
    }
    desktop->activate(b);
    EXPECT_EQ(hotkey(11), Effects{}) << "a step of the hung foreground window";
    EXPECT_EQ(send(Event::DragStart{b}), Effects{}) << "its drag is left to the system";
    EXPECT_FALSE(win::drag_active());
    // Five checks of at most the short time-out each, far below the recovery.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
    EXPECT_EQ(frame(b), (Rect{1000, 100, 600, 500}));
    finished.set_value();
    recover.join();
}

TEST_F(CommandTest, SwapOntoItselfWithoutAFrameFlashesAnEmptyRectangle) {
    const Window w = add_window("Notes", {100, 100, 800, 600});
    desktop->activate(w);
    hover(w);
    desktop->fail_always("DwmGetWindowAttribute", win::WinError::from_hresult(0x80004001), w);
    desktop->fail_always("GetWindowRect", win::WinError::from_win32(1400), w);
    EXPECT_EQ(hotkey(1), flash({Rect{0, 0, 0, 0}}));
    EXPECT_EQ(messages(), hotkey_lines(1));
}

TEST(SwapNotice, OneTextPerRefusal) {
    sim::Desktop desktop;
    win::ApiScope scope(desktop);
    sim::WindowSpec spec;
    spec.title = u"Console";
    const Window w = desktop.add_window(spec);
    EXPECT_EQ(swap_notice(win::SwapError::NotManageable{w}), "that window cannot be moved");
    EXPECT_EQ(swap_notice(win::SwapError::Refused{w}), "Windows refused to move Console");
    EXPECT_EQ(swap_notice(win::SwapError::NoGeometry{w}), "that window has no geometry");
    EXPECT_EQ(swap_notice(win::SwapError::Ignored{w}), "that window is on the ignore list");
}

class TwoMonitorCommandTest : public CommandTest {
  protected:
    TwoMonitorCommandTest() : CommandTest({primary_monitor(), right_monitor()}) {}
};

TEST_F(TwoMonitorCommandTest, SwapMovesBothAndTheCursorAndFocusFollow) {
    const Window a = add_window("Alpha", {1920, 0, 1280, 1024});
    const Window b = add_window("Beta", {100, 100, 800, 600});
    desktop->activate(a);
    hover(b);

    EXPECT_EQ(hotkey(1), flash({{100, 100, 800, 600}, {1920, 0, 1280, 1024}}));
    EXPECT_EQ(frame(a), (Rect{100, 100, 800, 600}));
    EXPECT_EQ(frame(b), (Rect{1920, 0, 1280, 1024}));
    EXPECT_EQ(desktop->cursor(), (Point{2560, 512}));
    EXPECT_EQ(win::foreground_window(), b);
    EXPECT_EQ(messages(), (std::vector<std::string>{"hotkey 1", "swapped Alpha <-> Beta"}));
}

TEST_F(TwoMonitorCommandTest, SwapWithoutFollowersLeavesCursorAndFocus) {
    const Window a = add_window("Alpha", {1920, 0, 1280, 1024});
    const Window b = add_window("Beta", {100, 100, 800, 600});
    app.config.behaviour = {
        .flash_on_swap = false, .cursor_follows_swap = false, .focus_follows_swap = false};
    desktop->activate(a);
    hover(b);
    const Point cursor = desktop->cursor();
    EXPECT_EQ(hotkey(1), Effects{});
    EXPECT_EQ(frame(b), (Rect{1920, 0, 1280, 1024}));
    EXPECT_EQ(desktop->cursor(), cursor);
    EXPECT_EQ(win::foreground_window(), a);
}

// The right display dropped out and came back with a new handle (DisplayPort across sleep); the watcher
// has not polled since.
TEST_F(TwoMonitorCommandTest, AMonitorBackWithANewHandleKeepsItsOwnWorkAreaAndGrid) {
    app.config.monitor_grid["\\\\.\\DISPLAY2"] = GridSpec{2, 2};
    desktop->remove_monitor(desktop->monitors()[1]);
    desktop->add_monitor(right_monitor());
    const Window w = add_window("Notes", {2020, 90, 700, 500});
    desktop->activate(w);
    hover(w);

    EXPECT_EQ(hotkey(4), flash({{1936, 16, 936, 1008}}));
    EXPECT_EQ(frame(w), (Rect{1936, 16, 936, 1008}));

    desktop->move_window(w, {2020, 90, 700, 500});
    EXPECT_EQ(hotkey(11), Effects{});
    EXPECT_EQ(frame(w), (Rect{2880, 0, 960, 520})) << "one cell of the monitor's own 2 x 2 grid";
}

// ---- bands ----

TEST_F(CommandTest, BandsOnANarrowAndAWideMonitor) {
    struct Case {
        Rect work;
        std::int32_t id;
        const char* side;
        Rect want;
    };
    const Case cases[] = {
        // Exactly 1920 wide counts as narrow: two columns, and the centre fills the work area less the
        // margin.
        {{0, 0, 1920, 1040}, 4, "Left", {16, 16, 936, 1008}},
        {{0, 0, 1920, 1040}, 5, "Center", {16, 16, 1888, 1008}},
        {{0, 0, 1920, 1040}, 6, "Right", {968, 16, 936, 1008}},
        {{0, 0, 2560, 1400}, 4, "Left", {16, 16, 616, 1368}},
        {{0, 0, 2560, 1400}, 5, "Center", {648, 16, 1264, 1368}},
        {{0, 0, 2560, 1400}, 6, "Right", {1928, 16, 616, 1368}},
    };
    const win::HMonitor monitor = desktop->monitors().at(0);
    const Window w = add_window("Notes", {100, 100, 800, 600});
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{} on {}", c.side, c.work));
        desktop->set_monitor_area(monitor, {c.work.x, c.work.y, c.work.w, c.work.h + 40});
        desktop->set_work_area(monitor, c.work);
        app.monitors = win::enumerate_monitors();
        desktop->move_window(w, {300, 300, 500, 400});
        hover(w);
        capture.clear();

        EXPECT_EQ(hotkey(c.id), flash({c.want}));
        EXPECT_EQ(frame(w), c.want);
        EXPECT_EQ(messages(),
                  (std::vector<std::string>{fmt::format("hotkey {}", c.id),
                                            fmt::format("{} band: Notes -> {}", c.side, c.want)}));
    }
}

TEST_F(CommandTest, BandRestoresAMaximizedWindowAndPicksTheForegroundWhenNothingIsUnderTheCursor) {
    add_desktop_background();
    const Window w = add_window("Notes", {100, 100, 800, 600});
    desktop->activate(w);
    desktop->maximize(w);
    desktop->move_pointer({1900, 1060});  // on the taskbar strip, over the background
    app.config.behaviour.flash_on_swap = false;
    EXPECT_EQ(hotkey(4), Effects{});
    EXPECT_FALSE(desktop->info(w)->maximized);
    EXPECT_EQ(frame(w), (Rect{16, 16, 936, 1008}));
}

TEST_F(CommandTest, RefusedBandMoveIsLoggedAndStillFlashed) {
    const Window w = add_window("Notes", {100, 100, 800, 600});
    hover(w);
    desktop->fail("SetWindowPos", win::WinError::from_win32(5), 1, w);
    EXPECT_EQ(hotkey(6), flash({{968, 16, 936, 1008}}));
    EXPECT_EQ(frame(w), (Rect{100, 100, 800, 600}));
    EXPECT_EQ(messages(), (std::vector<std::string>{
                              "hotkey 6",
                              "could not place Notes: " + win::WinError::from_win32(5).text(),
                              "Right band: Notes -> Rect { x: 968, y: 16, w: 936, h: 1008 }",
                          }));
}

TEST_F(CommandTest, BandAndMaximizeRefuseIgnoredWindowsAndNeedOne) {
    EXPECT_EQ(hotkey(5), notice("no window to place"));
    EXPECT_EQ(hotkey(7), notice("no window to maximize"));

    const Window w = add_window("Editor", {100, 100, 800, 600});
    app.config.ignore = {"EDITOR.exe"};
    hover(w);
    EXPECT_EQ(hotkey(6), notice("that window is on the ignore list"));
    EXPECT_EQ(hotkey(7), notice("that window is on the ignore list"));
    EXPECT_FALSE(desktop->info(w)->maximized);
    EXPECT_EQ(frame(w), (Rect{100, 100, 800, 600}));
}

TEST_F(CommandTest, BandWithoutAMonitorDoesNothing) {
    const Window w = add_window("Notes", {100, 100, 800, 600});
    hover(w);
    app.monitors.clear();
    EXPECT_EQ(hotkey(5), Effects{});
    EXPECT_EQ(frame(w), (Rect{100, 100, 800, 600}));
    EXPECT_EQ(messages(), hotkey_lines(5)) << "nothing reached the move, so no band line";
}

// ---- maximize or restore ----

TEST_F(CommandTest, FullscreenTogglesAndFlashesTheNewFrame) {
    const Window w = add_window("Notes", {100, 100, 800, 600});
    hover(w);

    const Effects maximized = hotkey(7);
    EXPECT_TRUE(desktop->info(w)->maximized);
    EXPECT_EQ(maximized, flash({frame(w)}));
    EXPECT_NE(frame(w), (Rect{100, 100, 800, 600}));

    app.config.behaviour.flash_on_swap = false;
    EXPECT_EQ(hotkey(7), Effects{});
    EXPECT_FALSE(desktop->info(w)->maximized);
    EXPECT_EQ(frame(w), (Rect{100, 100, 800, 600}));
    EXPECT_EQ(messages(),
              (std::vector<std::string>{"hotkey 7", "maximized Notes", "hotkey 7", "restored Notes"}));
}

TEST_F(CommandTest, FullscreenFlashesNothingWhenTheNewFrameCannotBeRead) {
    const Window w = add_window("Notes", {100, 100, 800, 600});
    hover(w);
    desktop->fail_always("DwmGetWindowAttribute", win::WinError::from_hresult(0x80004001), w);
    desktop->fail_always("GetWindowRect", win::WinError::from_win32(1400), w);
    EXPECT_EQ(hotkey(7), Effects{});
    EXPECT_TRUE(desktop->info(w)->maximized);
    EXPECT_EQ(messages(), (std::vector<std::string>{"hotkey 7", "maximized Notes"}));
}

// "Window Styles": WS_MAXIMIZEBOX, "the window has a maximize button". A window without one is not
// meant to fill the screen and is left as it is.
TEST_F(CommandTest, FullscreenLeavesAWindowWithoutAMaximizeBoxAsItIs) {
    sim::WindowSpec spec;
    spec.title = u"Minesweeper";
    spec.frame = {300, 200, 400, 500};
    spec.style = (win::ws_overlappedwindow & ~(win::ws_maximizebox | win::ws_thickframe)) | win::ws_visible;
    const Window w = desktop->add_window(spec);
    hover(w);
    EXPECT_EQ(hotkey(7), notice("Minesweeper cannot be maximized"));
    EXPECT_FALSE(desktop->info(w)->maximized);
    EXPECT_EQ(frame(w), (Rect{300, 200, 400, 500}));
    EXPECT_EQ(messages(), hotkey_lines(7));
}

// ---- one-cell steps ----

TEST_F(CommandTest, StepsSnapToTheGridAndMoveByOneCell) {
    struct Case {
        std::int32_t id;
        Rect want;
    };
    // The frame {100, 90, 700, 500} snaps to {160, 173, 640, 347} on the 12 x 6 grid (cells 160 x 173).
    const Case cases[] = {
        {10, {0, 173, 640, 347}},   {11, {320, 173, 640, 347}}, {12, {160, 0, 640, 347}},
        {13, {160, 346, 640, 347}}, {20, {160, 173, 800, 347}}, {21, {160, 173, 640, 520}},
        {22, {320, 173, 480, 347}}, {23, {160, 346, 640, 174}},
    };
    const Window w = add_window("Notes", {100, 90, 700, 500});
    desktop->activate(w);
    app.drag.alt_layout = true;  // the steps use the grid whatever the alternate-layout trigger says
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        desktop->move_window(w, {100, 90, 700, 500});
        EXPECT_EQ(hotkey(c.id), Effects{});
        EXPECT_EQ(frame(w), c.want);
    }
}

// A window whose minimum size is larger than its step's result is centred on it, and then kept within
// the work area: a nudge up at the top edge leaves its title bar on the screen.
TEST_F(CommandTest, StepsKeepALargerWindowWithinTheWorkArea) {
    sim::WindowSpec spec;
    spec.title = u"Chat";
    spec.frame = {160, 0, 800, 600};
    spec.min_frame = {800, 600};
    const Window w = desktop->add_window(spec);
    desktop->activate(w);
    struct Case {
        std::int32_t id;
        Rect from, want;
    };
    const Case cases[] = {
        // Nudge up at the top: the step gives {160, 0, 800, 520}, centred the window would be at y -40.
        {12, {160, 0, 800, 600}, {160, 0, 800, 600}},
        // Grow down at the bottom: the step is large enough for it.
        {21, {160, 500, 800, 540}, {160, 347, 800, 693}},
        // Shrink right at the right edge: {1280, 173, 640, 520}, centred it would reach past the edge.
        {22, {1120, 173, 800, 600}, {1120, 133, 800, 600}},
        // Nudge left at the left edge: {0, 173, 800, 520}, centred on it.
        {10, {0, 173, 800, 600}, {0, 133, 800, 600}},
    };
    for (const Case& c : cases) {
        desktop->move_window(w, c.from);
        hotkey(c.id);
        const Rect f = frame(w);
        EXPECT_GE(f.x, 0) << c.id;
        EXPECT_GE(f.y, 0) << c.id;
        EXPECT_LE(f.x + f.w, 1920) << c.id;
        EXPECT_LE(f.y + f.h, 1040) << c.id;
        EXPECT_EQ(f, c.want) << c.id;
    }
}

// A fixed dialog keeps its size for the bands and the steps alike.
TEST_F(CommandTest, BandsAndStepsMoveAFixedWindowKeepingItsSize) {
    sim::WindowSpec spec;
    spec.title = u"Settings";
    spec.frame = {300, 200, 400, 500};
    spec.style = (win::ws_overlappedwindow & ~win::ws_thickframe) | win::ws_visible;
    const Window w = desktop->add_window(spec);
    hover(w);
    EXPECT_EQ(hotkey(6), flash({{968, 16, 936, 1008}}));
    EXPECT_EQ(frame(w), (Rect{1236, 270, 400, 500})) << "centred in the right band";
    // Snapped to {1280, 346, 320, 347}, one cell right is {1440, 346, 320, 347}: centred on it.
    desktop->activate(w);
    EXPECT_EQ(hotkey(11), Effects{});
    EXPECT_EQ(frame(w), (Rect{1400, 270, 400, 500}));
}

TEST_F(CommandTest, NudgeAtTheRightEdgeDoesNothing) {
    const Window w = add_window("Notes", {1760, 173, 160, 173});  // cell 23, flush with the right edge
    desktop->activate(w);
    desktop->clear_calls();
    EXPECT_EQ(hotkey(11), Effects{});
    EXPECT_EQ(frame(w), (Rect{1760, 173, 160, 173}));
    EXPECT_EQ(desktop->count("SetWindowPos"), 0u);
    EXPECT_EQ(messages(), hotkey_lines(11));
}

TEST_F(CommandTest, StepsOnIgnoredWindowsDoNothingSilently) {
    const Window w = add_window("Editor", {100, 90, 700, 500});
    desktop->activate(w);
    app.config.ignore = {"editor.exe"};
    EXPECT_EQ(hotkey(20), Effects{});
    EXPECT_EQ(frame(w), (Rect{100, 90, 700, 500}));
    EXPECT_EQ(messages(), hotkey_lines(20));
}

TEST_F(CommandTest, StepsUseTheMonitorsOwnGridAndTheLastWindowSeen) {
    app.config.monitor_grid["\\\\.\\DISPLAY1"] = GridSpec{2, 2};
    const Window w = add_window("Notes", {100, 90, 700, 500});
    send(Event::Foreground{w});
    sim::WindowSpec tool;
    tool.ex_style = win::ws_ex_toolwindow;
    desktop->activate(desktop->add_window(tool));
    EXPECT_EQ(hotkey(11), Effects{});
    EXPECT_EQ(frame(w), (Rect{960, 0, 960, 520}));
}

// ---- panic ----

TEST_F(CommandTest, PanicResetCancelsTheDragAndEnumeratesAgain) {
    const Window w = add_window("Notes", {100, 100, 800, 600});
    send(Event::DragStart{w});
    pointer(240, 259);
    ASSERT_FALSE(input(win::token::mouse_rbutton, true).empty());
    win::set_drag_active(true);
    desktop->add_monitor(right_monitor());

    EXPECT_EQ(hotkey(2), hide());
    EXPECT_FALSE(win::drag_active());
    EXPECT_TRUE(app.drag.phase.is<DragPhase::Idle>());
    EXPECT_EQ(app.monitors.size(), 2u);
    EXPECT_EQ(messages(), (std::vector<std::string>{"hotkey 2", "panic reset"}));
    ASSERT_EQ(capture.records().back().level, log::Level::Warn);

    EXPECT_EQ(send(Event::DragEnd{}), Effects{});
    EXPECT_EQ(frame(w), (Rect{100, 100, 800, 600}));
    EXPECT_EQ(hotkey(2), Effects{}) << "nothing to cancel";
}

}  // namespace
}  // namespace lattiro::testing
