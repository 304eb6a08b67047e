#include "ui/win32/scale.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

namespace lattiro::ui::win32 {

bool maps_to_screen(const WindowSettings& settings) {
    return settings.transparent && !settings.decorations;
}

float window_scale(const WindowSettings& settings, std::uint32_t dpi) {
    if (maps_to_screen(settings) || dpi == 0) return 1.0f;
    return static_cast<float>(dpi) / static_cast<float>(kDefaultDpi);
}

std::int32_t device_length(float logical, float scale) {
    const double v = static_cast<double>(logical) * scale;
    if (!std::isfinite(v) || v <= 0) return 0;
    return static_cast<std::int32_t>(std::lround(std::min(v, 1.0e9)));
}

std::int32_t device_coordinate(float logical, float scale) {
    const double v = static_cast<double>(logical) * scale;
    if (std::isnan(v)) return 0;
    return static_cast<std::int32_t>(std::lround(std::clamp(v, -1.0e9, 1.0e9)));
}

PixelRect frame_rect(Size client, std::uint32_t dpi, const NonClientFrame& margins) {
    const float scale = static_cast<float>(dpi == 0 ? kDefaultDpi : dpi) / static_cast<float>(kDefaultDpi);
    const std::int64_t w = std::int64_t{device_length(client.w, scale)} + margins.left + margins.right;
    const std::int64_t h = std::int64_t{device_length(client.h, scale)} + margins.top + margins.bottom;
    return {0, 0, static_cast<std::int32_t>(std::min<std::int64_t>(w, INT32_MAX)),
            static_cast<std::int32_t>(std::min<std::int64_t>(h, INT32_MAX))};
}

namespace {

// A frame's length along one axis within `room`: cut down to it, but never below `minimum`.
std::int64_t fitted_length(std::int64_t length, std::int64_t room, std::int64_t minimum) {
    return std::max(std::min(length, std::max<std::int64_t>(room, 0)), minimum);
}

// Where a span of `length` starting at `start` lies within [low, high): moved in, its start kept in when
// it is longer than the room.
std::int64_t start_within(std::int64_t low, std::int64_t high, std::int64_t start, std::int64_t length) {
    return std::max(std::min(start, high - length), low);
}

std::int32_t narrowed(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

PixelRect at(std::int64_t left, std::int64_t top, std::int64_t w, std::int64_t h) {
    return {narrowed(left), narrowed(top), narrowed(left + w), narrowed(top + h)};
}

std::int64_t width(const PixelRect& r) {
    return std::int64_t{r.right} - r.left;
}

std::int64_t height(const PixelRect& r) {
    return std::int64_t{r.bottom} - r.top;
}

}  // namespace

PixelRect keep_within(const PixelRect& work, const PixelRect& frame, const PixelRect& minimum) {
    const std::int64_t w = fitted_length(width(frame), width(work), width(minimum));
    const std::int64_t h = fitted_length(height(frame), height(work), height(minimum));
    return at(start_within(work.left, work.right, frame.left, w),
              start_within(work.top, work.bottom, frame.top, h), w, h);
}

PixelRect fit_frame(const PixelRect& work, std::uint32_t dpi, Size wanted, Size minimum,
                    const NonClientFrame& margins) {
    const PixelRect frame = frame_rect(wanted, dpi, margins);
    const std::int64_t w = width(frame);
    const std::int64_t h = height(frame);
    // Centred, then kept within: a frame larger than the area starts at its edge and is cut to it.
    return keep_within(work, at(work.left + (width(work) - w) / 2, work.top + (height(work) - h) / 2, w, h),
                       frame_rect(minimum, dpi, margins));
}

}  // namespace lattiro::ui::win32
