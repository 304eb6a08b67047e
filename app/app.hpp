#pragma once
// The one application state, the effects through which its event handler asks for overlay changes and
// notices, and the rules several commands share: a monitor's layout, the ignore list, placing a window, the
// hook trigger flags and applying a configuration.
//
// App lives on the GUI thread and is changed only by the update step; nothing in it is locked.

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "app/message.hpp"
#include "app/overlay.hpp"
#include "app/settings.hpp"
#include "core/config.hpp"
#include "core/drag.hpp"
#include "core/geom.hpp"
#include "core/layout.hpp"
#include "ui/window.hpp"
#include "win/hooks.hpp"
#include "win/monitor.hpp"

namespace lattiro {

// What the event handler asks of the update step.
struct Effect {
    using Highlight = lattiro::Highlight;  // show the selection on the overlay of its monitor
    struct Hide {                          // hide the overlays
        friend bool operator==(const Hide&, const Hide&) = default;
    };
    struct Flash {  // outline these rectangles for flash_ms, on the monitors holding their centres
        std::vector<Rect> rects;
        friend bool operator==(const Flash&, const Flash&) = default;
    };
    struct Notice {  // a refused command, for the log
        std::string text;
        friend bool operator==(const Notice&, const Notice&) = default;
    };

    std::variant<Highlight, Hide, Flash, Notice> value;

    Effect() = default;
    template <class T>
    requires std::is_constructible_v<decltype(value), T&&> &&
        (!std::is_same_v<std::remove_cvref_t<T>, Effect>)Effect(T&& v)
        : value(std::forward<T>(v)) {}

    template <class T>
    const T* get_if() const {
        return std::get_if<T>(&value);
    }
    friend bool operator==(const Effect&, const Effect&) = default;
};

using Effects = std::vector<Effect>;

struct App {
    // The last manageable window seen (foreground change or accepted drag); the commands fall back to it.
    // It may have closed since: every user tests it again.
    std::optional<Window> last_window;
    DragMachine drag;
    Config config;                             // the live configuration, read at the moment of use
    std::vector<win::Monitor> monitors;        // as last enumerated
    std::optional<Window> selftest_before;     // the self-test's foreground window
    std::optional<Window> restore_foreground;  // given the foreground back once every overlay is ready
    std::optional<std::pair<ui::WindowId, SettingsForm>> settings;  // present while the window is open
    OverlayMap overlays;                                            // one per monitor
    bool cell_limit_logged = false;  // since the configuration was last loaded
    // Windows out of lattiro's reach that the user has been told of, once each in a session.
    std::set<std::intptr_t> told_out_of_reach;

    // One input event: drag steps or a hotkey command. At most one effect.
    Effects on_event(const win::Event& event);

    // One step of the drag machine; a Place is carried out at once, Highlight and Hide become effects.
    Effects step_drag(const DragInput& input);

    // The drag machine's layout callback: layout_for_monitor on the live config and monitors.
    Layout layout_for(MonitorId id, bool alternate) const;

    // Sets the hook trigger flags for `config`, then makes it the live one. Monitors, overlays, the drag in
    // progress and the registered hotkeys stay.
    void apply_config(Config config);

    // One message of the settings window applied to the open form: the window-close task for Close, no
    // task otherwise. Without an open form the message is dropped.
    Task update_settings(const SettingsMessage& message);
};

// The zones when `alternate` is set; else the monitor_grid entry for the device name of the monitor with
// this id, or the configured grid.
Layout layout_for_monitor(const Config& config, std::span<const win::Monitor> monitors, MonitorId id,
                          bool alternate);

// The grid half of layout_for_monitor, for a monitor already found (or none).
GridSpec grid_for_monitor(const Config& config, const win::Monitor* monitor);

// The most cells the overlay and the one-cell steps lay out for one monitor (a 128 x 128 grid): a
// hand-edited grid of billions of cells would otherwise exhaust memory. The drag needs one cell at a time
// and is not limited.
inline constexpr std::size_t max_laid_out_cells = 16384;

// Whether the layout's cells may be laid out as a list; when not, says why in the log, once per loaded
// configuration.
bool cells_within_limit(App& app, const Layout& layout, const MonitorView& view);

// Restores a maximized window, then puts its visible frame on `rect` (a window that keeps a larger size is
// centred on it). A refusal is logged; nothing else happens.
void place_window(Window window, const Rect& rect);

// When Windows refuses lattiro every move of the window (its process runs at a higher integrity level),
// the text that says so, and the user is told it in a balloon the first time for that window; none when
// lattiro may move it.
std::optional<std::string> refuse_out_of_reach(App& app, Window window);

// Whether the window's executable is on the ignore list (entries compared in ASCII lower case). An empty
// list looks nothing up; an unreadable name is never ignored.
bool is_ignored(std::span<const std::string> ignore, Window window);

// The mouse-button mask and the swallow-Space flag of the resize and move_ lists.
struct DragTriggers {
    std::uint32_t mask = 0;
    bool swallow_space = false;
    friend bool operator==(const DragTriggers&, const DragTriggers&) = default;
};
DragTriggers drag_triggers(const Config& config);

// drag_triggers, handed to the hooks.
void drag_trigger_flags(const Config& config);

}  // namespace lattiro
