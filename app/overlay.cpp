#include "app/overlay.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <utility>

#include <fmt/format.h>

#include "win/overlay.hpp"

namespace lattiro {

namespace {

namespace canvas = ui::canvas;

constexpr Colour default_line = 0xd4bc00;    // #00bcd4
constexpr Colour default_fill = 0xa79700;    // #0097a7
constexpr Colour default_anchor = 0xffffff;  // #ffffff

// Logical pixels, as at 96 DPI.
constexpr float readout_size = 18.0f;
constexpr float cell_line = 1.0f;
constexpr float target_line = 2.5f;
constexpr float anchor_line = 2.0f;
constexpr float flash_line = 3.0f;

ui::Colour colour_of(Colour c, float alpha) {
    return ui::Colour::rgb8(static_cast<std::uint8_t>(c & 0xff), static_cast<std::uint8_t>((c >> 8) & 0xff),
                            static_cast<std::uint8_t>((c >> 16) & 0xff), alpha);
}

float unit(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

// Window coordinates of a screen rectangle; the difference is taken in 64 bits so no area can overflow it.
ui::RectF local(const Rect& r, const Rect& area) {
    return {static_cast<float>(std::int64_t{r.x} - area.x), static_cast<float>(std::int64_t{r.y} - area.y),
            static_cast<float>(r.w), static_cast<float>(r.h)};
}

}  // namespace

OverlayState OverlayState::empty(const Rect& area) {
    OverlayState state;
    state.area = area;
    return state;
}

void set_visible(OverlayEntry& entry, bool visible) {
    if (entry.visible == visible) return;
    entry.visible = visible;
    if (!visible && !entry.state->is_empty()) set_state(entry, OverlayState::empty(entry.state->area));
    if (entry.window) (void)win::set_overlay_visible(*entry.window, visible, entry.state->area);
}

void set_state(OverlayEntry& entry, OverlayState state) {
    if (*entry.state == state) return;
    entry.drawing = {};  // it holds the old state, which can go now unless a view still draws it
    entry.state = std::make_shared<const OverlayState>(std::move(state));
    entry.cache.clear();
}

void show_only(OverlayMap& overlays, bool only, MonitorId id) {
    for (auto& [key, entry] : overlays)
        set_visible(entry, only && key == id);
}

std::vector<Rect> rects_on_monitor(std::span<const Rect> rects, const Rect& area) {
    std::vector<Rect> on;
    // In 64 bits, so that no rectangle near the ends of the range can overflow its centre or the area's edge.
    const auto within = [](std::int64_t c, std::int32_t start, std::int32_t size) {
        return c >= start && c < std::int64_t{start} + size;
    };
    for (const Rect& r : rects) {
        const std::int64_t cx = std::int64_t{r.x} + r.w / 2;
        const std::int64_t cy = std::int64_t{r.y} + r.h / 2;
        if (within(cx, area.x, area.w) && within(cy, area.y, area.h)) on.push_back(r);
    }
    return on;
}

std::string readout_text(const OverlayState& state) {
    std::string text = fmt::format("{}x{}", state.target.w, state.target.h);
    // A hand-edited grid of 0 columns has no cell count to show.
    if (state.kind == SelectionKind::CellRange && state.cols && *state.cols > 0) {
        const std::uint32_t n = *state.cols;
        const auto a = static_cast<std::uint32_t>(state.anchor);
        const auto c = static_cast<std::uint32_t>(state.current);
        const auto span = [](std::uint32_t p, std::uint32_t q) { return (p > q ? p - q : q - p) + 1; };
        fmt::format_to(std::back_inserter(text), "  \u00b7  {}x{} cells", span(a % n, c % n),
                       span(a / n, c / n));
    }
    return text;
}

std::vector<canvas::Geometry> overlay_geometry(const OverlayState& state, const OverlayStyle& style) {
    // Worked out at every rebuild, so an edited style shows at the next one.
    // A NaN (TOML has nan) lies nowhere in 0..1, and clamping lets it through: the default is drawn.
    const float opacity = std::isnan(style.opacity) ? OverlayStyle{}.opacity : style.opacity;
    const float line_alpha = unit(opacity);
    const float fill_alpha = unit(opacity * 0.55f);
    const ui::Colour line = colour_of(parse_colour(style.line, default_line), line_alpha);
    const ui::Colour fill = colour_of(parse_colour(style.fill, default_fill), fill_alpha);
    const ui::Colour anchor = colour_of(parse_colour(style.anchor, default_anchor), line_alpha);
    const Rect& area = state.area;
    const float scale = state.dpi > 0 ? static_cast<float>(state.dpi) / 96.0f : 1.0f;

    std::vector<canvas::Geometry> out;
    out.reserve(state.cells.size() + state.flash.size() + 4);
    for (const Rect& cell : state.cells)
        out.push_back(canvas::Stroke{local(cell, area), line, cell_line * scale});

    if (state.kind != SelectionKind::None) {
        const ui::RectF target = local(state.target, area);
        out.push_back(canvas::Fill{target, fill});
        out.push_back(canvas::Stroke{target, line, target_line * scale});
        // An anchor from another layout is not drawn.
        if (state.kind == SelectionKind::CellRange && state.anchor < state.cells.size()) {
            out.push_back(
                canvas::Stroke{local(state.cells[state.anchor], area), anchor, anchor_line * scale});
        }
        if (style.show_readout) {
            canvas::Text text;
            text.content = readout_text(state);
            text.position = {target.x + static_cast<float>(state.target.w) / 2.0f,
                             target.y + static_cast<float>(state.target.h) / 2.0f};
            text.size = readout_size * scale;
            text.line_height = 1.2f;
            text.colour = ui::colours::kWhite;
            text.horizontal = ui::Align::Center;
            text.vertical = ui::Align::Center;
            out.push_back(std::move(text));
        }
    }

    for (const Rect& r : state.flash)
        out.push_back(canvas::Stroke{local(r, area), anchor, flash_line * scale});
    return out;
}

}  // namespace lattiro
