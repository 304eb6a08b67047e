#pragma once
// The columns of a work area that the band commands put windows into.

#include <cstddef>

#include "core/config.hpp"
#include "core/geom.hpp"

namespace lattiro {

enum class BandSide { Left, Center, Right };

// Where a band command puts a window. On a work area no wider than two_column_max_width only the left
// and right columns exist, and the centre fills the work area less the margin.
Rect band_target(const Bands& bands, const Rect& work, BandSide side);

// Column `index` (0, 1 or 2; larger counts as the last) of the two or three columns. Geometry that
// leaves a column without width or height falls back to the whole work area.
Rect band_rect(const Bands& bands, const Rect& work, std::size_t index);

void PrintTo(BandSide side, std::ostream* os);

}  // namespace lattiro

template <>
struct fmt::formatter<lattiro::BandSide> : lattiro::detail::PlainFormatter {
    auto format(lattiro::BandSide side, format_context& ctx) const {
        const char* name = side == lattiro::BandSide::Left     ? "Left"
                           : side == lattiro::BandSide::Center ? "Center"
                                                               : "Right";
        return fmt::format_to(ctx.out(), "{}", name);
    }
};
