// What an overlay draws: the exact geometry, colours, alphas, widths and readout for grids and zones.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "app/overlay.hpp"
#include "core/config.hpp"
#include "core/layout.hpp"

namespace lattiro {
namespace {

namespace canvas = ui::canvas;

constexpr float kAlpha = 0.75f;        // the default opacity
constexpr float kFillAlpha = 0.4125f;  // 0.75 x 0.55

ui::Colour rgb(int r, int g, int b, float a) {
    return {r / 255.0f, g / 255.0f, b / 255.0f, a};
}
const ui::Colour kLine = rgb(0x00, 0xbc, 0xd4, kAlpha);
const ui::Colour kFill = rgb(0x00, 0x97, 0xa7, kFillAlpha);
const ui::Colour kAnchor = rgb(0xff, 0xff, 0xff, kAlpha);

::testing::AssertionResult colour_near(const ui::Colour& got, const ui::Colour& want) {
    const float d = std::max({std::fabs(got.r - want.r), std::fabs(got.g - want.g), std::fabs(got.b - want.b),
                              std::fabs(got.a - want.a)});
    if (d < 1e-6f) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "colour (" << got.r << ", " << got.g << ", " << got.b << ", " << got.a << ") is not (" << want.r
           << ", " << want.g << ", " << want.b << ", " << want.a << ")";
}

std::string describe(const canvas::Geometry& g) {
    if (const auto* f = std::get_if<canvas::Fill>(&g))
        return fmt::format("Fill({}, {}, {}, {})", f->rect.x, f->rect.y, f->rect.w, f->rect.h);
    if (const auto* s = std::get_if<canvas::Stroke>(&g))
        return fmt::format("Stroke({}, {}, {}, {}, width {})", s->rect.x, s->rect.y, s->rect.w, s->rect.h,
                           s->width);
    const auto& t = std::get<canvas::Text>(g);
    return fmt::format("Text(\"{}\" at {}, {})", t.content, t.position.x, t.position.y);
}

// Rectangles and widths are whole or exact halves, so they compare exactly; colours within a float step.
void expect_geometry(const std::vector<canvas::Geometry>& got, const std::vector<canvas::Geometry>& want) {
    ASSERT_EQ(got.size(), want.size()) << [&] {
        std::string all;
        for (const auto& g : got)
            all += describe(g) + "\n";
        return all;
    }();
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(fmt::format("item {}: {}", i, describe(want[i])));
        ASSERT_EQ(got[i].index(), want[i].index()) << describe(got[i]);
        if (const auto* f = std::get_if<canvas::Fill>(&want[i])) {
            const auto& g = std::get<canvas::Fill>(got[i]);
            EXPECT_EQ(g.rect, f->rect);
            EXPECT_TRUE(colour_near(g.colour, f->colour));
        } else if (const auto* s = std::get_if<canvas::Stroke>(&want[i])) {
            const auto& g = std::get<canvas::Stroke>(got[i]);
            EXPECT_EQ(g.rect, s->rect);
            EXPECT_EQ(g.width, s->width);
            EXPECT_TRUE(colour_near(g.colour, s->colour));
        } else {
            const auto& t = std::get<canvas::Text>(want[i]);
            const auto& g = std::get<canvas::Text>(got[i]);
            EXPECT_EQ(g.content, t.content);
            EXPECT_EQ(g.position, t.position);
            EXPECT_EQ(g.size, t.size);
            EXPECT_FLOAT_EQ(g.line_height, t.line_height);
            EXPECT_EQ(g.horizontal, ui::Align::Center);
            EXPECT_EQ(g.vertical, ui::Align::Center);
            EXPECT_TRUE(colour_near(g.colour, t.colour));
        }
    }
}

canvas::Stroke stroke(float x, float y, float w, float h, ui::Colour c, float width) {
    return {{x, y, w, h}, c, width};
}
canvas::Fill fill(float x, float y, float w, float h, ui::Colour c) {
    return {{x, y, w, h}, c};
}
canvas::Text readout(std::string text, float x, float y, float size = 18) {
    canvas::Text t;
    t.content = std::move(text);
    t.position = {x, y};
    t.size = size;
    t.line_height = 1.2f;
    t.colour = {1, 1, 1, 1};
    t.horizontal = ui::Align::Center;
    t.vertical = ui::Align::Center;
    return t;
}

OverlayState state_for(const Layout& layout, const Rect& area, SelectionKind kind, CellIndex anchor,
                       CellIndex current, std::optional<std::uint32_t> cols) {
    OverlayState s = OverlayState::empty(area);
    s.kind = kind;
    s.anchor = anchor;
    s.current = current;
    s.cells = layout_cells(layout, MonitorView{area, MonitorId{0}, 96});
    s.target = kind == SelectionKind::CellRange
                   ? span_rect(layout, MonitorView{area, {}, 96}, anchor, current).value()
                   : s.cells.at(current);
    s.cols = cols;
    return s;
}

struct DrawCase {
    const char* name;
    OverlayState state;
    OverlayStyle style;
    std::vector<canvas::Geometry> want;
};

std::vector<DrawCase> draw_cases() {
    // A 2 x 1 grid on a second monitor, so every rectangle is drawn relative to the area's origin.
    const Rect right_monitor{1920, 40, 1920, 1040};
    const Layout grid = Grid{{2, 1}};
    const Layout zones = Zones{default_zone_layout()};
    const Rect first_monitor{0, 0, 1920, 1040};

    std::vector<DrawCase> cases;
    cases.push_back(
        {"grid cell range: cells, fill, outline, anchor, readout with the cell count",
         state_for(grid, right_monitor, SelectionKind::CellRange, 0, 1, 2u),
         OverlayStyle{},
         {stroke(0, 0, 960, 1040, kLine, 1.0f), stroke(960, 0, 960, 1040, kLine, 1.0f),
          fill(0, 0, 1920, 1040, kFill), stroke(0, 0, 1920, 1040, kLine, 2.5f),
          stroke(0, 0, 960, 1040, kAnchor, 2.0f), readout("1920x1040  \u00b7  2x1 cells", 960, 520)}});
    cases.push_back({"grid target only: no anchor mark, size alone",
                     state_for(grid, right_monitor, SelectionKind::TargetOnly, 0, 1, 2u),
                     OverlayStyle{},
                     {stroke(0, 0, 960, 1040, kLine, 1.0f), stroke(960, 0, 960, 1040, kLine, 1.0f),
                      fill(960, 0, 960, 1040, kFill), stroke(960, 0, 960, 1040, kLine, 2.5f),
                      readout("960x1040", 1440, 520)}});

    // The default zones ("thirds" 0.25 / 0.5 / 0.25, gap 8, margin 8) with a flash beside the selection.
    OverlayState zone_range = state_for(zones, first_monitor, SelectionKind::CellRange, 0, 1, std::nullopt);
    zone_range.flash = {{100, 100, 200, 50}};
    cases.push_back({"zone cell range: size alone without a column count, flash last",
                     zone_range,
                     OverlayStyle{},
                     {stroke(12, 12, 468, 1016, kLine, 1.0f), stroke(488, 12, 944, 1016, kLine, 1.0f),
                      stroke(1440, 12, 468, 1016, kLine, 1.0f), fill(12, 12, 1420, 1016, kFill),
                      stroke(12, 12, 1420, 1016, kLine, 2.5f), stroke(12, 12, 468, 1016, kAnchor, 2.0f),
                      readout("1420x1016", 722, 520), stroke(100, 100, 200, 50, kAnchor, 3.0f)}});

    // A grid anchor beyond the zone list (the layout changed under it) is not drawn.
    OverlayState stale_anchor =
        state_for(zones, first_monitor, SelectionKind::TargetOnly, 0, 2, std::nullopt);
    stale_anchor.kind = SelectionKind::CellRange;
    stale_anchor.anchor = 40;
    stale_anchor.target = {};
    OverlayStyle no_readout;
    no_readout.show_readout = false;
    cases.push_back({"anchor outside the cells and readout switched off",
                     stale_anchor,
                     no_readout,
                     {stroke(12, 12, 468, 1016, kLine, 1.0f), stroke(488, 12, 944, 1016, kLine, 1.0f),
                      stroke(1440, 12, 468, 1016, kLine, 1.0f), fill(0, 0, 0, 0, kFill),
                      stroke(0, 0, 0, 0, kLine, 2.5f)}});

    OverlayState flash_only = OverlayState::empty(right_monitor);
    flash_only.flash = {{1900, 100, 400, 300}, {2000, 500, 100, 100}};
    cases.push_back({"flash only: outlines in the anchor colour, nothing else",
                     flash_only,
                     OverlayStyle{},
                     {stroke(-20, 60, 400, 300, kAnchor, 3.0f), stroke(80, 460, 100, 100, kAnchor, 3.0f)}});

    OverlayStyle loud;
    loud.opacity = 2.0f;
    loud.line = "zzz";  // does not parse: the default line colour
    loud.fill = "#ff0000";
    loud.anchor = "  ##102030 ";
    cases.push_back({"opacity 2 clamps every alpha to 1; an unreadable colour falls back",
                     state_for(grid, first_monitor, SelectionKind::CellRange, 1, 1, 2u),
                     loud,
                     {stroke(0, 0, 960, 1040, rgb(0x00, 0xbc, 0xd4, 1), 1.0f),
                      stroke(960, 0, 960, 1040, rgb(0x00, 0xbc, 0xd4, 1), 1.0f),
                      fill(960, 0, 960, 1040, rgb(0xff, 0, 0, 1)),
                      stroke(960, 0, 960, 1040, rgb(0x00, 0xbc, 0xd4, 1), 2.5f),
                      stroke(960, 0, 960, 1040, rgb(0x10, 0x20, 0x30, 1), 2.0f),
                      readout("960x1040  \u00b7  1x1 cells", 1440, 520)}});

    OverlayStyle invisible;
    invisible.opacity = -1.0f;
    cases.push_back(
        {"negative opacity: every rectangle transparent, the readout still opaque white",
         state_for(grid, first_monitor, SelectionKind::TargetOnly, 0, 0, 2u),
         invisible,
         {stroke(0, 0, 960, 1040, rgb(0x00, 0xbc, 0xd4, 0), 1.0f),
          stroke(960, 0, 960, 1040, rgb(0x00, 0xbc, 0xd4, 0), 1.0f),
          fill(0, 0, 960, 1040, rgb(0x00, 0x97, 0xa7, 0)),
          stroke(0, 0, 960, 1040, rgb(0x00, 0xbc, 0xd4, 0), 2.5f), readout("960x1040", 480, 520)}});

    OverlayStyle not_a_number;
    not_a_number.opacity = std::numeric_limits<float>::quiet_NaN();
    cases.push_back({"opacity nan: the default opacity",
                     state_for(grid, first_monitor, SelectionKind::TargetOnly, 0, 0, 2u),
                     not_a_number,
                     {stroke(0, 0, 960, 1040, kLine, 1.0f), stroke(960, 0, 960, 1040, kLine, 1.0f),
                      fill(0, 0, 960, 1040, kFill), stroke(0, 0, 960, 1040, kLine, 2.5f),
                      readout("960x1040", 480, 520)}});
    return cases;
}

TEST(OverlayDraw, GeometryColoursWidthsAndReadout) {
    for (const DrawCase& c : draw_cases()) {
        SCOPED_TRACE(c.name);
        expect_geometry(overlay_geometry(c.state, c.style), c.want);
    }
}

TEST(OverlayDraw, TextSizeAndLineWidthsScaleWithTheMonitorsDpiAndRectanglesStayInDevicePixels) {
    struct Case {
        std::uint32_t dpi;
        float scale;
    };
    // 0 is a DPI the system did not give: drawn as at 96.
    const Case cases[] = {{96, 1.0f}, {144, 1.5f}, {192, 2.0f}, {0, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{} DPI", c.dpi));
        OverlayState s = state_for(Grid{{2, 1}}, {0, 0, 1920, 1040}, SelectionKind::CellRange, 0, 1, 2u);
        s.flash = {{100, 100, 200, 50}};
        s.dpi = c.dpi;
        const float k = c.scale;
        expect_geometry(overlay_geometry(s, OverlayStyle{}),
                        {stroke(0, 0, 960, 1040, kLine, 1.0f * k), stroke(960, 0, 960, 1040, kLine, 1.0f * k),
                         fill(0, 0, 1920, 1040, kFill), stroke(0, 0, 1920, 1040, kLine, 2.5f * k),
                         stroke(0, 0, 960, 1040, kAnchor, 2.0f * k),
                         readout("1920x1040  \u00b7  2x1 cells", 960, 520, 18.0f * k),
                         stroke(100, 100, 200, 50, kAnchor, 3.0f * k)});
    }
}

TEST(OverlayDraw, ReadoutCountsColumnsAndRowsOfTheSpan) {
    struct Case {
        CellIndex anchor, current;
        std::optional<std::uint32_t> cols;
        SelectionKind kind;
        const char* want;
    };
    const Case cases[] = {
        // 12 columns: cell 0 to cell 25 (row 2, column 1) spans two columns and three rows.
        {0, 25, 12u, SelectionKind::CellRange, "960x540  \u00b7  2x3 cells"},
        {25, 0, 12u, SelectionKind::CellRange, "960x540  \u00b7  2x3 cells"},
        {13, 40, 12u, SelectionKind::CellRange, "960x540  \u00b7  4x3 cells"},
        {7, 7, 12u, SelectionKind::CellRange, "960x540  \u00b7  1x1 cells"},
        {0, 25, 12u, SelectionKind::TargetOnly, "960x540"},
        {0, 25, std::nullopt, SelectionKind::CellRange, "960x540"},
        // A hand-edited grid of 0 columns must not divide by zero.
        {0, 25, 0u, SelectionKind::CellRange, "960x540"},
    };
    for (const Case& c : cases) {
        OverlayState s = OverlayState::empty({0, 0, 1920, 1040});
        s.kind = c.kind;
        s.anchor = c.anchor;
        s.current = c.current;
        s.cols = c.cols;
        s.target = {10, 20, 960, 540};
        EXPECT_EQ(readout_text(s), c.want) << c.anchor << " to " << c.current;
    }
}

TEST(OverlayFlash, RectanglesBelongToTheMonitorHoldingTheirCentre) {
    const Rect left{0, 0, 500, 1000};
    const Rect right{500, 0, 500, 1000};
    // Centre x = 100 + 801 / 2 = 500: the first column of the right monitor, not the last of the left one.
    const std::vector<Rect> rects{
        {100, 100, 801, 600}, {0, 0, 10, 10}, {-100, 5, 50, 50}, {400, 990, 20, 21}};
    EXPECT_EQ(rects_on_monitor(rects, left), (std::vector<Rect>{{0, 0, 10, 10}}));
    EXPECT_EQ(rects_on_monitor(rects, right), (std::vector<Rect>{{100, 100, 801, 600}}));
    // Negative sizes halve toward zero: centre (-1, -1) of {0, 0, -3, -3} lies on no area starting at 0.
    EXPECT_TRUE(rects_on_monitor(std::vector<Rect>{{0, 0, -3, -3}}, left).empty());
    EXPECT_EQ(rects_on_monitor(std::vector<Rect>{{0, 0, -1, -1}}, left).size(), 1u);
    // A centre beyond the 32-bit range lies on no monitor instead of wrapping around onto one.
    const Rect far_right{INT32_MAX - 10, 10, 100, 10};
    EXPECT_TRUE(rects_on_monitor(std::vector<Rect>{far_right}, {INT32_MIN, 0, INT32_MAX, 100}).empty());
    EXPECT_EQ(rects_on_monitor(std::vector<Rect>{far_right}, {INT32_MAX - 100, 0, 100, 100}).size(), 0u);
    EXPECT_EQ(
        rects_on_monitor(std::vector<Rect>{{INT32_MAX - 10, 10, 10, 10}}, {INT32_MAX - 100, 0, 100, 100})
            .size(),
        1u);
}

}  // namespace
}  // namespace lattiro
