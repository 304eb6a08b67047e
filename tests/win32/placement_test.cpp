// Where a framed window opens and where it goes after a DPI change: always within its monitor's work
// area, made smaller where it does not fit, never below its minimum.

#include "ui/win32/scale.hpp"

#include <gtest/gtest.h>

#include <ostream>

namespace lattiro::ui::win32 {

void PrintTo(const PixelRect& r, std::ostream* os) {
    *os << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}

namespace {

// What a resizable captioned frame adds on Windows 10, at 100 %, 150 % and 200 %.
constexpr NonClientFrame frame96{8, 31, 8, 8};
constexpr NonClientFrame frame144{12, 45, 12, 12};
constexpr NonClientFrame frame192{16, 60, 16, 16};

constexpr Size wanted{620, 680};
constexpr Size minimum{460, 260};

bool within(const PixelRect& inner, const PixelRect& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

TEST(Placement, FrameHoldsTheScaledClientArea) {
    EXPECT_EQ(frame_rect(wanted, 96, frame96), (PixelRect{0, 0, 636, 719}));
    EXPECT_EQ(frame_rect(wanted, 120, {10, 38, 10, 10}), (PixelRect{0, 0, 795, 898}));
    EXPECT_EQ(frame_rect(wanted, 144, frame144), (PixelRect{0, 0, 954, 1077}));
    EXPECT_EQ(frame_rect(wanted, 0, frame96), frame_rect(wanted, 96, frame96));
}

TEST(Placement, OpensCentredInTheWorkAreaAndSmallerWhereItDoesNotFit) {
    const struct {
        const char* what;
        PixelRect work;
        std::uint32_t dpi;
        NonClientFrame margins;
        PixelRect frame;
    } cases[] = {
        {"1920 x 1080 at 100 %: fits, centred", {0, 0, 1920, 1040}, 96, frame96, {642, 160, 1278, 879}},
        // 1020 client pixels and the caption are taller than the 1008 above a 72-pixel taskbar.
        {"1920 x 1080 laptop at 150 %: shorter, at the top",
         {0, 0, 1920, 1008},
         144,
         frame144,
         {483, 0, 1437, 1008}},
        {"left of the primary at 100 %", {-1920, 0, 0, 1040}, 96, frame96, {-1278, 160, -642, 879}},
        {"above and left of the primary at 150 %",
         {-1600, -300, 0, 600},
         144,
         frame144,
         {-1277, -300, -323, 600}},
        {"secondary to the right, taskbar on top",
         {1920, 40, 3840, 1080},
         96,
         frame96,
         {2562, 200, 3198, 919}},
        {"portrait at 200 %: narrower, centred in height",
         {0, 0, 1080, 1880},
         192,
         frame192,
         {0, 222, 1080, 1658}},
        // The minimum frame is 952 wide: it keeps its left edge in the area and overhangs on the right.
        {"800 x 600 at 200 %: narrower than the minimum", {0, 0, 800, 600}, 192, frame192, {0, 0, 952, 600}},
        {"smaller than the minimum both ways", {2000, 100, 2400, 350}, 96, frame96, {2000, 100, 2476, 399}},
        {"an unknown DPI counts as 96", {0, 0, 1920, 1040}, 0, frame96, {642, 160, 1278, 879}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const PixelRect frame = fit_frame(c.work, c.dpi, wanted, minimum, c.margins);
        EXPECT_EQ(frame, c.frame);
        const PixelRect least = frame_rect(minimum, c.dpi, c.margins);
        EXPECT_GE(frame.right - frame.left, least.right);
        EXPECT_GE(frame.bottom - frame.top, least.bottom);
        // Whatever cannot be made to fit keeps its top-left corner, and so its caption, in the area.
        EXPECT_TRUE(frame.left == c.work.left || frame.right <= c.work.right);
        EXPECT_TRUE(frame.top == c.work.top || frame.bottom <= c.work.bottom);
        if (least.right <= c.work.right - c.work.left && least.bottom <= c.work.bottom - c.work.top) {
            EXPECT_TRUE(within(frame, c.work));
        }
    }
}

TEST(Placement, ASuggestedFrameIsMovedIntoTheWorkAreaAndCutDownToIt) {
    const struct {
        const char* what;
        PixelRect work;
        PixelRect frame;
        PixelRect minimum;
        PixelRect kept;
    } cases[] = {
        {"inside: unchanged", {0, 0, 1920, 1040}, {100, 100, 736, 819}, {}, {100, 100, 736, 819}},
        {"taller than the area: cut and moved up",
         {0, 0, 1920, 1008},
         {100, 500, 1054, 1577},
         {},
         {100, 0, 1054, 1008}},
        {"past the left edge of a monitor left of the primary",
         {-1600, -300, 0, 600},
         {-1700, -100, -1000, 400},
         {},
         {-1600, -100, -900, 400}},
        {"past the right and bottom edges of a secondary",
         {1920, 0, 3840, 1040},
         {3500, 900, 4100, 1300},
         {},
         {3240, 640, 3840, 1040}},
        {"larger than the area and its minimum wider",
         {0, 0, 800, 600},
         {-50, -50, 1200, 900},
         {0, 0, 900, 200},
         {0, 0, 900, 600}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(keep_within(c.work, c.frame, c.minimum), c.kept);
    }
}

}  // namespace
}  // namespace lattiro::ui::win32
