// The desktop integration against the real Win32 API, on windows of a helper process.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/wine/harness.hpp"
#include "win/api.hpp"
#include "win/monitor.hpp"
#include "win/overlay.hpp"
#include "win/swap.hpp"
#include "win/utf16.hpp"
#include "win/window.hpp"

namespace lattiro::win {
namespace {

using wine_test::eventually;
using wine_test::Helper;

std::vector<Monitor> monitors_or_fail() {
    std::vector<Monitor> monitors = enumerate_monitors();
    EXPECT_FALSE(monitors.empty());
    return monitors;
}

bool frame_is(Window w, const Rect& expected) {
    return eventually([&] { return visible_frame(w) == expected; }, std::chrono::milliseconds(2000));
}

TEST(WineMonitors, EnumerationAndLookups) {
    std::vector<Monitor> monitors = monitors_or_fail();
    ASSERT_FALSE(monitors.empty());
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        EXPECT_EQ(monitors[i].id, MonitorId{static_cast<std::uint32_t>(i)});
        EXPECT_EQ(monitors[i].name.rfind("\\\\.\\DISPLAY", 0), 0u) << monitors[i].name;
        EXPECT_GT(monitors[i].work.w, 0);
        EXPECT_GT(monitors[i].work.h, 0);
        EXPECT_GT(monitors[i].dpi, 0u);
        EXPECT_NE(monitors[i].handle, 0);
    }
    const Rect work = monitors[0].work;
    EXPECT_LE(work.x + work.w, 1920);
    EXPECT_LE(work.y + work.h, 1080);

    const auto inside = monitor_at_point(monitors, work.x + 10, work.y + 10);
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->id, MonitorId{0});
    // Far outside every monitor the system still names the nearest one.
    EXPECT_TRUE(monitor_at_point(monitors, -100000, -100000));
    std::vector<Monitor> none;
    EXPECT_FALSE(monitor_at_point(none, work.x + 10, work.y + 10));

    // Nothing changed between two enumerations: the watcher reports nothing.
    DisplayWatcher watcher;
    EXPECT_FALSE(watcher.poll());
}

TEST(WineWindow, InspectionOfAnotherProcessWindow) {
    const auto helper = Helper::window("lattiro inspect", {200, 150, 640, 480});
    ASSERT_TRUE(helper);
    const Window w = helper->hwnd();

    EXPECT_TRUE(is_manageable(w));
    EXPECT_EQ(window_title(w), "lattiro inspect");
    EXPECT_EQ(class_name(w), "LattiroHelper");
    EXPECT_EQ(exe_name(w), "lattiro_wine_helper.exe");
    ASSERT_TRUE(window_rect(w));
    EXPECT_EQ(*window_rect(w), (Rect{200, 150, 640, 480}));

    // Margins are whatever separates the raw rectangle from the visible frame, on every side.
    const InvisibleBorders m = invisible_borders(w);
    const Rect frame = visible_frame(w).value();
    EXPECT_EQ(frame.x - m.left, 200);
    EXPECT_EQ(frame.y - m.top, 150);
    EXPECT_EQ(frame.w + m.left + m.right, 640);
    EXPECT_EQ(frame.h + m.top + m.bottom, 480);

    auto monitors = monitors_or_fail();
    const auto monitor = monitor_for_window(monitors, w);
    ASSERT_TRUE(monitor);
    EXPECT_EQ(monitor->id, MonitorId{0});

    ASSERT_TRUE(move_cursor_to(frame.x + frame.w / 2, frame.y + frame.h / 2));
    EXPECT_TRUE(eventually([&] { return root_under_cursor() == w; }));

    force_foreground(w);
    EXPECT_TRUE(eventually([&] { return foreground_root() == w; }));
    EXPECT_EQ(foreground_window(), w);
}

TEST(WineWindow, AClosedWindowAnswersWithNothing) {
    Window gone;
    {
        const auto helper = Helper::window("lattiro closing", {100, 100, 300, 200});
        ASSERT_TRUE(helper);
        gone = helper->hwnd();
    }
    ASSERT_TRUE(eventually([&] { return !api().IsWindow(gone.value); }));
    EXPECT_FALSE(is_manageable(gone));
    EXPECT_FALSE(visible_frame(gone));
    EXPECT_FALSE(exe_name(gone));
    EXPECT_FALSE(window_state(gone));
    EXPECT_EQ(window_title(gone), "");
    EXPECT_EQ(invisible_borders(gone), InvisibleBorders{});
    const Status moved = place_window_centred(gone, {0, 0, 100, 100});
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error(), WinError::from_win32(error_invalid_window_handle));
}

TEST(WineWindow, PlacementRoundTrips) {
    const auto helper = Helper::window("lattiro placement", {200, 150, 640, 480});
    ASSERT_TRUE(helper);
    const Window w = helper->hwnd();
    const Rect work = monitors_or_fail().at(0).work;

    const Rect band{100, 100, 800, 600};
    ASSERT_TRUE(move_window_to(w, band, work));
    EXPECT_TRUE(frame_is(w, band)) << fmt::format("{}", visible_frame(w));

    const Rect cell{300, 200, 500, 400};
    ASSERT_TRUE(place_window_centred(w, cell));
    EXPECT_TRUE(frame_is(w, cell)) << fmt::format("{}", visible_frame(w));

    auto state = window_state(w);
    ASSERT_TRUE(state);
    EXPECT_FALSE(state->maximized);
    EXPECT_EQ(state->visible, cell);
    EXPECT_EQ(state->restore, cell);

    maximize_window(w);
    ASSERT_TRUE(eventually([&] { return is_maximized(w); }));
    state = window_state(w);
    ASSERT_TRUE(state);
    EXPECT_TRUE(state->maximized);
    EXPECT_NE(state->visible, cell);

    restore_window(w);
    ASSERT_TRUE(eventually([&] { return !is_maximized(w); }));
    EXPECT_TRUE(frame_is(w, cell)) << fmt::format("{}", visible_frame(w));
}

// Wine reports the current rectangle as the normal position of another process's window, so the
// restore rectangle is checked on a window of this process.
TEST(WineWindow, MaximizedStateKeepsTheRestoreRectangle) {
    const Window w = wine_test::create_top_level("lattiro own", {250, 180, 700, 500});
    ASSERT_NE(w.value, 0);
    const Rect cell{300, 200, 500, 400};
    ASSERT_TRUE(place_window_centred(w, cell));
    ASSERT_TRUE(frame_is(w, cell));

    maximize_window(w);
    ASSERT_TRUE(eventually([&] { return is_maximized(w); }));
    const auto state = window_state(w);
    ASSERT_TRUE(state);
    EXPECT_TRUE(state->maximized);
    EXPECT_EQ(state->restore, cell) << "the normal position is the frame it comes back to";
    EXPECT_EQ(state->visible, visible_frame(w));
    wine_test::destroy_window(w);
}

TEST(WineWindow, AWindowWiderThanItsTargetIsCentredOrFitted) {
    const auto helper = Helper::window("lattiro wide", {200, 150, 950, 600}, 900);
    ASSERT_TRUE(helper);
    const Window w = helper->hwnd();

    ASSERT_TRUE(place_window_centred(w, {500, 100, 800, 600}));
    EXPECT_TRUE(frame_is(w, {450, 100, 900, 600})) << fmt::format("{}", visible_frame(w));
    // Centred on a target at the work area's left edge it would start left of it: kept inside.
    const Rect work = monitors_or_fail().at(0).work;
    ASSERT_TRUE(place_window_centred(w, {work.x, work.y + 100, 800, 600}));
    EXPECT_TRUE(frame_is(w, {work.x, work.y + 100, 900, 600})) << fmt::format("{}", visible_frame(w));

    ASSERT_TRUE(move_window_to(w, {0, 0, 800, 600}, {0, 0, 1920, 1040}));
    EXPECT_TRUE(frame_is(w, {0, 0, 900, 600})) << fmt::format("{}", visible_frame(w));
}

// The integrity levels come from the real token calls; a window of another process at lattiro's own
// level is within reach, and so is an ordinary resizable one with a maximize box.
TEST(WineWindow, AnOrdinaryWindowIsWithinReachResizableAndMaximizable) {
    const auto helper = Helper::window("lattiro reach", {200, 150, 640, 480});
    ASSERT_TRUE(helper);
    EXPECT_FALSE(is_out_of_reach(helper->hwnd()));
    EXPECT_TRUE(is_resizable(helper->hwnd()));
    EXPECT_TRUE(has_maximize_box(helper->hwnd()));
}

TEST(WineSwap, TwoWindowsTradePlaces) {
    const auto a = Helper::window("lattiro swap a", {100, 100, 600, 400});
    const auto b = Helper::window("lattiro swap b", {900, 300, 700, 500});
    ASSERT_TRUE(a && b);
    auto monitors = monitors_or_fail();
    const Rect frame_a = visible_frame(a->hwnd()).value();
    const Rect frame_b = visible_frame(b->hwnd()).value();

    const auto swapped = swap_windows(a->hwnd(), b->hwnd(), monitors, {});
    ASSERT_TRUE(swapped) << fmt::format("{}", swapped.error());
    EXPECT_EQ(swapped->a, frame_b);
    EXPECT_EQ(swapped->b, frame_a);
    EXPECT_TRUE(frame_is(a->hwnd(), frame_b));
    EXPECT_TRUE(frame_is(b->hwnd(), frame_a));

    // Back again, through the restore-and-place road: a maximized source.
    maximize_window(a->hwnd());
    ASSERT_TRUE(eventually([&] { return is_maximized(a->hwnd()); }));
    const auto back = swap_windows(a->hwnd(), b->hwnd(), monitors, {});
    ASSERT_TRUE(back) << fmt::format("{}", back.error());
    EXPECT_FALSE(is_maximized(a->hwnd()));
    EXPECT_TRUE(frame_is(a->hwnd(), frame_a)) << fmt::format("{}", visible_frame(a->hwnd()));
    EXPECT_TRUE(is_maximized(b->hwnd())) << "the target takes the source's maximized state";
}

TEST(WineSwap, RefusalsMoveNothing) {
    const auto a = Helper::window("lattiro refuse a", {100, 100, 600, 400});
    const auto b = Helper::window("lattiro refuse b", {900, 300, 700, 500});
    ASSERT_TRUE(a && b);
    auto monitors = monitors_or_fail();
    const Rect frame_a = visible_frame(a->hwnd()).value();

    const auto same = swap_windows(a->hwnd(), a->hwnd(), monitors, {});
    ASSERT_FALSE(same);
    EXPECT_EQ(fmt::format("{}", same.error()), "SameWindow");

    const std::vector<std::string> ignore{"LATTIRO_WINE_HELPER.EXE"};
    const auto ignored = swap_windows(a->hwnd(), b->hwnd(), monitors, ignore);
    ASSERT_FALSE(ignored);
    EXPECT_EQ(ignored.error(), SwapError{SwapError::Ignored{a->hwnd()}});

    std::vector<Monitor> none;
    const auto no_monitor = swap_windows(a->hwnd(), b->hwnd(), none, {});
    ASSERT_FALSE(no_monitor);
    EXPECT_EQ(no_monitor.error(), SwapError{SwapError::NoGeometry{a->hwnd()}});
    EXPECT_EQ(visible_frame(a->hwnd()), frame_a);
}

TEST(WineProcess, TheMutexIsSeenFromASecondProcess) {
    const std::optional<Handle> mine = acquire_single_instance();
    ASSERT_TRUE(mine);
    EXPECT_EQ(wine_test::run_helper("mutex"), 3) << "a second instance must not get the mutex";
    EXPECT_TRUE(close_handle(*mine));
    EXPECT_EQ(wine_test::run_helper("mutex"), 0) << "closing the handle frees the name";
}

std::optional<std::u16string> read_run_value() {
    const auto key = api().RegOpenKeyExW(hkey_current_user, std::u16string(run_key), 0, key_query_value);
    if (!key) return std::nullopt;
    char16_t data[1024] = {};
    std::uint32_t type = 0;
    std::uint32_t size = sizeof data;
    const Status read = api().RegQueryValueExW(*key, std::u16string(run_value_name), type, data, size);
    (void)api().RegCloseKey(*key);
    if (!read || type != reg_sz) return std::nullopt;
    return std::u16string(data, size / sizeof(char16_t));
}

TEST(WineRegistry, RunValueIsWrittenReadBackAndDeleted) {
    const std::optional<std::u16string> exe = executable_path();
    ASSERT_TRUE(exe);
    std::u16string expected = u"\"" + *exe + u"\"";
    expected.push_back(u'\0');  // the byte count written includes the NUL

    ASSERT_TRUE(set_start_with_windows(true));
    EXPECT_EQ(read_run_value(), expected);
    ASSERT_TRUE(set_start_with_windows(true));
    EXPECT_EQ(read_run_value(), expected);

    ASSERT_TRUE(set_start_with_windows(false));
    EXPECT_FALSE(read_run_value());
    EXPECT_TRUE(set_start_with_windows(false)) << "switching off without a value succeeds";
}

TEST(WineOverlay, ClickThroughPassesHitTestsToTheWindowBeneath) {
    const auto helper = Helper::window("lattiro beneath", {400, 300, 600, 400});
    ASSERT_TRUE(helper);
    const Rect area{450, 350, 200, 200};
    const Window overlay = wine_test::create_popup(area);
    ASSERT_NE(overlay.value, 0);
    const WinPoint inside{550, 450};
    ASSERT_EQ(api().WindowFromPoint(inside), overlay.value) << "the popup covers the helper before";
    const std::string from_other = fmt::format("point {} {} {}", inside.x, inside.y, helper->hwnd().value);
    ASSERT_EQ(wine_test::run_helper(from_other), 1) << "and another process sees the popup too";

    ASSERT_TRUE(make_click_through(overlay, {area.x, area.y}));
    const auto ex_style =
        static_cast<std::uint32_t>(api().GetWindowLongPtrW(overlay.value, gwl_exstyle).value());
    EXPECT_EQ(ex_style & overlay_ex_styles, overlay_ex_styles);
    EXPECT_EQ(window_rect(overlay), (Rect{area.x, area.y, 1, 1})) << "made click-through means parked";

    // Shown as the toolkit shows its layered overlays; a layered window nobody paints is not shown at all.
    wine_test::show_layered(overlay);
    ASSERT_TRUE(set_overlay_visible(overlay, true, area));
    wine_test::pump();
    EXPECT_EQ(window_rect(overlay), area);
    EXPECT_EQ(wine_test::send_message(overlay, wm_nchittest, 0, 0), ht_transparent);
    const Hwnd beneath = api().WindowFromPoint(inside);
    EXPECT_NE(beneath, overlay.value);
    EXPECT_EQ(api().GetAncestor(beneath, ga_root), helper->hwnd().value);
    EXPECT_EQ(wine_test::run_helper(from_other), 0) << "another process clicks through it as well";

    ASSERT_TRUE(set_overlay_visible(overlay, false, area));
    EXPECT_EQ(window_rect(overlay), (Rect{area.x, area.y, 1, 1}));
    wine_test::destroy_window(overlay);
}

TEST(WineError, TextCarriesTheSystemMessageAndTheCode) {
    const std::string denied = WinError::from_win32(error_access_denied).text();
    EXPECT_TRUE(denied.ends_with(" (0x80070005)")) << denied;
    EXPECT_GT(denied.size(), std::string(" (0x80070005)").size()) << "the system has a message for this code";
    EXPECT_EQ(denied.find('\n'), std::string::npos);
    EXPECT_EQ(WinError::from_hresult(0xA0071234u).text(), "(0xA0071234)");
}

}  // namespace
}  // namespace lattiro::win
