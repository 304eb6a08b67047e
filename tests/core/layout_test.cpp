/*
 * Pins the layout geometry: fit_rect and keep_in_reach pulling rectangles into bounds, centred_on,
 * grid and zone cell lists, cell_at hit tests, span_rect, usable_zones clipping and the named zone
 * presets. A Layout is either a Grid of columns × rows, read in portrait order when the work area
 * is taller than wide, or Zones of fractional rectangles inside a margin, separated by a gap.
 * layout_cells builds every rectangle of a layout on one MonitorView, and layout_cell,
 * layout_cell_count, span_rect and zone_rects are checked against it. The helpers view_of, grid,
 * zones and default_zones build inputs on monitor 0 at 96 dpi.
 */
#include "core/layout.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace lattiro {
namespace {

MonitorView view_of(Rect work) {
    return {work, MonitorId{0}, 96};
}
Layout grid(std::uint32_t cols, std::uint32_t rows) {
    return Grid{{cols, rows}};
}
Layout zones(std::vector<NormRect> list, std::int32_t gap, std::int32_t margin) {
    return Zones{{"test", std::move(list), gap, margin}};
}
// The configuration's default zone layout: 25 %, 50 % and 25 % columns.
Layout default_zones() {
    return zones({{0, 0, 0.25f, 1}, {0.25f, 0, 0.5f, 1}, {0.75f, 0, 0.25f, 1}}, 8, 8);
}

const Rect kWork{0, 0, 1920, 1040};

TEST(FitRect, CapsTheSizeThenPullsTheOriginInside) {
    struct Case {
        Rect rect, bounds, expected;
    };
    // Worked example: 400 × 300 fits, so only the origin moves, x to 1920 − 400 = 1520 and y to 0;
    // an oversized rectangle is first cut to 1920 × 1040.
    const Case cases[] = {
        {{1800, -20, 400, 300}, kWork, {1520, 0, 400, 300}},
        {{10, 10, 3000, 2000}, kWork, {0, 0, 1920, 1040}},
        {{100, 100, 800, 600}, kWork, {100, 100, 800, 600}},
        {{-500, 900, 300, 300}, kWork, {0, 740, 300, 300}},
        {{0, 0, 100, 100}, {1920, 0, 1920, 1040}, {1920, 0, 100, 100}},
        {{5000, 5000, 3000, 10}, {-1920, -8, 1920, 1040}, {-1920, 1022, 1920, 10}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fit_rect(c.rect, c.bounds), c.expected) << fmt::format("{}", c.rect);
}

TEST(KeepInReach, KeepsTheSizeAndPullsTheWindowInside) {
    struct Case {
        const char* what;
        Rect rect, bounds, expected;
    };
    const Rect right_monitor{1920, 0, 1280, 984};
    const Case cases[] = {
        {"inside stays", {100, 100, 800, 600}, kWork, {100, 100, 800, 600}},
        {"above the top-right cell", {1440, -213, 800, 600}, kWork, {1120, 0, 800, 600}},
        {"past the left edge", {-300, 400, 800, 600}, kWork, {0, 400, 800, 600}},
        {"past the bottom-left corner", {-10, 900, 800, 600}, kWork, {0, 440, 800, 600}},
        {"past the bottom-right corner", {1800, 900, 800, 600}, kWork, {1120, 440, 800, 600}},
        {"past the top-left corner", {-50, -40, 800, 600}, kWork, {0, 0, 800, 600}},
        {"wider than the bounds: at their left", {-100, 100, 2400, 600}, kWork, {0, 100, 2400, 600}},
        {"taller than the bounds: at their top", {100, 300, 800, 1200}, kWork, {100, 0, 800, 1200}},
        {"into the next monitor", {3000, 100, 800, 600}, right_monitor, {2400, 100, 800, 600}},
        {"from the monitor on the left", {1700, 100, 800, 600}, right_monitor, {1920, 100, 800, 600}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(keep_in_reach(c.rect, c.bounds), c.expected) << c.what;
}

TEST(CentredOn, TruncatesTowardZeroOnBothAxes) {
    // x is 1760 + (160 − 800) / 2 = 1440, and y is (173 − 600) / 2 = −213.5, truncated to −213.
    EXPECT_EQ(centred_on({1760, 0, 160, 173}, 800, 600), (Rect{1440, -213, 800, 600}));
    // (100 − 105) / 2 = −2.5 becomes −2, and (100 − 95) / 2 = 2.5 becomes 2.
    EXPECT_EQ(centred_on({0, 0, 100, 100}, 105, 95), (Rect{-2, 2, 105, 95}));
}

TEST(GridCells, TwelveBySixSpreadsTheRemainderOverTheRows) {
    const std::vector<Rect> cells = layout_cells(grid(12, 6), view_of(kWork));
    ASSERT_EQ(cells.size(), 72u);
    // Row edges are 1040 · k / 6 truncated: 0, 173, 346, 520, 693, 866, 1040, so rows 2 and 5 get
    // the extra pixel.
    const std::int32_t row_y[] = {0, 173, 346, 520, 693, 866};
    const std::int32_t row_h[] = {173, 173, 174, 173, 173, 174};
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const std::size_t row = i / 12, col = i % 12;
        EXPECT_EQ(cells[i], (Rect{static_cast<std::int32_t>(160 * col), row_y[row], 160, row_h[row]})) << i;
    }
    EXPECT_EQ(cells[13], (Rect{160, 173, 160, 173}));
}

TEST(GridCells, PortraitWorkAreaExchangesColumnsAndRows) {
    // 1080 × 1920 is taller than wide, so it gets 6 columns of 180 and 12 rows of 160; index 5
    // ends the first row and 71 is row 11, column 5.
    const std::vector<Rect> portrait = layout_cells(grid(12, 6), view_of({0, 0, 1080, 1920}));
    ASSERT_EQ(portrait.size(), 72u);
    EXPECT_EQ(portrait[0], (Rect{0, 0, 180, 160}));
    EXPECT_EQ(portrait[5], (Rect{900, 0, 180, 160}));
    EXPECT_EQ(portrait[6], (Rect{0, 160, 180, 160}));
    EXPECT_EQ(portrait[71], (Rect{900, 1760, 180, 160}));

    // A square keeps the configured order.
    const std::vector<Rect> square = layout_cells(grid(12, 6), view_of({0, 0, 1200, 1200}));
    EXPECT_EQ(square[11], (Rect{1100, 0, 100, 200}));
    EXPECT_EQ(square[12], (Rect{0, 200, 100, 200}));
}

// Whatever the sizes, the cells tile the work area exactly: each row starts where the previous one
// ended, and the last column and row end on the work area's edges.
TEST(GridCells, TileTheWorkAreaWithoutGapsOrOverlap) {
    const Rect works[] = {
        {0, 0, 1920, 1040}, {-1920, 7, 1366, 731}, {3, 5, 10, 10}, {0, 0, 3840, 2160}, {100, 100, 7, 1000}};
    const GridSpec specs[] = {{12, 6}, {7, 3}, {1, 1}, {64, 64}, {5, 11}};
    for (const Rect& work : works) {
        for (const GridSpec& spec : specs) {
            const Layout layout = Grid{spec};
            const std::vector<Rect> cells = layout_cells(layout, view_of(work));
            // The same swap the layout makes: the columns and rows trade places when the work area
            // is taller than wide.
            const std::uint32_t c = work.w < work.h ? spec.rows : spec.cols;
            const std::uint32_t r = work.w < work.h ? spec.cols : spec.rows;
            ASSERT_EQ(cells.size(), std::size_t{c} * r);
            std::int64_t area = 0;
            for (std::size_t i = 0; i < cells.size(); ++i) {
                const Rect& cell = cells[i];
                area += std::int64_t{cell.w} * cell.h;
                const std::size_t col = i % c;
                const std::size_t row = i / c;
                EXPECT_EQ(cell.x, col == 0 ? work.x : cells[i - 1].x + cells[i - 1].w);
                EXPECT_EQ(cell.y, row == 0 ? work.y : cells[i - c].y + cells[i - c].h);
                if (col == c - 1) {
                    EXPECT_EQ(cell.x + cell.w, work.x + work.w);
                }
                if (row == r - 1) {
                    EXPECT_EQ(cell.y + cell.h, work.y + work.h);
                }
            }
            // The area sum together with the edge checks rules out both gaps and overlaps; it is
            // summed in 64 bits because 3840 × 2160 fits but wider products might not.
            EXPECT_EQ(area, std::int64_t{work.w} * work.h)
                << fmt::format("{} {}x{}", work, spec.cols, spec.rows);
        }
    }
}

TEST(GridCells, EmptyGridHasNoCells) {
    EXPECT_TRUE(layout_cells(grid(0, 6), view_of(kWork)).empty());
    EXPECT_TRUE(layout_cells(grid(12, 0), view_of(kWork)).empty());
    EXPECT_EQ(cell_at(grid(0, 6), view_of(kWork), 10, 10), std::nullopt);
    EXPECT_EQ(cell_at(grid(12, 0), view_of(kWork), 10, 10), std::nullopt);
}

TEST(GridCellAt, UsesItsOwnFormulaAndClampsToTheEdges) {
    const MonitorView tiny = view_of({0, 0, 10, 10});
    // Column edges are 10 · k / 3 truncated, 0, 3, 6, 10, so the widths are 3, 3 and 4.
    EXPECT_EQ(layout_cells(grid(3, 1), tiny),
              (std::vector<Rect>{{0, 0, 3, 10}, {3, 0, 3, 10}, {6, 0, 4, 10}}));
    struct Case {
        std::int32_t px;
        CellIndex cell;
    };
    // px 6 lies in cell 2's rectangle, yet the formula names cell 1.
    const Case cases[] = {{0, 0}, {3, 0}, {4, 1}, {6, 1}, {7, 2}, {9, 2}, {-50, 0}, {500, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(cell_at(grid(3, 1), tiny, c.px, 5), c.cell) << c.px;
}

TEST(GridCellAt, FindsCellsOnAnOffsetMonitorAndSurvivesExtremePoints) {
    const MonitorView right = view_of({1920, 0, 1920, 1040});
    // On the right monitor, x 2000 is 80 into the work area: column 0, row 500 · 6 / 1040 = 2.
    EXPECT_EQ(cell_at(grid(12, 6), right, 2000, 500), 12u * 2 + 0);
    EXPECT_EQ(cell_at(grid(12, 6), right, 3839, 1039), 71u);
    // Row 1 starts at y 173, but 173 · 6 / 1040 truncates to row 0.
    EXPECT_EQ(cell_at(grid(12, 6), view_of(kWork), 160, 173), 1u);
    EXPECT_EQ(cell_at(grid(12, 6), view_of(kWork), 160, 174), 13u);
    constexpr std::int32_t lo = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t hi = std::numeric_limits<std::int32_t>::max();
    EXPECT_EQ(cell_at(grid(12, 6), right, lo, lo), 0u);
    EXPECT_EQ(cell_at(grid(12, 6), right, hi, hi), 71u);
    // Extreme inputs: the point lies past the far edge of a huge grid, so the column and row both
    // clamp to their last values, giving columns · rows − 1, computed in CellIndex.
    EXPECT_EQ(cell_at(grid(4294967295u, 4294967295u), view_of({lo, lo, hi, hi}), hi, hi),
              CellIndex{4294967295u} * 4294967295u - 1);
}

TEST(GridCellAt, DegenerateWorkAreaHasNoCellUnderThePoint) {
    // A zero width or a negative height leaves no cell to find.
    EXPECT_EQ(cell_at(grid(12, 6), view_of({0, 0, 0, 1040}), 0, 0), std::nullopt);
    EXPECT_EQ(cell_at(grid(12, 6), view_of({0, 0, 1920, -5}), 0, 0), std::nullopt);
}

TEST(ZoneCells, DefaultLayoutAndThirdsPreset) {
    EXPECT_EQ(layout_cells(default_zones(), view_of(kWork)),
              (std::vector<Rect>{{12, 12, 468, 1016}, {488, 12, 944, 1016}, {1440, 12, 468, 1016}}));
    const std::optional<ZoneLayout> thirds = zone_preset("thirds", 8, 8);
    ASSERT_TRUE(thirds);
    EXPECT_EQ(layout_cells(Zones{*thirds}, view_of(kWork)),
              (std::vector<Rect>{{12, 12, 627, 1016}, {647, 12, 626, 1016}, {1281, 12, 627, 1016}}));
}

TEST(ZoneCells, ComputeInFloatRoundingHalvesAwayFromZero) {
    const MonitorView work = view_of({0, 0, 105, 10});
    // 0.9f × 105 is exactly 94.5 in float (94.49999… in double): 95, not 94.
    EXPECT_EQ(layout_cells(zones({{0.9f, 0, 0.1f, 1}}, 0, 0), work), (std::vector<Rect>{{95, 0, 10, 10}}));
    // -94.5 goes to -95; the float sum -0.9f + 1.0f is 0.10000002, giving 10.500003 → 11.
    EXPECT_EQ(layout_cells(zones({{-0.9f, 0, 1.0f, 1}}, 0, 0), work), (std::vector<Rect>{{-95, 0, 106, 10}}));
}

TEST(ZoneCells, GapMarginAndSaturation) {
    const MonitorView work = view_of({0, 0, 1000, 100});
    const std::vector<NormRect> halves{{0, 0, 0.5f, 1}, {0.5f, 0, 0.5f, 1}};
    // An odd gap loses a pixel: neighbours end up 6 apart.
    const std::vector<Rect> odd = layout_cells(zones(halves, 7, 0), work);
    // Half the gap, 7 / 2 = 3, comes off each side: zone 0 spans 3 to 497, and zone 1 starts at
    // 503.
    EXPECT_EQ(odd, (std::vector<Rect>{{3, 3, 494, 94}, {503, 3, 494, 94}}));
    EXPECT_EQ(odd[1].x - (odd[0].x + odd[0].w), 6);
    // A negative margin enlarges the inner area.
    EXPECT_EQ(layout_cells(zones({{0, 0, 1, 1}}, 0, -10), work), (std::vector<Rect>{{-10, -10, 1020, 120}}));
    // Fractions far out of range saturate; NaN counts as 0.
    const float nan = std::nanf("");
    EXPECT_EQ(layout_cells(zones({{0, 0, 1e10f, nan}}, 0, 0), work),
              (std::vector<Rect>{{0, 0, 2147483647, 0}}));
    EXPECT_TRUE(layout_cells(zones({}, 8, 8), work).empty());
}

TEST(UsableZones, ClipsOrDropsZonesThatMakeNoSense) {
    const float nan = std::nanf("");
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        NormRect zone;
        std::optional<NormRect> usable;
    };
    // Zones are clipped to the unit square on both axes and dropped when nothing positive and
    // finite remains; a zone reaching to y 1.5 keeps only 0.5 of height.
    const Case cases[] = {
        {"inside", {0.25f, 0, 0.5f, 1}, NormRect{0.25f, 0, 0.5f, 1}},
        {"wider than the work area", {-1, 0, 3, 1}, NormRect{0, 0, 1, 1}},
        {"reaching past the right edge", {0.75f, 0.5f, 0.5f, 1}, NormRect{0.75f, 0.5f, 0.25f, 0.5f}},
        {"wholly left of the work area", {-2, 0, 1, 1}, std::nullopt},
        {"wholly below", {0, 1, 1, 0.5f}, std::nullopt},
        {"no width", {0, 0, 0, 1}, std::nullopt},
        {"negative height", {0, 0, 1, -0.5f}, std::nullopt},
        {"NaN", {nan, 0, 0.5f, 1}, std::nullopt},
        {"infinite width", {0, 0, inf, 1}, std::nullopt},
    };
    for (const Case& c : cases) {
        const ZoneLayout usable = usable_zones({"test", {c.zone}, 8, 8});
        if (c.usable) {
            EXPECT_EQ(usable.zones, std::vector<NormRect>{*c.usable}) << c.what;
        } else {
            EXPECT_TRUE(usable.zones.empty()) << c.what;
        }
        // Gap and margin pass through unchanged, whatever happens to the zones.
        EXPECT_EQ(usable.gap, 8);
        EXPECT_EQ(usable.margin, 8);
    }
    // The default layout is used exactly as it is, and a clipped zone's cell lies in the work area.
    const ZoneLayout defaults = std::get<Zones>(default_zones()).layout;
    EXPECT_EQ(usable_zones(defaults), defaults);
    // With gap and margin 0, the zone clipped to the full unit square yields exactly the work
    // area.
    const std::vector<Rect> cells = layout_cells(Zones{usable_zones({"test", {{-1, 0, 3, 1}}, 0, 0})}, view_of(kWork));
    EXPECT_EQ(cells, (std::vector<Rect>{kWork}));
}

TEST(ZoneCells, ZoneRectsIsTheZoneHalfOfLayoutCells) {
    const ZoneLayout layout = std::get<Zones>(default_zones()).layout;
    // zone_rects takes the inner area after the margin, {8, 8, 1904, 1024}, plus the gap, and must
    // match the full layout.
    EXPECT_EQ(zone_rects(layout.zones, {8, 8, 1904, 1024}, 8), layout_cells(default_zones(), view_of(kWork)));
}

TEST(ZoneCellAt, ContainingCellThenNearestCentre) {
    const MonitorView work = view_of(kWork);
    EXPECT_EQ(cell_at(default_zones(), work, 500, 500), 1u);
    EXPECT_EQ(cell_at(default_zones(), work, 1907, 1027), 2u);
    // In the gap between the first two zones, nearer the first centre.
    EXPECT_EQ(cell_at(default_zones(), work, 484, 500), 0u);
    // Outside everything: the nearest centre.
    EXPECT_EQ(cell_at(default_zones(), work, 5000, -300), 2u);

    const std::optional<ZoneLayout> halves = zone_preset("halves", 8, 0);
    ASSERT_TRUE(halves);
    const MonitorView wide = view_of({0, 0, 1000, 100});
    // No margin, gap 8: halves of 1000 are 500 each, minus 4 on each side, giving centres at x 250
    // and 750.
    EXPECT_EQ(layout_cells(Zones{*halves}, wide), (std::vector<Rect>{{4, 4, 492, 92}, {504, 4, 492, 92}}));
    // Equally far from both centres: the lower index wins.
    EXPECT_EQ(cell_at(Zones{*halves}, wide, 500, 50), 0u);
    EXPECT_EQ(cell_at(Zones{*halves}, wide, 501, 50), 1u);
}

TEST(ZoneCellAt, EmptyAndSingleZoneLayouts) {
    EXPECT_EQ(cell_at(zones({}, 0, 0), view_of(kWork), 10, 10), std::nullopt);
    const Layout one = zones({{0.25f, 0.25f, 0.5f, 0.5f}}, 0, 0);
    // With one zone, every point, inside or far outside, resolves to index 0.
    for (const Point p : {Point{0, 0}, Point{960, 520}, Point{-100000, 99999}}) {
        EXPECT_EQ(cell_at(one, view_of(kWork), p.x, p.y), 0u);
    }
    // Saturated zones far apart must not overflow the distance: the nearer one still wins.
    constexpr std::int32_t lo = std::numeric_limits<std::int32_t>::min();
    // The first zone's position saturates far beyond the work area's negative corner, so distances
    // from ordinary points are huge.
    const Layout far = zones({{-1e10f, -1e10f, 0, 0}, {0.5f, 0.5f, 0, 0}}, 0, 0);
    EXPECT_EQ(cell_at(far, view_of(kWork), 1000, 500), 1u);
    EXPECT_EQ(cell_at(far, view_of(kWork), lo, lo), 0u);
}

TEST(LayoutCell, AgreesWithTheFullList) {
    const Layout layouts[] = {grid(12, 6), grid(7, 5), default_zones(),
                              Zones{*zone_preset("main + stack", 6, 3)}};
    const Rect works[] = {kWork, {0, 0, 1080, 1920}, {1920, -300, 2560, 1400}};
    for (const Layout& layout : layouts) {
        for (const Rect& work : works) {
            const std::vector<Rect> cells = layout_cells(layout, view_of(work));
            // layout_cell_count and layout_cell must agree with the full list for grids, zones,
            // portrait and offset work areas, and an index one past the end gives nullopt.
            ASSERT_EQ(layout_cell_count(layout, view_of(work)), cells.size());
            for (std::size_t i = 0; i < cells.size(); ++i)
                EXPECT_EQ(layout_cell(layout, view_of(work), i), cells[i]);
            EXPECT_EQ(layout_cell(layout, view_of(work), cells.size()), std::nullopt);
        }
    }
}

TEST(SpanRect, BoundingBoxOfTwoCellsInEitherOrder) {
    const MonitorView work = view_of(kWork);
    // Cell 0 is {0, 0, 160, 173} and cell 13 is {160, 173, 160, 173}, so the box ends at x 320 and
    // y 346.
    EXPECT_EQ(span_rect(grid(12, 6), work, 0, 13), (Rect{0, 0, 320, 346}));
    EXPECT_EQ(span_rect(grid(12, 6), work, 13, 0), (Rect{0, 0, 320, 346}));
    // Cells 11 (top-right) and 60 (bottom-left) bound the whole work area.
    EXPECT_EQ(span_rect(grid(12, 6), work, 11, 60), (Rect{0, 0, 1920, 1040}));
    EXPECT_EQ(span_rect(grid(12, 6), work, 5, 5), (Rect{800, 0, 160, 173}));
    // Index 72 is past the 72 cells numbered 0 to 71, so either position out of range gives
    // nullopt.
    EXPECT_EQ(span_rect(grid(12, 6), work, 72, 0), std::nullopt);
    EXPECT_EQ(span_rect(grid(12, 6), work, 0, 72), std::nullopt);
    // Zone 2 ends at 1440 + 468 = 1908, so the span from x 12 is 1896 wide.
    EXPECT_EQ(span_rect(default_zones(), work, 0, 2), (Rect{12, 12, 1896, 1016}));
}

TEST(ZonePreset, FiveNamedLayouts) {
    struct Case {
        const char* name;
        std::vector<NormRect> zones;
    };
    // Spelled as the float values the presets are expected to hold for one and two thirds.
    const float third = 0.33333334f, two_thirds = 0.6666667f;
    const Case cases[] = {
        {"halves", {{0, 0, 0.5f, 1}, {0.5f, 0, 0.5f, 1}}},
        {"thirds", {{0, 0, third, 1}, {third, 0, third, 1}, {two_thirds, 0, third, 1}}},
        {"quarters", {{0, 0, 0.25f, 1}, {0.25f, 0, 0.25f, 1}, {0.5f, 0, 0.25f, 1}, {0.75f, 0, 0.25f, 1}}},
        {"grid 2x2",
         {{0, 0, 0.5f, 0.5f}, {0.5f, 0, 0.5f, 0.5f}, {0, 0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f, 0.5f}}},
        {"main + stack",
         {{0, 0, 0.25f, 1}, {0.25f, 0, 0.5f, 1}, {0.75f, 0, 0.25f, 0.5f}, {0.75f, 0.5f, 0.25f, 0.5f}}},
    };
    for (const Case& c : cases) {
        const std::optional<ZoneLayout> preset = zone_preset(c.name, 4, 2);
        ASSERT_TRUE(preset) << c.name;
        // The name, gap and margin passed in are stored as given alongside the zones.
        EXPECT_EQ(*preset, (ZoneLayout{c.name, c.zones, 4, 2}));
    }
}

TEST(ZonePreset, NameMustMatchExactly) {
    for (const char* name : {"Halves", "halves ", " thirds", "grid 2X2", "main+stack", ""}) {
        EXPECT_EQ(zone_preset(name, 8, 8), std::nullopt) << name;
    }
    // A view of 7 characters with a trailing NUL is not "thirds", so the lookup compares full
    // lengths.
    EXPECT_EQ(zone_preset(std::string_view("thirds\0", 7), 8, 8), std::nullopt);
}

}  // namespace
}  // namespace lattiro
