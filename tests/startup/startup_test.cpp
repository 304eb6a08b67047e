// The hotkey list built from the bindings, what start-up tells of the hotkeys not in force, and the log
// file sink over the simulated desktop's files.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/notices.hpp"
#include "app/startup.hpp"
#include "sim/desktop.hpp"
#include "tests/program/fixture.hpp"
#include "win/api.hpp"
#include "win/utf16.hpp"

namespace lattiro::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<std::int32_t> ids(const std::vector<win::HotkeySpec>& hotkeys) {
    std::vector<std::int32_t> out;
    for (const win::HotkeySpec& h : hotkeys)
        out.push_back(h.id);
    return out;
}

TEST(HotkeysFromBindings, TheDefaultsGiveAllFourteenInRegistrationOrder) {
    log::Capture capture;
    const std::vector<win::HotkeySpec> hotkeys = hotkeys_from_bindings(hotkey_pairs(Bindings{}));
    EXPECT_THAT(ids(hotkeys), ElementsAre(1, 4, 5, 6, 7, 2, 10, 11, 12, 13, 20, 21, 22, 23));
    // Ctrl+Alt+S and Ctrl+Alt+Shift+Q: MOD_CONTROL|MOD_ALT, then with MOD_SHIFT.
    EXPECT_EQ(hotkeys[0], (win::HotkeySpec{1, 0x3, 'S'}));
    EXPECT_EQ(hotkeys[5], (win::HotkeySpec{2, 0x7, 'Q'}));
    EXPECT_THAT(capture.records(), IsEmpty());
}

TEST(HotkeysFromBindings, ABadChordIsWarnedInItsDebugFormAndAnEmptyOneIsSkippedSilently) {
    log::Capture capture;
    Bindings bindings;
    bindings.swap = "";
    bindings.panic = "Ctrl+Alt+Nope";
    bindings.nudge_up = "Ctrl+\"Up\\";
    const std::vector<win::HotkeySpec> hotkeys = hotkeys_from_bindings(hotkey_pairs(bindings));
    EXPECT_THAT(ids(hotkeys), ElementsAre(4, 5, 6, 7, 10, 11, 13, 20, 21, 22, 23));
    EXPECT_THAT(capture.records(),
                ElementsAre(log::Record{log::Level::Warn, "lattiro::app",
                                        "binding \"Ctrl+Alt+Nope\" is not a hotkey lattiro understands"},
                            log::Record{log::Level::Warn, "lattiro::app",
                                        "binding \"Ctrl+\\\"Up\\\\\" is not a hotkey lattiro understands"}));
}

class HotkeyReportTest : public ::testing::Test {
  protected:
    HotkeyReportTest() { lattiro::testing::reset_user_notices(); }
    ~HotkeyReportTest() override { lattiro::testing::reset_user_notices(); }

    // The outcomes of registering the bindings' hotkeys, every one in force.
    static std::vector<win::HotkeyOutcome> in_force(const Bindings& bindings) {
        std::vector<win::HotkeyOutcome> outcomes;
        for (const win::HotkeySpec& spec : hotkeys_from_bindings(hotkey_pairs(bindings)))
            outcomes.push_back({spec, std::nullopt, std::nullopt});
        return outcomes;
    }

    win::ApiScope scope{lasting_desktop({primary_monitor()})};
    log::Capture capture;
};

constexpr std::string_view log_path = "C:\\Users\\user\\AppData\\Roaming\\lattiro\\lattiro.log";

TEST_F(HotkeyReportTest, NamesEachChordNotInForceAsWrittenWithItsBindingAndTellsTheUserOnce) {
    Bindings bindings;
    bindings.swap = "ctrl+alt+s";
    std::vector<win::HotkeyOutcome> outcomes = in_force(bindings);
    ASSERT_EQ(outcomes.size(), 14u);
    outcomes[0].refused = win::WinError::from_win32(win::error_hotkey_already_registered);
    outcomes[2].types = win::TypedCharacter{"\u0107", "Polish (Programmers)"};
    outcomes[5].refused = win::WinError::from_win32(win::error_invalid_parameter);

    report_hotkeys(outcomes, bindings, log_path);
    EXPECT_THAT(
        capture.records(),
        ElementsAre(
            log::Record{log::Level::Info, "lattiro", "11 global hotkey(s) in force"},
            log::Record{log::Level::Warn, "lattiro",
                        "ctrl+alt+s (swap) is not available: another program uses it"},
            log::Record{log::Level::Warn, "lattiro",
                        "Ctrl+Alt+C (band_center) is not available: with AltGr it types \"\u0107\" on Polish "
                        "(Programmers)"},
            log::Record{
                log::Level::Warn, "lattiro",
                "Ctrl+Alt+Shift+Q (panic) is not available: The parameter is incorrect. (0x80070057)"}));
    EXPECT_THAT(
        lattiro::testing::held_user_notices(),
        ElementsAre(
            "3 hotkeys are not available: ctrl+alt+s (swap), Ctrl+Alt+C (band_center, types \u0107 "
            "on Polish (Programmers)), Ctrl+Alt+Shift+Q (panic). Details in C:\\Users\\user\\AppData\\"
            "Roaming\\lattiro\\lattiro.log"));
}

TEST_F(HotkeyReportTest, WithEveryHotkeyInForceOnlyTheCountIsLogged) {
    report_hotkeys(in_force(Bindings{}), Bindings{}, log_path);
    EXPECT_THAT(capture.records(),
                ElementsAre(log::Record{log::Level::Info, "lattiro", "14 global hotkey(s) in force"}));
    EXPECT_THAT(lattiro::testing::held_user_notices(), IsEmpty());
}

std::size_t units(const std::string& text) {
    return win::to_utf16(text).size();
}

TEST(UnavailableHotkeysText, KeepsWithinABalloonAndAddsTheLogOnlyWhereItFits) {
    const std::vector<std::string> one{"Ctrl+Alt+S (swap)"};
    EXPECT_EQ(unavailable_hotkeys_text(one, log_path),
              "1 hotkey is not available: Ctrl+Alt+S (swap). Details in " + std::string(log_path));
    EXPECT_EQ(unavailable_hotkeys_text(one, ""), "1 hotkey is not available: Ctrl+Alt+S (swap).");

    // Fits alone, but not with the log's place.
    const std::vector<std::string> long_one{std::string(200, 'x')};
    EXPECT_EQ(unavailable_hotkeys_text(long_one, log_path),
              "1 hotkey is not available: " + std::string(200, 'x') + ".");

    // Fourteen chords that type a letter each are cut on a whole character, with an ellipsis.
    std::vector<std::string> many;
    for (const ChordBinding& binding : chord_bindings)
        many.push_back(fmt::format("Ctrl+Alt+S ({}, types \u015B on Polish (Programmers))", binding.key));
    const std::string cut = unavailable_hotkeys_text(many, log_path);
    EXPECT_LE(units(cut), balloon_text_units);
    EXPECT_GE(units(cut), balloon_text_units - 2);
    EXPECT_TRUE(cut.ends_with("\u2026")) << cut;
    EXPECT_TRUE(cut.starts_with("14 hotkeys are not available: Ctrl+Alt+S (swap, types \u015B")) << cut;
    EXPECT_EQ(win::to_utf8(win::to_utf16(cut)), cut) << "no character is cut in two";
}

class LogFileSinkTest : public ::testing::Test {
  protected:
    LogFileSinkTest() { map_config_folder(desktop, folder.path()); }

    TempFolder folder;
    sim::Desktop& desktop = lasting_desktop({primary_monitor()});
    win::ApiScope scope{desktop};
};

TEST_F(LogFileSinkTest, AppendsWholeLinesAfterWhatTheFileHeld) {
    std::ofstream(folder.path() / "lattiro.log") << "earlier run\n";
    {
        std::unique_ptr<LogFileSink> sink = LogFileSink::open(u"C:\\lattiro.log");
        ASSERT_NE(sink, nullptr);
        sink->write({log::Level::Info, "lattiro", "one"}, "line one\n");
        // Another program appends meanwhile; the next line still lands after it.
        std::ofstream(folder.path() / "lattiro.log", std::ios::app) << "other\n";
        sink->write({log::Level::Info, "lattiro", "two"}, "line two\n");
    }
    EXPECT_EQ(read_file(folder.path() / "lattiro.log"), "earlier run\nline one\nother\nline two\n");
    EXPECT_EQ(desktop.open_handles(), 0u);
}

TEST_F(LogFileSinkTest, CreatesAMissingFileAndGivesNothingWhereNoneCanBeMade) {
    EXPECT_NE(LogFileSink::open(u"C:\\new.log"), nullptr);
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "new.log"));
    EXPECT_EQ(LogFileSink::open(u"C:\\missing\\lattiro.log"), nullptr);
}

// Another program rotates or deletes the log while lattiro runs: the next line that looks finds the
// file gone from its path, or another file there, and opens the path again, so no later line is lost.
// "DeleteFileW function": on Windows a file deleted while open may stay until its last handle closes
// and refuse every open meanwhile (access denied); the sink then lets its own handle go first.
TEST_F(LogFileSinkTest, FollowsThePathWhenTheFileIsDeletedRenamedOrReplaced) {
    const std::filesystem::path log = folder.path() / "lattiro.log";
    const std::filesystem::path rotated = folder.path() / "lattiro.log.1";
    std::unique_ptr<LogFileSink> sink = LogFileSink::open(u"C:\\lattiro.log", std::chrono::milliseconds(0));
    ASSERT_NE(sink, nullptr);
    auto line = [&](std::string_view text) { sink->write({log::Level::Info, "lattiro", text}, text); };

    line("first\n");
    ASSERT_TRUE(desktop.DeleteFileW(u"C:\\lattiro.log"));
    line("after the delete\n");
    EXPECT_EQ(read_file(log), "after the delete\n");

    ASSERT_TRUE(desktop.MoveFileExW(u"C:\\lattiro.log", u"C:\\lattiro.log.1", 0));
    line("after the rename\n");
    EXPECT_EQ(read_file(rotated), "after the delete\n");
    EXPECT_EQ(read_file(log), "after the rename\n");

    // Renamed away and a new file made in its place, as rotating tools do.
    std::filesystem::remove(rotated);
    ASSERT_TRUE(desktop.MoveFileExW(u"C:\\lattiro.log", u"C:\\lattiro.log.1", 0));
    std::ofstream(log) << "rotated\n";
    line("into the new file\n");
    EXPECT_EQ(read_file(log), "rotated\ninto the new file\n");
    EXPECT_EQ(read_file(rotated), "after the rename\n");

    // The look refused as for a file that is deleted and still open.
    desktop.fail("CreateFileW", win::WinError::from_win32(win::error_access_denied));
    line("after a pending delete\n");
    EXPECT_EQ(read_file(log), "rotated\ninto the new file\nafter a pending delete\n");
    EXPECT_EQ(desktop.open_handles(), 1u);

    // Nowhere to open it again: lines are dropped until the path can take them.
    std::filesystem::remove(log);
    desktop.fail("CreateFileW", win::WinError::from_win32(win::error_access_denied), 2);
    line("dropped\n");
    EXPECT_FALSE(std::filesystem::exists(log));
    line("back\n");
    EXPECT_EQ(read_file(log), "back\n");
    sink.reset();
    EXPECT_EQ(desktop.open_handles(), 0u);
}

// The look costs system calls, so a busy log looks at most once per interval; lines in between cost
// one WriteFile each.
TEST_F(LogFileSinkTest, LooksAtThePathAtMostOncePerInterval) {
    std::unique_ptr<LogFileSink> sink = LogFileSink::open(u"C:\\lattiro.log", std::chrono::hours(1));
    ASSERT_NE(sink, nullptr);
    desktop.clear_calls();
    for (int i = 0; i < 1000; ++i)
        sink->write({log::Level::Info, "lattiro", "x"}, "x\n");
    EXPECT_EQ(desktop.count("WriteFile"), 1000u);
    EXPECT_EQ(desktop.calls().size(), 1000u);
    // Deleted meanwhile: within the interval the lines still go to the open file.
    ASSERT_TRUE(desktop.DeleteFileW(u"C:\\lattiro.log"));
    sink->write({log::Level::Info, "lattiro", "x"}, "x\n");
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "lattiro.log"));
}

}  // namespace
}  // namespace lattiro::testing
