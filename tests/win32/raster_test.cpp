// Rectangles rasterized by area coverage, and repainting a damaged region against a full repaint.

#include "ui/win32/raster.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

// GCC 12 sees a false overlap in std::string's move inside the geometry variant (its bug 105329).
#pragma GCC diagnostic ignored "-Wrestrict"

namespace lattiro::ui::win32 {
namespace {

struct Pixels {
    Pixels(int w, int h, std::uint32_t fill = 0) : bits(static_cast<std::size_t>(w) * h, fill), buffer{nullptr, w, w, h} {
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
        {2, 3, 128}, {5, 3, 128}, {6, 3, 128}, {4, 1, 128}, {4, 6, 128},
        {3, 3, 0},    // inside
        {0, 3, 0},    // outside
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

// A grid with a target, its readout and a flash, off the pixel grid at 1.5x.
Scene scene_with_target(float col) {
    Layer layer{{3, 2, 600, 400}, {}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 6; ++c)
            layer.geometry.push_back(canvas::Stroke{{c * 100.3f, r * 100.3f, 100.3f, 100.3f}, {0, 0.7f, 0.8f, 0.75f}, 1});
    const RectF target{col * 100.3f + 7.2f, 110.5f, 180, 120};
    layer.geometry.push_back(canvas::Fill{target, {0, 0.6f, 0.65f, 0.41f}});
    layer.geometry.push_back(canvas::Stroke{target, {0, 0.7f, 0.8f, 0.75f}, 2.5f});
    layer.geometry.push_back(canvas::Text{"180x120", {target.x + 90, target.y + 60}, 18, 1.2f, colours::kWhite,
                                          Align::Center, Align::Center});
    layer.geometry.push_back(canvas::Stroke{{400, 300, 150, 60}, {1, 1, 1, 0.75f}, 3});
    return Scene{920, 620, 1.5f, {layer}};
}

RectF box_of(const canvas::Text& t) {
    return aligned_box(t, {10.0f * static_cast<float>(t.content.size()), t.size * t.line_height});
}

// Stands in for DirectWrite: the text's box in its colour, clipped like everything else.
void boxes_for_text(PixelBuffer& buffer, const canvas::Text& t, const Layer& layer, float scale, const PixelRect& clip) {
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
        return [&b](const canvas::Text& t, const Layer& l, float s, const PixelRect& c) { boxes_for_text(b, t, l, s, c); };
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
