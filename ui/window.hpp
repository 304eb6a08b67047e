#pragma once
// Toolkit window identity and the settings a window is opened with.

#include "ui/geometry.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace lattiro::ui {

// The toolkit's opaque identifier of a window the program opened; never reused within a process.
struct WindowId {
    std::uint64_t value = 0;
    friend bool operator==(const WindowId&, const WindowId&) = default;
    friend auto operator<=>(const WindowId&, const WindowId&) = default;

    static WindowId unique();
};

// The system's handle of an open window (an HWND's value on Windows).
using NativeHandle = std::intptr_t;

// A window icon as straight (not premultiplied) RGBA rows, top row first.
class Icon {
  public:
    // Empty when the pixel count does not match the size or the size is zero.
    static std::optional<Icon> from_rgba(std::vector<std::uint8_t> rgba, std::uint32_t width,
                                         std::uint32_t height);

    const std::vector<std::uint8_t>& rgba() const { return rgba_; }
    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    friend bool operator==(const Icon&, const Icon&) = default;

  private:
    Icon() = default;
    std::vector<std::uint8_t> rgba_{};
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
};

enum class Level : std::uint8_t { Normal, AlwaysOnBottom, AlwaysOnTop };

enum class CornerPreference : std::uint8_t { Default, DoNotRound, Round, RoundSmall };

// Where a window opens: by default centred in the work area of the monitor under the pointer, and made
// smaller where it would not fit there (never below its minimum size); or at a point of the virtual screen.
struct Position {
    enum class Kind : std::uint8_t { Default, Specific };
    Kind kind = Kind::Default;
    PointF at{};
    friend bool operator==(const Position&, const Position&) = default;

    static constexpr Position system_default() { return {}; }
    static constexpr Position specific(float x, float y) { return {Kind::Specific, {x, y}}; }
};

struct WindowSettings {
    Size size{1024, 768};
    Position position{};
    std::optional<Size> min_size{};
    std::optional<Size> max_size{};
    bool visible = true;
    bool resizable = true;
    bool closeable = true;
    bool minimizable = true;
    bool decorations = true;
    bool transparent = false;
    bool blur = false;
    bool maximized = false;
    bool fullscreen = false;
    Level level = Level::Normal;
    std::optional<Icon> icon{};
    // When set, a close request closes the window without telling the program.
    bool exit_on_close_request = true;
    bool show_in_taskbar = true;
    bool drag_and_drop = true;
    bool undecorated_shadow = false;
    CornerPreference corner_preference = CornerPreference::Default;
    friend bool operator==(const WindowSettings&, const WindowSettings&) = default;
};

}  // namespace lattiro::ui

template <>
struct std::hash<lattiro::ui::WindowId> {
    std::size_t operator()(lattiro::ui::WindowId id) const noexcept {
        return std::hash<std::uint64_t>{}(id.value);
    }
};
