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

// The visible frame onto target; a window that stays more than 2 pixels larger keeps its size and
// is refitted into bounds. Fails only when the first move fails.
Status move_window_to(Window window, const Rect& target, const Rect& bounds);
// The visible frame onto target; a window that stays more than 2 pixels larger keeps its size and
// is centred on target. Fails only when the first move fails.
Status place_window_centred(Window window, const Rect& target);

// Gives the window the foreground even when called from a background thread.
void force_foreground(Window window);

// The file name of an image path, after the last "\" or "/", with A-Z lowered.
std::string image_file_name(std::u16string_view path);

}  // namespace lattiro::win
