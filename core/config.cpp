#include "core/config.hpp"

#include <algorithm>

#include "core/text.hpp"

namespace lattiro {

ZoneLayout default_zone_layout() {
    // Named "thirds" but 25/50/25, unlike the equal-thirds preset; both are stored as they are.
    return ZoneLayout{
        .name = "thirds",
        .zones = {{0.0f, 0.0f, 0.25f, 1.0f}, {0.25f, 0.0f, 0.5f, 1.0f}, {0.75f, 0.0f, 0.25f, 1.0f}},
        .gap = 8,
        .margin = 8,
    };
}

Config default_config() {
    return Config{};
}

Bindings default_bindings() {
    return Bindings{};
}

OverlayStyle default_overlay_style() {
    return OverlayStyle{};
}

Config clone_config(const Config& config) {
    return config;
}

namespace {

int hex_digit(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One colour channel: two hex digits, or '+' and one.
int channel(char first, char second) noexcept {
    int low = hex_digit(second);
    if (low < 0) return -1;
    if (first == '+') return low;
    int high = hex_digit(first);
    if (high < 0) return -1;
    return high * 16 + low;
}

bool contains(const std::vector<std::string>& list, std::string_view token) noexcept {
    return std::any_of(list.begin(), list.end(), [token](const std::string& item) { return item == token; });
}

}  // namespace

Colour parse_colour(std::string_view text, Colour fallback) noexcept {
    const Colour otherwise = fallback & 0xFFFFFFu;
    text = trim_white_space(text);
    text.remove_prefix(std::min(text.find_first_not_of('#'), text.size()));
    if (text.size() != 6) return otherwise;
    // A non-ASCII byte fails hex_digit too, so no multi-byte character is ever read as a digit.
    const int red = channel(text[0], text[1]);
    const int green = channel(text[2], text[3]);
    const int blue = channel(text[4], text[5]);
    if (red < 0 || green < 0 || blue < 0) return otherwise;
    return static_cast<Colour>(red) | static_cast<Colour>(green) << 8 | static_cast<Colour>(blue) << 16;
}

std::optional<DragMode> classify_trigger(const Bindings& bindings, std::string_view token) noexcept {
    if (contains(bindings.resize, token)) return DragMode::Resize;
    if (contains(bindings.move_, token)) return DragMode::Move;
    return std::nullopt;
}

bool is_alt_layout_trigger(const Bindings& bindings, std::string_view token) noexcept {
    return contains(bindings.alt_layout, token);
}

}  // namespace lattiro
