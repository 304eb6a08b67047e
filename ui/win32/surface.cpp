#include "ui/win32/surface.hpp"

#include "ui/win32/system_error.hpp"

#include <windows.h>

namespace lattiro::ui::win32 {

Surface::~Surface() {
    release();
}

void Surface::release() {
    if (dc_) {
        if (old_bitmap_) SelectObject(static_cast<HDC>(dc_), static_cast<HGDIOBJ>(old_bitmap_));
        DeleteDC(static_cast<HDC>(dc_));
    }
    if (bitmap_) DeleteObject(static_cast<HGDIOBJ>(bitmap_));
    dc_ = bitmap_ = old_bitmap_ = nullptr;
    bits_ = nullptr;
    cap_w_ = cap_h_ = 0;
}

// The DIB only grows: a parked overlay (1 x 1) shown again over its work area finds its pixels ready,
// and UpdateLayeredWindowIndirect reads just the window's size from it.
std::optional<Error> Surface::reserve(std::int32_t w, std::int32_t h) {
    if (dc_ && w <= cap_w_ && h <= cap_h_) return std::nullopt;
    const std::int32_t new_w = std::max(w, cap_w_);
    const std::int32_t new_h = std::max(h, cap_h_);
    release();
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return last_error("create memory DC");
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = new_w;
    info.bmiHeader.biHeight = -new_h;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap) {
        Error e = last_error("create DIB section");
        DeleteDC(dc);
        return e;
    }
    dc_ = dc;
    bitmap_ = bitmap;
    old_bitmap_ = SelectObject(dc, bitmap);
    bits_ = static_cast<std::uint32_t*>(bits);
    cap_w_ = new_w;
    cap_h_ = new_h;
    painted_.reset();
    return std::nullopt;
}

std::variant<Surface::Outcome, Error> Surface::show(void* hwnd, Renderer& renderer, const Scene& next) {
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
    const PixelRect whole{0, 0, next.width, next.height};
    const bool partial = d.kind == Damage::Kind::Part;
    const PixelRect target = partial ? d.rect : whole;
    painted_.reset();
    PixelBuffer buffer{bits_, cap_w_, next.width, next.height};
    if (auto error = renderer.paint(buffer, target, next)) return *error;

    SIZE size{next.width, next.height};
    POINT origin{0, 0};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    const RECT dirty{target.left, target.top, target.right, target.bottom};
    UPDATELAYEREDWINDOWINFO info{};
    info.cbSize = sizeof info;
    info.psize = &size;
    info.hdcSrc = static_cast<HDC>(dc_);
    info.pptSrc = &origin;
    info.pblend = &blend;
    info.dwFlags = ULW_ALPHA;
    if (partial) {
        // Only the dirty pixels travel; the size check keeps a stale partial paint off a resized window.
        info.dwFlags |= ULW_EX_NORESIZE;
        info.prcDirty = &dirty;
    }
    Outcome outcome = partial ? Outcome::Partial : Outcome::Full;
    if (!UpdateLayeredWindowIndirect(static_cast<HWND>(hwnd), &info)) {
        Error e = last_error("present layered window");
        if (!partial) return e;
        outcome = Outcome::Full;
        // The window's size moved under us: paint and present everything.
        if (auto error = renderer.paint(buffer, whole, next)) return *error;
        info.dwFlags = ULW_ALPHA;
        info.prcDirty = nullptr;
        if (!UpdateLayeredWindowIndirect(static_cast<HWND>(hwnd), &info)) return last_error("present layered window");
    }
    shown_w_ = next.width;
    shown_h_ = next.height;
    painted_ = next;
    return outcome;
}

std::optional<std::uint32_t> Surface::pixel(std::int32_t x, std::int32_t y) const {
    if (!bits_ || x < 0 || y < 0 || x >= shown_w_ || y >= shown_h_) return std::nullopt;
    return bits_[static_cast<std::size_t>(y) * static_cast<std::size_t>(cap_w_) + static_cast<std::size_t>(x)];
}

}  // namespace lattiro::ui::win32
