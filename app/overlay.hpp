#pragma once
// What one monitor's overlay shows, the operations that change it, and the drawing that turns it into
// canvas geometry.
//
// Each monitor has one overlay: a click-through, always-on-top window over its work area. Hidden, it is
// parked as a 1 by 1 pixel window and its state is empty, so the next show starts from a new state.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/config.hpp"
#include "core/geom.hpp"
#include "core/layout.hpp"
#include "ui/canvas.hpp"
#include "ui/geometry.hpp"
#include "ui/window.hpp"

namespace lattiro {

enum class SelectionKind {
    TargetOnly,  // a target rectangle without an anchor
    CellRange,   // a span from an anchor cell to the current cell; the anchor is marked, the readout counts
                 // cells
    None,        // nothing selected: only cells and flash rectangles are drawn
};

struct OverlayState {
    SelectionKind kind = SelectionKind::None;
    CellIndex anchor = 0;  // meaningful with CellRange
    CellIndex current = 0;
    Rect target;                        // the rectangle the window would get, screen pixels
    std::vector<Rect> cells;            // every cell or zone of the monitor's current layout, screen pixels
    std::vector<Rect> flash;            // rectangles outlined after a command, screen pixels
    Rect area;                          // the overlay window's rectangle (the work area); the drawing origin
    std::optional<std::uint32_t> cols;  // effective column count, grid layouts only
    std::uint32_t dpi = 96;             // the monitor's: text sizes and line widths scale by dpi / 96

    // kind None, no cells, no flash rectangles, no column count, on `area` at 96 DPI.
    static OverlayState empty(const Rect& area);
    bool is_empty() const { return kind == SelectionKind::None && cells.empty() && flash.empty(); }

    friend bool operator==(const OverlayState&, const OverlayState&) = default;
};

struct OverlayEntry {
    std::optional<Window> window;  // known once the window has reported itself ready
    // Never changed in place, only replaced: the views drawn from it share it instead of copying it.
    std::shared_ptr<const OverlayState> state = std::make_shared<const OverlayState>();
    ui::canvas::Cache cache;  // the canvas's geometry; cleared, the next redraw rebuilds it
    ui::WindowId window_id;
    bool visible = false;  // shown over its area, or parked as a 1 by 1 pixel window

    // The canvas program of the last view, which holds the state and the style it draws (so neither
    // address can be reused while it is kept). A view hands it on while both are the ones shown: a
    // redraw then copies one pointer and allocates nothing. Only the view sets it; a new state drops it.
    struct Drawing {
        const OverlayState* state = nullptr;
        const OverlayStyle* style = nullptr;
        ui::canvas::Program program;
    };
    mutable Drawing drawing;
};

struct MonitorIdHash {
    std::size_t operator()(MonitorId id) const noexcept { return std::hash<std::uint32_t>{}(id.value); }
};

// One entry per monitor. Its iteration order carries no meaning.
using OverlayMap = std::unordered_map<MonitorId, OverlayEntry, MonitorIdHash>;

// Shows the overlay over its area or parks it. Hiding empties a non-empty state (and clears the cache);
// an entry whose window is not yet known only records the flag.
void set_visible(OverlayEntry& entry, bool visible);

// Replaces the whole state and clears the cache, unless the state is the one shown already (a pointer
// that moves within its cell): then the cached geometry stays. `visible` and `window` stay.
void set_state(OverlayEntry& entry, OverlayState state);

// only: shows the overlay of `id` and hides every other one; otherwise hides them all.
void show_only(OverlayMap& overlays, bool only, MonitorId id);

// The rectangles whose centre (halves truncated toward zero) lies on the area, half-open, in order.
std::vector<Rect> rects_on_monitor(std::span<const Rect> rects, const Rect& area);

// The size readout: "960x540", with "  ·  2x3 cells" for a cell range on a grid.
std::string readout_text(const OverlayState& state);

// The geometry of a state drawn with a style, in window coordinates (the area's origin at 0, 0). Positions
// are the screen's device pixels; the readout's text size and the line widths are logical pixels, scaled
// by the monitor's DPI as every other window of the program is.
std::vector<ui::canvas::Geometry> overlay_geometry(const OverlayState& state, const OverlayStyle& style);

}  // namespace lattiro
