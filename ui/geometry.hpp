#pragma once
// Plain values the toolkit lays out and draws with: logical pixels as floats, colours as RGBA floats.

#include <cstdint>
#include <limits>

namespace lattiro::ui {

inline constexpr float kUnbounded = std::numeric_limits<float>::infinity();

struct Size {
    float w = 0;
    float h = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct PointF {
    float x = 0;
    float y = 0;
    friend bool operator==(const PointF&, const PointF&) = default;
};

struct RectF {
    float x = 0;
    float y = 0;
    float w = 0;
    float h = 0;
    friend bool operator==(const RectF&, const RectF&) = default;
};

// Channels from 0 to 1, not premultiplied.
struct Colour {
    float r = 0;
    float g = 0;
    float b = 0;
    float a = 1;
    friend bool operator==(const Colour&, const Colour&) = default;

    static constexpr Colour rgb8(std::uint8_t r, std::uint8_t g, std::uint8_t b, float a = 1.0f) {
        return {r / 255.0f, g / 255.0f, b / 255.0f, a};
    }
};

namespace colours {
inline constexpr Colour kWhite{1, 1, 1, 1};
inline constexpr Colour kBlack{0, 0, 0, 1};
inline constexpr Colour kTransparent{0, 0, 0, 0};
}  // namespace colours

struct Padding {
    float top = 0;
    float right = 0;
    float bottom = 0;
    float left = 0;
    friend bool operator==(const Padding&, const Padding&) = default;

    static constexpr Padding all(float p) { return {p, p, p, p}; }
    static constexpr Padding symmetric(float vertical, float horizontal) {
        return {vertical, horizontal, vertical, horizontal};
    }
    constexpr float horizontal() const { return left + right; }
    constexpr float vertical() const { return top + bottom; }
};

// How much of one axis a widget takes: its content's size, a fixed size, or a share of what is left.
struct Length {
    enum class Kind : std::uint8_t { Natural, Fill, Fixed };
    Kind kind = Kind::Natural;
    float value = 0;  // pixels for Fixed, the share's weight for Fill
    friend bool operator==(const Length&, const Length&) = default;

    static constexpr Length natural() { return {Kind::Natural, 0}; }
    static constexpr Length fill(float portion = 1) { return {Kind::Fill, portion}; }
    static constexpr Length fixed(float pixels) { return {Kind::Fixed, pixels}; }
    constexpr bool is_fill() const { return kind == Kind::Fill; }
};

enum class Align : std::uint8_t { Start, Center, End };

}  // namespace lattiro::ui
