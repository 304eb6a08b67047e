// Chord texts as the configuration gives them, turned into RegisterHotKey's modifiers and key; the
// registration on the input thread, which leaves out a chord that types a character with AltGr.

#include "win/hotkey.hpp"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "core/config.hpp"
#include "log/log.hpp"
#include "tests/win/sim_fixture.hpp"
#include "win/hooks.hpp"

namespace lattiro::win {
namespace {

TEST(ParseChord, AcceptsModifiersAndOneKeyInAnyOrderAndCase) {
    struct Case {
        std::string_view text;
        Chord chord;
    };
    const Case cases[] = {
        {"Ctrl+Alt+S", {3, 0x53}},
        {"ctrl+alt+s", {3, 0x53}},
        {"CTRL+ALT+S", {3, 0x53}},
        {"Ctrl + Alt + S", {3, 0x53}},
        {"Ctrl++S", {2, 0x53}},
        {"+Ctrl+S", {2, 0x53}},
        {"S+Ctrl", {2, 0x53}},
        {"Ctrl+Alt+Ctrl+S", {3, 0x53}},
        {"Ctrl+Alt+Shift+Q", {7, 0x51}},
        {"Win+Left", {8, 0x25}},
        {"Meta+Super+Control+7", {10, 0x37}},
        {"Ctrl+Alt+F12", {3, 0x7B}},
        {"F24", {0, 0x87}},
        {"Ctrl+F05", {2, 0x74}},
        {"F", {0, 0x46}},
        {"Shift+PageDown", {4, 0x22}},
        {"alt+Esc", {1, 0x1B}},
        {"Ctrl+Del", {2, 0x2E}},
        {"Return", {0, 0x0D}},
        {"\u00A0Ctrl\u3000+Space", {2, 0x20}},  // Unicode blanks are trimmed too
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse_chord(c.text), c.chord) << c.text;
}

TEST(ParseChord, RejectsWhatIsNotOneRecognisedKey) {
    for (std::string_view text : {"Ctrl+Alt", "Ctrl+A+B", "Ctrl+PgUp", "Ctrl+;", "Ctrl+\xC3\x84", "Ctrl+F0",
                                  "Ctrl+F25", "Ctrl+F+1", "F-1", "F99999999999999999999", "", "   ", "+"}) {
        EXPECT_EQ(parse_chord(text), std::nullopt) << text;
    }
}

constexpr std::uint32_t ctrl_alt = mod_control | mod_alt;

class AltGrTest : public test::SimTest {
  protected:
    void TearDown() override {
        if (input.joinable()) {
            EXPECT_TRUE(desk.PostThreadMessageW(input_tid, wm_quit, 0, 0));
            input.join();
        }
        set_hotkey_report({});
        testing::reset_event_sink();
    }

    // The input thread's body with these hotkeys, on a thread of the test; the outcomes it reported.
    std::vector<HotkeyOutcome> start(std::vector<HotkeySpec> hotkeys) {
        testing::reset_event_sink();
        EXPECT_TRUE(set_event_sink([this](const Event& e) {
            if (const auto* hotkey = e.get_if<Event::Hotkey>()) {
                std::lock_guard lock(mutex);
                pressed.push_back(hotkey->id);
            }
        }));
        std::promise<std::vector<HotkeyOutcome>> reported;
        set_hotkey_report([&](std::span<const HotkeyOutcome> o) {
            reported.set_value({o.begin(), o.end()});
        });
        std::promise<std::uint32_t> tid;
        input = std::thread([this, hotkeys, &tid] {
            tid.set_value(desk.current_thread());
            run_input_thread(hotkeys);
        });
        input_tid = tid.get_future().get();
        std::vector<HotkeyOutcome> outcomes = reported.get_future().get();
        EXPECT_TRUE(desk.wait_for_loop(input_tid));
        return outcomes;
    }

    std::vector<std::int32_t> hotkeys_pressed() {
        EXPECT_TRUE(desk.settle());
        std::lock_guard lock(mutex);
        return std::exchange(pressed, {});
    }

    // The text the focused program got from the keys pressed since the last call.
    std::u16string typed_text() {
        std::u16string text;
        for (const sim::Delivered& d : desk.delivered())
            text += d.text;
        desk.clear_delivered();
        return text;
    }

    std::thread input;
    std::uint32_t input_tid = 0;
    std::mutex mutex;
    std::vector<std::int32_t> pressed;
};

TEST_F(AltGrTest, ALayoutThatTypesWithCtrlAltNamesTheCharacterAndTheLayout) {
    struct Case {
        std::uint32_t mods;
        std::uint32_t vk;
        std::optional<TypedCharacter> us_only;
        std::optional<TypedCharacter> with_polish;
    };
    const TypedCharacter s_acute{"\u015B", "Polish (Programmers)"};
    const Case cases[] = {
        {ctrl_alt, 'S', std::nullopt, s_acute},
        {ctrl_alt | mod_shift, 'S', std::nullopt, TypedCharacter{"\u015A", "Polish (Programmers)"}},
        {ctrl_alt, 'D', std::nullopt, std::nullopt},
        {ctrl_alt, 0x25, std::nullopt, std::nullopt},  // Left
        {mod_alt, 'S', std::nullopt, std::nullopt},
        {mod_control, 'S', std::nullopt, std::nullopt},
        {ctrl_alt | mod_win, 'S', std::nullopt, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(altgr_character(c.mods, c.vk), c.us_only) << c.mods << " " << c.vk;
    desk.set_keyboard_layouts({sim::us_layout(), sim::polish_programmers_layout()});
    for (const Case& c : cases)
        EXPECT_EQ(altgr_character(c.mods, c.vk), c.with_polish) << c.mods << " " << c.vk;
}

TEST_F(AltGrTest, ALayoutWithoutItsTextIsNamedByItsKlidOrItsHandle) {
    sim::KeyboardLayout polish = sim::polish_programmers_layout();
    polish.text.clear();
    desk.set_keyboard_layouts({polish});
    EXPECT_EQ(altgr_character(ctrl_alt, 'A'), (TypedCharacter{"\u0105", "00000415"}));
    // A handle whose high word starts with F names its layout only through a "Layout Id".
    polish.hkl = static_cast<Hkl>(0xF0010415);
    desk.set_keyboard_layouts({polish});
    EXPECT_EQ(altgr_character(ctrl_alt, 'A'), (TypedCharacter{"\u0105", "keyboard layout F0010415"}));
}

TEST_F(AltGrTest, WithPolishInstalledAltGrLettersReachTheProgramAndTheirChordsAreLeftOut) {
    desk.set_keyboard_layouts({sim::polish_programmers_layout(), sim::us_layout()});
    log::Capture capture;
    const std::int32_t swap = chord_binding("swap").hotkey_id;
    const std::int32_t band_right = chord_binding("band_right").hotkey_id;
    const std::vector<HotkeyOutcome> outcomes = start({{swap, ctrl_alt, 'S'}, {band_right, ctrl_alt, 'D'}});

    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[0].types, (TypedCharacter{"\u015B", "Polish (Programmers)"}));
    EXPECT_TRUE(outcomes[1].in_force());
    std::vector<int> registered;
    for (const sim::HotkeyInfo& h : desk.hotkeys())
        registered.push_back(h.id);
    EXPECT_EQ(registered, std::vector<int>{band_right});
    const std::vector<log::Record> hooks{
        {log::Level::Debug, "lattiro_win::hooks",
         "hotkey 1 left out: it types \"\u015B\" on Polish (Programmers)"},
        {log::Level::Debug, "lattiro_win::hooks", "hotkey 6 registered (mod 0x3 vk 0x44)"}};
    EXPECT_EQ(capture.records(), hooks);

    // AltGr: the left Ctrl that Windows sends first, then the right Alt.
    desk.key_down(vk_rmenu);
    EXPECT_TRUE(desk.key_down('S'));
    desk.key_up('S');
    desk.key_up(vk_rmenu);
    EXPECT_EQ(typed_text(), u"\u015B");
    // Physical Ctrl+Alt types the same letter; Ctrl+Alt+D types nothing here and runs its command.
    desk.key_down(vk_lcontrol);
    desk.key_down(vk_lmenu);
    desk.key_down('S');
    desk.key_up('S');
    desk.key_down('D');
    EXPECT_EQ(typed_text(), u"\u015B");
    EXPECT_EQ(hotkeys_pressed(), std::vector<std::int32_t>{band_right});
}

TEST_F(AltGrTest, WithUsOnlyCtrlAltSIsRegisteredAndRunsSwap) {
    const std::int32_t swap = chord_binding("swap").hotkey_id;
    const std::vector<HotkeyOutcome> outcomes = start({{swap, ctrl_alt, 'S'}});
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_TRUE(outcomes[0].in_force());
    desk.key_down(vk_lcontrol);
    desk.key_down(vk_lmenu);
    desk.key_down('S');
    EXPECT_EQ(typed_text(), u"");
    EXPECT_EQ(hotkeys_pressed(), std::vector<std::int32_t>{swap});
}

// "RegisterHotKey function": with MOD_NOREPEAT "the keyboard auto-repeat does not yield multiple hotkey
// notifications". A held chord acts once; a held step goes on stepping like a held arrow key.
TEST_F(AltGrTest, AHeldChordActsOnceButAHeldStepRepeats) {
    const std::int32_t fullscreen = chord_binding("fullscreen").hotkey_id;
    const std::int32_t swap = chord_binding("swap").hotkey_id;
    const std::int32_t nudge_right = chord_binding("nudge_right").hotkey_id;
    const std::int32_t shrink_down = chord_binding("shrink_down").hotkey_id;
    constexpr std::uint32_t vk_right = 0x27, vk_down = 0x28;
    const std::vector<HotkeyOutcome> outcomes = start({{fullscreen, ctrl_alt, 'F'},
                                                       {swap, ctrl_alt, 'S'},
                                                       {nudge_right, ctrl_alt, vk_right},
                                                       {shrink_down, ctrl_alt | mod_shift, vk_down}});
    ASSERT_EQ(outcomes.size(), 4u);
    for (const sim::HotkeyInfo& h : desk.hotkeys()) {
        const bool steps = h.id == nudge_right || h.id == shrink_down;
        EXPECT_EQ((h.modifiers & mod_norepeat) != 0, !steps) << h.id;
    }
    desk.key_down(vk_lcontrol);
    desk.key_down(vk_lmenu);
    struct Case {
        std::uint32_t vk;
        std::int32_t id;
        std::size_t events;
    };
    const Case cases[] = {{'F', fullscreen, 1}, {'S', swap, 1}, {vk_right, nudge_right, 7}};
    for (const Case& c : cases) {
        for (int i = 0; i < 7; ++i)
            desk.key_down(c.vk);  // the first press, then auto-repeats
        desk.key_up(c.vk);
        EXPECT_EQ(hotkeys_pressed(), std::vector<std::int32_t>(c.events, c.id)) << c.id;
    }
    desk.key_down(vk_lshift);
    for (int i = 0; i < 3; ++i)
        desk.key_down(vk_down);
    EXPECT_EQ(hotkeys_pressed(), std::vector<std::int32_t>(3, shrink_down));
    // Pressed again, the chord acts again.
    desk.key_up(vk_lshift);
    desk.key_down('F');
    EXPECT_EQ(hotkeys_pressed(), std::vector<std::int32_t>{fullscreen});
}

}  // namespace
}  // namespace lattiro::win
