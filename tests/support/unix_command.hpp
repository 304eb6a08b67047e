#pragma once
// Unix programs run from inside Wine. Wine starts them from CreateProcessW but gives a handle that cannot
// be waited on and carries no exit status, so a shell leaves the status in a file that this side polls
// through the Z: drive.

#include <chrono>
#include <functional>
#include <string>

namespace lattiro::wine_support {

// Polls until the check holds or the time is up, calling `between` (when given) before every check:
// a test thread that owns windows or hooks pumps its messages there.
bool poll_until(const std::function<bool()>& check, std::chrono::milliseconds timeout,
                const std::function<void()>& between = {});

// Runs the shell command line (UTF-8) with this process's DISPLAY; true when it ended within the time
// with status 0. `between` as for poll_until, while it waits.
bool run_unix(const std::string& command, std::chrono::milliseconds timeout,
              const std::function<void()>& between = {});

}  // namespace lattiro::wine_support
