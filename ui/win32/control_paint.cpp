#include "ui/win32/control_paint.hpp"

#include "ui/win32/system_error.hpp"

#include <algorithm>
#include <cmath>

namespace lattiro::ui::win32 {

COLORREF colorref(Colour c) {
    auto byte = [](float v) { return static_cast<BYTE>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return RGB(byte(c.r), byte(c.g), byte(c.b));
}

Colour system_colour(int index) {
    const COLORREF c = GetSysColor(index);
    return Colour::rgb8(GetRValue(c), GetGValue(c), GetBValue(c));
}

RECT device(RectF r, float scale, POINT origin) {
    return RECT{std::lround(r.x * scale) - origin.x, std::lround(r.y * scale) - origin.y,
                std::lround((r.x + r.w) * scale) - origin.x, std::lround((r.y + r.h) * scale) - origin.y};
}

bool same_rect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

Palette::~Palette() {
    for (auto& [c, b] : brushes_)
        DeleteObject(b);
}

HBRUSH Palette::brush(COLORREF c) {
    if (auto it = brushes_.find(c); it != brushes_.end()) return it->second;
    HBRUSH b = CreateSolidBrush(c);
    brushes_.emplace(c, b);
    return b;
}

void Palette::fill(HDC dc, const RECT& area, COLORREF base, const std::vector<Paint>& paints) {
    FillRect(dc, &area, brush(base));
    for (const Paint& p : paints) {
        RECT r;
        if (IntersectRect(&r, &p.rect, &area)) FillRect(dc, &r, brush(p.colour));
    }
}

void paint_edit_bands(HWND edit, bool enabled) {
    RECT window, client;
    GetWindowRect(edit, &window);
    GetClientRect(edit, &client);
    MapWindowPoints(edit, HWND_DESKTOP, reinterpret_cast<POINT*>(&client), 2);
    OffsetRect(&client, -window.left, -window.top);
    OffsetRect(&window, -window.left, -window.top);
    // Inside the two-pixel client edge.
    InflateRect(&window, -2, -2);
    HDC dc = GetWindowDC(edit);
    // The field's own colour: the window colour, or the face colour of a read-only field.
    HBRUSH b = GetSysColorBrush(enabled ? COLOR_WINDOW : COLOR_BTNFACE);
    RECT above{window.left, window.top, window.right, client.top};
    RECT below{window.left, client.bottom, window.right, window.bottom};
    if (above.bottom > above.top) FillRect(dc, &above, b);
    if (below.bottom > below.top) FillRect(dc, &below, b);
    ReleaseDC(edit, dc);
}

void paint_cue(HWND edit, HFONT font, const std::string& placeholder) {
    if (GetWindowTextLengthW(edit) > 0 || GetFocus() == edit) return;
    HDC dc = GetDC(edit);
    RECT r{};
    SendMessageW(edit, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&r));
    HGDIOBJ old = SelectObject(dc, font);
    SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    SetBkMode(dc, TRANSPARENT);
    const std::wstring w = to_wide(placeholder);
    DrawTextW(dc, w.c_str(), static_cast<int>(w.size()), &r, DT_SINGLELINE | DT_NOPREFIX | DT_LEFT | DT_TOP);
    SelectObject(dc, old);
    ReleaseDC(edit, dc);
}

}  // namespace lattiro::ui::win32
