#include "core/bands.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace lattiro {
namespace {

TEST(BandTarget, DefaultBandsOnCommonWorkAreas) {
    struct Case {
        Rect work, left, center, right;
    };
    const Case cases[] = {
        // No wider than 1920: two columns, the centre fills the work area less the margin.
        {{0, 0, 1920, 1040}, {16, 16, 936, 1008}, {16, 16, 1888, 1008}, {968, 16, 936, 1008}},
        {{1920, 0, 1920, 1040}, {1936, 16, 936, 1008}, {1936, 16, 1888, 1008}, {2888, 16, 936, 1008}},
        {{0, 0, 2560, 1400}, {16, 16, 616, 1368}, {648, 16, 1264, 1368}, {1928, 16, 616, 1368}},
        {{0, 0, 3440, 1400}, {16, 16, 836, 1368}, {868, 16, 1704, 1368}, {2588, 16, 836, 1368}},
        {{0, 0, 1921, 1040}, {16, 16, 456, 1008}, {488, 16, 944, 1008}, {1448, 16, 457, 1008}},
    };
    const Bands bands;
    for (const Case& c : cases) {
        EXPECT_EQ(band_target(bands, c.work, BandSide::Left), c.left) << fmt::format("{}", c.work);
        EXPECT_EQ(band_target(bands, c.work, BandSide::Center), c.center) << fmt::format("{}", c.work);
        EXPECT_EQ(band_target(bands, c.work, BandSide::Right), c.right) << fmt::format("{}", c.work);
    }
}

TEST(BandRect, OddGapKeepsNeighboursExactlyTheGapApart) {
    Bands bands;
    bands.gap = 15;
    const Rect work{0, 0, 2560, 1400};
    const Rect left = band_rect(bands, work, 0);
    const Rect center = band_rect(bands, work, 1);
    const Rect right = band_rect(bands, work, 2);
    EXPECT_EQ(left, (Rect{16, 16, 616, 1368}));
    EXPECT_EQ(center, (Rect{647, 16, 1265, 1368}));
    EXPECT_EQ(center.x - (left.x + left.w), 15);
    EXPECT_EQ(right.x - (center.x + center.w), 15);
    EXPECT_EQ(right.x + right.w, 2560 - 16);
}

TEST(BandRect, IndexBeyondTheLastColumnIsTheLast) {
    const Bands bands;
    const Rect wide{0, 0, 2560, 1400};
    EXPECT_EQ(band_rect(bands, wide, 5), band_rect(bands, wide, 2));
    const Rect narrow{0, 0, 1920, 1040};
    EXPECT_EQ(band_rect(bands, narrow, 2), band_rect(bands, narrow, 1));
    EXPECT_EQ(band_rect(bands, narrow, 5), (Rect{968, 16, 936, 1008}));
}

TEST(BandRect, WeightsSplitTheWholeWidth) {
    Bands bands;
    bands.left = 1;
    bands.center = 2;
    bands.right = 1;
    bands.margin = 0;
    bands.gap = 0;
    const Rect work{100, 0, 3000, 1000};
    EXPECT_EQ(band_rect(bands, work, 0), (Rect{100, 0, 750, 1000}));
    EXPECT_EQ(band_rect(bands, work, 1), (Rect{850, 0, 1500, 1000}));
    EXPECT_EQ(band_rect(bands, work, 2), (Rect{2350, 0, 750, 1000}));
}

TEST(BandTarget, ImpossibleGeometryFallsBackToTheWorkArea) {
    struct Case {
        const char* what;
        Bands bands;
        Rect work;
    };
    Bands zero;
    zero.left = zero.center = zero.right = 0;
    Bands huge_margin;
    huge_margin.margin = 600;
    const Case cases[] = {
        {"all weights zero, wide", zero, {0, 0, 2560, 1400}},
        {"all weights zero, narrow", zero, {0, 0, 1920, 1040}},
        {"margin swallows the width", huge_margin, {0, 0, 1000, 1400}},
        {"margin swallows the height", Bands{}, {0, 0, 2560, 20}},
        {"margin swallows the height, narrow", Bands{}, {0, 0, 1920, 20}},
    };
    for (const Case& c : cases) {
        for (BandSide side : {BandSide::Left, BandSide::Center, BandSide::Right}) {
            EXPECT_EQ(band_target(c.bands, c.work, side), c.work) << c.what << " " << fmt::format("{}", side);
        }
    }
}

// Weights that parse but make no sense give the default bands for that command, never a column of no
// width or one outside the work area.
TEST(BandTarget, WeightsThatMakeNoSenseGiveTheDefaultBands) {
    struct Case {
        const char* what;
        float left, center, right;
        Rect work;
    };
    const float nan = std::nanf("");
    const float inf = std::numeric_limits<float>::infinity();
    const float big = std::numeric_limits<float>::max();
    const Rect narrow{0, 0, 1920, 1040};
    const Rect wide{0, 0, 2560, 1400};
    const Case cases[] = {
        {"left and right sum to zero", -0.25f, 0.5f, 0.25f, narrow},
        {"sum below zero", -1.0f, 0.0f, -1.0f, narrow},
        {"one negative, sum positive", 0.5f, -0.25f, 0.5f, wide},
        {"left and right zero, centre unused", 0.0f, 0.5f, 0.0f, narrow},
        {"a NaN weight", 0.25f, nan, 0.25f, wide},
        {"an infinite weight", inf, 0.5f, 0.25f, wide},
        {"a sum that overflows", big, big, 0.25f, wide},
    };
    for (const Case& c : cases) {
        Bands bands;
        bands.left = c.left;
        bands.center = c.center;
        bands.right = c.right;
        for (BandSide side : {BandSide::Left, BandSide::Center, BandSide::Right}) {
            EXPECT_EQ(band_target(bands, c.work, side), band_target(Bands{}, c.work, side))
                << c.what << " " << fmt::format("{}", side);
        }
    }
}

// Odd but sensible weights still divide the width: every band has a size and lies in the work area.
TEST(BandTarget, SensibleWeightsStayInsideTheWorkArea) {
    const float tiny = std::numeric_limits<float>::denorm_min();
    const float weights[][3] = {{tiny, 0, tiny}, {1e30f, 0, 1e-30f}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}};
    for (const Rect& work : {Rect{0, 0, 1920, 1040}, Rect{-1920, 0, 2560, 1400}}) {
        for (const auto& w : weights) {
            Bands bands;
            bands.left = w[0];
            bands.center = w[1];
            bands.right = w[2];
            for (BandSide side : {BandSide::Left, BandSide::Center, BandSide::Right}) {
                const Rect r = band_target(bands, work, side);
                const std::string what = fmt::format("{} {} {} {} on {}", w[0], w[1], w[2], side, work);
                EXPECT_GT(r.w, 0) << what;
                EXPECT_GT(r.h, 0) << what;
                EXPECT_GE(r.x, work.x) << what;
                EXPECT_LE(r.x + r.w, work.x + work.w) << what;
                EXPECT_GE(r.y, work.y) << what;
                EXPECT_LE(r.y + r.h, work.y + work.h) << what;
            }
        }
    }
}

TEST(BandTarget, NarrowCentreIgnoresTheGapAndNegativeMargin) {
    Bands bands;
    bands.margin = -5;
    bands.gap = 40;
    EXPECT_EQ(band_target(bands, {10, 20, 1000, 800}, BandSide::Center), (Rect{10, 20, 1000, 800}));
    bands.margin = 100;
    EXPECT_EQ(band_target(bands, {10, 20, 1000, 800}, BandSide::Center), (Rect{110, 120, 800, 600}));
}

TEST(BandSide, DebugFormIsTheVariantName) {
    EXPECT_EQ(fmt::format("{} band: {} -> {}", BandSide::Left, "Notes", Rect{16, 16, 936, 1008}),
              "Left band: Notes -> Rect { x: 16, y: 16, w: 936, h: 1008 }");
    EXPECT_EQ(fmt::format("{}", BandSide::Center), "Center");
    EXPECT_EQ(fmt::format("{}", BandSide::Right), "Right");
}

}  // namespace
}  // namespace lattiro
