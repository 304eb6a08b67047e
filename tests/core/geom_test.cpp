/*
 * Checks the text that fmt produces for the shared geometry values, including Window's lower-case
 * hex form, Some/None for an optional Rect, and fmt::format_error for format options the types do
 * not take. It also pins contains as half-open on both axes, including at the top of the int32
 * range, and saturate_i32 as truncation toward zero clamped to the int32 range, with NaN giving 0.
 */
#include "core/geom.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace lattiro {
namespace {

TEST(DebugForm, SharedValuesPrintAsTheLogShowsThem) {
    EXPECT_EQ(fmt::format("{}", Rect{0, 0, 800, 600}), "Rect { x: 0, y: 0, w: 800, h: 600 }");
    EXPECT_EQ(fmt::format("{}", Rect{-1920, -8, 1920, 1040}), "Rect { x: -1920, y: -8, w: 1920, h: 1040 }");
    EXPECT_EQ(fmt::format("{}", Point{640, 360}), "Point { x: 640, y: 360 }");
    EXPECT_EQ(fmt::format("{}", Window{596}), "Window(596)");
    EXPECT_EQ(fmt::format("{}", Window{-2}), "Window(-2)");
    EXPECT_EQ(fmt::format("{}", MonitorId{0}), "MonitorId(0)");
    // The largest uint32 id prints unsigned, with no wrap to a negative number.
    EXPECT_EQ(fmt::format("{}", MonitorId{4294967295u}), "MonitorId(4294967295)");
    EXPECT_EQ(fmt::format("{}", MonitorView{{0, 0, 1920, 1040}, MonitorId{1}, 144}),
              "MonitorView { work: Rect { x: 0, y: 0, w: 1920, h: 1040 }, id: MonitorId(1), dpi: 144 }");
    EXPECT_EQ(fmt::format("{} {}", DragMode::Resize, DragMode::Move), "Resize Move");
}

TEST(DebugForm, WindowHexFormIsTheHandleInLowerCase) {
    EXPECT_EQ(fmt::format("{:#x}", Window{596}), "0x254");
    EXPECT_EQ(fmt::format("{:#x}", Window{0xABCDEF}), "0xabcdef");
    EXPECT_EQ(fmt::format("overlay {:#x} could not be made click-through", Window{0x1f}),
              "overlay 0x1f could not be made click-through");
}

TEST(DebugForm, OptionalRectShowsSomeOrNone) {
    EXPECT_EQ(fmt::format("{}", std::optional<Rect>{Rect{0, 0, 1920, 1040}}),
              "Some(Rect { x: 0, y: 0, w: 1920, h: 1040 })");
    EXPECT_EQ(fmt::format("{}", std::optional<Rect>{}), "None");
}

TEST(DebugForm, UnknownFormatOptionsAreRejected) {
    // fmt::runtime moves the format-string check to run time, so the rejection shows up as a throw
    // the test can catch.
    EXPECT_THROW((void)fmt::format(fmt::runtime("{:x}"), Rect{}), fmt::format_error);
    EXPECT_THROW((void)fmt::format(fmt::runtime("{:x}"), Window{1}), fmt::format_error);
    EXPECT_THROW((void)fmt::format(fmt::runtime("{:#}"), Window{1}), fmt::format_error);
}

TEST(Contains, IsHalfOpenOnBothAxes) {
    // r covers x 10 to 39 and y 20 to 59, so x 40 and y 60 fall outside.
    const Rect r{10, 20, 30, 40};
    struct Case {
        Point p;
        bool inside;
    };
    const Case cases[] = {
        {{10, 20}, true}, {{39, 59}, true},  {{40, 20}, false}, {{10, 60}, false},
        {{9, 30}, false}, {{20, 19}, false}, {{25, 40}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(contains(r, c.p), c.inside) << fmt::format("{}", c.p);
    // A zero-width rectangle contains no point, not even its own origin.
    EXPECT_FALSE(contains(Rect{5, 5, 0, 10}, Point{5, 5}));
    // The last pixel of a rectangle ending at the top of the range is still inside.
    const std::int32_t max = std::numeric_limits<std::int32_t>::max();
    // Here x + w is INT32_MAX + 1, one past what int32 holds, yet the last pixel must still count
    // as inside.
    EXPECT_TRUE(contains(Rect{max - 10, 0, 11, 1}, Point{max, 0}));
}

TEST(SaturateI32, TruncatesTowardZeroAndSaturates) {
    struct Case {
        double in;
        std::int32_t out;
    };
    // 2147483648.0 is one above INT32_MAX and clamps to it; the minimum is written as -2147483647
    // - 1 because 2147483648 alone is not an int literal.
    const Case cases[] = {
        {0.0, 0},
        {2.9, 2},
        {-2.9, -2},
        {2147483647.0, 2147483647},
        {2147483648.0, 2147483647},
        {1e30, 2147483647},
        {-2147483648.0, -2147483647 - 1},
        {-1e30, -2147483647 - 1},
        {std::numeric_limits<double>::infinity(), 2147483647},
        {-std::numeric_limits<double>::infinity(), -2147483647 - 1},
        {std::nan(""), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(saturate_i32(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace lattiro
