// The program's log file against the real system: another program deletes or renames lattiro.log while
// lattiro writes it, and the next line lands in a file at the path again.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/startup.hpp"
#include "win/api.hpp"

namespace lattiro {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

fs::path exe_folder() {
    char16_t buffer[1024];
    const auto size = win::api().GetModuleFileNameW(0, buffer, 1024);
    EXPECT_TRUE(size);
    return fs::path(std::u16string(buffer, size ? *size : 0)).parent_path();
}

// Wine keeps a file that is deleted while open at its path, and lets it be opened, until the last
// handle closes; Windows refuses every open of it meanwhile ("DeleteFileW function") or, since Windows 10
// 1903, takes the name away at once. Both of those are tested on the simulated desktop; here, the
// rotations that Wine shows as Windows does.
TEST(LogFileSinkWine, FollowsThePathAfterARenameAndAReplace) {
    const fs::path log = exe_folder() / "rotation-test.log";
    const fs::path rotated = exe_folder() / "rotation-test.log.1";
    std::error_code ignored;
    fs::remove(log, ignored);
    fs::remove(rotated, ignored);
    {
        auto sink = LogFileSink::open(log.u16string(), std::chrono::milliseconds(0));
        ASSERT_NE(sink, nullptr);
        auto line = [&](std::string_view text) { sink->write({log::Level::Info, "lattiro", text}, text); };
        line("first\n");
        ASSERT_TRUE(win::api().MoveFileExW(log.u16string(), rotated.u16string(), 0));
        line("after the rename\n");
        EXPECT_EQ(slurp(rotated), "first\n");
        EXPECT_EQ(slurp(log), "after the rename\n");

        // Renamed away and a new file put in its place.
        fs::remove(rotated, ignored);
        ASSERT_TRUE(win::api().MoveFileExW(log.u16string(), rotated.u16string(), 0));
        std::ofstream(log, std::ios::binary) << "new\n";
        line("into the new file\n");
        EXPECT_EQ(slurp(log), "new\ninto the new file\n");
        EXPECT_EQ(slurp(rotated), "after the rename\n");
    }
    fs::remove(log, ignored);
    fs::remove(rotated, ignored);
}

}  // namespace
}  // namespace lattiro
