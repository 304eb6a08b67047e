#pragma once
// The platform-free half of canvas painting: what a layered window shows (its scene), what part of it
// changed since the last paint (its damage), and the colour values that end up as pixels.

#include "ui/canvas.hpp"
#include "ui/geometry.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace lattiro::ui::win32 {

// Device pixels, half-open on the right and bottom.
struct PixelRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    friend bool operator==(const PixelRect&, const PixelRect&) = default;

    bool empty() const { return right <= left || bottom <= top; }
    std::int64_t area() const {
        return empty() ? 0 : std::int64_t{right - left} * std::int64_t{bottom - top};
    }
    PixelRect united(const PixelRect& o) const;
    PixelRect intersected(const PixelRect& o) const;
};

// One canvas of a window's view: where the layout put it (logical pixels) and its geometry.
struct Layer {
    RectF rect{};
    std::vector<canvas::Geometry> geometry{};
    friend bool operator==(const Layer&, const Layer&) = default;
};

// Everything a layered window shows: its canvases on a transparent surface of `width` x `height` device
// pixels, logical pixels scaled by `scale`.
struct Scene {
    std::int32_t width = 0;
    std::int32_t height = 0;
    float scale = 1;
    std::vector<Layer> layers{};
    friend bool operator==(const Scene&, const Scene&) = default;
};

// The logical box a text covers once laid out (its ink may reach past it; bounds() allows for that).
using TextBox = std::function<RectF(const canvas::Text&)>;

// The logical area an element may touch, antialiasing included; none for an element that paints nothing.
std::optional<RectF> bounds(const canvas::Geometry& element, const TextBox& text_box);

// Where the box of `text` lies, given its measured size and its alignments around its position.
RectF aligned_box(const canvas::Text& text, Size measured);

// What a paint of `next` over a surface showing `painted` has to redo.
struct Damage {
    enum class Kind : std::uint8_t { None, Part, Full };
    Kind kind = Kind::Full;
    PixelRect rect{};  // with Part: the device pixels to repaint and present
    friend bool operator==(const Damage&, const Damage&) = default;
};

// Elements are compared in paint order: what both lists share at their start and at their end is painted
// the same way over the same pixels, so only the bounds of the differing middle need repainting. A change
// of size, scale or canvas placement, or a damage that covers most of the surface, is a full repaint.
Damage damage(const Scene& painted, const Scene& next, const TextBox& text_box);

// The device pixels a logical rectangle of a layer touches, clipped to the layer and the surface.
PixelRect to_pixels(const RectF& logical, const Layer& layer, const Scene& scene);

// The logical rectangle of a layer that covers the device pixels `pixels`.
RectF to_logical(const PixelRect& pixels, const Layer& layer, float scale);

// Every channel in 0..1, NaN as 0, so no hand-edited value can paint garbage.
Colour clamped(Colour colour);

// A colour as the bytes of a premultiplied 32-bit BGRA pixel, after clamping.
struct Bgra {
    std::uint8_t b = 0;
    std::uint8_t g = 0;
    std::uint8_t r = 0;
    std::uint8_t a = 0;
    friend bool operator==(const Bgra&, const Bgra&) = default;
};
Bgra premultiplied(Colour colour);

// A straight-alpha RGBA image resampled (by area averaging) into a square of `side` pixels as straight
// BGRA rows, top row first, the image kept in proportion and centred on a transparent background.
std::vector<std::uint8_t> icon_bgra(const std::vector<std::uint8_t>& rgba, std::uint32_t width,
                                    std::uint32_t height, std::uint32_t side);

}  // namespace lattiro::ui::win32
