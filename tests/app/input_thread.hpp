#pragma once
// The real input thread on the simulated desktop, handing what its hooks see to the test thread, which
// feeds it to the App as the update step would.

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/app/fixture.hpp"
#include "tests/support/stall.hpp"
#include "win/hooks.hpp"

namespace lattiro::testing {

class InputThreadTest : public AppTest {
  protected:
    // With virtual time the thread's timers run on the simulated clock (advance_time).
    explicit InputThreadTest(bool virtual_time = false,
                             std::vector<sim::MonitorSpec> monitors = {primary_monitor()})
        : AppTest(std::move(monitors)) {
        desktop->use_virtual_time(virtual_time);
        win::testing::reset_event_sink();
        win::set_event_sink([this](const win::Event& e) {
            stall.pass();
            std::lock_guard lock(mutex_);
            events_.push_back(e);
        });
        thread_ = std::thread([this] {
            thread_id_ = desktop->current_thread();
            win::run_input_thread({});
        });
        while (desktop->hook_count() < 2 || desktop->win_event_hook_count() < 1)
            std::this_thread::yield();
    }

    ~InputThreadTest() override {
        stall.release();
        desktop->PostThreadMessageW(thread_id_, win::wm_quit, 0, 0);
        thread_.join();
        win::testing::reset_event_sink();
    }

    // Every event the hooks produced so far, through the App.
    Effects deliver() {
        std::vector<win::Event> events;
        {
            std::lock_guard lock(mutex_);
            events.swap(events_);
        }
        Effects effects;
        for (const win::Event& e : events) {
            for (Effect& effect : app.on_event(e))
                effects.push_back(std::move(effect));
        }
        return effects;
    }

    // Armed, it holds the input thread at the next event its hooks hand on.
    Stall stall;

  private:
    std::mutex mutex_;
    std::vector<win::Event> events_;
    std::atomic<std::uint32_t> thread_id_{0};
    std::thread thread_;
};

}  // namespace lattiro::testing
