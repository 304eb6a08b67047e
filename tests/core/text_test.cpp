// The text helpers every layer shares: UTF-8 decoding and checking, the UTF-16 conversions, ASCII case and
// Unicode blanks.

#include "core/text.hpp"
#include "core/utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace lattiro {
namespace {

using namespace std::string_view_literals;

TEST(Utf8, DecodesWellFormedSequencesAndReadsBrokenOnesAsOneReplacement) {
    struct Case {
        std::string_view text;
        char32_t code;
        std::size_t length;
        bool valid;
    };
    const Case cases[] = {
        {"A", U'A', 1, true},
        {"\xC3\xA9", U'\u00E9', 2, true},
        {"\xE2\x82\xAC", U'\u20AC', 3, true},
        {"\xF0\x9F\x98\x80", U'\U0001F600', 4, true},
        {"\xF4\x8F\xBF\xBF", U'\U0010FFFF', 4, true},
        {"\xC0\x80", 0xFFFD, 2, false},              // overlong NUL
        {"\xC1\xBF", 0xFFFD, 2, false},              // overlong
        {"\xE0\x80\x80", 0xFFFD, 3, false},          // overlong
        {"\xF0\x80\x80\x80", 0xFFFD, 4, false},      // overlong
        {"\xED\xA0\x80", 0xFFFD, 3, false},          // a surrogate
        {"\xF4\x90\x80\x80", 0xFFFD, 4, false},      // beyond U+10FFFF
        {"\xF5\x80\x80\x80", 0xFFFD, 4, false},      // beyond U+10FFFF
        {"\x80", 0xFFFD, 1, false},                  // a continuation byte alone
        {"\xF8\x88\x80\x80\x80", 0xFFFD, 1, false},  // leads nothing
        {"\xFF", 0xFFFD, 1, false},
        {"\xE2\x82", 0xFFFD, 2, false},   // cut short by the end
        {"\xE2\x82-", 0xFFFD, 2, false},  // cut short by an ASCII byte, which is not taken
        {"\xF0\x9F\xC3\xA9", 0xFFFD, 2, false},
    };
    for (const Case& c : cases) {
        const Utf8Char got = decode_utf8(c.text, 0);
        EXPECT_EQ(got.code, c.code) << c.text;
        EXPECT_EQ(got.length, c.length) << c.text;
        EXPECT_EQ(got.valid, c.valid) << c.text;
    }
}

TEST(Utf8, FindsTheFirstByteThatBreaksIt) {
    struct Case {
        std::string_view text;
        std::size_t at;
    };
    constexpr std::size_t none = std::string_view::npos;
    const Case cases[] = {
        {"", none},
        {"plain ASCII beyond eight bytes", none},
        {"plain \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", none},
        {"\x80", 0},
        {"abcdefgh\xC3", 8},  // after a whole word of ASCII
        {"abcdefghijk\xED\xA0\x80", 11},
        {"\xC3\xA9\xC0\x80", 2},
        {"key = \"x\"\n# \xF4\x90\x80\x80", 12},
        {"NUL\0inside"sv, none},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(invalid_utf8_at(c.text), c.at) << c.text;
        EXPECT_EQ(is_utf8(c.text), c.at == none) << c.text;
    }
}

TEST(Utf8, ConvertsUtf16WithUnpairedSurrogatesAsReplacements) {
    struct Case {
        std::u16string_view wide;
        std::string_view narrow;
    };
    const Case cases[] = {
        {u"", ""},
        {u"Notepad.exe", "Notepad.exe"},
        {u"caf\u00E9 \u20AC", "caf\xC3\xA9 \xE2\x82\xAC"},
        {u"\U0001F600", "\xF0\x9F\x98\x80"},
        {u"a\xD83D", "a\xEF\xBF\xBD"},                  // a high surrogate at the end
        {u"\xD83D-", "\xEF\xBF\xBD-"},                  // a high surrogate before no low one
        {u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // a low one first: no pair
    };
    for (const Case& c : cases) {
        EXPECT_EQ(to_utf8(c.wide), c.narrow) << c.narrow;
#if WCHAR_MAX == 0xFFFF
        // The system's wide text, as the logger and the Win32 backend hand it over.
        const std::wstring wide(c.wide.begin(), c.wide.end());
        EXPECT_EQ(to_utf8(wide), c.narrow) << c.narrow;
#endif
    }
}

TEST(Utf8, ConvertsToUtf16WithOneReplacementPerBrokenSequence) {
    struct Case {
        std::string_view narrow;
        std::u16string_view wide;
    };
    const Case cases[] = {
        {"", u""},
        {"caf\xC3\xA9 \xE2\x82\xAC", u"caf\u00E9 \u20AC"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
        {"a\xE2\x82-", u"a\uFFFD-"},
        {"\xC0\x80", u"\uFFFD"},
        {"\x80\x80", u"\uFFFD\uFFFD"},
        {"\xED\xA0\x80x", u"\uFFFDx"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(to_utf16(c.narrow), c.wide) << c.narrow;
#if WCHAR_MAX == 0xFFFF
        // The Win32 backend's wide text.
        EXPECT_EQ(to_wide(c.narrow), std::wstring(c.wide.begin(), c.wide.end())) << c.narrow;
#endif
    }
}

TEST(Text, LowersAsciiLettersOnly) {
    EXPECT_EQ(ascii_lower("Notepad.EXE"), "notepad.exe");
    EXPECT_EQ(ascii_lower("\xC3\x84RGER@[Z]"), "\xC3\x84rger@[z]")
        << "no byte of a multi-byte character changes";
    EXPECT_TRUE(equals_ascii_ignoring_case("INFO", "info"));
    EXPECT_TRUE(equals_ascii_ignoring_case("", ""));
    EXPECT_FALSE(equals_ascii_ignoring_case("info", "infos"));
    EXPECT_FALSE(equals_ascii_ignoring_case("@", "`")) << "the bytes next to the letters keep apart";
    EXPECT_FALSE(equals_ascii_ignoring_case("\xC3\x84", "\xC3\xA4")) << "only ASCII letters fold";
}

TEST(Text, TrimsUnicodeWhiteSpaceAtBothEndsOnly) {
    struct Case {
        std::string_view text;
        std::string_view trimmed;
    };
    const Case cases[] = {
        {"", ""},
        {" \t\r\n\v\f", ""},
        {"  Ctrl + S  ", "Ctrl + S"},
        {"\xC2\xA0x\xE3\x80\x80", "x"},                  // no-break space, ideographic space
        {"\xE2\x80\x80\xE2\x80\x8Ax\xE2\x80\xAF", "x"},  // the ends of U+2000..U+200A, U+202F
        {"\xC2\x85x\xE1\x9A\x80", "x"},
        {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},  // zero width space is no White_Space
        {"\xC0\xA0x", "\xC0\xA0x"},          // an overlong blank is no blank
        {"x\xC2", "x\xC2"},                  // nor half of one
    };
    for (const Case& c : cases)
        EXPECT_EQ(trim_white_space(c.text), c.trimmed) << c.text;
}

}  // namespace
}  // namespace lattiro
