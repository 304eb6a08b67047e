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

}  // namespace
}  // namespace lattiro
