// Windows of the simulated desktop: z-order, foreground, placement, and the window calls of user32,
// comctl32 and dwmapi.

#include "sim/desktop.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "sim/state.hpp"

namespace lattiro::sim {

using namespace lattiro::win;

namespace {

constexpr Hwnd desktop_window = 0x10010;
constexpr Rect minimized_rect{-32000, -32000, 160, 28};

// Grows a visible frame by the invisible borders into a window rectangle: frame {100,100,800,600}
// with borders left 7, top 0, right 7, bottom 7 gives {93,100,814,607}. frame_of undoes it.
Rect inflate(Rect frame, const InvisibleBorders& b) {
    return Rect{frame.x - b.left, frame.y - b.top, frame.w + b.left + b.right, frame.h + b.top + b.bottom};
}

// Levels are compared by their enumerator value, so a later enumerator of Integrity ranks higher.
int integrity_rank(Integrity level) {
    return static_cast<int>(level);
}

// Windows reports a thread as not responding after five seconds without reading its messages.
constexpr std::int64_t hung_after_ms = 5000;

// lround rounds halves away from zero, so scale(7, 144, 96) is 10.5 and gives 11. from must not be
// 0.
std::int32_t scale(std::int32_t value, std::uint32_t to, std::uint32_t from) {
    return static_cast<std::int32_t>(std::lround(static_cast<double>(value) * to / from));
}

// Rescales each 96-DPI border on its own: a border of 8 at 120 DPI becomes 10.
InvisibleBorders scaled(const InvisibleBorders& b, std::uint32_t dpi) {
    return InvisibleBorders{scale(b.left, dpi, 96), scale(b.top, dpi, 96), scale(b.right, dpi, 96),
                            scale(b.bottom, dpi, 96)};
}

// "WM_NCHITTEST message": the point in screen coordinates (signed low and high words); the sizing codes
// are answered "in a border of a resizable window".
std::intptr_t sizing_hit_test(const WindowRec& w, std::intptr_t lparam) {
    // How far in from each edge of the window rectangle a point still counts as a sizing border,
    // in pixels.
    constexpr std::int32_t border = 8;
    // The int16 casts sign-extend each word, so points left of or above the origin stay negative:
    // a low word of 0xFFFB reads as -5.
    const auto x = static_cast<std::int16_t>(lparam & 0xFFFF);
    const auto y = static_cast<std::int16_t>((lparam >> 16) & 0xFFFF);
    const Rect& r = w.rect;
    if (x < r.x || y < r.y || x >= r.x + r.w || y >= r.y + r.h) return 0;  // HTNOWHERE
    // Only a window with WS_THICKFRAME, or one that sizes its own frame, has sizing borders.
    // Anything else inside the rectangle is client.
    if ((w.style & ws_thickframe) == 0 && !w.own_frame_sizing) return ht_client;
    const bool left = x < r.x + border;
    const bool right = x >= r.x + r.w - border;
    const bool top = y < r.y + border;
    const bool bottom = y >= r.y + r.h - border;
    // Corners take precedence over edges. In rect {0,0,800,600}, point (3,3) is both top and left
    // and gives ht_topleft, (400,3) gives ht_top, and (797,300) gives ht_right.
    if (top) return left ? ht_topleft : right ? ht_topright : ht_top;
    if (bottom) return left ? ht_bottomleft : right ? ht_bottomright : ht_bottom;
    if (left) return ht_left;
    if (right) return ht_right;
    return ht_client;
}

}  // namespace

// ---------------------------------------------------------------- State helpers

WindowRec* Desktop::State::window_locked(Hwnd hwnd) {
    // Null for a handle that was never made or has been destroyed.
    auto it = windows.find(hwnd);
    return it == windows.end() ? nullptr : &it->second;
}

const WindowRec* Desktop::State::window_locked(Hwnd hwnd) const {
    auto it = windows.find(hwnd);
    return it == windows.end() ? nullptr : &it->second;
}

// When either process has no record, nothing is refused. Otherwise only a target of strictly
// higher integrity than the caller's process is refused; equal levels pass. self_locked may create
// the caller's record here.
bool Desktop::State::refused_locked(const WindowRec& window) {
    const ProcessRec* caller = process_locked(self_locked().pid);
    const ProcessRec* target = process_locked(window.pid);
    if (!caller || !target) return false;
    return integrity_rank(target->spec.integrity) > integrity_rank(caller->spec.integrity);
}

// A maximized window overhangs all four sides by one resize border, the widest of left, right and
// bottom; the top is not consulted. Borders {8,0,8,8} become {8,8,8,8}.
InvisibleBorders Desktop::State::borders_of(const WindowRec& w) const {
    if (!w.maximized) return w.borders;
    const std::int32_t resize = std::max({w.borders.left, w.borders.right, w.borders.bottom});
    return InvisibleBorders{resize, resize, resize, resize};
}

// A thread hung at tick 1000 counts as hung for a while from tick 6000 on, but not at 5999. now_ms
// is widened before subtracting.
bool Desktop::State::hung_for_a_while_locked(const ThreadRec& t) const {
    return t.hung && static_cast<std::int64_t>(now_ms()) - t.hung_since >= hung_after_ms;
}

// hung_cv is notified for any thread that resumes and any window destroyed, so each wake looks the
// window up again. destroy_locked may have erased it. A thread never waits on itself, so a hung
// thread's own calls still go through.
bool Desktop::State::wait_responsive_locked(std::unique_lock<std::mutex>& lock, Hwnd hwnd) {
    for (;;) {
        const WindowRec* w = window_locked(hwnd);
        if (!w) return false;
        const ThreadRec& t = thread_locked(w->tid);
        if (!t.hung || t.tid == self_locked().tid) return true;
        hung_cv.wait(lock);
    }
}

// Uses the monitor nearest the window rectangle, or 96 without one. Unaware or minimized windows
// are skipped, as are an unchanged DPI and a monitor reporting 0. An aware 800x600 window laid out
// for 96 that lands on a 144-DPI monitor becomes 1200x900 at the same top-left. Its borders are
// rescaled from base_borders, and the change is logged as a move in no batch (0).
void Desktop::State::follow_dpi_locked(WindowRec& w) {
    const MonitorRec* monitor = monitor_locked(monitor_from_rect_locked(w.rect, monitor_defaulttonearest));
    const std::uint32_t dpi = monitor ? monitor->spec.dpi : 96;
    if (!w.dpi_aware || dpi == w.dpi || dpi == 0 || w.minimized) return;
    const Rect suggested{w.rect.x, w.rect.y, scale(w.rect.w, dpi, w.dpi), scale(w.rect.h, dpi, w.dpi)};
    w.dpi = dpi;
    w.borders = scaled(w.base_borders, dpi);
    set_rect_locked(w, suggested);
    moves.push_back(MoveRecord{Window{w.handle}, suggested, 0});
}

// The inverse of inflate with borders_of: rect {93,100,814,607} with borders {7,0,7,7} gives frame
// {100,100,800,600}. For a rectangle from maximized_rect_locked the frame is exactly the work
// area.
Rect Desktop::State::frame_of(const WindowRec& w) const {
    const InvisibleBorders b = borders_of(w);
    return Rect{w.rect.x + b.left, w.rect.y + b.top, w.rect.w - b.left - b.right,
                w.rect.h - b.top - b.bottom};
}

// The monitor is chosen by the restored rectangle, so a window maximizes onto the monitor it was
// restored on. Work area {0,0,1920,1040} with a resize border of 8 gives {-8,-8,1936,1056}.
// Without any monitor the restored rectangle is kept.
Rect Desktop::State::maximized_rect_locked(const WindowRec& w) const {
    const MonitorRec* monitor = monitor_locked(monitor_from_rect_locked(w.normal, monitor_defaulttonearest));
    if (!monitor) return w.normal;
    const std::int32_t resize = std::max({w.borders.left, w.borders.right, w.borders.bottom});
    return inflate(monitor->spec.work, InvisibleBorders{resize, resize, resize, resize});
}

// Handles not in z, such as children and message-only windows, are left alone. A topmost window
// goes to the very front. Any other goes just before the first non-topmost window, that is to the
// top of the lower band. A handle without a record counts as non-topmost.
void Desktop::State::raise_locked(Hwnd hwnd) {
    auto it = std::find(z.begin(), z.end(), hwnd);
    if (it == z.end()) return;
    z.erase(it);
    const WindowRec* w = window_locked(hwnd);
    const bool topmost = w && (w->ex_style & ws_ex_topmost);
    auto at = z.begin();
    if (!topmost) {
        at = std::find_if(z.begin(), z.end(), [&](Hwnd other) {
            const WindowRec* o = window_locked(other);
            return !o || !(o->ex_style & ws_ex_topmost);
        });
    }
    z.insert(at, hwnd);
}

// Only top-level windows that are not message-only have a z place. HWND_TOPMOST and HWND_NOTOPMOST
// set or clear the topmost bit before raising, so the window lands in the matching band.
// HWND_BOTTOM also clears it.
void Desktop::State::place_in_z_locked(Hwnd hwnd, Hwnd insert_after) {
    WindowRec* w = window_locked(hwnd);
    if (!w || w->parent != 0 || w->message_only) return;
    if (insert_after == hwnd_topmost) {
        w->ex_style |= ws_ex_topmost;
        raise_locked(hwnd);
    } else if (insert_after == hwnd_notopmost) {
        w->ex_style &= ~ws_ex_topmost;
        raise_locked(hwnd);
    } else if (insert_after == hwnd_top) {
        raise_locked(hwnd);
    } else if (insert_after == hwnd_bottom) {
        w->ex_style &= ~ws_ex_topmost;
        z.erase(std::remove(z.begin(), z.end(), hwnd), z.end());
        z.push_back(hwnd);
    } else if (insert_after != hwnd && window_locked(insert_after)) {
        z.erase(std::remove(z.begin(), z.end(), hwnd), z.end());
        auto at = std::find(z.begin(), z.end(), insert_after);
        z.insert(at == z.end() ? z.end() : at + 1, hwnd);
    }
}

// normal follows only a restored window, so a minimized or maximized one keeps the rectangle it
// restores to. A pure resize (dx and dy both 0) leaves children where they are.
void Desktop::State::set_rect_locked(WindowRec& w, Rect rect) {
    const std::int32_t dx = rect.x - w.rect.x;
    const std::int32_t dy = rect.y - w.rect.y;
    w.rect = rect;
    if (!w.minimized && !w.maximized) w.normal = rect;
    if (dx == 0 && dy == 0) return;
    // Children keep their place in the parent.
    for (auto& [handle, child] : windows) {
        // Recursive, so grandchildren are shifted by the same delta too.
        if (child.parent == w.handle) {
            Rect moved = child.rect;
            moved.x += dx;
            moved.y += dy;
            set_rect_locked(child, moved);
        }
    }
}

// Expects the lock held and the window's thread already found responsive. SetWindowPos passes
// batch 0 and EndDeferWindowPos passes its batch id.
std::uint32_t Desktop::State::apply_position_locked(WindowRec& w, Hwnd insert_after, std::int32_t x,
                                                    std::int32_t y, std::int32_t cx, std::int32_t cy,
                                                    std::uint32_t flags, std::uint64_t batch) {
    // A refused window keeps its place, size, z-order and visibility.
    if (refused_locked(w)) return error_access_denied;
    Rect rect = w.rect;
    if (!(flags & swp_nomove)) {
        rect.x = x;
        rect.y = y;
    }
    // cx and cy are window-rectangle sizes. Negatives count as 0, then the minimum and maximum
    // frame plus the current borders bound them. With min_frame 200x100 and borders adding 14
    // across and 7 down, cx 50 and cy 50 give 214x107.
    if (!(flags & swp_nosize)) {
        const InvisibleBorders b = borders_of(w);
        const std::int32_t extra_w = b.left + b.right;
        const std::int32_t extra_h = b.top + b.bottom;
        std::int32_t width = std::max(cx, 0);
        std::int32_t height = std::max(cy, 0);
        // What WM_GETMINMAXINFO would answer.
        width = std::max(width, w.min_frame.w + extra_w);
        height = std::max(height, w.min_frame.h + extra_h);
        if (w.max_frame) {
            width = std::min(width, w.max_frame->w + extra_w);
            height = std::min(height, w.max_frame->h + extra_h);
        }
        rect.w = width;
        rect.h = height;
    }
    // Only a call that may move or resize logs a move and follows the DPI. With both SWP_NOMOVE
    // and SWP_NOSIZE nothing is logged even if z-order or visibility changes. The logged rectangle
    // is the one before any DPI change, which logs its own.
    if ((flags & (swp_nomove | swp_nosize)) != (swp_nomove | swp_nosize)) {
        set_rect_locked(w, rect);
        moves.push_back(MoveRecord{Window{w.handle}, rect, batch});
        follow_dpi_locked(w);
    }
    if (!(flags & swp_nozorder)) place_in_z_locked(w.handle, insert_after);
    if (flags & swp_showwindow) w.visible = true;
    if (flags & swp_hidewindow) w.visible = false;
    // Activation needs a visible top-level window that is not message-only and lacks
    // WS_EX_NOACTIVATE, and a caller that passes the foreground lock. Otherwise the call still
    // succeeds, just without activating.
    if (!(flags & swp_noactivate) && w.parent == 0 && !w.message_only && w.visible &&
        !(w.ex_style & ws_ex_noactivate)) {
        const ThreadRec& self = self_locked();
        if (may_set_foreground_locked(self.tid, self.pid)) set_foreground_locked(w.handle);
    }
    return 0;
}

// Commands not listed change nothing.
void Desktop::State::show_locked(WindowRec& w, int command) {
    switch (command) {
        case sw_hide:
            w.visible = false;
            break;
        case sw_shownormal:
        case sw_restore:
            // Only SW_RESTORE brings a window minimized from maximized back to maximized;
            // SW_SHOWNORMAL always restores to normal.
            if (w.minimized && w.restore_to_maximized && command == sw_restore) {
                w.minimized = false;
                w.maximized = true;
                w.rect = maximized_rect_locked(w);
            } else if (w.minimized || w.maximized) {
                w.minimized = false;
                w.maximized = false;
                set_rect_locked(w, w.normal);
            }
            w.visible = true;
            break;
        case sw_showminimized:
        case sw_minimize:
        case sw_showminnoactive:
            // Minimizing again keeps restore_to_maximized as it was.
            if (!w.minimized) {
                w.restore_to_maximized = w.maximized;
                w.maximized = false;
                w.minimized = true;
                w.rect = minimized_rect;
            }
            // SW_MINIMIZE leaves visibility as it was; the other minimizing commands also show the
            // window.
            if (command != sw_minimize) w.visible = true;
            break;
        case sw_showmaximized:
            w.minimized = false;
            w.maximized = true;
            // Maximizing again recomputes the rectangle from the current work area.
            w.rect = maximized_rect_locked(w);
            w.visible = true;
            break;
        case sw_shownoactivate:
        case sw_show:
        case sw_showna:
            w.visible = true;
            break;
        default:
            break;
    }
}

// Every call marks the process as shown; the launcher's command replaces only the first command
// and any SW_SHOWDEFAULT. With startup_show SW_SHOWMINNOACTIVE, a first ShowWindow(SW_SHOW)
// carries out SW_SHOWMINNOACTIVE and a second carries out SW_SHOW. A later SW_SHOWDEFAULT again
// gives SW_SHOWMINNOACTIVE. Unknown processes keep their command and are not marked.
int Desktop::State::show_command_locked(std::uint32_t pid, int command) {
    auto it = processes.find(pid);
    if (it == processes.end()) return command;
    ProcessRec& process = it->second;
    const bool first = !process.shown_once;
    process.shown_once = true;
    if (process.startup_show && (first || command == sw_showdefault)) return *process.startup_show;
    // Without a show command from the launcher the default is what WinMain's nCmdShow then holds.
    return command == sw_showdefault ? sw_shownormal : command;
}

void Desktop::State::destroy_locked(Hwnd hwnd) {
    // Children and owned windows are collected first and destroyed depth first, since erasing from
    // windows inside the loop would break the iteration.
    std::vector<Hwnd> doomed;
    for (const auto& [handle, w] : windows) {
        if (w.parent == hwnd || w.owner == hwnd) doomed.push_back(handle);
    }
    for (Hwnd child : doomed)
        destroy_locked(child);
    windows.erase(hwnd);
    // Wakes wait_responsive_locked and SendMessageTimeoutW waiters, which then find the window
    // gone.
    hung_cv.notify_all();
    z.erase(std::remove(z.begin(), z.end(), hwnd), z.end());
    // Hotkeys bound to the window go with it. Foreground and the move loop fall back to no window.
    // Hooks are not touched.
    std::erase_if(hotkeys, [&](const HotkeyRec& h) { return h.window == hwnd; });
    if (foreground == hwnd) foreground = 0;
    if (move_loop == hwnd) move_loop = 0;
}

// Allowed when the lock is off or the process was granted. Also allowed when there is no
// foreground window, or the caller's thread or process owns it. Otherwise the caller's thread must
// be input-attached to the foreground thread, with the pair looked up low id first as
// AttachThreadInput stores it.
bool Desktop::State::may_set_foreground_locked(std::uint32_t tid, std::uint32_t pid) const {
    if (!foreground_lock || granted.count(pid)) return true;
    const WindowRec* fg = window_locked(foreground);
    if (!fg) return true;
    if (fg->tid == tid || fg->pid == pid) return true;
    return attached.count({std::min(tid, fg->tid), std::max(tid, fg->tid)}) != 0;
}

// Even a window that is already foreground is raised; only an actual change posts
// EVENT_SYSTEM_FOREGROUND. The queued calls are not waited for, so hooks run later on their own
// threads.
void Desktop::State::set_foreground_locked(Hwnd hwnd) {
    raise_locked(hwnd);
    if (foreground == hwnd) return;
    foreground = hwnd;
    post_win_event_locked(event_system_foreground, hwnd, objid_window, childid_self);
}

// ---------------------------------------------------------------- controls: windows

Window Desktop::add_window(const WindowSpec& spec) {
    // Test-side creation: there is no enter, so it is neither counted nor subject to faults.
    State& s = *state_;
    std::lock_guard lock(s.m);
    std::uint32_t pid = spec.process;
    // Process 0 makes a fresh process for the window's image. Thread 0 takes that process's main
    // thread, or the calling thread when the process is unknown.
    if (pid == 0) {
        ProcessSpec process;
        process.image = spec.image;
        pid = s.new_process_locked(process);
    }
    std::uint32_t tid = spec.thread;
    if (tid == 0) {
        auto it = s.processes.find(pid);
        tid = it != s.processes.end() ? it->second.main_thread : s.self_locked().tid;
    }
    WindowRec w;
    w.handle = s.next_hwnd;
    // Handles step by 0x10 and are never handed out twice.
    s.next_hwnd += 0x10;
    w.pid = pid;
    w.tid = tid;
    w.class_name = spec.class_name;
    w.title = spec.title;
    w.base_borders = spec.borders;
    w.dpi_aware = spec.per_monitor_aware;
    // An aware window is laid out for the DPI of the monitor nearest its frame; an unaware one
    // stays at 96.
    if (w.dpi_aware) {
        const MonitorRec* monitor =
            s.monitor_locked(s.monitor_from_rect_locked(spec.frame, monitor_defaulttonearest));
        w.dpi = monitor ? monitor->spec.dpi : 96;
    }
    w.borders = scaled(spec.borders, w.dpi);
    // spec.frame is the visible frame; the stored rectangle adds the borders at the window's DPI.
    w.rect = inflate(spec.frame, w.borders);
    w.normal = w.rect;
    w.style = spec.style & ~(ws_visible | ws_minimize | ws_maximize);
    w.ex_style = spec.ex_style;
    w.visible = (spec.style & ws_visible) != 0;
    w.owner = spec.owner.value;
    w.parent = spec.parent.value;
    w.cloaked = spec.cloaked;
    w.composited = spec.composited;
    w.min_frame = spec.min_frame;
    w.max_frame = spec.max_frame;
    w.own_frame_sizing = spec.own_frame_sizing;
    const Hwnd handle = w.handle;
    auto& stored = s.windows.emplace(handle, std::move(w)).first->second;
    // Children get no z place. A new top-level window is appended and then raised to the top of
    // its band.
    if (stored.parent == 0) {
        s.z.push_back(handle);
        s.raise_locked(handle);
    }
    if (spec.maximized) s.show_locked(stored, sw_showmaximized);
    if (spec.minimized) s.show_locked(stored, sw_showminimized);
    // show_locked marks maximized and minimized windows visible, so visibility is reset to spec's
    // WS_VISIBLE here.
    stored.visible = (spec.style & ws_visible) != 0;
    // Created with WS_VISIBLE: the process's ShowWindow(SW_SHOW), which may be its first.
    if (stored.visible) {
        // Counts as the process's first ShowWindow when it is one, so a launcher's
        // SW_SHOWMINIMIZED starts the window minimized. The window is made invisible first so the
        // imposed command, such as SW_HIDE or SW_MINIMIZE, decides visibility on its own.
        const int command = s.show_command_locked(pid, sw_show);
        if (command != sw_show) {
            stored.visible = false;
            s.show_locked(stored, command);
        }
    }
    return Window{handle};
}

Window Desktop::create_window(WindowSpec spec) {
    {
        // The lock is released before add_window, which takes it again. The window belongs to the
        // calling thread and its process.
        std::lock_guard lock(state_->m);
        const ThreadRec& self = state_->self_locked();
        spec.process = self.pid;
        spec.thread = self.tid;
    }
    return add_window(spec);
}

void Desktop::close_window(Window window) {
    std::lock_guard lock(state_->m);
    // Works from any thread, unlike DestroyWindow.
    if (state_->window_locked(window.value)) state_->destroy_locked(window.value);
}

std::optional<WindowInfo> Desktop::info(Window window) const {
    const State& s = *state_;
    std::lock_guard lock(s.m);
    const WindowRec* w = s.window_locked(window.value);
    if (!w) return std::nullopt;
    WindowInfo i;
    i.handle = window;
    i.process = w->pid;
    i.thread = w->tid;
    i.class_name = w->class_name;
    i.title = w->title;
    i.rect = w->rect;
    i.frame = s.frame_of(*w);
    i.normal = w->normal;
    // The stored style lacks WS_VISIBLE, WS_MINIMIZE and WS_MAXIMIZE; they are put back from the
    // flags.
    i.style = w->style | (w->visible ? ws_visible : 0) | (w->minimized ? ws_minimize : 0) |
              (w->maximized ? ws_maximize : 0);
    i.ex_style = w->ex_style;
    i.visible = w->visible;
    i.minimized = w->minimized;
    i.maximized = w->maximized;
    i.cloaked = w->cloaked;
    i.owner = Window{w->owner};
    i.parent = Window{w->parent};
    i.message_only = w->message_only;
    i.subclasses = w->subclasses.size();
    return i;
}

Rect Desktop::frame(Window window) const {
    auto i = info(window);
    // An unknown window gives an empty rectangle rather than failing.
    return i ? i->frame : Rect{};
}

Rect Desktop::rect(Window window) const {
    auto i = info(window);
    return i ? i->rect : Rect{};
}

bool Desktop::exists(Window window) const {
    std::lock_guard lock(state_->m);
    return state_->window_locked(window.value) != nullptr;
}

void Desktop::move_window(Window window, Rect frame) {
    State& s = *state_;
    std::lock_guard lock(s.m);
    WindowRec* w = s.window_locked(window.value);
    if (!w) return;
    // A minimized or maximized window is restored first. frame is the visible frame; only the
    // minimum frame size bounds it. Unlike apply_position_locked this logs no move and does not
    // follow the DPI.
    if (w->minimized || w->maximized) s.show_locked(*w, sw_shownormal);
    Rect raw = inflate(frame, w->borders);
    raw.w = std::max(raw.w, w->min_frame.w + w->borders.left + w->borders.right);
    raw.h = std::max(raw.h, w->min_frame.h + w->borders.top + w->borders.bottom);
    s.set_rect_locked(*w, raw);
}

void Desktop::minimize(Window window) {
    std::lock_guard lock(state_->m);
    if (WindowRec* w = state_->window_locked(window.value)) state_->show_locked(*w, sw_minimize);
}

void Desktop::maximize(Window window) {
    std::lock_guard lock(state_->m);
    if (WindowRec* w = state_->window_locked(window.value)) state_->show_locked(*w, sw_showmaximized);
}

void Desktop::restore(Window window) {
    std::lock_guard lock(state_->m);
    if (WindowRec* w = state_->window_locked(window.value)) state_->show_locked(*w, sw_restore);
}

void Desktop::set_title(Window window, std::u16string title) {
    std::lock_guard lock(state_->m);
    if (WindowRec* w = state_->window_locked(window.value)) w->title = std::move(title);
}

void Desktop::set_style(Window window, std::uint32_t style) {
    std::lock_guard lock(state_->m);
    if (WindowRec* w = state_->window_locked(window.value)) {
        // WS_VISIBLE shows or hides the window; WS_MINIMIZE and WS_MAXIMIZE are dropped rather
        // than applied.
        w->style = style & ~(ws_visible | ws_minimize | ws_maximize);
        w->visible = (style & ws_visible) != 0;
    }
}

void Desktop::set_ex_style(Window window, std::uint32_t ex_style) {
    std::lock_guard lock(state_->m);
    if (WindowRec* w = state_->window_locked(window.value)) w->ex_style = ex_style;
}

void Desktop::set_cloaked(Window window, std::uint32_t cloaked) {
    std::lock_guard lock(state_->m);
    if (WindowRec* w = state_->window_locked(window.value)) w->cloaked = cloaked;
}

void Desktop::hang(Window window, bool hung) {
    State& s = *state_;
    std::lock_guard lock(s.m);
    const WindowRec* w = s.window_locked(window.value);
    if (!w) return;
    ThreadRec& t = s.thread_locked(w->tid);
    // hung_since is set only when the thread goes from responsive to hung, so repeating hang(true)
    // keeps the first time. The whole thread hangs, with every window it owns.
    if (hung && !t.hung) t.hung_since = s.now_ms();
    t.hung = hung;
    s.hung_cv.notify_all();
}

void Desktop::activate(Window window) {
    std::lock_guard lock(state_->m);
    // Ignores the foreground lock.
    if (state_->window_locked(window.value)) state_->set_foreground_locked(window.value);
}

std::vector<Window> Desktop::z_order() const {
    std::lock_guard lock(state_->m);
    std::vector<Window> out;
    for (Hwnd h : state_->z)
        out.push_back(Window{h});
    return out;
}

void Desktop::set_foreground_lock(bool on) {
    std::lock_guard lock(state_->m);
    state_->foreground_lock = on;
}

void Desktop::grant_foreground(std::uint32_t process) {
    std::lock_guard lock(state_->m);
    state_->granted.insert(process);
}

bool Desktop::input_attached(std::uint32_t thread_a, std::uint32_t thread_b) const {
    std::lock_guard lock(state_->m);
    // The order of the two threads does not matter.
    return state_->attached.count({std::min(thread_a, thread_b), std::max(thread_a, thread_b)}) != 0;
}

std::vector<MoveRecord> Desktop::moves() const {
    std::lock_guard lock(state_->m);
    return state_->moves;
}

std::vector<std::vector<Window>> Desktop::batches() const {
    std::lock_guard lock(state_->m);
    return state_->batches;
}

// ---------------------------------------------------------------- user32: windows

Hwnd Desktop::GetForegroundWindow() {
    // When enter gives a fault the call answers as a failing call would, here 0. Every API entry
    // below starts the same way.
    if (state_->enter(__func__)) return 0;
    std::lock_guard lock(state_->m);
    return state_->foreground;
}

bool Desktop::SetForegroundWindow(Hwnd hwnd) {
    State& s = *state_;
    if (s.enter(__func__, hwnd)) return false;
    std::lock_guard lock(s.m);
    if (!s.window_locked(hwnd)) return false;
    const ThreadRec& self = s.self_locked();
    // Fails for unknown windows and when the foreground lock refuses the caller's thread and
    // process.
    if (!s.may_set_foreground_locked(self.tid, self.pid)) return false;
    s.set_foreground_locked(hwnd);
    return true;
}

bool Desktop::BringWindowToTop(Hwnd hwnd) {
    State& s = *state_;
    if (s.enter(__func__, hwnd)) return false;
    std::lock_guard lock(s.m);
    WindowRec* w = s.window_locked(hwnd);
    if (!w || s.refused_locked(*w)) return false;
    // Changes z-order only; it does not activate.
    s.raise_locked(hwnd);
    return true;
}

Hwnd Desktop::GetAncestor(Hwnd hwnd, std::uint32_t flags) {
    State& s = *state_;
    if (s.enter(__func__, hwnd)) return 0;
    std::lock_guard lock(s.m);
    const WindowRec* w = s.window_locked(hwnd);
    if (!w) return 0;
    // GA_PARENT gives the desktop window for a top-level window and 0 for a message-only one.
    // GA_ROOT climbs parents, and GA_ROOTOWNER then also climbs owners. A missing link ends the
    // climb at the last window found.
    switch (flags) {
        case ga_parent:
            if (w->message_only) return 0;
            return w->parent != 0 ? w->parent : desktop_window;
        case ga_root:
        case ga_rootowner: {
            while (w->parent != 0) {
                const WindowRec* up = s.window_locked(w->parent);
                if (!up) break;
                w = up;
            }
            if (flags == ga_rootowner) {
                while (w->owner != 0) {
                    const WindowRec* up = s.window_locked(w->owner);
                    if (!up) break;
                    w = up;
                }
            }
            return w->handle;
        }
        default:
            return 0;
    }
}

Hwnd Desktop::GetWindow(Hwnd hwnd, std::uint32_t command) {
    State& s = *state_;
    if (s.enter(__func__, hwnd)) return 0;
    std::lock_guard lock(s.m);
    const WindowRec* w = s.window_locked(hwnd);
    if (!w) return 0;
    // For a child, at is z.end(), so GW_HWNDNEXT and GW_HWNDPREV give 0.
    auto at = std::find(s.z.begin(), s.z.end(), hwnd);
    switch (command) {
        case 0:  // GW_HWNDFIRST
            return s.z.empty() || w->parent != 0 ? 0 : s.z.front();
        case 1:  // GW_HWNDLAST
            return s.z.empty() || w->parent != 0 ? 0 : s.z.back();
        case 2:  // GW_HWNDNEXT
            return at == s.z.end() || at + 1 == s.z.end() ? 0 : *(at + 1);
        case 3:  // GW_HWNDPREV
            return at == s.z.end() || at == s.z.begin() ? 0 : *(at - 1);
        case gw_owner:
            return w->owner;
        case 5:  // GW_CHILD
            // The map is ordered by handle, so the child with the lowest handle is returned.
            for (const auto& [handle, other] : s.windows) {
                if (other.parent == hwnd) return handle;
            }
            return 0;
        default:
            return 0;
    }
}

Hwnd Desktop::WindowFromPoint(WinPoint point) {
    State& s = *state_;
    if (s.enter(__func__)) return 0;
    const Point p{point.x, point.y};
    struct Candidate {
        Hwnd handle;
        bool hit_test;
    };
    std::vector<Candidate> candidates;
    {
        std::lock_guard lock(s.m);
        const std::uint32_t self = s.self_locked().tid;
        // Collected under the lock from the top down: visible, enabled, containing the point, and
        // not both layered and transparent.
        for (Hwnd h : s.z) {
            const WindowRec& w = *s.window_locked(h);
            if (!w.visible || (w.style & ws_disabled) || !inside(w.rect, p)) continue;
            if ((w.ex_style & ws_ex_layered) && (w.ex_style & ws_ex_transparent)) continue;
            // Only the caller's own subclassed windows are asked WM_NCHITTEST, because the
            // subclass procedures run on this thread.
            candidates.push_back({h, w.tid == self && !w.subclasses.empty()});
        }
    }
    // x goes in the low word and y in the high word, each cut to 16 bits: (-5, 10) becomes
    // 0x000AFFFB.
    const std::intptr_t lparam = static_cast<std::intptr_t>((static_cast<std::uint32_t>(point.y) << 16) |
                                                            (static_cast<std::uint32_t>(point.x) & 0xFFFFu));
    for (const Candidate& c : candidates) {
        // Runs without the lock, since a subclass procedure may call back into the desktop. An
        // HTTRANSPARENT answer passes the point to the next window down.
        if (c.hit_test && call_window_proc(s, c.handle, wm_nchittest, 0, lparam) == ht_transparent) continue;
        std::lock_guard lock(s.m);
        Hwnd found = c.handle;
        // The deepest visible child under the point; later children lie above earlier ones.
        for (bool descended = true; descended;) {
            descended = false;
            for (auto it = s.windows.rbegin(); it != s.windows.rend(); ++it) {
                const WindowRec& child = it->second;
                if (child.parent == found && child.visible && inside(child.rect, p)) {
                    found = child.handle;
                    descended = true;
                    break;
                }
            }
        }
        return found;
    }
    return 0;
}

Result<WinPoint> Desktop::GetCursorPos() {
    if (auto f = state_->enter(__func__)) return *f;
    std::lock_guard lock(state_->m);
    return WinPoint{state_->cursor.x, state_->cursor.y};
}

Status Desktop::SetCursorPos(std::int32_t x, std::int32_t y) {
    if (auto f = state_->enter(__func__)) return *f;
    std::lock_guard lock(state_->m);
    state_->cursor = state_->clamp_to_screen_locked(Point{x, y});
    return {};
}

bool Desktop::IsWindow(Hwnd hwnd) {
    if (state_->enter(__func__, hwnd)) return false;
    std::lock_guard lock(state_->m);
    return state_->window_locked(hwnd) != nullptr;
}

bool Desktop::IsWindowVisible(Hwnd hwnd) {
    State& s = *state_;
    if (s.enter(__func__, hwnd)) return false;
    std::lock_guard lock(s.m);
    const WindowRec* w = s.window_locked(hwnd);
    // Visible only when the window and every parent up to its top level are visible; a broken
    // parent chain counts as hidden.
    while (w) {
        if (!w->visible) return false;
        if (w->parent == 0) return true;
        w = s.window_locked(w->parent);
    }
    return false;
}

bool Desktop::IsIconic(Hwnd hwnd) {
    if (state_->enter(__func__, hwnd)) return false;
    std::lock_guard lock(state_->m);
    const WindowRec* w = state_->window_locked(hwnd);
    return w && w->minimized;
}

bool Desktop::IsZoomed(Hwnd hwnd) {
    if (state_->enter(__func__, hwnd)) return false;
    std::lock_guard lock(state_->m);
    const WindowRec* w = state_->window_locked(hwnd);
    return w && w->maximized;
}

bool Desktop::ShowWindow(Hwnd hwnd, int command) {
    State& s = *state_;
    if (s.enter(__func__, hwnd)) return false;
    std::unique_lock lock(s.m);
    // Waits first while the window's thread is hung, as a message-sending call would. A window
    // destroyed meanwhile gives false.
    if (!s.wait_responsive_locked(lock, hwnd)) return false;
    WindowRec* w = s.window_locked(hwnd);
    const bool was_visible = w->visible;
    // Returns the previous visibility, as ShowWindow does; a refused window is left unchanged.
    if (s.refused_locked(*w)) return was_visible;
    const ThreadRec& self = s.self_locked();
    const int carried_out = s.show_command_locked(self.pid, command);
    s.show_locked(*w, carried_out);
    // The commands documented as activating do so also for a WS_EX_NOACTIVATE window, which only the
    // user's clicks and the system's own choices pass over; the foreground lock still holds.
    const bool activates = carried_out == sw_shownormal || carried_out == sw_showminimized ||
                           carried_out == sw_showmaximized || carried_out == sw_show ||
                           carried_out == sw_restore;
    // Activation follows the command actually carried out. An SW_SHOWMINNOACTIVE imposed by the
    // launcher does not activate, though SW_SHOW was passed.
    if (activates && w->parent == 0 && !w->message_only && w->visible &&
        s.may_set_foreground_locked(self.tid, self.pid))
        s.set_foreground_locked(w->handle);
    return was_visible;
}

Result<WinRect> Desktop::GetWindowRect(Hwnd hwnd) {
    if (auto f = state_->enter(__func__, hwnd)) return *f;
    std::lock_guard lock(state_->m);
    const WindowRec* w = state_->window_locked(hwnd);
    if (!w) return w32(error_invalid_window_handle);
    return to_win_rect(w->rect);
}

Status Desktop::GetWindowPlacement(Hwnd hwnd, WindowPlacement& placement) {
    State& s = *state_;
    if (auto f = s.enter(__func__, hwnd)) return *f;
    std::lock_guard lock(s.m);
    const WindowRec* w = s.window_locked(hwnd);
    if (!w) return w32(error_invalid_window_handle);
    // 44 is the byte size of WINDOWPLACEMENT; any other length fails.
    if (placement.length != 44) return w32(error_invalid_parameter);
    placement.flags = 0;
    placement.show_cmd = w->minimized ? sw_showminimized : w->maximized ? sw_showmaximized : sw_shownormal;
    placement.min_position = WinPoint{-1, -1};
    placement.max_position = WinPoint{-1, -1};
    // normal is the restored rectangle even while the window is minimized or maximized.
    Rect normal = w->normal;
    // Workspace coordinates: relative to the work area of the window's monitor, except for tool windows.
    if (!(w->ex_style & ws_ex_toolwindow)) {
        if (const MonitorRec* m =
                s.monitor_locked(s.monitor_from_rect_locked(w->normal, monitor_defaulttonearest))) {
            // A monitor with area {0,0,1920,1080} and a work area starting at y 40 moves a
            // restored rectangle at y 100 to y 60 in workspace coordinates.
            normal.x -= m->spec.work.x - m->spec.area.x;
            normal.y -= m->spec.work.y - m->spec.area.y;
        }
    }
    placement.normal_position = to_win_rect(normal);
    return {};
}

Result<std::intptr_t> Desktop::GetWindowLongPtrW(Hwnd hwnd, int index) {
    if (auto f = state_->enter(__func__, hwnd)) return *f;
    std::lock_guard lock(state_->m);
    const WindowRec* w = state_->window_locked(hwnd);
    if (!w) return w32(error_invalid_window_handle);
    std::uint32_t value = 0;
    // Indexes other than GWL_STYLE and GWL_EXSTYLE fail with ERROR_INVALID_INDEX.
    if (index == gwl_style) {
        value = w->style | (w->visible ? ws_visible : 0) | (w->minimized ? ws_minimize : 0) |
                (w->maximized ? ws_maximize : 0);
    } else if (index == gwl_exstyle) {
        value = w->ex_style;
    } else {
        return w32(error_invalid_index);
    }
    // Styles are 32-bit LONGs; the pointer-sized call sign-extends them.
    return static_cast<std::intptr_t>(static_cast<std::int32_t>(value));
}

Result<std::intptr_t> Desktop::SetWindowLongPtrW(Hwnd hwnd, int index, std::intptr_t value) {
    State& s = *state_;
    if (auto f = s.enter(__func__, hwnd)) return *f;
    std::lock_guard lock(s.m);
    WindowRec* w = s.window_locked(hwnd);
    if (!w) return w32(error_invalid_window_handle);
    if (s.refused_locked(*w)) return w32(error_access_denied);
    // Only the low 32 bits of value count.
    const auto bits = static_cast<std::uint32_t>(value);
    if (index == gwl_style) {
        // The previous style word is returned with its flag bits put back. A new WS_VISIBLE shows
        // or hides the window, while WS_MINIMIZE and WS_MAXIMIZE written here change nothing.
        const std::uint32_t previous = w->style | (w->visible ? ws_visible : 0) |
                                       (w->minimized ? ws_minimize : 0) | (w->maximized ? ws_maximize : 0);
        w->style = bits & ~(ws_visible | ws_minimize | ws_maximize);
        w->visible = (bits & ws_visible) != 0;
        return static_cast<std::intptr_t>(static_cast<std::int32_t>(previous));
    }
    if (index == gwl_exstyle) {
        const std::uint32_t previous = w->ex_style;
        // Topmost is a place in the z-order, not a style one can write.
        w->ex_style = (bits & ~ws_ex_topmost) | (previous & ws_ex_topmost);
        return static_cast<std::intptr_t>(static_cast<std::int32_t>(previous));
    }
    return w32(error_invalid_index);
}

namespace {
Result<int> copy_text(const std::u16string& text, char16_t* buffer, int capacity) {
    if (capacity <= 0 || !buffer) return w32(error_insufficient_buffer);
    // Copies at most capacity - 1 characters, always ends with a NUL, and returns the count
    // copied. "Notepad" with capacity 4 gives "Not" and 3; capacity 0 or no buffer fails.
    const int count = std::min<int>(static_cast<int>(text.size()), capacity - 1);
    std::copy_n(text.data(), count, buffer);
    buffer[count] = u'\0';
    return count;
}
}  // namespace

Result<int> Desktop::GetClassNameW(Hwnd hwnd, char16_t* buffer, int capacity) {
    if (auto f = state_->enter(__func__, hwnd)) return *f;
    std::lock_guard lock(state_->m);
    const WindowRec* w = state_->window_locked(hwnd);
    if (!w) return w32(error_invalid_window_handle);
    return copy_text(w->class_name, buffer, capacity);
}

Result<int> Desktop::GetWindowTextW(Hwnd hwnd, char16_t* buffer, int capacity) {
    if (auto f = state_->enter(__func__, hwnd)) return *f;
    std::lock_guard lock(state_->m);
    const WindowRec* w = state_->window_locked(hwnd);
    if (!w) return w32(error_invalid_window_handle);
    return copy_text(w->title, buffer, capacity);
}

ThreadProcessId Desktop::GetWindowThreadProcessId(Hwnd hwnd) {
    if (state_->enter(__func__, hwnd)) return {};
    std::lock_guard lock(state_->m);
    const WindowRec* w = state_->window_locked(hwnd);
    if (!w) return {};
    return ThreadProcessId{w->tid, w->pid};
}

bool Desktop::AttachThreadInput(std::uint32_t attach, std::uint32_t attach_to, bool on) {
    State& s = *state_;
    if (s.enter(__func__)) return false;
    std::lock_guard lock(s.m);
    // Fails for a thread attaching to itself and for ids without a record. One pair is stored
    // whichever way round the ids come, and detaching a pair not attached returns false.
    if (attach == attach_to || !s.threads.count(attach) || !s.threads.count(attach_to)) return false;
    const std::pair key{std::min(attach, attach_to), std::max(attach, attach_to)};
    if (on) {
        s.attached.insert(key);
        return true;
    }
    return s.attached.erase(key) != 0;
}

Status Desktop::SetWindowPos(Hwnd hwnd, Hwnd insert_after, std::int32_t x, std::int32_t y, std::int32_t cx,
                             std::int32_t cy, std::uint32_t flags) {
    State& s = *state_;
    if (auto f = s.enter(__func__, hwnd)) return *f;
    std::unique_lock lock(s.m);
    // A window destroyed while waiting fails as an invalid handle.
    if (!s.wait_responsive_locked(lock, hwnd)) return w32(error_invalid_window_handle);
    WindowRec* w = s.window_locked(hwnd);
    if (const std::uint32_t error = s.apply_position_locked(*w, insert_after, x, y, cx, cy, flags, 0)) {
        return w32(error);
    }
    return {};
}

Result<Hdwp> Desktop::BeginDeferWindowPos(int count) {
    State& s = *state_;
    if (auto f = s.enter(__func__)) return *f;
    std::lock_guard lock(s.m);
    // count is only checked for being non-negative; it does not limit how many moves the batch
    // takes.
    if (count < 0) return w32(error_invalid_parameter);
    const Hdwp handle = s.next_hdwp++;
    s.deferred.emplace(handle, std::vector<DeferredMove>{});
    return handle;
}

Result<Hdwp> Desktop::DeferWindowPos(Hdwp batch, Hwnd hwnd, Hwnd insert_after, std::int32_t x, std::int32_t y,
                                     std::int32_t cx, std::int32_t cy, std::uint32_t flags) {
    State& s = *state_;
    if (auto f = s.enter(__func__, hwnd)) return *f;
    std::lock_guard lock(s.m);
    auto it = s.deferred.find(batch);
    // An unknown batch fails, and so does a handle already replaced by an earlier DeferWindowPos.
    if (it == s.deferred.end()) return w32(error_invalid_handle);
    if (!s.window_locked(hwnd)) return w32(error_invalid_window_handle);
    // The batch may move in memory: the old handle is no longer valid, as the real call allows.
    std::vector<DeferredMove> entries = std::move(it->second);
    s.deferred.erase(it);
    // Entries keep the order they were deferred in, which is the order EndDeferWindowPos applies
    // them.
    entries.push_back(DeferredMove{hwnd, insert_after, x, y, cx, cy, flags});
    const Hdwp handle = s.next_hdwp++;
    s.deferred.emplace(handle, std::move(entries));
    return handle;
}

Status Desktop::EndDeferWindowPos(Hdwp batch) {
    State& s = *state_;
    if (auto f = s.enter(__func__)) return *f;
    std::unique_lock lock(s.m);
    auto it = s.deferred.find(batch);
    if (it == s.deferred.end()) return w32(error_invalid_handle);
    std::vector<DeferredMove> entries = std::move(it->second);
    s.deferred.erase(it);
    // The batch is applied once every window's thread has taken its messages.
    for (const DeferredMove& e : entries)
        s.wait_responsive_locked(lock, e.hwnd);
    // Every move of this batch is logged with this id, matching the list pushed to batches.
    const std::uint64_t id = s.next_batch++;
    std::vector<Window> moved;
    std::uint32_t first_error = 0;
    // Every entry is tried even after a failure; a window destroyed meanwhile counts as an invalid
    // handle. batches gets only the windows moved, perhaps none, and the first error is returned.
    for (const DeferredMove& e : entries) {
        WindowRec* w = s.window_locked(e.hwnd);
        std::uint32_t error =
            w ? s.apply_position_locked(*w, e.insert_after, e.x, e.y, e.cx, e.cy, e.flags, id)
              : error_invalid_window_handle;
        if (error == 0) moved.push_back(Window{e.hwnd});
        if (error != 0 && first_error == 0) first_error = error;
    }
    s.batches.push_back(std::move(moved));
    if (first_error) return w32(first_error);
    return {};
}

Result<Hwnd> Desktop::CreateWindowExW(std::uint32_t ex_style, const std::u16string& class_name,
                                      const std::u16string& window_name, std::uint32_t style, std::int32_t x,
                                      std::int32_t y, std::int32_t width, std::int32_t height, Hwnd parent) {
    State& s = *state_;
    if (auto f = s.enter(__func__)) return *f;
    std::lock_guard lock(s.m);
    const ThreadRec& self = s.self_locked();
    // A parent must exist unless it is 0 or HWND_MESSAGE.
    if (parent != 0 && parent != hwnd_message && !s.window_locked(parent)) {
        return w32(error_invalid_window_handle);
    }
    constexpr std::int32_t use_default = std::numeric_limits<std::int32_t>::min();  // CW_USEDEFAULT
    WindowRec w;
    w.handle = s.next_hwnd;
    s.next_hwnd += 0x10;
    w.pid = self.pid;
    w.tid = self.tid;
    w.class_name = class_name;
    w.title = window_name;
    // Only resizable windows get invisible borders; for the others rect and frame coincide.
    w.borders = (style & ws_thickframe) ? windows10_borders : InvisibleBorders{};
    // With x = CW_USEDEFAULT the system places the window and y is no position.
    w.rect = Rect{x == use_default ? 100 : x, x == use_default || y == use_default ? 100 : y,
                  width == use_default ? 800 : width, height == use_default ? 600 : height};
    // With x CW_USEDEFAULT and y 3 the window lands at (100,100), and a CW_USEDEFAULT size gives
    // 800x600.
    w.normal = w.rect;
    w.style = style & ~(ws_visible | ws_minimize | ws_maximize);
    w.ex_style = ex_style;
    w.visible = false;  // WS_VISIBLE shows it below
    w.message_only = parent == hwnd_message;
    // A window that is not WS_CHILD but has a parent is owned by it instead.
    if (parent != 0 && parent != hwnd_message) {
        if (style & ws_child) {
            w.parent = parent;
        } else {
            w.owner = parent;
        }
    }
    const Hwnd handle = w.handle;
    // Child and message-only windows get no z place.
    const bool top_level = w.parent == 0 && !w.message_only;
    WindowRec& stored = s.windows.emplace(handle, std::move(w)).first->second;
    if (top_level) {
        s.z.push_back(handle);
        s.raise_locked(handle);
    }
    if (style & ws_visible) {
        // The system shows the window with SW_SHOW, or with y as the command for an overlapped window
        // placed by x = CW_USEDEFAULT.
        const bool overlapped = (style & (ws_popup | ws_child)) == 0;
        // An overlapped WS_VISIBLE window created with x CW_USEDEFAULT and y SW_SHOWMAXIMIZED
        // starts maximized; the launcher's command can still replace it. Unlike ShowWindow, this
        // neither activates nor waits.
        const int command = overlapped && x == use_default && y != use_default ? y : sw_show;
        s.show_locked(stored, s.show_command_locked(self.pid, command));
    }
    return handle;
}

Status Desktop::DestroyWindow(Hwnd hwnd) {
    State& s = *state_;
    if (auto f = s.enter(__func__, hwnd)) return *f;
    std::lock_guard lock(s.m);
    const WindowRec* w = s.window_locked(hwnd);
    if (!w) return w32(error_invalid_window_handle);
    // Only the window's own thread may destroy it.
    if (w->tid != s.self_locked().tid) return w32(error_access_denied);
    s.destroy_locked(hwnd);
    return {};
}

// ---------------------------------------------------------------- comctl32

namespace {
// One run of a subclass chain: a snapshot of the chain in call order and the index of the next
// procedure to call.
struct SubclassCall {
    Desktop::State* state = nullptr;
    Hwnd hwnd = 0;
    std::vector<SubclassEntry> chain;  // call order: first is called first
    std::size_t next = 0;
};
// The innermost chain running on this thread, through which DefSubclassProc continues it.
thread_local SubclassCall* current_subclass = nullptr;

// Answers only WM_NCHITTEST, with HTCLIENT inside the window rectangle and HTNOWHERE outside;
// every other message gives 0. It takes the lock itself, so callers must not hold it.
std::intptr_t default_window_proc(Desktop::State& s, Hwnd hwnd, std::uint32_t message, std::intptr_t lparam) {
    if (message != wm_nchittest) return 0;
    const Point p{static_cast<std::int16_t>(lparam & 0xFFFF),
                  static_cast<std::int16_t>((lparam >> 16) & 0xFFFF)};
    std::lock_guard lock(s.m);
    const WindowRec* w = s.window_locked(hwnd);
    return w && inside(w->rect, p) ? 1 : 0;  // HTCLIENT, HTNOWHERE
}

std::intptr_t run_subclass(SubclassCall& call, std::uint32_t message, std::uintptr_t wparam,
                           std::intptr_t lparam) {
    // Past the last procedure, the default procedure answers.
    if (call.next >= call.chain.size()) return default_window_proc(*call.state, call.hwnd, message, lparam);
    // next is advanced before the call, so a DefSubclassProc from inside the procedure reaches the
    // following entry.
    const SubclassEntry entry = call.chain[call.next++];
    // The outer chain is restored afterwards, so a nested call for another window leaves it
    // intact.
    SubclassCall* previous = current_subclass;
    current_subclass = &call;
    const std::intptr_t result = entry.proc(call.hwnd, message, wparam, lparam, entry.id, entry.ref);
    current_subclass = previous;
    return result;
}
}  // namespace

std::intptr_t call_window_proc(Desktop::State& s, Hwnd hwnd, std::uint32_t message, std::uintptr_t wparam,
                               std::intptr_t lparam) {
    SubclassCall call;
    call.state = &s;
    call.hwnd = hwnd;
    {
        std::lock_guard lock(s.m);
        const WindowRec* w = s.window_locked(hwnd);
        if (!w) return 0;
        // A reversed snapshot, so the last subclass added runs first. Changes to the subclasses
        // during the run do not affect it, and the lock is released before any procedure runs.
        call.chain.assign(w->subclasses.rbegin(), w->subclasses.rend());
    }
    return run_subclass(call, message, wparam, lparam);
}

bool Desktop::SetWindowSubclass(Hwnd hwnd, SubclassProc callback, std::uintptr_t id_subclass,
                                std::uintptr_t ref_data) {
    State& s = *state_;
    if (s.enter(__func__, hwnd)) return false;
    std::lock_guard lock(s.m);
    WindowRec* w = s.window_locked(hwnd);
    // Subclassing works only on the window's own thread.
    if (!w || !callback || w->tid != s.self_locked().tid) return false;
    // The same procedure and id replace only the reference data and keep their place in the chain.
    // A new entry goes last, so it runs first.
    for (SubclassEntry& e : w->subclasses) {
        if (e.proc == callback && e.id == id_subclass) {
            e.ref = ref_data;
            return true;
        }
    }
    w->subclasses.push_back(SubclassEntry{callback, id_subclass, ref_data});
    return true;
}

std::intptr_t Desktop::DefSubclassProc(Hwnd hwnd, std::uint32_t message, std::uintptr_t wparam,
                                       std::intptr_t lparam) {
    if (state_->enter(__func__, hwnd)) return 0;
    // The running chain is continued only when it belongs to this desktop and this window;
    // elsewhere the default procedure answers.
    if (current_subclass && current_subclass->state == state_.get() && current_subclass->hwnd == hwnd) {
        return run_subclass(*current_subclass, message, wparam, lparam);
    }
    return default_window_proc(*state_, hwnd, message, lparam);
}

std::intptr_t Desktop::DispatchMessageW(const Msg& msg) {
    if (state_->enter(__func__, msg.hwnd)) return 0;
    // Messages with no window, posted to the thread itself, are not dispatched.
    if (msg.hwnd == 0) return 0;
    return call_window_proc(*state_, msg.hwnd, msg.message, msg.wparam, msg.lparam);
}

// ---------------------------------------------------------------- dwmapi

Status Desktop::DwmGetWindowAttribute(Hwnd hwnd, std::uint32_t attribute, void* data, std::uint32_t size) {
    State& s = *state_;
    if (auto f = s.enter(__func__, hwnd)) return *f;
    std::lock_guard lock(s.m);
    const WindowRec* w = s.window_locked(hwnd);
    // Checks run in order: window, data, then attribute. An unknown attribute or a wrong size
    // gives E_INVALIDARG, and a window that is not composited gives E_NOTIMPL for either
    // attribute.
    if (!w) return WinError::from_hresult(e_handle);
    if (!data) return WinError::from_hresult(e_invalidarg);
    // Extended frame bounds are the visible frame, not the window rectangle.
    if (attribute == dwmwa_extended_frame_bounds) {
        if (size != sizeof(WinRect)) return WinError::from_hresult(e_invalidarg);
        if (!w->composited) return WinError::from_hresult(e_notimpl);
        const WinRect r = to_win_rect(s.frame_of(*w));
        std::memcpy(data, &r, sizeof r);
        return {};
    }
    if (attribute == dwmwa_cloaked) {
        if (size != sizeof(std::uint32_t)) return WinError::from_hresult(e_invalidarg);
        if (!w->composited) return WinError::from_hresult(e_notimpl);
        std::memcpy(data, &w->cloaked, sizeof w->cloaked);
        return {};
    }
    return WinError::from_hresult(e_invalidarg);
}


std::uint32_t Desktop::GetDpiForWindow(Hwnd hwnd) {
    if (state_->enter(__func__, hwnd)) return 0;
    std::lock_guard lock(state_->m);
    const WindowRec* w = state_->window_locked(hwnd);
    if (!w) return 0;
    // Unaware windows report 96 on every monitor.
    return w->dpi_aware ? w->dpi : 96;
}

bool Desktop::IsHungAppWindow(Hwnd hwnd) {
    State& s = *state_;
    if (s.enter(__func__, hwnd)) return false;
    std::lock_guard lock(s.m);
    const WindowRec* w = s.window_locked(hwnd);
    // True only once the thread has been hung for hung_after_ms; a briefly hung thread gives
    // false.
    return w && s.hung_for_a_while_locked(s.thread_locked(w->tid));
}

Result<std::intptr_t> Desktop::SendMessageTimeoutW(Hwnd hwnd, std::uint32_t message, std::uintptr_t wparam,
                                                   std::intptr_t lparam, std::uint32_t flags,
                                                   std::uint32_t timeout_ms) {
    State& s = *state_;
    if (auto f = s.enter(__func__, hwnd)) return *f;
    std::unique_lock lock(s.m);
    const WindowRec* w = s.window_locked(hwnd);
    if (!w) return w32(error_invalid_window_handle);
    const std::uint32_t tid = w->tid;
    // A window of the caller's own thread gets its procedure chain directly, without the lock and
    // with no timeout.
    if (tid == s.self_locked().tid) {
        lock.unlock();
        return call_window_proc(s, hwnd, message, wparam, lparam);
    }
    // SMTO_ABORTIFHUNG fails at once only for a thread hung for a while; a thread hung more
    // briefly is still waited for.
    if ((flags & smto_abortifhung) && s.hung_for_a_while_locked(s.thread_locked(tid))) {
        return w32(error_timeout);
    }
    // Waits up to timeout_ms for the thread to read its messages again or for the window to go.
    // With timeout 0 the condition is checked once.
    const bool answered = s.hung_cv.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
        return !s.window_locked(hwnd) || !s.thread_locked(tid).hung;
    });
    if (!answered) return w32(error_timeout);
    const WindowRec* answering = s.window_locked(hwnd);
    if (!answering) return w32(error_invalid_window_handle);
    // Other threads' windows answer WM_NCHITTEST with the sizing codes of sizing_hit_test.
    if (message == wm_nchittest) return sizing_hit_test(*answering, lparam);
    // Other threads' windows have no window procedure here; every other message is answered with 0.
    return std::intptr_t{0};
}

}  // namespace lattiro::sim
