#pragma once
// The hotkey commands: swap, bands, maximize or restore, one-cell steps and the panic reset.
//
// Each runs on the GUI thread inside App::on_event and returns at most one effect (a Flash or a Notice),
// or for the panic reset whatever cancelling the drag gives. Refusals reach the user only as notices, which
// end up in the log.

#include <cstdint>
#include <optional>
#include <string>

#include "app/app.hpp"
#include "core/bands.hpp"
#include "core/config.hpp"
#include "core/geom.hpp"
#include "core/steps.hpp"
#include "win/swap.hpp"

namespace lattiro {

// The ids under which start-up registers the chords of the bindings (`chord_bindings`).
namespace hotkey_id {
inline constexpr std::int32_t swap = chord_binding("swap").hotkey_id;
inline constexpr std::int32_t panic = chord_binding("panic").hotkey_id;
inline constexpr std::int32_t band_left = chord_binding("band_left").hotkey_id;
inline constexpr std::int32_t band_center = chord_binding("band_center").hotkey_id;
inline constexpr std::int32_t band_right = chord_binding("band_right").hotkey_id;
inline constexpr std::int32_t fullscreen = chord_binding("fullscreen").hotkey_id;
inline constexpr std::int32_t nudge_left = chord_binding("nudge_left").hotkey_id;
inline constexpr std::int32_t nudge_right = chord_binding("nudge_right").hotkey_id;
inline constexpr std::int32_t nudge_up = chord_binding("nudge_up").hotkey_id;
inline constexpr std::int32_t nudge_down = chord_binding("nudge_down").hotkey_id;
inline constexpr std::int32_t grow_right = chord_binding("grow_right").hotkey_id;
inline constexpr std::int32_t grow_down = chord_binding("grow_down").hotkey_id;
inline constexpr std::int32_t shrink_right = chord_binding("shrink_right").hotkey_id;
inline constexpr std::int32_t shrink_down = chord_binding("shrink_down").hotkey_id;
}  // namespace hotkey_id

// The command of a hotkey id, after the debug line "hotkey {id}". Unknown ids do nothing.
Effects run_hotkey(App& app, std::int32_t id);

// Window choice: the first candidate that exists and is manageable.
// Active first: the foreground window's root, then the last window seen.
std::optional<Window> active_first_window(const App& app);
// Cursor first: the root under the cursor, then the foreground window's root, then the last window seen.
std::optional<Window> cursor_first_window(const App& app);
// Cursor only: the root under the cursor.
std::optional<Window> cursor_only_window();

// The active window trades places with the one under the cursor.
Effects swap_command(App& app);

// Ends any drag and enumerates the monitors again.
Effects panic_reset(App& app);

// Puts the cursor-first window into a band of its monitor.
Effects place_in_band(App& app, BandSide side);

// Maximizes the cursor-first window, or restores it when it is maximized.
Effects maximize_or_restore(App& app);

// Moves or resizes the active-first window by one cell of its monitor's grid. Never an effect.
Effects nudge_grow_shrink(App& app, StepOp op, StepDir dir);

// The notice for a refused swap (SameWindow has none: it flashes instead).
std::string swap_notice(const win::SwapError& error);

}  // namespace lattiro
