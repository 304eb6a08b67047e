// The notification-area icon of lattiro.exe, clicked with xdotool: its menu reloads the configuration and
// quits the program, which deletes the icon first.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include <fmt/format.h>

#include "core/layout.hpp"
#include "tests/e2e/harness.hpp"

namespace lattiro::e2e {
namespace {

class TrayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder.emplace("tray");
        lattiro = Lattiro::start(*folder);
        ASSERT_TRUE(lattiro) << "lattiro did not come up:\n" << folder->read(L"lattiro.log");
    }
    std::optional<Folder> folder;
    std::unique_ptr<Lattiro> lattiro;
};

TEST_F(TrayTest, TheMenuHasItsItemsAndReloadMakesTheNextDragUseTheEditedGrid) {
    auto demo = Demo::start({{"Demo A", {700, 300, 600, 400}}});
    ASSERT_TRUE(demo);
    const Window window = demo->window(0);
    std::string config = folder->read(L"config.toml");
    const std::string grid = "[grid]\ncols = 12\nrows = 6\n";
    ASSERT_NE(config.find(grid), std::string::npos) << config;
    config.replace(config.find(grid), grid.size(), "[grid]\ncols = 4\nrows = 2\n");
    folder->write(L"config.toml", config);

    const std::size_t log_size = lattiro->log().size();
    ASSERT_TRUE(choose_from_tray(L"Reload config"));
    ASSERT_TRUE(lattiro->wait_for_log("config reloaded", 10s, log_size));

    const std::vector<Rect> cells = layout_cells(Grid{{4, 2}}, MonitorView{work_area(), MonitorId{0}, 96});
    ASSERT_TRUE(lattiro->begin_title_drag(window));
    ASSERT_TRUE(xdotool(move_to(centre(cells[6]))));
    ASSERT_TRUE(xdotool("mousedown 3"));
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(xdotool("mouseup 3"));
    ASSERT_TRUE(xdotool("mouseup 1"));
    EXPECT_TRUE(eventually([&] { return frame(window) == cells[6]; }))
        << fmt::format("{} instead of {}", frame(window), cells[6]);
}

TEST_F(TrayTest, QuitEndsTheProgramWithStatusZeroAndTheNextStartRuns) {
    ASSERT_TRUE(choose_from_tray(L"Quit lattiro"));
    EXPECT_EQ(lattiro->process().wait(15s), 0);
    const std::string log = lattiro->log();
    const std::size_t quitting = log.find("] quitting");
    EXPECT_NE(quitting, std::string::npos);
    // The tray thread deleted its icon before the process ended, so that no dead icon stays behind.
    const std::size_t removed = log.find("] tray icon removed");
    EXPECT_NE(removed, std::string::npos) << log;
    EXPECT_GT(removed, quitting);
    EXPECT_EQ(lattiro->standard_error(), "");
    auto next = Lattiro::start(*folder);
    EXPECT_TRUE(next);
}

}  // namespace
}  // namespace lattiro::e2e
