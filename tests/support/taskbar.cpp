#include "tests/support/taskbar.hpp"

#include <algorithm>
#include <climits>

namespace lattiro::wine_support {

std::optional<POINT> find_tray_icon() {
    HWND taskbar = FindWindowW(L"Shell_TrayWnd", nullptr);
    if (!taskbar) return std::nullopt;
    RECT bar{};
    GetWindowRect(taskbar, &bar);
    HDC screen = GetDC(nullptr);
    LONG left = LONG_MAX, top = LONG_MAX, right = -1, bottom = -1;
    for (LONG y = bar.top; y < bar.bottom; ++y) {
        for (LONG x = bar.left; x < bar.right; ++x) {
            if (GetPixel(screen, x, y) != RGB(0x4d, 0x4d, 0x4d)) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    ReleaseDC(nullptr, screen);
    if (right < 0) return std::nullopt;
    return POINT{(left + right) / 2, (top + bottom) / 2};
}

}  // namespace lattiro::wine_support
