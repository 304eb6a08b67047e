#pragma once
// The streams of a program's subscription that run now, kept by a runtime between updates.
//
// After every update the runtime hands over the new subscription: a stream whose identity no longer
// appears is asked to stop and waited for, and one whose identity does not run yet starts on a thread of
// its own. Every stream sends into the runtime's queue through its context.

#include "ui/channel.hpp"
#include "ui/subscription.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace lattiro::ui {

template <class M>
class RunningStreams {
  public:
    // Streams send into `out`. A stream asked to stop is waited for without end, or for `patience` at
    // most: one that does not honour the stop by then is left to end with the process (its context
    // outlives the runtime, and its sends fail once the runtime's queue is gone).
    explicit RunningStreams(Sender<M> out, std::optional<std::chrono::milliseconds> patience = std::nullopt)
        : out_(std::move(out)), patience_(patience) {}
    ~RunningStreams() { stop_all(); }
    RunningStreams(const RunningStreams&) = delete;
    RunningStreams& operator=(const RunningStreams&) = delete;

    // Streams that are no longer asked for stop first; then those that do not run start, in order.
    void refresh(const Subscription<M>& sub) {
        const auto& wanted = sub.streams();
        for (auto it = streams_.begin(); it != streams_.end();) {
            const bool asked = std::any_of(wanted.begin(), wanted.end(),
                                           [&](const Stream<M>& s) { return s.id == (*it)->id; });
            if (!asked) {
                stop(**it);
                it = streams_.erase(it);
            } else {
                ++it;
            }
        }
        for (const Stream<M>& s : wanted) {
            const bool running =
                std::any_of(streams_.begin(), streams_.end(), [&](const auto& r) { return r->id == s.id; });
            if (!running) start(s);
        }
    }

    void stop_all() {
        for (auto& r : streams_)
            stop(*r);
        streams_.clear();
    }

    // Whether every stream waits on an empty channel through its context, or has finished.
    bool quiet() const {
        return std::all_of(streams_.begin(), streams_.end(),
                           [](const auto& r) { return r->context->quiet(); });
    }

    // Identities of the streams that run now, in the order they started.
    std::vector<std::string> ids() const {
        std::vector<std::string> out;
        for (const auto& r : streams_)
            out.push_back(r->id);
        return out;
    }
    // How often a stream of this identity was started.
    std::size_t starts(std::string_view id) const {
        auto it = starts_.find(std::string(id));
        return it == starts_.end() ? 0 : it->second;
    }

  private:
    class Context final : public StreamContext<M> {
      public:
        Context(std::stop_token stop, Sender<M> out)
            : StreamContext<M>(std::move(stop)), out_(std::move(out)) {}
        bool emit(M message) override { return !this->stop_requested() && out_.send(std::move(message)); }

        void finish() {
            std::lock_guard lock(mutex_);
            finished_ = true;
            changed_.notify_all();
        }
        bool wait_finished(std::chrono::milliseconds limit) {
            std::unique_lock lock(mutex_);
            return changed_.wait_for(lock, limit, [&] { return finished_; });
        }
        bool quiet() const {
            std::lock_guard lock(mutex_);
            return finished_ || (watched_ && watched_->receiver_starved());
        }

      private:
        void waiting_on(std::shared_ptr<const detail::ChannelCore> core) override {
            std::lock_guard lock(mutex_);
            watched_ = std::move(core);
        }

        Sender<M> out_;
        mutable std::mutex mutex_;
        std::condition_variable changed_;
        bool finished_ = false;
        std::shared_ptr<const detail::ChannelCore> watched_;
    };

    struct Running {
        std::string id;
        std::stop_source stop;
        std::shared_ptr<Context> context;
        std::thread thread;
    };

    void start(const Stream<M>& s) {
        auto r = std::make_unique<Running>();
        r->id = s.id;
        r->context = std::make_shared<Context>(r->stop.get_token(), out_);
        r->thread = std::thread([ctx = r->context, body = s.run] {
            if (body) body(*ctx);
            ctx->finish();
        });
        ++starts_[s.id];
        streams_.push_back(std::move(r));
    }

    void stop(Running& r) const {
        r.stop.request_stop();
        if (!r.thread.joinable()) return;
        if (!patience_ || r.context->wait_finished(*patience_))
            r.thread.join();
        else
            r.thread.detach();
    }

    Sender<M> out_;
    std::optional<std::chrono::milliseconds> patience_;
    std::vector<std::unique_ptr<Running>> streams_;
    std::map<std::string, std::size_t> starts_;
};

}  // namespace lattiro::ui
