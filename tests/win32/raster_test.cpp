// Rectangles rasterized by area coverage, and repainting a damaged region against a full repaint.

#include "ui/win32/raster.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

// GCC 12 sees a false overlap in std::string's move inside the geometry variant (its bug 105329).
#pragma GCC diagnostic ignored "-Wrestrict"

namespace lattiro::ui::win32 {
namespace {

struct Pixels {
    Pixels(int w, int h, std::uint32_t fill = 0)
        : bits(static_cast<std::size_t>(w) * h, fill), buffer{nullptr, w, w, h} {
        buffer.bits = bits.data();
    }
    std::uint32_t at(int x, int y) const { return bits[static_cast<std::size_t>(y) * buffer.stride + x]; }
    std::uint32_t alpha(int x, int y) const { return at(x, y) >> 24; }
    std::vector<std::uint32_t> bits;
    PixelBuffer buffer;
};

const PixelRect kAll{0, 0, 1 << 20, 1 << 20};

TEST(Raster, FillCoversPixelsByArea) {
    Pixels p(5, 3);
    fill_pixels(p.buffer, kAll, 1.5, 1, 3.5, 2, colours::kWhite);
    const std::uint32_t expected_row[] = {0, 0x80808080u, 0xffffffffu, 0x80808080u, 0};
    for (int x = 0; x < 5; ++x) {
        EXPECT_EQ(p.at(x, 0), 0u) << x;
        EXPECT_EQ(p.at(x, 1), expected_row[x]) << x;
        EXPECT_EQ(p.at(x, 2), 0u) << x;
    }
}

TEST(Raster, StrokeIsCentredOnTheEdgesAndLeavesTheInsideAlone) {
    Pixels p(8, 8);
    stroke_pixels(p.buffer, kAll, 2, 2, 6, 6, 1, colours::kWhite);
    struct Case {
        int x, y;
        std::uint32_t alpha;
    };
    const Case cases[] = {
        {1, 1, 64},   // a quarter of the corner pixel
        {1, 3, 128},  // half of each pixel beside an integer edge
        {2, 3, 128}, {5, 3, 128}, {6, 3, 128}, {4, 1, 128}, {4, 6, 128}, {3, 3, 0},  // inside
        {0, 3, 0},                                                                   // outside
        {7, 7, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(p.alpha(c.x, c.y), c.alpha) << c.x << "," << c.y;

    Pixels wide(6, 6);
    stroke_pixels(wide.buffer, kAll, 2, 2, 4, 4, 3, colours::kWhite);
    EXPECT_EQ(wide.alpha(3, 3), 255u) << "a stroke wider than its rectangle fills it";
    EXPECT_EQ(wide.alpha(0, 3), 128u);
}

TEST(Raster, ComposesOverWhatIsThereAndStaysInsideTheClip) {
    Pixels p(4, 4, 0xff0000ffu);  // opaque blue
    fill_pixels(p.buffer, {1, 1, 3, 3}, 0, 0, 4, 4, {1, 0, 0, 0.5f});
    EXPECT_EQ(p.at(0, 0), 0xff0000ffu) << "outside the clip";
    EXPECT_EQ(p.at(3, 2), 0xff0000ffu);
    EXPECT_EQ(p.at(1, 1), 0xff80007fu) << "half red over blue";
    EXPECT_EQ(over_pixel(0x80800000u, 0xff0000ffu), 0xff80007fu);
    EXPECT_EQ(over_pixel(0u, 0x12345678u), 0x12345678u);

    fill_pixels(p.buffer, kAll, 0, 0, 4, 4, {1, 1, 1, std::numeric_limits<float>::quiet_NaN()});
    stroke_pixels(p.buffer, kAll, 0, 0, 4, 4, -2, colours::kWhite);
    fill_pixels(p.buffer, kAll, std::nan(""), 0, 4, 4, colours::kWhite);
    EXPECT_EQ(p.at(0, 0), 0xff0000ffu) << "NaN alpha, negative width and NaN corners paint nothing";
}

TEST(Raster, InkCoverageComposesTheColourOverWhatIsThere) {
    // Grey ink white on black: full, half and no coverage, and a pixel whose other channels differ
    // from green (only green is read).
    std::vector<std::uint32_t> ink{0x00ffffffu, 0x00808080u, 0x00000000u, 0x000000ffu,
                                   0x00ffffffu, 0x00ffffffu, 0x00ffffffu, 0x00ffffffu};
    Pixels p(6, 4, 0xff0000ffu);  // opaque blue
    const PixelBuffer rows{ink.data(), 4, 4, 2};
    cover_pixels(p.buffer, kAll, 1, 1, rows, colours::kWhite);
    EXPECT_EQ(p.at(1, 1), 0xffffffffu) << "full coverage of opaque white";
    EXPECT_EQ(p.at(2, 1), 0xff8080ffu) << "half white over blue";
    EXPECT_EQ(p.at(3, 1), 0xff0000ffu) << "no coverage leaves the pixel";
    EXPECT_EQ(p.at(4, 1), 0xff0000ffu) << "blue ink is no coverage";
    EXPECT_EQ(p.at(0, 1), 0xff0000ffu) << "left of the ink";
    EXPECT_EQ(p.at(5, 2), 0xff0000ffu) << "right of the ink";
    EXPECT_EQ(p.at(1, 3), 0xff0000ffu) << "below the ink";

    // Half-transparent red at full and half coverage onto transparency gives the premultiplied colour
    // times the coverage.
    Pixels clear(4, 2);
    cover_pixels(clear.buffer, kAll, 0, 0, rows, {1, 0, 0, 0.5f});
    EXPECT_EQ(clear.at(0, 0), 0x80800000u);
    EXPECT_EQ(clear.at(1, 0), 0x40400000u);

    // Clipped, off the buffer's edges, and with rows stored bottom-up.
    Pixels clipped(4, 3);
    cover_pixels(clipped.buffer, {0, 0, 2, 3}, -1, 1, rows, colours::kWhite);
    EXPECT_EQ(clipped.at(0, 1), 0x80808080u) << "the ink's second column lands on the first";
    EXPECT_EQ(clipped.at(1, 2), 0xffffffffu);
    EXPECT_EQ(clipped.at(2, 2), 0u) << "outside the clip";
    EXPECT_EQ(clipped.at(0, 0), 0u) << "above the ink";
    Pixels flipped(4, 2);
    const PixelBuffer bottom_up{ink.data() + 4, -4, 4, 2};
    cover_pixels(flipped.buffer, kAll, 0, 0, bottom_up, colours::kWhite);
    EXPECT_EQ(flipped.at(1, 0), 0xffffffffu) << "the last stored row is the top one";
    EXPECT_EQ(flipped.at(1, 1), 0x80808080u);
}

// Ink rows stored from the top or from the bottom and found by the pixel marked at the DC's top-left
// corner: "7L" (the 7's ink at the top, the L's at the bottom) is composed upright either way, whatever a
// DIB header would claim.
TEST(Raster, TextBitmapRowsAreFoundByTheirMarkAndComposeUpright) {
    // clang-format off
    const std::vector<std::string> seven_l{
        "#####.#....",
        "....#.#....",
        "...#..#....",
        "..#...#....",
        ".#....#####",
    };
    // clang-format on
    const int w = 11, h = 5;
    constexpr std::uint32_t kMark = 0x00ffffffu;
    auto ink_at = [&](int x, int y) { return seven_l[y][x] == '#' ? 0x00ffffffu : 0u; };
    Pixels upright(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            upright.bits[static_cast<std::size_t>(y) * w + x] = ink_at(x, y) ? 0xffffffffu : 0u;

    for (const bool bottom_up : {false, true}) {
        SCOPED_TRACE(bottom_up ? "stored bottom-up" : "stored top-down");
        std::vector<std::uint32_t> memory(static_cast<std::size_t>(w) * h);
        auto stored_row = [&](int y) { return bottom_up ? h - 1 - y : y; };
        // The DC's top-left pixel marked, as the renderer does through GDI; the alpha byte is not read.
        memory[static_cast<std::size_t>(stored_row(0)) * w] = 0xff000000u | kMark;
        const std::optional<PixelBuffer> rows = rows_by_mark({memory.data(), w, w, h}, kMark);
        ASSERT_TRUE(rows);
        EXPECT_EQ(rows->stride, bottom_up ? -w : w);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                memory[static_cast<std::size_t>(stored_row(y)) * w + x] = ink_at(x, y);
        Pixels composed(w, h);
        cover_pixels(composed.buffer, kAll, 0, 0, *rows, colours::kWhite);
        EXPECT_EQ(composed.bits, upright.bits);
    }

    std::vector<std::uint32_t> unmarked(12, 0x00808080u);
    EXPECT_FALSE(rows_by_mark({unmarked.data(), 3, 3, 4}, kMark)) << "no mark";
    std::vector<std::uint32_t> both(12, 0u);
    both[0] = both[9] = kMark;
    EXPECT_FALSE(rows_by_mark({both.data(), 3, 3, 4}, kMark)) << "a mark at both ends tells nothing";
    std::vector<std::uint32_t> one_row{kMark, 0, 0};
    const auto single = rows_by_mark({one_row.data(), 3, 3, 1}, kMark);
    ASSERT_TRUE(single);
    EXPECT_EQ(single->bits, one_row.data());
    EXPECT_FALSE(rows_by_mark({nullptr, 3, 3, 4}, kMark));
}

// Every pixel by its own exact area coverage, as the definition reads: the outer box's share of the pixel
// less the inner box's, quantized to 1/256 and composed with over_pixel.
void exact_cover(Pixels& p, const PixelRect& clip_rect, double ox0, double oy0, double ox1, double oy1,
                 double ix0, double iy0, double ix1, double iy1, Colour colour) {
    auto cov = [](int px, double a, double b) {
        const double lo = std::max<double>(px, a), hi = std::min<double>(px + 1.0, b);
        return hi > lo ? hi - lo : 0.0;
    };
    const Bgra c = premultiplied(colour);
    const PixelRect clip = clip_rect.intersected({0, 0, p.buffer.width, p.buffer.height});
    for (int y = clip.top; y < clip.bottom; ++y) {
        for (int x = clip.left; x < clip.right; ++x) {
            const double k = cov(y, oy0, oy1) * cov(x, ox0, ox1) - cov(y, iy0, iy1) * cov(x, ix0, ix1);
            const auto c256 = static_cast<std::uint32_t>(k * 256.0 + 0.5);
            if (c256 == 0) continue;
            auto scaled = [&](std::uint32_t v) { return c256 < 256 ? (v * c256 + 128) >> 8 : v; };
            const std::uint32_t top = scaled(c.a) << 24 | scaled(c.r) << 16 | scaled(c.g) << 8 | scaled(c.b);
            std::uint32_t& px = p.bits[static_cast<std::size_t>(y) * p.buffer.stride + x];
            px = over_pixel(top, px);
        }
    }
}

TEST(Raster, SpansGiveEveryPixelItsExactCoverage) {
    struct Case {
        const char* name;
        double x0, y0, x1, y1;
        double stroke;  // 0: a fill
        PixelRect clip;
        bool paints = true;
    };
    const Case cases[] = {
        {"integer fill", 3, 4, 20, 11, 0, kAll},
        {"fractional fill", 2.3, 1.7, 19.6, 12.2, 0, kAll},
        {"fill inside one pixel", 5.2, 5.1, 5.7, 5.3, 0, kAll},
        {"fill across the canvas edges", -4.5, -2.25, 40.5, 30.75, 0, kAll},
        {"fill clipped", 1.5, 1.5, 22.5, 14.5, 0, {4, 3, 17, 9}},
        {"zero width", 6, 2, 6, 12, 0, kAll, false},
        {"negative size", 18.4, 12.6, 3.2, 2.8, 0, kAll},
        {"1-px stroke on integer edges", 4, 3, 20, 12, 1, kAll},
        {"1-px stroke off the grid", 4.3, 3.6, 19.8, 12.1, 1, kAll},
        {"2.5 stroke", 4, 3, 20, 12, 2.5, kAll},
        {"2.5 stroke off the grid", 3.7, 2.2, 18.9, 13.4, 2.5, kAll},
        {"stroke wider than its box", 8, 6, 10, 8, 3, kAll},
        {"stroke clipped by the canvas", -3.5, -2, 18, 20, 2.5, kAll},
        {"stroke around the canvas", -3.5, -2, 30, 20, 2.5, kAll, false},
        {"stroke clipped", 2, 2, 21, 13, 1.5, {2, 1, 12, 9}},
        {"stroke of a zero-height box", 3, 7, 20, 7, 1, kAll},
        {"stroke of a negative box", 20, 12, 4.5, 3.5, 2.5, kAll},
    };
    const Colour colours[] = {{0, 0.7f, 0.8f, 0.75f}, colours::kWhite, {1, 0.2f, 0.1f, 0.013f}};
    for (const Case& k : cases) {
        for (const Colour& colour : colours) {
            // Over a background that is neither empty nor opaque, so the composition shows too.
            Pixels fast(24, 16, 0x40102030u), exact(24, 16, 0x40102030u);
            double x0 = std::min(k.x0, k.x1), x1 = std::max(k.x0, k.x1);
            double y0 = std::min(k.y0, k.y1), y1 = std::max(k.y0, k.y1);
            if (k.stroke == 0) {
                fill_pixels(fast.buffer, k.clip, k.x0, k.y0, k.x1, k.y1, colour);
                exact_cover(exact, k.clip, x0, y0, x1, y1, 0, 0, 0, 0, colour);
            } else {
                stroke_pixels(fast.buffer, k.clip, k.x0, k.y0, k.x1, k.y1, k.stroke, colour);
                const double h = k.stroke / 2;
                if (x1 - x0 > k.stroke && y1 - y0 > k.stroke)
                    exact_cover(exact, k.clip, x0 - h, y0 - h, x1 + h, y1 + h, x0 + h, y0 + h, x1 - h, y1 - h,
                                colour);
                else
                    exact_cover(exact, k.clip, x0 - h, y0 - h, x1 + h, y1 + h, 0, 0, 0, 0, colour);
            }
            EXPECT_EQ(fast.bits, exact.bits) << k.name << " alpha " << colour.a;
            if (colour.a > 0.5f) {
                EXPECT_EQ(fast.bits != Pixels(24, 16, 0x40102030u).bits, k.paints) << k.name;
            }
        }
    }
}

// A grid with a target, its readout and a flash, off the pixel grid at 1.5x.
Scene scene_with_target(float col) {
    Layer layer{{3, 2, 600, 400}, {}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 6; ++c)
            layer.geometry.push_back(
                canvas::Stroke{{c * 100.3f, r * 100.3f, 100.3f, 100.3f}, {0, 0.7f, 0.8f, 0.75f}, 1});
    const RectF target{col * 100.3f + 7.2f, 110.5f, 180, 120};
    layer.geometry.push_back(canvas::Fill{target, {0, 0.6f, 0.65f, 0.41f}});
    layer.geometry.push_back(canvas::Stroke{target, {0, 0.7f, 0.8f, 0.75f}, 2.5f});
    layer.geometry.push_back(canvas::Text{
        "180x120", {target.x + 90, target.y + 60}, 18, 1.2f, colours::kWhite, Align::Center, Align::Center});
    layer.geometry.push_back(canvas::Stroke{{400, 300, 150, 60}, {1, 1, 1, 0.75f}, 3});
    return Scene{920, 620, 1.5f, {layer}};
}

RectF box_of(const canvas::Text& t) {
    return aligned_box(t, {10.0f * static_cast<float>(t.content.size()), t.size * t.line_height});
}

// Stands in for DirectWrite: the text's box in its colour, clipped like everything else.
void boxes_for_text(PixelBuffer& buffer, const canvas::Text& t, const Layer& layer, float scale,
                    const PixelRect& clip) {
    const RectF b = box_of(t);
    fill_pixels(buffer, clip, (layer.rect.x + b.x) * scale, (layer.rect.y + b.y) * scale,
                (layer.rect.x + b.x + b.w) * scale, (layer.rect.y + b.y + b.h) * scale, t.colour);
}

TEST(Raster, DamagedRepaintGivesTheFullRepaintsPixelsAndTouchesNothingElse) {
    const Scene before = scene_with_target(1);
    const Scene after = scene_with_target(2);
    Pixels partial(before.width, before.height);
    Pixels full(before.width, before.height);
    auto text = [](PixelBuffer& b) {
        return [&b](const canvas::Text& t, const Layer& l, float s, const PixelRect& c) {
            boxes_for_text(b, t, l, s, c);
        };
    };
    paint_scene(partial.buffer, {0, 0, before.width, before.height}, before, box_of, text(partial.buffer));
    const std::vector<std::uint32_t> first = partial.bits;

    const Damage d = damage(before, after, box_of);
    ASSERT_EQ(d.kind, Damage::Kind::Part);
    paint_scene(partial.buffer, d.rect, after, box_of, text(partial.buffer));
    paint_scene(full.buffer, {0, 0, after.width, after.height}, after, box_of, text(full.buffer));

    std::size_t outside_changed = 0, inside_changed = 0;
    for (int y = 0; y < after.height; ++y) {
        for (int x = 0; x < after.width; ++x) {
            const bool inside = x >= d.rect.left && x < d.rect.right && y >= d.rect.top && y < d.rect.bottom;
            const bool changed = partial.at(x, y) != first[static_cast<std::size_t>(y) * after.width + x];
            (inside ? inside_changed : outside_changed) += changed;
        }
    }
    EXPECT_EQ(outside_changed, 0u);
    EXPECT_GT(inside_changed, 10000u);
    EXPECT_EQ(partial.bits, full.bits);
}

TEST(Raster, WithoutAntialiasingEdgesSnapToWholePixels) {
    Pixels p(6, 3);
    const Scene scene{6, 3, 1, {Layer{{0, 0, 6, 3}, {canvas::Fill{{0.6f, 0, 2.8f, 3}, colours::kWhite}}}}};
    paint_scene(p.buffer, {0, 0, 6, 3}, scene, box_of, {}, false);
    const std::uint32_t expected[] = {0, 255, 255, 0, 0, 0};  // 0.6 .. 3.4 becomes 1 .. 3
    for (int x = 0; x < 6; ++x)
        EXPECT_EQ(p.alpha(x, 1), expected[x]) << x;
}

}  // namespace
}  // namespace lattiro::ui::win32
