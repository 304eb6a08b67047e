// Drags as the user makes them, fed to App::on_event, with the window's frame read back from the desktop.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/app.hpp"
#include "app/notices.hpp"
#include "core/layout.hpp"
#include "tests/app/fixture.hpp"
#include "win/hooks.hpp"
#include "win/monitor.hpp"

namespace lattiro::testing {
namespace {

using win::Event;
namespace token = win::token;

// On the 12 x 6 grid over {0, 0, 1920, 1040}: cell 13 is {160, 173, 160, 173}, cell 40 {640, 520, 160, 173}.
constexpr Rect kCell13{160, 173, 160, 173};
// With 12 columns of 160 and six rows of about 173.3, cell n sits at column n % 12 and row n / 12.
// Cell 40 is column 4, row 3, so its corner is 640, 520.
constexpr Rect kCell40{640, 520, 160, 173};
// From cell 13's top-left corner (160, 173) to cell 40's bottom-right corner (800, 693), which
// gives 640 by 520.
constexpr Rect kSpan13To40{160, 173, 640, 520};
// The centres of the two cells, so small rounding in the row edges cannot move a point into a
// neighbouring cell.
constexpr Point kInCell13{240, 259};
constexpr Point kInCell40{720, 606};

class DragTest : public AppTest {};

// The highlight comes from the trigger, not from DragStart. highlight's arguments are the anchor,
// the cell under the pointer and the rectangle to show. Pressing gives no anchor, releasing fixes
// the anchor at 13, and later pointer moves stretch the span from that anchor.
TEST_F(DragTest, ResizeSpanFromAnchorCellToCellUnderPointer) {
    const Window w = add_window("Notes", {100, 100, 800, 600});

    EXPECT_EQ(send(Event::DragStart{w}), Effects{});
    EXPECT_EQ(app.last_window, w);
    EXPECT_EQ(pointer(kInCell13.x, kInCell13.y), Effects{});
    EXPECT_EQ(input(token::mouse_rbutton, true), highlight(std::nullopt, 13, kCell13));
    EXPECT_EQ(input(token::mouse_rbutton, false), highlight(13, 13, kCell13));
    EXPECT_EQ(pointer(kInCell40.x, kInCell40.y), highlight(13, 40, kSpan13To40));
    EXPECT_EQ(frame(w), (Rect{100, 100, 800, 600})) << "nothing moves before the drag ends";

    // Stands in for the hook, which raises the flag at the start of a move or size. DragEnd must
    // lower it again, or the hooks would keep swallowing triggers.
    win::set_drag_active(true);
    EXPECT_EQ(send(Event::DragEnd{}), hide());
    EXPECT_EQ(frame(w), kSpan13To40);
    EXPECT_FALSE(win::drag_active());
    EXPECT_TRUE(app.drag.phase.is<DragPhase::Idle>());
}

TEST_F(DragTest, SpaceWorksLikeTheRightButton) {
    const Window w = add_window("Notes", {100, 100, 800, 600});
    send(Event::DragStart{w});
    pointer(kInCell40.x, kInCell40.y);
    // The key is never released, so no anchor is set, and the drop fills only the hovered cell 40.
    EXPECT_EQ(input(token::key_space, true), highlight(std::nullopt, 40, kCell40));
    // Auto-repeats of the held key change nothing.
    EXPECT_EQ(input(token::key_space, true), Effects{});
    EXPECT_EQ(send(Event::DragEnd{}), hide());
    EXPECT_EQ(frame(w), kCell40);
}

// In move mode the window keeps its own size rather than the cell's.
TEST_F(DragTest, MiddleButtonMoveKeepsTheSizeInsideTheWorkArea) {
    const Window w = add_window("Notes", {100, 100, 700, 500});
    send(Event::DragStart{w});
    // The cell is row 5, column 11, which is 174 high because the rows round to 0, 173, 346, 520,
    // 693, 866.
    pointer(1900, 1000);  // the last cell of the bottom row, {1760, 866, 160, 174}
    // The 700 by 500 frame at the cell's corner (1760, 866) would overflow, so it is pulled back
    // to 1920 − 700 = 1220 and 1040 − 500 = 540.
    const Rect pulled_in{1220, 540, 700, 500};
    EXPECT_EQ(input(token::mouse_mbutton, true), highlight(std::nullopt, 71, pulled_in));
    // Left Ctrl is a move trigger too; in move mode no trigger changes the selection any more.
    EXPECT_EQ(input(token::key_lcontrol, true), Effects{});
    // Releasing a trigger that was never pressed only redraws the same move highlight.
    EXPECT_EQ(input(token::mouse_rbutton, false), highlight(std::nullopt, 71, pulled_in));
    pointer(250, 300);  // cell 13: the window's top-left corner goes to the cell's
    EXPECT_EQ(send(Event::DragEnd{}), hide());
    EXPECT_EQ(frame(w), (Rect{160, 173, 700, 500}));
}

// The last argument of highlight marks the zone layout. The zone index follows the pointer just as
// the cell index does.
TEST_F(DragTest, ShiftSwitchesToTheZonesAndBackMidDrag) {
    const Window w = add_window("Notes", {100, 100, 800, 600});
    send(Event::DragStart{w});
    pointer(kInCell13.x, kInCell13.y);
    EXPECT_EQ(input(token::mouse_rbutton, true), highlight(std::nullopt, 13, kCell13));

    // The default zones: {12, 12, 468, 1016}, {488, 12, 944, 1016}, {1440, 12, 468, 1016}.
    EXPECT_EQ(input(token::key_shift, true), highlight(std::nullopt, 0, {12, 12, 468, 1016}, true));
    EXPECT_EQ(pointer(1000, 500), highlight(std::nullopt, 1, {488, 12, 944, 1016}, true));
    // Back on the grid, (1000, 500) is column 1000 / 160 = 6 and row 500 / 173.3 = 2, so the cell
    // is 2 × 12 + 6 = 30.
    EXPECT_EQ(input(token::key_shift, false), highlight(std::nullopt, 30, {960, 346, 160, 174}));
    EXPECT_EQ(input(token::key_shift, true), highlight(std::nullopt, 1, {488, 12, 944, 1016}, true));

    EXPECT_EQ(send(Event::DragEnd{}), hide());
    EXPECT_EQ(frame(w), (Rect{488, 12, 944, 1016}));
}

TEST_F(DragTest, DragWithoutTriggerLeavesTheWindowWhereTheSystemPutIt) {
    const Window w = add_window("Notes", {100, 100, 800, 600});
    send(Event::DragStart{w});
    pointer(kInCell40.x, kInCell40.y);
    // A token that no binding list names leaves the drag Armed, so nothing is drawn and nothing
    // will be placed.
    EXPECT_EQ(input(token::key_alt, true), Effects{}) << "a token in no list";
    EXPECT_TRUE(app.drag.phase.is<DragPhase::Armed>());
    desktop->move_window(w, {300, 300, 800, 600});  // the system's own move loop
    desktop->clear_calls();
    // An Armed drag ends without a SetWindowPos call, so the system's own move stands.
    EXPECT_EQ(send(Event::DragEnd{}), Effects{});
    EXPECT_EQ(frame(w), (Rect{300, 300, 800, 600}));
    EXPECT_EQ(desktop->count("SetWindowPos"), 0u);
}

// Each case drives one refused window through a whole drag. The ignore entry differs from the
// image name only in letter case, so the match ignores case.
TEST_F(DragTest, RefusedDragsAreLeftToTheSystem) {
    struct Case {
        const char* name;
        bool manageable;
        bool ignored;
        bool flag_cleared;
    };
    const Case cases[] = {
        {"tool window", false, false, true},
        {"ignored program", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new known window is added on each pass. The test checks that a refused drag never
        // overwrites last_window with the refused one.
        const Window known = add_window("Known", {0, 0, 400, 400});
        app.last_window = known;
        sim::WindowSpec spec;
        spec.image = u"C:\\Tools\\Grabber.EXE";
        spec.title = u"Grabber";
        if (!c.manageable) spec.ex_style = win::ws_ex_toolwindow;
        const Window w = desktop->add_window(spec);
        app.config.ignore = c.ignored ? std::vector<std::string>{"grabber.exe"} : std::vector<std::string>{};

        win::set_drag_active(true);  // as the hook sets it at the move/size start
        EXPECT_EQ(send(Event::DragStart{w}), Effects{});
        // Both cases clear the flag, so the hooks stop swallowing triggers for a drag that lattiro
        // will not place.
        EXPECT_EQ(win::drag_active(), !c.flag_cleared);
        EXPECT_EQ(app.last_window, known);
        EXPECT_TRUE(app.drag.phase.is<DragPhase::Idle>());
        pointer(kInCell13.x, kInCell13.y);
        EXPECT_EQ(input(token::mouse_rbutton, true), Effects{});
        EXPECT_EQ(send(Event::DragEnd{}), Effects{});
        EXPECT_EQ(frame(w), (Rect{100, 100, 800, 600}));
    }
}

// A window of a process that runs as administrator refuses every move (UIPI): its drag is left to the
// system before the grid shows, the hooks swallow no trigger for it, and the user hears why once.
TEST_F(DragTest, AWindowOutOfReachIsRefusedBeforeTheGridShowsAndNamedOnce) {
    // The held notices persist across drags, so they are emptied before the once-per-window count
    // is checked.
    reset_user_notices();
    sim::WindowSpec spec;
    spec.title = u"Task Manager";
    spec.process =
        desktop->add_process({u"C:\\Windows\\System32\\Taskmgr.exe", sim::Integrity::High, 1, false});
    const Window w = desktop->add_window(spec);
    const std::string told =
        "Task Manager runs as administrator; lattiro cannot move it. Start lattiro as administrator to arrange it.";
    for (int drag = 0; drag < 2; ++drag) {
        win::set_drag_active(true);  // as the hook sets it at the move/size start
        // Every refused drag returns the notice as an effect. Only the held list below, for the
        // balloon, records it a single time.
        EXPECT_EQ(send(Event::DragStart{w}), notice(told));
        EXPECT_FALSE(win::drag_active()) << "the right button is not swallowed";
        EXPECT_TRUE(app.drag.phase.is<DragPhase::Idle>());
        pointer(kInCell13.x, kInCell13.y);
        EXPECT_EQ(input(token::mouse_rbutton, true), Effects{}) << "no grid";
        EXPECT_EQ(send(Event::DragEnd{}), Effects{});
    }
    EXPECT_EQ(held_user_notices(), std::vector<std::string>{told}) << "once per window in a session";
    EXPECT_EQ(frame(w), (Rect{100, 100, 800, 600}));
    // Empties the list again so that later tests in the same process start without this window's
    // notice.
    reset_user_notices();
}

// A window whose minimum size is larger than the cell is centred on it, then kept in the work area: on
// the top-right cell its title bar stays on the screen.
TEST_F(DragTest, ALargerWindowDroppedOnTheTopRightCellStaysWithinReach) {
    sim::WindowSpec spec;
    spec.title = u"Chat";
    spec.min_frame = {800, 600};
    const Window w = desktop->add_window(spec);
    send(Event::DragStart{w});
    pointer(1900, 10);
    // On the top-right cell, the frame centred on the cell centre (1840, 86) would be at x 1440, y
    // −213. Keeping it in the work area gives x 1920 − 800 = 1120 and y 0.
    EXPECT_EQ(input(token::mouse_rbutton, true), highlight(std::nullopt, 11, {1760, 0, 160, 173}));
    EXPECT_EQ(send(Event::DragEnd{}), hide());
    EXPECT_EQ(frame(w), (Rect{1120, 0, 800, 600}));
}

// When neither DWM nor GetWindowRect yields a frame, the drag is ignored before it can start.
TEST_F(DragTest, DragOfAWindowWithoutFrameChangesNothing) {
    const Window known = add_window("Known", {0, 0, 400, 400});
    app.last_window = known;
    const Window w = add_window("Frameless", {100, 100, 800, 600});
    desktop->fail_always("DwmGetWindowAttribute", win::WinError::from_hresult(0x80004001), w);
    desktop->fail_always("GetWindowRect", win::WinError::from_win32(1400), w);

    win::set_drag_active(true);
    EXPECT_EQ(send(Event::DragStart{w}), Effects{});
    // Unlike a refused window, this case leaves the hook's flag raised.
    EXPECT_TRUE(win::drag_active()) << "the flag is left to the hooks";
    EXPECT_EQ(app.last_window, known);
    EXPECT_TRUE(app.drag.phase.is<DragPhase::Idle>());
}

TEST_F(DragTest, ForegroundRemembersOnlyManageableWindows) {
    const Window w = add_window("Notes", {100, 100, 800, 600});
    send(Event::Foreground{w});
    EXPECT_EQ(app.last_window, w);

    sim::WindowSpec tool;
    tool.ex_style = win::ws_ex_toolwindow;
    const Window palette = desktop->add_window(tool);
    // A tool window that comes to the foreground leaves last_window on the last manageable window.
    EXPECT_EQ(send(Event::Foreground{palette}), Effects{});
    EXPECT_EQ(app.last_window, w);
}

TEST_F(DragTest, DisplayChangeCancelsTheDragAndEnumeratesAgain) {
    const Window w = add_window("Notes", {100, 100, 800, 600});
    send(Event::DragStart{w});
    pointer(kInCell13.x, kInCell13.y);
    input(token::mouse_rbutton, true);

    desktop->add_monitor(right_monitor());
    // The display change hides the overlay and re-enumerates the monitors. It also cancels the
    // drag, so the DragEnd below moves nothing.
    EXPECT_EQ(send(Event::DisplayChanged{}), hide());
    ASSERT_EQ(app.monitors.size(), 2u);
    EXPECT_EQ(app.monitors[1].work, (Rect{1920, 0, 1920, 1040}));
    EXPECT_EQ(send(Event::DragEnd{}), Effects{});
    EXPECT_EQ(frame(w), (Rect{100, 100, 800, 600}));
}

TEST_F(DragTest, RefusedPlacementIsLoggedAndDropped) {
    const Window w = add_window("Notes", {100, 100, 800, 600});
    send(Event::DragStart{w});
    pointer(kInCell13.x, kInCell13.y);
    input(token::mouse_rbutton, true);
    // Only the next SetWindowPos on w fails, and it fails with access denied.
    desktop->fail("SetWindowPos", win::WinError::from_win32(5), 1, w);
    EXPECT_EQ(send(Event::DragEnd{}), hide());
    EXPECT_EQ(frame(w), (Rect{100, 100, 800, 600}));
    // The failure is logged, and the overlay is still hidden. Only the failure line appears,
    // because no hotkey line precedes a drag.
    EXPECT_EQ(messages(),
              (std::vector<std::string>{"could not place Notes: " + win::WinError::from_win32(5).text()}));
}

TEST_F(DragTest, MaximizedWindowIsRestoredBeforeItIsPlaced) {
    const Window w = add_window("Notes", {100, 100, 800, 600});
    send(Event::DragStart{w});
    pointer(kInCell13.x, kInCell13.y);
    input(token::mouse_rbutton, true);
    // The window is maximized after the selection is made. The drop has to restore it first, or
    // the placement would be lost.
    desktop->maximize(w);
    send(Event::DragEnd{});
    EXPECT_FALSE(desktop->info(w)->maximized);
    EXPECT_EQ(frame(w), kCell13);
}

// Windows restores a maximized window at the first move of its drag, after the drag's start; the start
// may reach lattiro before or after that move.
TEST_F(DragTest, AMaximizedWindowMovedKeepsItsRestoredSize) {
    enum class Order { TriggerBeforeTheFirstMove, TriggerAfterTheFirstMove, StartSeenAfterTheFirstMove };
    for (const Order order : {Order::TriggerBeforeTheFirstMove, Order::TriggerAfterTheFirstMove,
                              Order::StartSeenAfterTheFirstMove}) {
        SCOPED_TRACE(static_cast<int>(order));
        const Window w = add_window("Notes", {100, 100, 800, 600});
        desktop->maximize(w);
        // A maximized window fills the 1920 by 1040 work area.
        ASSERT_EQ(frame(w), (Rect{0, 0, 1920, 1040}));
        desktop->move_pointer({960, 10});  // on the caption
        pointer(960, 10);
        desktop->begin_move_size(w);
        const auto first_move = [&] {
            desktop->move_pointer({250, 300});
            ASSERT_FALSE(desktop->info(w)->maximized) << "the system restores at the first move";
            ASSERT_EQ(frame(w).w, 800);
            // The app sees the pointer only through pointer(), so each simulated system move is
            // reported to it separately.
            pointer(250, 300);
        };

        if (order == Order::StartSeenAfterTheFirstMove) first_move();
        send(Event::DragStart{w});
        if (order == Order::TriggerBeforeTheFirstMove) {
            // Before the first move the window is still maximized, but the highlight already uses
            // the restored 800 by 600 size. On cell 6, which is column 6 of row 0, that gives
            // {960, 0, 800, 600}.
            EXPECT_EQ(input(token::mouse_mbutton, true), highlight(std::nullopt, 6, {960, 0, 800, 600}));
            first_move();
        } else {
            if (order == Order::TriggerAfterTheFirstMove) first_move();
            // Once the pointer is at (250, 300), the restored size sits on cell 13's corner in
            // every order.
            EXPECT_EQ(input(token::mouse_mbutton, true), highlight(std::nullopt, 13, {160, 173, 800, 600}));
        }
        EXPECT_EQ(send(Event::DragEnd{}), hide());
        desktop->end_move_size(w);
        EXPECT_EQ(frame(w), (Rect{160, 173, 800, 600}));
        // Releases the held trigger and closes the window, so that the next order starts with no
        // trigger held and a new window.
        input(token::mouse_mbutton, false);
        desktop->close_window(w);
    }
}

TEST_F(DragTest, TokenInSeveralListsTakesTheAlternateLayoutFirstThenResize) {
    const Window w = add_window("Notes", {100, 100, 800, 600});
    // Space is now both a resize trigger and the alternate-layout trigger. The right button is
    // both a resize trigger and a move trigger.
    app.config.bindings.alt_layout = {"KEY_SPACE"};  // also a resize trigger by default
    app.config.bindings.move_.push_back("MOUSE_RBUTTON");
    send(Event::DragStart{w});
    pointer(kInCell13.x, kInCell13.y);
    // In both resize and move_: a resize trigger, so its release sets an anchor.
    EXPECT_EQ(input(token::mouse_rbutton, true), highlight(std::nullopt, 13, kCell13));
    EXPECT_EQ(input(token::mouse_rbutton, false), highlight(13, 13, kCell13));
    // Space switches the layout instead of dropping the anchor.
    EXPECT_EQ(input(token::key_space, true), highlight(13, 0, {}, true));
    EXPECT_EQ(input(token::key_space, false), highlight(13, 13, kCell13));
    EXPECT_EQ(send(Event::DragEnd{}), hide());
    EXPECT_EQ(frame(w), kCell13);
}

TEST_F(DragTest, WithoutMonitorsADragShowsNothingAndMovesNothing) {
    const Window w = add_window("Notes", {100, 100, 800, 600});
    app.monitors.clear();
    send(Event::DragStart{w});
    EXPECT_EQ(pointer(kInCell13.x, kInCell13.y), Effects{});
    EXPECT_EQ(input(token::mouse_rbutton, true), Effects{});
    // Even with no monitors the drag goes Active on monitor id 0. There is simply no layout to
    // show or place.
    ASSERT_TRUE(app.drag.phase.is<DragPhase::Active>());
    EXPECT_EQ(app.drag.phase.get_if<DragPhase::Active>()->monitor, MonitorId{0});
    EXPECT_EQ(send(Event::DragEnd{}), hide());
    EXPECT_EQ(frame(w), (Rect{100, 100, 800, 600}));
}

class TwoMonitorDragTest : public AppTest {
  protected:
    TwoMonitorDragTest() : AppTest({primary_monitor(), right_monitor()}) {}
};

TEST_F(TwoMonitorDragTest, SelectionFollowsThePointerUntilAnAnchorIsSet) {
    const Window w = add_window("Notes", {100, 100, 800, 600});
    send(Event::DragStart{w});
    pointer(2000, 500);
    const MonitorId right{1};
    // {1920, 0, 1920, 1040}: x 2000 is column 0, y 500 row 2.
    EXPECT_EQ(input(token::mouse_rbutton, true),
              highlight(std::nullopt, 24, {1920, 346, 160, 174}, false, right));
    // With no anchor yet, moving onto the primary monitor moves the selection there as well.
    EXPECT_EQ(pointer(100, 100), highlight(std::nullopt, 0, {0, 0, 160, 173}, false, MonitorId{0}));
    input(token::mouse_rbutton, false);
    // With an anchor the monitor stays; the pointer beyond it selects the nearest edge column.
    EXPECT_EQ(pointer(2000, 100), highlight(0, 11, {0, 0, 1920, 173}, false, MonitorId{0}));
    send(Event::DragEnd{});
    EXPECT_EQ(frame(w), (Rect{0, 0, 1920, 173}));
}

TEST_F(TwoMonitorDragTest, PerMonitorGridByDeviceName) {
    app.config.monitor_grid["\\\\.\\DISPLAY2"] = GridSpec{2, 2};
    const Window w = add_window("Notes", {100, 100, 800, 600});
    send(Event::DragStart{w});
    pointer(3000, 900);
    // On the 2 by 2 grid of 960 by 520 cells, (3000, 900) falls in column (3000 − 1920) / 960 = 1
    // and row 900 / 520 = 1, which is cell 3.
    EXPECT_EQ(input(token::key_space, true),
              highlight(std::nullopt, 3, {2880, 520, 960, 520}, false, MonitorId{1}));
    send(Event::DragEnd{});
    EXPECT_EQ(frame(w), (Rect{2880, 520, 960, 520}));
}

// The right display dropped out and came back with a new handle (DisplayPort across sleep); the watcher
// has not polled since.
TEST_F(TwoMonitorDragTest, AMonitorBackWithANewHandleKeepsItsOwnGridBeforeTheWatcherReports) {
    app.config.monitor_grid["\\\\.\\DISPLAY2"] = GridSpec{2, 2};
    desktop->remove_monitor(desktop->monitors()[1]);
    const win::HMonitor fresh = desktop->add_monitor(right_monitor());
    const Window w = add_window("Notes", {2000, 100, 800, 600});

    send(Event::DragStart{w});
    pointer(2000, 100);
    // The grid is found by device name, so the 2 by 2 grid applies although app.monitors still
    // holds the old handle.
    EXPECT_EQ(input(token::key_space, true),
              highlight(std::nullopt, 0, {1920, 0, 960, 520}, false, MonitorId{1}));
    EXPECT_EQ(pointer(3000, 900), highlight(std::nullopt, 3, {2880, 520, 960, 520}, false, MonitorId{1}));
    EXPECT_EQ(send(Event::DragEnd{}), hide());
    EXPECT_EQ(frame(w), (Rect{2880, 520, 960, 520}));
    ASSERT_EQ(app.monitors.size(), 2u);
    // By the end of the drag, the app's monitor list holds the new handle.
    EXPECT_EQ(app.monitors[1].handle, fresh);
}

// ---- the shared rules ----

TEST(LayoutForMonitor, GridByDeviceNameElseDefaultAndZonesWhenAlternate) {
    Config config = default_config();
    config.monitor_grid["\\\\.\\DISPLAY2"] = GridSpec{4, 2};
    std::vector<win::Monitor> monitors{{"\\\\.\\DISPLAY1", {0, 0, 1920, 1040}, MonitorId{0}, 96, 11},
                                       {"\\\\.\\DISPLAY2", {1920, 0, 1920, 1040}, MonitorId{1}, 96, 12}};
    const Layout default_grid = Grid{{12, 6}};
    const Layout zones = Zones{config.zones};

    // Monitor 0 has no grid entry of its own, so it gets the default 12 by 6 grid. An unknown id
    // or an empty monitor list also falls back to the default.
    EXPECT_EQ(layout_for_monitor(config, monitors, MonitorId{0}, false), default_grid);
    EXPECT_EQ(layout_for_monitor(config, monitors, MonitorId{1}, false), (Layout{Grid{{4, 2}}}));
    EXPECT_EQ(layout_for_monitor(config, monitors, MonitorId{7}, false), default_grid);
    EXPECT_EQ(layout_for_monitor(config, {}, MonitorId{1}, false), default_grid);
    // With the alternate layout on, the zones apply whatever the monitor and even with no
    // monitors.
    EXPECT_EQ(layout_for_monitor(config, monitors, MonitorId{1}, true), zones);
    EXPECT_EQ(layout_for_monitor(config, {}, MonitorId{0}, true), zones);
    // Zones that make no sense are clipped for the drag; with none usable left, the grid.
    config.zones.zones = {{-1, 0, 3, 1}, {0, 0, 0, 1}};
    // {-1, 0, 3, 1} is clipped to the unit square, and the zero-width zone is dropped.
    EXPECT_EQ(layout_for_monitor(config, monitors, MonitorId{0}, true),
              (Layout{Zones{{config.zones.name, {{0, 0, 1, 1}}, config.zones.gap, config.zones.margin}}}));
    config.zones.zones = {{0, 0, std::nanf(""), 1}, {2, 2, 1, 1}};
    // A NaN zone and a zone lying wholly outside the unit square leave nothing usable, so the
    // layout falls back to the grid.
    EXPECT_EQ(layout_for_monitor(config, monitors, MonitorId{0}, true), default_grid);
    config.zones.zones.clear();
    // With no zones, monitor 1 falls back to its own 4 by 2 grid rather than the default.
    EXPECT_EQ(layout_for_monitor(config, monitors, MonitorId{1}, true), (Layout{Grid{{4, 2}}}));
    // Keys match byte for byte.
    config.monitor_grid.clear();
    config.monitor_grid["\\\\.\\display2"] = GridSpec{4, 2};
    EXPECT_EQ(layout_for_monitor(config, monitors, MonitorId{1}, false), default_grid);
}

// mask is built only from mouse names in resize and move_. The cases give the right button 1, the
// middle button 2, X1 4 and X2 8. swallow_space is set only when KEY_SPACE is in resize or move_,
// never when it is only in alt_layout.
TEST(DragTriggerFlags, MouseMaskAndSpaceFromResizeAndMoveOnly) {
    struct Case {
        std::vector<std::string> resize, move_, alt_layout;
        std::uint32_t mask;
        bool swallow_space;
    };
    const Case cases[] = {
        {{"MOUSE_RBUTTON", "KEY_SPACE"}, {"MOUSE_MBUTTON", "KEY_LCONTROL"}, {"KEY_SHIFT"}, 3, true},
        {{"MOUSE_RBUTTON"}, {}, {"MOUSE_XBUTTON2", "KEY_SPACE"}, 1, false},
        {{"MOUSE_XBUTTON1"}, {"MOUSE_XBUTTON2", "KEY_SPACE"}, {}, 12, true},
        {{"mouse_rbutton", "Key_Space", "KEY_ALT"}, {}, {}, 0, false},
        {{}, {}, {}, 0, false},
    };
    sim::Desktop desktop;
    win::ApiScope scope(desktop);
    for (const Case& c : cases) {
        Config config = default_config();
        config.bindings.resize = c.resize;
        config.bindings.move_ = c.move_;
        config.bindings.alt_layout = c.alt_layout;
        // drag_triggers computes the value. drag_trigger_flags writes it to the hook flags that
        // trigger_mask and swallow_space read.
        EXPECT_EQ(drag_triggers(config), (DragTriggers{c.mask, c.swallow_space}));
        drag_trigger_flags(config);
        EXPECT_EQ(win::trigger_mask(), c.mask);
        EXPECT_EQ(win::swallow_space(), c.swallow_space);
    }
}

TEST_F(DragTest, IgnoreListMatchesTheExecutableInAsciiLowerCase) {
    // Matching compares the image's file name with each entry, ignoring ASCII case.
    const Window notepad = add_window("Untitled", {0, 0, 500, 500}, u"C:\\Windows\\notepad.exe");
    const std::vector<std::string> listed{"calc.exe", "Notepad.EXE"};
    EXPECT_TRUE(is_ignored(listed, notepad));
    // The whole name must match, so an entry without the extension or with a trailing space does
    // not match.
    EXPECT_FALSE(is_ignored(std::vector<std::string>{"notepad"}, notepad));
    EXPECT_FALSE(is_ignored(std::vector<std::string>{"NOTEPAD.EXE "}, notepad));

    desktop->clear_calls();
    EXPECT_FALSE(is_ignored({}, notepad));
    // An empty list returns before any process lookup.
    EXPECT_EQ(desktop->count("OpenProcess"), 0u) << "an empty list looks no process up";

    sim::WindowSpec guarded;
    guarded.process = desktop->add_process({u"C:\\Windows\\notepad.exe", sim::Integrity::Medium, 1, true});
    // This process was added with its last flag set, and its image name cannot be read. Such a
    // window counts as not ignored.
    EXPECT_FALSE(is_ignored(listed, desktop->add_window(guarded))) << "an unreadable name is never ignored";
}

TEST_F(DragTest, ApplyConfigSetsTheHookFlagsAndKeepsTheDrag) {
    const Window w = add_window("Notes", {100, 100, 800, 600});
    send(Event::DragStart{w});
    pointer(kInCell13.x, kInCell13.y);
    input(token::mouse_rbutton, true);

    Config next = default_config();
    next.grid = {2, 1};
    next.bindings.resize = {"MOUSE_XBUTTON1"};
    app.apply_config(next);
    // resize is now the X1 button only, giving 4. The default move_ list contributes the middle
    // button, giving 2. Neither list has space any more, so space is no longer swallowed.
    EXPECT_EQ(win::trigger_mask(), 4u | 2u);
    EXPECT_FALSE(win::swallow_space());
    EXPECT_EQ(app.config, next);
    EXPECT_EQ(app.monitors.size(), 1u);
    // The drag goes on, now on the new grid.
    EXPECT_EQ(pointer(1500, 500), highlight(std::nullopt, 1, {960, 0, 960, 1040}));
}

// Values that parse but make no sense (the file's values are not range-checked at reading) never
// place a window out of reach: the three band chords and a zone drop each leave it inside the work area
// with a positive size.
TEST_F(DragTest, ConfigValuesThatMakeNoSenseNeverPlaceAWindowOutOfReach) {
    const float nan = std::nanf("");
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        float left, center, right;
        std::vector<NormRect> zones;
    };
    const Case cases[] = {
        {"weights summing to zero, a zone three times the width", -0.25f, 0.5f, 0.25f, {{-1, 0, 3, 1}}},
        {"negative weights, a zone below the screen", -1, -1, -1, {{0, 2, 1, 1}}},
        {"NaN weight, NaN zone", nan, 0.5f, 0.25f, {{nan, 0, 0.5f, 1}}},
        {"infinite weight, zone of no width", inf, 0.5f, inf, {{0.5f, 0, 0, 1}}},
        {"all weights zero, a negative zone", 0, 0, 0, {{0.5f, 0.5f, -0.5f, -0.5f}}},
        {"huge weights, a zone from the far left", 3e38f, 3e38f, 3e38f, {{-1e30f, 0.25f, 1e30f, 0.5f}}},
    };
    const Rect work{0, 0, 1920, 1040};
    // Checks that the frame has a positive size and lies wholly within the single monitor's work
    // area.
    const auto inside = [&](const Rect& f) {
        return f.w > 0 && f.h > 0 && f.x >= work.x && f.y >= work.y && f.x + f.w <= work.x + work.w &&
               f.y + f.h <= work.y + work.h;
    };
    const Window w = add_window("Notes", {100, 100, 800, 600});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app.config.bands.left = c.left;
        app.config.bands.center = c.center;
        app.config.bands.right = c.right;
        app.config.zones.zones = c.zones;
        for (const std::int32_t id : {4, 5, 6}) {
            desktop->move_window(w, {100, 100, 800, 600});
            desktop->move_pointer({500, 400});
            // Hotkeys 4, 5 and 6 are the left, centre and right bands. Their effects are not
            // checked here, only where the window lands.
            app.on_event(Event::Hotkey{id});
            EXPECT_TRUE(inside(frame(w))) << id << " " << fmt::format("{}", frame(w));
        }
        desktop->move_window(w, {100, 100, 800, 600});
        send(Event::DragStart{w});
        pointer(1000, 500);
        // Shift switches the drag to the zones before the right button selects one.
        input(token::key_shift, true);
        input(token::mouse_rbutton, true);
        send(Event::DragEnd{});
        input(token::key_shift, false);
        EXPECT_TRUE(inside(frame(w))) << "zone drop " << fmt::format("{}", frame(w));
        // The drop always moves the window, to a clipped zone or, when no zone is usable, to a
        // grid cell.
        EXPECT_NE(frame(w), (Rect{100, 100, 800, 600})) << "the drop placed it";
    }
}

}  // namespace
}  // namespace lattiro::testing
