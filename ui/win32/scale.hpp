#pragma once
// How a window's logical pixels map to device pixels.

#include "ui/window.hpp"

#include <cstdint>

namespace lattiro::ui::win32 {

inline constexpr std::uint32_t kDefaultDpi = 96;

// A transparent undecorated window draws over what is on the screen (an overlay over a work area whose
// rectangles come from the system in device pixels), so its pixels are the screen's at every DPI. Every
// other window is sized and laid out in logical pixels scaled by its monitor's DPI.
bool maps_to_screen(const WindowSettings& settings);

// Device pixels per logical pixel of a window with these settings on a monitor of `dpi`.
float window_scale(const WindowSettings& settings, std::uint32_t dpi);

// A logical length in whole device pixels (rounded; NaN, infinite and negative lengths as 0).
std::int32_t device_length(float logical, float scale);
// A logical coordinate in device pixels (rounded; NaN as 0, kept within 32 bits).
std::int32_t device_coordinate(float logical, float scale);

}  // namespace lattiro::ui::win32
