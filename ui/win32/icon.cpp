#include "ui/win32/icon.hpp"

#include <algorithm>
#include <cstddef>

namespace lattiro::ui::win32 {

HICON icon_from_bgra(std::span<const std::uint8_t> bgra, std::int32_t width, std::int32_t height) {
    if (width <= 0 || height <= 0 || width > 0x7FFF || height > 0x7FFF) return nullptr;
    const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    if (bgra.size() != bytes) return nullptr;

    BITMAPV5HEADER header{};
    header.bV5Size = sizeof header;
    header.bV5Width = width;
    header.bV5Height = -height;  // top row first
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HBITMAP colour =
        CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    if (!colour) return nullptr;
    HICON icon = nullptr;
    if (bits) {
        std::copy(bgra.begin(), bgra.end(), static_cast<std::uint8_t*>(bits));
        // The alpha channel decides; the mask only has to exist.
        if (HBITMAP mask = CreateBitmap(width, height, 1, 1, nullptr)) {
            ICONINFO info{TRUE, 0, 0, mask, colour};
            icon = CreateIconIndirect(&info);
            DeleteObject(mask);
        }
    }
    DeleteObject(colour);
    return icon;
}

}  // namespace lattiro::ui::win32
