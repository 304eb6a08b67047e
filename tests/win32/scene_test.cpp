// The platform-free half of the Win32 backend: damage between two scenes, colour bytes, icon
// resampling, DPI scaling and the error's debug form.

#include "ui/win32/error.hpp"
#include "ui/win32/scale.hpp"
#include "ui/win32/scene.hpp"

#include <gtest/gtest.h>

// GCC 12 sees a false overlap in std::string's move inside the geometry variant (its bug 105329).
#pragma GCC diagnostic ignored "-Wrestrict"

#include <cmath>
#include <limits>

namespace lattiro::ui::win32 {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A text metric without fonts: 10 pixels per byte, one line.
RectF fixed_box(const canvas::Text& t) {
    return aligned_box(t, {10.0f * static_cast<float>(t.content.size()), t.size * t.line_height});
}

// A 12 x 6 grid over 1920 x 1080 with a target over one cell and its readout, then one flash outline.
Scene grid_scene(int target_col) {
    Layer layer{{0, 0, 1920, 1080}, {}};
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 12; ++c)
            layer.geometry.push_back(canvas::Stroke{{c * 160.0f, r * 180.0f, 160, 180}, {0, 0.7f, 0.8f, 0.75f}, 1});
    const RectF target{target_col * 160.0f, 360, 160, 180};
    layer.geometry.push_back(canvas::Fill{target, {0, 0.6f, 0.65f, 0.41f}});
    layer.geometry.push_back(canvas::Stroke{target, {0, 0.7f, 0.8f, 0.75f}, 2.5f});
    canvas::Text readout{"160x180", {target.x + 80, target.y + 90}, 18, 1.2f, colours::kWhite, Align::Center,
                         Align::Center};
    layer.geometry.push_back(readout);
    layer.geometry.push_back(canvas::Stroke{{1500, 900, 300, 100}, {1, 1, 1, 0.75f}, 3});
    return Scene{1920, 1080, 1, {layer}};
}

TEST(Damage, IdenticalScenesNeedNothing) {
    EXPECT_EQ(damage(grid_scene(3), grid_scene(3), fixed_box).kind, Damage::Kind::None);
}

TEST(Damage, SelectionMovingOneCellRepaintsBothCellsOnly) {
    const Damage d = damage(grid_scene(3), grid_scene(4), fixed_box);
    ASSERT_EQ(d.kind, Damage::Kind::Part);
    // Both targets with their 2.5 strokes' outer halves and a pixel of antialiasing; the readout
    // (70 x 21.6 and half its size of overhang) lies inside.
    EXPECT_EQ(d.rect, (PixelRect{480 - 3, 360 - 3, 800 + 3, 540 + 3}));
}

TEST(Damage, ChangesOfSizeScaleOrPlacementRepaintEverything) {
    Scene resized = grid_scene(3);
    resized.width = 1000;
    Scene rescaled = grid_scene(3);
    rescaled.scale = 1.5f;
    Scene moved = grid_scene(3);
    moved.layers[0].rect.x = 10;
    Scene two_layers = grid_scene(3);
    two_layers.layers.push_back(two_layers.layers[0]);
    for (const Scene& next : {resized, rescaled, moved, two_layers}) {
        const Damage d = damage(grid_scene(3), next, fixed_box);
        EXPECT_EQ(d.kind, Damage::Kind::Full);
        EXPECT_EQ(d.rect, (PixelRect{0, 0, next.width, next.height}));
    }
}

TEST(Damage, CoversWhatWasAddedRemovedOrReordered) {
    const canvas::Fill a{{100, 100, 50, 50}, colours::kWhite};
    const canvas::Fill b{{120, 110, 50, 50}, colours::kBlack};
    const canvas::Fill far{{900, 500, 10, 10}, colours::kWhite};
    auto scene = [](std::vector<canvas::Geometry> g) { return Scene{1000, 600, 1, {Layer{{0, 0, 1000, 600}, g}}}; };
    struct Case {
        const char* name;
        Scene before;
        Scene after;
        PixelRect expected;
    };
    const Case cases[] = {
        {"appended", scene({far}), scene({far, a}), {99, 99, 151, 151}},
        {"removed", scene({a, far}), scene({far}), {99, 99, 151, 151}},
        {"reordered overlap", scene({a, b, far}), scene({b, a, far}), {99, 99, 171, 161}},
        {"recoloured", scene({far, a}), scene({far, canvas::Fill{a.rect, colours::kBlack}}), {99, 99, 151, 151}},
    };
    for (const Case& c : cases) {
        const Damage d = damage(c.before, c.after, fixed_box);
        EXPECT_EQ(d.kind, Damage::Kind::Part) << c.name;
        EXPECT_EQ(d.rect, c.expected) << c.name;
    }
}

TEST(Damage, StaysInsideItsCanvasAndFollowsTheScale) {
    // A canvas at (100, 50) of a window scaled by 1.5; an element reaching past the canvas is clipped.
    auto scene = [](std::vector<canvas::Geometry> g) {
        return Scene{900, 600, 1.5f, {Layer{{100, 50, 200, 100}, std::move(g)}}};
    };
    const canvas::Fill inside{{10, 10, 20, 20}, colours::kWhite};
    const canvas::Fill past{{190, 90, 100, 100}, colours::kWhite};
    const Damage d = damage(scene({}), scene({inside, past}), fixed_box);
    ASSERT_EQ(d.kind, Damage::Kind::Part);
    // (110 - 1) * 1.5 = 163.5 -> 163; the canvas ends at (300, 150) * 1.5.
    EXPECT_EQ(d.rect, (PixelRect{163, 88, 450, 225}));
}

TEST(Damage, NothingPaintedNeedsNoRepaintAndMostOfTheSurfaceIsAFullOne) {
    auto scene = [](std::vector<canvas::Geometry> g) { return Scene{100, 100, 1, {Layer{{0, 0, 100, 100}, g}}}; };
    const canvas::Stroke invisible{{10, 10, 10, 10}, colours::kWhite, 0};
    const canvas::Stroke not_a_number{{10, 10, kNaN, 10}, colours::kWhite, 1};
    const canvas::Text empty{"", {5, 5}};
    EXPECT_EQ(damage(scene({}), scene({invisible, not_a_number, empty}), fixed_box).kind, Damage::Kind::None);
    EXPECT_EQ(damage(scene({}), scene({canvas::Fill{{0, 0, 90, 90}, colours::kWhite}}), fixed_box).kind,
              Damage::Kind::Full);
}

TEST(Colour, BytesArePremultipliedAfterClamping) {
    struct Case {
        Colour in;
        Bgra out;
    };
    const Case cases[] = {
        {{1, 0, 0, 0.5f}, {0, 0, 128, 128}},
        {{0, 0.737f, 0.831f, 0.75f}, {159, 141, 0, 191}},
        {{1, 1, 1, kNaN}, {0, 0, 0, 0}},         // a hand-edited "nan" opacity paints nothing
        {{1, 1, 1, -1}, {0, 0, 0, 0}},
        {{0.5f, 0.5f, 0.5f, 2}, {128, 128, 128, 255}},
        {{kNaN, 2, -3, 1}, {0, 255, 0, 255}},
        {{1, 1, 1, std::numeric_limits<float>::infinity()}, {255, 255, 255, 255}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(premultiplied(c.in), c.out) << c.in.r << " " << c.in.g << " " << c.in.b << " " << c.in.a;
}

TEST(Icon, ResampledInProportionWithoutDarkEdges) {
    // Red and blue side by side: centred rows of a square, transparent above and below.
    const std::vector<std::uint8_t> wide{255, 0, 0, 255, 0, 0, 255, 255};
    const auto out = icon_bgra(wide, 2, 1, 4);
    auto px = [&](int x, int y) {
        const std::uint8_t* p = &out[(y * 4 + x) * 4];
        return Bgra{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(px(0, 0), (Bgra{0, 0, 0, 0}));
    EXPECT_EQ(px(0, 1), (Bgra{0, 0, 255, 255}));
    EXPECT_EQ(px(3, 2), (Bgra{255, 0, 0, 255}));
    EXPECT_EQ(px(3, 3), (Bgra{0, 0, 0, 0}));

    // One white pixel among three transparent ones shrinks to a quarter-opaque white, not grey.
    const std::vector<std::uint8_t> corner{255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const auto one = icon_bgra(corner, 2, 2, 1);
    EXPECT_EQ((Bgra{one[0], one[1], one[2], one[3]}), (Bgra{255, 255, 255, 64}));
}

TEST(Scale, ScreenOverlaysKeepDevicePixelsAndOtherWindowsScale) {
    WindowSettings overlay;
    overlay.decorations = false;
    overlay.transparent = true;
    WindowSettings decorated;
    WindowSettings borderless_opaque;
    borderless_opaque.decorations = false;
    EXPECT_EQ(window_scale(overlay, 144), 1.0f);
    EXPECT_EQ(window_scale(decorated, 144), 1.5f);
    EXPECT_EQ(window_scale(borderless_opaque, 120), 1.25f);
    EXPECT_EQ(window_scale(decorated, 0), 1.0f);

    EXPECT_EQ(device_length(620, 1.5f), 930);
    EXPECT_EQ(device_length(100.4f, 1.5f), 151);
    EXPECT_EQ(device_length(kNaN, 1), 0);
    EXPECT_EQ(device_length(-5, 1), 0);
    EXPECT_EQ(device_coordinate(-1280, 1), -1280);
    EXPECT_EQ(device_coordinate(kNaN, 2), 0);
}

TEST(Error, DebugFormNamesTheStepAndTheCode) {
    const Error e{"create window", 0x80070005u, "Access is denied."};
    EXPECT_EQ(fmt::format("{}", e),
              "Error { what: \"create window\", code: 0x80070005, message: \"Access is denied.\" }");
}

}  // namespace
}  // namespace lattiro::ui::win32
