#pragma once
// The headless backend: runs a daemon program the way the real backend does, without a screen, for tests.
//
// Everything happens on the calling thread except the subscription's streams, which run on threads of
// their own. Messages from streams, close requests and task results wait in one queue until the test asks
// for them (`run_until_idle`); `deliver` runs one update at once. After boot and after every update the
// runtime does what the Win32 backend does between updates, through the same runner: it runs the task's
// actions in order, redraws every window (title, view, layout, canvases through their caches) and starts or
// stops streams by the identities of the new subscription. It also keeps what a screen reader and the
// keyboard would meet: which widget has the keyboard, what Enter does there, and what the live texts
// (status lines) announced when their content changed.

#include "ui/events.hpp"
#include "ui/headless/window_host.hpp"
#include "ui/layout.hpp"
#include "ui/program.hpp"
#include "ui/runner.hpp"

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
class Runtime : public Runner<M, Runtime<M>> {
    using Base = Runner<M, Runtime<M>>;
    friend Base;

  public:
    // Drives `program`, opening its windows in `host`; both must outlive the runtime.
    template <class P>
    requires Program<P, M> Runtime(P& program, WindowHost& host) : Runtime(refer_to<M>(program), host) {}

    Runtime(Daemon<M> program, WindowHost& host) : Base(std::move(program)), host_(host) {}

    ~Runtime() {
        this->stop_streams();
        for (auto& [id, w] : windows_)
            host_.close(w.native);
    }

    // -- driving --

    // The program's boot step and its task. Runs once; later calls do nothing.
    void boot() {
        if (booted_) return;
        booted_ = true;
        this->run_boot();
    }

    // One update with `message` right away, ahead of anything queued.
    void deliver(M message) {
        if (this->exited()) return;
        ++delivered_;
        this->run_update(std::move(message));
    }

    // Delivers queued messages in order, also those that arrive meanwhile, until the queue is empty and
    // every stream is quiet (waiting on an empty channel through its context, or finished). False when
    // that did not happen within `limit`.
    bool run_until_idle(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!this->exited()) {
            if (auto m = this->queue().try_recv()) {
                deliver(std::move(*m));
                continue;
            }
            if (this->streams().quiet()) {
                // A stream may have queued its last message just before it went quiet.
                if (auto m = this->queue().try_recv()) {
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
        if (it == windows_.end() || this->exited()) return false;
        if (it->second.settings.exit_on_close_request)
            this->close(id);
        else
            this->close_requested(id);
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

    // The user moves the keyboard to the widget at `path` (Tab or a click).
    void focus(WindowId id, const Path& path) {
        if (auto it = windows_.find(id); it != windows_.end()) it->second.focus = path;
    }
    // Enter, as in a dialog: on a button it presses that button; anywhere else the default button.
    bool press_enter(WindowId id) {
        auto it = windows_.find(id);
        if (it == windows_.end()) return false;
        const Element<M> root = view(id);
        if (const auto& focus = it->second.focus) {
            const Element<M>* e = at(root, *focus);
            if (e && e->kind() == WidgetKind::Button) return act(ui::press(root, *focus));
        }
        return act(ui::submit(root));
    }

    // -- reading --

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
    // The widget that has the keyboard; none when the window keeps it itself.
    std::optional<Path> focused(WindowId id) const {
        auto it = windows_.find(id);
        return it == windows_.end() ? std::nullopt : it->second.focus;
    }
    // What the window's live texts announced, in order: each new, non-empty content of a live text that
    // was shown before (a text that first appears with the window is read with the window, not announced).
    std::vector<std::string> announcements(WindowId id) const {
        auto it = windows_.find(id);
        return it == windows_.end() ? std::vector<std::string>{} : it->second.announced;
    }
    Size size(WindowId id) const {
        auto it = windows_.find(id);
        return it == windows_.end() ? Size{} : it->second.size;
    }

    std::string title(WindowId id) const { return this->program().title(id); }
    Element<M> view(WindowId id) const { return this->program().view(id); }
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
    std::vector<std::string> running_streams() const { return this->streams().ids(); }
    // How often a stream of this identity was started.
    std::size_t stream_starts(std::string_view id) const { return this->streams().starts(id); }

  private:
    struct OpenWindow {
        WindowSettings settings;
        NativeHandle native = 0;
        Size size{};
        std::map<Path, float> scroll{};
        std::optional<Path> focus{};
        std::map<Path, std::string> live{};  // the live texts' contents at the last redraw
        bool drawn = false;
        std::vector<std::string> announced{};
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

    // -- the runner's backend --

    std::optional<NativeHandle> open_window(WindowId id, const WindowSettings& settings,
                                            std::string_view title) {
        const NativeHandle native = host_.open(settings, title);
        windows_.emplace(id, OpenWindow{settings, native, settings.size});
        order_.push_back(id);
        return native;
    }

    void close_window(WindowId id) {
        auto it = windows_.find(id);
        if (it == windows_.end()) return;
        host_.close(it->second.native);
        windows_.erase(it);
    }

    void close_all_windows() {
        for (WindowId id : windows())
            close_window(id);
    }

    void focus_widget(WindowId id, const std::string& widget) {
        auto it = windows_.find(id);
        if (it == windows_.end()) return;
        if (std::optional<Path> path = find_id(view(id), widget)) it->second.focus = std::move(*path);
    }

    void retitle(WindowId id, std::string_view title) {
        if (auto it = windows_.find(id); it != windows_.end()) host_.retitle(it->second.native, title);
    }

    // Every window repaints after every update.
    void updated() {
        for (WindowId id : windows())
            redraw(id);
    }

    bool halted() const { return false; }

    // What a backend does when a window repaints: title, layout and canvases.
    void redraw(WindowId id) {
        auto it = windows_.find(id);
        if (it == windows_.end()) return;
        this->refresh_title(id);
        const Element<M> root = view(id);
        const LayoutNode tree = ui::layout(root, it->second.size, with_scroll(id, {}));
        draw_canvases(root, tree, [](const LayoutNode&, const std::vector<canvas::Geometry>&) {});
        announce(it->second, root);
        // A widget that left the view takes the keyboard with it.
        if (it->second.focus && !at(root, *it->second.focus)) it->second.focus.reset();
    }

    // Every live text whose content changed since the last redraw, as the Win32 host raises it.
    static void announce(OpenWindow& w, const Element<M>& root) {
        std::map<Path, std::string> live;
        Path path;
        auto visit = [&](auto& self, const Element<M>& e) -> void {
            if (const Text* t = e.template as<Text>(); t && t->live) live.emplace(path, t->content);
            for_each_child(e, [&](std::size_t i, const Element<M>& child) {
                path.push_back(i);
                self(self, child);
                path.pop_back();
            });
        };
        visit(visit, root);
        if (w.drawn) {
            for (const auto& [at, content] : live) {
                auto before = w.live.find(at);
                if (before != w.live.end() && before->second != content && !content.empty())
                    w.announced.push_back(content);
            }
        }
        w.live = std::move(live);
        w.drawn = true;
    }

    WindowHost& host_;
    std::unordered_map<WindowId, OpenWindow> windows_;
    std::vector<WindowId> order_;
    bool booted_ = false;
    std::size_t delivered_ = 0;
};

}  // namespace lattiro::ui::headless
