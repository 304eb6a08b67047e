// The road of one drag as the user makes it: the simulated shell's move/size loop and the user's hands
// reach the real input thread's hooks, whose events travel through the GUI channel and the subscription
// into the update step. One input thread per process, so this binary holds this one test.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/layout.hpp"
#include "tests/program/fixture.hpp"
#include "win/hooks.hpp"

namespace lattiro::testing {
namespace {

Point centre(const Rect& r) {
    return {r.x + r.w / 2, r.y + r.h / 2};
}

bool has_delivered(const sim::Desktop& desktop, std::uint32_t message) {
    for (const sim::Delivered& d : desktop.delivered()) {
        if (d.message == message) return true;
    }
    return false;
}

constexpr std::uint32_t wm_rbuttondown = 0x0204;

TEST_F(ProgramTest, ADragThroughTheHooksLandsOnTheSpanAndAnIgnoredOneKeepsItsButtons) {
    Config config;
    config.ignore = {"Ignored.EXE"};
    write_config(config);
    drag_trigger_flags(config);  // as start-up does before the input thread starts
    win::start_input(sink, {});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while ((desktop.hook_count() < 2 || desktop.win_event_hook_count() < 1) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(desktop.hook_count(), 2u);
    boot();

    const std::vector<Rect> cells =
        layout_cells(Grid{{12, 6}}, MonitorView{{0, 0, 1920, 1040}, MonitorId{0}, 96});
    const Window editor = add_window("Editor", {100, 100, 800, 600});
    desktop.move_pointer({400, 110});
    desktop.begin_move_size(editor);
    desktop.move_pointer(centre(cells[13]));
    EXPECT_FALSE(desktop.press(sim::Button::Right));  // swallowed by the mouse hook
    ASSERT_TRUE(runtime.run_until_idle());
    EXPECT_TRUE(overlay(0).visible);
    EXPECT_EQ(overlay(0).state->target, cells[13]);

    EXPECT_FALSE(desktop.release(sim::Button::Right));
    desktop.move_pointer(centre(cells[40]));
    ASSERT_TRUE(runtime.run_until_idle());
    EXPECT_EQ(overlay(0).state->kind, SelectionKind::CellRange);

    desktop.end_move_size(editor);
    ASSERT_TRUE(runtime.run_until_idle());
    EXPECT_EQ(frame(editor), bounding_box(cells[13], cells[40]));
    EXPECT_FALSE(overlay(0).visible);
    EXPECT_FALSE(has_delivered(desktop, wm_rbuttondown));

    // A window of an ignored program: the App tells the hooks to stop, and the button reaches the window.
    const Window ignored = add_window("Ignored", {300, 300, 600, 400}, u"C:\\Tools\\ignored.exe");
    desktop.clear_delivered();
    desktop.begin_move_size(ignored);
    ASSERT_TRUE(runtime.run_until_idle());
    EXPECT_FALSE(win::drag_active());
    EXPECT_TRUE(desktop.press(sim::Button::Right));
    EXPECT_TRUE(desktop.release(sim::Button::Right));
    desktop.end_move_size(ignored);
    ASSERT_TRUE(runtime.run_until_idle());
    EXPECT_TRUE(has_delivered(desktop, wm_rbuttondown));
    EXPECT_EQ(frame(ignored).w, 600);
    EXPECT_FALSE(overlay(0).visible);
}

}  // namespace
}  // namespace lattiro::testing
