#include "core/layout.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lattiro {
namespace {

// Intermediate sums and products run in 64 bits; a result that leaves the 32-bit range (only
// possible on absurd work areas or margins) wraps like the machine's own arithmetic would.
constexpr std::int32_t narrow(std::int64_t v) {
    return static_cast<std::int32_t>(v);
}

// Nearest integer with halves away from zero, computed on the float itself, then saturated.
std::int32_t near(float v) {
    return saturate_i32(std::round(v));
}

// Columns and rows as laid out: exchanged on a work area taller than wide.
struct GridShape {
    std::uint32_t cols = 0;
    std::uint32_t rows = 0;
};

GridShape grid_shape(const GridSpec& spec, const Rect& work) {
    if (work.w < work.h) return {spec.rows, spec.cols};
    return {spec.cols, spec.rows};
}

std::size_t grid_cell_count(GridShape shape) {
    return static_cast<std::size_t>(std::uint64_t{shape.cols} * shape.rows);
}

// ⌊extent·i / n⌋ with a signed 64-bit product and a division that truncates toward zero.
std::int64_t grid_edge(std::int32_t extent, std::uint64_t i, std::uint32_t n) {
    return std::int64_t{extent} * static_cast<std::int64_t>(i) / std::int64_t{n};
}

Rect grid_cell(const Rect& work, GridShape shape, std::uint64_t col, std::uint64_t row) {
    const std::int64_t x0 = grid_edge(work.w, col, shape.cols);
    const std::int64_t x1 = grid_edge(work.w, col + 1, shape.cols);
    const std::int64_t y0 = grid_edge(work.h, row, shape.rows);
    const std::int64_t y1 = grid_edge(work.h, row + 1, shape.rows);
    return {narrow(work.x + x0), narrow(work.y + y0), narrow(x1 - x0), narrow(y1 - y0)};
}

// The work area inset by the zone layout's margin, which may be negative.
Rect zone_inner(const ZoneLayout& zones, const Rect& work) {
    const std::int64_t m = zones.margin;
    return {narrow(work.x + m), narrow(work.y + m), narrow(work.w - 2 * m), narrow(work.h - 2 * m)};
}

// One zone in 32-bit float steps: each sum and each product rounds to float before the next.
Rect zone_rect(const NormRect& zone, const Rect& inner, std::int32_t half_gap) {
    const float wf = static_cast<float>(inner.w);
    const float hf = static_cast<float>(inner.h);
    const float right_fraction = zone.x + zone.w;
    const float bottom_fraction = zone.y + zone.h;
    const float left_px = zone.x * wf;
    const float top_px = zone.y * hf;
    const float right_px = right_fraction * wf;
    const float bottom_px = bottom_fraction * hf;
    const std::int64_t l = near(left_px);
    const std::int64_t t = near(top_px);
    const std::int64_t r = near(right_px);
    const std::int64_t b = near(bottom_px);
    const std::int64_t g2 = half_gap;
    return {narrow(inner.x + l + g2), narrow(inner.y + t + g2), narrow(r - l - 2 * g2),
            narrow(b - t - 2 * g2)};
}

// Squared distance that saturates instead of overflowing for points and centres far apart.
std::int64_t squared_distance(std::int64_t dx, std::int64_t dy) {
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t root = 3037000499;  // ⌊√max⌋
    if (dx < -root || dx > root || dy < -root || dy > root) return max;
    const std::int64_t a = dx * dx;
    const std::int64_t b = dy * dy;
    return a > max - b ? max : a + b;
}

std::optional<CellIndex> grid_cell_at(const GridSpec& spec, const Rect& work, std::int32_t px,
                                      std::int32_t py) {
    if (work.w < 1 || work.h < 1) return std::nullopt;
    const GridShape shape = grid_shape(spec, work);
    if (shape.cols == 0 || shape.rows == 0) return std::nullopt;
    // ⌊d·n / extent⌋ clamped into [0, n − 1]. An offset before the start gives at most 0 and one at or
    // past the extent at least n, so those are settled before the product could overflow.
    const auto axis = [](std::int64_t offset, std::int32_t extent, std::uint32_t n) -> std::uint64_t {
        if (offset < 0) return 0;
        if (offset >= extent) return n - 1;
        return static_cast<std::uint64_t>(offset * std::int64_t{n} / extent);
    };
    const std::uint64_t col = axis(std::int64_t{px} - work.x, work.w, shape.cols);
    const std::uint64_t row = axis(std::int64_t{py} - work.y, work.h, shape.rows);
    return static_cast<CellIndex>(row * shape.cols + col);
}

std::optional<CellIndex> zones_cell_at(const ZoneLayout& zones, const Rect& work, Point p) {
    if (zones.zones.empty()) return std::nullopt;
    const Rect inner = zone_inner(zones, work);
    const std::int32_t half_gap = zones.gap / 2;
    CellIndex nearest = 0;
    std::int64_t nearest_distance = std::numeric_limits<std::int64_t>::max();
    for (CellIndex i = 0; i < zones.zones.size(); ++i) {
        const Rect cell = zone_rect(zones.zones[i], inner, half_gap);
        if (contains(cell, p)) return i;
        const std::int64_t cx = std::int64_t{cell.x} + cell.w / 2;
        const std::int64_t cy = std::int64_t{cell.y} + cell.h / 2;
        const std::int64_t d = squared_distance(p.x - cx, p.y - cy);
        // Strictly nearer only, so the lowest index wins a tie; the first cell is taken even at the
        // saturated distance.
        if (i == 0 || d < nearest_distance) {
            nearest = i;
            nearest_distance = d;
        }
    }
    return nearest;
}

}  // namespace

Rect fit_rect(const Rect& rect, const Rect& bounds) {
    const std::int32_t w = std::min(rect.w, bounds.w);
    const std::int32_t h = std::min(rect.h, bounds.h);
    // Capping the size first keeps each clamp range non-empty.
    const std::int64_t x = std::clamp<std::int64_t>(rect.x, bounds.x, std::int64_t{bounds.x} + bounds.w - w);
    const std::int64_t y = std::clamp<std::int64_t>(rect.y, bounds.y, std::int64_t{bounds.y} + bounds.h - h);
    return {narrow(x), narrow(y), w, h};
}

Rect keep_in_reach(const Rect& rect, const Rect& bounds) {
    const auto axis = [](std::int32_t start, std::int32_t size, std::int32_t low, std::int32_t extent) {
        if (size >= extent) return low;
        return narrow(std::clamp<std::int64_t>(start, low, std::int64_t{low} + extent - size));
    };
    return {axis(rect.x, rect.w, bounds.x, bounds.w), axis(rect.y, rect.h, bounds.y, bounds.h), rect.w, rect.h};
}

Rect centred_on(const Rect& target, std::int32_t w, std::int32_t h) {
    return {narrow(target.x + (std::int64_t{target.w} - w) / 2), narrow(target.y + (std::int64_t{target.h} - h) / 2),
            w, h};
}

std::vector<Rect> layout_cells(const Layout& layout, const MonitorView& view) {
    std::vector<Rect> cells;
    if (const auto* grid = std::get_if<Grid>(&layout)) {
        const GridShape shape = grid_shape(grid->spec, view.work);
        if (shape.cols == 0 || shape.rows == 0) return cells;
        cells.reserve(grid_cell_count(shape));
        // Every row has the same columns: divide once per column edge on the first row, then once per
        // row edge, and copy the columns from the first row.
        for (std::uint64_t col = 0; col < shape.cols; ++col)
            cells.push_back(grid_cell(view.work, shape, col, 0));
        const Rect& work = view.work;
        for (std::uint64_t row = 1; row < shape.rows; ++row) {
            const std::int64_t y0 = grid_edge(work.h, row, shape.rows);
            const std::int64_t y1 = grid_edge(work.h, row + 1, shape.rows);
            const std::int32_t y = narrow(work.y + y0);
            const std::int32_t h = narrow(y1 - y0);
            for (std::size_t col = 0; col < shape.cols; ++col) {
                const Rect above = cells[col];
                cells.push_back({above.x, y, above.w, h});
            }
        }
        return cells;
    }
    const ZoneLayout& zones = std::get<Zones>(layout).layout;
    return zone_rects(zones.zones, zone_inner(zones, view.work), zones.gap);
}

std::size_t layout_cell_count(const Layout& layout, const MonitorView& view) {
    if (const auto* grid = std::get_if<Grid>(&layout))
        return grid_cell_count(grid_shape(grid->spec, view.work));
    return std::get<Zones>(layout).layout.zones.size();
}

std::optional<Rect> layout_cell(const Layout& layout, const MonitorView& view, CellIndex index) {
    if (const auto* grid = std::get_if<Grid>(&layout)) {
        const GridShape shape = grid_shape(grid->spec, view.work);
        if (index >= grid_cell_count(shape)) return std::nullopt;
        return grid_cell(view.work, shape, index % shape.cols, index / shape.cols);
    }
    const ZoneLayout& zones = std::get<Zones>(layout).layout;
    if (index >= zones.zones.size()) return std::nullopt;
    return zone_rect(zones.zones[index], zone_inner(zones, view.work), zones.gap / 2);
}

std::optional<CellIndex> cell_at(const Layout& layout, const MonitorView& view, std::int32_t px,
                                 std::int32_t py) {
    if (const auto* grid = std::get_if<Grid>(&layout)) return grid_cell_at(grid->spec, view.work, px, py);
    return zones_cell_at(std::get<Zones>(layout).layout, view.work, {px, py});
}

Rect bounding_box(const Rect& a, const Rect& b) {
    const std::int32_t left = std::min(a.x, b.x);
    const std::int32_t top = std::min(a.y, b.y);
    const std::int64_t right = std::max(std::int64_t{a.x} + a.w, std::int64_t{b.x} + b.w);
    const std::int64_t bottom = std::max(std::int64_t{a.y} + a.h, std::int64_t{b.y} + b.h);
    return {left, top, narrow(right - left), narrow(bottom - top)};
}

std::optional<Rect> span_rect(const Layout& layout, const MonitorView& view, CellIndex a, CellIndex b) {
    const std::optional<Rect> first = layout_cell(layout, view, a);
    const std::optional<Rect> second = layout_cell(layout, view, b);
    if (!first || !second) return std::nullopt;
    return bounding_box(*first, *second);
}

std::optional<ZoneLayout> zone_preset(std::string_view name, std::int32_t gap, std::int32_t margin) {
    constexpr float third = 1.0f / 3.0f;
    constexpr float two_thirds = 2.0f / 3.0f;
    std::vector<NormRect> zones;
    if (name == "halves") {
        zones = {{0, 0, 0.5f, 1}, {0.5f, 0, 0.5f, 1}};
    } else if (name == "thirds") {
        zones = {{0, 0, third, 1}, {third, 0, third, 1}, {two_thirds, 0, third, 1}};
    } else if (name == "quarters") {
        zones = {{0, 0, 0.25f, 1}, {0.25f, 0, 0.25f, 1}, {0.5f, 0, 0.25f, 1}, {0.75f, 0, 0.25f, 1}};
    } else if (name == "grid 2x2") {
        zones = {{0, 0, 0.5f, 0.5f}, {0.5f, 0, 0.5f, 0.5f}, {0, 0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f, 0.5f}};
    } else if (name == "main + stack") {
        zones = {{0, 0, 0.25f, 1}, {0.25f, 0, 0.5f, 1}, {0.75f, 0, 0.25f, 0.5f}, {0.75f, 0.5f, 0.25f, 0.5f}};
    } else {
        return std::nullopt;
    }
    return ZoneLayout{std::string(name), std::move(zones), gap, margin};
}

ZoneLayout usable_zones(const ZoneLayout& zones) {
    ZoneLayout usable{zones.name, {}, zones.gap, zones.margin};
    usable.zones.reserve(zones.zones.size());
    for (const NormRect& z : zones.zones) {
        if (!std::isfinite(z.x) || !std::isfinite(z.y) || !std::isfinite(z.w) || !std::isfinite(z.h)) continue;
        if (!(z.w > 0.0f) || !(z.h > 0.0f)) continue;
        const float right = z.x + z.w;
        const float bottom = z.y + z.h;
        if (z.x >= 0.0f && z.y >= 0.0f && right <= 1.0f && bottom <= 1.0f) {
            usable.zones.push_back(z);
            continue;
        }
        const float left = std::max(z.x, 0.0f);
        const float top = std::max(z.y, 0.0f);
        const float clipped_right = std::min(right, 1.0f);
        const float clipped_bottom = std::min(bottom, 1.0f);
        if (!(clipped_right > left) || !(clipped_bottom > top)) continue;
        usable.zones.push_back({left, top, clipped_right - left, clipped_bottom - top});
    }
    return usable;
}

std::vector<Rect> zone_rects(std::span<const NormRect> zones, const Rect& inner, std::int32_t gap) {
    std::vector<Rect> cells;
    cells.reserve(zones.size());
    const std::int32_t half_gap = gap / 2;
    for (const NormRect& zone : zones)
        cells.push_back(zone_rect(zone, inner, half_gap));
    return cells;
}

}  // namespace lattiro
