// Chord texts as the configuration gives them, turned into RegisterHotKey's modifiers and key.

#include "win/hotkey.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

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

}  // namespace
}  // namespace lattiro::win
