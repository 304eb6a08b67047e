#include "ui/window.hpp"

#include <atomic>

namespace lattiro::ui {

WindowId WindowId::unique() {
    static std::atomic<std::uint64_t> next{1};
    return WindowId{next.fetch_add(1, std::memory_order_relaxed)};
}

std::optional<Icon> Icon::from_rgba(std::vector<std::uint8_t> rgba, std::uint32_t width,
                                    std::uint32_t height) {
    if (width == 0 || height == 0) return std::nullopt;
    // Divide rather than multiply: a size whose byte count overflows must not wrap onto the buffer's length.
    if (rgba.size() % 4 != 0 || rgba.size() / 4 / width != height || rgba.size() / 4 % width != 0)
        return std::nullopt;
    Icon icon;
    icon.rgba_ = std::move(rgba);
    icon.width_ = width;
    icon.height_ = height;
    return icon;
}

}  // namespace lattiro::ui
