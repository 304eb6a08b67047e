#include "ui/win32/gui.hpp"

#include "ui/win32/icon.hpp"
#include "ui/win32/scale.hpp"
#include "ui/win32/system_error.hpp"

#include <windows.h>

#include <dwmapi.h>
#include <shellapi.h>
#include <shellscalingapi.h>

#include <algorithm>
#include <map>
#include <mutex>

namespace lattiro::ui::win32 {

namespace {

constexpr wchar_t kClassName[] = L"LattiroToolkitWindow";
// DWMWA_WINDOW_CORNER_PREFERENCE: older SDK headers lack it.
constexpr DWORD kCornerPreference = 33;

constexpr wchar_t kWakeClassName[] = L"LattiroToolkitWake";
constexpr UINT kWakeMessage = WM_APP + 0x2A;

// What a sender sets when the channel has messages: the event the runtime's own wait sleeps on, and a
// message to a window of the GUI thread. The system's modal loops (moving or sizing a window, menus,
// scroll bars) dispatch messages but never return to that wait; the message reaches the runtime there.
class Wake {
  public:
    explicit Wake(HANDLE event) : event_(event) {}
    ~Wake() {
        if (event_) CloseHandle(event_);
    }
    Wake(const Wake&) = delete;
    Wake& operator=(const Wake&) = delete;

    HANDLE event() const { return event_; }

    void set() {
        SetEvent(event_);
        post();
    }
    // At most one wake message waits in the queue.
    void post() {
        std::lock_guard lock(mutex_);
        if (window_ && !posted_ && PostMessageW(window_, kWakeMessage, 0, 0)) posted_ = true;
    }
    void taken() {
        std::lock_guard lock(mutex_);
        posted_ = false;
    }
    void attach(HWND window) {
        std::lock_guard lock(mutex_);
        window_ = window;
        posted_ = false;
    }

  private:
    HANDLE event_;
    std::mutex mutex_;
    HWND window_ = nullptr;  // null once the GUI is gone: a late sender posts nowhere
    bool posted_ = false;
};

struct Styles {
    DWORD style = 0;
    DWORD ex_style = 0;
};

bool no_activate(const WindowSettings& s) {
    return s.transparent && !s.decorations;
}

Styles styles_for(const WindowSettings& s) {
    Styles st;
    if (s.decorations && !s.fullscreen) {
        st.style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
        if (s.resizable) st.style |= WS_THICKFRAME | WS_MAXIMIZEBOX;
        if (s.minimizable) st.style |= WS_MINIMIZEBOX;
    } else {
        st.style = WS_POPUP;
        if (s.minimizable) st.style |= WS_MINIMIZEBOX;
    }
    st.style |= WS_CLIPCHILDREN;
    if (s.level == Level::AlwaysOnTop) st.ex_style |= WS_EX_TOPMOST;
    st.ex_style |= s.show_in_taskbar ? WS_EX_APPWINDOW : WS_EX_TOOLWINDOW;
    if (s.transparent) st.ex_style |= WS_EX_LAYERED;
    if (no_activate(s)) st.ex_style |= WS_EX_NOACTIVATE;
    if (s.drag_and_drop) st.ex_style |= WS_EX_ACCEPTFILES;
    return st;
}

UINT monitor_dpi(HMONITOR monitor) {
    UINT x = 0, y = 0;
    if (monitor && SUCCEEDED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &x, &y)) && x > 0) return x;
    return kDefaultDpi;
}

// What the frame of a window with these styles adds around its client area at a DPI.
NonClientFrame margins_for(const Styles& st, UINT dpi) {
    RECT r{0, 0, 0, 0};
    if (!AdjustWindowRectExForDpi(&r, st.style, FALSE, st.ex_style, dpi))
        AdjustWindowRectEx(&r, st.style, FALSE, st.ex_style);
    return {-r.left, -r.top, r.right, r.bottom};
}

// The frame size for a client area, at a DPI.
SIZE frame_for(LONG client_w, LONG client_h, const Styles& st, UINT dpi) {
    const NonClientFrame m = margins_for(st, dpi);
    return {client_w + m.left + m.right, client_h + m.top + m.bottom};
}

// The monitor a window with no place of its own opens on: the one under the pointer, where the user is
// looking, or the primary one when the pointer cannot be read (another desktop has the input).
HMONITOR monitor_under_cursor() {
    POINT p{};
    if (!GetCursorPos(&p)) return MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    return MonitorFromPoint(p, MONITOR_DEFAULTTONEAREST);
}

std::optional<PixelRect> work_area(HMONITOR monitor) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!monitor || !GetMonitorInfoW(monitor, &info)) return std::nullopt;
    const RECT& w = info.rcWork;
    return PixelRect{w.left, w.top, w.right, w.bottom};
}

struct Icons {
    HICON big = nullptr;
    HICON small = nullptr;
    void destroy() {
        if (big) DestroyIcon(big);
        if (small) DestroyIcon(small);
        big = small = nullptr;
    }
};

HICON make_icon(const Icon& icon, int side) {
    if (side <= 0) return nullptr;
    const auto s = static_cast<std::uint32_t>(side);
    return icon_from_bgra(icon_bgra(icon.rgba(), icon.width(), icon.height(), s), side, side);
}

// The canvases of a window that is not layered: painted into a premultiplied DIB of the client area's
// size, and blended over what the window paints beneath them (its background and controls' surfaces).
class CanvasPixels {
  public:
    // Paints what of `next` differs from what was painted and invalidates those pixels of `hwnd`.
    std::variant<Surface::Outcome, Error> show(HWND hwnd, Renderer& renderer, const Scene& next) {
        if (painted_ && !incomplete_ && *painted_ == next) return Surface::Outcome::Unchanged;
        if (next.width <= 0 || next.height <= 0) {
            painted_ = next;
            incomplete_ = false;
            return Surface::Outcome::Unchanged;
        }
        if (next.width != dib_.width() || next.height != dib_.height()) {
            dib_ = Dib{};
            painted_.reset();
            auto made = Dib::create(next.width, next.height);
            if (auto* e = std::get_if<Error>(&made)) return *e;
            dib_ = std::move(std::get<Dib>(made));
        }
        const Damage d = painted_ && !incomplete_ ? damage(*painted_, next, renderer.text_boxes()) : Damage{};
        if (d.kind == Damage::Kind::None) {
            painted_ = next;
            return Surface::Outcome::Unchanged;
        }
        const bool partial = d.kind == Damage::Kind::Part;
        const PixelRect target = partial ? d.rect : PixelRect{0, 0, dib_.width(), dib_.height()};
        PixelBuffer buffer = dib_.buffer(dib_.width(), dib_.height());
        // A text that cannot be drawn leaves the rectangles painted: they are shown, and the next show
        // repaints everything to try the text again.
        const std::optional<Error> failed = renderer.paint(buffer, target, next);
        painted_ = next;
        incomplete_ = failed.has_value();
        const RECT dirty{target.left, target.top, target.right, target.bottom};
        InvalidateRect(hwnd, &dirty, FALSE);
        if (failed) return *failed;
        return partial ? Surface::Outcome::Partial : Surface::Outcome::Full;
    }

    void forget() { painted_.reset(); }
    bool painted() const { return painted_ && dib_; }

    // Blends the canvases over what `dc` shows inside `clip` (client pixels).
    void blend(HDC dc, const RECT& clip) const {
        if (!painted()) return;
        const LONG left = std::max<LONG>(clip.left, 0);
        const LONG top = std::max<LONG>(clip.top, 0);
        const LONG right = std::min<LONG>(clip.right, dib_.width());
        const LONG bottom = std::min<LONG>(clip.bottom, dib_.height());
        if (right <= left || bottom <= top) return;
        const BLENDFUNCTION over{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        AlphaBlend(dc, left, top, right - left, bottom - top, static_cast<HDC>(dib_.dc()), left, top,
                   right - left, bottom - top, over);
    }

  private:
    Dib dib_;
    std::optional<Scene> painted_{};
    bool incomplete_ = false;  // the last paint left its text out
};

}  // namespace

struct Record {
    Gui::Impl* owner = nullptr;
    WindowId id;
    HWND hwnd = nullptr;
    WindowSettings settings;
    Styles styles;
    UINT dpi = kDefaultDpi;
    float scale = 1;
    LONG client_w = 0;
    LONG client_h = 0;
    bool dirty = true;
    Icons icons;
    std::unique_ptr<Surface> surface;      // layered windows only
    std::unique_ptr<CanvasPixels> canvas;  // other windows, once their view has a canvas
    MessageFilter filter;
    bool moving = false;  // inside the system's move or size loop
};

struct Gui::Impl {
    RunSettings settings;
    HINSTANCE instance = GetModuleHandleW(nullptr);
    std::shared_ptr<Wake> wake;
    HWND wake_window = nullptr;
    std::function<void()> modal_pump;
    std::unique_ptr<Renderer> renderer;
    std::vector<std::unique_ptr<Record>> records;
    std::vector<WindowEvent> events;
    bool quit = false;
    HBRUSH background = nullptr;

    ~Impl() {
        if (wake) wake->attach(nullptr);
        if (wake_window) DestroyWindow(wake_window);
    }

    Record* find(WindowId id) const {
        for (const auto& r : records)
            if (r->id == id) return r.get();
        return nullptr;
    }

    // The DPI a window's logical pixels are scaled by (a window that maps to the screen keeps its pixels).
    static UINT layout_dpi(const Record& r) { return maps_to_screen(r.settings) ? kDefaultDpi : r.dpi; }

    // The least frame the window's minimum size allows, at its DPI.
    static PixelRect least_frame(const Record& r) {
        return frame_rect(r.settings.min_size.value_or(Size{}), layout_dpi(r), margins_for(r.styles, r.dpi));
    }

    // Where a window with no place of its own opens on the monitor: centred in its work area, and smaller
    // where it would not fit (the toolkit's layout gives the loss to what fills the window).
    static std::optional<PixelRect> default_frame(const Record& r, HMONITOR monitor) {
        const auto work = work_area(monitor);
        if (!work || work->empty()) return std::nullopt;
        return fit_frame(*work, layout_dpi(r), r.settings.size, r.settings.min_size.value_or(Size{}),
                         margins_for(r.styles, r.dpi));
    }

    // The system's suggestion for a window whose DPI changed, kept within the work area of the monitor it
    // lands on: scaled for the new DPI, it may no longer fit there. While the user drags the window it only
    // shrinks; it stays where the drag puts it.
    PixelRect fitted_suggestion(const Record& r, const RECT& suggested) const {
        const PixelRect s{suggested.left, suggested.top, suggested.right, suggested.bottom};
        const auto work = work_area(MonitorFromRect(&suggested, MONITOR_DEFAULTTONEAREST));
        if (!work || work->empty()) return s;
        const PixelRect kept = keep_within(*work, s, least_frame(r));
        if (!r.moving) return kept;
        return {s.left, s.top, s.left + (kept.right - kept.left), s.top + (kept.bottom - kept.top)};
    }

    void set_icons(Record& r) {
        if (!r.settings.icon) return;
        Icons fresh;
        fresh.big = make_icon(*r.settings.icon, GetSystemMetricsForDpi(SM_CXICON, r.dpi));
        fresh.small = make_icon(*r.settings.icon, GetSystemMetricsForDpi(SM_CXSMICON, r.dpi));
        SendMessageW(r.hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(fresh.big));
        SendMessageW(r.hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(fresh.small));
        r.icons.destroy();
        r.icons = fresh;
    }

    void read_client(Record& r) {
        RECT c{};
        if (!GetClientRect(r.hwnd, &c)) return;
        if (c.right != r.client_w || c.bottom != r.client_h) {
            r.client_w = c.right;
            r.client_h = c.bottom;
            r.dirty = true;
            // During a modal size loop the runtime redraws only when woken from inside it.
            wake->post();
        }
    }

    // What lies beneath the canvases is painted first, by the control host when there is one; the
    // canvases are then blended over the same pixels.
    void paint_with_canvases(Record& r) {
        HRGN update = CreateRectRgn(0, 0, 0, 0);
        const int region = update ? GetUpdateRgn(r.hwnd, update, FALSE) : ERROR;
        const bool beneath = r.filter && r.filter(WM_PAINT, 0, 0).has_value();
        if (!beneath) {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(r.hwnd, &ps);
            FillRect(dc, &ps.rcPaint, background);
            EndPaint(r.hwnd, &ps);
        }
        if (region != ERROR && region != NULLREGION) {
            if (HDC dc = GetDC(r.hwnd)) {
                SelectClipRgn(dc, update);
                RECT box{};
                GetRgnBox(update, &box);
                r.canvas->blend(dc, box);
                ReleaseDC(r.hwnd, dc);
            }
        }
        if (update) DeleteObject(update);
    }

    LRESULT handle(Record& r, UINT msg, WPARAM wp, LPARAM lp) {
        if (msg == WM_PAINT && r.canvas && r.canvas->painted()) {
            paint_with_canvases(r);
            return 0;
        }
        if (msg == WM_ENTERSIZEMOVE)
            r.moving = true;
        else if (msg == WM_EXITSIZEMOVE)
            r.moving = false;
        if (r.filter) {
            if (auto answer = r.filter(msg, wp, lp)) return static_cast<LRESULT>(*answer);
        }
        switch (msg) {
            case WM_CLOSE:
                // Never DefWindowProc: only the program (or the settings) decides that a window closes.
                events.push_back({r.settings.exit_on_close_request ? WindowEvent::Kind::CloseNow
                                                                   : WindowEvent::Kind::CloseRequested,
                                  r.id});
                return 0;
            case WM_SYSCOMMAND:
                if ((wp & 0xFFF0) == SC_CLOSE && !r.settings.closeable) return 0;
                break;
            case WM_MOUSEACTIVATE:
                if (no_activate(r.settings)) return MA_NOACTIVATE;
                break;
            case WM_WINDOWPOSCHANGING:
                if (r.settings.level == Level::AlwaysOnBottom) {
                    reinterpret_cast<WINDOWPOS*>(lp)->hwndInsertAfter = HWND_BOTTOM;
                }
                break;
            case WM_SIZE:
                if (wp != SIZE_MINIMIZED) read_client(r);
                break;
            case WM_DPICHANGED: {
                r.dpi = LOWORD(wp) ? LOWORD(wp) : kDefaultDpi;
                r.scale = window_scale(r.settings, r.dpi);
                // A window that maps to the screen keeps its pixels: its owner placed it in device pixels.
                const RECT* suggested = reinterpret_cast<const RECT*>(lp);
                if (!maps_to_screen(r.settings) && suggested) {
                    // A maximized or minimized window is the system's to place.
                    const bool normal = !IsZoomed(r.hwnd) && !IsIconic(r.hwnd);
                    const PixelRect f = normal ? fitted_suggestion(r, *suggested)
                                               : PixelRect{suggested->left, suggested->top, suggested->right,
                                                           suggested->bottom};
                    SetWindowPos(r.hwnd, nullptr, f.left, f.top, f.right - f.left, f.bottom - f.top,
                                 SWP_NOZORDER | SWP_NOACTIVATE);
                }
                set_icons(r);
                read_client(r);
                r.dirty = true;
                return 0;
            }
            case WM_GETMINMAXINFO: {
                auto* info = reinterpret_cast<MINMAXINFO*>(lp);
                if (r.settings.min_size) {
                    const SIZE f = frame_for(device_length(r.settings.min_size->w, r.scale),
                                             device_length(r.settings.min_size->h, r.scale), r.styles, r.dpi);
                    info->ptMinTrackSize = {f.cx, f.cy};
                }
                if (r.settings.max_size) {
                    const SIZE f = frame_for(device_length(r.settings.max_size->w, r.scale),
                                             device_length(r.settings.max_size->h, r.scale), r.styles, r.dpi);
                    info->ptMaxTrackSize = {f.cx, f.cy};
                }
                return 0;
            }
            case WM_SYSCOLORCHANGE:
            case WM_THEMECHANGED:
                // The view is drawn in the system's colours: it is drawn again with the new ones.
                r.dirty = true;
                break;
            case WM_DROPFILES:
                // Accepted so that the shell shows a drop target; the program has no use for the files.
                DragFinish(reinterpret_cast<HDROP>(wp));
                return 0;
            case WM_ERASEBKGND:
                if (!r.surface) return 1;
                break;
            case WM_PAINT:
                if (!r.surface) {
                    PAINTSTRUCT ps;
                    HDC dc = BeginPaint(r.hwnd, &ps);
                    FillRect(dc, &ps.rcPaint, background);
                    EndPaint(r.hwnd, &ps);
                    return 0;
                }
                break;
            default:
                break;
        }
        return DefWindowProcW(r.hwnd, msg, wp, lp);
    }

    // Reached only through a loop other than Gui::wait: that one takes the wake message itself.
    static LRESULT CALLBACK wake_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
        if (msg == WM_NCCREATE) {
            auto* create = reinterpret_cast<CREATESTRUCTW*>(lp);
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        auto* self = reinterpret_cast<Impl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (msg == kWakeMessage && self) {
            self->wake->taken();
            if (self->modal_pump) self->modal_pump();
            return 0;
        }
        return DefWindowProcW(hwnd, msg, wp, lp);
    }

    static LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
        if (msg == WM_NCCREATE) {
            auto* create = reinterpret_cast<CREATESTRUCTW*>(lp);
            auto* r = static_cast<Record*>(create->lpCreateParams);
            r->hwnd = hwnd;
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(r));
        }
        auto* r = reinterpret_cast<Record*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (msg == WM_NCDESTROY) SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        if (!r || !r->owner) return DefWindowProcW(hwnd, msg, wp, lp);
        return r->owner->handle(*r, msg, wp, lp);
    }
};

Gui::Gui(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Gui::~Gui() {
    close_all();
    if (impl_->background) DeleteObject(impl_->background);
}

std::variant<std::unique_ptr<Gui>, Error> Gui::start(const RunSettings& settings) {
    auto impl = std::make_unique<Impl>();
    impl->settings = settings;
    // The process is made per-monitor aware at start-up; this thread asks too, in case it was not.
    SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);

    HANDLE wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!wake) return last_error("create wake event");
    impl->wake = std::make_shared<Wake>(wake);

    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = &Impl::proc;
    wc.hInstance = impl->instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kClassName;
    if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return last_error("register window class");

    WNDCLASSEXW wake_class{};
    wake_class.cbSize = sizeof wake_class;
    wake_class.lpfnWndProc = &Impl::wake_proc;
    wake_class.hInstance = impl->instance;
    wake_class.lpszClassName = kWakeClassName;
    if (!RegisterClassExW(&wake_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return last_error("register wake window class");
    impl->wake_window = CreateWindowExW(0, kWakeClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                        impl->instance, impl.get());
    if (!impl->wake_window) return last_error("create wake window");
    impl->wake->attach(impl->wake_window);

    const Colour bg = clamped(Theme::light().background);
    impl->background =
        CreateSolidBrush(RGB(static_cast<int>(bg.r * 255 + 0.5f), static_cast<int>(bg.g * 255 + 0.5f),
                             static_cast<int>(bg.b * 255 + 0.5f)));

    auto renderer = Renderer::create(settings);
    if (auto* error = std::get_if<Error>(&renderer)) return *error;
    impl->renderer = std::move(std::get<0>(renderer));
    return std::unique_ptr<Gui>(new Gui(std::move(impl)));
}

std::optional<Error> Gui::open(WindowId id, const WindowSettings& settings, std::string_view title) {
    if (impl_->find(id)) return std::nullopt;
    auto record = std::make_unique<Record>();
    Record& r = *record;
    r.owner = impl_.get();
    r.id = id;
    r.settings = settings;
    r.styles = styles_for(settings);

    const bool placed = settings.position.kind == Position::Kind::Specific;
    POINT at{0, 0};
    if (placed)
        at = {device_coordinate(settings.position.at.x, 1), device_coordinate(settings.position.at.y, 1)};
    HMONITOR monitor = placed ? MonitorFromPoint(at, MONITOR_DEFAULTTONEAREST) : monitor_under_cursor();
    r.dpi = monitor_dpi(monitor);
    r.scale = window_scale(settings, r.dpi);
    if (placed) {
        at = {device_coordinate(settings.position.at.x, r.scale),
              device_coordinate(settings.position.at.y, r.scale)};
    }

    int x = placed ? at.x : CW_USEDEFAULT;
    int y = placed ? at.y : CW_USEDEFAULT;
    SIZE frame = frame_for(device_length(settings.size.w, r.scale), device_length(settings.size.h, r.scale),
                           r.styles, r.dpi);
    const auto use = [&](const PixelRect& f) {
        x = f.left;
        y = f.top;
        frame = {f.right - f.left, f.bottom - f.top};
    };
    if (!placed && !settings.fullscreen) {
        if (const auto fitted = Impl::default_frame(r, monitor)) use(*fitted);
    }
    if (settings.fullscreen) {
        MONITORINFO info{};
        info.cbSize = sizeof info;
        if (GetMonitorInfoW(monitor, &info)) {
            x = info.rcMonitor.left;
            y = info.rcMonitor.top;
            frame = {info.rcMonitor.right - info.rcMonitor.left, info.rcMonitor.bottom - info.rcMonitor.top};
        }
    }

    impl_->records.push_back(std::move(record));
    HWND hwnd = CreateWindowExW(r.styles.ex_style, kClassName, to_wide(title).c_str(), r.styles.style, x, y,
                                frame.cx, frame.cy, nullptr, nullptr, impl_->instance, &r);
    if (!hwnd) {
        Error e = last_error("create window");
        impl_->records.pop_back();
        return e;
    }
    // The window took another DPI than its monitor's answer (or the system chose its place): fit it again
    // for the monitor it landed on.
    if (!placed && !settings.fullscreen) {
        const UINT actual = GetDpiForWindow(hwnd);
        if (actual != 0 && actual != r.dpi) {
            r.dpi = actual;
            r.scale = window_scale(settings, actual);
            if (const auto fitted =
                    Impl::default_frame(r, MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST))) {
                use(*fitted);
            } else {
                frame = frame_for(device_length(settings.size.w, r.scale),
                                  device_length(settings.size.h, r.scale), r.styles, r.dpi);
            }
            SetWindowPos(hwnd, nullptr, x, y, frame.cx, frame.cy,
                         SWP_NOZORDER | SWP_NOACTIVATE | (x == CW_USEDEFAULT ? SWP_NOMOVE : 0));
        }
    }
    if (settings.transparent) r.surface = std::make_unique<Surface>();
    if (!settings.closeable) EnableMenuItem(GetSystemMenu(hwnd, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    // DWM answers E_NOTIMPL under Wine and on old systems; these are wishes, not requirements.
    if (settings.corner_preference != CornerPreference::Default) {
        const DWORD corner = static_cast<DWORD>(settings.corner_preference);
        (void)DwmSetWindowAttribute(hwnd, kCornerPreference, &corner, sizeof corner);
    }
    if (settings.blur) {
        DWM_BLURBEHIND blur{};
        blur.dwFlags = DWM_BB_ENABLE;
        blur.fEnable = TRUE;
        (void)DwmEnableBlurBehindWindow(hwnd, &blur);
    }
    if (!settings.decorations && settings.undecorated_shadow && !settings.transparent) {
        const MARGINS margins{1, 1, 1, 1};
        (void)DwmExtendFrameIntoClientArea(hwnd, &margins);
    }
    impl_->set_icons(r);
    impl_->read_client(r);
    r.dirty = true;
    if (settings.level == Level::AlwaysOnBottom)
        SetWindowPos(hwnd, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (settings.visible) {
        int show = SW_SHOW;
        if (settings.maximized && !settings.fullscreen)
            show = SW_SHOWMAXIMIZED;
        else if (no_activate(settings))
            show = SW_SHOWNOACTIVATE;
        ShowWindow(hwnd, show);
        impl_->read_client(r);
    }
    return std::nullopt;
}

void Gui::close(WindowId id) {
    auto& records = impl_->records;
    auto it = std::find_if(records.begin(), records.end(), [&](const auto& r) { return r->id == id; });
    if (it == records.end()) return;
    std::unique_ptr<Record> r = std::move(*it);
    records.erase(it);
    r->filter = nullptr;
    r->owner = nullptr;  // messages sent while it goes reach DefWindowProc only
    if (IsWindow(r->hwnd)) DestroyWindow(r->hwnd);
    r->icons.destroy();
}

void Gui::close_all() {
    while (!impl_->records.empty())
        close(impl_->records.front()->id);
}

bool Gui::is_open(WindowId id) const {
    return impl_->find(id) != nullptr;
}

std::vector<WindowId> Gui::windows() const {
    std::vector<WindowId> ids;
    for (const auto& r : impl_->records)
        ids.push_back(r->id);
    return ids;
}

std::optional<NativeHandle> Gui::native_handle(WindowId id) const {
    const Record* r = impl_->find(id);
    if (!r) return std::nullopt;
    return reinterpret_cast<NativeHandle>(r->hwnd);
}

void Gui::retitle(WindowId id, std::string_view title) {
    if (Record* r = impl_->find(id)) SetWindowTextW(r->hwnd, to_wide(title).c_str());
}

bool Gui::is_layered(WindowId id) const {
    const Record* r = impl_->find(id);
    return r && r->surface;
}

Size Gui::logical_size(WindowId id) const {
    const Record* r = impl_->find(id);
    if (!r) return {};
    return {static_cast<float>(r->client_w) / r->scale, static_cast<float>(r->client_h) / r->scale};
}

PixelRect Gui::client_pixels(WindowId id) const {
    const Record* r = impl_->find(id);
    if (!r) return {};
    return {0, 0, r->client_w, r->client_h};
}

float Gui::scale(WindowId id) const {
    const Record* r = impl_->find(id);
    return r ? r->scale : 1.0f;
}

LayoutOptions Gui::layout_options(WindowId) const {
    LayoutOptions options;
    options.measure = impl_->renderer->metric();
    return options;
}

std::variant<Surface::Outcome, Error> Gui::show(WindowId id, const Scene& scene) {
    Record* r = impl_->find(id);
    if (!r) return Surface::Outcome::Unchanged;
    if (r->surface) {
        auto outcome = r->surface->show(r->hwnd, *impl_->renderer, scene);
        // A failed paint leaves the pixels unknown: the next redraw paints everything.
        if (std::holds_alternative<Error>(outcome)) r->surface->forget();
        return outcome;
    }
    if (scene.layers.empty()) {
        // The view lost its last canvas: what it covered is painted again without it.
        if (!r->canvas) return Surface::Outcome::Unchanged;
        r->canvas.reset();
        InvalidateRect(r->hwnd, nullptr, FALSE);
        return Surface::Outcome::Full;
    }
    if (!r->canvas) r->canvas = std::make_unique<CanvasPixels>();
    auto outcome = r->canvas->show(r->hwnd, *impl_->renderer, scene);
    if (std::holds_alternative<Error>(outcome)) r->canvas->forget();
    return outcome;
}

const Surface* Gui::surface(WindowId id) const {
    const Record* r = impl_->find(id);
    return r ? r->surface.get() : nullptr;
}

Surface* Gui::surface(WindowId id) {
    Record* r = impl_->find(id);
    return r ? r->surface.get() : nullptr;
}

void Gui::set_message_filter(WindowId id, MessageFilter filter) {
    if (Record* r = impl_->find(id)) r->filter = std::move(filter);
}

bool Gui::take_dirty(WindowId id) {
    Record* r = impl_->find(id);
    if (!r) return false;
    return std::exchange(r->dirty, false);
}

std::vector<WindowEvent> Gui::take_events() {
    return std::exchange(impl_->events, {});
}

bool Gui::has_work() const {
    if (!impl_->events.empty()) return true;
    return std::any_of(impl_->records.begin(), impl_->records.end(), [](const auto& r) { return r->dirty; });
}

void Gui::wait(bool block) {
    if (block) {
        HANDLE handles[] = {impl_->wake->event()};
        MsgWaitForMultipleObjectsEx(1, handles, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            impl_->quit = true;
            continue;
        }
        if (msg.message == kWakeMessage && msg.hwnd == impl_->wake_window) {
            // The event woke this wait already; the runtime handles the channel when it returns.
            impl_->wake->taken();
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void Gui::set_modal_pump(std::function<void()> pump) {
    impl_->modal_pump = std::move(pump);
}

bool Gui::quit() const {
    return impl_->quit;
}

std::function<void()> Gui::waker() const {
    return [wake = impl_->wake] { wake->set(); };
}

Renderer& Gui::renderer() {
    return *impl_->renderer;
}

}  // namespace lattiro::ui::win32
