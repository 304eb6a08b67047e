#pragma once
// The Win32 backend: runs a daemon program on the calling thread with the headless runtime's contract.
//
// Boot, then one update per message, each update's task run in order; after every update the
// subscription, whose streams start and stop by identity. Between updates the thread sleeps in
// MsgWaitForMultipleObjectsEx on the message queue's wake event and its window messages, so an idle
// program costs no CPU. Every message that is waiting is updated before anything is redrawn, so a burst
// costs at most one repaint per window. Close requests go to the program's close listeners, unless a
// window's settings close it on request. The run ends when the exit task ran: windows closed, streams
// stopped.

#include "ui/channel.hpp"
#include "ui/events.hpp"
#include "ui/layout.hpp"
#include "ui/program.hpp"
#include "ui/runner.hpp"
#include "ui/subscriptions.hpp"
#include "ui/win32/controls.hpp"
#include "ui/win32/error.hpp"
#include "ui/win32/gui.hpp"
#include "ui/win32/run_settings.hpp"
#include "ui/win32/scene.hpp"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace lattiro::ui::win32 {

namespace detail {

// The canvases of a view, in paint order, with the geometry each draws for its laid-out size.
template <class M>
void collect_layers(const Element<M>& root, const LayoutNode& tree, std::vector<Layer>& out) {
    draw_canvases(root, tree, [&](const LayoutNode& node, const std::vector<canvas::Geometry>& geometry) {
        out.push_back(Layer{node.rect, geometry});
    });
}

template <class M>
class Driver {
  public:
    Driver(Daemon<M> program, Gui& gui) : program_(std::move(program)), gui_(gui) {
        auto [tx, rx] = channel<M>();
        tx_ = std::make_unique<Sender<M>>(std::move(tx));
        rx_ = std::make_unique<Receiver<M>>(std::move(rx));
        rx_->set_wake(gui_.waker());
        // A stream that does not honour a stop within a moment is left to end with the process.
        streams_ = std::make_unique<RunningStreams<M>>(*tx_, std::chrono::seconds(1));
    }
    ~Driver() {
        gui_.set_modal_pump(nullptr);
        stop_all_streams();
        gui_.close_all();
    }
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    std::optional<Error> run() {
        gui_.set_modal_pump([this] { pump(); });
        after_update(program_.boot());
        bool updated = true;  // boot counts as one
        while (!done()) {
            waiting_ = true;
            if (!updated && !gui_.has_work()) gui_.wait();
            else gui_.wait(false);
            waiting_ = false;
            if (done()) break;
            step(updated);
            updated = false;
        }
        gui_.set_modal_pump(nullptr);
        stop_all_streams();
        gui_.close_all();
        return error_;
    }

  private:
    bool done() const { return exited_ || error_.has_value() || gui_.quit(); }

    // One round after a wait: window messages first (they may close windows or ask for closes), then
    // every waiting message, then the redraws.
    void step(bool updated) {
        handle_events();
        while (!done()) {
            auto message = rx_->try_recv();
            if (!message) break;
            after_update(program_.update(std::move(*message)));
            handle_events();
            updated = true;
        }
        if (done()) return;
        redraw_windows(updated);
    }

    // A modal loop of the system keeps the thread from the run's wait: the round runs from inside it.
    // Only there: a modal loop that an update or a redraw started itself must not run updates within it.
    void pump() {
        if (!waiting_ || done()) return;
        waiting_ = false;
        step(false);
        waiting_ = true;
    }

    void handle_events() {
        // What the user did to a window's controls becomes the widgets' messages, in order.
        for (auto& [id, c] : controls_) {
            for (ControlEvent& e : c.host->take_events()) {
                if (auto message = widget_message(c.root, e)) tx_->send(std::move(*message));
            }
        }
        for (const WindowEvent& e : gui_.take_events()) {
            if (e.kind == WindowEvent::Kind::CloseNow) {
                close(e.id);
            } else {
                for (const auto& listener : close_listeners_)
                    tx_->send(listener(e.id));
            }
        }
    }

    void after_update(Task<M> task) {
        for (auto& a : std::move(task).take_actions()) {
            if (done()) return;
            std::visit([&](auto& action) { run(action); }, a);
        }
        if (done()) return;
        refresh_subscription();
    }

    void run(action::OpenWindow<M>& open) {
        if (gui_.is_open(open.id)) return;
        std::string title = program_.title(open.id);
        if (auto error = gui_.open(open.id, open.settings, title)) {
            error_ = std::move(error);
            return;
        }
        titles_[open.id] = std::move(title);
        if (open.on_open) tx_->send(open.on_open(open.id));
        auto waiting = std::move(handle_waiters_[open.id]);
        handle_waiters_.erase(open.id);
        for (auto& then : waiting)
            tx_->send(then(*gui_.native_handle(open.id)));
    }

    void run(action::NativeHandleOf<M>& request) {
        if (!request.then) return;
        if (auto handle = gui_.native_handle(request.id)) {
            tx_->send(request.then(*handle));
            return;
        }
        // Answered once the window exists.
        handle_waiters_[request.id].push_back(std::move(request.then));
    }

    void run(action::CloseWindow& request) { close(request.id); }

    void run(action::Exit&) {
        exited_ = true;
        stop_all_streams();
        gui_.close_all();
        controls_.clear();
    }

    void close(WindowId id) {
        gui_.close(id);
        controls_.erase(id);
        titles_.erase(id);
        handle_waiters_.erase(id);
    }

    // After updates every window; otherwise only those that changed size or DPI.
    void redraw_windows(bool all) {
        for (WindowId id : gui_.windows()) {
            const bool dirty = gui_.take_dirty(id);
            if (all || dirty) redraw(id);
            if (done()) return;
        }
    }

    void redraw(WindowId id) {
        std::string title = program_.title(id);
        if (auto it = titles_.find(id); it != titles_.end() && it->second != title) {
            gui_.retitle(id, title);
            it->second = std::move(title);
        }
        Element<M> root = program_.view(id);
        const bool layered = gui_.is_layered(id);
        ControlHost* host = layered ? nullptr : controls_of(id);
        const LayoutNode tree =
            ui::layout(root, gui_.logical_size(id), host ? host->options() : gui_.layout_options(id));
        const PixelRect pixels = gui_.client_pixels(id);
        Scene scene{pixels.right, pixels.bottom, gui_.scale(id), {}};
        collect_layers(root, tree, scene.layers);
        if (host) place_widgets(id, *host, std::move(root), tree);
        // A failed paint is repainted in full at the next redraw; it does not end the run.
        if (layered || host) (void)gui_.show(id, scene);
    }

    // The one place where a non-canvas window's view meets the window: its native controls are kept in
    // step with the laid-out tree here, and the tree is kept to turn their events into messages.
    void place_widgets(WindowId id, ControlHost& host, Element<M> root, const LayoutNode& tree) {
        host.reconcile(root, tree, gui_.scale(id));
        controls_.at(id).root = std::move(root);
    }

    // The window's control host, made at its first redraw; it sees the window's messages first.
    ControlHost* controls_of(WindowId id) {
        if (auto it = controls_.find(id); it != controls_.end()) return it->second.host.get();
        const auto handle = gui_.native_handle(id);
        if (!handle) return nullptr;
        auto host = std::make_unique<ControlHost>(reinterpret_cast<void*>(*handle));
        ControlHost* raw = host.get();
        gui_.set_message_filter(id, [raw](unsigned msg, std::uintptr_t wparam, std::intptr_t lparam) {
            return raw->handle(msg, wparam, lparam);
        });
        controls_.emplace(id, Controls{std::move(host), Element<M>{}});
        return raw;
    }

    static std::optional<M> widget_message(const Element<M>& root, ControlEvent& e) {
        switch (e.kind) {
            case ControlEvent::Kind::Press: return ui::press(root, e.path);
            case ControlEvent::Kind::Input: return ui::input(root, e.path, std::move(e.text));
            case ControlEvent::Kind::Toggle: return ui::toggle(root, e.path);
            case ControlEvent::Kind::Slide: return ui::slide(root, e.path, e.value);
        }
        return std::nullopt;
    }

    struct Controls {
        std::unique_ptr<ControlHost> host;
        Element<M> root;
    };

    void refresh_subscription() {
        Subscription<M> sub = program_.subscription();
        close_listeners_ = sub.close_listeners();
        streams_->refresh(sub);
    }

    void stop_all_streams() { streams_->stop_all(); }

    Daemon<M> program_;
    Gui& gui_;
    std::unique_ptr<Sender<M>> tx_;
    std::unique_ptr<Receiver<M>> rx_;
    std::unordered_map<WindowId, std::string> titles_;
    std::unordered_map<WindowId, std::vector<std::function<M(NativeHandle)>>> handle_waiters_;
    std::vector<std::function<M(WindowId)>> close_listeners_;
    std::unique_ptr<RunningStreams<M>> streams_;
    std::unordered_map<WindowId, Controls> controls_;
    std::optional<Error> error_;
    bool exited_ = false;
    bool waiting_ = false;  // inside the run's wait, where the system's modal loops run
};

}  // namespace detail

// Runs `program` on the calling thread until its exit task ran (after closing every window): nullopt;
// or the error when the toolkit could not start or could not go on.
template <class M>
std::optional<Error> run(Daemon<M> program, RunSettings settings = {}) {
    auto gui = Gui::start(settings);
    if (auto* error = std::get_if<Error>(&gui)) return *error;
    detail::Driver<M> driver(std::move(program), *std::get<0>(gui));
    return driver.run();
}

}  // namespace lattiro::ui::win32
