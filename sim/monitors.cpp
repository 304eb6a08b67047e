// Monitors of the simulated desktop: the test controls and the user32 / shcore calls.

#include <algorithm>
#include <cstring>

#include "sim/desktop.hpp"
#include "sim/state.hpp"

namespace lattiro::sim {

using namespace lattiro::win;

namespace {

std::int64_t distance2(const Rect& a, const Rect& b) {
    auto gap = [](std::int64_t a0, std::int64_t a1, std::int64_t b0, std::int64_t b1) -> std::int64_t {
        if (a1 <= b0) return b0 - a1 + 1;
        if (b1 <= a0) return a0 - b1 + 1;
        return 0;
    };
    const std::int64_t dx = gap(a.x, std::int64_t{a.x} + a.w, b.x, std::int64_t{b.x} + b.w);
    const std::int64_t dy = gap(a.y, std::int64_t{a.y} + a.h, b.y, std::int64_t{b.y} + b.h);
    return dx * dx + dy * dy;
}

std::int64_t overlap(const Rect& a, const Rect& b) {
    const std::int64_t w = std::min<std::int64_t>(std::int64_t{a.x} + a.w, std::int64_t{b.x} + b.w) -
                           std::max<std::int64_t>(a.x, b.x);
    const std::int64_t h = std::min<std::int64_t>(std::int64_t{a.y} + a.h, std::int64_t{b.y} + b.h) -
                           std::max<std::int64_t>(a.y, b.y);
    return (w > 0 && h > 0) ? w * h : 0;
}

}  // namespace

const MonitorRec* Desktop::State::monitor_locked(HMonitor handle) const {
    for (const MonitorRec& m : monitors) {
        if (m.handle == handle) return &m;
    }
    return nullptr;
}

const MonitorRec* Desktop::State::primary_locked() const {
    for (const MonitorRec& m : monitors) {
        if (m.spec.primary) return &m;
    }
    return monitors.empty() ? nullptr : &monitors.front();
}

HMonitor Desktop::State::monitor_from_rect_locked(Rect rect, std::uint32_t flags) const {
    const MonitorRec* best = nullptr;
    std::int64_t best_area = 0;
    for (const MonitorRec& m : monitors) {
        const std::int64_t area = overlap(m.spec.area, rect);
        if (area > best_area) {
            best = &m;
            best_area = area;
        }
    }
    if (best) return best->handle;
    if (flags == monitor_defaulttoprimary) {
        const MonitorRec* p = primary_locked();
        return p ? p->handle : 0;
    }
    if (flags != monitor_defaulttonearest) return 0;
    std::int64_t best_distance = 0;
    for (const MonitorRec& m : monitors) {
        const std::int64_t d = distance2(m.spec.area, rect);
        if (!best || d < best_distance) {
            best = &m;
            best_distance = d;
        }
    }
    return best ? best->handle : 0;
}

HMonitor Desktop::State::monitor_from_point_locked(Point point, std::uint32_t flags) const {
    return monitor_from_rect_locked(Rect{point.x, point.y, 1, 1}, flags);
}

Point Desktop::State::clamp_to_screen_locked(Point point) const {
    const MonitorRec* m = monitor_locked(monitor_from_point_locked(point, monitor_defaulttonearest));
    if (!m) return point;
    const Rect& a = m->spec.area;
    return Point{std::clamp(point.x, a.x, a.x + std::max(a.w, 1) - 1),
                 std::clamp(point.y, a.y, a.y + std::max(a.h, 1) - 1)};
}

// ---------------------------------------------------------------- controls

HMonitor Desktop::add_monitor(const MonitorSpec& spec) {
    State& s = *state_;
    std::lock_guard lock(s.m);
    MonitorRec rec;
    rec.handle = s.next_monitor;
    s.next_monitor += 0x10;
    rec.spec = spec;
    if (spec.primary) {
        for (MonitorRec& m : s.monitors)
            m.spec.primary = false;
    } else if (s.monitors.empty()) {
        rec.spec.primary = true;
    }
    s.monitors.push_back(rec);
    return rec.handle;
}

void Desktop::remove_monitor(HMonitor monitor) {
    State& s = *state_;
    std::lock_guard lock(s.m);
    const bool was_primary = s.monitor_locked(monitor) && s.monitor_locked(monitor)->spec.primary;
    std::erase_if(s.monitors, [&](const MonitorRec& m) { return m.handle == monitor; });
    if (was_primary && !s.monitors.empty()) s.monitors.front().spec.primary = true;
}

void Desktop::set_work_area(HMonitor monitor, Rect work) {
    std::lock_guard lock(state_->m);
    for (MonitorRec& m : state_->monitors) {
        if (m.handle == monitor) m.spec.work = work;
    }
}

void Desktop::set_monitor_area(HMonitor monitor, Rect area) {
    std::lock_guard lock(state_->m);
    for (MonitorRec& m : state_->monitors) {
        if (m.handle == monitor) m.spec.area = area;
    }
}

void Desktop::set_dpi(HMonitor monitor, std::uint32_t dpi) {
    std::lock_guard lock(state_->m);
    for (MonitorRec& m : state_->monitors) {
        if (m.handle == monitor) m.spec.dpi = dpi;
    }
    // The aware windows on it get WM_DPICHANGED.
    for (auto& [handle, w] : state_->windows) {
        if (w.parent == 0) state_->follow_dpi_locked(w);
    }
}

void Desktop::reorder_monitor(HMonitor monitor, std::size_t position) {
    State& s = *state_;
    std::lock_guard lock(s.m);
    auto it = std::find_if(s.monitors.begin(), s.monitors.end(),
                           [&](const MonitorRec& m) { return m.handle == monitor; });
    if (it == s.monitors.end()) return;
    MonitorRec rec = *it;
    s.monitors.erase(it);
    s.monitors.insert(s.monitors.begin() + static_cast<std::ptrdiff_t>(std::min(position, s.monitors.size())),
                      rec);
}

std::vector<HMonitor> Desktop::monitors() const {
    std::lock_guard lock(state_->m);
    std::vector<HMonitor> out;
    for (const MonitorRec& m : state_->monitors)
        out.push_back(m.handle);
    return out;
}

// ---------------------------------------------------------------- user32

bool Desktop::EnumDisplayMonitors(Hdc, const WinRect* clip, MonitorEnumProc callback, std::intptr_t data) {
    State& s = *state_;
    if (s.enter(__func__)) return false;
    std::vector<std::pair<HMonitor, WinRect>> listed;
    {
        std::lock_guard lock(s.m);
        for (const MonitorRec& m : s.monitors) {
            Rect area = m.spec.area;
            if (clip) {
                const Rect c = to_rect(*clip);
                if (overlap(area, c) == 0) continue;
                const std::int32_t x0 = std::max(area.x, c.x);
                const std::int32_t y0 = std::max(area.y, c.y);
                const std::int32_t x1 = std::min(area.x + area.w, c.x + c.w);
                const std::int32_t y1 = std::min(area.y + area.h, c.y + c.h);
                area = Rect{x0, y0, x1 - x0, y1 - y0};
            }
            listed.emplace_back(m.handle, to_win_rect(area));
        }
    }
    // The system runs the callback synchronously on the calling thread.
    for (const auto& [handle, area] : listed) {
        if (!callback(handle, 0, &area, data)) break;
    }
    return true;
}

Status Desktop::GetMonitorInfoW(HMonitor monitor, MonitorInfo& info) {
    State& s = *state_;
    if (auto f = s.enter(__func__)) return *f;
    std::lock_guard lock(s.m);
    if (info.cb_size != 40 && info.cb_size != sizeof(MonitorInfo)) return w32(error_invalid_parameter);
    const MonitorRec* m = s.monitor_locked(monitor);
    if (!m) return w32(error_invalid_monitor_handle);
    info.monitor = to_win_rect(m->spec.area);
    info.work = to_win_rect(m->spec.work);
    info.flags = m->spec.primary ? monitorinfof_primary : 0;
    if (info.cb_size == sizeof(MonitorInfo)) {
        std::fill(std::begin(info.device), std::end(info.device), u'\0');
        const std::size_t n = std::min<std::size_t>(m->spec.device.size(), 32);
        std::copy_n(m->spec.device.data(), n, info.device);
    }
    return {};
}

HMonitor Desktop::MonitorFromPoint(WinPoint point, std::uint32_t flags) {
    if (state_->enter(__func__)) return 0;
    std::lock_guard lock(state_->m);
    return state_->monitor_from_point_locked(Point{point.x, point.y}, flags);
}

HMonitor Desktop::MonitorFromWindow(Hwnd hwnd, std::uint32_t flags) {
    State& s = *state_;
    if (s.enter(__func__, hwnd)) return 0;
    std::lock_guard lock(s.m);
    const WindowRec* w = s.window_locked(hwnd);
    if (!w) return 0;
    // A minimized window belongs where it will be restored.
    return s.monitor_from_rect_locked(w->minimized ? w->normal : w->rect, flags);
}

Result<DpiXY> Desktop::GetDpiForMonitor(HMonitor monitor, int type) {
    State& s = *state_;
    if (auto f = s.enter(__func__)) return *f;
    std::lock_guard lock(s.m);
    const MonitorRec* m = s.monitor_locked(monitor);
    if (!m || type < 0 || type > 2) return WinError::from_hresult(e_invalidarg);
    return DpiXY{m->spec.dpi, m->spec.dpi};
}

}  // namespace lattiro::sim
