#include "core/bands.hpp"

#include <gtest/gtest.h>

#include <cmath>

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
    Bands nan_weights;
    nan_weights.center = std::nanf("");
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
    // A NaN weight makes the total NaN, which counts as epsilon: the first boundary saturates at the top
    // of the 32-bit range instead of overflowing.
    const Rect work{0, 0, 2560, 1400};
    EXPECT_EQ(band_target(nan_weights, work, BandSide::Left), (Rect{16, 16, 2147483623, 1368}));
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
