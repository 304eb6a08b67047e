// Finding, loading and saving the configuration file against the real system: real files beside the
// test program (portable mode) and the real Roaming folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/config_io.hpp"
#include "app/config_write.hpp"
#include "log/log.hpp"
#include "win/api.hpp"
#include "win/utf16.hpp"

namespace lattiro {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes. A file that cannot be opened yields an empty string, so a
// comparison fails instead of throwing.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Writes the bytes exactly, replacing any earlier content. Binary mode keeps line ends and invalid
// UTF-8 as given.
void put(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Folder of the running test program, found from the path of its own module (handle 0). A failed
// call fails the test and gives an empty path.
fs::path exe_folder() {
    char16_t buffer[1024];
    const auto size = win::api().GetModuleFileNameW(0, buffer, 1024);
    EXPECT_TRUE(size);
    return fs::path(std::u16string(buffer, size ? *size : 0)).parent_path();
}

// Holds a file open with the given sharing, as another program would.
class OpenedElsewhere {
  public:
    // Opens an existing file with the given access and sharing. If that fails, the test fails and
    // the handle stays 0, so the destructor closes nothing.
    OpenedElsewhere(const fs::path& path, std::uint32_t access, std::uint32_t share) {
        auto opened = win::api().CreateFileW(path.u16string(), access, share, win::open_existing,
                                             win::file_attribute_normal);
        EXPECT_TRUE(opened);
        handle_ = opened ? *opened : 0;
    }
    // Closing here ends the other program's hold, so code after the enclosing block sees the file
    // free again.
    ~OpenedElsewhere() {
        if (handle_) win::api().CloseHandle(handle_);
    }
    // A copy would close the same handle twice.
    OpenedElsewhere(const OpenedElsewhere&) = delete;
    OpenedElsewhere& operator=(const OpenedElsewhere&) = delete;

  private:
    win::Handle handle_ = 0;
};

// Each test runs in portable mode, with the configuration file beside the test program and every
// name a save can create removed before and after.
class ConfigIoWine : public ::testing::Test {
  protected:
    ConfigIoWine() : folder(exe_folder()) {
        // Clears leftovers from an earlier run that stopped midway, before the marker is made.
        clean();
        // An empty marker file beside the program is enough to move config_path into the program's
        // folder.
        put(folder / "lattiro.portable", "");
    }
    ~ConfigIoWine() override { clean(); }

    // remove_all is used because tests also put folders at these names. The error_code overload
    // turns a missing name into a no-op instead of a throw.
    void clean() {
        std::error_code ignored;
        for (const char* name : {"lattiro.portable", "config.toml", "config.toml.tmp", "config.toml.bak",
                                 "config.toml.2.bak", "other.toml"}) {
            fs::remove_all(folder / name, ignored);
        }
    }

    fs::path file() const { return folder / "config.toml"; }
    // The UTF-8 form that log messages quote.
    std::string path_text() const { return win::to_utf8(file().u16string()); }

    // Message text of each record captured since the fixture was built or capture was last
    // cleared.
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const auto& record : capture.records())
            out.push_back(record.message);
        return out;
    }

    fs::path folder;
    log::Capture capture;
};

// A folder named like the marker also selects portable mode. Without any marker, the file moves
// under the APPDATA folder.
TEST_F(ConfigIoWine, PortableAndRoamingPaths) {
    EXPECT_EQ(config_path(), file().u16string());
    fs::remove(folder / "lattiro.portable");
    fs::create_directory(folder / "lattiro.portable");
    EXPECT_EQ(config_path(), file().u16string());
    fs::remove(folder / "lattiro.portable");

    const wchar_t* appdata = _wgetenv(L"APPDATA");
    ASSERT_NE(appdata, nullptr);
    const std::wstring roaming(appdata);
    // The wide characters are copied one to one into char16_t, which matches because wchar_t holds
    // UTF-16 on Windows.
    EXPECT_EQ(config_path(), std::u16string(roaming.begin(), roaming.end()) + u"\\lattiro\\config.toml");
}

// With no file, the first load writes the defaults, leaves no temporary file and logs that. The
// second load reads back what was written.
TEST_F(ConfigIoWine, MissingFileIsWrittenThenLoaded) {
    EXPECT_TRUE(load_config() == default_config());
    EXPECT_EQ(slurp(file()), std::get<std::string>(config_to_toml(default_config())));
    EXPECT_FALSE(fs::exists(folder / "config.toml.tmp"));
    EXPECT_TRUE(load_config() == default_config());
    EXPECT_EQ(messages(), (std::vector<std::string>{"no config at " + path_text() + ", writing defaults",
                                                    "config loaded from " + path_text()}));
}

TEST_F(ConfigIoWine, ReadsWhileAnotherProgramHasTheFileOpenForWriting) {
    put(file(), "[grid]\ncols = 2\nrows = 3\n");
    // The writer already holds write access, so the load succeeds only if its own open shares
    // writing with that handle.
    OpenedElsewhere writer(file(), win::generic_write, win::file_share_read | win::file_share_write);
    EXPECT_EQ(load_config().grid, (GridSpec{2, 3}));
    EXPECT_EQ(messages(), std::vector<std::string>{"config loaded from " + path_text()});
}

TEST_F(ConfigIoWine, BadFilesAreLeftAlone) {
    // Bytes that are not valid UTF-8 fail before any TOML parsing, with the decoder's message.
    put(file(), "\xc3\x28");
    EXPECT_TRUE(load_config() == default_config());
    // Valid TOML that lacks a required field is logged as malformed. Neither bad file is
    // rewritten, as the final check shows.
    put(file(), "[grid]\ncols = 2\n");
    EXPECT_TRUE(load_config() == default_config());
    ASSERT_EQ(messages().size(), 2u);
    EXPECT_EQ(messages()[0], "could not read " + path_text() + ": stream did not contain valid UTF-8");
    EXPECT_TRUE(messages()[1].starts_with(path_text() + " is malformed, using defaults: TOML parse error"));
    EXPECT_TRUE(messages()[1].ends_with("missing field `rows`"));
    EXPECT_EQ(slurp(file()), "[grid]\ncols = 2\n");

    // A folder where the file should be cannot be read, and is not replaced.
    fs::remove(file());
    fs::create_directory(file());
    // Drops the two earlier messages, so the count below covers only this load.
    capture.clear();
    EXPECT_TRUE(load_config() == default_config());
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_TRUE(messages()[0].starts_with("could not read " + path_text() + ": ")) << messages()[0];
    // The OS reason comes last and closes with a parenthesis.
    EXPECT_TRUE(messages()[0].ends_with(")")) << messages()[0];
    EXPECT_TRUE(fs::is_directory(file()));
}

// A handle without delete sharing makes the final replacing rename fail. The save must then leave
// the old content and remove its temporary file.
TEST_F(ConfigIoWine, RefusedRenameKeepsTheOldFile) {
    put(file(), "# mine\n");
    Config edited = default_config();
    edited.bindings.swap = "Ctrl+Alt+W";
    {
        // Open elsewhere: the replacing rename is refused (access denied, as on Windows).
        OpenedElsewhere reader(file(), win::generic_read, win::file_share_read);
        const auto saved = save_config(edited);
        ASSERT_FALSE(saved);
        EXPECT_TRUE(saved.error().text.ends_with(")")) << saved.error().text;
        EXPECT_NE(saved.error().text.find("(os error "), std::string::npos) << saved.error().text;
        // save_failure_status turns the raw error into the short status a user sees.
        EXPECT_EQ(save_failure_status(saved.error()),
                  "config.toml is open in another program; nothing was saved")
            << saved.error().text;
    }
    EXPECT_EQ(slurp(file()), "# mine\n");
    EXPECT_FALSE(fs::exists(folder / "config.toml.tmp"));

    // Once the other handle is closed, the same save goes through and reads back equal.
    ASSERT_TRUE(save_config(edited));
    EXPECT_EQ(slurp(file()), std::get<std::string>(config_to_toml(edited)));
    EXPECT_FALSE(fs::exists(folder / "config.toml.tmp"));
    EXPECT_TRUE(load_config() == edited);
}

TEST_F(ConfigIoWine, SaveKeepsAFileThatCannotBeReadAndNeverReplacesAKeep) {
    // What the keep relies on: a rename without the replacing flag refuses a name that is taken.
    put(folder / "other.toml", "other");
    put(file(), "mine");
    // Flags 0 ask for a rename that must not replace the taken name other.toml.
    const win::Status refused =
        win::api().MoveFileExW(file().u16string(), (folder / "other.toml").u16string(), 0);
    ASSERT_FALSE(refused);
    // Only the low 16 bits are compared, and either of the two "exists" codes counts as the
    // refusal.
    const std::uint32_t code = refused.error().code() & 0xFFFFu;
    EXPECT_TRUE(code == win::error_already_exists || code == win::error_file_exists) << code;
    EXPECT_EQ(slurp(folder / "other.toml"), "other");

    // A file that fails to read is renamed aside to config.toml.bak before the new file goes in,
    // and kept_as reports that name.
    const std::string typo = "[grid]\ncols = 2\n";
    put(file(), typo);
    auto saved = save_config(default_config());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->kept_as, file().u16string() + u".bak");
    EXPECT_EQ(slurp(folder / "config.toml.bak"), typo);
    EXPECT_EQ(slurp(file()), std::get<std::string>(config_to_toml(default_config())));

    // The length is given explicitly because the bytes contain zeros, which would end a C string
    // early.
    const std::string utf16("\xff\xfe[\0g\0r\0i\0d\0]\0", 14);
    put(file(), utf16);
    saved = save_config(default_config());
    ASSERT_TRUE(saved);
    // config.toml.bak is taken and a keep never replaces one, so the next free name, .2.bak, is
    // used.
    EXPECT_EQ(saved->kept_as, file().u16string() + u".2.bak");
    EXPECT_EQ(slurp(folder / "config.toml.2.bak"), utf16);
    EXPECT_EQ(slurp(folder / "config.toml.bak"), typo);

    // A file of ours is replaced and nothing more is kept.
    saved = save_config(default_config());
    // The file now holds what a save wrote and reads back cleanly, so it is replaced in place and
    // kept_as stays empty.
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->kept_as, std::nullopt);
}

// This content fails to read, so the save must keep it first. When that rename is refused, the
// save stops before writing anything, leaving neither .bak nor .tmp.
TEST_F(ConfigIoWine, AKeepThatIsRefusedStopsTheSaveWithTheFileInPlace) {
    put(file(), "mine [");
    {
        // Open without delete sharing: the file cannot be renamed.
        OpenedElsewhere reader(file(), win::generic_read, win::file_share_read);
        const auto saved = save_config(default_config());
        ASSERT_FALSE(saved);
        EXPECT_TRUE(saved.error().text.starts_with("could not keep the old file: ")) << saved.error().text;
    }
    EXPECT_EQ(slurp(file()), "mine [");
    EXPECT_FALSE(fs::exists(folder / "config.toml.bak"));
    EXPECT_FALSE(fs::exists(folder / "config.toml.tmp"));
}

}  // namespace
}  // namespace lattiro
