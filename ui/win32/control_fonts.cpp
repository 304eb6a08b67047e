#include "ui/win32/control_fonts.hpp"

#include "ui/win32/system_error.hpp"

#include <algorithm>
#include <cmath>

namespace lattiro::ui::win32 {

Fonts::~Fonts() {
    drop_sizes();
    if (dc_) DeleteDC(dc_);
}

void Fonts::load(UINT dpi) {
    if (dpi == dpi_ && message_.lfFaceName[0]) return;
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi) ||
        SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
        message_ = metrics.lfMessageFont;
    } else {
        message_ = LOGFONTW{};
        message_.lfWeight = FW_NORMAL;
        message_.lfCharSet = DEFAULT_CHARSET;
        lstrcpynW(message_.lfFaceName, L"Segoe UI", LF_FACESIZE);
    }
    if (dpi_ != dpi) {
        // Controls keep their handles until they are given the new ones.
        measured_.clear();
    }
    dpi_ = dpi;
}

void Fonts::drop_sizes() {
    for (auto& [px, f] : fonts_)
        DeleteObject(f);
    fonts_.clear();
}

HFONT Fonts::font(int px) {
    if (auto it = fonts_.find(px); it != fonts_.end()) return it->second;
    LOGFONTW lf = message_;
    lf.lfHeight = -px;
    lf.lfWidth = 0;
    HFONT f = CreateFontIndirectW(&lf);
    fonts_.emplace(px, f);
    return f;
}

int Fonts::px(float size, float scale) {
    return std::max(1, static_cast<int>(std::lround(size * scale)));
}

HDC Fonts::dc() {
    if (!dc_) dc_ = CreateCompatibleDC(nullptr);
    return dc_;
}

int Fonts::line_height(int px) {
    HGDIOBJ old = SelectObject(dc(), font(px));
    TEXTMETRICW tm{};
    GetTextMetricsW(dc(), &tm);
    SelectObject(dc(), old);
    return tm.tmHeight;
}

Fonts::Extent Fonts::measure(std::string_view text, float size, float max_width, float scale) {
    const int size_px = px(size, scale);
    // The control's width in device pixels is never less than this (its edges are rounded).
    const int max_px =
        std::isfinite(max_width) ? std::max(1, static_cast<int>(std::floor(max_width * scale + 0.01f))) : 0;
    Key key{std::string(text), size_px, max_px};
    if (auto it = measured_.find(key); it != measured_.end()) return it->second;
    Extent e{0, 1};
    if (!text.empty()) {
        load(static_cast<UINT>(std::lround(scale * 96.0f)));
        HGDIOBJ old = SelectObject(dc(), font(size_px));
        TEXTMETRICW tm{};
        GetTextMetricsW(dc(), &tm);
        const std::wstring w = to_wide(text);
        RECT r{0, 0, max_px > 0 ? max_px : (1 << 22), 0};
        const int height = DrawTextW(dc(), w.c_str(), static_cast<int>(w.size()), &r,
                                     DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX | DT_LEFT);
        SelectObject(dc(), old);
        e.width = static_cast<float>(r.right - r.left) / scale;
        if (tm.tmHeight > 0 && height > 0)
            e.lines = std::max(1, static_cast<int>((height + tm.tmHeight / 2) / tm.tmHeight));
    }
    measured_.emplace(std::move(key), e);
    return e;
}

}  // namespace lattiro::ui::win32
