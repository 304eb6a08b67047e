#pragma once
// The one unbounded many-to-one channel through which other threads reach the GUI thread.
//
// `channel<T>()` gives a copyable `Sender<T>` and a move-only `Receiver<T>`. Messages come out in the order
// in which the channel took them in, so messages of one sender keep their order. A send takes one short
// lock, never waits for the receiver and fails (returns false, the value dropped) once the receiver is
// gone; it is cheap enough to be called from a low-level hook procedure.
//
// The wake hook lets an event loop learn that messages are waiting: it is called after a send that found
// the queue empty, and once more when the last sender goes. A loop woken this way must drain the queue
// (`try_recv` until empty, or `drain`), because further sends into a non-empty queue do not call it again.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>

namespace lattiro::ui {

namespace detail {

// What a runtime may ask of a channel without knowing its message type.
class ChannelCore {
  public:
    // True while the receiver waits in `recv` and nothing is queued: nothing is on its way through.
    bool receiver_starved() const {
        std::lock_guard lock(mutex_);
        return waiting_ > 0 && size_ == 0;
    }

    // Shared with Sender and Receiver only; detail, not interface.
    mutable std::mutex mutex_;
    std::condition_variable_any ready_;
    std::shared_ptr<const std::function<void()>> wake_;
    std::size_t size_ = 0;
    std::size_t senders_ = 0;
    unsigned waiting_ = 0;
    bool receiver_alive_ = true;
};

template <class T>
class ChannelState : public ChannelCore {
  public:
    std::deque<T> queue;
};

}  // namespace detail

template <class T>
class Receiver;

template <class T>
class Sender {
  public:
    Sender(const Sender& other) : state_(other.state_) { attach(); }
    Sender(Sender&& other) noexcept = default;
    Sender& operator=(const Sender& other) {
        if (this != &other) {
            Sender copy(other);
            *this = std::move(copy);
        }
        return *this;
    }
    Sender& operator=(Sender&& other) noexcept {
        if (this != &other) {
            detach();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    ~Sender() { detach(); }

    // Queues the value; false when the receiver is gone (the value is dropped).
    bool send(T value) const {
        if (!state_) return false;
        auto& s = *state_;
        std::unique_lock lock(s.mutex_);
        if (!s.receiver_alive_) return false;
        const bool was_empty = s.size_ == 0;
        s.queue.push_back(std::move(value));
        ++s.size_;
        const bool notify = s.waiting_ > 0;
        std::shared_ptr<const std::function<void()>> wake;
        if (was_empty && s.wake_) wake = s.wake_;
        lock.unlock();
        if (notify) s.ready_.notify_one();
        if (wake) (*wake)();
        return true;
    }

    // False once the receiver is gone.
    bool connected() const {
        if (!state_) return false;
        std::lock_guard lock(state_->mutex_);
        return state_->receiver_alive_;
    }

  private:
    explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) { attach(); }

    void attach() {
        if (!state_) return;
        std::lock_guard lock(state_->mutex_);
        ++state_->senders_;
    }
    void detach() {
        if (!state_) return;
        auto& s = *state_;
        std::unique_lock lock(s.mutex_);
        const bool last = --s.senders_ == 0;
        auto wake = last ? s.wake_ : nullptr;
        lock.unlock();
        if (last) {
            s.ready_.notify_all();
            if (wake) (*wake)();
        }
        state_.reset();
    }

    std::shared_ptr<detail::ChannelState<T>> state_;

    template <class U>
    friend std::pair<Sender<U>, Receiver<U>> channel();
};

template <class T>
class Receiver {
  public:
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&& other) noexcept {
        if (this != &other) {
            close();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() { close(); }

    // The oldest queued value, without waiting.
    std::optional<T> try_recv() {
        if (!state_) return std::nullopt;
        std::lock_guard lock(state_->mutex_);
        return pop_locked();
    }

    // Waits for the oldest value; empty once every sender is gone and the queue is drained.
    std::optional<T> recv() { return recv(std::stop_token{}); }

    // As `recv`, and also empty as soon as a stop is requested on `stop`.
    std::optional<T> recv(std::stop_token stop) {
        if (!state_) return std::nullopt;
        auto& s = *state_;
        std::unique_lock lock(s.mutex_);
        ++s.waiting_;
        s.ready_.wait(lock, stop, [&] { return s.size_ > 0 || s.senders_ == 0; });
        --s.waiting_;
        return pop_locked();
    }

    // Moves every queued value into `out` in order with one lock; returns how many.
    template <class Out>
    std::size_t drain(Out&& out) {
        if (!state_) return 0;
        std::deque<T> taken;
        {
            std::lock_guard lock(state_->mutex_);
            taken.swap(state_->queue);
            state_->size_ = 0;
        }
        for (auto& value : taken)
            out(std::move(value));
        return taken.size();
    }

    // True once every sender is gone (queued values may still wait).
    bool disconnected() const {
        if (!state_) return true;
        std::lock_guard lock(state_->mutex_);
        return state_->senders_ == 0;
    }

    // Installs the hook called after a send into an empty queue and when the last sender goes. It runs on
    // the sending thread, outside the channel's lock.
    void set_wake(std::function<void()> wake) {
        if (!state_) return;
        auto hook = wake ? std::make_shared<const std::function<void()>>(std::move(wake)) : nullptr;
        std::lock_guard lock(state_->mutex_);
        state_->wake_ = std::move(hook);
    }

    // The channel as seen by a runtime that waits for it to go quiet.
    std::shared_ptr<const detail::ChannelCore> core() const { return state_; }

  private:
    explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}

    std::optional<T> pop_locked() {
        auto& s = *state_;
        if (s.size_ == 0) return std::nullopt;
        std::optional<T> value(std::move(s.queue.front()));
        s.queue.pop_front();
        --s.size_;
        return value;
    }

    void close() {
        if (!state_) return;
        std::deque<T> dropped;  // destroyed outside the lock
        {
            std::lock_guard lock(state_->mutex_);
            state_->receiver_alive_ = false;
            state_->wake_.reset();
            dropped.swap(state_->queue);
            state_->size_ = 0;
        }
        state_.reset();
    }

    std::shared_ptr<detail::ChannelState<T>> state_;

    template <class U>
    friend std::pair<Sender<U>, Receiver<U>> channel();
};

template <class T>
std::pair<Sender<T>, Receiver<T>> channel() {
    auto state = std::make_shared<detail::ChannelState<T>>();
    return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace lattiro::ui
