// Finding, loading and saving the configuration file on the simulated desktop, whose files are real
// files in a temporary folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include <fmt/format.h>

#include "app/config_io.hpp"
#include "app/config_write.hpp"
#include "app/notices.hpp"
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

std::string text_of(const Config& config) {
    return std::get<std::string>(config_to_toml(config));
}

// What an old Notepad writes for "Unicode": UTF-16, little-endian, with its byte-order mark.
std::string utf16_file(std::string_view ascii) {
    std::string bytes = "\xff\xfe";
    for (char c : ascii) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

Config edited_config() {
    Config config = default_config();
    config.grid = {3, 3};
    return config;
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
        testing::reset_user_notices();
    }
    ~ConfigIoSim() override {
        testing::reset_user_notices();
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    fs::path folder() const { return root / "roaming" / "lattiro"; }
    fs::path file() const { return folder() / "config.toml"; }
    fs::path temporary() const { return folder() / "config.toml.tmp"; }
    fs::path keep(std::string_view name) const { return folder() / name; }

    // The names in the configuration's folder, in order.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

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

    // A syntax error; a later save writes the whole configuration, the user's file kept beside it.
    put(file(), "[grid\n");
    capture.clear();
    EXPECT_TRUE(load_config() == default_config());
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_TRUE(
        messages().front().starts_with(path + " is malformed, using defaults: TOML parse error at line 1"));
    EXPECT_EQ(slurp(file()), "[grid\n");
    const auto saved = save_config(edited_config());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->kept_as, u"C:\\roaming\\lattiro\\config.toml.bak");
    EXPECT_EQ(slurp(file()), text_of(edited_config()));
    EXPECT_EQ(slurp(keep("config.toml.bak")), "[grid\n");
}

struct Notice {
    const char* what;
    std::string bytes;
    std::string told;  // empty: nothing told
};

TEST_F(ConfigIoSim, ALoadThatCannotUseTheFileTellsTheUserWhyInOneLine) {
    fs::create_directories(folder());
    const Notice cases[] = {
        {"syntax error", "[grid]\ncols = 8\nrows = 2\n[grid\n",
         "config.toml is malformed, using defaults: TOML parse error at line 4, column 6"},
        {"value out of range", "[behaviour]\nflash_ms = -1\n",
         "config.toml is malformed, using defaults: TOML parse error at line 2, column 12"},
        {"UTF-16", utf16_file("[grid]\r\ncols = 8\r\nrows = 2\r\n"),
         "config.toml could not be read, using defaults: stream did not contain valid UTF-8"},
        {"ANSI", "ignore = [\"caf\xe9.exe\"]\r\n",
         "config.toml could not be read, using defaults: stream did not contain valid UTF-8"},
        {"good", "[grid]\ncols = 8\nrows = 2\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        put(file(), c.bytes);
        testing::reset_user_notices();
        load_config();
        EXPECT_EQ(testing::held_user_notices(),
                  c.told.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.told});
        // The second load of a start logs but does not tell again.
        testing::reset_user_notices();
        capture.clear();
        load_config(LoadNotice::LogOnly);
        EXPECT_TRUE(testing::held_user_notices().empty());
        EXPECT_EQ(messages().size(), 1u);
    }

    desktop.fail("CreateFileW", access_denied);
    testing::reset_user_notices();
    load_config();
    EXPECT_EQ(testing::held_user_notices(),
              std::vector<std::string>{
                  "config.toml could not be read, using defaults: Access is denied. (os error 5)"});

    // A missing file is no failure: it is written with the defaults.
    fs::remove(file());
    testing::reset_user_notices();
    load_config();
    EXPECT_TRUE(testing::held_user_notices().empty());
}

struct Unusable {
    const char* what;
    std::string bytes;
};

TEST_F(ConfigIoSim, SaveKeepsAFileThatCannotBeReadBesideTheNewOne) {
    fs::create_directories(folder());
    const Unusable cases[] = {
        {"syntax error", "# my layout\n[grid]\ncols = 8\nrows = 2\n[grid\n"},
        {"value out of range", "[behaviour]\nflash_ms = -1\n"},
        {"UTF-16", utf16_file("[grid]\r\ncols = 8\r\nrows = 2\r\n")},
        {"ANSI", "ignore = [\"caf\xe9.exe\"]\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        put(file(), c.bytes);
        const auto saved = save_config(edited_config());
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->kept_as, u"C:\\roaming\\lattiro\\config.toml.bak");
        EXPECT_EQ(slurp(keep("config.toml.bak")), c.bytes);
        EXPECT_EQ(slurp(file()), text_of(edited_config()));
        EXPECT_EQ(entries(), (std::vector<std::string>{"config.toml", "config.toml.bak"}));
        fs::remove(keep("config.toml.bak"));
    }
    EXPECT_TRUE(capture.records().empty());

    // A file that cannot be opened when the save looks at it may be anything of the user's.
    put(file(), "[grid]\ncols = 8\nrows = 2\n");
    // The first open writes the temporary file; the one after it is the look.
    desktop.on_call("CreateFileW", 1, [this] { desktop.fail("CreateFileW", access_denied); });
    const auto saved = save_config(edited_config());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->kept_as, u"C:\\roaming\\lattiro\\config.toml.bak");
    EXPECT_EQ(slurp(keep("config.toml.bak")), "[grid]\ncols = 8\nrows = 2\n");
}

TEST_F(ConfigIoSim, SaveReplacesAFileThatReadsWithoutKeepingIt) {
    fs::create_directories(folder());
    // Comments and keys the reader skips are dropped, as from any file that reads.
    put(file(), "# mine\n[grid]\ncols = 8\nrows = 2\nmystery = 1\n");
    auto saved = save_config(edited_config());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->kept_as, std::nullopt);
    EXPECT_EQ(entries(), std::vector<std::string>{"config.toml"});
    EXPECT_EQ(slurp(file()), text_of(edited_config()));

    fs::remove(file());
    saved = save_config(edited_config());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->kept_as, std::nullopt);
    EXPECT_EQ(entries(), std::vector<std::string>{"config.toml"});
}

TEST_F(ConfigIoSim, AnEarlierKeepIsNeverReplaced) {
    fs::create_directories(folder());
    put(file(), "first [");
    ASSERT_TRUE(save_config(edited_config()));
    put(file(), "second [");
    auto saved = save_config(edited_config());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->kept_as, u"C:\\roaming\\lattiro\\config.toml.2.bak");

    // Whatever holds a name is the user's, a folder as well, and one that appears between the look and
    // the rename: the rename never replaces.
    fs::create_directory(keep("config.toml.3.bak"));
    desktop.on_call("MoveFileExW", 1, [this] { put(keep("config.toml.4.bak"), "made meanwhile"); });
    put(file(), "third [");
    saved = save_config(edited_config());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->kept_as, u"C:\\roaming\\lattiro\\config.toml.5.bak");

    EXPECT_EQ(slurp(keep("config.toml.bak")), "first [");
    EXPECT_EQ(slurp(keep("config.toml.2.bak")), "second [");
    EXPECT_TRUE(fs::is_directory(keep("config.toml.3.bak")));
    EXPECT_EQ(slurp(keep("config.toml.4.bak")), "made meanwhile");
    EXPECT_EQ(slurp(keep("config.toml.5.bak")), "third [");
    EXPECT_EQ(slurp(file()), text_of(edited_config()));
}

TEST_F(ConfigIoSim, AFileSpoiledAfterTheLoadIsKeptAndOneMendedIsReplaced) {
    fs::create_directories(folder());
    put(file(), "[grid]\ncols = 8\nrows = 2\n");
    load_config();
    put(file(), "[grid]\ncols = 8\nrows = 2\ngap = \n");
    auto saved = save_config(edited_config());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->kept_as, u"C:\\roaming\\lattiro\\config.toml.bak");
    EXPECT_EQ(slurp(keep("config.toml.bak")), "[grid]\ncols = 8\nrows = 2\ngap = \n");

    put(file(), "[grid");
    load_config();
    put(file(), "[grid]\ncols = 8\nrows = 2\n");
    saved = save_config(edited_config());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->kept_as, std::nullopt);
}

TEST_F(ConfigIoSim, ASaveThatFailsAfterTheKeepPutsTheFileBack) {
    fs::create_directories(folder());
    put(file(), "mine [");

    // The keep itself refused: nothing moved.
    desktop.fail("MoveFileExW", access_denied);
    auto saved = save_config(edited_config());
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().text, "could not keep the old file: Access is denied. (os error 5)");
    EXPECT_EQ(entries(), (std::vector<std::string>{"config.toml"}));
    EXPECT_EQ(slurp(file()), "mine [");

    // The final rename refused: the kept file goes back to its name.
    // Armed by the first rename (the keep), the fault meets the second.
    desktop.on_call("MoveFileExW", 1, [this] { desktop.fail("MoveFileExW", access_denied); });
    saved = save_config(edited_config());
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().text, "Access is denied. (os error 5)");
    EXPECT_EQ(entries(), (std::vector<std::string>{"config.toml"}));
    EXPECT_EQ(slurp(file()), "mine [");

    // Neither that nor the way back: the error says where the file is.
    desktop.on_call("MoveFileExW", 1, [this] { desktop.fail("MoveFileExW", access_denied, 2); });
    saved = save_config(edited_config());
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().text, "Access is denied. (os error 5); the old file is now config.toml.bak");
    EXPECT_EQ(slurp(keep("config.toml.bak")), "mine [");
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

TEST_F(ConfigIoSim, FailedRenameLeavesTheOldFileAndNothingElse) {
    fs::create_directories(folder());
    put(file(), "# the user's own file\n");
    Config edited = default_config();
    edited.ignore = {"game.exe"};
    desktop.fail("MoveFileExW", access_denied);
    const auto saved = save_config(edited);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().text, "Access is denied. (os error 5)");
    EXPECT_EQ(slurp(file()), "# the user's own file\n");
    EXPECT_EQ(entries(), std::vector<std::string>{"config.toml"});
    EXPECT_EQ(save_failure_status(saved.error()), "could not save: Access is denied. (os error 5)");

    // A temporary file that an earlier run left is truncated and used.
    put(temporary(), std::string(10000, 'x'));
    ASSERT_TRUE(save_config(edited));
    EXPECT_EQ(slurp(file()), std::get<std::string>(config_to_toml(edited)));
    EXPECT_FALSE(fs::exists(temporary()));
    EXPECT_TRUE(capture.records().empty());
}

TEST_F(ConfigIoSim, FailedWriteOrFolderLeavesTheOldFile) {
    fs::create_directories(folder());
    put(file(), "old");
    for (const char* call : {"WriteFile", "FlushFileBuffers"}) {
        SCOPED_TRACE(call);
        desktop.fail(call, access_denied);
        auto saved = save_config(default_config());
        ASSERT_FALSE(saved);
        EXPECT_EQ(saved.error().os_code, win::error_access_denied);
        EXPECT_EQ(slurp(file()), "old");
        EXPECT_EQ(entries(), std::vector<std::string>{"config.toml"});
    }

    fs::remove_all(folder());
    desktop.fail_always("CreateDirectoryW", access_denied);
    auto saved = save_config(default_config());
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

// "FlushFileBuffers function": WriteFile leaves the data in the system's cache, which the system writes
// to the disk later; the volume journals names and sizes, not data. A power cut at any call of a save
// leaves the old text or the new one in config.toml, never a file of NULs or a missing one.
TEST_F(ConfigIoSim, APowerCutAtAnyPointOfASaveLeavesTheOldTextOrTheNew) {
    const std::string old_text = text_of(default_config());
    const std::string new_text = text_of(edited_config());
    fs::create_directories(folder());

    // The calls one save makes, in order.
    put(file(), old_text);
    desktop.clear_calls();
    ASSERT_TRUE(save_config(edited_config()));
    const std::vector<sim::CallRecord> calls = desktop.calls();
    ASSERT_GT(calls.size(), 5u);

    for (std::size_t cut = 0; cut <= calls.size(); ++cut) {
        SCOPED_TRACE(cut < calls.size() ? fmt::format("before call {} ({})", cut + 1, calls[cut].name)
                                        : std::string("after the save"));
        // Each try starts from a disk that holds everything: what the last try left unflushed is dropped.
        desktop.power_cut();
        put(file(), old_text);
        std::error_code ignored;
        fs::remove(temporary(), ignored);
        std::optional<std::string> left;
        if (cut < calls.size()) {
            const auto nth =
                std::count_if(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(cut) + 1,
                              [&](const sim::CallRecord& c) { return c.name == calls[cut].name; });
            desktop.on_call(calls[cut].name, static_cast<int>(nth), [&] {
                desktop.power_cut();
                left = slurp(file());
            });
            (void)save_config(edited_config());
        } else {
            ASSERT_TRUE(save_config(edited_config()));
            desktop.power_cut();
            left = slurp(file());
        }
        ASSERT_TRUE(left.has_value());
        EXPECT_TRUE(*left == old_text || *left == new_text) << fmt::format("{:?}", left->substr(0, 40));
        if (cut == calls.size()) {
            EXPECT_EQ(*left, new_text);
        }
    }
}

// The model itself: what was written and not flushed reads as NULs after the cut, in a file that keeps
// its name and size; a flushed file keeps its bytes.
TEST_F(ConfigIoSim, APowerCutLosesWhatWasNotFlushed) {
    fs::create_directories(folder());
    put(file(), "old text");
    const std::u16string unflushed = u"C:\\roaming\\lattiro\\unflushed.txt";
    const std::u16string flushed = u"C:\\roaming\\lattiro\\flushed.txt";
    for (const auto& name : {unflushed, flushed}) {
        auto handle =
            desktop.CreateFileW(name, win::generic_write, 0, win::create_always, win::file_attribute_normal);
        ASSERT_TRUE(handle);
        ASSERT_TRUE(desktop.WriteFile(*handle, "new", 3));
        if (name == flushed) {
            ASSERT_TRUE(desktop.FlushFileBuffers(*handle));
        }
        ASSERT_TRUE(desktop.CloseHandle(*handle));
    }
    ASSERT_TRUE(
        desktop.MoveFileExW(unflushed, u"C:\\roaming\\lattiro\\config.toml", win::movefile_replace_existing));
    desktop.power_cut();
    EXPECT_EQ(slurp(file()), std::string(3, '\0'));
    EXPECT_EQ(slurp(folder() / "flushed.txt"), "new");
}

// "MoveFileExW function" and "DeleteFileW function": a read-only file is neither replaced nor deleted
// (access denied), though Wine and the native system both would; a file that another program holds
// open is not replaced either (access denied, as Wine answers too), and one held without
// FILE_SHARE_DELETE cannot even be renamed away ("Creating and Opening Files": sharing violation).
// Either way the status line names the file and why, and nothing of the save stays behind.
TEST_F(ConfigIoSim, ASaveThatTheFileRefusesSaysWhyAndLeavesNothing) {
    fs::create_directories(folder());
    const std::string old_text = text_of(default_config());
    put(file(), old_text);
    fs::permissions(file(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    auto saved = save_config(edited_config());
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().os_code, win::error_access_denied);
    EXPECT_EQ(save_failure_status(saved.error()), "config.toml is read-only; nothing was saved");
    EXPECT_EQ(entries(), std::vector<std::string>{"config.toml"});
    EXPECT_EQ(slurp(file()), old_text);
    EXPECT_FALSE(desktop.DeleteFileW(u"C:\\roaming\\lattiro\\config.toml"));
    fs::permissions(file(), fs::perms::owner_write, fs::perm_options::add);

    // An editor's handle: reading and writing shared, deleting not.
    const std::u16string name = u"C:\\roaming\\lattiro\\config.toml";
    auto editor = desktop.CreateFileW(name, win::generic_read | win::generic_write,
                                      win::file_share_read | win::file_share_write, win::open_existing,
                                      win::file_attribute_normal);
    ASSERT_TRUE(editor);
    saved = save_config(edited_config());
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().text, "Access is denied. (os error 5)");
    EXPECT_EQ(save_failure_status(saved.error()),
              "config.toml is open in another program; nothing was saved");
    EXPECT_EQ(entries(), std::vector<std::string>{"config.toml"});
    EXPECT_EQ(slurp(file()), old_text);
    // A file that cannot be read as a configuration is renamed away first, which the handle refuses.
    put(file(), "mine [");
    saved = save_config(edited_config());
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().text,
              "could not keep the old file: The process cannot access the file because it is being used by "
              "another process. (os error 32)");
    EXPECT_EQ(save_failure_status(saved.error()),
              "config.toml is open in another program; nothing was saved");
    EXPECT_EQ(entries(), std::vector<std::string>{"config.toml"});
    put(file(), old_text);
    // The same handle refuses a second opener that would not share its writing.
    EXPECT_FALSE(desktop.CreateFileW(name, win::generic_read, win::file_share_read, win::open_existing,
                                     win::file_attribute_normal));
    ASSERT_TRUE(desktop.CloseHandle(*editor));

    // Closed again, the file is replaced.
    ASSERT_TRUE(save_config(edited_config()));
    EXPECT_EQ(slurp(file()), text_of(edited_config()));
}

}  // namespace
}  // namespace lattiro
