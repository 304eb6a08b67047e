#include "ui/win32/controls.hpp"

#include "ui/win32/control_fonts.hpp"
#include "ui/win32/control_names.hpp"
#include "ui/win32/control_paint.hpp"
#include "ui/win32/control_surfaces.hpp"
#include "ui/win32/system_error.hpp"

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <utility>

namespace lattiro::ui::win32 {

namespace {

using Kind = ControlSpec::Kind;

constexpr UINT_PTR kSubclassId = 1;

std::string window_text(HWND hwnd) {
    const int n = GetWindowTextLengthW(hwnd);
    std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
    const int got = GetWindowTextW(hwnd, text.data(), n + 1);
    text.resize(static_cast<std::size_t>(std::max(0, got)));
    return to_utf8(text);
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

// Moves each parent's controls in one batch: the system moves them together, without a repaint for each.
void move_batched(const std::map<HWND, std::vector<std::pair<HWND, RECT>>>& moves) {
    for (const auto& [owner, list] : moves) {
        HDWP batch = BeginDeferWindowPos(static_cast<int>(list.size()));
        for (const auto& [hwnd, r] : list) {
            if (batch)
                batch = DeferWindowPos(batch, hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                                       SWP_NOZORDER | SWP_NOACTIVATE);
        }
        if (!batch || !EndDeferWindowPos(batch)) {
            for (const auto& [hwnd, r] : list)
                SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                             SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
}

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

    explicit State(HWND window) : parent(window), surfaces(window, palette) {}

    HWND parent;
    float scale = 1;
    Names names;
    Fonts fonts;  // the message font's face at the widgets' sizes in device pixels
    Palette palette;
    ScrollAreas surfaces;
    std::map<Path, Control> controls;
    std::unordered_map<HWND, Path> control_of;
    std::vector<HWND> tab_order;
    COLORREF root_base = 0;
    std::vector<Paint> root_paints;
    std::vector<ControlEvent> events;
    Path focus;
    bool applying = false;
    int next_id = 100;

    ~State() {
        for (auto& [path, c] : controls)
            if (IsWindow(c.hwnd)) DestroyWindow(c.hwnd);
    }

    float window_scale() const {
        const UINT dpi = parent ? GetDpiForWindow(parent) : 0;
        return dpi ? static_cast<float>(dpi) / 96.0f : 1.0f;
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
        const int px = Fonts::px(spec.font_size, s);
        if (px != c.font_px) {
            SendMessageW(c.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(fonts.font(px)), TRUE);
            c.font_px = px;
            if (spec.kind == Kind::Edit) {
                c.padding = Padding{-1, -1, -1, -1};  // margins follow the font
                c.line_px = fonts.line_height(px);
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
                    const std::wstring w = to_wide(spec.text);
                    SetWindowTextW(c.hwnd, w.c_str());
                    const auto n = static_cast<DWORD>(w.size());
                    SendMessageW(c.hwnd, EM_SETSEL, std::min(from, n), std::min(to, n));
                    c.text = spec.text;
                }
                if (spec.placeholder != c.placeholder) {
                    const std::wstring w = to_wide(spec.placeholder);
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
                    SetWindowTextW(c.hwnd, to_wide(spec.text).c_str());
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
                    SetWindowTextW(c.hwnd, to_wide(spec.text).c_str());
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

    // -- keeping the controls in step with the specs --

    // Fonts and rectangles follow a new DPI.
    void rescale(float sc) {
        const bool rescaled = sc != scale;
        scale = sc;
        fonts.load(static_cast<UINT>(std::lround(sc * 96.0f)));
        surfaces.set_scale(sc);
        if (rescaled) {
            fonts.drop_sizes();
            for (auto& [path, c] : controls)
                c.font_px = 0;
        }
    }

    // Whatever left the tree, changed kind or moved to another scrolling area goes first.
    void drop_gone(const std::vector<ControlSpec>& specs) {
        std::map<Path, const ControlSpec*> wanted;
        std::map<Path, std::optional<Path>> surface_path;
        for (const ControlSpec& spec : specs) {
            wanted[spec.path] = &spec;
            surface_path[spec.path] = spec.surface == ControlSpec::kRoot
                                          ? std::nullopt
                                          : std::optional<Path>(specs[spec.surface].path);
        }
        for (auto it = controls.begin(); it != controls.end();) {
            auto w = wanted.find(it->first);
            const bool keep = w != wanted.end() && w->second->kind == it->second.kind &&
                              surface_path[it->first] == surfaces.path_of(it->second.parent);
            auto next = std::next(it);
            if (!keep) forget(it->first);
            it = next;
        }
        std::map<Path, ScrollArea>& areas = surfaces.all();
        for (auto it = areas.begin(); it != areas.end();) {
            auto w = wanted.find(it->first);
            const bool keep = w != wanted.end() && w->second->kind == Kind::Scroll &&
                              surface_path[it->first] == surfaces.path_of(it->second.parent);
            auto next = std::next(it);
            if (!keep) {
                // Its controls went with its window.
                for (auto c = controls.begin(); c != controls.end();) {
                    auto cn = std::next(c);
                    if (c->second.parent == it->second.content) forget(c->first);
                    c = cn;
                }
                surfaces.forget(it->first);
            }
            it = next;
        }
    }

    // What the specs ask of the windows: the controls' new rectangles and each window's painted areas.
    struct Placement {
        std::map<HWND, std::vector<std::pair<HWND, RECT>>> moves;
        std::map<HWND, std::vector<Paint>> paints;
    };

    // Creates and updates every control, and the tab order with them; the moves are left to the caller.
    Placement realise(const std::vector<ControlSpec>& specs) {
        Placement out;
        tab_order.clear();
        for (const ControlSpec& spec : specs) {
            const HWND owner = owner_of(spec.surface, specs);
            const POINT origin = origin_of(spec.surface, specs);
            switch (spec.kind) {
                case Kind::Background:
                case Kind::Rule: {
                    const COLORREF colour =
                        spec.kind == Kind::Rule ? GetSysColor(COLOR_BTNSHADOW) : colorref(spec.colour);
                    out.paints[owner].push_back(Paint{device(spec.rect, scale, origin), colour});
                    continue;
                }
                case Kind::Scroll: {
                    ScrollArea& s = surfaces.open(spec.path, owner);
                    surfaces.place(s, spec, origin);
                    out.paints[s.content];  // an empty list still replaces the old one
                    continue;
                }
                default:
                    break;
            }
            auto [it, fresh] = controls.try_emplace(spec.path);
            Control& c = it->second;
            if (fresh) {
                c.kind = spec.kind;
                c.path = spec.path;
                c.parent = owner;
                c.hwnd = create(spec, owner);
                c.text.clear();
                c.range = SliderScale{0, 0, -1};
                c.position = -1;
                c.align = Align::Start;
                c.padding = Padding{-1, -1, -1, -1};
                control_of[c.hwnd] = spec.path;
            }
            update(c, spec, scale);
            const RECT r = device(spec.rect, scale, origin);
            if (!same_rect(r, c.placed)) {
                out.moves[owner].push_back({c.hwnd, r});
                c.placed = r;
            }
            // A read-only input still takes the focus, so that its text can be selected and copied.
            if (spec.kind != Kind::Text && (spec.enabled || spec.kind == Kind::Edit)) tab_order.push_back(c.hwnd);
        }
        return out;
    }

    // The window and the scrolling areas whose painted backgrounds and rules changed paint again.
    void repaint(COLORREF base, std::map<HWND, std::vector<Paint>> paints) {
        root_base = base;
        if (paints[parent] != root_paints) {
            root_paints = std::move(paints[parent]);
            InvalidateRect(parent, nullptr, FALSE);
        }
        for (auto& [path, s] : surfaces.all()) {
            if (paints[s.content] != s.paints) {
                s.paints = std::move(paints[s.content]);
                InvalidateRect(s.content, nullptr, FALSE);
            }
        }
    }

    // -- painting --

    void paint_root() {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(parent, &ps);
        palette.fill(dc, ps.rcPaint, root_base, root_paints);
        EndPaint(parent, &ps);
    }

    HWND owner_of(std::size_t surface, const std::vector<ControlSpec>& specs) const {
        if (surface == ControlSpec::kRoot) return parent;
        return surfaces.find(specs[surface].path)->content;
    }

    POINT origin_of(std::size_t surface, const std::vector<ControlSpec>& specs) const {
        if (surface == ControlSpec::kRoot) return {0, 0};
        return surfaces.find(specs[surface].path)->content_origin;
    }

    // Where the keyboard goes when the window takes it: the control that had the focus, or else the
    // first one the keyboard reaches, as in a dialog.
    HWND focus_target() const {
        auto it = controls.find(focus);
        if (it != controls.end() && IsWindowEnabled(it->second.hwnd)) return it->second.hwnd;
        return tab_order.empty() ? nullptr : tab_order.front();
    }

    bool restore_focus() {
        const HWND target = focus_target();
        if (!target) return false;
        const bool first = !controls.count(focus) || controls.at(focus).hwnd != target;
        SetFocus(target);
        // Reached afresh, an input's text is selected, so that typing replaces it.
        if (first && control_of.count(target) && controls.at(control_of.at(target)).kind == Kind::Edit)
            SendMessageW(target, EM_SETSEL, 0, -1);
        return true;
    }

    // The window is the user's and none of its controls has the keyboard: it was opened or activated
    // before they existed, or the one that had it went.
    bool focus_lost() const {
        return GetActiveWindow() == parent && !IsIconic(parent) && !control_of.count(GetFocus());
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
                if (wparam == '\t' || wparam == '\r' || wparam == '\n' || wparam == VK_ESCAPE) return 0;
                break;
            case WM_SETFOCUS:
                if (c) self->focus = c->path;
                self->surfaces.reveal(hwnd);
                break;
            case WM_PAINT:
                if (c && c->own_cue) {
                    const LRESULT r = DefSubclassProc(hwnd, msg, wparam, lparam);
                    paint_cue(hwnd, self->fonts.font(c->font_px), c->placeholder);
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
                    paint_edit_bands(hwnd, c->enabled);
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

    std::optional<std::intptr_t> on_colour(UINT msg, WPARAM wparam, LPARAM lparam) {
        Control* c = control_for(lparam);
        // Inputs keep the system's field colours; so do a read-only input's.
        if (!c || c->kind == Kind::Edit || msg == WM_CTLCOLOREDIT) return std::nullopt;
        HDC dc = reinterpret_cast<HDC>(wparam);
        SetTextColor(dc, c->colour);
        SetBkColor(dc, c->background);
        return reinterpret_cast<std::intptr_t>(palette.brush(c->background));
    }
};

ControlHost::ControlHost(void* parent_hwnd)
    : state_(std::make_unique<State>(static_cast<HWND>(parent_hwnd))) {
    INITCOMMONCONTROLSEX init{sizeof init, ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&init);
    state_->scale = state_->window_scale();
    state_->surfaces.set_scale(state_->scale);
    state_->fonts.load(static_cast<UINT>(std::lround(state_->scale * 96.0f)));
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
        const Fonts::Extent e = s->fonts.measure(text, size, max_width, scale);
        return Size{e.width, line_height * static_cast<float>(e.lines)};
    };
    o.scroll_offset = [s](const Path& path) {
        const ScrollArea* surface = s->surfaces.find(path);
        return surface ? surface->offset : 0.0f;
    };
    return o;
}

void ControlHost::apply(std::vector<ControlSpec> specs, float dpi_scale) {
    State& st = *state_;
    st.applying = true;
    st.rescale(dpi_scale > 0 ? dpi_scale : 1.0f);
    st.drop_gone(specs);
    State::Placement placement = st.realise(specs);
    move_batched(placement.moves);
    st.repaint(colorref(theme().background), std::move(placement.paints));
    if (st.focus_lost()) st.restore_focus();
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
            return st.surfaces.on_vscroll(wparam, lparam);
        case WM_MOUSEWHEEL:
            return st.surfaces.on_wheel(wparam, lparam);
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLOREDIT:
            return st.on_colour(msg, wparam, lparam);
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT:
            st.paint_root();
            return 0;
        case WM_ACTIVATE:
            // Activated, the window hands the keyboard to a control at once, as a dialog does, rather
            // than keep it itself (the system's default).
            if (LOWORD(wparam) != WA_INACTIVE && !HIWORD(wparam) && st.restore_focus()) return 0;
            return std::nullopt;
        case WM_SETFOCUS:
            if (st.restore_focus()) return 0;
            return std::nullopt;
        case WM_KEYDOWN:
            // The window itself has the keyboard only while it has no control to give it to; Tab and
            // Esc still work as from a control.
            if (wparam == VK_ESCAPE) {
                SendMessageW(st.parent, WM_CLOSE, 0, 0);
                return 0;
            }
            if (wparam == VK_TAB) {
                st.move_focus(st.parent, GetKeyState(VK_SHIFT) < 0);
                return 0;
            }
            return std::nullopt;
        case WM_SYSCOLORCHANGE:
            // Common controls learn of new system colours only from their top-level window.
            for (auto& [path, c] : st.controls)
                SendMessageW(c.hwnd, WM_SYSCOLORCHANGE, wparam, lparam);
            for (auto& [path, s] : st.surfaces.all())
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
    const ScrollArea* s = state_->surfaces.find(path);
    return s ? s->offset : 0.0f;
}

void* ControlHost::scrollbar_of(const Path& path) const {
    const ScrollArea* s = state_->surfaces.find(path);
    return s ? s->bar : nullptr;
}

std::size_t ControlHost::control_count() const {
    return state_->controls.size();
}

}  // namespace lattiro::ui::win32
