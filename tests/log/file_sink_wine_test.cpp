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

// "DeleteFileW function": a file deleted while a handle that shares deleting is open may stay until that
// handle closes and refuse every open meanwhile; Wine keeps it so. The sink lets its own handle go and
// opens the path again.
TEST(LogFileSinkWine, FollowsThePathAfterADeleteAndARename) {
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
        ASSERT_TRUE(win::api().DeleteFileW(log.u16string()));
        line("after the delete\n");
        EXPECT_EQ(slurp(log), "after the delete\n");

        ASSERT_TRUE(win::api().MoveFileExW(log.u16string(), rotated.u16string(), 0));
        line("after the rename\n");
        EXPECT_EQ(slurp(rotated), "after the delete\n");
        EXPECT_EQ(slurp(log), "after the rename\n");
    }
    fs::remove(log, ignored);
    fs::remove(rotated, ignored);
}

}  // namespace
}  // namespace lattiro
