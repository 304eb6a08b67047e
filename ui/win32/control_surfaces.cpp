#include "ui/win32/control_surfaces.hpp"

#include <algorithm>
#include <cmath>

namespace lattiro::ui::win32 {

namespace {

constexpr wchar_t kSurfaceClass[] = L"LattiroControlSurface";
// Wheel steps and scrollbar lines move by lines of the default text (16 px at 1.3).
constexpr float kWheelLine = 16.0f * 1.3f;

}  // namespace

ScrollAreas::~ScrollAreas() {
    for (auto& [path, s] : surfaces_)
        if (IsWindow(s.viewport)) DestroyWindow(s.viewport);
}

const ScrollArea* ScrollAreas::find(const Path& path) const {
    auto it = surfaces_.find(path);
    return it == surfaces_.end() ? nullptr : &it->second;
}

std::optional<Path> ScrollAreas::path_of(HWND window) const {
    auto it = path_of_.find(window);
    if (it == path_of_.end()) return std::nullopt;
    return it->second;
}

ScrollArea& ScrollAreas::open(const Path& path, HWND owner) {
    auto [it, fresh] = surfaces_.try_emplace(path);
    ScrollArea& s = it->second;
    if (fresh) {
        s.parent = owner;
        s.viewport = make_window(owner);
        s.content = make_window(s.viewport);
        s.bar = CreateWindowExW(0, L"SCROLLBAR", L"", WS_CHILD | SBS_VERT, 0, 0, 0, 0, s.viewport, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
        path_of_[s.viewport] = path;
        path_of_[s.content] = path;
    }
    return s;
}

void ScrollAreas::forget(const Path& path) {
    auto it = surfaces_.find(path);
    if (it == surfaces_.end()) return;
    path_of_.erase(it->second.viewport);
    path_of_.erase(it->second.content);
    if (IsWindow(it->second.viewport)) DestroyWindow(it->second.viewport);
    surfaces_.erase(it);
}

void ScrollAreas::set_scale(float scale) {
    if (scale == scale_) return;
    scale_ = scale;
    for (auto& [path, s] : surfaces_)
        s.placed = s.content_placed = s.bar_placed = RECT{};
}

LRESULT CALLBACK ScrollAreas::proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    auto* self = reinterpret_cast<ScrollAreas*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (msg == WM_NCCREATE) {
        self = static_cast<ScrollAreas*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    if (self) {
        switch (msg) {
            case WM_ERASEBKGND:
                return 1;
            case WM_PAINT:
                self->paint(hwnd);
                return 0;
            // What the controls tell their parent goes to the window that owns them all.
            case WM_COMMAND:
            case WM_NOTIFY:
            case WM_HSCROLL:
            case WM_VSCROLL:
            case WM_CTLCOLORSTATIC:
            case WM_CTLCOLOREDIT:
            case WM_CTLCOLORBTN:
            case WM_CTLCOLORSCROLLBAR:
                return SendMessageW(self->top_, msg, wparam, lparam);
            default:
                break;
        }
    }
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

HWND ScrollAreas::make_window(HWND owner) {
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = kSurfaceClass;
        return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    (void)registered;
    // Tab order walks into it like into a dialog's child dialog.
    return CreateWindowExW(WS_EX_CONTROLPARENT, kSurfaceClass, L"",
                           WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0, 0, 0, 0, owner,
                           nullptr, GetModuleHandleW(nullptr), this);
}

void ScrollAreas::paint(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (auto it = path_of_.find(hwnd); it != path_of_.end()) {
        const ScrollArea& s = surfaces_.at(it->second);
        static const std::vector<Paint> none;
        palette_.fill(dc, ps.rcPaint, s.base, hwnd == s.content ? s.paints : none);
    }
    EndPaint(hwnd, &ps);
}

void ScrollAreas::place(ScrollArea& s, const ControlSpec& spec, POINT origin) {
    const RECT r = device(spec.rect, scale_, origin);
    if (!same_rect(r, s.placed)) {
        SetWindowPos(s.viewport, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        s.placed = r;
    }
    s.viewport_origin = POINT{r.left + origin.x, r.top + origin.y};
    s.at = PointF{spec.rect.x, spec.rect.y};
    s.viewport_h = spec.rect.h;
    s.content_h = spec.content.h;
    s.bar_w = spec.bar_width;
    s.offset = std::max(0.0f, spec.rect.y - spec.content.y);
    s.base = colorref(spec.background);
    const int bar = std::max(1, static_cast<int>(std::lround(spec.bar_width * scale_)));
    const RECT bar_rect{r.right - r.left - bar, 0, r.right - r.left, r.bottom - r.top};
    if (!same_rect(bar_rect, s.bar_placed)) {
        SetWindowPos(s.bar, nullptr, bar_rect.left, 0, bar, bar_rect.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
        s.bar_placed = bar_rect;
    }
    place_content(s);
}

void ScrollAreas::place_content(ScrollArea& s) {
    const RECT r = device(RectF{s.at.x, s.at.y - s.offset, 0, s.content_h}, scale_, s.viewport_origin);
    s.content_origin = POINT{r.left + s.viewport_origin.x, r.top + s.viewport_origin.y};
    const LONG width = s.placed.right - s.placed.left - std::max(1L, std::lround(s.bar_w * scale_));
    const RECT want{r.left, r.top, r.left + std::max(0L, width), r.bottom};
    if (!same_rect(want, s.content_placed)) {
        SetWindowPos(s.content, nullptr, want.left, want.top, want.right - want.left, want.bottom - want.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        s.content_placed = want;
    }
    const int range = std::max(0, static_cast<int>(std::lround(s.content_h * scale_)) - 1);
    const int page = static_cast<int>(std::max(0L, s.placed.bottom - s.placed.top));
    const int pos = static_cast<int>(std::lround(s.offset * scale_));
    if (range != s.bar_state[0] || page != s.bar_state[1] || pos != s.bar_state[2]) {
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        info.nMax = range;
        info.nPage = static_cast<UINT>(page);
        info.nPos = pos;
        SetScrollInfo(s.bar, SB_CTL, &info, TRUE);
        s.bar_state = {range, page, pos};
    }
    // Nothing to scroll: the bar's place stays empty, as the layout keeps it free.
    const bool shown = s.content_h > s.viewport_h + 0.5f;
    if (shown != (IsWindowVisible(s.bar) != FALSE)) ShowWindow(s.bar, shown ? SW_SHOWNA : SW_HIDE);
}

bool ScrollAreas::scroll_to(ScrollArea& s, float offset) {
    offset = std::clamp(offset, 0.0f, std::max(0.0f, s.content_h - s.viewport_h));
    if (offset == s.offset) return false;
    s.offset = offset;
    place_content(s);
    return true;
}

ScrollArea* ScrollAreas::under(POINT screen) {
    for (auto& [path, s] : surfaces_) {
        RECT r;
        if (GetWindowRect(s.viewport, &r) && PtInRect(&r, screen)) return &s;
    }
    return surfaces_.empty() ? nullptr : &surfaces_.begin()->second;
}

namespace {

bool takes_keyboard(HWND w) {
    return IsWindowVisible(w) && IsWindowEnabled(w) && (GetWindowLongPtrW(w, GWL_STYLE) & WS_TABSTOP) != 0;
}

// The band a control wants shown when it gets the keyboard, in screen coordinates: the control with the
// layout's gap to its neighbours above and below; past the last (or first) input of the area, up to the
// content's end (or start), so that the texts that explain it show too.
std::pair<LONG, LONG> wanted_band(HWND content, HWND control, const RECT& c) {
    RECT area;
    GetWindowRect(content, &area);
    LONG above = area.top, below = area.bottom;  // the nearest neighbours' edges
    bool input_above = false, input_below = false;
    for (HWND w = GetWindow(content, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
        if (w == control || !IsWindowVisible(w)) continue;
        RECT r;
        GetWindowRect(w, &r);
        if (r.top >= c.bottom) {
            below = std::min(below, r.top);
            input_below = input_below || takes_keyboard(w);
        } else if (r.bottom <= c.top) {
            above = std::max(above, r.bottom);
            input_above = input_above || takes_keyboard(w);
        }
    }
    return {input_above ? above : area.top, input_below ? below : area.bottom};
}

}  // namespace

void ScrollAreas::reveal(HWND control) {
    HWND owner = GetParent(control);
    for (auto& [path, s] : surfaces_) {
        if (s.content != owner) continue;
        // What the viewport really shows, in device pixels: the layout's height rounds on its way there.
        RECT view;
        GetClientRect(s.viewport, &view);
        MapWindowPoints(s.viewport, HWND_DESKTOP, reinterpret_cast<POINT*>(&view), 2);
        // Twice at most: the content's place rounds too, and the second pass takes up that pixel.
        for (int pass = 0; pass < 2; ++pass) {
            RECT c;
            GetWindowRect(control, &c);
            auto [top, bottom] = wanted_band(s.content, control, c);
            top = std::min(top, c.top);
            bottom = std::max(bottom, c.bottom);
            LONG delta = 0;  // device pixels to scroll down by
            if (bottom - top > view.bottom - view.top) {
                // No room for the gaps: the control itself, its top first.
                if (c.top < view.top || c.bottom - c.top > view.bottom - view.top)
                    delta = c.top - view.top;
                else if (c.bottom > view.bottom)
                    delta = c.bottom - view.bottom;
            } else if (top < view.top) {
                delta = top - view.top;
            } else if (bottom > view.bottom) {
                delta = bottom - view.bottom;
            }
            if (delta == 0 || !scroll_to(s, s.offset + static_cast<float>(delta) / scale_)) break;
        }
    }
}

std::optional<std::intptr_t> ScrollAreas::on_vscroll(WPARAM wparam, LPARAM lparam) {
    HWND bar = reinterpret_cast<HWND>(lparam);
    for (auto& [path, s] : surfaces_) {
        if (s.bar != bar) continue;
        float offset = s.offset;
        switch (LOWORD(wparam)) {
            case SB_LINEUP:
                offset -= kWheelLine;
                break;
            case SB_LINEDOWN:
                offset += kWheelLine;
                break;
            case SB_PAGEUP:
                offset -= s.viewport_h;
                break;
            case SB_PAGEDOWN:
                offset += s.viewport_h;
                break;
            case SB_TOP:
                offset = 0;
                break;
            case SB_BOTTOM:
                offset = s.content_h;
                break;
            case SB_THUMBTRACK:
            case SB_THUMBPOSITION: {
                SCROLLINFO info{};
                info.cbSize = sizeof info;
                info.fMask = SIF_TRACKPOS;
                GetScrollInfo(bar, SB_CTL, &info);
                offset = static_cast<float>(info.nTrackPos) / scale_;
                break;
            }
            default:
                break;
        }
        scroll_to(s, offset);
        return 0;
    }
    return std::nullopt;
}

std::optional<std::intptr_t> ScrollAreas::on_wheel(WPARAM wparam, LPARAM lparam) {
    POINT at{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
    ScrollArea* s = under(at);
    if (!s) return std::nullopt;
    UINT lines = 3;
    SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
    const float notches = static_cast<float>(GET_WHEEL_DELTA_WPARAM(wparam)) / WHEEL_DELTA;
    const float step = lines == WHEEL_PAGESCROLL ? s->viewport_h : static_cast<float>(lines) * kWheelLine;
    scroll_to(*s, s->offset - notches * step);
    return 0;
}

}  // namespace lattiro::ui::win32
