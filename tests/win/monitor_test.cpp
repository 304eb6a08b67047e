// Monitors and the display watcher's comparison against the simulated desktop.

#include "win/monitor.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "tests/win/sim_fixture.hpp"
#include "win/hooks.hpp"

namespace lattiro::win {
namespace {

sim::MonitorSpec display(std::u16string device, Rect area, Rect work, std::uint32_t dpi = 96) {
    sim::MonitorSpec spec;
    spec.device = std::move(device);
    spec.area = area;
    spec.work = work;
    spec.dpi = dpi;
    return spec;
}

class MonitorTest : public ::testing::Test {
  protected:
    sim::Desktop desk{{display(u"\\\\.\\DISPLAY1", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}),
                       display(u"\\\\.\\DISPLAY2", {1920, 0, 2560, 1440}, {1920, 0, 2560, 1400}, 144)}};
    ApiScope scope{desk};
};

TEST_F(MonitorTest, EnumerationKeepsTheSystemOrderAndNumbersByPosition) {
    const auto monitors = enumerate_monitors();
    ASSERT_EQ(monitors.size(), 2u);
    EXPECT_EQ(monitors[0],
              (Monitor{"\\\\.\\DISPLAY1", {0, 0, 1920, 1040}, MonitorId{0}, 96, desk.monitors()[0]}));
    EXPECT_EQ(monitors[1],
              (Monitor{"\\\\.\\DISPLAY2", {1920, 0, 2560, 1400}, MonitorId{1}, 144, desk.monitors()[1]}));
    EXPECT_EQ(monitor_views(monitors)[1], (MonitorView{{1920, 0, 2560, 1400}, MonitorId{1}, 144}));
    EXPECT_EQ(monitor_by_id(monitors, MonitorId{1})->name, "\\\\.\\DISPLAY2");
    EXPECT_EQ(monitor_by_id(monitors, MonitorId{2}), std::nullopt);
}

TEST_F(MonitorTest, AnUnreadableMonitorIsLeftOutAndAnUnreadableDpiIs96) {
    desk.fail("GetMonitorInfoW", WinError::from_win32(error_invalid_parameter));
    desk.fail("GetDpiForMonitor", WinError::from_hresult(e_invalidarg));
    const auto monitors = enumerate_monitors();
    ASSERT_EQ(monitors.size(), 1u);
    EXPECT_EQ(monitors[0].name, "\\\\.\\DISPLAY2");
    EXPECT_EQ(monitors[0].id, MonitorId{0}) << "a skipped monitor takes no number";
    EXPECT_EQ(monitors[0].dpi, 96u);

    desk.fail("EnumDisplayMonitors", WinError::from_win32(error_invalid_parameter));
    EXPECT_TRUE(enumerate_monitors().empty());
}

TEST_F(MonitorTest, ADeviceNameOfAll32UnitsIsReadWhole) {
    const std::u16string full(32, u'D');
    desk.add_monitor(display(full, {0, 1080, 800, 600}, {0, 1080, 800, 600}));
    const auto monitors = enumerate_monitors();
    ASSERT_EQ(monitors.size(), 3u);
    EXPECT_EQ(monitors[2].name, std::string(32, 'D'));
}

TEST_F(MonitorTest, LookupsTakeTheSystemsNearestMonitor) {
    std::vector<Monitor> monitors = enumerate_monitors();
    EXPECT_EQ(monitor_at_point(monitors, 100, 100)->id, MonitorId{0});
    EXPECT_EQ(monitor_at_point(monitors, 3000, 1300)->id, MonitorId{1});
    EXPECT_EQ(monitor_at_point(monitors, 5000, 200)->id, MonitorId{1}) << "outside both: the nearer one";
    EXPECT_EQ(monitor_at_point(monitors, -300, 200)->id, MonitorId{0});

    sim::WindowSpec spec;
    spec.frame = {2500, 300, 800, 600};
    const Window w = desk.add_window(spec);
    EXPECT_EQ(monitor_for_window(monitors, w)->id, MonitorId{1});

    std::vector<Monitor> none;
    desk.clear_calls();
    EXPECT_EQ(monitor_at_point(none, 0, 0), std::nullopt);
    EXPECT_EQ(monitor_for_window(none, w), std::nullopt);
    EXPECT_EQ(desk.count("EnumDisplayMonitors"), 0u) << "an empty list is left as it is";
}

// The second display dropped out and came back (DisplayPort across sleep): same device name, work area
// and DPI, a new handle that the list does not hold.
TEST_F(MonitorTest, AListThatMissesTheSystemsAnswerIsEnumeratedAgain) {
    sim::WindowSpec spec;
    spec.frame = {2500, 300, 800, 600};
    const Window w = desk.add_window(spec);
    const auto replug = [&] {
        desk.remove_monitor(desk.monitors()[1]);
        return desk.add_monitor(
            display(u"\\\\.\\DISPLAY2", {1920, 0, 2560, 1440}, {1920, 0, 2560, 1400}, 144));
    };
    const std::function<std::optional<Monitor>(std::vector<Monitor>&)> lookups[] = {
        [](std::vector<Monitor>& list) { return monitor_at_point(list, 3000, 500); },
        [w](std::vector<Monitor>& list) { return monitor_for_window(list, w); },
    };
    for (const auto& lookup : lookups) {
        std::vector<Monitor> monitors = enumerate_monitors();
        const HMonitor fresh = replug();
        const std::optional<Monitor> found = lookup(monitors);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->id, MonitorId{1});
        EXPECT_EQ(found->handle, fresh);
        EXPECT_EQ(found->work, (Rect{1920, 0, 2560, 1400}));
        EXPECT_EQ(monitors, enumerate_monitors()) << "the caller's list is the fresh one";
    }
}

TEST_F(MonitorTest, OnlyWhenTheSystemNamesNoMonitorOfTheListTheFirstOneAnswers) {
    std::vector<Monitor> monitors = enumerate_monitors();
    const std::vector<Monitor> before = monitors;

    // A closed window, or a call that fails: the system answers no monitor, and no list would help.
    sim::WindowSpec spec;
    spec.frame = {2500, 300, 800, 600};
    const Window gone = desk.add_window(spec);
    desk.close_window(gone);
    desk.fail("MonitorFromPoint", WinError::from_win32(error_invalid_parameter));
    desk.clear_calls();
    EXPECT_EQ(monitor_for_window(monitors, gone)->id, MonitorId{0});
    EXPECT_EQ(monitor_at_point(monitors, 3000, 500)->id, MonitorId{0});
    EXPECT_EQ(desk.count("EnumDisplayMonitors"), 0u);
    EXPECT_EQ(monitors, before);

    // The monitor the system named leaves before the list is made again: the system is asked again.
    desk.remove_monitor(desk.monitors()[1]);
    const HMonitor brief =
        desk.add_monitor(display(u"\\\\.\\DISPLAY2", {1920, 0, 2560, 1440}, {1920, 0, 2560, 1400}));
    desk.on_call("EnumDisplayMonitors", 1, [&] { desk.remove_monitor(brief); });
    const std::optional<Monitor> found = monitor_at_point(monitors, 3000, 500);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->handle, desk.monitors()[0]);
    EXPECT_EQ(monitors.size(), 1u);

    // A list that comes back empty answers none.
    desk.fail("EnumDisplayMonitors", WinError::from_win32(error_invalid_parameter));
    desk.remove_monitor(desk.monitors()[0]);
    desk.add_monitor(display(u"\\\\.\\DISPLAY1", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}));
    EXPECT_EQ(monitor_at_point(monitors, 100, 100), std::nullopt);
    EXPECT_TRUE(monitors.empty());
}

TEST_F(MonitorTest, MoveCursorReportsTheSystemError) {
    EXPECT_TRUE(move_cursor_to(2000, 50));
    EXPECT_EQ(desk.cursor(), (Point{2000, 50}));
    desk.fail("SetCursorPos", WinError::from_win32(error_access_denied));
    const Status moved = move_cursor_to(10, 10);
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error(), WinError::from_win32(error_access_denied));
}

class WatcherTest : public MonitorTest {
  protected:
    void SetUp() override {
        testing::reset_event_sink();
        ASSERT_TRUE(set_event_sink([this](const Event& e) { events.push_back(e); }));
    }
    void TearDown() override { testing::reset_event_sink(); }
    std::vector<Event> events;
};

TEST_F(WatcherTest, EachChangeIsReportedOnceAtTheNextPoll) {
    DisplayWatcher watcher;
    const auto first = desk.monitors()[0];
    const auto second = desk.monitors()[1];
    struct Case {
        const char* what;
        std::function<void()> change;
        bool reported;
    };
    HMonitor plugged = 0;
    const Case cases[] = {
        {"nothing", [] {}, false},
        {"plug",
         [&] {
             plugged =
                 desk.add_monitor(display(u"\\\\.\\DISPLAY3", {0, 1080, 800, 600}, {0, 1080, 800, 560}));
         },
         true},
        {"unplug", [&] { desk.remove_monitor(plugged); }, true},
        {"taskbar moved",
         [&] {
             desk.set_work_area(first, {0, 40, 1920, 1040});
         },
         true},
        {"scale changed", [&] { desk.set_dpi(second, 192); }, true},
        {"order swapped", [&] { desk.reorder_monitor(second, 0); }, true},
        {"monitor rectangle only",
         [&] {
             desk.set_monitor_area(first, {0, 0, 1920, 1200});
         },
         false},
        // Back with a new handle and nothing else changed: every handle the program holds is stale.
        {"re-plugged the same",
         [&] {
             desk.remove_monitor(first);
             desk.add_monitor(display(u"\\\\.\\DISPLAY1", {0, 0, 1920, 1080}, {0, 40, 1920, 1040}));
         },
         true},
    };
    for (const Case& c : cases) {
        c.change();
        EXPECT_EQ(watcher.poll(), c.reported) << c.what;
        EXPECT_EQ(events.size(), c.reported ? 1u : 0u) << c.what;
        EXPECT_FALSE(watcher.poll()) << c.what << ": reported once";
        events.clear();
    }
}

TEST_F(WatcherTest, AChangeBeforeTheSinkIsSetIsAbsorbed) {
    testing::reset_event_sink();
    DisplayWatcher watcher;
    desk.set_dpi(desk.monitors()[0], 120);
    watcher.poll();
    ASSERT_TRUE(set_event_sink([this](const Event& e) { events.push_back(e); }));
    EXPECT_FALSE(watcher.poll()) << "the snapshot moved on";
    EXPECT_TRUE(events.empty());
    desk.set_dpi(desk.monitors()[0], 96);
    EXPECT_TRUE(watcher.poll());
    EXPECT_EQ(events, (std::vector<Event>{Event{Event::DisplayChanged{}}}));
}

}  // namespace
}  // namespace lattiro::win
