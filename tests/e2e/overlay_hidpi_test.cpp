// The overlay on a 150 % desktop, measured on the screen: its rectangles stay on the screen's pixels,
// while its line widths and the readout's text are logical pixels and grow with the DPI. Runs in the
// 144-DPI session; run by name in the ordinary session, it measures the 96-DPI values noted below.

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iostream>
#include <thread>

#include <fmt/format.h>

#include "core/config.hpp"
#include "core/layout.hpp"
#include "tests/e2e/harness.hpp"

namespace lattiro::e2e {
namespace {

// The default style: line 00bcd4 and fill 0097a7 at opacity 0.75, the fill at 0.55 of that.
constexpr double kLineAlpha = 0.75;
constexpr double kLineGreen = 0xbc;

// What the same measurement gives at 96 DPI under Wine (the ordinary session): the widths are the
// drawing's own, the readout's ink is DejaVu Sans's digits at 18 pixels.
constexpr double kCellLine96 = 1.0;
constexpr double kTargetLine96 = 2.5;
constexpr int kReadoutInk96 = 13;

std::array<int, 3> channels(std::uint32_t p) {
    return {int(p >> 16 & 0xff), int(p >> 8 & 0xff), int(p & 0xff)};
}

std::uint32_t system_dpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<std::uint32_t>(dpi) : 96;
}

// The width of a cell line across the vertical edge at x = `edge`, from the coverage of each pixel
// beside it. Neighbouring cells outline their common edge twice, so a pixel's alpha is
// 1 - (1 - a c)^2 for a line alpha a and coverage c; Xvfb shows it as the premultiplied colour over
// black, and a pixel the overlay leaves transparent shows `behind`.
double cell_line_width(const Screenshot& shot, int edge, int y, std::uint32_t behind) {
    double width = 0;
    for (int x = edge - 4; x < edge + 4; ++x) {
        const std::uint32_t p = shot.pixel(x, y);
        if (p == behind) continue;
        const double alpha = std::min(1.0, channels(p)[1] / kLineGreen);
        width += (1 - std::sqrt(1 - alpha)) / kLineAlpha;
    }
    return width;
}

// The width of the target's outline across its right edge at x = `edge`, where it lies over the fill on
// its left and over nothing on its right: each pixel is the line's premultiplied colour at its coverage c
// over what is below, P = L c + B (1 - a c).
double outline_width(const Screenshot& shot, int edge, int y, std::uint32_t fill, std::uint32_t behind) {
    const double line = kLineGreen * kLineAlpha;
    double width = 0;
    for (int x = edge - 5; x < edge + 5; ++x) {
        const std::uint32_t p = shot.pixel(x, y);
        if (x >= edge && p == behind) continue;
        const double below = x < edge ? channels(fill)[1] : 0.0;
        width += std::clamp((channels(p)[1] - below) / (line - kLineAlpha * below), 0.0, 1.0);
    }
    return width;
}

// The rows the readout's white ink spans inside `area`: nothing else the overlay draws has red in it.
int readout_ink_height(const Screenshot& shot, const Rect& area) {
    int top = area.y + area.h, bottom = area.y;
    for (int y = area.y; y < area.y + area.h; ++y) {
        for (int x = area.x; x < area.x + area.w; ++x) {
            if (channels(shot.pixel(x, y))[0] < 128) continue;
            top = std::min(top, y);
            bottom = std::max(bottom, y + 1);
        }
    }
    return bottom > top ? bottom - top : 0;
}

// The fill 0097a7 drawn: no red, some green and blue.
bool is_fill(std::uint32_t p) {
    const auto c = channels(p);
    return c[0] < 0x10 && c[1] > 0x20 && c[2] > 0x28;
}

class OverlayHiDpi : public ::testing::Test {
  protected:
    void SetUp() override {
        folder.emplace("overlay-hidpi");
        lattiro = Lattiro::start(*folder);
        ASSERT_TRUE(lattiro) << "lattiro did not come up:\n" << folder->read(L"lattiro.log");
        const Rect before = work_area();
        const std::size_t log_from = lattiro->log().size();
        demo = Demo::start({{"Demo A", {500, 250, 600, 400}}, {"Demo B", {520, 300, 600, 400}}});
        ASSERT_TRUE(demo);
        lattiro->settle_work_area(before, log_from);
        dpi = system_dpi();
        work = work_area();
        cells = layout_cells(Grid{Config{}.grid}, MonitorView{work, MonitorId{0}, dpi});
        ASSERT_EQ(cells.size(), std::size_t{Config{}.grid.cols} * Config{}.grid.rows);
    }

    // Holds `button` during a title-bar drag of `window` over `cell` until the overlay's fill shows at
    // `probe`, and hands back that screen. The pointer stays near the cell's bottom-right corner: Wine
    // draws the window it drags above the overlay, and there it covers little of the selection.
    std::optional<Screenshot> hold(Window window, int button, const Rect& cell, Point probe) {
        if (!lattiro->begin_title_drag(window)) return std::nullopt;
        std::this_thread::sleep_for(300ms);
        if (!xdotool(move_to({cell.x + cell.w - 5, cell.y + cell.h - 5})) ||
            !xdotool(fmt::format("mousedown {}", button)))
            return std::nullopt;
        std::optional<Screenshot> shot;
        const bool shown = eventually(
            [&] {
                shot = screenshot();
                return shot && is_fill(shot->pixel(probe.x, probe.y));
            },
            15s);
        return shown ? shot : std::nullopt;
    }
    void release(int button) {
        EXPECT_TRUE(xdotool(fmt::format("mouseup {}", button)));
        std::this_thread::sleep_for(300ms);
        EXPECT_TRUE(xdotool("mouseup 1"));
        std::this_thread::sleep_for(300ms);
    }

    std::optional<Folder> folder;
    std::unique_ptr<Lattiro> lattiro;
    std::unique_ptr<Demo> demo;
    std::uint32_t dpi = 96;
    Rect work;
    std::vector<Rect> cells;
};

TEST_F(OverlayHiDpi, LinesAndTheReadoutAreLogicalPixelsAndGrowWithTheDpi) {
    const double k = dpi / 96.0;
    const std::uint32_t cols = Config{}.grid.cols;
    RecordProperty("dpi", static_cast<int>(dpi));

    // The right button over a cell: its outline, every cell's lines and the readout "W x H".
    const Rect target = cells[cols + 1];
    const std::optional<Screenshot> shot =
        hold(demo->window(0), 3, target, {target.x + target.w / 4, target.y + target.h / 4});
    ASSERT_TRUE(shot) << "the selection did not show";
    // The middle of the selection, where the readout is and the dragged window is not.
    const Rect inner{target.x + target.w / 8, target.y + target.h / 4, target.w * 3 / 4, target.h / 2};
    ASSERT_TRUE(save_screen_png({target.x - 20, target.y - 20, target.w + 40, target.h + 40},
                                folder->file(wide(fmt::format("readout-{}dpi.png", dpi)))));
    // Far from both windows and the selection: the last row's middle, on its cells' common edge.
    const Rect remote = cells[cells.size() - cols / 2];
    const std::uint32_t behind = shot->pixel(remote.x + remote.w / 2, remote.y + remote.h / 2);
    const double cell_line = cell_line_width(*shot, remote.x, remote.y + remote.h / 2, behind);
    const int readout = readout_ink_height(*shot, inner);
    release(3);

    // The middle button moves the window keeping its size: the target's right edge lies inside a cell,
    // so the outline there crosses no cell line.
    const Rect cell = cells[cols + 2];
    const Rect moved{cell.x, cell.y, frame(demo->window(1)).w, frame(demo->window(1)).h};
    const int edge = moved.x + moved.w;
    const int row = moved.y + moved.h / 4;
    const std::optional<Screenshot> moving = hold(demo->window(1), 2, cell, {edge - 20, row});
    ASSERT_TRUE(moving) << "the move's target did not show";
    ASSERT_TRUE(save_screen_png({moved.x - 20, moved.y - 20, moved.w + 40, moved.h + 40},
                                folder->file(wide(fmt::format("move-{}dpi.png", dpi)))));
    const double outline =
        outline_width(*moving, edge, row, moving->pixel(edge - 20, row), moving->pixel(edge + 20, row));
    release(2);

    const std::string seen = fmt::format("at {} DPI: cell line {:.2f}, outline {:.2f}, readout ink {} rows",
                                         dpi, cell_line, outline, readout);
    RecordProperty("measured", seen);
    std::cout << seen << "\n";
    EXPECT_NEAR(cell_line, kCellLine96 * k, 0.15 * k) << seen;
    EXPECT_NEAR(outline, kTargetLine96 * k, 0.25 * k) << seen;
    EXPECT_NEAR(readout, kReadoutInk96 * k, 1.5) << seen;
}

}  // namespace
}  // namespace lattiro::e2e
