#pragma once
// The self-test: started with "--selftest", it shows a sample selection on the first monitor's overlay and
// checks that doing so left the foreground window where it was, since a drag dies the moment its window
// loses the foreground. The verdict is logged; the run then ends normally.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "app/message.hpp"
#include "app/overlay.hpp"
#include "core/geom.hpp"

namespace lattiro {

inline constexpr std::string_view selftest_switch = "--selftest";

// Keeps the program's arguments (without the program name) for selftest_requested; set once by main.
void set_program_arguments(std::vector<std::string> arguments);
const std::vector<std::string>& program_arguments();

// Whether one argument is exactly "--selftest", byte for byte.
bool selftest_requested(std::span<const std::string> arguments);
bool selftest_requested();

// The self-test thread's body: Show after 1.5 s, Check 0.25 s later, Finish 6 s after that, each through
// gui_sender.
void selftest_driver();

// A selection from cell n + 1 to cell 3n + 4 of the monitor's grid (n its columns as laid out); none
// without that monitor or when the grid has no such cells. A grid too large to lay out gives the selection
// without its cells, said once per load as a drag does.
std::optional<OverlayState> selftest_preview(App& app, MonitorId id);

// Logs the overlay's rectangle (when its window is known), the foreground window now, and the verdict.
void selftest_check(Window before, bool known, Window window);

// The three steps of the update.
Task selftest_show(App& app);
Task selftest_check_step(App& app);
Task selftest_finish(App& app);

}  // namespace lattiro
