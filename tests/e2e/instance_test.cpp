// lattiro.exe as a whole: one instance per session, the self-test, a malformed configuration, the log.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/harness.hpp"

namespace lattiro::e2e {
namespace {

using ::testing::HasSubstr;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Every record has the log's format; gives the messages.
std::vector<std::string> messages_of(const std::string& log) {
    static const std::regex format(
        R"(\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ (ERROR|WARN |INFO |DEBUG|TRACE) (lattiro|lattiro_win)(::[a-z_]+)?\] (.*))");
    std::vector<std::string> out;
    for (const std::string& line : lines_of(log)) {
        // Further lines of a multi-line message are indented by 4 blanks.
        if (line.rfind("    ", 0) == 0 && !out.empty()) {
            out.back() += "\n" + line.substr(4);
            continue;
        }
        std::smatch m;
        EXPECT_TRUE(std::regex_match(line, m, format)) << line;
        if (m.size() > 4) out.push_back(m[4].str());
    }
    return out;
}

std::size_t index_of(const std::vector<std::string>& lines, std::string_view text) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find(text) != std::string::npos) return i;
    }
    return lines.size();
}

TEST(Instance, ASecondStartSaysSoExitsZeroAndLeavesTheLogAlone) {
    const Folder folder("second-instance");
    auto first = Lattiro::start(folder);
    ASSERT_TRUE(first);
    const std::string log_before = first->log();

    auto second = Lattiro::start(folder, {}, false);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->process().wait(20s), 0);
    const std::string text = second->standard_error();
    EXPECT_TRUE(text == "lattiro is already running\r\n" || text == "lattiro is already running\n") << text;
    EXPECT_EQ(first->log(), log_before);
    EXPECT_TRUE(first->process().running());

    // The log is shared for deleting: another program may remove it while lattiro runs.
    EXPECT_TRUE(DeleteFileW(folder.file(L"lattiro.log").c_str())) << GetLastError();
}

TEST(Instance, TheSelftestLogsItsVerdictAndEndsWithStatusZero) {
    const Folder folder("selftest");
    const auto started = std::chrono::steady_clock::now();
    auto run = Lattiro::start(folder, {L"--selftest"}, false);
    ASSERT_TRUE(run);
    const std::optional<int> status = run->process().wait(60s);
    const auto elapsed = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(status, 0);
    // Its three steps come 1.5, 1.75 and 7.75 s after boot.
    EXPECT_GE(elapsed, 7750ms);

    const std::vector<std::string> lines = messages_of(run->log());
    const std::size_t created = index_of(lines, "overlay window(s) created");
    const std::size_t before = index_of(lines, "selftest: foreground before showing overlay = 0x");
    const std::size_t rect = index_of(lines, "selftest: overlay rect = Some(Rect { x: 0, y: 0, w: 1920, h: ");
    const std::size_t after = index_of(lines, "selftest: foreground after = 0x");
    const std::size_t pass = index_of(lines, "selftest: PASS — showing the overlay did not steal foreground");
    const std::size_t finished = index_of(lines, "selftest: finished");
    EXPECT_LT(created, before);
    EXPECT_LT(before, rect);
    EXPECT_LT(rect, after);
    EXPECT_LT(after, pass);
    EXPECT_LT(pass, finished);
    EXPECT_LT(finished, lines.size());
    EXPECT_EQ(run->standard_error(), "");

    // The mutex went with the process: the next start runs.
    auto next = Lattiro::start(folder);
    EXPECT_TRUE(next);
}

TEST(Instance, AMalformedConfigIsKeptByteForByteWhileTheDefaultsRun) {
    const std::string malformed = "[grid]\r\ncols = 3\r\nrows = \"six\"\r\n# kept as written\r\n";
    const Folder folder("malformed", malformed);
    auto run = Lattiro::start(folder);
    ASSERT_TRUE(run);
    EXPECT_EQ(folder.read(L"config.toml"), malformed);

    const std::vector<std::string> lines = messages_of(run->log());
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "lattiro 1.1.0 starting");
    EXPECT_EQ(lines[1], "logging to " + narrow(folder.file(L"lattiro.log")));
    // Read at start-up and again at boot, each time falling back to the defaults.
    std::size_t malformed_lines = 0;
    for (const std::string& line : lines) malformed_lines += line.find("is malformed, using defaults") != std::string::npos;
    EXPECT_EQ(malformed_lines, 2u);
    EXPECT_NE(index_of(lines, "14 global hotkey(s) registered"), lines.size());
    EXPECT_NE(index_of(lines, "1 overlay window(s) created"), lines.size());
}

}  // namespace
}  // namespace lattiro::e2e
