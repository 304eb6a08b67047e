#include "core/bands.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>

namespace lattiro {
namespace {

constexpr std::int32_t narrow(std::int64_t v) {
    return static_cast<std::int32_t>(v);
}

bool is_wide(const Bands& bands, const Rect& work) {
    return work.w > bands.two_column_max_width;
}

// With no weight at all there is nothing to divide: every band is the whole work area. (The epsilon
// floor alone would still hand the last column nearly the whole width.)
bool no_weights(const Bands& bands) {
    return bands.left == 0 && bands.center == 0 && bands.right == 0;
}

// The weights this work area divides by, or the defaults where those make no sense: one that is
// negative or not a number, or a sum that is not a positive finite number, would put a column at no
// width or far outside the work area.
std::array<float, 3> usable_weights(const Bands& bands, bool wide) {
    const std::array<float, 3> weights =
        wide ? std::array{bands.left, bands.center, bands.right} : std::array{bands.left, bands.right, 0.0f};
    const std::size_t n = wide ? 3 : 2;
    float total = 0.0f;
    bool sensible = true;
    for (std::size_t j = 0; j < n; ++j) {
        sensible = sensible && std::isfinite(weights[j]) && weights[j] >= 0.0f;
        total += weights[j];
    }
    if (sensible && std::isfinite(total) && total > 0.0f) return weights;
    const Bands defaults;
    return wide ? std::array{defaults.left, defaults.center, defaults.right}
                : std::array{defaults.left, defaults.right, 0.0f};
}

}  // namespace

Rect band_rect(const Bands& bands, const Rect& work, std::size_t index) {
    if (no_weights(bands)) return work;
    const bool wide = is_wide(bands, work);
    const std::array<float, 3> weights = usable_weights(bands, wide);
    const std::size_t n = wide ? 3 : 2;
    const std::size_t k = std::min(index, n - 1);

    // Summed in float, in list order; a total that is not positive enough (or NaN) becomes epsilon.
    constexpr float epsilon = std::numeric_limits<float>::epsilon();
    float total = 0.0f;
    for (std::size_t j = 0; j < n; ++j)
        total += weights[j];
    if (!(total >= epsilon)) total = epsilon;

    const std::int64_t m = std::max(bands.margin, 0);
    const std::int64_t g = std::max(bands.gap, 0);
    // Boundary after the first j columns, dividing the whole width; the margin does not enter it.
    const auto boundary = [&](std::size_t j) -> std::int64_t {
        float prefix = 0.0f;
        for (std::size_t i = 0; i < j; ++i)
            prefix += weights[i];
        const double scaled = static_cast<double>(prefix) * static_cast<double>(work.w);
        return saturate_i32(scaled / static_cast<double>(total));
    };

    const std::int64_t left = k == 0 ? work.x + m : work.x + g / 2 + boundary(k);
    // The last column is judged by the index as given, before it is limited.
    const std::int64_t right =
        index >= n - 1 ? std::int64_t{work.x} + work.w - m : work.x + g / 2 + boundary(k + 1) - g;
    if (right - left <= 0) return work;
    const std::int64_t height = work.h - 2 * m;
    if (height <= 0) return work;
    return {narrow(left), narrow(work.y + m), narrow(right - left), narrow(height)};
}

Rect band_target(const Bands& bands, const Rect& work, BandSide side) {
    if (no_weights(bands)) return work;
    if (is_wide(bands, work)) return band_rect(bands, work, static_cast<std::size_t>(side));
    switch (side) {
        case BandSide::Left:
            return band_rect(bands, work, 0);
        case BandSide::Right:
            return band_rect(bands, work, 1);
        case BandSide::Center:
            break;
    }
    const std::int64_t m = std::max(bands.margin, 0);
    const std::int64_t w = work.w - 2 * m;
    const std::int64_t h = work.h - 2 * m;
    if (w <= 0 || h <= 0) return work;
    return {narrow(work.x + m), narrow(work.y + m), narrow(w), narrow(h)};
}

void PrintTo(BandSide side, std::ostream* os) {
    *os << fmt::format("{}", side);
}

}  // namespace lattiro
