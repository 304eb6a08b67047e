// Every case the conformance suite lists for TOML 1.1.0: valid documents decode to the expected
// JSON, invalid ones are refused.

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/toml/json.hpp"
#include "tests/toml/json_form.hpp"
#include "toml/parse.hpp"

namespace lattiro::toml {
namespace {

using testing::Json;
using testing::JsonReader;

const std::string suite_dir = LATTIRO_TOML_TEST_DIR;

std::optional<std::string> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<std::string> listed_cases() {
    std::vector<std::string> cases;
    std::ifstream list(suite_dir + "/tests/files-toml-1.1.0");
    std::string line;
    while (std::getline(list, line)) {
        if (line.size() > 5 && line.compare(line.size() - 5, 5, ".toml") == 0) cases.push_back(line);
    }
    return cases;
}

std::string normal_integer(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    std::size_t first = text.find_first_not_of('0');
    std::string digits = first == std::string_view::npos ? "0" : std::string(text.substr(first));
    return negative && digits != "0" ? "-" + digits : digits;
}

std::optional<double> float_of(std::string_view text) {
    bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
    double value = 0;
    if (text == "nan")
        value = NAN;
    else if (text == "inf")
        value = INFINITY;
    else {
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    }
    return negative ? -value : value;
}

// An RFC 3339 text broken into its parts; offset date-times are reduced to an instant.
struct Moment {
    long long seconds = 0;  // date and time of day (minus the offset for offset date-times)
    long long nanos = 0;
    bool ok = false;
};

long long days_from_civil(long long y, unsigned m, unsigned d) {
    y -= m <= 2;
    long long era = (y >= 0 ? y : y - 399) / 400;
    unsigned yoe = static_cast<unsigned>(y - era * 400);
    unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

Moment moment_of(std::string_view s) {
    Moment m;
    auto number = [&](std::size_t at, std::size_t n, long long& out) {
        if (at + n > s.size()) return false;
        out = 0;
        for (std::size_t i = at; i < at + n; ++i) {
            if (s[i] < '0' || s[i] > '9') return false;
            out = out * 10 + (s[i] - '0');
        }
        return true;
    };
    std::size_t at = 0;
    if (s.size() >= 10 && s[4] == '-') {
        long long y, mo, d;
        if (!number(0, 4, y) || !number(5, 2, mo) || !number(8, 2, d)) return m;
        m.seconds = days_from_civil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400;
        at = 10;
        if (at < s.size()) ++at;  // T, t or blank
    }
    if (at < s.size()) {
        long long h, mi, sec = 0;
        if (!number(at, 2, h) || !number(at + 3, 2, mi)) return m;
        at += 5;
        if (at < s.size() && s[at] == ':') {
            if (!number(at + 1, 2, sec)) return m;
            at += 3;
        }
        m.seconds += h * 3600 + mi * 60 + sec;
        if (at < s.size() && s[at] == '.') {
            ++at;
            long long scale = 100000000;
            while (at < s.size() && s[at] >= '0' && s[at] <= '9') {
                m.nanos += (s[at] - '0') * scale;
                scale /= 10;
                ++at;
            }
        }
        if (at < s.size() && (s[at] == 'Z' || s[at] == 'z')) {
            ++at;
        } else if (at < s.size() && (s[at] == '+' || s[at] == '-')) {
            long long oh, om;
            if (!number(at + 1, 2, oh) || !number(at + 4, 2, om)) return m;
            long long offset = (oh * 60 + om) * 60;
            m.seconds -= s[at] == '+' ? offset : -offset;
            at += 6;
        }
    }
    m.ok = at == s.size();
    return m;
}

bool is_leaf(const Json& j) {
    return j.kind == Json::Kind::Object && j.object.size() == 2 && j.object.count("type") &&
           j.object.count("value") && j.object.at("type").kind == Json::Kind::String &&
           j.object.at("value").kind == Json::Kind::String;
}

// Empty when equal, else where and how they differ.
std::string difference(const Json& expected, const Json& actual, const std::string& path) {
    if (is_leaf(expected)) {
        if (!is_leaf(actual)) return path + ": expected a value, found a table or array";
        const std::string& type = expected.object.at("type").text;
        const std::string& want = expected.object.at("value").text;
        const std::string& got = actual.object.at("value").text;
        if (actual.object.at("type").text != type)
            return path + ": expected type " + type + ", found " + actual.object.at("type").text;
        bool same = want == got;
        if (type == "integer") {
            same = normal_integer(want) == normal_integer(got);
        } else if (type == "float") {
            auto a = float_of(want), b = float_of(got);
            same = a && b &&
                   ((std::isnan(*a) && std::isnan(*b)) || (*a == *b && std::signbit(*a) == std::signbit(*b)));
        } else if (type == "datetime" || type == "datetime-local" || type == "date-local" ||
                   type == "time-local") {
            Moment a = moment_of(want), b = moment_of(got);
            same = a.ok && b.ok && a.seconds == b.seconds && a.nanos == b.nanos;
        }
        return same ? "" : path + ": expected " + type + " " + want + ", found " + got;
    }
    if (expected.kind != actual.kind || is_leaf(actual)) return path + ": different kinds";
    if (expected.kind == Json::Kind::Array) {
        if (expected.array.size() != actual.array.size())
            return path + ": expected " + std::to_string(expected.array.size()) + " elements, found " +
                   std::to_string(actual.array.size());
        for (std::size_t i = 0; i < expected.array.size(); ++i) {
            auto d = difference(expected.array[i], actual.array[i], path + "[" + std::to_string(i) + "]");
            if (!d.empty()) return d;
        }
        return "";
    }
    for (const auto& [key, value] : expected.object) {
        auto it = actual.object.find(key);
        if (it == actual.object.end()) return path + ": missing key " + key;
        auto d = difference(value, it->second, path + "." + key);
        if (!d.empty()) return d;
    }
    for (const auto& [key, value] : actual.object)
        if (!expected.object.count(key)) return path + ": unexpected key " + key;
    return "";
}

class Conformance : public ::testing::TestWithParam<std::string> {};

TEST_P(Conformance, Case) {
    const std::string& name = GetParam();
    auto text = read_file(suite_dir + "/tests/" + name);
    ASSERT_TRUE(text) << "cannot read " << name;
    auto result = parse(*text);
    if (name.rfind("invalid/", 0) == 0) {
        EXPECT_FALSE(result.ok()) << name << " was accepted:\n" << *text;
        return;
    }
    ASSERT_TRUE(result.ok()) << name << ": line " << result.error().span.line << ", column "
                             << result.error().span.column << ": " << result.error().message;
    std::string json_name = name.substr(0, name.size() - 5) + ".json";
    auto expected_text = read_file(suite_dir + "/tests/" + json_name);
    ASSERT_TRUE(expected_text) << "cannot read " << json_name;
    auto expected = JsonReader(*expected_text).document();
    ASSERT_TRUE(expected) << json_name << " is not JSON";
    std::string ours = to_json(result.value());
    auto actual = JsonReader(ours).document();
    ASSERT_TRUE(actual) << "our JSON does not parse: " << ours;
    EXPECT_EQ(difference(*expected, *actual, "root"), "") << name << "\nours: " << ours;
}

std::string case_name(const ::testing::TestParamInfo<std::string>& info) {
    std::string name;
    for (char c : info.param.substr(0, info.param.size() - 5))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Suite, Conformance, ::testing::ValuesIn(listed_cases()), case_name);

TEST(ConformanceList, HoldsBothKindsOfCase) {
    auto cases = listed_cases();
    auto valid = std::count_if(cases.begin(), cases.end(), [](auto& c) { return c.rfind("valid/", 0) == 0; });
    auto invalid =
        std::count_if(cases.begin(), cases.end(), [](auto& c) { return c.rfind("invalid/", 0) == 0; });
    EXPECT_GT(valid, 100);
    EXPECT_GT(invalid, 100);
    EXPECT_EQ(static_cast<std::size_t>(valid + invalid), cases.size());
}

}  // namespace
}  // namespace lattiro::toml
