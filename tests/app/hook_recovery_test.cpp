// The system removes a low-level hook after one late answer, with lattiro running: the user goes on
// working, and within seconds a right-button drag selects and places again.

#include <gtest/gtest.h>

#include <chrono>

#include "tests/app/input_thread.hpp"

namespace lattiro::testing {
namespace {

using namespace std::chrono_literals;

class HookRecoveryTest : public InputThreadTest {
  protected:
    HookRecoveryTest() : InputThreadTest(true) {}

    std::vector<log::Record> hook_warnings() const {
        std::vector<log::Record> out;
        for (const log::Record& r : capture.records()) {
            if (r.target == "lattiro_win::hooks" && r.level <= log::Level::Warn) out.push_back(r);
        }
        return out;
    }
};

TEST_F(HookRecoveryTest, AfterOneLateAnswerARightButtonDragSelectsAndPlacesAgain) {
    const Window w = add_window("Notes", {100, 100, 800, 600});
    desktop->begin_move_size(w);
    deliver();
    // The input thread is starved through one pointer move of the drag: the system passes it on and
    // removes the hook.
    stall.arm();
    desktop->set_hook_timeout(50ms);
    EXPECT_TRUE(desktop->move_pointer({500, 500}));
    desktop->set_hook_timeout(1000ms);
    stall.release();
    ASSERT_TRUE(desktop->settle());
    ASSERT_EQ(desktop->timed_out_hooks(), 1u);

    EXPECT_TRUE(desktop->press(sim::Button::Right)) << "the right button reaches the dragged window";
    EXPECT_TRUE(desktop->release(sim::Button::Right));
    desktop->end_move_size(w);
    deliver();

    // The user goes on moving the pointer.
    auto waited = 0ms;
    for (; waited < 5000ms && desktop->hook_count() != 2; waited += 200ms) {
        ASSERT_TRUE(desktop->advance_time(200ms));
        desktop->move_pointer({600 + static_cast<std::int32_t>(waited.count() / 100), 400});
    }
    ASSERT_EQ(desktop->hook_count(), 2u) << "both hooks back within seconds";
    EXPECT_LE(waited, 3000ms);
    EXPECT_EQ(hook_warnings().size(), 1u);
    EXPECT_EQ(deliver(), Effects{});

    desktop->begin_move_size(w);
    EXPECT_EQ(deliver(), Effects{});
    EXPECT_TRUE(desktop->move_pointer({240, 259}));
    EXPECT_FALSE(desktop->press(sim::Button::Right)) << "swallowed again";
    EXPECT_EQ(deliver(), highlight(std::nullopt, 13, {160, 173, 160, 173}));
    EXPECT_FALSE(desktop->release(sim::Button::Right));
    deliver();
    desktop->end_move_size(w);
    EXPECT_EQ(deliver(), hide());
    EXPECT_EQ(frame(w), (Rect{160, 173, 160, 173}));
}

}  // namespace
}  // namespace lattiro::testing
