// Finding, loading and saving the configuration file on the simulated desktop, whose files are real
// files in a temporary folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "app/config_io.hpp"
#include "app/config_write.hpp"
#include "log/log.hpp"
#include "sim/desktop.hpp"
#include "win/api.hpp"

namespace lattiro {
namespace {

namespace fs = std::filesystem;

const win::WinError access_denied = win::WinError::from_win32(win::error_access_denied);

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void put(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string default_text() {
    return std::get<std::string>(config_to_toml(default_config()));
}

class ConfigIoSim : public ::testing::Test {
  protected:
    ConfigIoSim() {
        std::random_device seed;
        root = fs::temp_directory_path() / ("lattiro-config-io-" + std::to_string(seed()));
        fs::create_directories(root / "app");
        fs::create_directories(root / "roaming");
        desktop.map_drive('C', root.string());
        desktop.set_module_path(u"C:\\app\\lattiro.exe");
        desktop.set_known_folder(u"C:\\roaming");
    }
    ~ConfigIoSim() override {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    fs::path folder() const { return root / "roaming" / "lattiro"; }
    fs::path file() const { return folder() / "config.toml"; }
    fs::path temporary() const { return folder() / "config.toml.tmp"; }

    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const auto& record : capture.records()) {
            EXPECT_EQ(record.target, "lattiro::config_io");
            out.push_back(record.message);
        }
        return out;
    }

    fs::path root;
    sim::Desktop desktop;
    win::ApiScope scope{desktop};
    log::Capture capture;
    const std::string path = "C:\\roaming\\lattiro\\config.toml";
};

TEST_F(ConfigIoSim, PathIsPortableBesideTheExecutableWhenTheMarkerExists) {
    EXPECT_EQ(config_path(), u"C:\\roaming\\lattiro\\config.toml");
    put(root / "app" / "lattiro.portable", "");
    EXPECT_EQ(config_path(), u"C:\\app\\config.toml");
    fs::remove(root / "app" / "lattiro.portable");
    fs::create_directory(root / "app" / "lattiro.portable");
    EXPECT_EQ(config_path(), u"C:\\app\\config.toml");
}

TEST_F(ConfigIoSim, PathFallsBackWhenTheSystemCannotName) {
    put(root / "app" / "lattiro.portable", "");
    desktop.fail("GetModuleFileNameW", access_denied);
    EXPECT_EQ(config_path(), u"C:\\roaming\\lattiro\\config.toml");
    desktop.set_known_folder(std::nullopt);
    desktop.fail("GetModuleFileNameW", access_denied);
    EXPECT_EQ(config_path(), u".\\lattiro\\config.toml");
    // A path without a parent folder has no marker to look for.
    desktop.set_module_path(u"lattiro.exe");
    EXPECT_EQ(config_path(), u".\\lattiro\\config.toml");
}

TEST_F(ConfigIoSim, MissingFileIsWrittenWithDefaults) {
    EXPECT_TRUE(load_config() == default_config());
    EXPECT_EQ(slurp(file()), default_text());
    EXPECT_FALSE(fs::exists(temporary()));
    EXPECT_EQ(messages(), std::vector<std::string>{"no config at " + path + ", writing defaults"});
    EXPECT_EQ(capture.records().front().level, log::Level::Info);

    capture.clear();
    EXPECT_TRUE(load_config() == default_config());
    EXPECT_EQ(messages(), std::vector<std::string>{"config loaded from " + path});
}

TEST_F(ConfigIoSim, MissingFileWhoseFolderCannotBeMadeIsTriedAgainNextTime) {
    desktop.fail_always("CreateDirectoryW", access_denied);
    EXPECT_TRUE(load_config() == default_config());
    EXPECT_EQ(messages(), std::vector<std::string>{"no config at " + path + ", writing defaults"});
    EXPECT_FALSE(fs::exists(folder()));

    desktop.clear_faults();
    load_config();
    EXPECT_EQ(slurp(file()), default_text());
}

TEST_F(ConfigIoSim, ReadFileIsReturned) {
    fs::create_directories(folder());
    put(file(), "[behaviour]\nflash_ms = 250\n");
    Config expected = default_config();
    expected.behaviour.flash_ms = 250;
    EXPECT_TRUE(load_config() == expected);
    EXPECT_EQ(messages(), std::vector<std::string>{"config loaded from " + path});

    put(file(), "");
    capture.clear();
    EXPECT_TRUE(load_config() == default_config());
    EXPECT_EQ(messages(), std::vector<std::string>{"config loaded from " + path});
}

struct BadFile {
    const char* bytes;
    std::string message;  // after the path
};

TEST_F(ConfigIoSim, UnreadableOrMalformedFilesAreLeftAlone) {
    fs::create_directories(folder());
    const BadFile cases[] = {
        {"[grid]\ncols = 8\n\xff\n", "could not read " + path + ": stream did not contain valid UTF-8"},
        {"[behaviour]\nflash_ms = -1\n", path + " is malformed, using defaults: TOML parse error at line 2, "
                                                "column 12\n  |\n2 | flash_ms = -1\n  |   "
                                                "         ^^\ninvalid value: integer `-1`, expected u32"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        put(file(), c.bytes);
        capture.clear();
        EXPECT_TRUE(load_config() == default_config());
        EXPECT_EQ(messages(), std::vector<std::string>{c.message});
        EXPECT_EQ(capture.records().front().level, log::Level::Error);
        EXPECT_EQ(slurp(file()), c.bytes);
        EXPECT_FALSE(fs::exists(temporary()));
    }

    // A syntax error; a later save overwrites the file with the whole configuration.
    put(file(), "[grid\n");
    capture.clear();
    EXPECT_TRUE(load_config() == default_config());
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_TRUE(
        messages().front().starts_with(path + " is malformed, using defaults: TOML parse error at line 1"));
    EXPECT_EQ(slurp(file()), "[grid\n");
    Config edited = default_config();
    edited.grid = {3, 3};
    ASSERT_TRUE(save_config(edited));
    EXPECT_EQ(slurp(file()), std::get<std::string>(config_to_toml(edited)));
}

TEST_F(ConfigIoSim, FileThatCannotBeOpenedIsNeverReplaced) {
    fs::create_directories(folder());
    put(file(), "[grid]\ncols = 1\nrows = 1\n");
    desktop.fail("CreateFileW", access_denied);
    EXPECT_TRUE(load_config() == default_config());
    EXPECT_EQ(messages(),
              std::vector<std::string>{"could not read " + path + ": Access is denied. (os error 5)"});
    EXPECT_EQ(slurp(file()), "[grid]\ncols = 1\nrows = 1\n");
}

TEST_F(ConfigIoSim, FailedRenameLeavesTheOldFileAndTheTemporaryOne) {
    fs::create_directories(folder());
    put(file(), "# the user's own file\n");
    Config edited = default_config();
    edited.ignore = {"game.exe"};
    desktop.fail("MoveFileExW", access_denied);
    const auto saved = save_config(edited);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().text, "Access is denied. (os error 5)");
    EXPECT_EQ(slurp(file()), "# the user's own file\n");
    EXPECT_EQ(slurp(temporary()), std::get<std::string>(config_to_toml(edited)));

    // The next save reuses the temporary file and replaces the old one.
    put(temporary(), std::string(10000, 'x'));
    ASSERT_TRUE(save_config(edited));
    EXPECT_EQ(slurp(file()), std::get<std::string>(config_to_toml(edited)));
    EXPECT_FALSE(fs::exists(temporary()));
    EXPECT_TRUE(capture.records().empty());
}

TEST_F(ConfigIoSim, FailedWriteOrFolderLeavesTheOldFile) {
    fs::create_directories(folder());
    put(file(), "old");
    desktop.fail("WriteFile", access_denied);
    auto saved = save_config(default_config());
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().os_code, win::error_access_denied);
    EXPECT_EQ(slurp(file()), "old");

    fs::remove_all(folder());
    desktop.fail_always("CreateDirectoryW", access_denied);
    saved = save_config(default_config());
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().text, "Access is denied. (os error 5)");
    EXPECT_FALSE(fs::exists(folder()));
}

TEST_F(ConfigIoSim, SaveCreatesEveryMissingFolder) {
    desktop.set_known_folder(u"C:\\deep\\er\\roaming");
    ASSERT_TRUE(save_config(default_config()));
    EXPECT_EQ(slurp(root / "deep" / "er" / "roaming" / "lattiro" / "config.toml"), default_text());
}

TEST_F(ConfigIoSim, TextThatCannotBeWrittenIsInvalidData) {
    Config config = default_config();
    config.zones.name = "\xfe";
    const auto saved = save_config(config);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().kind, IoError::Kind::InvalidData);
    EXPECT_FALSE(fs::exists(temporary()));
}

}  // namespace
}  // namespace lattiro
