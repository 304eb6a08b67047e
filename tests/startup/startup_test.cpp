// The hotkey list built from the bindings, and the log file sink over the simulated desktop's files.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/startup.hpp"
#include "sim/desktop.hpp"
#include "tests/program/fixture.hpp"
#include "win/api.hpp"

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

}  // namespace
}  // namespace lattiro::testing
