#pragma once
// Another program's top-level window: the manageable test, its visible frame, and moves that land
// the visible frame (not the raw window rectangle) on a target. No state, no logging.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/geom.hpp"
#include "core/steps.hpp"
#include "win/api.hpp"

namespace lattiro::win {

Rect to_rect(const WinRect& r);

std::optional<Window> foreground_root();
std::optional<Window> root_under_cursor();
Window foreground_window();  // 0 when there is none
bool set_foreground(Window window);
bool is_maximized(Window window);
void restore_window(Window window);
void maximize_window(Window window);
std::optional<Rect> window_rect(Window window);
std::optional<Rect> visible_frame(Window window);
InvisibleBorders invisible_borders(Window window);
bool is_manageable(Window window);
// Whether the window's thread answers within a short time-out: moving, restoring or maximizing a
// hung window would wait for it.
bool is_responsive(Window window);
std::string class_name(Window window);    // at most 255 UTF-16 units; empty on failure
std::string window_title(Window window);  // at most 255 UTF-16 units; empty on failure
std::optional<std::string> exe_name(Window window);
std::optional<WindowState> window_state(Window window);

// Whether the user can resize the window: a sizing border (WS_THICKFRAME), or, for a program that draws
// its own frame, a sizing code from its hit test at the window's corner.
bool is_resizable(Window window);
// Whether the window has a maximize box (WS_MAXIMIZEBOX).
bool has_maximize_box(Window window);
// The work area of the monitor that holds the target's centre (the nearest one); none when unreadable.
std::optional<Rect> work_area_holding(const Rect& target);
// Where a move to target aims the visible frame: target itself, or for a window the user cannot resize
// its present size centred on target and kept within bounds.
Rect move_goal(Window window, const Rect& target, const std::optional<Rect>& bounds);

// The visible frame onto target (a window the user cannot resize keeps its size and is centred on it);
// a window that stays more than 2 pixels larger keeps its size and is refitted into bounds. Fails only
// when the first move fails.
Status move_window_to(Window window, const Rect& target, const Rect& bounds);
// The visible frame onto target (a window the user cannot resize keeps its size); a window that stays
// more than 2 pixels larger keeps its size and is centred on target. Either way it then lies within
// the work area of the monitor holding the target, its top-left at that work area's where it is
// larger. Fails only when the first move fails.
Status place_window_centred(Window window, const Rect& target);

// A move that changes nothing: fails when the system will not let this process move the window.
bool probe_move(Window window);
// Whether the window's process runs at a higher integrity level than lattiro's (read from both tokens;
// where the other token stays closed, by the probe move), so that Windows refuses every move of it.
bool is_out_of_reach(Window window);

// Gives the window the foreground even when called from a background thread.
void force_foreground(Window window);

// The file name of an image path, after the last "\" or "/", with A-Z lowered.
std::string image_file_name(std::u16string_view path);

}  // namespace lattiro::win
