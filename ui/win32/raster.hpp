#pragma once
// Axis-aligned rectangles straight into premultiplied 32-bit BGRA pixels, antialiased by exact area
// coverage. A canvas is made of such rectangles, and drawing them here costs a fraction of a present
// (under Wine Direct2D's per-draw overhead made a repaint many times the cost of showing it); text
// goes to the backend's text painter in its place in the paint order.

#include "ui/win32/scene.hpp"

#include <cstdint>
#include <functional>
#include <optional>

namespace lattiro::ui::win32 {

// Pixels 0xAARRGGBB (premultiplied), `stride` pixels from one row to the next, top row first.
struct PixelBuffer {
    std::uint32_t* bits = nullptr;
    std::int32_t stride = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// The rows of a 32-bit DIB top row first, learnt from where a pixel of colour `mark` (0x00RRGGBB) set
// through its DC at the top-left corner landed: `stored` is the DIB's memory as it lies, its first stored
// row at `bits`. The DIB's own header is not asked, since a platform may report there an orientation it
// does not store. None when the mark is in neither the first nor the last stored row's first pixel.
std::optional<PixelBuffer> rows_by_mark(const PixelBuffer& stored, std::uint32_t mark);

// Draws one text of a layer, clipped to `clip` (device pixels), over what is in the buffer.
using TextPainter =
    std::function<void(const canvas::Text& text, const Layer& layer, float scale, const PixelRect& clip)>;

// The device pixels `target` of the scene: cleared to transparent, then every element that reaches into
// them drawn again in order, each clipped to its canvas. Without antialiasing every edge snaps to the
// nearest pixel boundary.
void paint_scene(PixelBuffer& buffer, const PixelRect& target, const Scene& scene, const TextBox& text_box,
                 const TextPainter& text, bool antialias = true);

// Source-over of one premultiplied 0xAARRGGBB pixel onto another.
std::uint32_t over_pixel(std::uint32_t top, std::uint32_t below);

// Ink drawn white on black (one channel of each 0x00RRGGBB pixel read as its coverage), composed in
// `colour` over the buffer with its top-left pixel at (left, top), inside `clip`. `ink.stride` may be
// negative for rows stored bottom-up.
void cover_pixels(PixelBuffer& buffer, const PixelRect& clip, std::int32_t left, std::int32_t top,
                  const PixelBuffer& ink, Colour colour);

// A rectangle in device pixels (x0 < x1, y0 < y1) filled with a colour at full coverage, composed over
// the buffer inside `clip`.
void fill_pixels(PixelBuffer& buffer, const PixelRect& clip, double x0, double y0, double x1, double y1,
                 Colour colour);
// The outline of such a rectangle, `width` wide and centred on its edges.
void stroke_pixels(PixelBuffer& buffer, const PixelRect& clip, double x0, double y0, double x1, double y1,
                   double width, Colour colour);

}  // namespace lattiro::ui::win32
