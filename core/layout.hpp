#pragma once
// A monitor's layout (a uniform grid or a list of zones) turned into pixel cells on its work area.
// Everything here is a pure function of its arguments and computes the cells afresh at every call.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "core/config.hpp"
#include "core/geom.hpp"

namespace lattiro {

// Position of a cell in the list layout_cells returns for the same layout and work area.
using CellIndex = std::size_t;

struct Grid {
    GridSpec spec;
    friend bool operator==(const Grid&, const Grid&) = default;
};

struct Zones {
    ZoneLayout layout;
    friend bool operator==(const Zones&, const Zones&) = default;
};

// Built on demand for one monitor and one state of the alternate-layout trigger, then dropped.
using Layout = std::variant<Grid, Zones>;

// Caps the size to the bounds, then clamps the origin so that the whole rectangle lies inside.
Rect fit_rect(const Rect& rect, const Rect& bounds);

// Moves the rectangle, keeping its size, wholly inside the bounds; on an axis where it is larger, to
// the bounds' start. Where a window that insists on its size can still be reached by its title bar.
Rect keep_in_reach(const Rect& rect, const Rect& bounds);

// A rectangle of the given size centred on target, each offset truncated toward zero.
Rect centred_on(const Rect& target, std::int32_t w, std::int32_t h);

// The cells in index order: a grid row by row (columns and rows exchanged on a work area taller
// than wide), zones in their stored order inset by the layout's margin. Only view.work is read.
std::vector<Rect> layout_cells(const Layout& layout, const MonitorView& view);

// How many cells layout_cells would return, and one of them, without building the list: the drag
// machine asks for one or two cells at every pointer move.
std::size_t layout_cell_count(const Layout& layout, const MonitorView& view);
std::optional<Rect> layout_cell(const Layout& layout, const MonitorView& view, CellIndex index);

// The cell under a point. A grid maps every point (outside the work area to the nearest edge cell)
// by its own formula; zones take the first cell containing the point, else the nearest centre.
std::optional<CellIndex> cell_at(const Layout& layout, const MonitorView& view, std::int32_t px,
                                 std::int32_t py);

// The bounding box of two cells; none when either index is out of range.
std::optional<Rect> span_rect(const Layout& layout, const MonitorView& view, CellIndex a, CellIndex b);

// The bounding box of two rectangles.
Rect bounding_box(const Rect& a, const Rect& b);

// One of the five named presets ("halves", "thirds", "quarters", "grid 2x2", "main + stack"), the
// name matched byte for byte.
std::optional<ZoneLayout> zone_preset(std::string_view name, std::int32_t gap, std::int32_t margin);

// The zones a drag can use: a zone whose fractions are not finite or have no width or height is left
// out, and one that reaches outside 0..1 is clipped to it (left out when nothing is left). Zones that
// lie within 0..1 stay exactly as they are.
ZoneLayout usable_zones(const ZoneLayout& zones);

// The pixel rectangles of zones over an inner area, each inset by half the gap; nothing is clamped.
std::vector<Rect> zone_rects(std::span<const NormRect> zones, const Rect& inner, std::int32_t gap);

}  // namespace lattiro
