#pragma once
// Where two windows go when they trade places, and one nudge, grow or shrink step on a grid.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <utility>

#include "core/config.hpp"
#include "core/geom.hpp"
#include "core/layout.hpp"

namespace lattiro {

// One window as captured for a swap; `restore` is in the same visible-frame terms as `visible`.
struct WindowState {
    Rect visible;
    Rect restore;
    bool maximized = false;
    friend bool operator==(const WindowState&, const WindowState&) = default;
};

// Where a window must go and whether it must end up maximized there.
struct Placement {
    Rect rect;
    bool maximized = false;
    friend bool operator==(const Placement&, const Placement&) = default;
};

// Each window takes the other's place (its restore rectangle when maximized) fitted into the other's
// work area, and the other's maximized flag. Returns the placements for a and for b.
std::pair<Placement, Placement> swap_placements(const WindowState& a, const Rect& work_a,
                                                const WindowState& b, const Rect& work_b);

// A value outside these acts as Nudge.
enum class StepOp : std::uint8_t { Nudge = 0, Grow = 1, Shrink = 2 };
enum class StepDir : std::uint8_t { Left = 0, Right = 1, Up = 2, Down = 3 };

// Snaps the frame's edges to the nearest cell edges, then moves or resizes it by one cell pitch and
// fits the result into the work area. None when the layout has no cells or no size would be left.
std::optional<Rect> grid_step(const Rect& rect, const MonitorView& view, const Layout& layout, StepOp op,
                              StepDir dir);

// Whether the hotkey of this command id is a one-cell step (nudge, grow, shrink), which goes on stepping
// while its chord is held, like a held arrow key; every other command acts once per press.
constexpr bool steps_while_held(std::int32_t hotkey_id) {
    for (const char* name : {"nudge_left", "nudge_right", "nudge_up", "nudge_down", "grow_right", "grow_down",
                             "shrink_right", "shrink_down"}) {
        if (chord_binding(name).hotkey_id == hotkey_id) return true;
    }
    return false;
}

void PrintTo(const Placement& p, std::ostream* os);

}  // namespace lattiro

template <>
struct fmt::formatter<lattiro::Placement> : lattiro::detail::PlainFormatter {
    auto format(const lattiro::Placement& p, format_context& ctx) const {
        return fmt::format_to(ctx.out(), "Placement {{ rect: {}, maximized: {} }}", p.rect, p.maximized);
    }
};
