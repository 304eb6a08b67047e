#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "core/config.hpp"

namespace lattiro {
namespace {

constexpr Colour fallback = 0x123456;

struct ColourCase {
    std::string_view text;
    Colour expected;
};

TEST(ParseColour, AcceptedForms) {
    const ColourCase cases[] = {
        {"#00bcd4", 0xD4BC00},
        {"00BCD4", 0xD4BC00},
        {"#00BcD4", 0xD4BC00},
        {"  ##00bcd4 ", 0xD4BC00},
        {"#####0097a7", 0xA79700},
        {"#ffffff", 0xFFFFFF},
        {"000000", 0x000000},
        {"#123abc", 0xBC3A12},
        {"+a+b+c", 0x0C0B0A},
        {"#+F00+a", 0x0A000F},
        {"\t\n\v\f\r#00bcd4\r\n", 0xD4BC00},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_colour(c.text, fallback), c.expected) << '"' << c.text << '"';
    }
}

TEST(ParseColour, RejectedFormsGiveTheFallback) {
    const std::string_view cases[] = {
        "",
        "#",
        "###",
        "#0bd",       // short form
        "#00bcd4ff",  // with alpha
        "0x00bcd4",   // 0x prefix in place of '#'
        "0x0bcd",     // six bytes, but x is no digit
        "teal",       // colour name
        "# 00bcd4",   // blank between '#' and digits
        "#00 bcd4",   // blank inside
        "a+b+c+",     // '+' must lead its pair
        "+-0011",     // '-' is no digit
        "#-10000",    // nor is a sign
        "#00bcdg",    // g is no digit
        "++0000",     // '+' needs a digit after it
        "#00bcd",     // five digits
        "00bcd4#",    // '#' only leads
        std::string_view("#00\0bcd", 7),
    };
    for (std::string_view text : cases) {
        EXPECT_EQ(parse_colour(text, fallback), fallback) << '"' << text << '"';
    }
}

TEST(ParseColour, FallbackLosesItsTopByte) {
    EXPECT_EQ(parse_colour("nope", 0xFFD4BC00u), 0xD4BC00u);
    EXPECT_EQ(parse_colour("", 0x80000000u), 0u);
    // A good text ignores the fallback entirely.
    EXPECT_EQ(parse_colour("#010203", 0xFF000000u), 0x030201u);
}

TEST(ParseColour, TrimsEveryUnicodeWhiteSpace) {
    // Every code point with the White_Space property, in UTF-8.
    const std::string_view spaces[] = {
        "\t",           "\n",           "\v",           "\f",           "\r",           " ",
        "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
        "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
        "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
        "\xE3\x80\x80",
    };
    std::string all;
    for (std::string_view ws : spaces) {
        const std::string s(ws);
        EXPECT_EQ(parse_colour(s + "#00bcd4", fallback), 0xD4BC00u) << "before, " << s.size() << " bytes";
        EXPECT_EQ(parse_colour("#00bcd4" + s, fallback), 0xD4BC00u) << "after, " << s.size() << " bytes";
        EXPECT_EQ(parse_colour(s + s + "00bcd4" + s, fallback), 0xD4BC00u);
        // White space is only trimmed at the ends, never after the '#'.
        EXPECT_EQ(parse_colour("#" + s + "00bcd4", fallback), fallback) << s.size() << " bytes";
        all += s;
    }
    EXPECT_EQ(parse_colour(all + "##00bcd4" + all, fallback), 0xD4BC00u);
    EXPECT_EQ(parse_colour(all, fallback), fallback);
}

TEST(ParseColour, LookAlikesOfWhiteSpaceAreNotTrimmed) {
    const std::string_view cases[] = {
        "\xE2\x80\x8B#00bcd4",  // zero-width space has no White_Space property
        "\xE2\x81\xA0#00bcd4",  // word joiner
        "\xEF\xBB\xBF#00bcd4",  // byte-order mark
        "\xC0\xA0#00bcd4",      // overlong blank
        "#00bcd4\x1F",          // unit separator, a control without the property
        "#00bcd4\xA0",          // a lone continuation byte, not U+00A0
        "#00bcd4\x85",          // a lone continuation byte, not U+0085
    };
    for (std::string_view text : cases)
        EXPECT_EQ(parse_colour(text, fallback), fallback);
}

TEST(ParseColour, NonAsciiSixByteTexts) {
    // One ASCII byte, a two-byte character, three ASCII bytes: six bytes that are not six digits.
    EXPECT_EQ(parse_colour("#0\xC3\xA9"
                           "bcd",
                           fallback),
              fallback);
    EXPECT_EQ(parse_colour("\xEF\xBC\x90\xEF\xBC\x90", fallback), fallback);  // two full-width zeros
    EXPECT_EQ(parse_colour("+\xC3\xA9"
                           "000",
                           fallback),
              fallback);
}

TEST(ClassifyTrigger, DefaultBindings) {
    const Bindings b = default_bindings();
    const std::pair<std::string_view, std::optional<DragMode>> cases[] = {
        {"MOUSE_RBUTTON", DragMode::Resize},
        {"KEY_SPACE", DragMode::Resize},
        {"MOUSE_MBUTTON", DragMode::Move},
        {"KEY_LCONTROL", DragMode::Move},
        {"KEY_SHIFT", std::nullopt},
        {"KEY_CONTROL", std::nullopt},
        {"MOUSE_XBUTTON1", std::nullopt},
        {"key_space", std::nullopt},
        {"KEY_SPACE ", std::nullopt},
        {"KEY_SPAC", std::nullopt},
        {std::string_view("KEY_SPACE\0", 10), std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [token, expected] : cases) {
        EXPECT_EQ(classify_trigger(b, token), expected) << '"' << token << '"';
    }
}

TEST(ClassifyTrigger, ResizeWinsAndAltLayoutIsIgnored) {
    Bindings b = default_bindings();
    b.move_.push_back("KEY_SPACE");
    EXPECT_EQ(classify_trigger(b, "KEY_SPACE"), DragMode::Resize);

    b.resize = {};
    EXPECT_EQ(classify_trigger(b, "KEY_SPACE"), DragMode::Move);
    EXPECT_EQ(classify_trigger(b, "MOUSE_RBUTTON"), std::nullopt);

    b.move_ = {};
    b.alt_layout = {"MOUSE_XBUTTON2"};
    EXPECT_EQ(classify_trigger(b, "MOUSE_XBUTTON2"), std::nullopt);
}

TEST(IsAltLayoutTrigger, OnlyTheAltLayoutList) {
    Bindings b = default_bindings();
    EXPECT_TRUE(is_alt_layout_trigger(b, "KEY_SHIFT"));
    for (std::string_view token :
         {"MOUSE_RBUTTON", "KEY_SPACE", "MOUSE_MBUTTON", "KEY_LCONTROL", "key_shift", "KEY_SHIFT\n", ""}) {
        EXPECT_FALSE(is_alt_layout_trigger(b, token)) << '"' << token << '"';
    }

    // A token may be a drag trigger and an alternate-layout trigger at once.
    b.alt_layout.push_back("KEY_SPACE");
    EXPECT_TRUE(is_alt_layout_trigger(b, "KEY_SPACE"));
    EXPECT_EQ(classify_trigger(b, "KEY_SPACE"), DragMode::Resize);

    b.alt_layout.clear();
    for (std::string_view token : {"KEY_SHIFT", "KEY_SPACE", ""})
        EXPECT_FALSE(is_alt_layout_trigger(b, token));
}

}  // namespace
}  // namespace lattiro
