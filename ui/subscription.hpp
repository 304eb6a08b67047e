#pragma once
// What the program listens to between updates: message streams and the close-request listener.
//
// A stream is a function run once on a thread of its own; it sends messages through its context until it
// returns or is asked to stop. The runtime asks for the subscription after every update and starts a
// stream only when no stream of the same identity runs, so a stream returned at every call starts once.
// A stream that no longer appears is asked to stop.

#include "ui/channel.hpp"
#include "ui/window.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace lattiro::ui {

// A running stream's link to its runtime.
template <class M>
class StreamContext {
  public:
    virtual ~StreamContext() = default;

    // Hands a message to the update step, in order; false once the runtime is gone (the stream should end).
    virtual bool emit(M message) = 0;

    std::stop_token stop_token() const { return stop_; }
    bool stop_requested() const { return stop_.stop_requested(); }

    // Waits for the receiver's next value; empty on a stop request or once every sender is gone. Waiting
    // through here lets a runtime tell that the stream has nothing on its way.
    template <class T>
    std::optional<T> receive(Receiver<T>& receiver) {
        waiting_on(receiver.core());
        return receiver.recv(stop_);
    }

  protected:
    explicit StreamContext(std::stop_token stop) : stop_(std::move(stop)) {}
    virtual void waiting_on(std::shared_ptr<const detail::ChannelCore>) {}

  private:
    std::stop_token stop_{};
};

template <class M>
struct Stream {
    std::string id{};
    std::function<void(StreamContext<M>&)> run{};
};

template <class M>
class Subscription {
  public:
    Subscription() = default;
    static Subscription none() { return {}; }

    static Subscription batch(std::vector<Subscription> parts) {
        Subscription all{};
        for (auto& p : parts) {
            for (auto& s : p.streams_)
                all.streams_.push_back(std::move(s));
            for (auto& l : p.close_listeners_)
                all.close_listeners_.push_back(std::move(l));
        }
        return all;
    }

    // A stream identified by `id`, running `body` on its own thread.
    static Subscription run(std::string id, std::function<void(StreamContext<M>&)> body) {
        Subscription s{};
        s.streams_.push_back({std::move(id), std::move(body)});
        return s;
    }

    // A stream that takes a receiver from `open` once it starts and passes on every value it receives.
    static Subscription from_receiver(std::string id, std::function<Receiver<M>()> open) {
        return run(std::move(id), [open = std::move(open)](StreamContext<M>& ctx) {
            Receiver<M> receiver = open();
            while (auto message = ctx.receive(receiver)) {
                if (!ctx.emit(std::move(*message))) return;
            }
        });
    }

    // One message per close request of any of the program's windows.
    static Subscription close_requests(std::function<M(WindowId)> to_message) {
        Subscription s{};
        s.close_listeners_.push_back(std::move(to_message));
        return s;
    }

    const std::vector<Stream<M>>& streams() const { return streams_; }
    const std::vector<std::function<M(WindowId)>>& close_listeners() const { return close_listeners_; }

  private:
    std::vector<Stream<M>> streams_{};
    std::vector<std::function<M(WindowId)>> close_listeners_{};
};

}  // namespace lattiro::ui
