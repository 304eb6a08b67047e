#include <gtest/gtest.h>

#include "log/log.hpp"

namespace lattiro::log {
namespace {

struct Case {
    const char* filter;
    Level level;
    const char* target;
    bool passes;
};

TEST(LogFilter, DirectivesChooseLevelsPerTarget) {
    const Case cases[] = {
        // Default and global levels.
        {"", Level::Info, "lattiro", true},
        {"", Level::Debug, "lattiro", false},
        {"  ", Level::Warn, "lattiro_win::hooks", true},
        {"debug", Level::Debug, "lattiro::app", true},
        {"debug", Level::Trace, "lattiro::app", false},
        {"ERROR", Level::Warn, "lattiro", false},
        {"off", Level::Error, "lattiro", false},
        // A target alone lets everything of it through and nothing else.
        {"lattiro", Level::Trace, "lattiro", true},
        {"lattiro", Level::Trace, "lattiro::app", true},
        {"lattiro", Level::Error, "lattiro_win::hooks", false},
        {"lattiro", Level::Error, "lattirox", false},
        {"lattiro::app", Level::Error, "lattiro", false},
        // A target covers the targets below it in "::" steps only.
        {"lattiro=debug", Level::Debug, "lattiro::config_io", true},
        {"lattiro=debug", Level::Trace, "lattiro::config_io", false},
        {"lattiro=debug", Level::Error, "lattiro_win::hooks", false},
        {"lattiro_win=debug", Level::Debug, "lattiro_win::overlay", true},
        {"lattiro=DEBUG", Level::Debug, "lattiro", true},
        {"Lattiro=debug", Level::Error, "lattiro", false},
        {"lattiro=", Level::Trace, "lattiro::tray", true},
        // The most specific directive decides, whatever the order.
        {"warn,lattiro::tray=trace", Level::Trace, "lattiro::tray", true},
        {"warn,lattiro::tray=trace", Level::Info, "lattiro::app", false},
        {"warn,lattiro::tray=trace", Level::Warn, "lattiro::app", true},
        {"lattiro::app=error,lattiro=trace", Level::Warn, "lattiro::app", false},
        {"lattiro::app=error,lattiro=trace", Level::Trace, "lattiro::settings", true},
        {"info,lattiro_win=off", Level::Error, "lattiro_win::hooks", false},
        {"info,lattiro_win=off", Level::Info, "lattiro", true},
        // Of two for the same target the later one.
        {"lattiro=error,lattiro=trace", Level::Trace, "lattiro", true},
        {"debug,warn", Level::Info, "lattiro", false},
        // Blanks around directives, names and levels are allowed.
        {" lattiro = debug , error ", Level::Debug, "lattiro::app", true},
        {" lattiro = debug , error ", Level::Warn, "lattiro_win::hooks", false},
        // Directives that do not parse are ignored; the rest stand.
        {"lattiro=bogus,warn", Level::Info, "lattiro", false},
        {"lattiro=bogus,warn", Level::Warn, "lattiro", true},
        {"a=b=c,debug", Level::Debug, "a", true},
        {"=debug,error", Level::Debug, "lattiro", false},
        {",,lattiro=trace,,", Level::Trace, "lattiro", true},
        // Nothing usable at all: the default.
        {"lattiro=bogus", Level::Info, "lattiro", true},
        {"lattiro=bogus", Level::Debug, "lattiro", false},
        {"=,=", Level::Info, "lattiro::tray", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Filter::parse(c.filter).enabled(c.level, c.target), c.passes)
            << '"' << c.filter << "\" " << level_name(c.level) << ' ' << c.target;
    }
}

TEST(LogFilter, PatternIsARegexSearchedInTheMessage) {
    struct PatternCase {
        const char* filter;
        const char* message;
        bool matches;
    };
    const PatternCase cases[] = {
        {"info", "anything", true},
        {"info/swap", "swapped Notepad <-> Paint", true},
        {"info/swap", "band left", false},
        {"info/^quit", "quitting", true},
        {"info/^quit", "not quitting", false},
        {"/overlay for .* (created|closed)", "overlay for MonitorId(1) closed", true},
        {"/overlay for .* (created|closed)", "overlay for MonitorId(1) parked", false},
        // The pattern starts at the first '/' and may hold more.
        {"info/a/b", "x a/b y", true},
        {"info/a/b", "a", false},
        // Case matters in the pattern.
        {"info/Swap", "swapped", false},
        // An empty or invalid pattern filters nothing.
        {"info/", "anything", true},
        {"info/(", "anything", true},
        // A record on a later line is found too.
        {"/caret", "line one\n  ^ caret", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Filter::parse(c.filter).matches(c.message), c.matches) << c.filter << " ~ " << c.message;
    }
    // The pattern leaves the levels alone, and a pattern alone keeps the default level.
    EXPECT_TRUE(Filter::parse("/swap").enabled(Level::Info, "lattiro"));
    EXPECT_FALSE(Filter::parse("/swap").enabled(Level::Debug, "lattiro"));
    EXPECT_TRUE(Filter::parse("lattiro=trace/swap").enabled(Level::Trace, "lattiro::app"));
}

TEST(LogFilter, MaxLevelIsTheMostVerboseDirective) {
    EXPECT_EQ(Filter::parse("").max_level(), Level::Info);
    EXPECT_EQ(Filter::parse("warn,lattiro::app=debug").max_level(), Level::Debug);
    EXPECT_EQ(Filter::parse("error,lattiro::tray").max_level(), Level::Trace);
    EXPECT_EQ(Filter::parse("off").max_level(), std::nullopt);
    EXPECT_EQ(Filter::parse("off,lattiro=off").max_level(), std::nullopt);
    EXPECT_EQ(Filter::everything().max_level(), Level::Trace);
    EXPECT_TRUE(Filter::everything().enabled(Level::Trace, "anything::at_all"));
}

}  // namespace
}  // namespace lattiro::log
