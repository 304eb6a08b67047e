// The reader's tree: positions and spans, exact integers, float literals, key order, errors.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "toml/parse.hpp"

namespace lattiro::toml {
namespace {

const Value& at(const Table& table, std::string_view key) {
    const Entry* entry = table.find(key);
    EXPECT_NE(entry, nullptr) << key;
    static const Value missing(false, Span{});
    return entry ? entry->value : missing;
}

ParseError error_of(std::string_view text) {
    auto result = parse(text);
    EXPECT_FALSE(result.ok()) << text;
    return result.ok() ? ParseError{} : result.error();
}

TEST(Spans, GiveLineColumnAndBytesOfEveryValue) {
    // Column counts characters: "é" is two bytes but one column.
    auto result = parse("[behaviour]\nflash_ms = -1\n\"é\" = [1, 22]\nt = { a = 'x' }\n");
    ASSERT_TRUE(result.ok()) << result.error().message;
    const Table& behaviour = *at(result.table(), "behaviour").as_table();
    EXPECT_EQ(at(result.table(), "behaviour").span(), (Span{0, 11, 1, 1}));

    const Value& flash = at(behaviour, "flash_ms");
    EXPECT_EQ(flash.span(), (Span{23, 25, 2, 12}));
    EXPECT_EQ(behaviour.find("flash_ms")->key_span, (Span{12, 20, 2, 1}));

    const Value& list = at(behaviour, "é");
    EXPECT_EQ(list.span(), (Span{33, 40, 3, 7}));
    EXPECT_EQ((*list.as_array())[1].span(), (Span{37, 39, 3, 11}));

    const Value& inline_table = at(behaviour, "t");
    EXPECT_EQ(inline_table.span(), (Span{45, 56, 4, 5}));
    EXPECT_EQ(at(*inline_table.as_table(), "a").span(), (Span{51, 54, 4, 11}));
}

TEST(Spans, CarriageReturnsCountAsCharacters) {
    auto result = parse("a = 1\r\nb = 'two'\r\n");
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(at(result.table(), "b").span(), (Span{11, 16, 2, 5}));
}

TEST(Integers, AreExactTo128Bits) {
    struct Case {
        const char* literal;
        const char* decimal;
        bool fits_i64;
        bool fits_u64;
        bool fits_i128;
    };
    const Case cases[] = {
        {"0", "0", true, true, true},
        {"-0", "0", true, true, true},
        {"+17", "17", true, true, true},
        {"-9223372036854775808", "-9223372036854775808", true, false, true},
        {"9223372036854775808", "9223372036854775808", false, true, true},
        {"18446744073709551615", "18446744073709551615", false, true, true},
        {"18446744073709551616", "18446744073709551616", false, false, true},
        {"-9223372036854775809", "-9223372036854775809", false, false, true},
        {"170141183460469231731687303715884105727", "170141183460469231731687303715884105727", false, false,
         true},
        {"-170141183460469231731687303715884105728", "-170141183460469231731687303715884105728", false, false,
         true},
        {"340282366920938463463374607431768211455", "340282366920938463463374607431768211455", false, false,
         false},
        {"0xffff_ffff_ffff_ffff_ffff_ffff_ffff_ffff", "340282366920938463463374607431768211455", false, false,
         false},
        {"0o777", "511", true, true, true},
        {"0b1_0", "2", true, true, true},
        {"1_000", "1000", true, true, true},
    };
    for (const Case& c : cases) {
        auto result = parse(std::string("v = ") + c.literal);
        ASSERT_TRUE(result.ok()) << c.literal << ": " << result.error().message;
        const Integer* integer = at(result.table(), "v").as_integer();
        ASSERT_NE(integer, nullptr) << c.literal;
        EXPECT_EQ(integer->to_string(), c.decimal) << c.literal;
        EXPECT_EQ(integer->fits_i64(), c.fits_i64) << c.literal;
        EXPECT_EQ(integer->fits_u64(), c.fits_u64) << c.literal;
        EXPECT_EQ(integer->fits_i128(), c.fits_i128) << c.literal;
        EXPECT_FALSE(integer->overflowed()) << c.literal;
    }
}

TEST(Integers, ConvertOnlyWhenTheyFit) {
    auto result = parse("min = -9223372036854775808\nbig = 18446744073709551615\n");
    ASSERT_TRUE(result.ok());
    const Integer& min = *at(result.table(), "min").as_integer();
    const Integer& big = *at(result.table(), "big").as_integer();
    EXPECT_EQ(min.to_i64(), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(min.to_u64(), std::nullopt);
    EXPECT_EQ(big.to_i64(), std::nullopt);
    EXPECT_EQ(big.to_u64(), std::numeric_limits<std::uint64_t>::max());
    EXPECT_TRUE(big.to_i128() == static_cast<i128>(std::numeric_limits<std::uint64_t>::max()));
}

TEST(Integers, BeyondTheRangeReadAsWrittenButDoNotConvert) {
    for (const char* literal :
         {"340282366920938463463374607431768211456", "-170141183460469231731687303715884105729",
          "+340_282_366_920_938_463_463_374_607_431_768_211_456",
          "0x1_0000_0000_0000_0000_0000_0000_0000_0000", "0o7777777777777777777777777777777777777777777",
          "99999999999999999999999999999999999999999"}) {
        auto result = parse(std::string("v = [") + literal + "]");
        ASSERT_TRUE(result.ok()) << literal << ": " << result.error().message;
        const Value& value = (*at(result.table(), "v").as_array())[0];
        const Integer* integer = value.as_integer();
        ASSERT_NE(integer, nullptr) << literal;
        EXPECT_TRUE(integer->overflowed()) << literal;
        EXPECT_EQ(integer->to_string(), literal);
        EXPECT_FALSE(integer->fits_i64() || integer->fits_u64() || integer->fits_i128()) << literal;
        EXPECT_FALSE(integer->to_i64() || integer->to_u64() || integer->to_i128()) << literal;
        EXPECT_EQ(value.span().column, 6u) << literal;
        EXPECT_EQ(value.span().end - value.span().begin, std::string_view(literal).size()) << literal;
        const Integer copy = *integer;
        EXPECT_EQ(copy, *integer) << literal;
        EXPECT_NE(copy, Integer{}) << literal;
    }
    // A malformed literal is still refused, however long.
    EXPECT_EQ(error_of("v = -0x1_0000_0000_0000_0000_0000_0000_0000_0000").message, "invalid number");
    EXPECT_EQ(error_of("v = 099999999999999999999999999999999999999999").message,
              "leading zeros are not allowed");
}

TEST(Floats, KeepTheLiteralAndConvertOnRead) {
    struct Case {
        const char* literal;
        double value;
    };
    const Case cases[] = {
        {"1.5", 1.5},        {"-0.0", -0.0},
        {"1e3", 1000.0},     {"6.626e-34", 6.626e-34},
        {"1_000.5", 1000.5}, {"1e-400", 0.0},
        {"-1e-400", -0.0},   {"+inf", INFINITY},
        {"-inf", -INFINITY}, {"1.7976931348623157e308", 1.7976931348623157e308},
    };
    for (const Case& c : cases) {
        auto result = parse(std::string("v = ") + c.literal);
        ASSERT_TRUE(result.ok()) << c.literal << ": " << result.error().message;
        const Float* number = at(result.table(), "v").as_float();
        ASSERT_NE(number, nullptr) << c.literal;
        EXPECT_EQ(number->literal, c.literal);
        auto value = number->to_f64();
        ASSERT_TRUE(value) << c.literal;
        EXPECT_EQ(*value, c.value) << c.literal;
        EXPECT_EQ(std::signbit(*value), std::signbit(c.value)) << c.literal;
    }
    auto nan = parse("a = nan\nb = -nan\n");
    ASSERT_TRUE(nan.ok());
    EXPECT_TRUE(std::isnan(*at(nan.table(), "a").as_float()->to_f64()));
    EXPECT_FALSE(std::signbit(*at(nan.table(), "a").as_float()->to_f64()));
    EXPECT_TRUE(std::signbit(*at(nan.table(), "b").as_float()->to_f64()));
}

TEST(Floats, BeyondTheDoubleRangeReadButDoNotConvert) {
    for (const char* literal : {"1e400", "-1e400", "1.8e308", "123456789e301", "1_0e3_08"}) {
        auto result = parse(std::string("v = [") + literal + "]");
        ASSERT_TRUE(result.ok()) << literal << ": " << result.error().message;
        const Float* number = (*at(result.table(), "v").as_array())[0].as_float();
        ASSERT_NE(number, nullptr) << literal;
        EXPECT_EQ(number->literal, literal);
        EXPECT_EQ(number->to_f64(), std::nullopt) << literal;
    }
}

TEST(Floats, NarrowToNearestFloatOrInfinity) {
    EXPECT_EQ(narrow_to_f32(0.1), 0.1f);
    EXPECT_EQ(narrow_to_f32(3.5e38), INFINITY);
    EXPECT_EQ(narrow_to_f32(-1e300), -INFINITY);
    EXPECT_EQ(narrow_to_f32(3.4028235e38), std::numeric_limits<float>::max());
    EXPECT_TRUE(std::signbit(narrow_to_f32(-std::numeric_limits<double>::quiet_NaN())));
    EXPECT_TRUE(std::isnan(narrow_to_f32(std::numeric_limits<double>::quiet_NaN())));
}

TEST(Tables, WalkInWrittenOrderOrInByteOrder) {
    auto result = parse("zones = 1\nBands = 2\nbands = 3\n\"b\\u00e9\" = 4\nbehaviour = 5\n");
    ASSERT_TRUE(result.ok());
    std::string written, sorted;
    for (const Entry& entry : result.table().entries())
        written += entry.key + " ";
    for (const Entry& entry : result.table().sorted())
        sorted += entry.key + " ";
    EXPECT_EQ(written, "zones Bands bands b\xC3\xA9 behaviour ");
    EXPECT_EQ(sorted, "Bands bands behaviour b\xC3\xA9 zones ");
}

// Many keys, among them some whose byte order differs from a naive one: an empty key, capitals,
// prefixes of others, long keys that share their first 8 and 16 bytes, and two-byte characters that
// sort after every ASCII character.
std::vector<std::string> many_keys() {
    std::vector<std::string> keys = {"",
                                     "K",
                                     "k",
                                     "k0",
                                     "k1000",
                                     "\xc3\xa9",
                                     "~",
                                     "longer_p",
                                     "longer_p\xc3\xa9",
                                     "longer_prefix",
                                     "longer_prefixes",
                                     "longer_prefix_00",
                                     "longer_prefix_000",
                                     "longer_prefix_0001",
                                     "longer_prefix_01",
                                     "longer_prefix_0~"};
    for (int i = 0; i < 300; ++i)
        keys.push_back(fmt::format("k{:03}", i));
    std::sort(keys.begin(), keys.end());
    return keys;
}

// Keys in any arrival order, given in every form a table can be filled, come out in byte order and
// are each found by name.
TEST(Tables, AnyArrivalOrderWalksInByteOrder) {
    const std::vector<std::string> keys = many_keys();
    std::vector<std::size_t> ascending(keys.size());
    std::iota(ascending.begin(), ascending.end(), 0);
    std::vector<std::size_t> descending(ascending.rbegin(), ascending.rend());
    std::vector<std::size_t> shuffled = ascending;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    std::vector<std::size_t> zigzag;  // sorted runs in opposite directions
    for (std::size_t i = 0; i < keys.size(); i += 2)
        zigzag.push_back(i);
    for (std::size_t i = keys.size() - 1 - keys.size() % 2; i < keys.size(); i -= 2)
        zigzag.push_back(i);
    ASSERT_EQ(zigzag.size(), keys.size());

    struct Form {
        const char* name;
        std::string (*line)(const std::string& key);  // one key's text
        const char* before;                           // text before the first key
        const char* after;
    };
    const Form forms[] = {
        {"root", [](const std::string& k) { return fmt::format("\"{}\" = 1\n", k); }, "", ""},
        {"dotted", [](const std::string& k) { return fmt::format("t.\"{}\" = 1\n", k); }, "", ""},
        {"header", [](const std::string& k) { return fmt::format("[t.\"{}\"]\n", k); }, "", ""},
        {"array of tables", [](const std::string& k) { return fmt::format("[[t.\"{}\"]]\n", k); }, "", ""},
        {"inline", [](const std::string& k) { return fmt::format("\"{}\" = 1,", k); }, "t = {", "}\n"},
    };
    for (const auto& order : {ascending, descending, shuffled, zigzag}) {
        for (const Form& form : forms) {
            std::string text = form.before;
            for (std::size_t i : order)
                text += form.line(keys[i]);
            text += form.after;
            if (text.ends_with(",}\n")) text.erase(text.size() - 3, 1);
            SCOPED_TRACE(form.name);
            auto result = parse(text);
            ASSERT_TRUE(result.ok()) << result.error().message;
            const Table& table =
                std::string_view(form.name) == "root" ? result.table() : *at(result.table(), "t").as_table();
            std::vector<std::string> walked, written;
            for (const Entry& entry : table.sorted())
                walked.push_back(entry.key);
            for (const Entry& entry : table.entries())
                written.push_back(entry.key);
            EXPECT_EQ(walked, keys);
            ASSERT_EQ(written.size(), order.size());
            for (std::size_t i = 0; i < order.size(); ++i)
                EXPECT_EQ(written[i], keys[order[i]]);
            for (const std::string& key : keys) {
                const Entry* entry = table.find(key);
                ASSERT_NE(entry, nullptr) << key;
                EXPECT_EQ(entry->key, key);
            }
            EXPECT_EQ(table.find("k300"), nullptr);
        }
    }
}

TEST(Tables, KeysInsertedByHandWalkInByteOrder) {
    const std::vector<std::string> keys = many_keys();
    Table table;
    for (auto key = keys.rbegin(); key != keys.rend(); ++key)
        ASSERT_NE(table.insert(*key, Span{}, Value(true, Span{})), nullptr) << *key;
    EXPECT_EQ(table.insert("k123", Span{}, Value(false, Span{})), nullptr);
    EXPECT_EQ(table.size(), keys.size());
    std::vector<std::string> walked;
    for (const Entry& entry : table.sorted())
        walked.push_back(entry.key);
    EXPECT_EQ(walked, keys);
    EXPECT_EQ(*table.find("k123")->value.as_boolean(), true);
}

TEST(Tables, SpanOfAHeaderTableIsItsHeader) {
    auto result = parse("x = 1\n  [grid]\ncols = 3\n[a.b]\n");
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(at(result.table(), "grid").span(), (Span{8, 14, 2, 3}));
    const Value& a = at(result.table(), "a");
    EXPECT_EQ(at(*a.as_table(), "b").span(), (Span{24, 29, 4, 1}));
}

TEST(Tables, DottedKeysMayFillATableThatOnlyDeeperHeadersNamed) {
    auto result = parse("[a.b.c]\nz = 1\n[a]\nb.d = 2\n");
    ASSERT_TRUE(result.ok()) << result.error().message;
    const Table& b = *at(*at(result.table(), "a").as_table(), "b").as_table();
    EXPECT_EQ(b.size(), 2u);
    EXPECT_NE(b.find("d"), nullptr);
    // Once dotted keys gave it, a header may not give it again; a header's own table is closed.
    EXPECT_NE(error_of("[a.b.c]\n[a]\nb.d = 2\n[a.b]\n").message.find("duplicate key"), std::string::npos);
    EXPECT_NE(error_of("[a.b.c]\n[a]\nb.c.t = 2\n").message.find("duplicate key"), std::string::npos);
}

TEST(DateTimes, HoldTheirFieldsAndKind) {
    auto result = parse(
        "o = 1979-05-27T07:32:00.5-07:30\nl = 1979-05-27 07:32\nd = 2024-02-29\nt = 23:59:60.123456789123\n");
    ASSERT_TRUE(result.ok()) << result.error().message;
    const Value& o = at(result.table(), "o");
    EXPECT_EQ(o.kind(), Kind::OffsetDateTime);
    EXPECT_EQ(o.as_date_time()->offset->minutes, -450);
    EXPECT_EQ(o.as_date_time()->time->nanosecond, 500000000u);
    EXPECT_EQ(o.as_date_time()->to_string(), "1979-05-27T07:32:00.5-07:30");
    const Value& l = at(result.table(), "l");
    EXPECT_EQ(l.kind(), Kind::LocalDateTime);
    EXPECT_FALSE(l.as_date_time()->time->has_seconds);
    EXPECT_EQ(l.as_date_time()->to_string(), "1979-05-27T07:32:00");
    EXPECT_EQ(at(result.table(), "d").kind(), Kind::LocalDate);
    const Value& t = at(result.table(), "t");
    EXPECT_EQ(t.kind(), Kind::LocalTime);
    EXPECT_EQ(t.as_date_time()->time->nanosecond, 123456789u);
    EXPECT_EQ(t.as_date_time()->to_string(), "23:59:60.123456789");
    EXPECT_TRUE(t.is_date_time());
}

TEST(Errors, DuplicateKeysNameTheKeyAndItsPlace) {
    struct Case {
        const char* text;
        std::uint32_t line, column;
    };
    const Case cases[] = {
        {"a = 1\na = 2\n", 2, 1},          {"[t]\nx = 1\n[t]\n", 3, 2},     {"a.b = 1\na.b = 2\n", 2, 3},
        {"a = { b = 1, b = 2 }\n", 1, 14}, {"[a]\nb.c = 1\n[a.b]\n", 3, 4}, {"t = { x = 1 }\n[t]\n", 2, 2},
        {"arr = [1]\n[[arr]]\n", 2, 3},
    };
    for (const Case& c : cases) {
        ParseError error = error_of(c.text);
        EXPECT_NE(error.message.find("duplicate key"), std::string::npos) << c.text << error.message;
        EXPECT_EQ(error.span.line, c.line) << c.text;
        EXPECT_EQ(error.span.column, c.column) << c.text;
    }
}

TEST(Errors, DuplicateKeysAreFoundInLargeTables) {
    struct Case {
        const char* before;
        const char* entry;  // {} is the key
        const char* after;
    };
    const Case cases[] = {
        {"", "{} = 1\n", ""},
        {"", "t.{} = 1\n", ""},
        {"", "[t.{}]\n", ""},
        {"", "[[t.{}]]\n", "[t.k037]\n"},
        {"t = { ", "{} = 1, ", "k037 = 2 }\n"},
    };
    for (const Case& c : cases) {
        std::string text = c.before;
        for (int i = 99; i >= 0; --i)
            text += fmt::format(fmt::runtime(c.entry), fmt::format("k{:03}", i));
        text += *c.after ? std::string(c.after) : fmt::format(fmt::runtime(c.entry), "k037");
        ParseError error = error_of(text);
        EXPECT_EQ(error.message, "duplicate key `k037`") << c.entry;
        EXPECT_EQ(error.span.begin, text.rfind("k037")) << c.entry;
    }
}

TEST(Errors, CarryAPosition) {
    struct Case {
        const char* text;
        std::uint32_t line, column;
    };
    const Case cases[] = {
        {"a = \"open\n", 1, 5},     {"a = 1 b = 2\n", 1, 7},  {"\n\n  = 1\n", 3, 3},
        {"a = 01\n", 1, 5},         {"a = 'é\x01'\n", 1, 7},  {"a = \"\\q\"\n", 1, 6},
        {"a = 2023-02-29\n", 1, 5}, {"a = 1\rb = 2\n", 1, 6}, {"ok = 1\nbad = \xff\n", 2, 7},
        {"a = [1, 2\n", 1, 5},
    };
    for (const Case& c : cases) {
        ParseError error = error_of(c.text);
        EXPECT_FALSE(error.message.empty()) << c.text;
        EXPECT_EQ(error.span.line, c.line) << c.text << ": " << error.message;
        EXPECT_EQ(error.span.column, c.column) << c.text << ": " << error.message;
        EXPECT_GT(error.span.end, error.span.begin) << c.text;
    }
}

TEST(Errors, InvalidUtf8IsRefused) {
    for (const char* text :
         {"a = '\xc0\xaf'", "a = '\xed\xa0\x80'", "a = '\xf4\x90\x80\x80'", "a = '\xe2\x82'"})
        EXPECT_EQ(error_of(text).message, "invalid UTF-8");
}

TEST(Nesting, DeepDocumentsAreRefusedNotOverflowed) {
    const std::size_t deep = 100000;
    for (auto [open, close] : {std::pair{"[", "]"}, std::pair{"{a=", "}"}}) {
        std::string text = "v = ";
        for (std::size_t i = 0; i < deep; ++i)
            text += open;
        for (std::size_t i = 0; i < deep; ++i)
            text += close;
        ParseError error = error_of(text);
        EXPECT_NE(error.message.find("nesting"), std::string::npos) << error.message;
    }
    std::string header = "[a";
    for (std::size_t i = 0; i < deep; ++i)
        header += ".a";
    EXPECT_NE(error_of(header + "]").message.find("nesting"), std::string::npos);
    EXPECT_NE(error_of(header.substr(1) + " = 1").message.find("nesting"), std::string::npos);

    // Just inside the limit still reads.
    std::string fits = "v = ";
    for (std::size_t i = 0; i + 1 < max_nesting_depth; ++i)
        fits += "[";
    for (std::size_t i = 0; i + 1 < max_nesting_depth; ++i)
        fits += "]";
    EXPECT_TRUE(parse(fits).ok());
}

TEST(Strings, LongTextsAndAllForms) {
    std::string long_text(1 << 20, 'x');
    auto result =
        parse("a = \"" + long_text + "\"\nb = '''\nraw \\n'''\nc = \"\"\"\\\n   joined\\x41\\e\"\"\"\n");
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_EQ(*at(result.table(), "a").as_string(), long_text);
    EXPECT_EQ(*at(result.table(), "b").as_string(), "raw \\n");
    EXPECT_EQ(*at(result.table(), "c").as_string(), "joinedA\x1b");
}

}  // namespace
}  // namespace lattiro::toml
