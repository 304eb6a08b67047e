#include "win/monitor.hpp"

#include "win/hooks.hpp"
#include "win/thread.hpp"
#include "win/utf16.hpp"
#include "win/window.hpp"

namespace lattiro::win {

namespace {

struct RawMonitor {
    HMonitor handle;
    MonitorInfo info;
};

// The system runs the enumeration callback synchronously on the enumerating thread, so each thread
// (the GUI thread, the watcher) collects into a list of its own and nothing is shared.
thread_local std::vector<RawMonitor> raw_monitors;

bool collect_monitor(HMonitor handle, Hdc, const WinRect*, std::intptr_t) {
    MonitorInfo info;
    info.cb_size = sizeof(MonitorInfo);
    if (api().GetMonitorInfoW(handle, info)) raw_monitors.push_back({handle, info});
    return true;
}

std::string device_name(const MonitorInfo& info) {
    std::size_t length = 0;
    while (length < std::size(info.device) && info.device[length] != u'\0')
        ++length;
    return to_utf8(std::u16string_view(info.device, length));
}

const Monitor* with_handle(std::span<const Monitor> monitors, HMonitor handle) {
    if (handle == 0) return nullptr;
    for (const Monitor& m : monitors) {
        if (m.handle == handle) return &m;
    }
    return nullptr;
}

template <class Ask>
std::optional<Monitor> lookup(std::vector<Monitor>& monitors, Ask ask) {
    if (monitors.empty()) return std::nullopt;
    const HMonitor answer = ask();
    if (const Monitor* m = with_handle(monitors, answer)) return *m;
    if (answer != 0) {
        monitors = enumerate_monitors();
        if (monitors.empty()) return std::nullopt;
        // Asked again: the first answer may name a monitor that left between the two calls.
        if (const Monitor* m = with_handle(monitors, ask())) return *m;
    }
    return monitors.front();
}

}  // namespace

std::vector<Monitor> enumerate_monitors() {
    raw_monitors.clear();
    (void)api().EnumDisplayMonitors(0, nullptr, &collect_monitor, 0);
    std::vector<Monitor> monitors;
    monitors.reserve(raw_monitors.size());
    for (const RawMonitor& raw : raw_monitors) {
        const Result<DpiXY> dpi = api().GetDpiForMonitor(raw.handle, mdt_effective_dpi);
        monitors.push_back(Monitor{device_name(raw.info), to_rect(raw.info.work),
                                   MonitorId{static_cast<std::uint32_t>(monitors.size())}, dpi ? dpi->x : 96u,
                                   raw.handle});
    }
    return monitors;
}

std::vector<MonitorView> monitor_views(std::span<const Monitor> monitors) {
    std::vector<MonitorView> views;
    views.reserve(monitors.size());
    for (const Monitor& m : monitors)
        views.push_back(MonitorView{m.work, m.id, m.dpi});
    return views;
}

std::optional<Monitor> monitor_by_id(std::span<const Monitor> monitors, MonitorId id) {
    for (const Monitor& m : monitors) {
        if (m.id == id) return m;
    }
    return std::nullopt;
}

std::optional<Monitor> monitor_at_point(std::vector<Monitor>& monitors, std::int32_t x, std::int32_t y) {
    return lookup(monitors, [&] { return api().MonitorFromPoint(WinPoint{x, y}, monitor_defaulttonearest); });
}

std::optional<Monitor> monitor_for_window(std::vector<Monitor>& monitors, Window window) {
    return lookup(monitors, [&] { return api().MonitorFromWindow(window.value, monitor_defaulttonearest); });
}

Status move_cursor_to(std::int32_t x, std::int32_t y) {
    return api().SetCursorPos(x, y);
}

std::vector<DisplaySnapshot> display_snapshot(std::span<const Monitor> monitors) {
    std::vector<DisplaySnapshot> snapshot;
    snapshot.reserve(monitors.size());
    for (const Monitor& m : monitors)
        snapshot.push_back(DisplaySnapshot{m.name, m.work, m.dpi, m.handle});
    return snapshot;
}

DisplayWatcher::DisplayWatcher() : kept_(display_snapshot(enumerate_monitors())) {}

bool DisplayWatcher::poll() {
    std::vector<DisplaySnapshot> now = display_snapshot(enumerate_monitors());
    // Position by position: two monitors that trade places count as a change.
    if (now == kept_) return false;
    kept_ = std::move(now);
    send_event(Event{Event::DisplayChanged{}});
    return true;
}

void spawn_display_watcher() {
    spawn_detached("lattiro-displays", "spawn display watcher", [] {
        DisplayWatcher watcher;
        for (;;) {
            api().Sleep(display_poll_ms);
            watcher.poll();
        }
    });
}

}  // namespace lattiro::win
