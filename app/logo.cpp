#include "app/logo.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <utility>

#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace lattiro {

namespace {

// PNG colour types (IHDR byte 9).
enum class ColourType : std::uint8_t { Gray = 0, Rgb = 2, Palette = 3, GrayAlpha = 4, Rgba = 6 };

constexpr std::array<std::uint8_t, 8> png_signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// The decoder widens a palette image to RGB without saying so, so the colour type comes from the header.
std::optional<ColourType> ihdr_colour_type(std::span<const std::uint8_t> png) {
    // Signature, then the IHDR chunk: length, "IHDR", width, height, bit depth, colour type.
    constexpr std::size_t type_offset = 8 + 4 + 4 + 4 + 4 + 1;
    if (png.size() <= type_offset) return std::nullopt;
    if (!std::equal(png_signature.begin(), png_signature.end(), png.begin())) return std::nullopt;
    if (std::memcmp(png.data() + 12, "IHDR", 4) != 0) return std::nullopt;
    switch (png[type_offset]) {
        case 0: return ColourType::Gray;
        case 2: return ColourType::Rgb;
        case 3: return ColourType::Palette;
        case 4: return ColourType::GrayAlpha;
        case 6: return ColourType::Rgba;
        default: return std::nullopt;
    }
}

int channels_of(ColourType type) {
    switch (type) {
        case ColourType::Gray: return 1;
        case ColourType::GrayAlpha: return 2;
        case ColourType::Rgb: return 3;
        case ColourType::Rgba:
        case ColourType::Palette: return 4;
    }
    return 4;
}

struct StbFree {
    void operator()(stbi_uc* pixels) const { stbi_image_free(pixels); }
};

struct OverrideSlot {
    std::mutex mutex;
    std::optional<std::span<const std::uint8_t>> bytes;
};

OverrideSlot& override_slot() {
    static OverrideSlot slot;
    return slot;
}

std::span<const std::uint8_t> logo_bytes() {
    OverrideSlot& slot = override_slot();
    std::lock_guard lock(slot.mutex);
    return slot.bytes.value_or(std::span<const std::uint8_t>(logo_png));
}

template <std::size_t Group, class Widen>
std::vector<std::uint8_t> widen(std::span<const std::uint8_t> samples, Widen widen_one) {
    std::vector<std::uint8_t> out;
    out.reserve(samples.size() / Group * 4);
    for (std::size_t i = 0; i + Group <= samples.size(); i += Group) widen_one(samples.data() + i, out);
    return out;
}

}  // namespace

std::vector<std::uint8_t> gray_to_rgba(std::span<const std::uint8_t> gray) {
    return widen<1>(gray, [](const std::uint8_t* s, std::vector<std::uint8_t>& out) {
        out.insert(out.end(), {s[0], s[0], s[0], 0xFF});
    });
}

std::vector<std::uint8_t> rgb_to_rgba(std::span<const std::uint8_t> rgb) {
    return widen<3>(rgb, [](const std::uint8_t* s, std::vector<std::uint8_t>& out) {
        out.insert(out.end(), {s[0], s[1], s[2], 0xFF});
    });
}

std::vector<std::uint8_t> gray_alpha_to_rgba(std::span<const std::uint8_t> gray_alpha) {
    return widen<2>(gray_alpha, [](const std::uint8_t* s, std::vector<std::uint8_t>& out) {
        out.insert(out.end(), {s[0], s[0], s[0], s[1]});
    });
}

std::optional<DecodedImage> decode_png(std::span<const std::uint8_t> png) {
    const std::optional<ColourType> type = ihdr_colour_type(png);
    if (!type || *type == ColourType::Palette) return std::nullopt;
    if (png.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return std::nullopt;

    // Asking for the header's own channel count keeps a tRNS chunk from adding an alpha channel.
    const int channels = channels_of(*type);
    int width = 0, height = 0, in_file = 0;
    std::unique_ptr<stbi_uc, StbFree> pixels(stbi_load_from_memory(
        png.data(), static_cast<int>(png.size()), &width, &height, &in_file, channels));
    if (!pixels || width <= 0 || height <= 0) return std::nullopt;

    const std::size_t w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
    if (w > std::numeric_limits<std::size_t>::max() / h / static_cast<std::size_t>(channels)) return std::nullopt;
    const std::span<const std::uint8_t> samples(pixels.get(), w * h * static_cast<std::size_t>(channels));

    DecodedImage image;
    image.width = static_cast<std::uint32_t>(width);
    image.height = static_cast<std::uint32_t>(height);
    switch (*type) {
        case ColourType::Gray: image.rgba = gray_to_rgba(samples); break;
        case ColourType::Rgb: image.rgba = rgb_to_rgba(samples); break;
        case ColourType::GrayAlpha: image.rgba = gray_alpha_to_rgba(samples); break;
        case ColourType::Rgba: image.rgba.assign(samples.begin(), samples.end()); break;
        case ColourType::Palette: return std::nullopt;
    }
    return image;
}

std::optional<DecodedImage> decode_logo() {
    return decode_png(logo_bytes());
}

std::optional<ui::Icon> logo_window_icon() {
    std::optional<DecodedImage> logo = decode_logo();
    if (!logo) return std::nullopt;
    return ui::Icon::from_rgba(std::move(logo->rgba), logo->width, logo->height);
}

namespace testing {

LogoOverride::LogoOverride(std::span<const std::uint8_t> png) {
    OverrideSlot& slot = override_slot();
    std::lock_guard lock(slot.mutex);
    previous_ = slot.bytes;
    slot.bytes = png;
}

LogoOverride::~LogoOverride() {
    OverrideSlot& slot = override_slot();
    std::lock_guard lock(slot.mutex);
    slot.bytes = previous_;
}

}  // namespace testing

}  // namespace lattiro
