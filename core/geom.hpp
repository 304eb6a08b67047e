#pragma once
// Plain geometry and identity values shared by every layer.

#include <cstdint>

namespace lattiro {

struct Rect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t w = 0;
    std::int32_t h = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

// The system's handle of a top-level window, one signed machine word.
struct Window {
    std::intptr_t value = 0;
    friend bool operator==(const Window&, const Window&) = default;
    friend auto operator<=>(const Window&, const Window&) = default;
};

// A monitor's 0-based position in one enumeration.
struct MonitorId {
    std::uint32_t value = 0;
    friend bool operator==(const MonitorId&, const MonitorId&) = default;
    friend auto operator<=>(const MonitorId&, const MonitorId&) = default;
};

// The part of a monitor the layout core sees.
struct MonitorView {
    Rect work;
    MonitorId id;
    std::uint32_t dpi = 96;
    friend bool operator==(const MonitorView&, const MonitorView&) = default;
};

// What a drag trigger token means.
enum class DragMode { Resize, Move };

}  // namespace lattiro
