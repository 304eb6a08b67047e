#pragma once
// What the X server shows: a screenshot of the root window taken with ImageMagick's import, which Wine
// starts as a Unix program. Xvfb has no compositor, so a layered pixel shows as its premultiplied
// colour over black.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace lattiro::ui::win32::test {

struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
    std::array<int, 3> at(int x, int y) const {
        const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
        return {p[0], p[1], p[2]};
    }
};

std::optional<Screenshot> screenshot();

}  // namespace lattiro::ui::win32::test
