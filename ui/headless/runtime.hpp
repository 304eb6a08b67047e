#pragma once
// The headless backend: runs a daemon program the way the real backend does, without a screen, for tests.
//
// Everything happens on the calling thread except the subscription's streams, which run on threads of
// their own. Messages from streams, close requests and task results wait in one queue until the test asks
// for them (`run_until_idle`); `deliver` runs one update at once. After boot and after every update the
// runtime does what a backend does between updates: it runs the task's actions in order, redraws every
// window (view, layout, canvases through their caches), brings the native titles up to date and starts or
// stops streams by the identities of the new subscription.

#include "ui/channel.hpp"
#include "ui/events.hpp"
#include "ui/headless/window_host.hpp"
#include "ui/layout.hpp"
#include "ui/program.hpp"
#include "ui/runner.hpp"
#include "ui/subscriptions.hpp"

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace lattiro::ui::headless {

template <class M>
class Runtime {
  public:
    // Drives `program`, opening its windows in `host`; both must outlive the runtime.
    template <class P>
    requires Program<P, M> Runtime(P& program, WindowHost& host) : Runtime(refer_to<M>(program), host) {}

    Runtime(Daemon<M> program, WindowHost& host) : program_(std::move(program)), host_(host) {
        auto [tx, rx] = channel<M>();
        queue_tx_ = std::make_unique<Sender<M>>(std::move(tx));
        queue_rx_ = std::make_unique<Receiver<M>>(std::move(rx));
        streams_ = std::make_unique<RunningStreams<M>>(*queue_tx_);
    }

    ~Runtime() {
        stop_all_streams();
        for (auto& [id, w] : windows_)
            host_.close(w.native);
    }
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // -- driving --

    // The program's boot step and its task. Runs once; later calls do nothing.
    void boot() {
        if (booted_) return;
        booted_ = true;
        after_update(program_.boot());
    }

    // One update with `message` right away, ahead of anything queued.
    void deliver(M message) {
        if (exited_) return;
        ++delivered_;
        after_update(program_.update(std::move(message)));
    }

    // Delivers queued messages in order, also those that arrive meanwhile, until the queue is empty and
    // every stream is quiet (waiting on an empty channel through its context, or finished). False when
    // that did not happen within `limit`.
    bool run_until_idle(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!exited_) {
            if (auto m = queue_rx_->try_recv()) {
                deliver(std::move(*m));
                continue;
            }
            if (streams_quiet()) {
                // A stream may have queued its last message just before it went quiet.
                if (auto m = queue_rx_->try_recv()) {
                    deliver(std::move(*m));
                    continue;
                }
                return true;
            }
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        return true;
    }

    // The user asks to close the window: a message for every close listener, or the window closes by
    // itself when its settings say so. False for a window that is not open.
    bool request_close(WindowId id) {
        auto it = windows_.find(id);
        if (it == windows_.end() || exited_) return false;
        if (it->second.settings.exit_on_close_request) {
            close(id);
            return true;
        }
        for (const auto& listener : close_listeners_)
            queue_tx_->send(listener(id));
        return true;
    }

    // The user resizes the window's client area.
    void resize(WindowId id, Size size) {
        if (auto it = windows_.find(id); it != windows_.end()) {
            it->second.size = size;
            redraw(id);
        }
    }

    // The user scrolls the scrollable at `path` to `offset` pixels from its top (kept within its content
    // by the layout).
    void scroll(WindowId id, const Path& path, float offset) {
        if (auto it = windows_.find(id); it != windows_.end()) it->second.scroll[path] = offset;
    }

    // A user action on the widget at `path` of the window's view, delivered at once when it produces a
    // message; false when it produces none (no such widget, disabled, or another kind).
    bool press(WindowId id, const Path& path) { return act(ui::press(view(id), path)); }
    bool input(WindowId id, const Path& path, std::string text) {
        return act(ui::input(view(id), path, std::move(text)));
    }
    bool toggle(WindowId id, const Path& path) { return act(ui::toggle(view(id), path)); }
    bool slide(WindowId id, const Path& path, float value) { return act(ui::slide(view(id), path, value)); }

    // -- reading --

    bool exited() const { return exited_; }
    std::size_t delivered() const { return delivered_; }

    // The open windows in the order they were opened.
    std::vector<WindowId> windows() const {
        std::vector<WindowId> open;
        for (WindowId id : order_)
            if (windows_.contains(id)) open.push_back(id);
        return open;
    }
    bool is_open(WindowId id) const { return windows_.contains(id); }
    const WindowSettings* settings(WindowId id) const {
        auto it = windows_.find(id);
        return it == windows_.end() ? nullptr : &it->second.settings;
    }
    std::optional<NativeHandle> native_handle(WindowId id) const {
        auto it = windows_.find(id);
        if (it == windows_.end()) return std::nullopt;
        return it->second.native;
    }
    Size size(WindowId id) const {
        auto it = windows_.find(id);
        return it == windows_.end() ? Size{} : it->second.size;
    }

    std::string title(WindowId id) const { return program_.title(id); }
    Element<M> view(WindowId id) const { return program_.view(id); }
    // The layout of the window's view at its size and scroll offsets; `options` may bring its own metric.
    LayoutNode layout(WindowId id, LayoutOptions options = {}) const {
        return ui::layout(view(id), size(id), with_scroll(id, std::move(options)));
    }

    // The geometry of the first canvas of the window's view, drawn at its laid-out size through its cache.
    std::optional<std::vector<canvas::Geometry>> canvas(WindowId id) const {
        if (!windows_.contains(id)) return std::nullopt;
        const Element<M> root = view(id);
        const auto path = find(root, [](const Element<M>& e) { return e.kind() == WidgetKind::Canvas; });
        if (!path) return std::nullopt;
        const LayoutNode tree = ui::layout(root, size(id), with_scroll(id, {}));
        std::optional<std::vector<canvas::Geometry>> first;
        draw_canvases(*at(root, *path), *node_at(tree, *path),
                      [&](const LayoutNode&, const std::vector<canvas::Geometry>& g) { first = g; });
        return first;
    }

    // Identities of the streams that run now, in the order they started.
    std::vector<std::string> running_streams() const { return streams_->ids(); }
    // How often a stream of this identity was started.
    std::size_t stream_starts(std::string_view id) const { return streams_->starts(id); }

  private:
    struct OpenWindow {
        WindowSettings settings;
        NativeHandle native = 0;
        Size size{};
        std::string title{};
        std::map<Path, float> scroll{};
    };

    LayoutOptions with_scroll(WindowId id, LayoutOptions options) const {
        auto it = windows_.find(id);
        if (it == windows_.end() || it->second.scroll.empty()) return options;
        options.scroll_offset = [offsets = it->second.scroll](const Path& path) {
            auto found = offsets.find(path);
            return found == offsets.end() ? 0.0f : found->second;
        };
        return options;
    }

    bool act(std::optional<M> message) {
        if (!message) return false;
        deliver(std::move(*message));
        return true;
    }

    void after_update(Task<M> task) {
        for (auto& a : std::move(task).take_actions()) {
            if (exited_) break;
            std::visit([&](auto& action) { run(action); }, a);
        }
        if (exited_) return;
        for (WindowId id : windows())
            redraw(id);
        refresh_subscription();
    }

    void run(action::OpenWindow<M>& open) {
        if (windows_.contains(open.id)) return;
        const std::string title = program_.title(open.id);
        OpenWindow w{open.settings, host_.open(open.settings, title), open.settings.size, title};
        windows_.emplace(open.id, std::move(w));
        order_.push_back(open.id);
        if (open.on_open) queue_tx_->send(open.on_open(open.id));
        // Handle requests made before the window existed are answered now, in their order.
        auto waiting = std::move(handle_waiters_[open.id]);
        handle_waiters_.erase(open.id);
        for (auto& then : waiting)
            queue_tx_->send(then(windows_.at(open.id).native));
    }

    void run(action::NativeHandleOf<M>& request) {
        if (!request.then) return;
        auto it = windows_.find(request.id);
        if (it == windows_.end()) {
            handle_waiters_[request.id].push_back(std::move(request.then));
            return;
        }
        queue_tx_->send(request.then(it->second.native));
    }

    void run(action::CloseWindow& request) { close(request.id); }

    void run(action::Exit&) {
        exited_ = true;
        stop_all_streams();
        for (WindowId id : windows())
            close(id);
    }

    void close(WindowId id) {
        auto it = windows_.find(id);
        if (it == windows_.end()) return;
        host_.close(it->second.native);
        windows_.erase(it);
        handle_waiters_.erase(id);
    }

    // What a backend does when a window repaints: title, layout and canvases.
    void redraw(WindowId id) {
        auto it = windows_.find(id);
        if (it == windows_.end()) return;
        std::string t = program_.title(id);
        if (t != it->second.title) {
            host_.retitle(it->second.native, t);
            it->second.title = std::move(t);
        }
        const Element<M> root = program_.view(id);
        const LayoutNode tree = ui::layout(root, it->second.size, with_scroll(id, {}));
        draw_canvases(root, tree, [](const LayoutNode&, const std::vector<canvas::Geometry>&) {});
    }

    void refresh_subscription() {
        Subscription<M> sub = program_.subscription();
        close_listeners_ = sub.close_listeners();
        streams_->refresh(sub);
    }

    void stop_all_streams() { streams_->stop_all(); }

    bool streams_quiet() const { return streams_->quiet(); }

    Daemon<M> program_;
    WindowHost& host_;
    std::unique_ptr<Sender<M>> queue_tx_;
    std::unique_ptr<Receiver<M>> queue_rx_;
    std::unordered_map<WindowId, OpenWindow> windows_;
    std::vector<WindowId> order_;
    std::unordered_map<WindowId, std::vector<std::function<M(NativeHandle)>>> handle_waiters_;
    std::vector<std::function<M(WindowId)>> close_listeners_;
    std::unique_ptr<RunningStreams<M>> streams_;
    bool booted_ = false;
    bool exited_ = false;
    std::size_t delivered_ = 0;
};

}  // namespace lattiro::ui::headless
