#pragma once
// lattiro's icon in Wine's taskbar, for tests that click it.

#include <windows.h>

#include <optional>

namespace lattiro::wine_support {

// The centre of the icon: the bounding box of the logo's client-area grey (4d4d4d), which nothing else of
// Wine's taskbar shows, since the shell gives no rectangle for an icon under Wine. None while no taskbar
// shows it.
std::optional<POINT> find_tray_icon();

}  // namespace lattiro::wine_support
