#pragma once
// The monitors in the system's order, lookups by point and window, and the display watcher.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/geom.hpp"
#include "win/api.hpp"

namespace lattiro::win {

struct Monitor {
    std::string name;  // device name, such as \\.\DISPLAY1
    Rect work;
    MonitorId id;
    std::uint32_t dpi = 96;
    HMonitor handle = 0;  // only to match the answers of MonitorFromPoint and MonitorFromWindow
    friend bool operator==(const Monitor&, const Monitor&) = default;
};

// What the watcher compares; the id is not kept. The handle counts: a display that drops out of the
// desktop (DisplayPort across sleep) comes back with a new one and nothing else changed.
struct DisplaySnapshot {
    std::string name;
    Rect work;
    std::uint32_t dpi = 96;
    HMonitor handle = 0;
    friend bool operator==(const DisplaySnapshot&, const DisplaySnapshot&) = default;
};

// Numbered 0, 1, 2, ... in the system's order; a monitor whose information cannot be read is left out.
std::vector<Monitor> enumerate_monitors();
std::vector<MonitorView> monitor_views(std::span<const Monitor> monitors);
std::optional<Monitor> monitor_by_id(std::span<const Monitor> monitors, MonitorId id);
// The system's nearest monitor, found in `monitors` by handle. A list that does not hold the system's
// answer predates a display change: it is enumerated again in place and the system asked once more. The
// first monitor of the list answers only when the system names no monitor of it; an empty list answers
// none and is left as it is.
std::optional<Monitor> monitor_at_point(std::vector<Monitor>& monitors, std::int32_t x, std::int32_t y);
std::optional<Monitor> monitor_for_window(std::vector<Monitor>& monitors, Window window);
Status move_cursor_to(std::int32_t x, std::int32_t y);
std::vector<DisplaySnapshot> display_snapshot(std::span<const Monitor> monitors);

// One watcher: the snapshot it keeps, and one poll that reports DisplayChanged through the event
// sink when the monitors differ from it. The thread of spawn_display_watcher polls every 2 s.
class DisplayWatcher {
  public:
    DisplayWatcher();
    // Whether the monitors differed from the kept snapshot (reported, or dropped while no sink is set).
    bool poll();

  private:
    std::vector<DisplaySnapshot> kept_;
};

inline constexpr std::uint32_t display_poll_ms = 2000;

// Starts the detached thread "lattiro-displays"; ends the program when it cannot be started.
void spawn_display_watcher();

}  // namespace lattiro::win

template <>
struct fmt::formatter<lattiro::win::Monitor> : lattiro::detail::PlainFormatter {
    auto format(const lattiro::win::Monitor& m, format_context& ctx) const {
        return fmt::format_to(ctx.out(),
                              "Monitor {{ name: \"{}\", work: {}, id: {}, dpi: {}, handle: {:#x} }}", m.name,
                              m.work, m.id, m.dpi, static_cast<std::uintptr_t>(m.handle));
    }
};
