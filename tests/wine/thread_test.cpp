// Worker threads on the real system: started and named, and the stop when one cannot start.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "win/api.hpp"
#include "win/thread.hpp"

namespace lattiro::win {
namespace {

TEST(WineThread, SpawnedBodyRunsOnItsOwnThread) {
    std::atomic<std::uint32_t> body_thread{0};
    spawn_detached("lattiro-test", "spawn test thread", [&] { body_thread = api().GetCurrentThreadId(); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (body_thread == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_NE(body_thread.load(), 0u);
    EXPECT_NE(body_thread.load(), api().GetCurrentThreadId());
}

TEST(WineThreadDeathTest, AThreadThatCannotStartStopsTheProgramWithStatus101) {
    EXPECT_EXIT(stop_on_spawn_failure("spawn display watcher", "Not enough memory resources (os error 8)"),
                ::testing::ExitedWithCode(101),
                "spawn display watcher: Not enough memory resources \\(os error 8\\)");
}

}  // namespace
}  // namespace lattiro::win
