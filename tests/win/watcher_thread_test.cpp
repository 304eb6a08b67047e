// The display watcher's own thread, on a virtual clock. The thread never ends, so the desktop it calls
// lives as long as the test process.

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <vector>

#include "sim/desktop.hpp"
#include "win/hooks.hpp"
#include "win/monitor.hpp"

namespace lattiro::win {
namespace {

using namespace std::chrono_literals;

std::mutex events_mutex;
std::vector<Event> events;

std::size_t event_count() {
    std::lock_guard lock(events_mutex);
    return events.size();
}

TEST(WatcherThread, PollsEveryTwoSecondsUnderItsName) {
    auto& desk = *new sim::Desktop();  // outlives the detached watcher
    install_api(&desk);
    desk.use_virtual_time(true);
    testing::reset_event_sink();
    ASSERT_TRUE(set_event_sink([](const Event& e) {
        std::lock_guard lock(events_mutex);
        events.push_back(e);
    }));

    spawn_display_watcher();
    ASSERT_TRUE(desk.wait_for_sleepers(1));
    const auto watcher = desk.thread_named(u"lattiro-displays");
    ASSERT_TRUE(watcher);

    desk.set_dpi(desk.monitors()[0], 144);
    ASSERT_TRUE(desk.advance_time(1999ms));
    EXPECT_EQ(event_count(), 0u) << "not before the 2 seconds are over";
    ASSERT_TRUE(desk.advance_time(1ms));
    EXPECT_EQ(event_count(), 1u);

    // Several changes within one interval give one event.
    desk.set_dpi(desk.monitors()[0], 96);
    desk.set_work_area(desk.monitors()[0], {0, 0, 1920, 1000});
    ASSERT_TRUE(desk.advance_time(2000ms));
    EXPECT_EQ(event_count(), 2u);
    ASSERT_TRUE(desk.advance_time(2000ms));
    EXPECT_EQ(event_count(), 2u);
    std::lock_guard lock(events_mutex);
    EXPECT_EQ(events, (std::vector<Event>(2, Event{Event::DisplayChanged{}})));
}

}  // namespace
}  // namespace lattiro::win
