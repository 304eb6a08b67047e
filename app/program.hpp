#pragma once
// The GUI program frame: boot builds the App and opens one overlay window per monitor; view and title
// answer for each open window; the subscription feeds the GUI channel and the toolkit's close requests
// into the update step. The toolkit runs all of it on the GUI thread.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "app/message.hpp"
#include "app/overlay.hpp"
#include "core/geom.hpp"
#include "ui/program.hpp"
#include "ui/subscription.hpp"
#include "ui/widget.hpp"
#include "ui/window.hpp"

namespace lattiro {

// The titles of the settings window (an em dash between single blanks) and of every other window.
inline constexpr std::string_view settings_title = "lattiro — settings";
inline constexpr std::string_view default_title = "lattiro";

// Borderless, transparent, always on top, not in the taskbar, exactly over the work area.
ui::WindowSettings overlay_window_settings(const Rect& work);
// The least the settings window can be made: its widest rows and its button row still fit.
inline constexpr ui::Size settings_window_min_size{460.0f, 260.0f};

// 620 by 680 at the toolkit's default placement (smaller where the monitor's work area cannot hold it),
// decorated, resizable, in the taskbar.
ui::WindowSettings settings_window_settings(std::optional<ui::Icon> icon);

struct OpenedOverlay {
    OverlayEntry entry;  // hidden, empty state over the work area, no native window yet
    Task task;           // the window-open task, then its native handle mapped into OverlayReady
};

OpenedOverlay open_overlay(MonitorId id, const Rect& work);

struct Booted {
    App app;
    Task task;
};

// Loads the configuration, enumerates the monitors, remembers the foreground window and opens one overlay
// per monitor.
Booted boot_app();

// The overlays draw with `style`, the configuration's as the program shares it with their views.
ui::Element<Message> view(const App& app, const std::shared_ptr<const OverlayStyle>& style, ui::WindowId id);
std::string title(const App& app, ui::WindowId id);
ui::Subscription<Message> subscription(const App& app);

// The program the toolkit drives: the App with the functions above and the update step.
class GuiProgram {
  public:
    Task boot();
    Task update(Message message);
    ui::Element<Message> view(ui::WindowId id) const { return lattiro::view(app_, style_, id); }
    std::string title(ui::WindowId id) const { return lattiro::title(app_, id); }
    ui::Subscription<Message> subscription() const { return lattiro::subscription(app_); }

    App& app() { return app_; }
    const App& app() const { return app_; }

  private:
    // Kept equal to the configuration's style after boot and every update; replaced, never changed in
    // place, so the overlays' views share it instead of copying it.
    void share_style();

    App app_;
    std::shared_ptr<const OverlayStyle> style_ = std::make_shared<const OverlayStyle>();
};

static_assert(ui::Program<GuiProgram, Message>);

}  // namespace lattiro
