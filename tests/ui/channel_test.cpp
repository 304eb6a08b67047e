#include "ui/channel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace lattiro::ui {
namespace {

TEST(Channel, ValuesComeOutInTheOrderTheyWentIn) {
    auto [tx, rx] = channel<std::string>();
    EXPECT_TRUE(tx.send("a"));
    EXPECT_TRUE(tx.send("b"));
    Sender<std::string> copy = tx;
    EXPECT_TRUE(copy.send("c"));
    EXPECT_EQ(rx.try_recv(), "a");
    EXPECT_EQ(rx.try_recv(), "b");
    EXPECT_EQ(rx.try_recv(), "c");
    EXPECT_EQ(rx.try_recv(), std::nullopt);
}

TEST(Channel, ManySendersKeepTheirOwnOrder) {
    constexpr int kSenders = 8;
    constexpr int kEach = 20000;
    auto [tx, rx] = channel<std::pair<int, int>>();
    std::vector<std::jthread> threads;
    for (int s = 0; s < kSenders; ++s) {
        threads.emplace_back([s, tx = tx] {
            for (int i = 0; i < kEach; ++i)
                ASSERT_TRUE(tx.send({s, i}));
        });
    }
    { auto drop = std::move(tx); }  // only the threads' copies keep the channel open

    std::vector<int> next(kSenders, 0);
    int total = 0;
    while (auto v = rx.recv()) {
        ASSERT_EQ(v->second, next[v->first]) << "sender " << v->first;
        ++next[v->first];
        ++total;
    }
    EXPECT_EQ(total, kSenders * kEach);  // recv ends only after the last sender went and all was drained
    EXPECT_TRUE(rx.disconnected());
}

TEST(Channel, SendFailsOnceTheReceiverIsDropped) {
    auto [tx, rx] = channel<int>();
    EXPECT_TRUE(tx.connected());
    EXPECT_TRUE(tx.send(1));
    { auto gone = std::move(rx); }
    EXPECT_FALSE(tx.connected());
    EXPECT_FALSE(tx.send(2));
    Sender<int> copy = tx;
    EXPECT_FALSE(copy.send(3));
}

TEST(Channel, WakeHookRunsWhenTheQueueStopsBeingEmptyAndWhenTheLastSenderGoes) {
    auto [tx, rx] = channel<int>();
    int wakes = 0;
    rx.set_wake([&] { ++wakes; });
    tx.send(1);
    tx.send(2);
    EXPECT_EQ(wakes, 1);  // the loop drains everything after one wake
    std::vector<int> got;
    EXPECT_EQ(rx.drain([&](int v) { got.push_back(v); }), 2u);
    EXPECT_EQ(got, (std::vector<int>{1, 2}));
    tx.send(3);
    EXPECT_EQ(wakes, 2);
    { auto last = std::move(tx); }
    EXPECT_EQ(wakes, 3);
    EXPECT_EQ(rx.try_recv(), 3);
    EXPECT_TRUE(rx.disconnected());
}

TEST(Channel, BlockedReceiverWakesForASendAndForAStopRequest) {
    auto [tx, rx] = channel<int>();
    std::jthread sender([tx = tx] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        tx.send(7);
    });
    EXPECT_EQ(rx.recv(), 7);

    std::stop_source stop;
    std::jthread stopper([&] {
        while (!rx.core()->receiver_starved())
            std::this_thread::yield();
        stop.request_stop();
    });
    EXPECT_EQ(rx.recv(stop.get_token()), std::nullopt);  // tx is still alive: only the stop ends the wait
    EXPECT_TRUE(tx.connected());
}

TEST(Channel, StarvedOnlyWhileTheReceiverWaitsOnAnEmptyQueue) {
    auto [tx, rx] = channel<int>();
    auto core = rx.core();
    EXPECT_FALSE(core->receiver_starved());  // not waiting
    std::atomic<bool> got{false};
    std::jthread reader([&, rx = std::move(rx)]() mutable {
        EXPECT_EQ(rx.recv(), 5);
        got = true;
        EXPECT_EQ(rx.recv(), std::nullopt);
    });
    while (!core->receiver_starved())
        std::this_thread::yield();
    tx.send(5);
    while (!got)
        std::this_thread::yield();
    while (!core->receiver_starved())
        std::this_thread::yield();
    { auto last = std::move(tx); }
}

}  // namespace
}  // namespace lattiro::ui
