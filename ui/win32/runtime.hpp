#pragma once
// The Win32 backend: runs a daemon program on the calling thread through the runner the headless backend
// uses too (ui/runner.hpp).
//
// Boot, then one update per message, each update's task run in order; after every update the
// subscription, whose streams start and stop by identity. Between updates the thread sleeps in
// MsgWaitForMultipleObjectsEx on the message queue's wake event and its window messages, so an idle
// program costs no CPU. Every message that is waiting is updated before anything is redrawn, so a burst
// costs at most one repaint per window. Close requests go to the program's close listeners, unless a
// window's settings close it on request. The run ends when the exit task ran: windows closed, streams
// stopped.

#include "ui/events.hpp"
#include "ui/layout.hpp"
#include "ui/program.hpp"
#include "ui/runner.hpp"
#include "ui/win32/controls.hpp"
#include "ui/win32/error.hpp"
#include "ui/win32/gui.hpp"
#include "ui/win32/run_settings.hpp"
#include "ui/win32/scene.hpp"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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
class Driver : public Runner<M, Driver<M>> {
    using Base = Runner<M, Driver<M>>;
    friend Base;

  public:
    // A stream that does not honour a stop within a moment is left to end with the process.
    Driver(Daemon<M> program, Gui& gui) : Base(std::move(program), std::chrono::seconds(1)), gui_(gui) {
        this->queue().set_wake(gui_.waker());
    }
    ~Driver() {
        gui_.set_modal_pump(nullptr);
        this->stop_streams();
        gui_.close_all();
    }

    std::optional<Error> run() {
        gui_.set_modal_pump([this] { pump(); });
        this->run_boot();
        bool updated = true;  // boot counts as one
        while (!this->stopped()) {
            waiting_ = true;
            if (!updated && !gui_.has_work()) gui_.wait();
            else gui_.wait(false);
            waiting_ = false;
            if (this->stopped()) break;
            step(updated);
            updated = false;
        }
        gui_.set_modal_pump(nullptr);
        this->stop_streams();
        gui_.close_all();
        return error_;
    }

  private:
    // One round after a wait: window messages first (they may close windows or ask for closes), then
    // every waiting message, then the redraws.
    void step(bool updated) {
        handle_events();
        while (!this->stopped()) {
            auto message = this->queue().try_recv();
            if (!message) break;
            this->run_update(std::move(*message));
            handle_events();
            updated = true;
        }
        if (this->stopped()) return;
        redraw_windows(updated);
    }

    // A modal loop of the system keeps the thread from the run's wait: the round runs from inside it.
    // Only there: a modal loop that an update or a redraw started itself must not run updates within it.
    void pump() {
        if (!waiting_ || this->stopped()) return;
        waiting_ = false;
        step(false);
        waiting_ = true;
    }

    void handle_events() {
        // What the user did to a window's controls becomes the widgets' messages, in order.
        for (auto& [id, c] : controls_) {
            for (ControlEvent& e : c.host->take_events()) {
                if (auto message = widget_message(c.root, e)) this->send(std::move(*message));
            }
        }
        for (const WindowEvent& e : gui_.take_events()) {
            if (e.kind == WindowEvent::Kind::CloseNow)
                this->close(e.id);
            else
                this->close_requested(e.id);
        }
    }

    // -- the runner's backend --

    bool is_open(WindowId id) const { return gui_.is_open(id); }
    std::optional<NativeHandle> native_handle(WindowId id) const { return gui_.native_handle(id); }

    std::optional<NativeHandle> open_window(WindowId id, const WindowSettings& settings,
                                            std::string_view title) {
        if (auto error = gui_.open(id, settings, title)) {
            error_ = std::move(error);
            return std::nullopt;
        }
        return gui_.native_handle(id);
    }

    void close_window(WindowId id) {
        gui_.close(id);
        controls_.erase(id);
        pending_focus_.erase(id);
    }

    void close_all_windows() {
        gui_.close_all();
        controls_.clear();
    }

    void retitle(WindowId id, std::string_view title) { gui_.retitle(id, title); }

    // The widget's control may not exist before the redraw: the request waits for it.
    void focus_widget(WindowId id, const std::string& widget) { pending_focus_[id] = widget; }

    // Windows are redrawn once every waiting message is updated.
    void updated() {}

    bool halted() const { return error_.has_value() || gui_.quit(); }

    // After updates every window; otherwise only those that changed size or DPI.
    void redraw_windows(bool all) {
        for (WindowId id : gui_.windows()) {
            const bool dirty = gui_.take_dirty(id);
            if (all || dirty) redraw(id);
            if (this->stopped()) return;
        }
    }

    void redraw(WindowId id) {
        this->refresh_title(id);
        Element<M> root = this->program().view(id);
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
        if (auto wanted = pending_focus_.find(id); wanted != pending_focus_.end()) {
            if (std::optional<Path> path = find_id(root, wanted->second)) host.focus(*path);
            pending_focus_.erase(wanted);
        }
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

    Gui& gui_;
    std::unordered_map<WindowId, Controls> controls_;
    std::unordered_map<WindowId, std::string> pending_focus_;
    std::optional<Error> error_;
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
