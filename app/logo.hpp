#pragma once
// The logo: a PNG of our own compiled into the program (scripts/make-logo writes it), and its decoding into
// the straight 8-bit RGBA pixels that icons are made from. Decoded afresh by each caller, never cached.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "ui/window.hpp"

namespace lattiro {

// 64 x 64, 8-bit RGBA, one IDAT chunk, every pixel opaque.
extern const std::array<std::uint8_t, 348> logo_png;

struct DecodedImage {
    std::vector<std::uint8_t> rgba;  // width x height pixels, rows top to bottom, no padding
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const DecodedImage&, const DecodedImage&) = default;
};

// Any PNG the decoder reads, widened to RGBA; none for a damaged or palette image. Logs nothing.
std::optional<DecodedImage> decode_png(std::span<const std::uint8_t> png);
// decode_png of the embedded logo.
std::optional<DecodedImage> decode_logo();
// The logo as a window icon; none when it cannot be decoded or made into an icon.
std::optional<ui::Icon> logo_window_icon();

// Each sample is one byte. Bytes left over after the last whole group are ignored.
std::vector<std::uint8_t> gray_to_rgba(std::span<const std::uint8_t> gray);
std::vector<std::uint8_t> rgb_to_rgba(std::span<const std::uint8_t> rgb);
std::vector<std::uint8_t> gray_alpha_to_rgba(std::span<const std::uint8_t> gray_alpha);

namespace testing {
// While it lives, decode_logo reads `png` instead of the embedded bytes, which must outlive it. Only for
// tests, which use it to make the logo unusable.
class LogoOverride {
  public:
    explicit LogoOverride(std::span<const std::uint8_t> png);
    ~LogoOverride();
    LogoOverride(const LogoOverride&) = delete;
    LogoOverride& operator=(const LogoOverride&) = delete;

  private:
    std::optional<std::span<const std::uint8_t>> previous_;
};
}  // namespace testing

}  // namespace lattiro
