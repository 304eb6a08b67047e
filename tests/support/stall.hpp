#pragma once
// Holds a thread at a point of its choosing until the test lets it go: an input thread that the system
// starves, so that its hook answers after the system's time-out.

#include <condition_variable>
#include <mutex>

namespace lattiro::testing {

class Stall {
  public:
    // The next pass() holds its thread until release().
    void arm() {
        std::lock_guard lock(mutex_);
        armed_ = true;
    }
    // Called by the thread to hold; returns at once unless armed.
    void pass() {
        std::unique_lock lock(mutex_);
        if (!armed_) return;
        cv_.wait(lock, [&] { return !armed_; });
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            armed_ = false;
        }
        cv_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool armed_ = false;
};

}  // namespace lattiro::testing
