// The settings window of lattiro.exe at 150 % on a desktop too small for it (680 logical pixels are 1020
// device pixels, taller than the work area): it opens within the work area, shorter, with its scrolling
// area taking the loss and its button row whole and clickable, and Save still saves.

#include <gtest/gtest.h>

#include <windows.h>

#include <iostream>
#include <string>

#include "tests/e2e/harness.hpp"
#include "tests/e2e/settings_window.hpp"

namespace lattiro::e2e {
namespace {

std::string text(const RECT& r) {
    return "{" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) +
           ", " + std::to_string(r.bottom) + "}";
}

bool within(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

RECT work_area_of(HWND window) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info);
    return info.rcWork;
}

TEST(SettingsAtHighDpi, FitsTheWorkAreaWithItsButtonRowWholeAndSaves) {
    // Device pixels, as lattiro and the pointer see them (Wine 8 knows no version 2 of per-monitor
    // awareness).
    if (!SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2))
        SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE);
    ASSERT_EQ(GetAwarenessFromDpiAwarenessContext(GetThreadDpiAwarenessContext()),
              DPI_AWARENESS_PER_MONITOR_AWARE);
    Folder folder("settings-hidpi");
    const auto lattiro = Lattiro::start(folder);
    ASSERT_TRUE(lattiro) << "lattiro did not come up:\n" << folder.read(L"lattiro.log");
    ASSERT_TRUE(eventually([&] { return folder.exists(L"config.toml"); }));
    HWND window = nullptr;
    ASSERT_TRUE(open_settings_window(window));

    ASSERT_EQ(GetDpiForWindow(window), 144u) << "meant for the session at 144 DPI";
    const RECT work = work_area_of(window);
    ASSERT_LT(work.bottom - work.top, 680 * 3 / 2) << "the desktop is tall enough for the whole window";
    RECT frame{};
    GetWindowRect(window, &frame);
    RECT client{};
    GetClientRect(window, &client);
    std::cout << "work area " << text(work) << ", frame " << text(frame) << ", client " << client.right
              << " x " << client.bottom << "\n";
    EXPECT_TRUE(within(frame, work)) << text(frame) << " is not within " << text(work);
    // As wide as asked (620 logical pixels), shorter than asked.
    EXPECT_EQ(client.right, 620 * 3 / 2);
    EXPECT_LT(client.bottom, 680 * 3 / 2);

    // The scrolling area took the loss: the last section lies below its fold, the buttons are whole.
    const auto start_box = control(window, L"button", L"Start with Windows");
    ASSERT_TRUE(start_box);
    EXPECT_FALSE(shown_whole(start_box->hwnd));
    for (const wchar_t* caption : {L"Save", L"Revert", L"Close"}) {
        const auto button = control(window, L"button", caption);
        ASSERT_TRUE(button) << "no button " << narrow(caption);
        EXPECT_TRUE(within(button->rect, work)) << narrow(caption) << " at " << text(button->rect);
        EXPECT_TRUE(shown_whole(button->hwnd)) << narrow(caption) << " is cut";
    }

    // The whole desktop, so that the taskbar shows below the button row.
    const Rect area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    const std::wstring png = folder.file(L"settings-window-144dpi.png");
    if (save_screen_png(area, png)) std::cout << "settings window screenshot: " << unix_path(png) << "\n";

    // Save is reached and saves what was typed.
    const auto input = columns_input(window);
    ASSERT_TRUE(input);
    ASSERT_TRUE(type_into(*input, "8"));
    const std::size_t log_from = lattiro->log().size();
    ASSERT_TRUE(press(window, L"Save"));
    EXPECT_TRUE(lattiro->wait_for_log("settings saved", 10s, log_from));
    EXPECT_NE(folder.read(L"config.toml").find("[grid]\ncols = 8\n"), std::string::npos)
        << folder.read(L"config.toml");
    EXPECT_TRUE(eventually([&] { return has_status(window, L"saved"); })) << "no status \"saved\"";
}

}  // namespace
}  // namespace lattiro::e2e
