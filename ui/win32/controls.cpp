#include "ui/win32/controls.hpp"

#include "ui/win32/control_fonts.hpp"
#include "ui/win32/control_kinds.hpp"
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

// Moves each parent's controls in one batch: the system moves them together, without a repaint for each.
void move_batched(const std::map<HWND, std::vector<std::pair<HWND, RECT>>>& moves) {
    for (const auto& [owner, list] : moves) {
        HDWP batch = BeginDeferWindowPos(static_cast<int>(list.size()));
        for (const auto& [hwnd, r] : list) {
            if (batch)
                batch = DeferWindowPos(batch, hwnd, nullptr, r.left, r.top, r.right - r.left,
                                       r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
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
    using Control = HostedControl;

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
    std::optional<Path> requested_focus;
    HWND drawn_default = nullptr;  // the push button drawn as the default one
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

    // The system keeps annotations until they are cleared.
    void clear_annotations(Control& c) {
        if (!c.name.empty()) names.set(c.hwnd, {});
        if (c.live) names.set_live(c.hwnd, false);
        c.name.clear();
        c.live = false;
    }

    void forget(const Path& path) {
        auto it = controls.find(path);
        if (it == controls.end()) return;
        clear_annotations(it->second);
        control_of.erase(it->second.hwnd);
        if (IsWindow(it->second.hwnd)) DestroyWindow(it->second.hwnd);
        controls.erase(it);
    }

    static ControlClass class_of(Kind kind) {
        switch (kind) {
            case Kind::Edit:
                return edit_class();
            case Kind::Button:
                return button_class();
            case Kind::Checkbox:
                return checkbox_class();
            case Kind::Slider:
                return slider_class();
            default:
                return text_class();
        }
    }

    HWND create(const ControlSpec& spec, HWND owner) {
        const ControlClass cls = class_of(spec.kind);
        HWND hwnd = CreateWindowExW(cls.ex_style, cls.name, L"", WS_CHILD | WS_VISIBLE | cls.style, 0, 0, 0,
                                    0, owner, reinterpret_cast<HMENU>(static_cast<INT_PTR>(next_id++)),
                                    GetModuleHandleW(nullptr), nullptr);
        if (hwnd) SetWindowSubclass(hwnd, control_proc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
        return hwnd;
    }

    // `fresh`: the control was just made, so its first text is read with the window, not announced.
    void update(Control& c, const ControlSpec& spec, float s, bool fresh) {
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
            case Kind::Edit:
                update_edit(c, spec, s);
                return;  // its own way of being enabled
            case Kind::Text:
                if (spec.live != c.live) {
                    names.set_live(c.hwnd, spec.live);
                    c.live = spec.live;
                }
                if (update_caption(c, spec) && c.live && !fresh && !spec.text.empty())
                    Names::announce(c.hwnd);
                update_text_align(c, spec);
                break;
            case Kind::Button:
                update_caption(c, spec);
                c.is_default = spec.is_default;
                break;
            case Kind::Checkbox:
                update_caption(c, spec);
                update_checkbox(c, spec);
                break;
            case Kind::Slider:
                update_slider(c, spec);
                break;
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
            update(c, spec, scale, fresh);
            const RECT r = device(spec.rect, scale, origin);
            if (!same_rect(r, c.placed)) {
                out.moves[owner].push_back({c.hwnd, r});
                c.placed = r;
            }
            // A read-only input still takes the focus, so that its text can be selected and copied.
            if (spec.kind != Kind::Text && (spec.enabled || spec.kind == Kind::Edit))
                tab_order.push_back(c.hwnd);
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

    // The control at `path` takes the keyboard now, or when the window is next activated.
    void give_focus(const Path& path) {
        auto it = controls.find(path);
        if (it == controls.end()) return;
        focus = path;
        if (GetActiveWindow() != parent || IsIconic(parent)) return;
        SetFocus(it->second.hwnd);
        if (it->second.kind == Kind::Edit) SendMessageW(it->second.hwnd, EM_SETSEL, 0, -1);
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

    // -- the default button --

    const Control* default_button() const {
        for (const auto& [path, c] : controls)
            if (c.kind == Kind::Button && c.is_default) return &c;
        return nullptr;
    }

    // Enter where no button has the keyboard presses the default button, as a dialog's IDOK: the
    // keyboard stays where it is. False when there is none to press.
    bool press_default() {
        const Control* d = default_button();
        if (!d || !IsWindowEnabled(d->hwnd)) return false;
        events.push_back({ControlEvent::Kind::Press, d->path, {}, 0});
        return true;
    }

    // As the dialog manager draws them: a push button that has the keyboard is drawn as the default
    // (Enter presses it), and otherwise the default button is.
    void draw_default(HWND focused) {
        HWND target = nullptr;
        if (auto it = control_of.find(focused);
            it != control_of.end() && controls.at(it->second).kind == Kind::Button)
            target = focused;
        else if (const Control* d = default_button())
            target = d->hwnd;
        if (target == drawn_default) return;
        if (drawn_default && control_of.count(drawn_default)) draw_as_default(drawn_default, false);
        if (target) draw_as_default(target, true);
        drawn_default = target;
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
                if (wparam == VK_RETURN && c && self->press_default()) return 0;
                break;
            case WM_CHAR:
                // Tab moved the focus and Esc asked to close already, and Enter does nothing in an input:
                // no beep for any of them.
                if (wparam == '\t' || wparam == '\r' || wparam == '\n' || wparam == VK_ESCAPE) return 0;
                break;
            case WM_SETFOCUS:
                if (c) self->focus = c->path;
                self->surfaces.reveal(hwnd);
                self->draw_default(hwnd);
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
            case WM_NCDESTROY:
                if (c) self->clear_annotations(*c);
                if (self->drawn_default == hwnd) self->drawn_default = nullptr;
                RemoveWindowSubclass(hwnd, control_proc, kSubclassId);
                break;
            default:
                break;
        }
        if (c && c->kind == Kind::Edit) {
            if (auto r = edit_message(*c, self->fonts.font(c->font_px), hwnd, msg, wparam, lparam)) return *r;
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
            c->text = edit_text(c->hwnd);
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
        if (const auto value = slider_moved(*c))
            events.push_back({ControlEvent::Kind::Slide, c->path, {}, *value});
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
    if (std::optional<Path> wanted = std::exchange(st.requested_focus, std::nullopt)) st.give_focus(*wanted);
    if (st.focus_lost()) st.restore_focus();
    st.draw_default(GetFocus());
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
            if (wparam == VK_RETURN && st.press_default()) return 0;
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

void ControlHost::focus(const Path& path) {
    state_->requested_focus = path;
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
