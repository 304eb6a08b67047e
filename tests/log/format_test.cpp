#include <gtest/gtest.h>

#include "log/log.hpp"

namespace lattiro::log {
namespace {

using namespace std::chrono;

sys_seconds at(int y, unsigned m, unsigned d, int hh, int mm, int ss) {
    return sys_days{year{y} / month{m} / day{d}} + hours{hh} + minutes{mm} + seconds{ss};
}

TEST(LogFormat, TimestampIsUtcToWholeSeconds) {
    struct Case {
        system_clock::time_point time;
        const char* text;
    };
    const Case cases[] = {
        {system_clock::time_point{}, "1970-01-01T00:00:00Z"},
        {at(2026, 3, 1, 8, 15, 2), "2026-03-01T08:15:02Z"},
        // Fractions are cut, never rounded up into the next second.
        {at(2026, 3, 1, 8, 15, 2) + milliseconds{999}, "2026-03-01T08:15:02Z"},
        {at(2024, 2, 29, 23, 59, 59) + milliseconds{500}, "2024-02-29T23:59:59Z"},
        {at(1999, 12, 31, 23, 59, 59) + seconds{1}, "2000-01-01T00:00:00Z"},
        // Before the epoch the second still starts at its floor.
        {system_clock::time_point{} - milliseconds{1}, "1969-12-31T23:59:59Z"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(format_timestamp(c.time), c.text);
}

TEST(LogFormat, LevelIsPaddedToFive) {
    const auto time = at(2026, 3, 1, 8, 15, 2);
    struct Case {
        Level level;
        const char* line;
    };
    const Case cases[] = {
        {Level::Error, "[2026-03-01T08:15:02Z ERROR lattiro] hi\n"},
        {Level::Warn, "[2026-03-01T08:15:02Z WARN  lattiro] hi\n"},
        {Level::Info, "[2026-03-01T08:15:02Z INFO  lattiro] hi\n"},
        {Level::Debug, "[2026-03-01T08:15:02Z DEBUG lattiro] hi\n"},
        {Level::Trace, "[2026-03-01T08:15:02Z TRACE lattiro] hi\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(format_line({c.level, "lattiro", "hi"}, time, false), c.line);
}

TEST(LogFormat, FurtherLinesAreIndentedByFourBlanks) {
    const auto time = at(2026, 3, 1, 8, 15, 2);
    const std::string message =
        "TOML parse error at line 2, column 7\n  |\n2 | cols = \"x\"\r\n  |       ^^^\ninvalid type";
    EXPECT_EQ(format_line({Level::Warn, "lattiro::config_io", message}, time, false),
              "[2026-03-01T08:15:02Z WARN  lattiro::config_io] TOML parse error at line 2, column 7\n"
              "      |\n"
              // The carriage return of a quoted CRLF line is part of the message and stays.
              "    2 | cols = \"x\"\r\n"
              "      |       ^^^\n"
              "    invalid type\n");
    EXPECT_EQ(format_line({Level::Info, "lattiro", ""}, time, false),
              "[2026-03-01T08:15:02Z INFO  lattiro] \n");
}

TEST(LogFormat, ColourWrapsTheLevelOnly) {
    const auto time = at(2026, 3, 1, 8, 15, 2);
    EXPECT_EQ(format_line({Level::Info, "lattiro::tray", "menu"}, time, true),
              "[2026-03-01T08:15:02Z \x1b[32mINFO \x1b[0m lattiro::tray] menu\n");
    for (auto level : {Level::Error, Level::Warn, Level::Info, Level::Debug, Level::Trace}) {
        EXPECT_EQ(format_line({level, "t", "m"}, time, false).find('\x1b'), std::string::npos);
    }
}

TEST(LogFormat, LevelAndStyleNames) {
    EXPECT_EQ(parse_level("WaRn"), Level::Warn);
    EXPECT_EQ(parse_level("trace"), Level::Trace);
    EXPECT_EQ(parse_level("off"), std::nullopt);
    EXPECT_EQ(parse_level("warning"), std::nullopt);
    EXPECT_EQ(level_name(Level::Debug), "DEBUG");

    struct Case {
        const char* text;
        Style style;
    };
    const Case cases[] = {{"always", Style::Always}, {" Never ", Style::Never}, {"auto", Style::Auto},
                          {"", Style::Auto},         {"yes", Style::Auto},      {"ALWAYS", Style::Always}};
    for (const auto& c : cases)
        EXPECT_EQ(parse_style(c.text), c.style) << c.text;
}

}  // namespace
}  // namespace lattiro::log
