#pragma once
// The non-generic core of the Win32 runtime: the GUI thread's windows, its wait for work and the painting
// of layered windows. The runtime template (runtime.hpp) drives it with the program's messages.

#include "ui/layout.hpp"
#include "ui/win32/error.hpp"
#include "ui/win32/renderer.hpp"
#include "ui/win32/run_settings.hpp"
#include "ui/win32/scene.hpp"
#include "ui/win32/surface.hpp"
#include "ui/window.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

namespace lattiro::ui::win32 {

// What a window asks of the runtime between two waits.
struct WindowEvent {
    enum class Kind : std::uint8_t {
        CloseRequested,  // for the program's close listeners
        CloseNow,        // a window that closes on request: the runtime closes it
    };
    Kind kind = Kind::CloseRequested;
    WindowId id{};
    friend bool operator==(const WindowEvent&, const WindowEvent&) = default;
};

// Offered every message of a window before the toolkit handles it; the answer when it handled it.
using MessageFilter = std::function<std::optional<std::intptr_t>(unsigned, std::uintptr_t, std::intptr_t)>;

class Gui {
  public:
    // Per-monitor DPI awareness for this thread, the window class, the wake event and DirectWrite; the
    // error when any of them cannot be had.
    static std::variant<std::unique_ptr<Gui>, Error> start(const RunSettings& settings);
    ~Gui();
    Gui(const Gui&) = delete;
    Gui& operator=(const Gui&) = delete;

    // Creates the window for every field of the settings. A canvas window (transparent) is layered,
    // and when undecorated it never takes activation.
    std::optional<Error> open(WindowId id, const WindowSettings& settings, std::string_view title);
    void close(WindowId id);
    void close_all();

    bool is_open(WindowId id) const;
    // Open windows in the order they were opened.
    std::vector<WindowId> windows() const;
    std::optional<NativeHandle> native_handle(WindowId id) const;
    void retitle(WindowId id, std::string_view title);

    // Whether the window is painted from its canvases into a layered surface (otherwise its canvases
    // are blended over its background and controls).
    bool is_layered(WindowId id) const;
    // The client area in logical pixels, and in device pixels.
    Size logical_size(WindowId id) const;
    PixelRect client_pixels(WindowId id) const;
    float scale(WindowId id) const;
    LayoutOptions layout_options(WindowId id) const;

    // Shows the window's scene: a layered window presents it (see Surface::show); any other window paints
    // what changed of its canvases and blends them over its background at its next WM_PAINT.
    std::variant<Surface::Outcome, Error> show(WindowId id, const Scene& scene);
    const Surface* surface(WindowId id) const;
    Surface* surface(WindowId id);

    // Where a non-canvas window's control host sees the window's messages first.
    void set_message_filter(WindowId id, MessageFilter filter);

    // Whether the window changed size or DPI since the last call.
    bool take_dirty(WindowId id);
    std::vector<WindowEvent> take_events();
    // Whether events or changed windows wait to be handled.
    bool has_work() const;

    // Sleeps until the wake event is set or a message arrives, then dispatches every waiting message.
    // With `block` false it only dispatches.
    void wait(bool block = true);
    // Called when the channel has messages while a modal loop of the system (moving or sizing a window,
    // a menu, a scroll bar) dispatches the thread's messages instead of `wait`; it may run updates.
    void set_modal_pump(std::function<void()> pump);
    // Whether a WM_QUIT reached the thread's queue.
    bool quit() const;
    // Wakes `wait`, and a modal loop's pump; callable from any thread, also after the Gui is gone.
    std::function<void()> waker() const;

    Renderer& renderer();

    struct Impl;

  private:
    explicit Gui(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace lattiro::ui::win32
