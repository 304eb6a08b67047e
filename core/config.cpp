#include "core/config.hpp"

#include <algorithm>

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

// The UTF-8 forms of every code point with the Unicode White_Space property. Matching whole encodings keeps
// an overlong or broken sequence from counting as white space.
constexpr std::string_view white_space[] = {
    "\t",           "\n",           "\v",           "\f",           "\r",           " ",
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
    "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
    "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
    "\xE3\x80\x80",
};

std::size_t leading_space(std::string_view text) noexcept {
    for (std::string_view ws : white_space) {
        if (text.starts_with(ws)) return ws.size();
    }
    return 0;
}

std::size_t trailing_space(std::string_view text) noexcept {
    for (std::string_view ws : white_space) {
        if (text.ends_with(ws)) return ws.size();
    }
    return 0;
}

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

std::string_view trim_white_space(std::string_view text) noexcept {
    while (std::size_t n = leading_space(text))
        text.remove_prefix(n);
    while (std::size_t n = trailing_space(text))
        text.remove_suffix(n);
    return text;
}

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
