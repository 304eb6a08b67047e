#include "ui/win32/scale.hpp"

#include <algorithm>
#include <cmath>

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

}  // namespace lattiro::ui::win32
