#include "ui/win32/scene.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

namespace lattiro::ui::win32 {

namespace {

bool finite(const RectF& r) {
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.w) && std::isfinite(r.h);
}

// A rectangle with a negative extent covers the same area as its mirror.
RectF normalised(RectF r) {
    if (r.w < 0) {
        r.x += r.w;
        r.w = -r.w;
    }
    if (r.h < 0) {
        r.y += r.h;
        r.h = -r.h;
    }
    return r;
}

RectF inflated(RectF r, float by) {
    return {r.x - by, r.y - by, r.w + 2 * by, r.h + 2 * by};
}

// Antialiasing reaches one device pixel past an edge; one logical pixel is at least that at scale >= 1.
constexpr float kAntialiasMargin = 1.0f;

std::int32_t clamp_to_int(double v) {
    return static_cast<std::int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

PixelRect layer_pixels(const Layer& layer, const Scene& scene) {
    const PixelRect surface{0, 0, scene.width, scene.height};
    const double s = scene.scale;
    const PixelRect own{clamp_to_int(std::floor(layer.rect.x * s)), clamp_to_int(std::floor(layer.rect.y * s)),
                        clamp_to_int(std::ceil((layer.rect.x + layer.rect.w) * s)),
                        clamp_to_int(std::ceil((layer.rect.y + layer.rect.h) * s))};
    return own.intersected(surface);
}

float unit(float v) {
    if (std::isnan(v)) return 0;
    return std::clamp(v, 0.0f, 1.0f);
}

std::uint8_t byte(float unit_value) {
    return static_cast<std::uint8_t>(std::lround(unit_value * 255.0f));
}

}  // namespace

PixelRect PixelRect::united(const PixelRect& o) const {
    if (empty()) return o;
    if (o.empty()) return *this;
    return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right), std::max(bottom, o.bottom)};
}

PixelRect PixelRect::intersected(const PixelRect& o) const {
    PixelRect r{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
                std::min(bottom, o.bottom)};
    if (r.empty()) return {};
    return r;
}

RectF aligned_box(const canvas::Text& text, Size measured) {
    auto start = [](float anchor, float extent, Align align) {
        switch (align) {
            case Align::Start:
                return anchor;
            case Align::Center:
                return anchor - extent / 2;
            case Align::End:
                return anchor - extent;
        }
        return anchor;
    };
    return {start(text.position.x, measured.w, text.horizontal), start(text.position.y, measured.h, text.vertical),
            measured.w, measured.h};
}

std::optional<RectF> bounds(const canvas::Geometry& element, const TextBox& text_box) {
    return std::visit(
        [&](const auto& e) -> std::optional<RectF> {
            using E = std::remove_cvref_t<decltype(e)>;
            if constexpr (std::same_as<E, canvas::Fill>) {
                if (!finite(e.rect)) return std::nullopt;
                return inflated(normalised(e.rect), kAntialiasMargin);
            } else if constexpr (std::same_as<E, canvas::Stroke>) {
                if (!finite(e.rect) || !(e.width > 0) || !std::isfinite(e.width)) return std::nullopt;
                return inflated(normalised(e.rect), e.width / 2 + kAntialiasMargin);
            } else {
                if (e.content.empty() || !text_box) return std::nullopt;
                const RectF box = text_box(e);
                if (!finite(box)) return std::nullopt;
                // Glyph ink may overhang its layout box (accents, descenders, italics).
                return inflated(normalised(box), e.size * 0.5f + kAntialiasMargin);
            }
        },
        element);
}

PixelRect to_pixels(const RectF& logical, const Layer& layer, const Scene& scene) {
    const double s = scene.scale;
    const PixelRect r{clamp_to_int(std::floor((layer.rect.x + logical.x) * s)),
                      clamp_to_int(std::floor((layer.rect.y + logical.y) * s)),
                      clamp_to_int(std::ceil((layer.rect.x + logical.x + logical.w) * s)),
                      clamp_to_int(std::ceil((layer.rect.y + logical.y + logical.h) * s))};
    return r.intersected(layer_pixels(layer, scene));
}

RectF to_logical(const PixelRect& pixels, const Layer& layer, float scale) {
    const float s = scale > 0 ? scale : 1;
    return {pixels.left / s - layer.rect.x, pixels.top / s - layer.rect.y,
            static_cast<float>(pixels.right - pixels.left) / s, static_cast<float>(pixels.bottom - pixels.top) / s};
}

Damage damage(const Scene& painted, const Scene& next, const TextBox& text_box) {
    if (painted.width != next.width || painted.height != next.height || painted.scale != next.scale ||
        painted.layers.size() != next.layers.size()) {
        return {Damage::Kind::Full, {0, 0, next.width, next.height}};
    }
    PixelRect total{};
    for (std::size_t i = 0; i < next.layers.size(); ++i) {
        const Layer& old_layer = painted.layers[i];
        const Layer& new_layer = next.layers[i];
        if (!(old_layer.rect == new_layer.rect)) return {Damage::Kind::Full, {0, 0, next.width, next.height}};
        const auto& a = old_layer.geometry;
        const auto& b = new_layer.geometry;
        const std::size_t shorter = std::min(a.size(), b.size());
        std::size_t prefix = 0;
        while (prefix < shorter && a[prefix] == b[prefix])
            ++prefix;
        std::size_t suffix = 0;
        while (suffix < shorter - prefix && a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix])
            ++suffix;
        auto add = [&](const std::vector<canvas::Geometry>& list) {
            for (std::size_t k = prefix; k + suffix < list.size(); ++k) {
                if (auto box = bounds(list[k], text_box)) total = total.united(to_pixels(*box, new_layer, next));
            }
        };
        add(a);
        add(b);
    }
    if (total.empty()) return {Damage::Kind::None, {}};
    const std::int64_t surface = std::int64_t{next.width} * next.height;
    // Past this share a partial paint saves little and costs a second pass over the geometry.
    if (total.area() * 10 >= surface * 6) return {Damage::Kind::Full, {0, 0, next.width, next.height}};
    return {Damage::Kind::Part, total};
}

Colour clamped(Colour c) {
    return {unit(c.r), unit(c.g), unit(c.b), unit(c.a)};
}

Bgra premultiplied(Colour colour) {
    const Colour c = clamped(colour);
    return {byte(c.b * c.a), byte(c.g * c.a), byte(c.r * c.a), byte(c.a)};
}

std::vector<std::uint8_t> icon_bgra(const std::vector<std::uint8_t>& rgba, std::uint32_t width,
                                    std::uint32_t height, std::uint32_t side) {
    std::vector<std::uint8_t> out(std::size_t{side} * side * 4, 0);
    if (width == 0 || height == 0 || side == 0 || rgba.size() / 4 / width < height) return out;
    const double scale = static_cast<double>(side) / std::max(width, height);
    const double content_w = width * scale;
    const double content_h = height * scale;
    const double ox = (side - content_w) / 2;
    const double oy = (side - content_h) / 2;
    // Several samples per axis and output pixel average a shrinking image instead of dropping rows.
    const int samples = std::clamp(static_cast<int>(std::ceil(1 / scale)), 1, 16);
    for (std::uint32_t y = 0; y < side; ++y) {
        for (std::uint32_t x = 0; x < side; ++x) {
            double r = 0, g = 0, b = 0, a = 0;
            int count = 0;
            for (int sy = 0; sy < samples; ++sy) {
                for (int sx = 0; sx < samples; ++sx) {
                    const double px = x + (sx + 0.5) / samples - ox;
                    const double py = y + (sy + 0.5) / samples - oy;
                    ++count;
                    if (px < 0 || py < 0 || px >= content_w || py >= content_h) continue;
                    const auto ix = std::min<std::uint32_t>(width - 1, static_cast<std::uint32_t>(px / scale));
                    const auto iy = std::min<std::uint32_t>(height - 1, static_cast<std::uint32_t>(py / scale));
                    const std::uint8_t* p = &rgba[(std::size_t{iy} * width + ix) * 4];
                    const double alpha = p[3] / 255.0;
                    r += p[0] * alpha;
                    g += p[1] * alpha;
                    b += p[2] * alpha;
                    a += alpha;
                }
            }
            std::uint8_t* o = &out[(std::size_t{y} * side + x) * 4];
            if (a <= 0) continue;
            // Averaged premultiplied, then straight again: transparent samples do not darken the edges.
            o[0] = static_cast<std::uint8_t>(std::lround(std::min(255.0, b / a)));
            o[1] = static_cast<std::uint8_t>(std::lround(std::min(255.0, g / a)));
            o[2] = static_cast<std::uint8_t>(std::lround(std::min(255.0, r / a)));
            o[3] = static_cast<std::uint8_t>(std::lround(std::min(255.0, 255.0 * a / count)));
        }
    }
    return out;
}

}  // namespace lattiro::ui::win32
