// Window inspection and frame-compensated placement against the simulated desktop.

#include "win/window.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/win/sim_fixture.hpp"

namespace lattiro::win {
namespace {

using sim::Size;
using sim::WindowSpec;
using test::SimTest;

using WindowTest = SimTest;

TEST_F(WindowTest, BothMovesCompensateTheInvisibleBorders) {
    const Window w = app({300, 300, 400, 300});
    ASSERT_EQ(invisible_borders(w), (InvisibleBorders{7, 0, 7, 7}));

    ASSERT_TRUE(move_window_to(w, {100, 100, 800, 600}, {0, 0, 1920, 1040}));
    EXPECT_EQ(desk.rect(w), (Rect{93, 100, 814, 607}));
    EXPECT_EQ(visible_frame(w), (Rect{100, 100, 800, 600}));

    ASSERT_TRUE(place_window_centred(w, {200, 150, 640, 480}));
    EXPECT_EQ(desk.rect(w), (Rect{193, 150, 654, 487}));
    EXPECT_EQ(visible_frame(w), (Rect{200, 150, 640, 480}));
    EXPECT_EQ(desk.count("SetWindowPos"), 2u) << "a window that fits is moved once";
}

TEST_F(WindowTest, AWindowWiderThanItsMinimumIsCentredOrRefitted) {
    WindowSpec spec;
    spec.min_frame = Size{900, 0};
    const Window centred = app({300, 300, 1000, 700}, spec);
    const Window fitted = app({300, 300, 1000, 700}, spec);

    ASSERT_TRUE(place_window_centred(centred, {500, 100, 800, 600}));
    EXPECT_EQ(visible_frame(centred), (Rect{450, 100, 900, 600}));

    ASSERT_TRUE(move_window_to(fitted, {0, 0, 800, 600}, {0, 0, 1920, 1040}));
    EXPECT_EQ(visible_frame(fitted), (Rect{0, 0, 900, 600}));
}

// A window that insists on a size larger than its cell (a minimum track size, "WM_GETMINMAXINFO
// message") is centred on the cell and then kept inside the work area of the monitor holding the cell,
// so that its title bar stays within reach.
TEST_F(WindowTest, ALargerWindowStaysWithinTheWorkAreaAtEveryEdgeAndCorner) {
    struct Case {
        const char* what;
        Rect cell, frame;
    };
    // Cells of the 12 x 6 grid over {0, 0, 1920, 1040}; the window is at least 800 x 600.
    const Case cases[] = {
        {"top-left", {0, 0, 160, 173}, {0, 0, 800, 600}},
        {"top-right", {1760, 0, 160, 173}, {1120, 0, 800, 600}},
        {"bottom-left", {0, 866, 160, 174}, {0, 440, 800, 600}},
        {"bottom-right", {1760, 866, 160, 174}, {1120, 440, 800, 600}},
        {"top edge", {800, 0, 160, 173}, {480, 0, 800, 600}},
        {"left edge", {0, 346, 160, 174}, {0, 133, 800, 600}},
        {"right edge", {1760, 346, 160, 174}, {1120, 133, 800, 600}},
        {"bottom edge", {800, 866, 160, 174}, {480, 440, 800, 600}},
        {"middle: centred", {800, 346, 160, 174}, {480, 133, 800, 600}},
    };
    WindowSpec spec;
    spec.min_frame = Size{800, 600};
    for (const Case& c : cases) {
        const Window w = app({300, 300, 800, 600}, spec);
        ASSERT_TRUE(place_window_centred(w, c.cell)) << c.what;
        EXPECT_EQ(visible_frame(w), c.frame) << c.what;
    }
    // Larger than the work area itself: at its top-left.
    spec.min_frame = Size{2400, 1200};
    const Window huge = app({0, 0, 2400, 1200}, spec);
    ASSERT_TRUE(place_window_centred(huge, {1760, 866, 160, 174}));
    EXPECT_EQ(visible_frame(huge), (Rect{0, 0, 2400, 1200}));
}

TEST(WindowReach, ALargerWindowStaysOnTheMonitorThatHoldsItsCell) {
    sim::Desktop desk({{u"\\\\.\\DISPLAY1", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96, true},
                       {u"\\\\.\\DISPLAY2", {1920, 0, 1280, 1024}, {1920, 0, 1280, 984}, 96, false}});
    ApiScope scope(desk);
    WindowSpec spec;
    spec.min_frame = Size{800, 600};
    struct Case {
        const char* what;
        Rect cell, frame;
    };
    const Case cases[] = {
        // The left monitor's last column: centred it would reach 320 pixels into the right monitor.
        {"last column of the left monitor", {1760, 433, 160, 174}, {1120, 220, 800, 600}},
        // The right monitor's first cell: centred it would start on the left monitor and above the top.
        {"first cell of the right monitor", {1920, 0, 106, 164}, {1920, 0, 800, 600}},
        {"last cell of the right monitor", {3094, 820, 106, 164}, {2400, 384, 800, 600}},
    };
    for (const Case& c : cases) {
        spec.frame = {300, 300, 800, 600};
        const Window w = desk.add_window(spec);
        ASSERT_TRUE(place_window_centred(w, c.cell)) << c.what;
        EXPECT_EQ(desk.frame(w), c.frame) << c.what;
    }
}

// "Window Styles": WS_THICKFRAME, "the window has a sizing border"; a window without it is one the user
// cannot resize, unless it draws its own frame and answers the sizing codes of "WM_NCHITTEST message" on
// it. A fixed window keeps its size, centred on the target and kept inside the work area.
TEST_F(WindowTest, AWindowTheUserCannotResizeKeepsItsSize) {
    WindowSpec fixed;
    fixed.style = (ws_overlappedwindow & ~(ws_thickframe | ws_maximizebox)) | ws_visible;
    fixed.borders = {};
    WindowSpec own_frame;
    own_frame.style = ws_popup | ws_visible;
    own_frame.borders = {};
    own_frame.own_frame_sizing = true;

    const Window dialog = app({300, 300, 400, 500}, fixed);
    const Window editor = app({300, 300, 400, 500}, own_frame);
    EXPECT_FALSE(is_resizable(dialog));
    EXPECT_TRUE(is_resizable(editor));
    EXPECT_TRUE(is_resizable(app({0, 0, 400, 500})));

    ASSERT_TRUE(place_window_centred(dialog, {800, 346, 160, 174}));
    EXPECT_EQ(desk.frame(dialog), (Rect{680, 183, 400, 500})) << "centred on the cell";
    ASSERT_TRUE(place_window_centred(dialog, {1760, 0, 160, 173}));
    EXPECT_EQ(desk.frame(dialog), (Rect{1520, 0, 400, 500})) << "and within the work area";
    ASSERT_TRUE(move_window_to(dialog, {968, 16, 936, 1008}, {0, 0, 1920, 1040}));
    EXPECT_EQ(desk.frame(dialog), (Rect{1236, 270, 400, 500})) << "a band centres it too";

    ASSERT_TRUE(place_window_centred(editor, {800, 346, 160, 174}));
    EXPECT_EQ(desk.frame(editor), (Rect{800, 346, 160, 174})) << "its own frame sizes";

    desk.use_virtual_time(true);
    desk.hang(dialog);
    desk.advance_time(std::chrono::seconds(6));
    EXPECT_TRUE(is_resizable(dialog)) << "a window that does not answer is taken as before";
    desk.hang(dialog, false);
}

// The integrity level comes from each process's token ("OpenProcessToken function", "GetTokenInformation
// function", TokenIntegrityLevel); a token of another account stays closed, and then a move that changes
// nothing tells.
TEST_F(WindowTest, AWindowOfAHigherIntegrityLevelIsOutOfReach) {
    struct Case {
        sim::Integrity level;
        std::uint32_t session;
        bool out_of_reach;
        bool probed;
    };
    const Case cases[] = {
        {sim::Integrity::Low, 1, false, false},
        {sim::Integrity::Medium, 1, false, false},
        {sim::Integrity::High, 1, true, false},
        {sim::Integrity::System, 1, true, true},
        {sim::Integrity::Medium, 2, false, true},
    };
    for (const Case& c : cases) {
        sim::ProcessSpec process;
        process.integrity = c.level;
        process.session = c.session;
        WindowSpec spec;
        spec.process = desk.add_process(process);
        const Window w = app({100, 100, 800, 600}, spec);
        desk.clear_calls();
        EXPECT_EQ(is_out_of_reach(w), c.out_of_reach) << static_cast<int>(c.level) << " " << c.session;
        EXPECT_EQ(desk.count("SetWindowPos"), c.probed ? 1u : 0u) << static_cast<int>(c.level);
        EXPECT_EQ(desk.count("OpenProcessToken"), 2u);
        EXPECT_EQ(desk.count("CloseHandle"), c.probed ? 2u : 3u) << "every handle opened is closed";
    }
    // Run as administrator, lattiro reaches an elevated window.
    sim::ProcessSpec elevated;
    elevated.integrity = sim::Integrity::High;
    WindowSpec spec;
    spec.process = desk.add_process(elevated);
    const Window admin = app({100, 100, 800, 600}, spec);
    sim::Desktop::ProcessScope as_admin(desk, desk.add_process(elevated));
    EXPECT_FALSE(is_out_of_reach(admin));
}

TEST_F(WindowTest, OnlyAWindowMoreThanTwoPixelsLargerIsMovedAgain) {
    struct Case {
        Size min;
        std::optional<Size> max;
        std::size_t moves;
        Rect frame;
    };
    const Rect target{100, 100, 800, 600};
    const Case cases[] = {
        {{802, 602}, {}, 1, {100, 100, 802, 602}},
        {{803, 600}, {}, 2, {99, 100, 803, 600}},
        {{800, 603}, {}, 2, {100, 99, 800, 603}},
        // 3 pixels too wide and 100 pixels short: centred on both axes.
        {{803, 0}, Size{803, 500}, 2, {99, 150, 803, 500}},
        // Odd differences truncate toward zero.
        {{805, 0}, Size{805, 600}, 2, {98, 100, 805, 600}},
        {{0, 610}, Size{795, 610}, 2, {102, 95, 795, 610}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "min " << c.min.w << "x" << c.min.h);
        WindowSpec spec;
        spec.min_frame = c.min;
        spec.max_frame = c.max;
        const Window w = app({0, 0, 900, 700}, spec);
        desk.clear_calls();
        ASSERT_TRUE(place_window_centred(w, target));
        EXPECT_EQ(desk.count("SetWindowPos"), c.moves);
        EXPECT_EQ(visible_frame(w), c.frame);
    }
}

TEST_F(WindowTest, OnlyTheFirstMoveCanFail) {
    WindowSpec spec;
    spec.min_frame = Size{900, 0};
    const Window w = app({300, 300, 1000, 700}, spec);

    desk.fail("SetWindowPos", WinError::from_win32(error_access_denied));
    const Status first = place_window_centred(w, {0, 0, 800, 600});
    ASSERT_FALSE(first);
    EXPECT_EQ(first.error(), WinError::from_win32(error_access_denied));
    EXPECT_EQ(visible_frame(w), (Rect{300, 300, 1000, 700})) << "untouched";

    // The second move fails: the call still succeeds, the window stays where the first move put it.
    desk.on_call("SetWindowPos", 1, [&] { desk.fail("SetWindowPos", WinError::from_win32(5)); });
    EXPECT_TRUE(place_window_centred(w, {0, 0, 800, 600}));
    EXPECT_EQ(visible_frame(w), (Rect{0, 0, 900, 600}));
}

TEST_F(WindowTest, FrameFallsBackToTheWindowRectangleAndMarginsToZero) {
    WindowSpec spec;
    spec.composited = false;  // DwmGetWindowAttribute says E_NOTIMPL, as under Wine
    const Window w = app({100, 100, 800, 600}, spec);
    EXPECT_EQ(visible_frame(w), (Rect{93, 100, 814, 607}));
    EXPECT_EQ(invisible_borders(w), InvisibleBorders{});

    desk.close_window(w);
    EXPECT_EQ(visible_frame(w), std::nullopt);
    EXPECT_EQ(invisible_borders(w), InvisibleBorders{});
    EXPECT_FALSE(place_window_centred(w, {0, 0, 10, 10})) << "a gone window fails at the first move";
}

TEST_F(WindowTest, ManageableWindowsAreVisibleUncloakedTopLevelApplicationWindows) {
    const Window owner = app({0, 0, 400, 300});
    struct Case {
        const char* what;
        WindowSpec spec;
        bool manageable;
    };
    auto with = [](auto change) {
        WindowSpec s;
        change(s);
        return s;
    };
    const Case cases[] = {
        {"ordinary", {}, true},
        {"taskbar", with([](WindowSpec& s) { s.class_name = u"Shell_TrayWnd"; }), false},
        {"desktop", with([](WindowSpec& s) { s.class_name = u"Progman"; }), false},
        {"desktop worker", with([](WindowSpec& s) { s.class_name = u"WorkerW"; }), false},
        {"core window", with([](WindowSpec& s) { s.class_name = u"Windows.UI.Core.CoreWindow"; }), false},
        {"lower-case progman", with([](WindowSpec& s) { s.class_name = u"progman"; }), true},
        {"cloaked", with([](WindowSpec& s) { s.cloaked = 2; }), false},
        {"cloak unreadable", with([](WindowSpec& s) { s.composited = false; }), true},
        {"minimized", with([](WindowSpec& s) { s.minimized = true; }), false},
        {"hidden", with([](WindowSpec& s) { s.style &= ~ws_visible; }), false},
        {"tool window", with([](WindowSpec& s) { s.ex_style = ws_ex_toolwindow; }), false},
        {"never activates", with([](WindowSpec& s) { s.ex_style = ws_ex_noactivate; }), false},
        {"child", with([&](WindowSpec& s) {
             s.parent = owner;
             s.style |= ws_child;
         }),
         false},
        {"owned", with([&](WindowSpec& s) { s.owner = owner; }), false},
        {"owned app window", with([&](WindowSpec& s) {
             s.owner = owner;
             s.ex_style = ws_ex_appwindow;
         }),
         true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_manageable(desk.add_window(c.spec)), c.manageable) << c.what;
    }
    const Window closed = app({0, 0, 100, 100});
    desk.close_window(closed);
    EXPECT_FALSE(is_manageable(closed));
}

TEST_F(WindowTest, ExeNameIsTheLowerCasedFileNameOfTheImage) {
    struct Case {
        std::u16string image;
        std::optional<std::string> name;
    };
    const Case cases[] = {
        {u"C:\\Program Files\\App\\Tool.EXE", "tool.exe"},
        {u"C:/Tools/Mixed/ÄPP.Exe", "Äpp.exe"},  // only ASCII letters are lowered
        {u"bare.EXE", "bare.exe"},
        {u"C:\\x\\" + std::u16string(1, char16_t{0xD800}) + u"A.exe",
         "\xEF\xBF\xBD"
         "a.exe"},
        {u"C:\\" + std::u16string(255, u'a') + u".exe", std::nullopt},  // longer than the 260-unit buffer
    };
    for (const Case& c : cases) {
        WindowSpec spec;
        spec.image = c.image;
        EXPECT_EQ(exe_name(desk.add_window(spec)), c.name);
    }
    sim::ProcessSpec protected_process;
    protected_process.protected_process = true;
    WindowSpec spec;
    spec.process = desk.add_process(protected_process);
    EXPECT_EQ(exe_name(desk.add_window(spec)), std::nullopt);
    EXPECT_EQ(desk.open_handles(), 0u) << "every process handle is closed again";
}

TEST_F(WindowTest, TitlesAndClassNamesStopAt255Units) {
    WindowSpec spec;
    spec.title = std::u16string(300, u'x');
    spec.class_name = std::u16string(256, u'c');
    const Window w = desk.add_window(spec);
    EXPECT_EQ(window_title(w), std::string(255, 'x'));
    EXPECT_EQ(class_name(w), std::string(255, 'c'));
    desk.close_window(w);
    EXPECT_EQ(window_title(w), "");
}

TEST_F(WindowTest, RootUnderTheCursorIsTheTopLevelWindowOfTheChildThere) {
    const Window parent = app({0, 0, 800, 600});
    WindowSpec child;
    child.parent = parent;
    child.style = ws_child | ws_visible;
    child.borders = {0, 0, 0, 0};
    child.frame = {200, 200, 100, 100};
    desk.add_window(child);

    ASSERT_TRUE(desk.SetCursorPos(250, 250));
    EXPECT_EQ(root_under_cursor(), parent);

    // An unreadable cursor counts as (0, 0), where another window lies.
    const Window corner = app({7, 0, 50, 50});
    desk.fail("GetCursorPos", WinError::from_win32(5));
    EXPECT_EQ(root_under_cursor(), corner);
}

TEST_F(WindowTest, CapturedStateTakesTheRestoreRectangleShrunkByTheBorders) {
    const Window normal = app({100, 100, 800, 600});
    EXPECT_EQ(window_state(normal), (WindowState{Rect{100, 100, 800, 600}, Rect{100, 100, 800, 600}, false}));

    WindowSpec spec;
    spec.maximized = true;
    const Window big = app({300, 200, 640, 480}, spec);
    const auto state = window_state(big);
    ASSERT_TRUE(state);
    EXPECT_TRUE(state->maximized);
    EXPECT_EQ(state->visible, (Rect{0, 0, 1920, 1040}));
    EXPECT_EQ(state->restore, (Rect{300, 200, 640, 480}));

    desk.fail("GetWindowPlacement", WinError::from_win32(5));
    EXPECT_EQ(window_state(big)->restore, (Rect{0, 0, 1920, 1040})) << "falls back to the visible frame";
}

TEST(WindowPlacement, TheRestoreRectangleIsInScreenCoordinatesWhereverTheTaskbarIs) {
    struct Case {
        const char* taskbar;
        Rect work;
    };
    const Case cases[] = {
        {"bottom", {0, 0, 1920, 1040}},
        {"top", {0, 40, 1920, 1040}},
        {"left", {62, 0, 1858, 1080}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.taskbar);
        sim::MonitorSpec monitor;
        monitor.work = c.work;
        sim::Desktop desk({monitor});
        ApiScope scope(desk);
        WindowSpec spec;
        spec.frame = {300, 200, 640, 480};
        const Window restored = desk.add_window(spec);
        spec.ex_style = ws_ex_toolwindow;
        const Window tool = desk.add_window(spec);
        spec.ex_style = 0;
        spec.maximized = true;
        const Window big = desk.add_window(spec);

        EXPECT_EQ(window_state(restored)->restore, (Rect{300, 200, 640, 480}));
        EXPECT_EQ(window_state(tool)->restore, (Rect{300, 200, 640, 480}));
        const auto state = window_state(big);
        ASSERT_TRUE(state);
        EXPECT_EQ(state->visible, c.work) << "a maximized frame is the work area";
        EXPECT_EQ(state->restore, (Rect{300, 200, 640, 480})) << "the restored frame, not the maximized margins";
        restore_window(big);
        EXPECT_EQ(visible_frame(big), state->restore);
    }
}

TEST(WindowDpi, AMoveOntoAMonitorOfAnotherDpiLandsOnTheTarget) {
    sim::MonitorSpec left;
    sim::MonitorSpec right;
    right.device = u"\\\\.\\DISPLAY2";
    right.area = {1920, 0, 2880, 1620};
    right.work = {1920, 0, 2880, 1580};
    right.dpi = 144;
    sim::Desktop desk({left, right});
    ApiScope scope(desk);
    WindowSpec spec;
    spec.per_monitor_aware = true;
    spec.frame = {100, 100, 800, 600};
    const Window w = desk.add_window(spec);
    ASSERT_EQ(invisible_borders(w), (InvisibleBorders{7, 0, 7, 7}));

    const Rect on_right{2000, 100, 1200, 900};
    ASSERT_TRUE(place_window_centred(w, on_right));
    EXPECT_EQ(visible_frame(w), on_right) << "not 1.5 times too large";
    EXPECT_EQ(invisible_borders(w), (InvisibleBorders{11, 0, 11, 11})) << "the borders of 144 DPI";

    const Rect back{100, 100, 800, 600};
    ASSERT_TRUE(move_window_to(w, back, {0, 0, 1920, 1040}));
    EXPECT_EQ(visible_frame(w), back) << "not two thirds too small";
    EXPECT_EQ(invisible_borders(w), (InvisibleBorders{7, 0, 7, 7}));

    const Rect beside{200, 150, 640, 480};
    desk.clear_calls();
    ASSERT_TRUE(place_window_centred(w, beside));
    EXPECT_EQ(visible_frame(w), beside);
    EXPECT_EQ(desk.count("SetWindowPos"), 1u) << "on the same DPI one move is enough";
}

TEST_F(WindowTest, AHungWindowIsNotManageableAndNothingWaitsForIt) {
    const Window w = app({100, 100, 800, 600});
    ASSERT_TRUE(is_manageable(w));
    desk.hang(w);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(is_manageable(w)) << "just hung: the short time-out tells";
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));

    desk.use_virtual_time(true);
    desk.hang(w, false);
    desk.hang(w);
    desk.advance_time(std::chrono::seconds(6));
    desk.clear_calls();
    EXPECT_FALSE(is_manageable(w));
    EXPECT_EQ(desk.count("SendMessageTimeoutW"), 0u) << "reported not responding: no wait at all";

    desk.hang(w, false);
    EXPECT_TRUE(is_manageable(w));
}

TEST_F(WindowTest, ForceForegroundAttachesToTheForegroundThreadAndDetachesAgain) {
    const Window current = app({0, 0, 400, 300});
    const Window wanted = app({500, 0, 400, 300});
    desk.activate(current);

    EXPECT_FALSE(set_foreground(wanted)) << "the foreground lock keeps a background thread out";
    force_foreground(wanted);
    EXPECT_EQ(foreground_window(), wanted);
    const std::uint32_t theirs = desk.info(current)->thread;
    EXPECT_FALSE(desk.input_attached(desk.current_thread(), theirs));
    EXPECT_EQ(desk.count("AttachThreadInput"), 2u);

    // The foreground window is on this thread: the plain call succeeds and nothing is attached.
    const Window ours = desk.create_window({});
    desk.activate(ours);
    desk.clear_calls();
    force_foreground(current);
    EXPECT_EQ(foreground_window(), current);
    EXPECT_EQ(desk.count("AttachThreadInput"), 0u);
}

TEST_F(WindowTest, RestoreAndMaximizeGoThroughShowWindow) {
    const Window w = app({100, 100, 800, 600});
    maximize_window(w);
    EXPECT_TRUE(is_maximized(w));
    EXPECT_EQ(visible_frame(w), (Rect{0, 0, 1920, 1040}));
    restore_window(w);
    EXPECT_FALSE(is_maximized(w));
    EXPECT_EQ(visible_frame(w), (Rect{100, 100, 800, 600}));
    // Both commands activate the window they show, as ShowWindow documents.
    EXPECT_EQ(foreground_root(), w);
}

}  // namespace
}  // namespace lattiro::win
