#pragma once
// How a window's logical pixels map to device pixels, and where a framed window fits on its monitor.

#include "ui/win32/scene.hpp"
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

// What a window's frame adds around its client area, in device pixels (as AdjustWindowRectExForDpi
// answers for the window's styles at its DPI).
struct NonClientFrame {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    friend bool operator==(const NonClientFrame&, const NonClientFrame&) = default;
};

// The frame around a client area of `client` logical pixels at `dpi`, its top-left corner at the origin.
PixelRect frame_rect(Size client, std::uint32_t dpi, const NonClientFrame& margins);

// `frame` moved into the work area, and made smaller where it is larger, but never below `minimum` (a frame
// width and height). A frame that still does not fit keeps its top-left corner in the area: the caption
// and the system menu stay within reach.
PixelRect keep_within(const PixelRect& work, const PixelRect& frame, const PixelRect& minimum);

// Where a framed window opens by default: a client area of `wanted` logical pixels at `dpi`, centred in
// the work area, smaller where the frame would not fit, but never below a client of `minimum`.
PixelRect fit_frame(const PixelRect& work, std::uint32_t dpi, Size wanted, Size minimum,
                    const NonClientFrame& margins);

}  // namespace lattiro::ui::win32
