#pragma once
// Worker threads: started detached and named, and the stop of the program when one cannot start.

#include <functional>
#include <string>
#include <string_view>

namespace lattiro::win {

// Runs body on a new detached thread named thread_name (none when empty). When the thread cannot be
// started the program stops: failure_text and the system's error on standard error, exit status 101.
void spawn_detached(std::string_view thread_name, std::string_view failure_text, std::function<void()> body);

// Names the calling thread for debuggers and crash reports; failures are ignored.
void name_current_thread(std::string_view name);

// The report written when a worker thread cannot be started.
std::string spawn_failure_report(std::string_view failure_text, std::string_view system_error);

inline constexpr int spawn_failure_status = 101;

// Writes the report to standard error and ends the process at once with status 101.
[[noreturn]] void stop_on_spawn_failure(std::string_view failure_text, std::string_view system_error);

}  // namespace lattiro::win
