// The simulated desktop's timers and the session's last input: WM_TIMER as the system makes it (lowest
// priority, one message however many periods passed), and GetLastInputInfo counting input that no hook
// saw or that a hook swallowed.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "sim/desktop.hpp"

namespace lattiro::sim {
namespace {

using namespace std::chrono_literals;
using namespace lattiro::win;

std::intptr_t swallow_everything(int, std::uintptr_t, const MouseLL&) {
    return 1;
}

// A message loop on a thread of its own that first sets a thread timer (and a hook when given one),
// recording every message it gets.
class TimerThread {
  public:
    TimerThread(Desktop& desk, std::uint32_t elapse, LowLevelMouseProc hook = nullptr) : desk_(desk) {
        std::promise<void> ready;
        thread_ = std::thread([&, elapse, hook] {
            tid_ = desk_.GetCurrentThreadId();
            if (hook) {
                EXPECT_TRUE(desk_.SetWindowsHookExW(wh_mouse_ll, hook, 0, 0).ok());
            }
            const Result<std::uintptr_t> id = desk_.SetTimer(0, 77, elapse);
            EXPECT_TRUE(id.ok());
            timer_ = id.ok() ? *id : 0;
            ready.set_value();
            Msg msg;
            while (desk_.GetMessageW(msg, 0, 0, 0) > 0) {
                if (msg.message == wm_user) {
                    desk_.KillTimer(0, timer_);
                    continue;
                }
                std::lock_guard lock(m_);
                got_.push_back(msg);
            }
        });
        ready.get_future().get();
        EXPECT_TRUE(desk_.wait_for_loop(tid_));
    }
    ~TimerThread() {
        (void)desk_.PostThreadMessageW(tid_, wm_quit, 0, 0);
        thread_.join();
    }
    std::vector<Msg> take() {
        std::lock_guard lock(m_);
        return std::exchange(got_, {});
    }
    std::uint32_t tid() const { return tid_; }
    std::uintptr_t timer() const { return timer_; }

  private:
    Desktop& desk_;
    std::thread thread_;
    std::uint32_t tid_ = 0;
    std::uintptr_t timer_ = 0;
    std::mutex m_;
    std::vector<Msg> got_;
};

TEST(SimTimers, AThreadTimerComesDueOnTheVirtualClockOncePerWait) {
    Desktop desk;
    desk.use_virtual_time(true);
    TimerThread loop(desk, 1000);
    EXPECT_NE(loop.timer(), 0u);

    ASSERT_TRUE(desk.advance_time(999ms));
    EXPECT_TRUE(loop.take().empty());
    ASSERT_TRUE(desk.advance_time(1ms));
    std::vector<Msg> got = loop.take();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, wm_timer);
    EXPECT_EQ(got[0].hwnd, 0);
    EXPECT_EQ(got[0].wparam, loop.timer());

    ASSERT_TRUE(desk.advance_time(5000ms));
    EXPECT_EQ(loop.take().size(), 1u) << "one WM_TIMER however many periods passed";

    // A posted message goes first; the timer waits until nothing else is queued.
    ASSERT_TRUE(desk.PostThreadMessageW(loop.tid(), wm_user + 1, 0, 0).ok());
    ASSERT_TRUE(desk.advance_time(1000ms));
    got = loop.take();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].message, wm_user + 1);
    EXPECT_EQ(got[1].message, wm_timer);

    ASSERT_TRUE(desk.PostThreadMessageW(loop.tid(), wm_user, 0, 0).ok());  // kills the timer
    ASSERT_TRUE(desk.settle());
    ASSERT_TRUE(desk.advance_time(3000ms));
    EXPECT_TRUE(loop.take().empty());
}

TEST(SimTimers, AThreadTimerRunsOnTheWallClockWithoutVirtualTime) {
    Desktop desk;
    TimerThread loop(desk, 10);
    std::vector<Msg> got;
    for (int i = 0; i < 500 && got.empty(); ++i) {
        std::this_thread::sleep_for(10ms);
        got = loop.take();
    }
    ASSERT_FALSE(got.empty()) << "a blocked GetMessageW wakes for its timer";
    EXPECT_EQ(got[0].message, wm_timer);
    ASSERT_TRUE(desk.PostThreadMessageW(loop.tid(), wm_user, 0, 0).ok());
    ASSERT_TRUE(desk.settle());
}

TEST(SimLastInput, CountsSwallowedInputAndInputOnAnotherDesktop) {
    Desktop desk;
    desk.use_virtual_time(true);
    TimerThread loop(desk, 100000, &swallow_everything);
    ASSERT_TRUE(desk.advance_time(100ms));
    EXPECT_FALSE(desk.move_pointer({10, 10})) << "swallowed";
    EXPECT_EQ(*desk.GetLastInputInfo(), 100u);

    desk.set_secure_desktop(true);
    ASSERT_TRUE(desk.advance_time(150ms));
    EXPECT_TRUE(desk.move_pointer({20, 20})) << "no hook of this desktop sees it";
    EXPECT_TRUE(desk.key_down('A'));
    EXPECT_EQ(*desk.GetLastInputInfo(), 250u);
    EXPECT_TRUE(desk.delivered().empty()) << "nor any window of it";
    desk.set_secure_desktop(false);
    EXPECT_FALSE(desk.move_pointer({30, 30})) << "the hook has the input again";
}

}  // namespace
}  // namespace lattiro::sim
