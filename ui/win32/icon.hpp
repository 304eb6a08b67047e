#pragma once
// An icon made from pixels, for windows and for the notification area alike.

#include <windows.h>

#include <cstdint>
#include <span>

namespace lattiro::ui::win32 {

// An icon of `width` x `height` from straight-alpha BGRA rows, top row first; nullptr when the size does
// not match the pixels or the system refuses. The caller destroys it with DestroyIcon.
HICON icon_from_bgra(std::span<const std::uint8_t> bgra, std::int32_t width, std::int32_t height);

}  // namespace lattiro::ui::win32
