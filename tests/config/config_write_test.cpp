/*
 * Checks the exact text that config_to_toml writes. The default Config must match a fixed file
 * byte for byte. Other tests change single fields to check layout choices: monitor grid
 * sub-tables, inline or one-per-line arrays, and WriteError for text that is not UTF-8. Tables of
 * input and expected output then pin down the toml helpers that choose float, string and key forms
 * and that check UTF-8.
 */
#include "app/config_write.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "toml/write.hpp"

namespace lattiro {
namespace {

// Expected output for default_config(); changing a default or the writer's layout means changing
// this text and the line count checked below.
const char* const default_text = R"(ignore = []

[grid]
cols = 12
rows = 6

[monitor_grid]

[zones]
name = "thirds"
gap = 8
margin = 8

[[zones.zones]]
x = 0.0
y = 0.0
w = 0.25
h = 1.0

[[zones.zones]]
x = 0.25
y = 0.0
w = 0.5
h = 1.0

[[zones.zones]]
x = 0.75
y = 0.0
w = 0.25
h = 1.0

[bands]
margin = 16
gap = 16
left = 0.25
center = 0.5
right = 0.25
two_column_max_width = 1920

[bindings]
resize = [
    "MOUSE_RBUTTON",
    "KEY_SPACE",
]
move_ = [
    "MOUSE_MBUTTON",
    "KEY_LCONTROL",
]
alt_layout = ["KEY_SHIFT"]
swap = "Ctrl+Alt+S"
band_left = "Ctrl+Alt+A"
band_center = "Ctrl+Alt+C"
band_right = "Ctrl+Alt+D"
fullscreen = "Ctrl+Alt+F"
panic = "Ctrl+Alt+Shift+Q"
nudge_left = "Ctrl+Alt+Left"
nudge_right = "Ctrl+Alt+Right"
nudge_up = "Ctrl+Alt+Up"
nudge_down = "Ctrl+Alt+Down"
grow_right = "Ctrl+Alt+Shift+Right"
grow_down = "Ctrl+Alt+Shift+Down"
shrink_right = "Ctrl+Alt+Shift+Left"
shrink_down = "Ctrl+Alt+Shift+Up"

[overlay]
opacity = 0.75
line = "#00bcd4"
fill = "#0097a7"
anchor = "#ffffff"
show_readout = true

[behaviour]
start_with_windows = false
flash_on_swap = true
flash_ms = 180
cursor_follows_swap = true
focus_follows_swap = true
)";

// A write error is logged as a non-fatal failure, and an empty string is returned so that later
// comparisons fail instead of std::get throwing.
std::string write(const Config& config) {
    auto result = config_to_toml(config);
    EXPECT_TRUE(std::holds_alternative<std::string>(result));
    auto* text = std::get_if<std::string>(&result);
    return text ? *text : std::string();
}

TEST(ConfigWrite, DefaultFileByteForByte) {
    const std::string text = write(default_config());
    EXPECT_EQ(text, default_text);
    // Counts line feeds on their own, so a lost or extra line ending is reported apart from the
    // text diff.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 77);
}

// Everything between the [grid] table and the [zones] header.
std::string between_grid_and_zones(const std::string& text) {
    const auto from = text.find("[grid]");
    const auto to = text.find("[zones]");
    // The slice starts at the "[grid]" header and ends just before "[zones]", so it includes the
    // blank line that closes the last table.
    return text.substr(from, to - from);
}

TEST(ConfigWrite, MonitorGridEntriesReplaceTheEmptyHeader) {
    Config config = default_config();
    // DISPLAY2 goes in first, but the expected text lists DISPLAY1 first, so entries are written
    // in key order, not in the order they were added. Their backslashes make the keys literal
    // (apostrophe) keys.
    config.monitor_grid["\\\\.\\DISPLAY2"] = GridSpec{3, 2};
    config.monitor_grid["\\\\.\\DISPLAY1"] = GridSpec{8, 4};
    EXPECT_EQ(between_grid_and_zones(write(config)),
              "[grid]\ncols = 12\nrows = 6\n\n"
              "[monitor_grid.'\\\\.\\DISPLAY1']\ncols = 8\nrows = 4\n\n"
              "[monitor_grid.'\\\\.\\DISPLAY2']\ncols = 3\nrows = 2\n\n");
}

TEST(ConfigWrite, EmptyZoneListIsInline) {
    Config config = default_config();
    // With no zones there are no [[zones.zones]] tables, and the list is written inline as "zones
    // = []" between name and gap.
    config.zones = ZoneLayout{"none", {}, -3, 0};
    const std::string text = write(config);
    EXPECT_NE(text.find("[zones]\nname = \"none\"\nzones = []\ngap = -3\nmargin = 0\n\n[bands]\n"),
              std::string::npos);
    EXPECT_EQ(text.find("[[zones.zones]]"), std::string::npos);
}

TEST(ConfigWrite, IgnoreLists) {
    Config config = default_config();
    config.ignore = {"a\\b.exe", "it's.exe", "plain.exe"};
    // Lists with more than one item are written one item per line with a trailing comma. "a\b.exe"
    // becomes a literal string because of its backslash, and "it's.exe" stays a basic string
    // because of its apostrophe.
    EXPECT_TRUE(write(config).starts_with(
        "ignore = [\n    'a\\b.exe',\n    \"it's.exe\",\n    \"plain.exe\",\n]\n\n[grid]\n"));
    config.ignore = {"one.exe"};
    EXPECT_TRUE(write(config).starts_with("ignore = [\"one.exe\"]\n\n[grid]\n"));
}

TEST(ConfigWrite, TextThatIsNotUtf8IsAnError) {
    Config config = default_config();
    // A single byte that cannot be UTF-8 must make the whole write fail with a message that is not
    // empty.
    config.bindings.swap = "\xff";
    auto result = config_to_toml(config);
    ASSERT_TRUE(std::holds_alternative<WriteError>(result));
    EXPECT_FALSE(std::get<WriteError>(result).message.empty());

    config = default_config();
    // Invalid bytes in a map key are rejected the same way as invalid bytes in a value.
    config.monitor_grid["\xc0\xaf"] = GridSpec{1, 1};
    EXPECT_TRUE(std::holds_alternative<WriteError>(config_to_toml(config)));
}

struct FloatCase {
    float value;
    const char* text;
};

// Floats are written in plain decimal with no exponent and always with a fraction part: 1e20f
// comes out with twenty zeros followed by ".0". Both NaN signs are written as "nan".
TEST(TomlWrite, FloatForms) {
    const FloatCase cases[] = {
        {0.1f, "0.1"},
        {1.0f, "1.0"},
        {1920.0f, "1920.0"},
        {1e20f, "100000000000000000000.0"},
        {1e-7f, "0.0000001"},
        {0.25f, "0.25"},
        {0.75f, "0.75"},
        {-2.5f, "-2.5"},
        {0.0f, "0.0"},
        {-0.0f, "-0.0"},
        {std::numeric_limits<float>::infinity(), "inf"},
        {-std::numeric_limits<float>::infinity(), "-inf"},
        {std::numeric_limits<float>::quiet_NaN(), "nan"},
        {-std::numeric_limits<float>::quiet_NaN(), "nan"},
        {std::numeric_limits<float>::denorm_min(), "0.000000000000000000000000000000000000000000001"},
        {16777216.0f, "16777216.0"},
        {123456.79f, "123456.79"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toml::format_float(c.value), c.text) << c.text;
    }
}

struct TextCase {
    const char* text;
    const char* written;
};

// In "\"it's\"" the apostrophe rules out a literal string, and the quotes would need escapes in a
// basic string, so a multi-line basic string is used. Because the text has no line feed, no line
// feed follows the opening delimiter.
TEST(TomlWrite, StringForms) {
    const TextCase cases[] = {
        // basic
        {"Ctrl+Alt+S", "\"Ctrl+Alt+S\""},
        {"", "\"\""},
        {"a\tb", "\"a\\tb\""},
        {"it's", "\"it's\""},
        // literal
        {"say \"hi\"", "'say \"hi\"'"},
        {"C:\\x", "'C:\\x'"},
        // multi-line basic
        {"two\nlines", "\"\"\"\ntwo\nlines\"\"\""},
        {"\"it's\"", "\"\"\"\"it's\"\"\"\""},
        {"tab\there\nand \"q\"", "\"\"\"\ntab\\there\nand \"q\"\"\"\""},
        // escaped, because of a control character or three apostrophes
        {"bell\x07", "\"bell\\u0007\""},
        {"del\x7f", "\"del\\u007F\""},
        {"cr\r", "\"cr\\r\""},
        {"\b\f\x1f", "\"\\b\\f\\u001F\""},
        {"'''\\\"", "\"'''\\\\\\\"\""},
        {"x\x01\ny\"\"\"\"", "\"\"\"\nx\\u0001\ny\"\"\\\"\"\"\"\""},
        // multi-line literal: a backslash with an apostrophe or a line feed
        {"a\\b'c", "'''a\\b'c'''"},
        {"a\\b\nc", "'''\na\\b\nc'''"},
        {"x\"\"\"'", "'''x\"\"\"''''"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toml::format_string(c.text), c.written) << c.text;
    }
}

// Only letters, digits, '-' and '_' stay bare. An empty key is quoted. A backslash without an
// apostrophe or line feed gives a literal key, and a tab is allowed inside it. Otherwise an
// escaped basic key is used.
TEST(TomlWrite, KeyForms) {
    const TextCase cases[] = {
        {"cols", "cols"},
        {"A-z_09", "A-z_09"},
        {"", "\"\""},
        {"two words", "\"two words\""},
        {"\\\\.\\DISPLAY1", "'\\\\.\\DISPLAY1'"},
        {"say \"x\"", "'say \"x\"'"},
        {"tab\t\\", "'tab\t\\'"},
        {"it's\\", "\"it's\\\\\""},
        {"line\n\\", "\"line\\n\\\\\""},
        {"\xc3\xa9", "\"\xc3\xa9\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toml::format_key(c.text), c.written) << c.text;
    }
}

TEST(TomlWrite, Utf8Validation) {
    // Accepts characters of two, three and four bytes, and rejects each malformed sequence in the
    // list below.
    EXPECT_TRUE(toml::is_utf8("plain \xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"));
    for (const char* bad :
         {"\x80", "\xc3", "\xc0\x80", "\xe0\x80\x80", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xf5"}) {
        EXPECT_FALSE(toml::is_utf8(bad)) << bad;
    }
}

}  // namespace
}  // namespace lattiro
