#pragma once
// Plain geometry and identity values shared by every layer, with the debug forms the log writes.

#include <fmt/format.h>

#include <cstdint>
#include <iosfwd>
#include <optional>

namespace lattiro {

// Screen pixels of the virtual desktop; the right and bottom edges (x + w, y + h) are exclusive.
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

// Half-open on both axes. Edges are summed in 64 bits so that a rectangle reaching the end of the
// 32-bit range still contains its last pixel.
constexpr bool contains(const Rect& r, Point p) {
    return p.x >= r.x && p.y >= r.y && std::int64_t{p.x} < std::int64_t{r.x} + r.w &&
           std::int64_t{p.y} < std::int64_t{r.y} + r.h;
}

// Float to signed 32-bit as the layout arithmetic needs it: truncates toward zero, saturates at the
// ends of the range, and maps NaN to 0. A float widens to double exactly, so this serves both.
constexpr std::int32_t saturate_i32(double v) {
    if (v != v) return 0;
    if (v >= 2147483648.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<std::int32_t>(v);
}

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

// Readable test failures (GoogleTest finds these by argument-dependent lookup).
void PrintTo(const Rect& r, std::ostream* os);
void PrintTo(const Point& p, std::ostream* os);
void PrintTo(const Window& w, std::ostream* os);
void PrintTo(const MonitorId& id, std::ostream* os);
void PrintTo(const MonitorView& v, std::ostream* os);
void PrintTo(DragMode m, std::ostream* os);

namespace detail {

// Base of the debug formatters: they take no format options.
struct PlainFormatter {
    constexpr auto parse(fmt::format_parse_context& ctx) {
        auto it = ctx.begin();
        if (it != ctx.end() && *it != '}') ctx.on_error("this type takes no format options");
        return it;
    }
};

}  // namespace detail
}  // namespace lattiro

template <>
struct fmt::formatter<lattiro::Rect> : lattiro::detail::PlainFormatter {
    auto format(const lattiro::Rect& r, format_context& ctx) const {
        return fmt::format_to(ctx.out(), "Rect {{ x: {}, y: {}, w: {}, h: {} }}", r.x, r.y, r.w, r.h);
    }
};

template <>
struct fmt::formatter<lattiro::Point> : lattiro::detail::PlainFormatter {
    auto format(const lattiro::Point& p, format_context& ctx) const {
        return fmt::format_to(ctx.out(), "Point {{ x: {}, y: {} }}", p.x, p.y);
    }
};

// "{}" is the debug form Window(596) in signed decimal; "{:#x}" the handle alone as 0x254.
template <>
struct fmt::formatter<lattiro::Window> {
    bool hex = false;

    constexpr auto parse(format_parse_context& ctx) {
        auto it = ctx.begin();
        if (it != ctx.end() && *it == '#') {
            ++it;
            if (it == ctx.end() || *it != 'x') ctx.on_error("Window takes no options but #x");
            ++it;
            hex = true;
        }
        if (it != ctx.end() && *it != '}') ctx.on_error("Window takes no options but #x");
        return it;
    }

    auto format(const lattiro::Window& w, format_context& ctx) const {
        if (hex) return fmt::format_to(ctx.out(), "{:#x}", static_cast<std::uintptr_t>(w.value));
        return fmt::format_to(ctx.out(), "Window({})", w.value);
    }
};

template <>
struct fmt::formatter<lattiro::MonitorId> : lattiro::detail::PlainFormatter {
    auto format(const lattiro::MonitorId& id, format_context& ctx) const {
        return fmt::format_to(ctx.out(), "MonitorId({})", id.value);
    }
};

template <>
struct fmt::formatter<lattiro::MonitorView> : lattiro::detail::PlainFormatter {
    auto format(const lattiro::MonitorView& v, format_context& ctx) const {
        return fmt::format_to(ctx.out(), "MonitorView {{ work: {}, id: {}, dpi: {} }}", v.work, v.id, v.dpi);
    }
};

template <>
struct fmt::formatter<lattiro::DragMode> : lattiro::detail::PlainFormatter {
    auto format(lattiro::DragMode m, format_context& ctx) const {
        return fmt::format_to(ctx.out(), "{}", m == lattiro::DragMode::Move ? "Move" : "Resize");
    }
};

// An optional rectangle as the log shows it: Some(Rect { .. }) or None.
template <>
struct fmt::formatter<std::optional<lattiro::Rect>> : lattiro::detail::PlainFormatter {
    auto format(const std::optional<lattiro::Rect>& r, format_context& ctx) const {
        if (!r) return fmt::format_to(ctx.out(), "None");
        return fmt::format_to(ctx.out(), "Some({})", *r);
    }
};
