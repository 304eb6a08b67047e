#include "ui/tray.hpp"

#include <string>

namespace lattiro::ui::tray {

MenuItem Facility::menu_item(std::string text, bool enabled, std::optional<Accelerator> accelerator) {
    return MenuItem{MenuId{std::to_string(next_id())}, std::move(text), enabled, std::move(accelerator)};
}

Separator Facility::separator() {
    return Separator{MenuId{std::to_string(next_id())}};
}

bool rgba_fits(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0 || rgba.size() % 4 != 0) return false;
    const std::size_t pixels = rgba.size() / 4;
    return pixels % width == 0 && pixels / width == height;
}

}  // namespace lattiro::ui::tray
