#include "win/window.hpp"

#include <algorithm>
#include <cstring>

#include "core/layout.hpp"
#include "core/text.hpp"
#include "win/utf16.hpp"

namespace lattiro::win {

namespace {

constexpr int text_capacity = 256;
constexpr std::uint32_t move_flags = swp_nozorder | swp_noactivate;
constexpr std::uint32_t refused_ex_styles = ws_ex_noactivate | ws_ex_toolwindow;
constexpr std::int32_t tolerance = 2;
// The longest a command waits for another program to answer before it counts as hung.
constexpr std::uint32_t answer_timeout_ms = 200;

Hwnd hwnd(Window window) {
    return window.value;
}

Window root_or_self(Hwnd found) {
    const Hwnd root = api().GetAncestor(found, ga_root);
    return Window{root != 0 ? root : found};
}

using TextCall = Result<int> (Api::*)(Hwnd, char16_t*, int);

std::string read_text(Window window, TextCall call) {
    char16_t buffer[text_capacity] = {};
    const Result<int> count = (api().*call)(hwnd(window), buffer, text_capacity);
    if (!count || *count <= 0) return {};
    const int units = *count < text_capacity ? *count : text_capacity - 1;
    return to_utf8(std::u16string_view(buffer, static_cast<std::size_t>(units)));
}

Status move_by_borders(Window window, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
    const InvisibleBorders m = invisible_borders(window);
    return api().SetWindowPos(hwnd(window), 0, x - m.left, y - m.top, w + m.left + m.right,
                              h + m.top + m.bottom, move_flags);
}

// The first move; the frame the window actually took when it came out more than the tolerance
// larger than the target, none when it needs no correction.
Result<std::optional<Rect>> first_move(Window window, const Rect& target) {
    const std::uint32_t dpi_before = api().GetDpiForWindow(hwnd(window));
    if (Status moved = move_by_borders(window, target.x, target.y, target.w, target.h); !moved) {
        return moved.error();
    }
    // Moved onto a monitor of another DPI, a per-monitor aware window rescaled itself around its new
    // DPI; once more, with the borders of that DPI, and it lands on the target.
    if (api().GetDpiForWindow(hwnd(window)) != dpi_before) {
        (void)move_by_borders(window, target.x, target.y, target.w, target.h);
    }
    const std::optional<Rect> actual = visible_frame(window);
    if (!actual) return std::optional<Rect>{};
    if (actual->w <= target.w + tolerance && actual->h <= target.h + tolerance) return std::optional<Rect>{};
    return actual;
}

// The integrity level of a process's token (the RID of its mandatory label), none when the token or
// the label cannot be read.
std::optional<std::uint32_t> token_integrity(Handle process) {
    Api& a = api();
    const Result<Handle> token = a.OpenProcessToken(process, token_query);
    if (!token) return std::nullopt;
    alignas(TokenMandatoryLabel) std::uint8_t buffer[64] = {};
    std::uint32_t needed = 0;
    const Status read = a.GetTokenInformation(*token, token_integrity_level, buffer, sizeof buffer, needed);
    (void)a.CloseHandle(*token);
    if (!read || needed < sizeof(TokenMandatoryLabel)) return std::nullopt;
    TokenMandatoryLabel label;
    std::memcpy(&label, buffer, sizeof label);
    // A SID: revision, sub-authority count, a 6-byte authority, then the sub-authorities; the level is
    // the last one. It lies in the buffer, behind the label.
    const std::uint8_t* sid = label.sid;
    const std::uint8_t* end = buffer + std::min<std::size_t>(needed, sizeof buffer);
    if (sid < buffer || sid + 8 > end || sid[1] == 0) return std::nullopt;
    const std::uint8_t* last = sid + 8 + 4 * (sid[1] - 1);
    if (last + 4 > end) return std::nullopt;
    std::uint32_t rid = 0;
    std::memcpy(&rid, last, sizeof rid);
    return rid;
}

// A query on the window's process, opened with the limited query right (which a higher integrity
// level grants too) and closed again; none when the process cannot be opened.
template <class Query>
auto query_window_process(Window window, Query query) -> decltype(query(Handle{})) {
    Api& a = api();
    const std::uint32_t pid = a.GetWindowThreadProcessId(hwnd(window)).process;
    if (pid == 0) return std::nullopt;
    const Result<Handle> process = a.OpenProcess(process_query_limited_information, false, pid);
    if (!process || *process == 0 || *process == invalid_handle_value) return std::nullopt;
    auto answer = query(*process);
    (void)a.CloseHandle(*process);
    return answer;
}

// WM_NCHITTEST's answers on "a border of a resizable window".
bool is_sizing_code(std::intptr_t code) {
    return code >= ht_left && code <= ht_bottomright;
}

// GetWindowPlacement answers in workspace coordinates, which start at the work area of the window's
// monitor (a taskbar on the top or the left shifts them); tool windows get screen coordinates.
Point workspace_offset(Window window) {
    Api& a = api();
    const auto ex_style = static_cast<std::uint32_t>(a.GetWindowLongPtrW(hwnd(window), gwl_exstyle).value_or(0));
    if (ex_style & ws_ex_toolwindow) return {};
    MonitorInfo info;
    const HMonitor monitor = a.MonitorFromWindow(hwnd(window), monitor_defaulttonearest);
    if (monitor == 0 || !a.GetMonitorInfoW(monitor, info)) return {};
    return {info.work.left - info.monitor.left, info.work.top - info.monitor.top};
}

// A maximized window overhangs the work area by its resize border on every edge, the top included; a
// restored one has no invisible border above its caption.
InvisibleBorders restored_borders(InvisibleBorders m, bool maximized) {
    if (maximized) m.top = 0;
    return m;
}

}  // namespace

Rect to_rect(const WinRect& r) {
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

std::optional<Window> foreground_root() {
    const Hwnd found = api().GetForegroundWindow();
    if (found == 0) return std::nullopt;
    return root_or_self(found);
}

std::optional<Window> root_under_cursor() {
    const WinPoint point = api().GetCursorPos().value_or(WinPoint{});
    const Hwnd found = api().WindowFromPoint(point);
    if (found == 0) return std::nullopt;
    return root_or_self(found);
}

Window foreground_window() {
    return Window{api().GetForegroundWindow()};
}

bool set_foreground(Window window) {
    return api().SetForegroundWindow(hwnd(window));
}

bool is_maximized(Window window) {
    return api().IsZoomed(hwnd(window));
}

void restore_window(Window window) {
    api().ShowWindow(hwnd(window), sw_restore);
}

void maximize_window(Window window) {
    api().ShowWindow(hwnd(window), sw_showmaximized);
}

std::optional<Rect> window_rect(Window window) {
    const Result<WinRect> r = api().GetWindowRect(hwnd(window));
    if (!r) return std::nullopt;
    return to_rect(*r);
}

std::optional<Rect> visible_frame(Window window) {
    WinRect bounds;
    if (api().DwmGetWindowAttribute(hwnd(window), dwmwa_extended_frame_bounds, &bounds, sizeof bounds)) {
        return to_rect(bounds);
    }
    return window_rect(window);
}

InvisibleBorders invisible_borders(Window window) {
    const Result<WinRect> r = api().GetWindowRect(hwnd(window));
    const std::optional<Rect> v = visible_frame(window);
    if (!r || !v) return {};
    return {v->x - r->left, v->y - r->top, r->right - (v->x + v->w), r->bottom - (v->y + v->h)};
}

bool is_manageable(Window window) {
    Api& a = api();
    const Hwnd h = hwnd(window);
    if (!a.IsWindow(h) || !a.IsWindowVisible(h) || a.IsIconic(h)) return false;

    // Windows of other virtual desktops and suspended store apps are cloaked; a failed query says nothing.
    std::uint32_t cloaked = 0;
    if (a.DwmGetWindowAttribute(h, dwmwa_cloaked, &cloaked, sizeof cloaked) && cloaked != 0) return false;

    const Hwnd root = a.GetAncestor(h, ga_root);
    if (root != 0 && root != h) return false;

    const auto style = static_cast<std::uint32_t>(a.GetWindowLongPtrW(h, gwl_style).value_or(0));
    const auto ex_style = static_cast<std::uint32_t>(a.GetWindowLongPtrW(h, gwl_exstyle).value_or(0));
    if ((style & ws_child) != 0 || (ex_style & refused_ex_styles) != 0) return false;

    if (a.GetWindow(h, gw_owner) != 0 && (ex_style & ws_ex_appwindow) == 0) return false;

    const std::string cls = class_name(window);
    if (cls == "Progman" || cls == "WorkerW" || cls == "Shell_TrayWnd" || cls == "Windows.UI.Core.CoreWindow")
        return false;
    return is_responsive(window);
}

bool is_responsive(Window window) {
    Api& a = api();
    if (a.IsHungAppWindow(hwnd(window))) return false;
    return a.SendMessageTimeoutW(hwnd(window), wm_null, 0, 0, smto_abortifhung, answer_timeout_ms).ok();
}

std::string class_name(Window window) {
    return read_text(window, &Api::GetClassNameW);
}

std::string window_title(Window window) {
    return read_text(window, &Api::GetWindowTextW);
}

std::string image_file_name(std::u16string_view path) {
    const std::size_t slash = path.find_last_of(u"\\/");
    return ascii_lower(to_utf8(slash == std::u16string_view::npos ? path : path.substr(slash + 1)));
}

std::optional<std::string> exe_name(Window window) {
    return query_window_process(window, [](Handle process) -> std::optional<std::string> {
        char16_t buffer[max_path] = {};
        std::uint32_t size = max_path;
        if (!api().QueryFullProcessImageNameW(process, 0, buffer, size)) return std::nullopt;
        if (size > max_path) size = max_path;
        return image_file_name(std::u16string_view(buffer, size));
    });
}

std::optional<WindowState> window_state(Window window) {
    const std::optional<Rect> v = visible_frame(window);
    if (!v) return std::nullopt;
    const bool maximized = is_maximized(window);

    WindowPlacement placement;
    Rect restore = *v;
    if (api().GetWindowPlacement(hwnd(window), placement)) {
        const InvisibleBorders m = restored_borders(invisible_borders(window), maximized);
        const Point offset = workspace_offset(window);
        const WinRect& n = placement.normal_position;
        const std::int32_t left = n.left + offset.x + m.left;
        const std::int32_t top = n.top + offset.y + m.top;
        restore = {left, top, n.right + offset.x - m.right - left, n.bottom + offset.y - m.bottom - top};
    }
    return WindowState{*v, restore, maximized};
}

bool is_resizable(Window window) {
    Api& a = api();
    const Hwnd h = hwnd(window);
    const auto style = static_cast<std::uint32_t>(a.GetWindowLongPtrW(h, gwl_style).value_or(0));
    if (style & ws_thickframe) return true;
    // A program that draws its own frame may size it without the style: Windows sizes a window where
    // its hit test answers a sizing code, so ask at the window's bottom-right corner.
    const Result<WinRect> r = a.GetWindowRect(h);
    if (!r || r->right <= r->left || r->bottom <= r->top) return true;
    const auto word = [](std::int32_t v) { return static_cast<std::uint16_t>(static_cast<std::int16_t>(v)); };
    const std::intptr_t point = static_cast<std::intptr_t>(
        (std::uint32_t{word(r->bottom - 1)} << 16) | word(r->right - 1));
    const Result<std::intptr_t> hit =
        a.SendMessageTimeoutW(h, wm_nchittest, 0, point, smto_abortifhung, answer_timeout_ms);
    // A window that does not answer is taken as resizable, as it was before it was asked.
    return !hit || is_sizing_code(*hit);
}

bool has_maximize_box(Window window) {
    const auto style = static_cast<std::uint32_t>(api().GetWindowLongPtrW(hwnd(window), gwl_style).value_or(0));
    return (style & ws_maximizebox) != 0;
}

std::optional<Rect> work_area_holding(const Rect& target) {
    Api& a = api();
    const WinPoint centre{static_cast<std::int32_t>(target.x + std::int64_t{target.w} / 2),
                          static_cast<std::int32_t>(target.y + std::int64_t{target.h} / 2)};
    const HMonitor monitor = a.MonitorFromPoint(centre, monitor_defaulttonearest);
    MonitorInfo info;
    if (monitor == 0 || !a.GetMonitorInfoW(monitor, info)) return std::nullopt;
    return to_rect(info.work);
}

Rect move_goal(Window window, const Rect& target, const std::optional<Rect>& bounds) {
    if (is_resizable(window)) return target;
    const std::optional<Rect> frame = visible_frame(window);
    if (!frame) return target;
    const Rect centred = centred_on(target, frame->w, frame->h);
    return bounds ? keep_in_reach(centred, *bounds) : centred;
}

Status move_window_to(Window window, const Rect& target, const Rect& bounds) {
    const Rect goal = move_goal(window, target, bounds);
    const Result<std::optional<Rect>> first = first_move(window, goal);
    if (!first) return first.error();
    if (const std::optional<Rect>& actual = *first) {
        const Rect r = fit_rect(Rect{goal.x, goal.y, actual->w, actual->h}, bounds);
        (void)move_by_borders(window, r.x, r.y, r.w, r.h);
    }
    return {};
}

Status place_window_centred(Window window, const Rect& target) {
    const std::optional<Rect> bounds = work_area_holding(target);
    const Rect goal = move_goal(window, target, bounds);
    const Result<std::optional<Rect>> first = first_move(window, goal);
    if (!first) return first.error();
    if (const std::optional<Rect>& actual = *first) {
        const Rect centred = centred_on(goal, actual->w, actual->h);
        const Rect r = bounds ? keep_in_reach(centred, *bounds) : centred;
        (void)move_by_borders(window, r.x, r.y, r.w, r.h);
    }
    return {};
}

bool probe_move(Window window) {
    constexpr std::uint32_t probe_flags = swp_nosize | swp_nomove | swp_nozorder | swp_noactivate;
    return api().SetWindowPos(hwnd(window), 0, 0, 0, 0, 0, probe_flags).ok();
}

bool is_out_of_reach(Window window) {
    const std::optional<std::uint32_t> ours = token_integrity(api().GetCurrentProcess());
    const std::optional<std::uint32_t> theirs = query_window_process(window, token_integrity);
    if (ours && theirs) return *theirs > *ours;
    // A token that stays closed (another account's process) says nothing; a move that changes nothing
    // does.
    return !probe_move(window);
}

void force_foreground(Window window) {
    Api& a = api();
    if (a.SetForegroundWindow(hwnd(window))) return;
    const Hwnd fg = a.GetForegroundWindow();
    if (fg == 0) return;
    const std::uint32_t ours = a.GetCurrentThreadId();
    const std::uint32_t theirs = a.GetWindowThreadProcessId(fg).thread;
    if (theirs == 0 || theirs == ours) return;
    a.AttachThreadInput(ours, theirs, true);
    a.SetForegroundWindow(hwnd(window));
    a.BringWindowToTop(hwnd(window));
    a.AttachThreadInput(ours, theirs, false);
}

}  // namespace lattiro::win
