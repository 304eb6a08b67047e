#include "app/notices.hpp"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace lattiro {
namespace {

class NoticesTest : public ::testing::Test {
  protected:
    void SetUp() override { testing::reset_user_notices(); }
    void TearDown() override { testing::reset_user_notices(); }
};

TEST_F(NoticesTest, TextsToldBeforeTheSinkArriveFirstAndInOrder) {
    tell_user("one");
    tell_user("two");
    EXPECT_EQ(testing::held_user_notices(), (std::vector<std::string>{"one", "two"}));

    std::vector<std::string> shown;
    set_user_notice_sink([&](const std::string& text) { shown.push_back(text); });
    tell_user("three");

    EXPECT_EQ(shown, (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_TRUE(testing::held_user_notices().empty());
}

TEST_F(NoticesTest, EveryTextFromManyThreadsArrivesOnce) {
    std::vector<std::string> shown;
    set_user_notice_sink([&](const std::string& text) { shown.push_back(text); });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 100; ++i)
                tell_user(std::to_string(t * 1000 + i));
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_EQ(shown.size(), 400u);
    // Each thread's own texts keep their order.
    std::vector<int> last(4, -1);
    for (const std::string& text : shown) {
        const int value = std::stoi(text);
        EXPECT_GT(value % 1000, last[value / 1000]);
        last[value / 1000] = value % 1000;
    }
}

}  // namespace
}  // namespace lattiro
