#include "ui/win32/surface.hpp"

#include "ui/win32/system_error.hpp"

#include <windows.h>

namespace lattiro::ui::win32 {

std::variant<Dib, Error> Dib::create(std::int32_t width, std::int32_t height) {
    Dib dib;
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return last_error("create memory DC");
    dib.dc_ = dc;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap) return last_error("create DIB section");
    dib.bitmap_ = bitmap;
    dib.old_bitmap_ = SelectObject(dc, bitmap);
    dib.bits_ = static_cast<std::uint32_t*>(bits);
    dib.width_ = width;
    dib.height_ = height;
    return dib;
}

Dib::~Dib() {
    release();
}

Dib::Dib(Dib&& other) noexcept {
    *this = std::move(other);
}

Dib& Dib::operator=(Dib&& other) noexcept {
    if (this == &other) return *this;
    release();
    std::swap(dc_, other.dc_);
    std::swap(bitmap_, other.bitmap_);
    std::swap(old_bitmap_, other.old_bitmap_);
    std::swap(bits_, other.bits_);
    std::swap(width_, other.width_);
    std::swap(height_, other.height_);
    return *this;
}

void Dib::release() {
    if (dc_) {
        if (old_bitmap_) SelectObject(static_cast<HDC>(dc_), static_cast<HGDIOBJ>(old_bitmap_));
        DeleteDC(static_cast<HDC>(dc_));
    }
    if (bitmap_) DeleteObject(static_cast<HGDIOBJ>(bitmap_));
    dc_ = bitmap_ = old_bitmap_ = nullptr;
    bits_ = nullptr;
    width_ = height_ = 0;
}

std::optional<Error> present_layered(void* hwnd, const Dib& dib, std::int32_t width, std::int32_t height,
                                     const PixelRect* dirty) {
    SIZE size{width, height};
    POINT origin{0, 0};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    UPDATELAYEREDWINDOWINFO info{};
    info.cbSize = sizeof info;
    info.psize = &size;
    info.hdcSrc = static_cast<HDC>(dib.dc());
    info.pptSrc = &origin;
    info.pblend = &blend;
    info.dwFlags = ULW_ALPHA;
    RECT rect{};
    if (dirty) {
        // Only the dirty pixels travel; the size check keeps a stale partial paint off a resized window.
        rect = {dirty->left, dirty->top, dirty->right, dirty->bottom};
        info.dwFlags |= ULW_EX_NORESIZE;
        info.prcDirty = &rect;
    }
    if (!UpdateLayeredWindowIndirect(static_cast<HWND>(hwnd), &info))
        return last_error("present layered window");
    return std::nullopt;
}

// UpdateLayeredWindowIndirect reads just the window's size from the DIB, so a larger one serves, and a
// window resized a little keeps its DIB. One far too large is given back: a parked overlay (1 x 1) between
// drags would otherwise hold a whole work area of pixels (33 MB at 4K) while the program idles.
std::optional<Error> Surface::reserve(std::int32_t w, std::int32_t h) {
    const std::int64_t held = std::int64_t{dib_.width()} * dib_.height();
    const bool fits = dib_ && w <= dib_.width() && h <= dib_.height();
    if (fits && std::int64_t{w} * h * 4 >= held) return std::nullopt;
    const std::int32_t new_w = fits ? w : std::max(w, dib_.width());
    const std::int32_t new_h = fits ? h : std::max(h, dib_.height());
    dib_ = Dib{};
    auto made = Dib::create(new_w, new_h);
    if (auto* e = std::get_if<Error>(&made)) return *e;
    dib_ = std::move(std::get<Dib>(made));
    painted_.reset();
    return std::nullopt;
}

std::variant<Surface::Outcome, Error> Surface::show(void* hwnd, Renderer& renderer, const Scene& next) {
    auto painted = paint(renderer, next);
    if (auto* o = std::get_if<Outcome>(&painted); o && *o == Outcome::Unchanged) return painted;
    if (std::holds_alternative<Error>(painted)) {
        if (!pending_) return painted;
        // A text failed and the rest is painted: it is shown all the same, and the failure reported.
        auto shown = present(hwnd, renderer);
        if (std::holds_alternative<Error>(shown)) return shown;
        return painted;
    }
    return present(hwnd, renderer);
}

std::variant<Surface::Outcome, Error> Surface::paint(Renderer& renderer, const Scene& next) {
    pending_.reset();
    if (painted_ && *painted_ == next) return Outcome::Unchanged;
    if (next.width <= 0 || next.height <= 0) {
        // Nothing to present; a layered window of no size shows nothing anyway.
        painted_ = next;
        return Outcome::Unchanged;
    }
    if (auto error = reserve(next.width, next.height)) return *error;
    Damage d = painted_ ? damage(*painted_, next, renderer.text_boxes()) : Damage{};
    if (d.kind == Damage::Kind::None) {
        // Different geometry that paints the same pixels.
        painted_ = next;
        return Outcome::Unchanged;
    }
    const bool partial = d.kind == Damage::Kind::Part;
    const PixelRect target = partial ? d.rect : PixelRect{0, 0, next.width, next.height};
    // From here the DIB no longer holds what the window shows.
    painted_.reset();
    PixelBuffer buffer = dib_.buffer(next.width, next.height);
    std::optional<Error> failed = renderer.paint(buffer, target, next);
    pending_ = Pending{next, target, partial, !failed};
    if (failed) return *failed;
    return partial ? Outcome::Partial : Outcome::Full;
}

std::variant<Surface::Outcome, Error> Surface::present(void* hwnd, Renderer& renderer) {
    if (!pending_) return Outcome::Unchanged;
    Pending p = std::move(*pending_);
    pending_.reset();
    const Scene& next = p.scene;
    Outcome outcome = p.partial ? Outcome::Partial : Outcome::Full;
    std::optional<Error> text_failure;
    if (auto error = present_layered(hwnd, dib_, next.width, next.height, p.partial ? &p.dirty : nullptr)) {
        if (!p.partial) return *error;
        // The window's size moved under us: paint and present everything.
        outcome = Outcome::Full;
        PixelBuffer buffer = dib_.buffer(next.width, next.height);
        text_failure = renderer.paint(buffer, {0, 0, next.width, next.height}, next);
        if (auto failed = present_layered(hwnd, dib_, next.width, next.height)) return *failed;
    }
    shown_w_ = next.width;
    shown_h_ = next.height;
    // Without its failed texts the window does not show the scene: the next show repaints it all.
    if (text_failure) return *text_failure;
    if (p.complete) painted_ = std::move(p.scene);
    return outcome;
}

std::optional<std::uint32_t> Surface::pixel(std::int32_t x, std::int32_t y) const {
    if (!dib_ || x < 0 || y < 0 || x >= shown_w_ || y >= shown_h_) return std::nullopt;
    return dib_.bits()[static_cast<std::size_t>(y) * static_cast<std::size_t>(dib_.width()) +
                       static_cast<std::size_t>(x)];
}

}  // namespace lattiro::ui::win32
