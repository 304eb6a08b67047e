// lattiro.exe started over a configuration file with a typo: the settings window's Save keeps the user's
// file beside the new one and says so in its status. The window is kept as a screenshot.

#include <gtest/gtest.h>

#include <windows.h>

#include <iostream>

#include "tests/e2e/harness.hpp"
#include "tests/e2e/settings_window.hpp"

namespace lattiro::e2e {
namespace {

TEST(SettingsKeep, SaveOverAMalformedFileKeepsItAndTheStatusSaysWhere) {
    const std::string typo = "[grid]\ncols = 8\nrows = 2\n\n[overlay\nopacity = 0.5\n";
    const Folder folder("settings-keep", typo);
    const auto lattiro = Lattiro::start(folder);
    ASSERT_TRUE(lattiro) << "lattiro did not come up:\n" << folder.read(L"lattiro.log");
    EXPECT_TRUE(lattiro->wait_for_log("is malformed, using defaults"));
    EXPECT_EQ(folder.read(L"config.toml"), typo);

    HWND window = nullptr;
    ASSERT_TRUE(open_settings_window(window));
    const std::size_t log_from = lattiro->log().size();
    ASSERT_TRUE(press(window, L"Save"));
    EXPECT_TRUE(lattiro->wait_for_log("settings saved", 10s, log_from));
    EXPECT_TRUE(eventually([&] { return has_status(window, L"saved; old file kept as config.toml.bak"); }))
        << "no status naming the kept file";
    EXPECT_EQ(folder.read(L"config.toml.bak"), typo);
    // The form's defaults were written.
    EXPECT_NE(folder.read(L"config.toml").find("\n[grid]\ncols = 12\nrows = 6\n"), std::string::npos)
        << folder.read(L"config.toml");
    EXPECT_FALSE(folder.exists(L"config.toml.tmp"));

    RECT frame{};
    GetWindowRect(window, &frame);
    const Rect area{frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top};
    const std::wstring png = folder.file(L"settings-keep.png");
    ASSERT_TRUE(save_screen_png(area, png));
    std::cout << "settings window screenshot: " << unix_path(png) << "\n";
    RecordProperty("screenshot", unix_path(png));
}

}  // namespace
}  // namespace lattiro::e2e
