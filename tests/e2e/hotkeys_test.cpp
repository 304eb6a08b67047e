// The default global hotkeys pressed with xdotool while lattiro.exe runs, on the demo program's windows.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include <fmt/format.h>

#include "core/bands.hpp"
#include "core/config.hpp"
#include "core/layout.hpp"
#include "core/steps.hpp"
#include "tests/e2e/harness.hpp"

namespace lattiro::e2e {
namespace {

bool point_at(Point p) {
    return xdotool(fmt::format("mousemove {} {}", p.x, p.y));
}

// A click in the client area: the window becomes the active one.
bool activate(Window w) {
    const Rect f = frame(w);
    return point_at({f.x + f.w / 2, f.y + f.h / 2}) && xdotool("click 1") &&
           eventually([&] { return foreground() == w; });
}

bool key(const std::string& chord) {
    const bool sent = xdotool("key " + chord);
    std::this_thread::sleep_for(400ms);
    return sent;
}

class HotkeyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder.emplace("hotkeys");
        lattiro = Lattiro::start(*folder);
        ASSERT_TRUE(lattiro) << "lattiro did not come up:\n" << folder->read(L"lattiro.log");
        demo = Demo::start({{"Demo A", {100, 100, 600, 400}}, {"Demo B", {900, 300, 500, 350}}});
        ASSERT_TRUE(demo);
        a = demo->window(0);
        b = demo->window(1);
        work = work_area();
        view = MonitorView{work, MonitorId{0}, 96};
    }

    std::optional<Folder> folder;
    std::unique_ptr<Lattiro> lattiro;
    std::unique_ptr<Demo> demo;
    Window a, b;
    Rect work;
    MonitorView view;
};

TEST_F(HotkeyTest, EveryCommandMovesTheWindowItShould) {
    // Swap: the active window and the one under the cursor trade places; the cursor and the foreground
    // follow the target.
    const Rect a_before = frame(a);
    const Rect b_before = frame(b);
    ASSERT_TRUE(activate(a));
    ASSERT_TRUE(point_at(centre(b_before)));
    ASSERT_TRUE(key("ctrl+alt+s"));
    EXPECT_TRUE(eventually([&] { return frame(a) == b_before && frame(b) == a_before; }))
        << fmt::format("{} {}", frame(a), frame(b));
    EXPECT_EQ(cursor(), centre(a_before));
    EXPECT_EQ(foreground(), b);
    EXPECT_TRUE(lattiro->wait_for_log("swapped Demo A <-> Demo B"));

    // The bands, for the window under the cursor.
    ASSERT_TRUE(point_at(centre(frame(a))));
    const struct {
        const char* chord;
        BandSide side;
    } bands[] = {{"ctrl+alt+a", BandSide::Left}, {"ctrl+alt+c", BandSide::Center}, {"ctrl+alt+d", BandSide::Right}};
    for (const auto& band : bands) {
        ASSERT_TRUE(point_at(centre(frame(a))));
        ASSERT_TRUE(key(band.chord));
        const Rect expected = band_target(Bands{}, work, band.side);
        EXPECT_TRUE(eventually([&] { return frame(a) == expected; })) << band.chord << ": " << fmt::format("{}", frame(a));
    }

    // Maximize, then restore to where it was.
    const Rect banded = frame(a);
    ASSERT_TRUE(point_at(centre(banded)));
    ASSERT_TRUE(key("ctrl+alt+f"));
    EXPECT_TRUE(eventually([&] { return is_zoomed(a); }));
    ASSERT_TRUE(key("ctrl+alt+f"));
    EXPECT_TRUE(eventually([&] { return !is_zoomed(a) && frame(a) == banded; })) << fmt::format("{}", frame(a));

    // Nudge, grow and shrink by one cell, on the active window.
    ASSERT_TRUE(activate(a));
    ASSERT_TRUE(point_at({5, 5}));  // off both windows: these follow the active one
    const Layout grid = Grid{{12, 6}};
    const struct {
        const char* chord;
        StepOp op;
        StepDir dir;
    } steps[] = {
        {"ctrl+alt+Left", StepOp::Nudge, StepDir::Left},   {"ctrl+alt+Down", StepOp::Nudge, StepDir::Down},
        {"ctrl+alt+Right", StepOp::Nudge, StepDir::Right}, {"ctrl+alt+Up", StepOp::Nudge, StepDir::Up},
        {"ctrl+alt+shift+Right", StepOp::Grow, StepDir::Right}, {"ctrl+alt+shift+Down", StepOp::Grow, StepDir::Down},
        {"ctrl+alt+shift+Left", StepOp::Shrink, StepDir::Right}, {"ctrl+alt+shift+Up", StepOp::Shrink, StepDir::Down},
    };
    for (const auto& step : steps) {
        const std::optional<Rect> expected = grid_step(frame(a), view, grid, step.op, step.dir);
        ASSERT_TRUE(expected);
        ASSERT_TRUE(key(step.chord));
        EXPECT_TRUE(eventually([&] { return frame(a) == *expected; }))
            << step.chord << ": " << fmt::format("{} instead of {}", frame(a), *expected);
    }
}

TEST_F(HotkeyTest, PanicCancelsTheDragInProgress) {
    const std::vector<Rect> cells = layout_cells(Grid{{12, 6}}, view);
    ASSERT_TRUE(lattiro->begin_title_drag(b));
    ASSERT_TRUE(point_at(centre(cells[30])));
    ASSERT_TRUE(xdotool("mousedown 3"));
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(key("ctrl+alt+shift+q"));
    EXPECT_TRUE(lattiro->wait_for_log("panic reset"));
    ASSERT_TRUE(xdotool("mouseup 3"));
    const Rect moved = frame(b);
    ASSERT_TRUE(xdotool("mouseup 1"));
    std::this_thread::sleep_for(400ms);
    EXPECT_NE(frame(b), cells[30]);
    EXPECT_EQ(frame(b), moved);
}

}  // namespace
}  // namespace lattiro::e2e
