#include "ui/win32/raster.hpp"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <variant>

namespace lattiro::ui::win32 {

namespace {

// How much of the pixel [p, p + 1) the span [a, b) covers.
inline double coverage(std::int32_t p, double a, double b) {
    const double lo = std::max<double>(p, a);
    const double hi = std::min<double>(p + 1.0, b);
    return hi > lo ? hi - lo : 0.0;
}

// A colour's premultiplied bytes, composed with integer arithmetic: a full repaint of a 4K overlay
// touches millions of pixels.
struct Premultiplied {
    std::uint32_t b, g, r, a;
};

Premultiplied premultiply(Colour colour) {
    const Bgra p = premultiplied(colour);
    return {p.b, p.g, p.r, p.a};
}

// x / 255, rounded, for x up to 255 * 255.
inline std::uint32_t div255(std::uint32_t x) {
    x += 128;
    return (x + (x >> 8)) >> 8;
}

// Source-over of the colour at `cov` coverage onto one pixel.
inline void blend(std::uint32_t& pixel, const Premultiplied& c, double cov) {
    const auto c256 = static_cast<std::uint32_t>(cov * 256.0 + 0.5);
    if (c256 == 0) return;
    std::uint32_t sb = c.b, sg = c.g, sr = c.r, sa = c.a;
    if (c256 < 256) {
        sb = (sb * c256 + 128) >> 8;
        sg = (sg * c256 + 128) >> 8;
        sr = (sr * c256 + 128) >> 8;
        sa = (sa * c256 + 128) >> 8;
    }
    if (sa == 255) {
        pixel = (sa << 24) | (sr << 16) | (sg << 8) | sb;
        return;
    }
    const std::uint32_t keep = 255 - sa;
    const std::uint32_t p = pixel;
    pixel = ((sa + div255(((p >> 24) & 0xffu) * keep)) << 24) | ((sr + div255(((p >> 16) & 0xffu) * keep)) << 16) |
            ((sg + div255(((p >> 8) & 0xffu) * keep)) << 8) | (sb + div255((p & 0xffu) * keep));
}

}  // namespace

std::uint32_t over_pixel(std::uint32_t top, std::uint32_t below) {
    const std::uint32_t ta = top >> 24;
    if (ta == 255) return top;
    if (ta == 0 && top == 0) return below;
    const std::uint32_t keep = 255 - ta;
    auto ch = [&](int shift) {
        return (((top >> shift) & 0xffu) + div255(((below >> shift) & 0xffu) * keep)) << shift;
    };
    return ch(24) | ch(16) | ch(8) | ch(0);
}

namespace {

struct Span {
    std::int32_t first = 0;
    std::int32_t end = 0;
};

// The pixels [a, b) touches, within [lo, hi).
Span pixels_of(double a, double b, std::int32_t lo, std::int32_t hi) {
    const double first = std::floor(std::max<double>(a, lo));
    const double end = std::ceil(std::min<double>(b, hi));
    if (!(end > first)) return {0, 0};
    return {static_cast<std::int32_t>(first), static_cast<std::int32_t>(end)};
}

PixelRect clip_of(const PixelBuffer& buffer, const PixelRect& clip) {
    return clip.intersected({0, 0, buffer.width, buffer.height});
}

bool finite(double a, double b, double c, double d) {
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
}

}  // namespace

void fill_pixels(PixelBuffer& buffer, const PixelRect& clip_rect, double x0, double y0, double x1, double y1,
                 Colour colour) {
    if (!finite(x0, y0, x1, y1)) return;
    if (x1 < x0) std::swap(x0, x1);
    if (y1 < y0) std::swap(y0, y1);
    const PixelRect clip = clip_of(buffer, clip_rect);
    const Span rows = pixels_of(y0, y1, clip.top, clip.bottom);
    const Span cols = pixels_of(x0, x1, clip.left, clip.right);
    const Premultiplied c = premultiply(colour);
    if (c.a == 0) return;
    for (std::int32_t y = rows.first; y < rows.end; ++y) {
        const double cy = coverage(y, y0, y1);
        std::uint32_t* row = buffer.bits + static_cast<std::ptrdiff_t>(y) * buffer.stride;
        for (std::int32_t x = cols.first; x < cols.end; ++x)
            blend(row[x], c, cy * coverage(x, x0, x1));
    }
}

void stroke_pixels(PixelBuffer& buffer, const PixelRect& clip_rect, double x0, double y0, double x1, double y1,
                   double width, Colour colour) {
    if (!finite(x0, y0, x1, y1) || !std::isfinite(width) || !(width > 0)) return;
    if (x1 < x0) std::swap(x0, x1);
    if (y1 < y0) std::swap(y0, y1);
    const double half = width / 2;
    const double ox0 = x0 - half, oy0 = y0 - half, ox1 = x1 + half, oy1 = y1 + half;
    const double ix0 = x0 + half, iy0 = y0 + half, ix1 = x1 - half, iy1 = y1 - half;
    if (!(ix1 > ix0) || !(iy1 > iy0)) {
        fill_pixels(buffer, clip_rect, ox0, oy0, ox1, oy1, colour);
        return;
    }
    const PixelRect clip = clip_of(buffer, clip_rect);
    const Premultiplied c = premultiply(colour);
    if (c.a == 0) return;
    const Span rows = pixels_of(oy0, oy1, clip.top, clip.bottom);
    const Span cols = pixels_of(ox0, ox1, clip.left, clip.right);
    // Columns wholly inside the inner box are not touched on rows wholly inside it.
    const Span left = pixels_of(ox0, ix0, clip.left, clip.right);
    const Span right = pixels_of(ix1, ox1, clip.left, clip.right);
    for (std::int32_t y = rows.first; y < rows.end; ++y) {
        const double cy_outer = coverage(y, oy0, oy1);
        const double cy_inner = coverage(y, iy0, iy1);
        std::uint32_t* row = buffer.bits + static_cast<std::ptrdiff_t>(y) * buffer.stride;
        auto pixel = [&](std::int32_t x) {
            blend(row[x], c, cy_outer * coverage(x, ox0, ox1) - cy_inner * coverage(x, ix0, ix1));
        };
        if (cy_inner >= 1.0 && cy_outer >= 1.0) {
            for (std::int32_t x = left.first; x < left.end; ++x)
                pixel(x);
            for (std::int32_t x = std::max(right.first, left.end); x < right.end; ++x)
                pixel(x);
        } else {
            for (std::int32_t x = cols.first; x < cols.end; ++x)
                pixel(x);
        }
    }
}

void paint_scene(PixelBuffer& buffer, const PixelRect& target_rect, const Scene& scene, const TextBox& text_box,
                 const TextPainter& text, bool antialias) {
    const PixelRect target = target_rect.intersected({0, 0, buffer.width, buffer.height});
    if (target.empty()) return;
    for (std::int32_t y = target.top; y < target.bottom; ++y) {
        std::uint32_t* row = buffer.bits + static_cast<std::ptrdiff_t>(y) * buffer.stride;
        std::fill(row + target.left, row + target.right, 0u);
    }
    const double s = scene.scale > 0 ? scene.scale : 1.0;
    for (const Layer& layer : scene.layers) {
        const PixelRect clip = to_pixels({0, 0, layer.rect.w, layer.rect.h}, layer, scene).intersected(target);
        if (clip.empty()) continue;
        const RectF visible = to_logical(clip, layer, static_cast<float>(s));
        auto snap = [&](double v) { return antialias ? v : std::round(v); };
        auto dx = [&](double x) { return snap((layer.rect.x + x) * s); };
        auto dy = [&](double y) { return snap((layer.rect.y + y) * s); };
        for (const canvas::Geometry& element : layer.geometry) {
            const auto reach = bounds(element, text_box);
            if (!reach || reach->x >= visible.x + visible.w || visible.x >= reach->x + reach->w ||
                reach->y >= visible.y + visible.h || visible.y >= reach->y + reach->h)
                continue;
            std::visit(
                [&](const auto& e) {
                    using E = std::remove_cvref_t<decltype(e)>;
                    if constexpr (std::same_as<E, canvas::Fill>) {
                        fill_pixels(buffer, clip, dx(e.rect.x), dy(e.rect.y), dx(e.rect.x + e.rect.w),
                                    dy(e.rect.y + e.rect.h), e.colour);
                    } else if constexpr (std::same_as<E, canvas::Stroke>) {
                        stroke_pixels(buffer, clip, dx(e.rect.x), dy(e.rect.y), dx(e.rect.x + e.rect.w),
                                      dy(e.rect.y + e.rect.h), antialias ? e.width * s : std::max(1.0, std::round(e.width * s)),
                                      e.colour);
                    } else if (text) {
                        text(e, layer, static_cast<float>(s), clip);
                    }
                },
                element);
        }
    }
}

}  // namespace lattiro::ui::win32
