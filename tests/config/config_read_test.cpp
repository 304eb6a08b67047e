/*
 * Checks read_config, which turns TOML text into either a Config or a ReadError carrying a message
 * and a line and column, and deserialize_config, which does the same for a toml tree built by
 * hand. Success cases pair a document with a change applied to default_config, so each expectation
 * states only what differs from the defaults. Error cases pair a document with the expected
 * message and, optionally, where it points. Further tests pin down error_text's layout, the
 * exact-key matchers, and the after-read checks unusable_values and unparsed_chords, which name
 * odd values without altering the record.
 */
#include "app/config_read.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace lattiro {
namespace {

struct ErrorCase {
    const char* doc;
    const char* message;
    std::uint32_t line = 0;  // 0: position not checked
    std::uint32_t column = 0;
};

// SCOPED_TRACE tags every failure with the document. The ASSERT only returns from this helper, so
// the calling loop goes on with the next case.
void expect_error(const ErrorCase& c) {
    SCOPED_TRACE(c.doc);
    auto result = read_config(c.doc);
    const auto* error = std::get_if<ReadError>(&result);
    ASSERT_NE(error, nullptr) << "read without error";
    EXPECT_EQ(error->message, c.message);
    if (c.line != 0) {
        EXPECT_EQ(error->span.line, c.line);
        EXPECT_EQ(error->span.column, c.column);
    }
}

// A null change means the document must read exactly as the defaults.
struct OkCase {
    const char* doc;
    std::function<void(Config&)> change;  // applied to the defaults to give the expected record
};

// A read error stops this case and prints the full formatted text, showing where the reader
// stopped.
void expect_config(const OkCase& c) {
    SCOPED_TRACE(c.doc);
    auto result = read_config(c.doc);
    if (const auto* error = std::get_if<ReadError>(&result)) {
        FAIL() << error_text(*error);
    }
    Config expected = default_config();
    if (c.change) c.change(expected);
    EXPECT_TRUE(std::get<Config>(result) == expected);
}

TEST(ConfigRead, SectionsAndBehaviour) {
    // Key names are exact: "[Behaviour]", "[behavior]" and "Flash_ms" are unknown, skipped, and
    // leave the defaults. An array in place of a table fills fields by position. A datetime in
    // place of a table reads as a map with no known key, so it also leaves the defaults. Unknown
    // keys may hold any value.
    const OkCase cases[] = {
        {"", nullptr},
        {"# only a comment\n\n# and another\n", nullptr},
        {"[behaviour]\nflash_ms = 250\n", [](Config& c) { c.behaviour.flash_ms = 250; }},
        {"[Behaviour]\nflash_ms = 1\n[behavior]\nflash_ms = 2\n[behaviour]\nFlash_ms = 3\n", nullptr},
        {"[behaviour]\nflash_ms = 4294967295\n", [](Config& c) { c.behaviour.flash_ms = 4294967295u; }},
        {"[behaviour]\nflash_ms = 0\n", [](Config& c) { c.behaviour.flash_ms = 0; }},
        {"behaviour = [true]\n", [](Config& c) { c.behaviour.start_with_windows = true; }},
        {"behaviour = []\n", nullptr},
        {"behaviour = [false, false, 50, false, false, 7, 8]\n",
         [](Config& c) {
             // Five elements fill the five fields in order; 7 and 8 past the end are dropped
             // unread.
             c.behaviour = Behaviour{false, false, 50, false, false};
         }},
        {"behaviour = 1979-05-27T07:32:00Z\n", nullptr},
        {"ignore = []\n", nullptr},
        {"ignore = ['A.exe', \"a.exe\", \"A.exe\", \"\"]\n",
         [](Config& c) {
             // Entries are kept as written, with no removal of duplicates, no case folding, and
             // the empty name retained.
             c.ignore = {"A.exe", "a.exe", "A.exe", ""};
         }},
        {"[monitor_grid]\n", nullptr},
        {"[grid]\ncols = 0\nrows = 0\n",
         [](Config& c) {
             // Zero columns and rows read without error; reading checks no ranges.
             c.grid = GridSpec{0, 0};
         }},
        {"unknown = { a = [1, 2.5, { b = \"x\" }] }\n[unknown_table]\nkey = 1979-05-27\n", nullptr},
    };
    for (const auto& c : cases)
        expect_config(c);
}

TEST(ConfigRead, SectionAndBehaviourErrors) {
    // Integers must fit the field's type exactly: 4294967296 is one past the u32 range, and a
    // float is refused even when whole, like 180.0. A datetime is reported as a map, as the
    // messages show. An overflowing float has its own message, pointing at the literal.
    const ErrorCase cases[] = {
        {"[behaviour]\nflash_ms = -1\n", "invalid value: integer `-1`, expected u32", 2, 12},
        {"[behaviour]\nflash_ms = 4294967296\n", "invalid value: integer `4294967296`, expected u32"},
        {"[behaviour]\nflash_ms = 180.0\n", "invalid type: floating point `180.0`, expected u32"},
        {"[behaviour]\nflash_ms = 1e400\n", "floating-point number overflowed", 2, 12},
        {"[behaviour]\nflash_ms = 1979-05-27\n", "invalid type: map, expected u32"},
        {"[behaviour]\nstart_with_windows = 1\n", "invalid type: integer `1`, expected a boolean"},
        {"[behaviour]\nstart_with_windows = \"yes\"\n", "invalid type: string \"yes\", expected a boolean"},
        {"behaviour = 5\n", "invalid type: integer `5`, expected struct Behaviour", 1, 13},
        {"ignore = [\"a.exe\", 5]\n", "invalid type: integer `5`, expected a string", 1, 20},
        {"ignore = \"a.exe\"\n", "invalid type: string \"a.exe\", expected a sequence"},
        {"monitor_grid = []\n", "invalid type: sequence, expected a map"},
        {"monitor_grid = 1979-05-27\n", "invalid type: string \"1979-05-27\", expected struct GridSpec"},
        {"nothing = 1e400\n", "floating-point number overflowed", 1, 11},
        {"[skipped]\na = [1, { b = -1e999 }]\n", "floating-point number overflowed", 2, 15},
        // The first error in ascending key order wins, wherever the keys stand.
        {"[grid]\ncols = -1\nrows = 1\n[bands]\nmargin = 1.5\n",
         "invalid type: floating point `1.5`, expected i32"},
        {"[bands]\nmargin = 1.5\n[grid]\ncols = -1\nrows = 1\n",
         "invalid type: floating point `1.5`, expected i32"},
    };
    for (const auto& c : cases)
        expect_error(c);
}

TEST(ConfigRead, FoundValues) {
    // Messages quote the value as found. Integers that fit 64 bits print plainly; wider ones add
    // "as i128", or "as u128" past the i128 range. Floats print in full decimal, with ".0" when
    // whole and NaN as "NaN". Strings have quotes, backslashes and control characters escaped,
    // while é stays as its bytes.
    const ErrorCase cases[] = {
        {"[grid]\ncols = 18446744073709551615\nrows = 1\n",
         "invalid value: integer `18446744073709551615`, expected u32"},
        {"[grid]\ncols = -9223372036854775808\nrows = 1\n",
         "invalid value: integer `-9223372036854775808`, expected u32"},
        {"[grid]\ncols = 18446744073709551616\nrows = 1\n",
         "invalid type: integer `18446744073709551616` as i128, expected u32"},
        {"[grid]\ncols = -9223372036854775809\nrows = 1\n",
         "invalid type: integer `-9223372036854775809` as i128, expected u32"},
        {"[grid]\ncols = 170141183460469231731687303715884105728\nrows = 1\n",
         "invalid type: integer `170141183460469231731687303715884105728` as u128, expected u32"},
        {"[overlay]\nopacity = 18446744073709551616\n",
         "invalid type: integer `18446744073709551616` as i128, expected f32"},
        {"[bands]\ngap = 1e20\n", "invalid type: floating point `100000000000000000000.0`, expected i32"},
        {"[bands]\ngap = 1e-7\n", "invalid type: floating point `0.0000001`, expected i32"},
        {"[bands]\ngap = 0.1\n", "invalid type: floating point `0.1`, expected i32"},
        {"[bands]\ngap = -0.0\n", "invalid type: floating point `-0.0`, expected i32"},
        {"[bands]\ngap = inf\n", "invalid type: floating point `inf`, expected i32"},
        {"[bands]\ngap = -inf\n", "invalid type: floating point `-inf`, expected i32"},
        {"[bands]\ngap = nan\n", "invalid type: floating point `NaN`, expected i32"},
        {"[bands]\ngap = true\n", "invalid type: boolean `true`, expected i32"},
        {"[bands]\ngap = [1]\n", "invalid type: sequence, expected i32"},
        {"[bands]\ngap = { a = 1 }\n", "invalid type: map, expected i32"},
        {"[bands]\ngap = \"a\\\"b\\\\c\\td\\ne\\rf\\u0000g\\u0001h\\u007fi\\u00e9j\\u200bk\"\n",
         "invalid type: string \"a\\\"b\\\\c\\td\\ne\\rf\\0g\\u{1}h\\u{7f}i\xc3\xa9j\\u{200b}k\", expected "
         "i32"},
    };
    for (const auto& c : cases)
        expect_error(c);
}

TEST(ConfigRead, BindingsAndOverlay) {
    // "move" and "Swap" are not field names, so they are skipped. Opacity takes integers as well
    // as floats. 1e39 exceeds the f32 range and becomes infinity rather than an error, and a large
    // 64-bit integer converts to the nearest float.
    const OkCase cases[] = {
        {"[bindings]\nswap = \"Ctrl+Alt+A\"\n", [](Config& c) { c.bindings.swap = "Ctrl+Alt+A"; }},
        {"[bindings]\nmove = [\"MOUSE_XBUTTON1\"]\nSwap = \"x\"\n", nullptr},
        {"[bindings]\nresize = []\nalt_layout = [\"Ctrl+Alt+S\"]\n",
         [](Config& c) {
             c.bindings.resize.clear();
             c.bindings.alt_layout = {"Ctrl+Alt+S"};
         }},
        {"bindings = []\n", nullptr},
        {"bindings = [[], [\"MOUSE_XBUTTON1\"]]\n",
         [](Config& c) {
             c.bindings.resize.clear();
             // In positional form resize comes first and move_ second, so the empty first array
             // clears resize.
             c.bindings.move_ = {"MOUSE_XBUTTON1"};
         }},
        {"bindings = 1979-05-27\noverlay = 07:32:00\n", nullptr},
        {"[overlay]\nopacity = 1\n", [](Config& c) { c.overlay.opacity = 1.0f; }},
        {"[overlay]\nopacity = 2.5\n", [](Config& c) { c.overlay.opacity = 2.5f; }},
        {"[overlay]\nopacity = -1\n", [](Config& c) { c.overlay.opacity = -1.0f; }},
        {"[overlay]\nopacity = 1e39\n",
         [](Config& c) { c.overlay.opacity = std::numeric_limits<float>::infinity(); }},
        {"[overlay]\nopacity = 9223372036854775807\n",
         [](Config& c) { c.overlay.opacity = 9223372036854775807.0f; }},
        {"overlay = [0.5]\n", [](Config& c) { c.overlay.opacity = 0.5f; }},
        {"overlay = [0.5, \"a\", \"b\", \"c\", false, 42, {}]\n",
         [](Config& c) {
             // The first five elements fill opacity, the three strings and the flag in order; 42
             // and {} are dropped.
             c.overlay = OverlayStyle{0.5f, "a", "b", "c", false};
         }},
        {"[overlay]\nline = \"red\"\nfill = \"#0bd\"\nanchor = \"\"\n",
         [](Config& c) {
             c.overlay.line = "red";
             c.overlay.fill = "#0bd";
             c.overlay.anchor = "";
         }},
    };
    for (const auto& c : cases)
        expect_config(c);
}

TEST(ConfigRead, BindingsAndOverlayErrors) {
    // [[bindings]] makes bindings an array whose first element, a map, lands on the first field
    // resize, a sequence; [[overlay]] likewise puts a map on opacity. Fields are visited in
    // ascending key order, so panic is reported before swap whichever line it is on. Skipping an
    // unknown key still reads its value, so the overflow fails.
    const ErrorCase cases[] = {
        {"[bindings]\nresize = \"MOUSE_RBUTTON\"\n",
         "invalid type: string \"MOUSE_RBUTTON\", expected a sequence"},
        {"[bindings]\nresize = [\"MOUSE_RBUTTON\", 2]\n", "invalid type: integer `2`, expected a string", 2,
         28},
        {"[bindings]\nswap = 07:32:00\n", "invalid type: map, expected a string"},
        {"[bindings]\nmove_ = 07:32:00\n", "invalid type: map, expected a sequence"},
        {"bindings = \"Ctrl+Alt+S\"\n", "invalid type: string \"Ctrl+Alt+S\", expected struct Bindings"},
        {"overlay = true\n", "invalid type: boolean `true`, expected struct OverlayStyle"},
        {"[[bindings]]\nswap = \"x\"\n", "invalid type: map, expected a sequence"},
        {"[[overlay]]\nline = \"x\"\n", "invalid type: map, expected f32"},
        {"[overlay]\nopacity = \"#00bcd4\"\n", "invalid type: string \"#00bcd4\", expected f32"},
        {"[overlay]\nshow_readout = 1\n", "invalid type: integer `1`, expected a boolean"},
        {"[bindings]\nswap = 1\npanic = 2\n", "invalid type: integer `2`, expected a string", 3, 9},
        {"[bindings]\npanic = 2\nswap = 1\n", "invalid type: integer `2`, expected a string", 2, 9},
        {"[overlay]\nnot_a_field = [0, 1e400]\n", "floating-point number overflowed", 2, 19},
    };
    for (const auto& c : cases)
        expect_error(c);
}

TEST(ConfigRead, Geometry) {
    // grid takes either positional [cols, rows] or a table, and extra positional elements are
    // dropped.
    const OkCase cases[] = {
        {"grid = [10, 4]\n",
         [](Config& c) {
             c.grid = GridSpec{10, 4};
         }},
        {"grid = [10, 4, \"x\"]\n",
         [](Config& c) {
             c.grid = GridSpec{10, 4};
         }},
        {"[monitor_grid]\n'\\\\.\\DISPLAY1' = [8, 4]\n\"\\\\\\\\.\\\\DISPLAY2\" = { cols = 3, rows = 2 }\n",
         [](Config& c) {
             // The literal key and the basic string with doubled escapes spell the same monitor
             // name; each monitor's value may be positional or a table.
             c.monitor_grid["\\\\.\\DISPLAY1"] = GridSpec{8, 4};
             c.monitor_grid["\\\\.\\DISPLAY2"] = GridSpec{3, 2};
         }},
        {"bands = 1979-05-27\n", nullptr},
        {"[zones]\nname = \"mine\"\nzones = []\n",
         [](Config& c) {
             c.zones = ZoneLayout{"mine", {}, 0, 0};
         }},
        {"[zones]\nname = \"two\"\n[[zones.zones]]\nx = 0\ny = 0\nw = 0.5\nh = 1\n[[zones.zones]]\nx = "
         "0.5\ny = 0\n"
         "w = 0.5\nh = 1\n",
         [](Config& c) {
             // Each [[zones.zones]] table appends one rect, with x, y, w and h in that order.
             c.zones = ZoneLayout{"two", {{0, 0, 0.5f, 1}, {0.5f, 0, 0.5f, 1}}, 0, 0};
         }},
        {"zones = [\"mine\", [[0, 0, 0.5, 1], [0.5, 0, 0.5, 1]], 4]\n",
         [](Config& c) {
             // Three elements fill name, zones and the third field, while the fourth keeps its
             // default 0. Reading accepts rects outside the unit square or with negative width;
             // unusable_values judges them later.
             c.zones = ZoneLayout{"mine", {{0, 0, 0.5f, 1}, {0.5f, 0, 0.5f, 1}}, 4, 0};
         }},
        {"zones = [\"z\", [{ x = 0, y = 0, w = 1, h = 1 }, { x = 1.5, y = 0, w = -0.2, h = 1 }], 1, 2, "
         "\"tail\"]\n",
         [](Config& c) {
             c.zones = ZoneLayout{"z", {{0, 0, 1, 1}, {1.5f, 0, -0.2f, 1}}, 1, 2};
         }},
        {"[bands]\nleft = 0.3\n", [](Config& c) { c.bands.left = 0.3f; }},
        {"[bands]\n", nullptr},
        {"bands = []\n", nullptr},
        {"bands = {}\n", nullptr},
        {"bands = [8, 8]\n",
         [](Config& c) {
             // The first two positional fields of Bands are margin and gap.
             c.bands.margin = 8;
             c.bands.gap = 8;
         }},
        {"bands = [1, 2, 3, 4, 5, 6, \"seventh\"]\n", [](Config& c) { c.bands = Bands{1, 2, 3, 4, 5, 6}; }},
        {"[bands]\nleft = 1\n", [](Config& c) { c.bands.left = 1.0f; }},
    };
    for (const auto& c : cases)
        expect_config(c);
}

TEST(ConfigRead, GeometryErrors) {
    // GridSpec needs both fields, so a missing or differently cased one fails, and a datetime
    // reads as a map without cols. Positional ZoneLayout needs at least name and zones. A single
    // [zones.zones] table is a map where a sequence of rects is required. Positions point at the
    // failing element, for example column 16 for the three-element rect. 2147483648 is one past
    // the i32 range.
    const ErrorCase cases[] = {
        {"[grid]\ncols = 8\n", "missing field `rows`"},
        {"[grid]\nCols = 8\nrows = 4\n", "missing field `cols`"},
        {"grid = [10]\n", "invalid length 1, expected struct GridSpec with 2 elements", 1, 8},
        {"grid = []\n", "invalid length 0, expected struct GridSpec with 2 elements"},
        {"grid = \"12x6\"\n", "invalid type: string \"12x6\", expected struct GridSpec"},
        {"grid = 12\n", "invalid type: integer `12`, expected struct GridSpec"},
        {"[grid]\ncols = -1\nrows = 1\n", "invalid value: integer `-1`, expected u32"},
        {"[grid]\ncols = 4294967296\nrows = 1\n", "invalid value: integer `4294967296`, expected u32"},
        {"[grid]\ncols = 12.0\nrows = 1\n", "invalid type: floating point `12.0`, expected u32"},
        {"grid = 1979-05-27\n", "missing field `cols`"},
        {"[monitor_grid]\nA = [8]\n", "invalid length 1, expected struct GridSpec with 2 elements", 2, 5},
        {"[zones]\ngap = 1\n", "missing field `name`"},
        {"[zones]\nzones = []\n", "missing field `name`"},
        {"[zones]\nname = \"n\"\n", "missing field `zones`"},
        {"[[zones.zones]]\nx = 0\ny = 0\nw = 1\nh = 1\n", "missing field `name`"},
        {"[zones]\nname = \"a\"\n[zones.zones]\nx = 0\ny = 0\nw = 1\nh = 1\n",
         "invalid type: map, expected a sequence"},
        {"zones = [\"mine\"]\n", "invalid length 1, expected struct ZoneLayout with 4 elements"},
        {"zones = []\n", "invalid length 0, expected struct ZoneLayout with 4 elements"},
        {"zones = 1979-05-27\n", "missing field `name`"},
        {"zones = [\"z\", [[0, 0, 1]]]\n", "invalid length 3, expected struct NormRect with 4 elements", 1,
         16},
        {"zones = [\"z\", [{ x = 0, y = 0, h = 1 }]]\n", "missing field `w`"},
        {"zones = [\"z\", [1979-05-27]]\n", "missing field `x`"},
        {"zones = [\"z\", [[0, 0, 1, 1], [0, 0, 1, 1], [0, 0, \"w\", 1]]]\n",
         "invalid type: string \"w\", expected f32", 1, 51},
        {"[zones]\nname = 5\n", "invalid type: integer `5`, expected a string"},
        {"[bands]\nmargin = 16.0\n", "invalid type: floating point `16.0`, expected i32"},
        {"[bands]\ntwo_column_max_width = 2147483648\n", "invalid value: integer `2147483648`, expected i32"},
        {"bands = \"wide\"\n", "invalid type: string \"wide\", expected struct Bands"},
    };
    for (const auto& c : cases)
        expect_error(c);
}

// Float literals are converted only when a field or the skipping of a key reads them, so an overflowing
// literal in the dropped tail of a positional array never fails, and of two the first in key order wins.
toml::Value overflow_at(std::uint32_t line) {
    // Only the line varies, so a test can tell which of two overflowing values was reported.
    return toml::Value(toml::Float{"1e400"}, toml::Span{0, 5, line, 1});
}

TEST(ConfigRead, FloatOverflowIsFoundWhereValuesAreRead) {
    {
        // The second element is read for the second field, so the first overflow already fails the
        // read.
        toml::Array behaviour;
        behaviour.emplace_back(true, toml::Span{});
        for (int i = 0; i < 4; ++i)
            behaviour.emplace_back(overflow_at(1));
        toml::Table root;
        root.insert("behaviour", {}, toml::Value(std::move(behaviour), {}));
        auto result = deserialize_config(toml::Value(std::move(root), {}));
        ASSERT_TRUE(std::holds_alternative<ReadError>(result));
        EXPECT_EQ(std::get<ReadError>(result).message, "floating-point number overflowed");
    }
    {
        // Five valid elements fill every field, so the sixth, overflowing element lies in the
        // dropped tail and is never converted.
        toml::Array behaviour;
        for (bool flag : {true, false})
            behaviour.emplace_back(flag, toml::Span{});
        toml::Integer ms;
        // The integer 5 lands on the third field, flash_ms.
        ms.magnitude = 5;
        behaviour.emplace_back(ms, toml::Span{});
        for (bool flag : {false, true})
            behaviour.emplace_back(flag, toml::Span{});
        behaviour.emplace_back(overflow_at(1));
        toml::Table root;
        root.insert("behaviour", {}, toml::Value(std::move(behaviour), {}));
        auto result = deserialize_config(toml::Value(std::move(root), {}));
        ASSERT_TRUE(std::holds_alternative<Config>(result));
        EXPECT_TRUE((std::get<Config>(result).behaviour == Behaviour{true, false, 5, false, true}));
    }
    {
        toml::Table root;
        root.insert("zzz", {}, overflow_at(1));
        root.insert("aaa", {}, overflow_at(2));
        auto result = deserialize_config(toml::Value(std::move(root), {}));
        ASSERT_TRUE(std::holds_alternative<ReadError>(result));
        EXPECT_EQ(std::get<ReadError>(result).span.line, 2u);
    }
}

// The placeholder makes a read that unexpectedly succeeds show up in EXPECT_EQ's output instead of
// crashing.
std::string text_of(const char* doc) {
    auto result = read_config(doc);
    const auto* error = std::get_if<ReadError>(&result);
    return error ? error_text(*error) : std::string("(read without error)");
}

// Integer literals beyond 128 bits read into the tree; like overflowing floats they fail only where a field
// or the skipping of a key reads them, in key-visiting order, with the literal's own text and position.
constexpr const char* huge = "340282366920938463463374607431768211456";

// Replaces every H with the literal. Each search restarts at the front, which still ends because
// the literal contains no H.
std::string with_huge(const char* doc) {
    std::string text = doc;
    for (std::size_t at; (at = text.find('H')) != std::string::npos;)
        text.replace(at, 1, huge);
    return text;
}

TEST(ConfigRead, IntegerOverflowIsFoundWhereValuesAreRead) {
    // In the dropped tail of a positional array, at any depth: never read.
    const OkCase unread[] = {
        {"grid = [3, 2, H]\n",
         [](Config& c) {
             c.grid = GridSpec{3, 2};
         }},
        {"grid = [3, 2, -H, 0x1_0000_0000_0000_0000_0000_0000_0000_0000]\n",
         [](Config& c) {
             c.grid = GridSpec{3, 2};
         }},
        {"behaviour = [true, true, 5, true, true, H]\n",
         [](Config& c) {
             c.behaviour = Behaviour{true, true, 5, true, true};
         }},
        {"bands = [1, 2, 3, 4, 5, 6, [H]]\n", [](Config& c) { c.bands = Bands{1, 2, 3, 4, 5, 6}; }},
        {"zones = [\"z\", [[0, 0, 1, 1, H]], 1, 2, H]\n",
         [](Config& c) {
             c.zones = ZoneLayout{"z", {{0, 0, 1, 1}}, 1, 2};
         }},
        {"overlay = [0.5, \"a\", \"b\", \"c\", false, { x = H }]\n",
         [](Config& c) {
             c.overlay = OverlayStyle{0.5f, "a", "b", "c", false};
         }},
    };
    // text owns the expanded document for as long as the case's pointer into it is used.
    for (const auto& c : unread) {
        const std::string text = with_huge(c.doc);
        expect_config({text.c_str(), c.change});
    }

    // Key order decides between errors. In [grid], aaa precedes cols, so the overflow wins, while
    // zzz follows cols, so cols = -1 wins. At top level bands precedes grid, so margin = 1.5 beats
    // cols = H. In bindings panic precedes swap. An array where a u32 is expected is refused by
    // kind before its H is read.
    const ErrorCase errors[] = {
        // Where it is read, the error is the overflow at the literal.
        {"[behaviour]\nflash_ms = H\n", "integer number overflowed", 2, 12},
        {"[behaviour]\nflash_ms = -170141183460469231731687303715884105729\n", "integer number overflowed", 2,
         12},
        {"[behaviour]\nflash_ms = 0x1_0000_0000_0000_0000_0000_0000_0000_0000\n", "integer number overflowed",
         2, 12},
        {"[overlay]\nopacity = H\n", "integer number overflowed", 2, 11},
        {"[overlay]\nshow_readout = H\n", "integer number overflowed", 2, 16},
        {"[zones]\nname = H\nzones = []\n", "integer number overflowed", 2, 8},
        {"grid = H\n", "integer number overflowed", 1, 8},
        {"grid = [H, 1]\n", "integer number overflowed", 1, 9},
        {"zones = [\"z\", [[0, 0, 1, 1], [0, H, 1, 1]]]\n", "integer number overflowed", 1, 34},
        {"ignore = [\"a.exe\", H]\n", "integer number overflowed", 1, 20},
        {"[monitor_grid]\nA = H\n", "integer number overflowed", 2, 5},
        {"[bindings]\nresize = [H]\n", "integer number overflowed", 2, 11},
        // Skipping a key that names no field reads it too, nested or not.
        {"nothing = H\n", "integer number overflowed", 1, 11},
        {"[skipped]\na = [1, { b = -H }]\n", "integer number overflowed", 2, 15},
        {"[grid]\naaa = H\ncols = -1\nrows = 1\n", "integer number overflowed", 2, 7},
        // An error met earlier in key-visiting order wins, with its own position.
        {"[grid]\ncols = -1\nzzz = H\nrows = 1\n", "invalid value: integer `-1`, expected u32", 2, 8},
        {"[grid]\nzzz = H\ncols = -1\nrows = 1\n", "invalid value: integer `-1`, expected u32", 3, 8},
        {"zzz = H\nbands = \"wide\"\n", "invalid type: string \"wide\", expected struct Bands", 2, 9},
        {"[grid]\ncols = H\nrows = 1\n[bands]\nmargin = 1.5\n",
         "invalid type: floating point `1.5`, expected i32", 5, 10},
        {"[bindings]\nswap = H\npanic = 2\n", "invalid type: integer `2`, expected a string", 3, 9},
        {"[bindings]\nswap = 1\npanic = H\n", "integer number overflowed", 3, 9},
        {"grid = [-1, H]\n", "invalid value: integer `-1`, expected u32", 1, 9},
        {"ignore = [5, H]\n", "invalid type: integer `5`, expected a string", 1, 11},
        {"[monitor_grid]\nB = H\nA = [1]\n", "invalid length 1, expected struct GridSpec with 2 elements", 3,
         5},
        // A value refused by its kind is not looked into.
        {"[grid]\ncols = [H]\nrows = 1\n", "invalid type: sequence, expected u32", 2, 8},
    };
    for (const auto& c : errors) {
        const std::string text = with_huge(c.doc);
        expect_error({text.c_str(), c.message, c.line, c.column});
    }

    // The text marks the whole literal, as the TOML reader's own errors do.
    EXPECT_EQ(text_of(with_huge("[behaviour]\nflash_ms = H # ms\n").c_str()),
              "TOML parse error at line 2, column 12\n"
              "  |\n"
              "2 | flash_ms = " +
                  std::string(huge) + " # ms\n" + "  |            " +
                  std::string(std::string_view(huge).size(), '^') + "\n" + "integer number overflowed\n");
}

TEST(ConfigRead, SignOfNanIsKept) {
    // -nan must come out with its sign bit set and plain nan without it, so the sign survives the
    // conversion to f32.
    auto result = read_config("[overlay]\nopacity = -nan\n[bands]\nleft = nan\n");
    ASSERT_TRUE(std::holds_alternative<Config>(result));
    const auto& config = std::get<Config>(result);
    EXPECT_TRUE(std::isnan(config.overlay.opacity));
    EXPECT_TRUE(std::signbit(config.overlay.opacity));
    EXPECT_TRUE(std::isnan(config.bands.left));
    EXPECT_FALSE(std::signbit(config.bands.left));
}

// In the third case, column 26 counts é as one character, so 25 blanks precede the carets. The six
// carets cover the quoted "éé", which is four characters but six bytes.
TEST(ConfigRead, ErrorText) {
    // The gutter is one wider than the line number's digits. The carets start under column 12 and
    // cover the two bytes of -1.
    EXPECT_EQ(text_of("[behaviour]\nflash_ms = -1\n"),
              "TOML parse error at line 2, column 12\n"
              "  |\n"
              "2 | flash_ms = -1\n"
              "  |            ^^\n"
              "invalid value: integer `-1`, expected u32\n");
    // A carriage return before the line feed stays in the quoted line.
    EXPECT_EQ(text_of("[behaviour]\r\nflash_ms = -1\r\n"),
              "TOML parse error at line 2, column 12\n"
              "  |\n"
              "2 | flash_ms = -1\r\n"
              "  |            ^^\n"
              "invalid value: integer `-1`, expected u32\n");
    // Two-digit line numbers widen the gutter; carets count bytes, blanks count characters.
    EXPECT_EQ(text_of("\n\n\n\n\n\n\n\n\n\n\nbands = { \"\xc3\xa9\" = 0, gap = \"\xc3\xa9\xc3\xa9\" }\n"),
              "TOML parse error at line 12, column 26\n"
              "   |\n"
              "12 | bands = { \"\xc3\xa9\" = 0, gap = \"\xc3\xa9\xc3\xa9\" }\n"
              "   |                          ^^^^^^\n"
              "invalid type: string \"\xc3\xa9\xc3\xa9\", expected i32\n");
    // A value spanning lines is marked to the end of its first line.
    EXPECT_EQ(text_of("[bands]\ngap = \"\"\"\nab\"\"\"\n"),
              "TOML parse error at line 2, column 7\n"
              "  |\n"
              "2 | gap = \"\"\"\n"
              "  |       ^^^\n"
              "invalid type: string \"ab\", expected i32\n");
}

TEST(ConfigRead, TomlErrorsUseTheSameText) {
    // Errors from the TOML reader itself, such as a duplicate key, use the same layout of five
    // lines: header, empty gutter, quoted line, carets and message.
    auto result = read_config("a = 1\na = 2\n");
    const auto* error = std::get_if<ReadError>(&result);
    ASSERT_NE(error, nullptr);
    EXPECT_NE(error->message.find("duplicate key"), std::string::npos);
    const std::string text = error_text(*error);
    EXPECT_TRUE(text.starts_with("TOML parse error at line 2, column ")) << text;
    EXPECT_NE(text.find("\n2 | a = 2\n"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with(error->message + "\n"));
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5);
}

// Each matcher returns the zero-based position of the field whose name equals the key exactly;
// move_ at 1 matches its second place in positional bindings. A different case or a trailing space
// gives nullopt.
TEST(ConfigRead, KeyMatchersAreExact) {
    EXPECT_EQ(match_config_key("ignore"), 7u);
    EXPECT_EQ(match_config_key("Grid"), std::nullopt);
    EXPECT_EQ(match_bindings_key("move_"), 1u);
    EXPECT_EQ(match_bindings_key("move"), std::nullopt);
    EXPECT_EQ(match_bindings_key("shrink_down"), 16u);
    EXPECT_EQ(match_behaviour_key("focus_follows_swap"), 4u);
    EXPECT_EQ(match_bands_key("two_column_max_width"), 5u);
    EXPECT_EQ(match_zone_layout_key("margin"), 3u);
    EXPECT_EQ(match_grid_spec_key("rows "), std::nullopt);
    EXPECT_EQ(match_overlay_style_key("show_readout"), 4u);
}

// Files that read without error but hold values that cannot be used as written: each is named once, and
// the record keeps the value as read.
TEST(ConfigRead, UnusableValuesAreNamed) {
    struct Case {
        const char* doc;
        std::vector<std::string> lines;
    };
    // left = -1 and right = 0.25 sum to -0.75, and with the default center 0.5 to -0.25, so both
    // sums are named. left = -0.25 and right = 0.25 sum to 0, but with 0.5 the total stays
    // positive, so only one line appears. Zones are numbered from 1: a zone reaching past the area
    // is clipped, and one with no area is left out. flash_ms = 0 is named only while flashing on
    // swap is on, as it is by default.
    const Case cases[] = {
        // The shipped defaults and values at the edges of their ranges are sensible.
        {"", {}},
        {"[overlay]\nopacity = 0.0\nline = \"  ##00BCD4 \"\n[bands]\nleft = 0.0\ncenter = 0.0\nright = 0.0\n"
         "[zones]\nname = \"z\"\nzones = [{x = 0.0, y = 0.0, w = 1.0, h = 1.0}]\n[behaviour]\nflash_ms = 1\n",
         {}},
        {"[behaviour]\nflash_on_swap = false\nflash_ms = 0\n", {}},
        {"[bands]\nleft = -0.25\nright = 0.25\n",
         {"bands: left = -0.25 and right = 0.25 sum to 0; the band commands use the default weights"}},
        {"[bands]\nleft = -1.0\nright = 0.25\n",
         {"bands: left = -1 and right = 0.25 sum to -0.75; the band commands use the default weights",
          "bands: left = -1, center = 0.5 and right = 0.25 sum to -0.25; the band commands use the default "
          "weights"}},
        {"[bands]\nleft = 0.5\ncenter = -0.25\n",
         {"bands: center = -0.25 is below 0; the band commands use the default weights"}},
        {"[bands]\nleft = 0.25\ncenter = -2.0\nright = 0.25\n",
         {"bands: left = 0.25, center = -2 and right = 0.25 sum to -1.5; the band commands use the default "
          "weights"}},
        {"[bands]\ncenter = nan\n",
         {"bands: center = nan is not a finite number; the band commands use the default weights"}},
        {"[bands]\nleft = inf\n",
         {"bands: left = inf is not a finite number; the band commands use the default weights"}},
        {"[zones]\nname = \"z\"\nzones = [{x = -1.0, y = 0.0, w = 3.0, h = 1.0}, {x = 0.5, y = 0.0, w = 0.0, "
         "h = 1.0},\n"
         "  {x = 1.5, y = 0.0, w = 1.0, h = 1.0}, {x = 0.0, y = nan, w = 1.0, h = 1.0}]\n",
         {"zones: zone 1 {-1, 0, 3, 1} lies outside the work area; it is clipped",
          "zones: zone 2 {0.5, 0, 0, 1} has no area inside the work area; it is left out",
          "zones: zone 3 {1.5, 0, 1, 1} has no area inside the work area; it is left out",
          "zones: zone 4 {0, nan, 1, 1} has no area inside the work area; it is left out"}},
        {"[overlay]\nopacity = 1.5\n",
         {"overlay: opacity = 1.5 lies outside 0..1; it is drawn clamped into 0..1"}},
        {"[overlay]\nopacity = nan\n", {"overlay: opacity = nan is not a number; the default 0.75 is drawn"}},
        {"[overlay]\nopacity = -inf\n",
         {"overlay: opacity = -inf is not a finite number; it is drawn clamped into 0..1"}},
        {"[overlay]\nline = \"blue\"\nanchor = \"#fffff\"\n",
         {"overlay: line = \"blue\" is not a colour; the default #00bcd4 is drawn",
          "overlay: anchor = \"#fffff\" is not a colour; the default #ffffff is drawn"}},
        {"[behaviour]\nflash_ms = 0\n", {"behaviour: flash_ms = 0; a swap shows no flash"}},
    };
    // SCOPED_TRACE names the document; the ASSERT ends the whole test at the first document that
    // fails to read.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.doc);
        auto result = read_config(c.doc);
        const auto* config = std::get_if<Config>(&result);
        ASSERT_NE(config, nullptr);
        EXPECT_EQ(unusable_values(*config), c.lines);
    }
    // Kept as read: the users of each value decide what to do with it.
    auto kept = read_config("[bands]\nleft = -0.25\n[overlay]\nopacity = 1.5\n");
    EXPECT_EQ(std::get<Config>(kept).bands.left, -0.25f);
    EXPECT_EQ(std::get<Config>(kept).overlay.opacity, 1.5f);
}

TEST(ConfigRead, UnparsedChordsAreNamedInBindingOrder) {
    // Every default chord parses.
    Bindings bindings = default_bindings();
    EXPECT_TRUE(unparsed_chords(bindings).empty());
    bindings.shrink_down = "Ctrl+Alt+Shift+Up+Down";
    bindings.swap = "Ctrl+Alt+Banana";
    bindings.panic = "";  // no hotkey, by choice
    // Messages follow the field order of Bindings, not the order the fields were set, so swap
    // comes before shrink_down. The empty panic chord is not named.
    EXPECT_EQ(unparsed_chords(bindings),
              (std::vector<std::string>{"swap: \"Ctrl+Alt+Banana\" is not a hotkey lattiro understands",
                                        "shrink_down: \"Ctrl+Alt+Shift+Up+Down\" is not a hotkey lattiro "
                                        "understands"}));
}

}  // namespace
}  // namespace lattiro
