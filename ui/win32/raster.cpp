#include "ui/win32/raster.hpp"

#include <algorithm>
#include <array>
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

// The colour at one coverage, ready to be composed over many pixels: coverage is quantized to 1/256
// and applied to the premultiplied bytes before the source-over.
struct Source {
    std::uint32_t pixel = 0;  // the scaled colour, 0xAARRGGBB
    std::uint32_t keep = 0;   // 255 - its alpha: how much of the pixel below stays
    bool none = true;         // no coverage: nothing to compose
};

inline Source source_of(const Premultiplied& c, double cov) {
    const auto c256 = static_cast<std::uint32_t>(cov * 256.0 + 0.5);
    if (c256 == 0) return {};
    std::uint32_t sb = c.b, sg = c.g, sr = c.r, sa = c.a;
    if (c256 < 256) {
        sb = (sb * c256 + 128) >> 8;
        sg = (sg * c256 + 128) >> 8;
        sr = (sr * c256 + 128) >> 8;
        sa = (sa * c256 + 128) >> 8;
    }
    return {(sa << 24) | (sr << 16) | (sg << 8) | sb, 255 - sa, false};
}

// Every channel of `p` times `keep` / 255, rounded as div255 does, two channels per multiply: each
// 16-bit lane holds at most 255 * 255 + 255, so no lane carries into the next.
inline std::uint32_t kept(std::uint32_t p, std::uint32_t keep) {
    std::uint32_t rb = (p & 0x00ff00ffu) * keep + 0x00800080u;
    std::uint32_t ag = ((p >> 8) & 0x00ff00ffu) * keep + 0x00800080u;
    rb = ((rb + ((rb >> 8) & 0x00ff00ffu)) >> 8) & 0x00ff00ffu;
    ag = ((ag + ((ag >> 8) & 0x00ff00ffu)) >> 8) & 0x00ff00ffu;
    return rb | (ag << 8);
}

// Source-over of `s` onto `n` pixels. A premultiplied channel never exceeds its alpha, so the source's
// channel plus what is kept below stays within a byte and the sum of whole pixels is exact.
inline void compose_run(std::uint32_t* p, std::int32_t n, const Source& s) {
    if (s.none) return;
    if (s.keep == 0) {
        std::fill(p, p + n, s.pixel);
        return;
    }
    for (std::int32_t i = 0; i < n; ++i)
        p[i] = s.pixel + kept(p[i], s.keep);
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

std::optional<PixelBuffer> rows_by_mark(const PixelBuffer& stored, std::uint32_t mark) {
    if (!stored.bits || stored.width <= 0 || stored.height <= 0) return std::nullopt;
    const std::int32_t last = stored.height - 1;
    auto marked = [&](std::int32_t row) {
        return (stored.bits[static_cast<std::ptrdiff_t>(row) * stored.stride] & 0x00ffffffu) == mark;
    };
    const bool in_first = marked(0);
    const bool in_last = last > 0 && marked(last);
    if (in_first && !in_last) return stored;
    if (in_last && !in_first)
        return PixelBuffer{stored.bits + static_cast<std::ptrdiff_t>(last) * stored.stride, -stored.stride,
                           stored.width, stored.height};
    return std::nullopt;
}

void cover_pixels(PixelBuffer& buffer, const PixelRect& clip, std::int32_t left, std::int32_t top,
                  const PixelBuffer& ink, Colour colour) {
    const PixelRect r =
        PixelRect{left, top, left + ink.width, top + ink.height}.intersected(clip).intersected(
            {0, 0, buffer.width, buffer.height});
    if (r.empty()) return;
    const Premultiplied c = premultiply(colour);
    for (std::int32_t y = r.top; y < r.bottom; ++y) {
        const std::uint32_t* src = ink.bits + static_cast<std::ptrdiff_t>(y - top) * ink.stride;
        std::uint32_t* dst = buffer.bits + static_cast<std::ptrdiff_t>(y) * buffer.stride;
        for (std::int32_t x = r.left; x < r.right; ++x) {
            // Grey ink has R = G = B; green stands for all three.
            const std::uint32_t cov = (src[x - left] >> 8) & 0xffu;
            if (cov == 0) continue;
            const std::uint32_t sa = div255(c.a * cov);
            const std::uint32_t s =
                (sa << 24) | (div255(c.r * cov) << 16) | (div255(c.g * cov) << 8) | div255(c.b * cov);
            dst[x] = s + kept(dst[x], 255 - sa);
        }
    }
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

// Pixels of one axis over which the coverage of [a, b) and of an inner [c, d) stay the same.
struct Run {
    std::int32_t first = 0;
    std::int32_t end = 0;
    double outer = 0;
    double inner = 0;
};

// Coverage changes only at the pixels holding an edge: a pixel past floor(e) + 1 and before the next
// edge's floor is wholly in or wholly out (its coverage is exactly 1 or 0), so the axis splits into at
// most nine runs, each with the coverage of its first pixel. Without `inner` its coverage is 0.
std::size_t runs_of(Span span, double a, double b, double c, double d, bool inner, std::array<Run, 9>& out) {
    std::array<std::int32_t, 10> cuts{};
    std::size_t n = 0;
    auto cut = [&](double v) {
        cuts[n++] = static_cast<std::int32_t>(std::clamp<double>(v, span.first, span.end));
    };
    cut(span.first);
    cut(span.end);
    const std::array<double, 4> edges{a, b, c, d};
    for (std::size_t i = 0; i < (inner ? 4u : 2u); ++i) {
        cut(std::floor(edges[i]));
        cut(std::floor(edges[i]) + 1);
    }
    std::sort(cuts.begin(), cuts.begin() + static_cast<std::ptrdiff_t>(n));
    std::size_t runs = 0;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        if (cuts[i] == cuts[i + 1]) continue;
        const std::int32_t p = cuts[i];
        out[runs++] = {p, cuts[i + 1], coverage(p, a, b), inner ? coverage(p, c, d) : 0.0};
    }
    return runs;
}

// Composes the colour over the pixels of [ox0, ox1) x [oy0, oy1) less those of [ix0, ix1) x [iy0, iy1)
// (none without `inner`), each at its exact area coverage, one constant source per block of runs.
void cover(PixelBuffer& buffer, const PixelRect& clip, double ox0, double oy0, double ox1, double oy1,
           double ix0, double iy0, double ix1, double iy1, bool inner, Colour colour) {
    const Premultiplied c = premultiply(colour);
    if (c.a == 0) return;
    std::array<Run, 9> rows{}, cols{};
    const std::size_t nr =
        runs_of(pixels_of(oy0, oy1, clip.top, clip.bottom), oy0, oy1, iy0, iy1, inner, rows);
    const std::size_t nc =
        runs_of(pixels_of(ox0, ox1, clip.left, clip.right), ox0, ox1, ix0, ix1, inner, cols);
    for (std::size_t i = 0; i < nr; ++i) {
        const Run& r = rows[i];
        for (std::size_t j = 0; j < nc; ++j) {
            const Run& k = cols[j];
            const Source s = source_of(c, r.outer * k.outer - r.inner * k.inner);
            if (s.none) continue;
            for (std::int32_t y = r.first; y < r.end; ++y)
                compose_run(buffer.bits + static_cast<std::ptrdiff_t>(y) * buffer.stride + k.first,
                            k.end - k.first, s);
        }
    }
}

}  // namespace

void fill_pixels(PixelBuffer& buffer, const PixelRect& clip_rect, double x0, double y0, double x1, double y1,
                 Colour colour) {
    if (!finite(x0, y0, x1, y1)) return;
    if (x1 < x0) std::swap(x0, x1);
    if (y1 < y0) std::swap(y0, y1);
    cover(buffer, clip_of(buffer, clip_rect), x0, y0, x1, y1, 0, 0, 0, 0, false, colour);
}

void stroke_pixels(PixelBuffer& buffer, const PixelRect& clip_rect, double x0, double y0, double x1,
                   double y1, double width, Colour colour) {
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
    cover(buffer, clip_of(buffer, clip_rect), ox0, oy0, ox1, oy1, ix0, iy0, ix1, iy1, true, colour);
}

void paint_scene(PixelBuffer& buffer, const PixelRect& target_rect, const Scene& scene,
                 const TextBox& text_box, const TextPainter& text, bool antialias) {
    const PixelRect target = target_rect.intersected({0, 0, buffer.width, buffer.height});
    if (target.empty()) return;
    for (std::int32_t y = target.top; y < target.bottom; ++y) {
        std::uint32_t* row = buffer.bits + static_cast<std::ptrdiff_t>(y) * buffer.stride;
        std::fill(row + target.left, row + target.right, 0u);
    }
    const double s = scene.scale > 0 ? scene.scale : 1.0;
    for (const Layer& layer : scene.layers) {
        const PixelRect clip =
            to_pixels({0, 0, layer.rect.w, layer.rect.h}, layer, scene).intersected(target);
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
                                      dy(e.rect.y + e.rect.h),
                                      antialias ? e.width * s : std::max(1.0, std::round(e.width * s)),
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
