// The picture the Win32 notification-area facility hands to Wine's shell: the logo downscaled to the
// small-icon size of the taskbar's DPI, 16 pixels at 96 DPI and 24 at 144 (this file runs in both sessions).

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

#include "app/logo.hpp"
#include "ui/win32/scene.hpp"
#include "ui/win32/tray.hpp"

namespace lattiro {
namespace {

using ui::win32::TrayFacility;

int screen_dpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return dpi;
}

// The colour pixels of an icon as top-down BGRA rows, with their side; none when it has no colour bitmap.
std::optional<std::pair<int, std::vector<std::uint8_t>>> icon_pixels(HICON icon) {
    ICONINFO info{};
    if (!GetIconInfo(icon, &info)) return std::nullopt;
    BITMAP bitmap{};
    GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
    BITMAPINFO request{};
    request.bmiHeader.biSize = sizeof request.bmiHeader;
    request.bmiHeader.biWidth = bitmap.bmWidth;
    request.bmiHeader.biHeight = -bitmap.bmHeight;
    request.bmiHeader.biPlanes = 1;
    request.bmiHeader.biBitCount = 32;
    request.bmiHeader.biCompression = BI_RGB;
    std::vector<std::uint8_t> bgra(static_cast<std::size_t>(bitmap.bmWidth) * bitmap.bmHeight * 4);
    HDC screen = GetDC(nullptr);
    const int rows =
        GetDIBits(screen, info.hbmColor, 0, bitmap.bmHeight, bgra.data(), &request, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    if (rows != bitmap.bmHeight || bitmap.bmWidth != bitmap.bmHeight) return std::nullopt;
    return std::pair{static_cast<int>(bitmap.bmWidth), std::move(bgra)};
}

TEST(TrayWineIcon, TheShellGetsTheLogoAtTheSmallIconSizeOfTheTaskbarsDpi) {
    TrayFacility facility;
    ui::tray::Menu menu = facility.create_menu();
    const auto logo = decode_logo();
    ASSERT_TRUE(logo);
    const auto icon = facility.icon_from_rgba(logo->rgba, logo->width, logo->height);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->width, 64u) << "the icon keeps the size it was made from";
    ui::tray::IconBuilder builder;
    builder.with_tooltip("lattiro").with_menu(menu).with_icon(*icon);
    ASSERT_FALSE(facility.build(builder));

    const auto handed = icon_pixels(reinterpret_cast<HICON>(facility.icon()));
    ASSERT_TRUE(handed);
    const int side = MulDiv(16, screen_dpi(), 96);
    EXPECT_EQ(handed->first, side) << "at " << screen_dpi() << " DPI";
    ASSERT_GT(handed->first, 0);

    const std::vector<std::uint8_t> expected = ui::win32::icon_bgra(
        logo->rgba, logo->width, logo->height, static_cast<std::uint32_t>(handed->first));
    ASSERT_EQ(handed->second.size(), expected.size());
    int worst = 0;
    for (std::size_t i = 0; i < expected.size(); ++i)
        worst = std::max(worst, std::abs(int{handed->second[i]} - int{expected[i]}));
    EXPECT_LE(worst, 1) << "the logo averaged down, not another picture";
}

// "WM_DPICHANGED message", "WM_DISPLAYCHANGE message", "WM_SETTINGCHANGE message": whichever tells the
// hidden window of a new scale, the icon is made again at the taskbar's new small-icon size and modified
// in the notification area; a message that changed nothing leaves the icon alone. Wine cannot change a
// session's DPI while it runs, so the facility is told another taskbar DPI.
TEST(TrayWineIcon, ANewDisplayScaleGivesTheShellTheIconAtTheNewSize) {
    UINT dpi = 96;
    TrayFacility facility([&dpi] { return dpi; });
    ui::tray::Menu menu = facility.create_menu();
    const auto logo = decode_logo();
    ASSERT_TRUE(logo);
    const auto icon = facility.icon_from_rgba(logo->rgba, logo->width, logo->height);
    ASSERT_TRUE(icon);
    ui::tray::IconBuilder builder;
    builder.with_tooltip("lattiro").with_menu(menu).with_icon(*icon);
    ASSERT_FALSE(facility.build(builder));
    ASSERT_EQ(facility.icon_status().state, ui::tray::IconState::Shown);
    const HWND hidden = reinterpret_cast<HWND>(facility.window());
    const auto side = [&] {
        const auto pixels = icon_pixels(reinterpret_cast<HICON>(facility.icon()));
        return pixels ? pixels->first : 0;
    };
    ASSERT_EQ(side(), 16);

    struct Case {
        const char* what;
        UINT message;
        WPARAM wparam;
        UINT dpi;
        int side;
        bool remade;
    };
    RECT suggested{0, 0, 0, 0};
    const Case cases[] = {
        {"WM_DPICHANGED to 150 %", WM_DPICHANGED, MAKEWPARAM(144, 144), 144, 24, true},
        {"WM_SETTINGCHANGE with nothing changed", WM_SETTINGCHANGE, 0, 144, 24, false},
        {"WM_DISPLAYCHANGE to 125 %", WM_DISPLAYCHANGE, 32, 120, 20, true},
        {"WM_SETTINGCHANGE to 100 %", WM_SETTINGCHANGE, 0, 96, 16, true},
    };
    for (const Case& c : cases) {
        const std::intptr_t before = facility.icon();
        dpi = c.dpi;
        const LPARAM lparam = c.message == WM_DPICHANGED ? reinterpret_cast<LPARAM>(&suggested) : 0;
        SendMessageW(hidden, c.message, c.wparam, lparam);
        EXPECT_EQ(side(), c.side) << c.what;
        EXPECT_EQ(facility.icon() != before, c.remade) << c.what;
        EXPECT_EQ(facility.icon_status().state, ui::tray::IconState::Shown) << c.what;
        EXPECT_EQ(facility.adds(), 1u) << c.what << ": modified in place, not added again";
    }
}

}  // namespace
}  // namespace lattiro
