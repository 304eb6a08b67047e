#pragma once
// What every backend does with a daemon program between its updates, written once: boot and updates,
// each task's actions in order (open window and the handle requests waiting for it, native handle, close,
// exit), the close listeners, the subscription's streams started and stopped by identity after every
// update, the titles kept in step, and the canvases drawn through their caches.
//
// A backend derives from `Runner<M, Backend>` and answers, in its own terms:
//   bool is_open(WindowId) const;
//   std::optional<NativeHandle> native_handle(WindowId) const;
//   std::optional<NativeHandle> open_window(WindowId, const WindowSettings&, std::string_view title);
//       none when the window could not be made: the backend then halts the run
//   void close_window(WindowId);                  nothing for a window that is not open
//   void close_all_windows();
//   void retitle(WindowId, std::string_view title);
//   void focus_widget(WindowId, const std::string& id);  the keyboard to that widget once it is shown
//   void updated();                               after a task ran, before the subscription is asked
//   bool halted() const;                          the run cannot go on
// The calls are resolved at compile time: the shared part costs nothing over a backend's own copy.

#include "ui/canvas.hpp"
#include "ui/channel.hpp"
#include "ui/layout.hpp"
#include "ui/program.hpp"
#include "ui/subscriptions.hpp"
#include "ui/task.hpp"
#include "ui/widget.hpp"
#include "ui/window.hpp"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace lattiro::ui {

// Every canvas of a laid-out view in paint order, with its node and its geometry: what its cache holds
// for the laid-out size, otherwise what its program draws (kept in the cache when it has one).
template <class M, class F>
void draw_canvases(const Element<M>& e, const LayoutNode& node, F&& f) {
    if (const Canvas* c = e.template as<Canvas>()) {
        const Size bounds{node.rect.w, node.rect.h};
        if (c->cache.valid())
            f(node, c->cache.draw(bounds, c->program));
        else
            f(node, c->program ? c->program(bounds) : std::vector<canvas::Geometry>{});
        return;
    }
    for_each_child(e, [&](std::size_t i, const Element<M>& child) {
        if (i < node.children.size()) draw_canvases(child, node.children[i], f);
    });
}

template <class M, class Backend>
class Runner {
  public:
    Runner(const Runner&) = delete;
    Runner& operator=(const Runner&) = delete;

    bool exited() const { return exited_; }

  protected:
    // Streams send into the runner's queue; a stream asked to stop is waited for as `RunningStreams` says.
    explicit Runner(Daemon<M> program, std::optional<std::chrono::milliseconds> patience = std::nullopt)
        : program_(std::move(program)) {
        auto [tx, rx] = channel<M>();
        tx_ = std::make_unique<Sender<M>>(std::move(tx));
        rx_ = std::make_unique<Receiver<M>>(std::move(rx));
        streams_ = std::make_unique<RunningStreams<M>>(*tx_, patience);
    }
    ~Runner() = default;

    Daemon<M>& program() { return program_; }
    const Daemon<M>& program() const { return program_; }
    Receiver<M>& queue() { return *rx_; }
    const RunningStreams<M>& streams() const { return *streams_; }

    // The exit task ran, or the backend cannot go on.
    bool stopped() const { return exited_ || backend().halted(); }

    void run_boot() { after_update(program_.boot()); }
    void run_update(M message) { after_update(program_.update(std::move(message))); }

    // A message for the queue, updated in its turn.
    void send(M message) { tx_->send(std::move(message)); }

    // The user asked to close a window that does not close by itself: every close listener hears of it.
    void close_requested(WindowId id) {
        for (const auto& listener : close_listeners_)
            tx_->send(listener(id));
    }

    // Closes the window and drops what waited for it.
    void close(WindowId id) {
        backend().close_window(id);
        titles_.erase(id);
        handle_waiters_.erase(id);
    }

    // Renames the native window when the program's title for it changed.
    void refresh_title(WindowId id) {
        auto it = titles_.find(id);
        if (it == titles_.end()) return;
        std::string title = program_.title(id);
        if (title == it->second) return;
        backend().retitle(id, title);
        it->second = std::move(title);
    }

    void stop_streams() { streams_->stop_all(); }

  private:
    Backend& backend() { return static_cast<Backend&>(*this); }
    const Backend& backend() const { return static_cast<const Backend&>(*this); }

    void after_update(Task<M> task) {
        for (auto& a : std::move(task).take_actions()) {
            if (stopped()) return;
            std::visit([&](auto& action) { run(action); }, a);
        }
        if (stopped()) return;
        backend().updated();
        refresh_subscription();
    }

    void run(action::OpenWindow<M>& open) {
        if (backend().is_open(open.id)) return;
        std::string title = program_.title(open.id);
        const std::optional<NativeHandle> handle = backend().open_window(open.id, open.settings, title);
        if (!handle) return;
        titles_[open.id] = std::move(title);
        if (open.on_open) tx_->send(open.on_open(open.id));
        // Handle requests made before the window existed are answered now, in their order.
        auto waiting = std::move(handle_waiters_[open.id]);
        handle_waiters_.erase(open.id);
        for (auto& then : waiting)
            tx_->send(then(*handle));
    }

    void run(action::NativeHandleOf<M>& request) {
        if (!request.then) return;
        if (const std::optional<NativeHandle> handle = backend().native_handle(request.id)) {
            tx_->send(request.then(*handle));
            return;
        }
        handle_waiters_[request.id].push_back(std::move(request.then));
    }

    void run(action::CloseWindow& request) { close(request.id); }

    void run(action::Focus& request) {
        if (backend().is_open(request.window)) backend().focus_widget(request.window, request.widget);
    }

    void run(action::Exit&) {
        exited_ = true;
        stop_streams();
        backend().close_all_windows();
        titles_.clear();
        handle_waiters_.clear();
    }

    void refresh_subscription() {
        Subscription<M> sub = program_.subscription();
        close_listeners_ = sub.close_listeners();
        streams_->refresh(sub);
    }

    Daemon<M> program_;
    std::unique_ptr<Sender<M>> tx_;
    std::unique_ptr<Receiver<M>> rx_;
    std::unordered_map<WindowId, std::string> titles_;
    std::unordered_map<WindowId, std::vector<std::function<M(NativeHandle)>>> handle_waiters_;
    std::vector<std::function<M(WindowId)>> close_listeners_;
    std::unique_ptr<RunningStreams<M>> streams_;
    bool exited_ = false;
};

}  // namespace lattiro::ui
