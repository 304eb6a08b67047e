#include "ui/win32/controls.hpp"

#include "ui/win32/com.hpp"

#include <windows.h>

#include <commctrl.h>
#include <initguid.h>
#include <oleacc.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace lattiro::ui::win32 {

namespace {

using Kind = ControlSpec::Kind;

constexpr UINT_PTR kSubclassId = 1;
constexpr wchar_t kSurfaceClass[] = L"LattiroControlSurface";
// Wheel steps move by lines of the default text (16 px at 1.3).
constexpr float kWheelLine = 16.0f * 1.3f;

std::wstring wide(std::string_view text) {
    if (text.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

std::string narrow(std::wstring_view text) {
    if (text.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr,
                        nullptr);
    return out;
}

std::string window_text(HWND hwnd) {
    const int n = GetWindowTextLengthW(hwnd);
    std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
    const int got = GetWindowTextW(hwnd, text.data(), n + 1);
    text.resize(static_cast<std::size_t>(std::max(0, got)));
    return narrow(text);
}

COLORREF colorref(Colour c) {
    auto byte = [](float v) { return static_cast<BYTE>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return RGB(byte(c.r), byte(c.g), byte(c.b));
}

Colour system_colour(int index) {
    const COLORREF c = GetSysColor(index);
    return Colour::rgb8(GetRValue(c), GetGValue(c), GetBValue(c));
}

// A logical rectangle in device pixels. Edges are rounded in window coordinates, not sizes, so that
// neighbours stay flush wherever their parent window sits; `origin` is that parent's device corner.
RECT device(RectF r, float scale, POINT origin = {0, 0}) {
    return RECT{std::lround(r.x * scale) - origin.x, std::lround(r.y * scale) - origin.y,
                std::lround((r.x + r.w) * scale) - origin.x, std::lround((r.y + r.h) * scale) - origin.y};
}

bool same_rect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// A slider's floats as the trackbar's integer positions 0..steps.
struct SliderScale {
    float min;
    float max;
    float step;

    static constexpr int kContinuous = 1000;

    int steps() const {
        if (!(max > min)) return 0;
        if (step > 0) return static_cast<int>(std::lround((max - min) / step));
        return kContinuous;
    }
    float unit() const { return step > 0 ? step : (max - min) / kContinuous; }
    int position(float value) const {
        if (std::isnan(value) || !(max > min)) return 0;
        const float v = std::clamp(value, min, max);
        return std::clamp(static_cast<int>(std::lround((v - min) / unit())), 0, steps());
    }
    // The same arithmetic as the toolkit's own snapping, so the value is one it would produce.
    float value(int position) const {
        return std::clamp(min + static_cast<float>(position) * unit(), min, std::max(min, max));
    }
};

struct Paint {
    RECT rect;
    COLORREF colour;
    friend bool operator==(const Paint& a, const Paint& b) {
        return same_rect(a.rect, b.rect) && a.colour == b.colour;
    }
};

// The calling thread in a single-threaded COM apartment for as long as the host lives, unless the thread
// already chose one.
class Apartment {
  public:
    Apartment() : joined_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~Apartment() {
        if (joined_) CoUninitialize();
    }
    Apartment(const Apartment&) = delete;
    Apartment& operator=(const Apartment&) = delete;

  private:
    bool joined_;
};

// Accessible names through the system's annotation service: what a screen reader reads for a control
// instead of its guess from the text before it.
class Names {
  public:
    // Sets, or with an empty name clears, the name of a control's client object.
    void set(HWND hwnd, const std::string& name) {
        IAccPropServices* service = get();
        if (!service) return;
        MSAAPROPID prop = PROPID_ACC_NAME;
        if (name.empty())
            service->ClearHwndProps(hwnd, OBJID_CLIENT, CHILDID_SELF, &prop, 1);
        else
            service->SetHwndPropStr(hwnd, OBJID_CLIENT, CHILDID_SELF, prop, wide(name).c_str());
    }

  private:
    IAccPropServices* get() {
        if (!service_ && !unavailable_) {
            unavailable_ =
                FAILED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER,
                                        IID_IAccPropServices, reinterpret_cast<void**>(service_.put())));
        }
        return service_.get();
    }

    Com<IAccPropServices> service_;
    bool unavailable_ = false;
};

}  // namespace

struct ControlHost::State {
    struct Control {
        Kind kind = Kind::Text;
        HWND hwnd = nullptr;
        HWND parent = nullptr;
        RECT placed{};
        std::string text;  // what the control holds
        std::string placeholder;
        std::string name;
        bool own_cue = false;  // the system shows no cue banner, so the subclass paints it
        int position = 0;      // Slider
        SliderScale range{0, 1, 0};
        bool checked = false;
        bool enabled = true;
        int font_px = 0;
        int line_px = 0;  // Edit: the font's line height in device pixels
        Align align = Align::Start;
        Padding padding;
        COLORREF background = 0;
        COLORREF colour = 0;
        Path path;
    };

    struct Surface {
        HWND viewport = nullptr;
        HWND content = nullptr;
        HWND bar = nullptr;
        HWND parent = nullptr;
        RECT placed{};
        RECT content_placed{};
        RECT bar_placed{};
        std::array<int, 3> bar_state{-1, -1, -1};  // range, page and position last given to the bar
        float offset = 0;                          // logical pixels
        PointF at;                                 // the viewport's corner in window coordinates
        float viewport_h = 0;
        float content_h = 0;
        float bar_w = 0;
        POINT viewport_origin{};  // device corners in window coordinates
        POINT content_origin{};
        COLORREF base = 0;
        std::vector<Paint> paints;
    };

    Apartment apartment;  // first, so that it outlives the service below
    Names names;
    HWND parent = nullptr;
    float scale = 1;
    std::map<Path, Control> controls;
    std::map<Path, Surface> scrolls;
    std::unordered_map<HWND, Path> control_of;
    std::unordered_map<HWND, Path> surface_of;
    std::vector<HWND> tab_order;
    COLORREF root_base = 0;
    std::vector<Paint> root_paints;
    std::vector<ControlEvent> events;
    Path focus;
    bool applying = false;
    int next_id = 100;
    float wheel_rest = 0;

    // Fonts are the message font's face at the widget's size in device pixels.
    LOGFONTW message_font{};
    UINT font_dpi = 0;
    std::map<int, HFONT> fonts;
    std::map<COLORREF, HBRUSH> brushes;
    HDC measure_dc = nullptr;
    struct MeasureKey {
        std::string text;
        int px;
        int max_px;  // the width to wrap within; 0 when unbounded
        friend bool operator==(const MeasureKey&, const MeasureKey&) = default;
    };
    struct MeasureHash {
        std::size_t operator()(const MeasureKey& k) const {
            return std::hash<std::string>{}(k.text) ^
                   (static_cast<std::size_t>(k.px) * 0x9e3779b97f4a7c15ull) ^
                   (static_cast<std::size_t>(k.max_px) << 20);
        }
    };
    struct Extent {
        float width;  // logical pixels
        int lines;
    };
    std::unordered_map<MeasureKey, Extent, MeasureHash> widths;

    ~State() {
        for (auto& [path, c] : controls)
            if (IsWindow(c.hwnd)) DestroyWindow(c.hwnd);
        for (auto& [path, s] : scrolls)
            if (IsWindow(s.viewport)) DestroyWindow(s.viewport);
        for (auto& [px, f] : fonts)
            DeleteObject(f);
        for (auto& [c, b] : brushes)
            DeleteObject(b);
        if (measure_dc) DeleteDC(measure_dc);
    }

    float window_scale() const {
        const UINT dpi = parent ? GetDpiForWindow(parent) : 0;
        return dpi ? static_cast<float>(dpi) / 96.0f : 1.0f;
    }

    void load_message_font(UINT dpi) {
        if (dpi == font_dpi && message_font.lfFaceName[0]) return;
        NONCLIENTMETRICSW metrics{};
        metrics.cbSize = sizeof metrics;
        if (SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi) ||
            SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
            message_font = metrics.lfMessageFont;
        } else {
            message_font = LOGFONTW{};
            message_font.lfWeight = FW_NORMAL;
            message_font.lfCharSet = DEFAULT_CHARSET;
            lstrcpynW(message_font.lfFaceName, L"Segoe UI", LF_FACESIZE);
        }
        if (font_dpi != dpi) {
            // Controls keep their handles until they are given the new ones.
            widths.clear();
        }
        font_dpi = dpi;
    }

    HFONT font(int px) {
        if (auto it = fonts.find(px); it != fonts.end()) return it->second;
        LOGFONTW lf = message_font;
        lf.lfHeight = -px;
        lf.lfWidth = 0;
        HFONT f = CreateFontIndirectW(&lf);
        fonts.emplace(px, f);
        return f;
    }

    int font_px(float size, float s) const { return std::max(1, static_cast<int>(std::lround(size * s))); }

    HBRUSH brush(COLORREF c) {
        if (auto it = brushes.find(c); it != brushes.end()) return it->second;
        HBRUSH b = CreateSolidBrush(c);
        brushes.emplace(c, b);
        return b;
    }

    int line_height(int px) {
        if (!measure_dc) measure_dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(measure_dc, font(px));
        TEXTMETRICW tm{};
        GetTextMetricsW(measure_dc, &tm);
        SelectObject(measure_dc, old);
        return tm.tmHeight;
    }

    // A text as a label of the font draws it within `max_width` logical pixels: the STATIC control's
    // own line breaking (DrawText with word breaks), so that the layout leaves room for every line.
    Extent measure(std::string_view text, float size, float max_width, float s) {
        const int px = font_px(size, s);
        // The control's width in device pixels is never less than this (its edges are rounded).
        const int max_px =
            std::isfinite(max_width) ? std::max(1, static_cast<int>(std::floor(max_width * s + 0.01f))) : 0;
        MeasureKey key{std::string(text), px, max_px};
        if (auto it = widths.find(key); it != widths.end()) return it->second;
        Extent e{0, 1};
        if (!text.empty()) {
            if (!measure_dc) measure_dc = CreateCompatibleDC(nullptr);
            load_message_font(static_cast<UINT>(std::lround(s * 96.0f)));
            HGDIOBJ old = SelectObject(measure_dc, font(px));
            TEXTMETRICW tm{};
            GetTextMetricsW(measure_dc, &tm);
            const std::wstring w = wide(text);
            RECT r{0, 0, max_px > 0 ? max_px : (1 << 22), 0};
            const int height = DrawTextW(measure_dc, w.c_str(), static_cast<int>(w.size()), &r,
                                         DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX | DT_LEFT);
            SelectObject(measure_dc, old);
            e.width = static_cast<float>(r.right - r.left) / s;
            if (tm.tmHeight > 0 && height > 0)
                e.lines = std::max(1, static_cast<int>((height + tm.tmHeight / 2) / tm.tmHeight));
        }
        widths.emplace(std::move(key), e);
        return e;
    }

    // -- controls --

    void forget(const Path& path) {
        auto it = controls.find(path);
        if (it == controls.end()) return;
        if (!it->second.name.empty()) names.set(it->second.hwnd, {});
        control_of.erase(it->second.hwnd);
        if (IsWindow(it->second.hwnd)) DestroyWindow(it->second.hwnd);
        controls.erase(it);
    }

    void forget_surface(const Path& path) {
        auto it = scrolls.find(path);
        if (it == scrolls.end()) return;
        surface_of.erase(it->second.viewport);
        surface_of.erase(it->second.content);
        if (IsWindow(it->second.viewport)) DestroyWindow(it->second.viewport);
        scrolls.erase(it);
    }

    HWND create(const ControlSpec& spec, HWND owner) {
        const wchar_t* cls = L"STATIC";
        DWORD style = WS_CHILD | WS_VISIBLE;
        DWORD ex = 0;
        switch (spec.kind) {
            case Kind::Edit:
                cls = L"EDIT";
                style |= WS_TABSTOP | ES_AUTOHSCROLL | ES_LEFT;
                ex = WS_EX_CLIENTEDGE;
                break;
            // Captions wrap as the layout wrapped them.
            case Kind::Button:
                cls = L"BUTTON";
                style |= WS_TABSTOP | BS_PUSHBUTTON | BS_MULTILINE;
                break;
            case Kind::Checkbox:
                // Not an automatic one: the tick follows the program's state.
                cls = L"BUTTON";
                style |= WS_TABSTOP | BS_CHECKBOX | BS_MULTILINE;
                break;
            case Kind::Slider:
                cls = TRACKBAR_CLASSW;
                style |= WS_TABSTOP | TBS_HORZ | TBS_NOTICKS | TBS_BOTH;
                break;
            default:
                // A STATIC of the left, centre or right type wraps its text at word boundaries.
                style |= SS_NOPREFIX;
                break;
        }
        HWND hwnd = CreateWindowExW(ex, cls, L"", style, 0, 0, 0, 0, owner,
                                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(next_id++)),
                                    GetModuleHandleW(nullptr), nullptr);
        if (hwnd) SetWindowSubclass(hwnd, control_proc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
        return hwnd;
    }

    void update(Control& c, const ControlSpec& spec, float s) {
        const int px = font_px(spec.font_size, s);
        if (px != c.font_px) {
            SendMessageW(c.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font(px)), TRUE);
            c.font_px = px;
            if (spec.kind == Kind::Edit) {
                c.padding = Padding{-1, -1, -1, -1};  // margins follow the font
                c.line_px = line_height(px);
                // The text line is centred in the box again for the new font.
                SetWindowPos(c.hwnd, nullptr, 0, 0, 0, 0,
                             SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
            }
        }
        const COLORREF background = colorref(spec.background);
        const COLORREF colour = colorref(spec.colour);
        if (background != c.background || colour != c.colour) {
            // The control asks for its colours when it paints: it paints again with the new ones.
            c.background = background;
            c.colour = colour;
            InvalidateRect(c.hwnd, nullptr, TRUE);
        }
        if (spec.name != c.name) {
            names.set(c.hwnd, spec.name);
            c.name = spec.name;
        }
        switch (spec.kind) {
            case Kind::Edit: {
                if (spec.text != c.text) {
                    // The program changed the text: keep the selection where it can stay.
                    DWORD from = 0, to = 0;
                    SendMessageW(c.hwnd, EM_GETSEL, reinterpret_cast<WPARAM>(&from),
                                 reinterpret_cast<LPARAM>(&to));
                    const std::wstring w = wide(spec.text);
                    SetWindowTextW(c.hwnd, w.c_str());
                    const auto n = static_cast<DWORD>(w.size());
                    SendMessageW(c.hwnd, EM_SETSEL, std::min(from, n), std::min(to, n));
                    c.text = spec.text;
                }
                if (spec.placeholder != c.placeholder) {
                    const std::wstring w = wide(spec.placeholder);
                    c.own_cue =
                        !SendMessageW(c.hwnd, EM_SETCUEBANNER, FALSE, reinterpret_cast<LPARAM>(w.c_str())) &&
                        !spec.placeholder.empty();
                    c.placeholder = spec.placeholder;
                    InvalidateRect(c.hwnd, nullptr, TRUE);
                }
                if (spec.padding != c.padding) {
                    // The client edge already takes two pixels of the padding.
                    const int left = std::max(0, static_cast<int>(std::lround(spec.padding.left * s)) - 2);
                    const int right = std::max(0, static_cast<int>(std::lround(spec.padding.right * s)) - 2);
                    SendMessageW(c.hwnd, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN,
                                 MAKELPARAM(left, right));
                    c.padding = spec.padding;
                }
                if (spec.enabled != c.enabled) {
                    // An input without a message is read-only, not greyed out.
                    SendMessageW(c.hwnd, EM_SETREADONLY, !spec.enabled, 0);
                    c.enabled = spec.enabled;
                }
                return;
            }
            case Kind::Button:
            case Kind::Text:
                if (spec.text != c.text) {
                    SetWindowTextW(c.hwnd, wide(spec.text).c_str());
                    c.text = spec.text;
                }
                if (spec.kind == Kind::Text && spec.align != c.align) {
                    LONG_PTR style = GetWindowLongPtrW(c.hwnd, GWL_STYLE) & ~LONG_PTR{SS_TYPEMASK};
                    style |= spec.align == Align::Center ? SS_CENTER
                             : spec.align == Align::End  ? SS_RIGHT
                                                         : SS_LEFT;
                    SetWindowLongPtrW(c.hwnd, GWL_STYLE, style);
                    InvalidateRect(c.hwnd, nullptr, TRUE);
                    c.align = spec.align;
                }
                break;
            case Kind::Checkbox:
                if (spec.text != c.text) {
                    SetWindowTextW(c.hwnd, wide(spec.text).c_str());
                    c.text = spec.text;
                }
                if ((spec.value != 0) != c.checked) {
                    c.checked = spec.value != 0;
                    SendMessageW(c.hwnd, BM_SETCHECK, c.checked ? BST_CHECKED : BST_UNCHECKED, 0);
                }
                break;
            case Kind::Slider: {
                const SliderScale range{spec.min, spec.max, spec.step};
                if (range.min != c.range.min || range.max != c.range.max || range.step != c.range.step) {
                    SendMessageW(c.hwnd, TBM_SETRANGEMIN, FALSE, 0);
                    SendMessageW(c.hwnd, TBM_SETRANGEMAX, FALSE, range.steps());
                    SendMessageW(c.hwnd, TBM_SETLINESIZE, 0, 1);
                    SendMessageW(c.hwnd, TBM_SETPAGESIZE, 0, std::max(1, range.steps() / 10));
                    c.range = range;
                    c.position = -1;
                }
                const int position = range.position(spec.value);
                if (position != c.position) {
                    SendMessageW(c.hwnd, TBM_SETPOS, TRUE, position);
                    c.position = position;
                }
                break;
            }
            default:
                break;
        }
        if (spec.enabled != c.enabled) {
            EnableWindow(c.hwnd, spec.enabled);
            c.enabled = spec.enabled;
        }
    }

    // -- surfaces --

    static LRESULT CALLBACK surface_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
        auto* self = reinterpret_cast<State*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (msg == WM_NCCREATE) {
            self = static_cast<State*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        }
        if (self) {
            switch (msg) {
                case WM_ERASEBKGND:
                    return 1;
                case WM_PAINT:
                    self->paint_surface(hwnd);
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
                    return SendMessageW(self->parent, msg, wparam, lparam);
                default:
                    break;
            }
        }
        return DefWindowProcW(hwnd, msg, wparam, lparam);
    }

    static void register_surface_class() {
        static const bool registered = [] {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = surface_proc;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
            wc.lpszClassName = kSurfaceClass;
            return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
        }();
        (void)registered;
    }

    HWND make_surface(HWND owner) {
        register_surface_class();
        // Tab order walks into it like into a dialog's child dialog.
        return CreateWindowExW(WS_EX_CONTROLPARENT, kSurfaceClass, L"",
                               WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0, 0, 0, 0, owner,
                               nullptr, GetModuleHandleW(nullptr), this);
    }

    void fill(HDC dc, const RECT& area, COLORREF base, const std::vector<Paint>& paints) {
        FillRect(dc, &area, brush(base));
        for (const Paint& p : paints) {
            RECT r;
            if (IntersectRect(&r, &p.rect, &area)) FillRect(dc, &r, brush(p.colour));
        }
    }

    void paint_surface(HWND hwnd) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        if (auto it = surface_of.find(hwnd); it != surface_of.end()) {
            const Surface& s = scrolls.at(it->second);
            static const std::vector<Paint> none;
            fill(dc, ps.rcPaint, s.base, hwnd == s.content ? s.paints : none);
        }
        EndPaint(hwnd, &ps);
    }

    void paint_root() {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(parent, &ps);
        fill(dc, ps.rcPaint, root_base, root_paints);
        EndPaint(parent, &ps);
    }

    HWND owner_of(std::size_t surface, const std::vector<ControlSpec>& specs) const {
        if (surface == ControlSpec::kRoot) return parent;
        return scrolls.at(specs[surface].path).content;
    }

    POINT origin_of(std::size_t surface, const std::vector<ControlSpec>& specs) const {
        if (surface == ControlSpec::kRoot) return {0, 0};
        return scrolls.at(specs[surface].path).content_origin;
    }

    void place_surface(Surface& s, const ControlSpec& spec, POINT origin, float sc) {
        const RECT r = device(spec.rect, sc, origin);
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
        const int bar = std::max(1, static_cast<int>(std::lround(spec.bar_width * sc)));
        const RECT bar_rect{r.right - r.left - bar, 0, r.right - r.left, r.bottom - r.top};
        if (!same_rect(bar_rect, s.bar_placed)) {
            SetWindowPos(s.bar, nullptr, bar_rect.left, 0, bar, bar_rect.bottom,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            s.bar_placed = bar_rect;
        }
        place_content(s, sc);
    }

    void place_content(Surface& s, float sc) {
        const RECT r = device(RectF{s.at.x, s.at.y - s.offset, 0, s.content_h}, sc, s.viewport_origin);
        s.content_origin = POINT{r.left + s.viewport_origin.x, r.top + s.viewport_origin.y};
        const LONG width = s.placed.right - s.placed.left - std::max(1L, std::lround(s.bar_w * sc));
        const RECT want{r.left, r.top, r.left + std::max(0L, width), r.bottom};
        if (!same_rect(want, s.content_placed)) {
            SetWindowPos(s.content, nullptr, want.left, want.top, want.right - want.left,
                         want.bottom - want.top, SWP_NOZORDER | SWP_NOACTIVATE);
            s.content_placed = want;
        }
        const int range = std::max(0, static_cast<int>(std::lround(s.content_h * sc)) - 1);
        const int page = static_cast<int>(std::max(0L, s.placed.bottom - s.placed.top));
        const int pos = static_cast<int>(std::lround(s.offset * sc));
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

    bool scroll_to(Surface& s, float offset) {
        offset = std::clamp(offset, 0.0f, std::max(0.0f, s.content_h - s.viewport_h));
        if (offset == s.offset) return false;
        s.offset = offset;
        place_content(s, scale);
        return true;
    }

    Surface* surface_under(POINT screen) {
        for (auto& [path, s] : scrolls) {
            RECT r;
            if (GetWindowRect(s.viewport, &r) && PtInRect(&r, screen)) return &s;
        }
        return scrolls.empty() ? nullptr : &scrolls.begin()->second;
    }

    // Keyboard focus moved into a scrolled-away control: bring it into view.
    void reveal(HWND hwnd) {
        HWND owner = GetParent(hwnd);
        for (auto& [path, s] : scrolls) {
            if (s.content != owner) continue;
            RECT r;
            GetWindowRect(hwnd, &r);
            MapWindowPoints(HWND_DESKTOP, s.content, reinterpret_cast<POINT*>(&r), 2);
            const float top = static_cast<float>(r.top) / scale;
            const float bottom = static_cast<float>(r.bottom) / scale;
            if (top < s.offset) {
                scroll_to(s, top);
            } else if (bottom > s.offset + s.viewport_h) {
                scroll_to(s, bottom - s.viewport_h);
            }
        }
    }

    void move_focus(HWND from, bool backwards) {
        if (tab_order.empty()) return;
        auto it = std::find(tab_order.begin(), tab_order.end(), from);
        std::size_t i = it == tab_order.end() ? 0 : static_cast<std::size_t>(it - tab_order.begin());
        const std::size_t n = tab_order.size();
        i = it == tab_order.end() ? (backwards ? n - 1 : 0) : (backwards ? (i + n - 1) % n : (i + 1) % n);
        HWND next = tab_order[i];
        // The keyboard is in use: show focus rectangles from now on.
        SendMessageW(parent, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
        SetFocus(next);
        if (controls.count(control_of[next]) && controls[control_of[next]].kind == Kind::Edit)
            SendMessageW(next, EM_SETSEL, 0, -1);
    }

    void paint_edit_bands(HWND hwnd, const Control& c) {
        RECT window, client;
        GetWindowRect(hwnd, &window);
        GetClientRect(hwnd, &client);
        MapWindowPoints(hwnd, HWND_DESKTOP, reinterpret_cast<POINT*>(&client), 2);
        OffsetRect(&client, -window.left, -window.top);
        OffsetRect(&window, -window.left, -window.top);
        // Inside the two-pixel client edge.
        InflateRect(&window, -2, -2);
        HDC dc = GetWindowDC(hwnd);
        // The field's own colour: the window colour, or the face colour of a read-only field.
        HBRUSH b = GetSysColorBrush(c.enabled ? COLOR_WINDOW : COLOR_BTNFACE);
        RECT above{window.left, window.top, window.right, client.top};
        RECT below{window.left, client.bottom, window.right, window.bottom};
        if (above.bottom > above.top) FillRect(dc, &above, b);
        if (below.bottom > below.top) FillRect(dc, &below, b);
        ReleaseDC(hwnd, dc);
    }

    void paint_cue(HWND hwnd, const Control& c) {
        if (!c.own_cue || GetWindowTextLengthW(hwnd) > 0 || GetFocus() == hwnd) return;
        HDC dc = GetDC(hwnd);
        RECT r{};
        SendMessageW(hwnd, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&r));
        HGDIOBJ old = SelectObject(dc, font(c.font_px));
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
        SetBkMode(dc, TRANSPARENT);
        const std::wstring w = wide(c.placeholder);
        DrawTextW(dc, w.c_str(), static_cast<int>(w.size()), &r,
                  DT_SINGLELINE | DT_NOPREFIX | DT_LEFT | DT_TOP);
        SelectObject(dc, old);
        ReleaseDC(hwnd, dc);
    }

    static LRESULT CALLBACK control_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, UINT_PTR,
                                         DWORD_PTR data) {
        auto* self = reinterpret_cast<State*>(data);
        auto found = self->control_of.find(hwnd);
        Control* c = nullptr;
        if (found != self->control_of.end()) {
            auto it = self->controls.find(found->second);
            if (it != self->controls.end()) c = &it->second;
        }
        switch (msg) {
            case WM_KEYDOWN:
                if (wparam == VK_TAB) {
                    self->move_focus(hwnd, GetKeyState(VK_SHIFT) < 0);
                    return 0;
                }
                if (wparam == VK_ESCAPE) {
                    // As in a dialog: Esc asks to close the window, as its close button does.
                    SendMessageW(GetAncestor(hwnd, GA_ROOT), WM_CLOSE, 0, 0);
                    return 0;
                }
                if (wparam == VK_RETURN && c && c->kind == Kind::Button) {
                    SendMessageW(hwnd, BM_CLICK, 0, 0);
                    return 0;
                }
                break;
            case WM_CHAR:
                // Tab moved the focus and Esc asked to close already, and Enter does nothing in an input:
                // no beep for any of them.
                if (wparam == '\t' || wparam == '\r' || wparam == '\n' || wparam == 0x1b) return 0;
                break;
            case WM_SETFOCUS:
                if (c) self->focus = c->path;
                self->reveal(hwnd);
                break;
            case WM_PAINT:
                if (c && c->own_cue) {
                    const LRESULT r = DefSubclassProc(hwnd, msg, wparam, lparam);
                    self->paint_cue(hwnd, *c);
                    return r;
                }
                break;
            case WM_MOUSEWHEEL: {
                // The wheel scrolls the area, as on Windows 10 the window under the pointer: only a
                // trackbar under the pointer takes it. (A single-line edit would otherwise swallow it.)
                POINT at{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
                RECT r;
                const bool over = GetWindowRect(hwnd, &r) && PtInRect(&r, at);
                if (!(c && c->kind == Kind::Slider && over))
                    return SendMessageW(self->parent, msg, wparam, lparam);
                break;
            }
            case WM_KILLFOCUS:
                if (c && c->own_cue) InvalidateRect(hwnd, nullptr, TRUE);
                break;
            // A single-line edit draws its line at the top of its client area: the padding above and
            // below becomes a band of the frame, so the line sits in the middle of the box.
            case WM_NCCALCSIZE:
                if (c && c->kind == Kind::Edit && c->line_px > 0) {
                    const LRESULT r = DefSubclassProc(hwnd, msg, wparam, lparam);
                    RECT* rc = wparam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lparam)->rgrc[0]
                                      : reinterpret_cast<RECT*>(lparam);
                    const int free = (rc->bottom - rc->top) - c->line_px;
                    if (free > 1) {
                        rc->top += free / 2;
                        rc->bottom -= free - free / 2;
                    }
                    return r;
                }
                break;
            case WM_NCPAINT:
                if (c && c->kind == Kind::Edit) {
                    const LRESULT r = DefSubclassProc(hwnd, msg, wparam, lparam);
                    self->paint_edit_bands(hwnd, *c);
                    return r;
                }
                break;
            case WM_NCHITTEST:
                // The bands are part of the field for the pointer, too.
                if (c && c->kind == Kind::Edit) return HTCLIENT;
                break;
            case WM_NCDESTROY:
                // Annotations are kept by the system until they are cleared.
                if (c && !c->name.empty()) self->names.set(hwnd, {});
                RemoveWindowSubclass(hwnd, control_proc, kSubclassId);
                break;
            default:
                break;
        }
        return DefSubclassProc(hwnd, msg, wparam, lparam);
    }

    // -- the parent's messages --

    Control* control_for(LPARAM lparam) {
        auto it = control_of.find(reinterpret_cast<HWND>(lparam));
        if (it == control_of.end()) return nullptr;
        auto c = controls.find(it->second);
        return c == controls.end() ? nullptr : &c->second;
    }

    std::optional<std::intptr_t> on_command(WPARAM wparam, LPARAM lparam) {
        Control* c = control_for(lparam);
        if (!c) return std::nullopt;
        const UINT code = HIWORD(wparam);
        if (c->kind == Kind::Edit && code == EN_CHANGE) {
            c->text = window_text(c->hwnd);
            if (!applying) events.push_back({ControlEvent::Kind::Input, c->path, c->text, 0});
            return 0;
        }
        if (code == BN_CLICKED && !applying) {
            if (c->kind == Kind::Button) events.push_back({ControlEvent::Kind::Press, c->path, {}, 0});
            if (c->kind == Kind::Checkbox) events.push_back({ControlEvent::Kind::Toggle, c->path, {}, 0});
            return 0;
        }
        return std::nullopt;
    }

    std::optional<std::intptr_t> on_hscroll(WPARAM wparam, LPARAM lparam) {
        Control* c = control_for(lparam);
        if (!c || c->kind != Kind::Slider) return std::nullopt;
        const UINT code = LOWORD(wparam);
        // Letting go sends nothing: the value was sent while dragging.
        if (code == TB_ENDTRACK || code == TB_THUMBPOSITION) return 0;
        const int position = static_cast<int>(SendMessageW(c->hwnd, TBM_GETPOS, 0, 0));
        if (position != c->position) {
            c->position = position;
            events.push_back({ControlEvent::Kind::Slide, c->path, {}, c->range.value(position)});
        }
        return 0;
    }

    std::optional<std::intptr_t> on_vscroll(WPARAM wparam, LPARAM lparam) {
        HWND bar = reinterpret_cast<HWND>(lparam);
        for (auto& [path, s] : scrolls) {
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
                    offset = static_cast<float>(info.nTrackPos) / scale;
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

    std::optional<std::intptr_t> on_wheel(WPARAM wparam, LPARAM lparam) {
        POINT at{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
        Surface* s = surface_under(at);
        if (!s) return std::nullopt;
        UINT lines = 3;
        SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
        const float notches = static_cast<float>(GET_WHEEL_DELTA_WPARAM(wparam)) / WHEEL_DELTA;
        const float step = lines == WHEEL_PAGESCROLL ? s->viewport_h : static_cast<float>(lines) * kWheelLine;
        scroll_to(*s, s->offset - notches * step);
        return 0;
    }

    std::optional<std::intptr_t> on_colour(UINT msg, WPARAM wparam, LPARAM lparam) {
        Control* c = control_for(lparam);
        // Inputs keep the system's field colours; so do a read-only input's.
        if (!c || c->kind == Kind::Edit || msg == WM_CTLCOLOREDIT) return std::nullopt;
        HDC dc = reinterpret_cast<HDC>(wparam);
        SetTextColor(dc, c->colour);
        SetBkColor(dc, c->background);
        return reinterpret_cast<std::intptr_t>(brush(c->background));
    }
};

ControlHost::ControlHost(void* parent_hwnd) : state_(std::make_unique<State>()) {
    INITCOMMONCONTROLSEX init{sizeof init, ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&init);
    state_->parent = static_cast<HWND>(parent_hwnd);
    state_->scale = state_->window_scale();
    state_->load_message_font(static_cast<UINT>(std::lround(state_->scale * 96.0f)));
    state_->root_base = colorref(theme().background);
    // Children are painted by themselves, so the window never paints under them (no flicker on resize).
    SetWindowLongPtrW(state_->parent, GWL_STYLE,
                      GetWindowLongPtrW(state_->parent, GWL_STYLE) | WS_CLIPCHILDREN);
}

ControlHost::~ControlHost() = default;

Theme ControlHost::theme() const {
    Theme t;
    t.background = system_colour(COLOR_BTNFACE);
    t.text = system_colour(COLOR_BTNTEXT);
    t.primary = system_colour(COLOR_HIGHLIGHT);
    return t;
}

LayoutOptions ControlHost::options() const {
    LayoutOptions o;
    State* s = state_.get();
    const float scale = s->window_scale();
    o.measure = [s, scale](std::string_view text, float size, float line_height, float max_width) {
        const State::Extent e = s->measure(text, size, max_width, scale);
        return Size{e.width, line_height * static_cast<float>(e.lines)};
    };
    o.scroll_offset = [s](const Path& path) {
        auto it = s->scrolls.find(path);
        return it == s->scrolls.end() ? 0.0f : it->second.offset;
    };
    return o;
}

void ControlHost::apply(std::vector<ControlSpec> specs, float dpi_scale) {
    State& st = *state_;
    st.applying = true;
    const float sc = dpi_scale > 0 ? dpi_scale : 1.0f;
    const bool rescaled = sc != st.scale;
    st.scale = sc;
    st.load_message_font(static_cast<UINT>(std::lround(sc * 96.0f)));
    if (rescaled) {
        for (auto& [px, f] : st.fonts)
            DeleteObject(f);
        st.fonts.clear();
        for (auto& [path, c] : st.controls)
            c.font_px = 0;
        for (auto& [path, s] : st.scrolls)
            s.placed = s.content_placed = s.bar_placed = RECT{};
    }

    // Whatever left the tree, changed kind or moved to another surface goes first.
    std::map<Path, const ControlSpec*> wanted;
    std::map<Path, std::optional<Path>> surface_path;
    for (const ControlSpec& spec : specs) {
        wanted[spec.path] = &spec;
        surface_path[spec.path] =
            spec.surface == ControlSpec::kRoot ? std::nullopt : std::optional<Path>(specs[spec.surface].path);
    }
    auto owner_path = [&](const State::Control& c) -> std::optional<Path> {
        auto it = st.surface_of.find(c.parent);
        if (it == st.surface_of.end()) return std::nullopt;
        return it->second;
    };
    for (auto it = st.controls.begin(); it != st.controls.end();) {
        auto w = wanted.find(it->first);
        const bool keep = w != wanted.end() && w->second->kind == it->second.kind &&
                          surface_path[it->first] == owner_path(it->second);
        auto next = std::next(it);
        if (!keep) st.forget(it->first);
        it = next;
    }
    for (auto it = st.scrolls.begin(); it != st.scrolls.end();) {
        auto w = wanted.find(it->first);
        const bool keep =
            w != wanted.end() && w->second->kind == Kind::Scroll &&
            surface_path[it->first] == (st.surface_of.count(it->second.parent)
                                            ? std::optional<Path>(st.surface_of[it->second.parent])
                                            : std::nullopt);
        auto next = std::next(it);
        if (!keep) {
            // Its controls went with its window.
            for (auto c = st.controls.begin(); c != st.controls.end();) {
                auto cn = std::next(c);
                if (c->second.parent == it->second.content) st.forget(c->first);
                c = cn;
            }
            st.forget_surface(it->first);
        }
        it = next;
    }

    std::map<HWND, std::vector<std::pair<HWND, RECT>>> moves;
    std::map<HWND, std::vector<Paint>> paints;
    st.tab_order.clear();
    for (const ControlSpec& spec : specs) {
        const HWND owner = st.owner_of(spec.surface, specs);
        const POINT origin = st.origin_of(spec.surface, specs);
        switch (spec.kind) {
            case Kind::Background:
            case Kind::Rule: {
                const COLORREF colour =
                    spec.kind == Kind::Rule ? GetSysColor(COLOR_BTNSHADOW) : colorref(spec.colour);
                paints[owner].push_back(Paint{device(spec.rect, sc, origin), colour});
                continue;
            }
            case Kind::Scroll: {
                auto [it, fresh] = st.scrolls.try_emplace(spec.path);
                State::Surface& s = it->second;
                if (fresh) {
                    s.parent = owner;
                    s.viewport = st.make_surface(owner);
                    s.content = st.make_surface(s.viewport);
                    s.bar = CreateWindowExW(0, L"SCROLLBAR", L"", WS_CHILD | SBS_VERT, 0, 0, 0, 0, s.viewport,
                                            nullptr, GetModuleHandleW(nullptr), nullptr);
                    st.surface_of[s.viewport] = spec.path;
                    st.surface_of[s.content] = spec.path;
                }
                st.place_surface(s, spec, origin, sc);
                paints[s.content];  // an empty list still replaces the old one
                continue;
            }
            default:
                break;
        }
        auto [it, fresh] = st.controls.try_emplace(spec.path);
        State::Control& c = it->second;
        if (fresh) {
            c.kind = spec.kind;
            c.path = spec.path;
            c.parent = owner;
            c.hwnd = st.create(spec, owner);
            c.text.clear();
            c.range = SliderScale{0, 0, -1};
            c.position = -1;
            c.align = Align::Start;
            c.padding = Padding{-1, -1, -1, -1};
            st.control_of[c.hwnd] = spec.path;
        }
        st.update(c, spec, sc);
        const RECT r = device(spec.rect, sc, origin);
        if (!same_rect(r, c.placed)) {
            moves[owner].push_back({c.hwnd, r});
            c.placed = r;
        }
        // A read-only input still takes the focus, so that its text can be selected and copied.
        if (spec.kind != Kind::Text && (spec.enabled || spec.kind == Kind::Edit))
            st.tab_order.push_back(c.hwnd);
    }

    for (auto& [owner, list] : moves) {
        // One batch per parent: the system moves them together, without a repaint for each.
        HDWP batch = BeginDeferWindowPos(static_cast<int>(list.size()));
        for (auto& [hwnd, r] : list) {
            if (batch)
                batch = DeferWindowPos(batch, hwnd, nullptr, r.left, r.top, r.right - r.left,
                                       r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
        }
        if (!batch || !EndDeferWindowPos(batch)) {
            for (auto& [hwnd, r] : list)
                SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                             SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }

    st.root_base = colorref(theme().background);
    if (paints[st.parent] != st.root_paints) {
        st.root_paints = std::move(paints[st.parent]);
        InvalidateRect(st.parent, nullptr, FALSE);
    }
    for (auto& [path, s] : st.scrolls) {
        if (paints[s.content] != s.paints) {
            s.paints = std::move(paints[s.content]);
            InvalidateRect(s.content, nullptr, FALSE);
        }
    }
    st.applying = false;
}

std::optional<std::intptr_t> ControlHost::handle(unsigned msg, std::uintptr_t wparam, std::intptr_t lparam) {
    State& st = *state_;
    switch (msg) {
        case WM_COMMAND:
            return st.on_command(wparam, lparam);
        case WM_HSCROLL:
            return st.on_hscroll(wparam, lparam);
        case WM_VSCROLL:
            return st.on_vscroll(wparam, lparam);
        case WM_MOUSEWHEEL:
            return st.on_wheel(wparam, lparam);
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLOREDIT:
            return st.on_colour(msg, wparam, lparam);
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT:
            st.paint_root();
            return 0;
        case WM_SETFOCUS: {
            // Coming back to the window brings the focus back to the control that had it.
            auto it = st.controls.find(st.focus);
            HWND target = it != st.controls.end() ? it->second.hwnd
                                                  : (st.tab_order.empty() ? nullptr : st.tab_order.front());
            if (!target) return std::nullopt;
            SetFocus(target);
            return 0;
        }
        case WM_SYSCOLORCHANGE:
            // Common controls learn of new system colours only from their top-level window.
            for (auto& [path, c] : st.controls)
                SendMessageW(c.hwnd, WM_SYSCOLORCHANGE, wparam, lparam);
            for (auto& [path, s] : st.scrolls)
                SendMessageW(s.bar, WM_SYSCOLORCHANGE, wparam, lparam);
            [[fallthrough]];
        case WM_THEMECHANGED:
            st.root_base = colorref(theme().background);
            RedrawWindow(st.parent, nullptr, nullptr,
                         RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

std::vector<ControlEvent> ControlHost::take_events() {
    return std::exchange(state_->events, {});
}

void* ControlHost::control_at(const Path& path) const {
    auto it = state_->controls.find(path);
    return it == state_->controls.end() ? nullptr : it->second.hwnd;
}

std::optional<Path> ControlHost::path_of(void* hwnd) const {
    auto it = state_->control_of.find(static_cast<HWND>(hwnd));
    if (it == state_->control_of.end()) return std::nullopt;
    return it->second;
}

float ControlHost::scroll_offset(const Path& path) const {
    auto it = state_->scrolls.find(path);
    return it == state_->scrolls.end() ? 0.0f : it->second.offset;
}

void* ControlHost::scrollbar_of(const Path& path) const {
    auto it = state_->scrolls.find(path);
    return it == state_->scrolls.end() ? nullptr : it->second.bar;
}

std::size_t ControlHost::control_count() const {
    return state_->controls.size();
}

}  // namespace lattiro::ui::win32
