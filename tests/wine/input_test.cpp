// The input thread against the real system: a global hotkey pressed with xdotool, the mouse hook
// swallowing the right button during a window's move/size loop, and the keyboard layout calls that
// decide whether a chord types a character.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <thread>
#include <vector>

#include "log/log.hpp"
#include "tests/wine/harness.hpp"
#include "win/api.hpp"
#include "win/hooks.hpp"
#include "win/hotkey.hpp"
#include "win/window.hpp"

namespace lattiro::win {
namespace {

using namespace std::chrono_literals;
using wine_test::eventually;
using wine_test::Helper;
using wine_test::xdotool;

constexpr std::int32_t hotkey_id = 7;

wine_test::EventLog& events() {
    static wine_test::EventLog log;
    return log;
}

// One input thread for the whole process, as in the program.
class WineInput : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        start_input([](const Event& e) { events().push(e); },
                    {HotkeySpec{hotkey_id, mod_control | mod_alt, 'K'}});
        // The hooks are in place once the first pointer move arrives (reported only during a drag).
        set_drag_active(true);
        ASSERT_TRUE(xdotool("mousemove 20 20"));
        ASSERT_TRUE(
            events().wait_for([](const Event& e) { return e.get_if<Event::Pointer>() != nullptr; }, 10s))
            << "the mouse hook reports no pointer move";
    }
    void SetUp() override {
        set_drag_active(false);
        events().clear();
    }
};

auto is_input(std::string_view token, bool down) {
    return [=](const Event& e) {
        const auto* input = e.get_if<Event::Input>();
        return input && input->token == token && input->down == down;
    };
}

auto is_pointer_at(std::int32_t x, std::int32_t y) {
    return [=](const Event& e) {
        const auto* pointer = e.get_if<Event::Pointer>();
        return pointer && pointer->point == Point{x, y};
    };
}

TEST_F(WineInput, HotkeyChordArrivesAsHotkeyEvent) {
    ASSERT_TRUE(xdotool("key ctrl+alt+k"));
    EXPECT_TRUE(events().wait_for([](const Event& e) {
        const auto* hotkey = e.get_if<Event::Hotkey>();
        return hotkey && hotkey->id == hotkey_id;
    }));
}

TEST_F(WineInput, KeyboardHookReportsTriggerKeysAndPassesThemOn) {
    ASSERT_TRUE(xdotool("key shift"));
    EXPECT_TRUE(events().wait_for(is_input(token::key_shift, true)));
    EXPECT_TRUE(events().wait_for(is_input(token::key_shift, false)));
}

TEST_F(WineInput, RightButtonIsSwallowedOnlyWhileADragIsActive) {
    const auto helper = Helper::window("lattiro drag", {300, 200, 600, 400});
    ASSERT_TRUE(helper);
    const Window w = helper->hwnd();
    set_drag_triggers(mouse_bit::rbutton, true);
    const Rect frame = visible_frame(w).value();
    const std::int32_t cx = frame.x + frame.w / 2;
    const std::int32_t cy = frame.y + frame.h / 2;

    set_drag_active(true);
    ASSERT_TRUE(xdotool(fmt::format("mousemove {} {}", cx, cy)));
    EXPECT_TRUE(events().wait_for(is_pointer_at(cx, cy)));
    set_drag_active(false);

    // No move/size loop: the press reaches the window and no Input is reported.
    ASSERT_TRUE(xdotool("click 3"));
    EXPECT_TRUE(eventually([&] { return window_title(w) == "lattiro drag rb=1 ru=1"; })) << window_title(w);
    EXPECT_FALSE(events().arrives(is_input(token::mouse_rbutton, true), 300ms));

    // The flag alone decides: the press is reported and the window never sees it. The next press,
    // after the flag is cleared, is the window's second one only if the first never arrived.
    set_drag_active(true);
    ASSERT_TRUE(xdotool("click 3"));
    EXPECT_TRUE(events().wait_for(is_input(token::mouse_rbutton, true)));
    EXPECT_TRUE(events().wait_for(is_input(token::mouse_rbutton, false)));
    set_drag_active(false);
    ASSERT_TRUE(xdotool("click 3"));
    EXPECT_TRUE(eventually([&] { return window_title(w) == "lattiro drag rb=2 ru=2"; })) << window_title(w);
}

TEST_F(WineInput, MoveSizeLoopSetsTheDragFlagAndSwallowsTheTrigger) {
    const auto helper = Helper::window("lattiro loop", {300, 200, 600, 400});
    ASSERT_TRUE(helper);
    const Window w = helper->hwnd();
    set_drag_triggers(mouse_bit::rbutton, true);
    const Rect raw = window_rect(w).value();
    const Rect frame = visible_frame(w).value();
    // On the caption, clear of the system menu and the buttons.
    const std::int32_t x = raw.x + raw.w / 2;
    const std::int32_t y = frame.y + 12;

    ASSERT_TRUE(xdotool(fmt::format("mousemove {} {} mousedown 1", x, y)));
    ASSERT_TRUE(xdotool(fmt::format("mousemove {} {}", x + 40, y + 30)));
    ASSERT_TRUE(xdotool(fmt::format("mousemove {} {}", x + 80, y + 60)));
    const auto start =
        events().wait_for([](const Event& e) { return e.get_if<Event::DragStart>() != nullptr; });
    ASSERT_TRUE(start) << "no move/size start: the caption was not grabbed";
    EXPECT_EQ(start->get_if<Event::DragStart>()->window, w);
    EXPECT_TRUE(drag_active());

    ASSERT_TRUE(xdotool("click 3"));
    EXPECT_TRUE(events().wait_for(is_input(token::mouse_rbutton, true)));
    EXPECT_TRUE(events().wait_for(is_input(token::mouse_rbutton, false)));

    ASSERT_TRUE(xdotool("mouseup 1"));
    EXPECT_TRUE(events().wait_for([](const Event& e) { return e.get_if<Event::DragEnd>() != nullptr; }));
    EXPECT_FALSE(drag_active());
    EXPECT_EQ(window_title(w), "lattiro loop") << "the right button never reached the dragged window";
}

TEST_F(WineInput, AReleaseAfterTheLoopEndedStaysWithItsSwallowedPress) {
    const auto helper = Helper::window("lattiro unpaired", {300, 200, 600, 400});
    ASSERT_TRUE(helper);
    const Window w = helper->hwnd();
    set_drag_triggers(mouse_bit::rbutton, true);
    const Rect raw = window_rect(w).value();
    const Rect frame = visible_frame(w).value();
    const std::int32_t x = raw.x + raw.w / 2;
    const std::int32_t y = frame.y + 12;

    ASSERT_TRUE(xdotool(fmt::format("mousemove {} {} mousedown 1", x, y)));
    ASSERT_TRUE(xdotool(fmt::format("mousemove {} {}", x + 40, y + 30)));
    ASSERT_TRUE(events().wait_for([](const Event& e) { return e.get_if<Event::DragStart>() != nullptr; }))
        << "no move/size start: the caption was not grabbed";
    ASSERT_TRUE(xdotool("mousedown 3"));
    EXPECT_TRUE(events().wait_for(is_input(token::mouse_rbutton, true)));

    // The left button first: the loop ends while the right one is still held.
    ASSERT_TRUE(xdotool("mouseup 1"));
    EXPECT_TRUE(events().wait_for([](const Event& e) { return e.get_if<Event::DragEnd>() != nullptr; }));
    ASSERT_FALSE(drag_active());
    ASSERT_TRUE(xdotool("mouseup 3"));
    EXPECT_TRUE(events().wait_for(is_input(token::mouse_rbutton, false)));
    // A click afterwards is the window's own, and only it is counted.
    ASSERT_TRUE(xdotool("click 3"));
    EXPECT_TRUE(eventually([&] { return window_title(w) == "lattiro unpaired rb=1 ru=1"; })) << window_title(w);
}

// The watch over the hooks compares the session's last input with what the hooks saw: on the real
// system the two clocks of one event agree, so ordinary input never makes it look closer.
TEST_F(WineInput, OrdinaryInputLeavesTheHookWatchQuiet) {
    log::Capture capture("debug");
    set_drag_active(true);  // so that the moves are reported
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(xdotool(fmt::format("mousemove {} {}", 100 + 10 * i, 120)));
        ASSERT_TRUE(events().wait_for(is_pointer_at(100 + 10 * i, 120)));
        std::this_thread::sleep_for(500ms);  // the watch runs every second
    }
    for (const log::Record& r : capture.records())
        EXPECT_NE(r.target, "lattiro_win::hooks") << r.message;
}

// The prefix has the US layout alone, on which Ctrl+Alt types nothing; plain keys still type, so the
// answers are the layout's and not a failing call's.
TEST(WineKeyboardLayouts, TheUsLayoutTypesLettersButNothingWithCtrlAlt) {
    Api& a = api();
    const int count = a.GetKeyboardLayoutList(0, nullptr);
    ASSERT_GE(count, 1);
    std::vector<Hkl> layouts(static_cast<std::size_t>(count));
    ASSERT_EQ(a.GetKeyboardLayoutList(count, layouts.data()), count);
    const Hkl us = 0x04090409;
    ASSERT_NE(std::find(layouts.begin(), layouts.end(), us), layouts.end());

    const std::uint32_t scan = a.MapVirtualKeyExW('S', mapvk_vk_to_vsc, us);
    EXPECT_EQ(scan, 0x1Fu);
    std::array<std::uint8_t, 256> state{};
    std::array<char16_t, 8> buffer{};
    EXPECT_EQ(a.ToUnicodeEx('S', scan, state.data(), buffer.data(), 8, tounicode_keep_state, us), 1);
    EXPECT_EQ(buffer[0], u's');
    state[vk_shift] = 0x80;
    EXPECT_EQ(a.ToUnicodeEx('S', scan, state.data(), buffer.data(), 8, tounicode_keep_state, us), 1);
    EXPECT_EQ(buffer[0], u'S');

    for (const std::uint32_t vk :
         {std::uint32_t{'S'}, std::uint32_t{'A'}, std::uint32_t{'C'}, std::uint32_t{'F'}})
        EXPECT_EQ(altgr_character(mod_control | mod_alt, vk), std::nullopt) << vk;
    EXPECT_EQ(altgr_character(mod_control | mod_alt | mod_shift, 'Q'), std::nullopt);
}

}  // namespace
}  // namespace lattiro::win
