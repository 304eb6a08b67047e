#pragma once
// Worker threads, started detached and named, and the program's one fatal stop: when a thread cannot start,
// and wherever else the program cannot go on.

#include <functional>
#include <string>
#include <string_view>

namespace lattiro::win {

// Runs body on a new detached thread named thread_name (none when empty). When the thread cannot be
// started the program stops: failure_text and the system's error on standard error, exit status 101.
void spawn_detached(std::string_view thread_name, std::string_view failure_text, std::function<void()> body);

// Names the calling thread for debuggers and crash reports; failures are ignored.
void name_current_thread(std::string_view name);

// The exit status of a program that stopped itself.
inline constexpr int stop_status = 101;

// Stops the program at once: "lattiro stopped: {text}" on standard error, exit status 101.
[[noreturn]] void stop_program(std::string_view text);

// The stop when a worker thread cannot be started: "lattiro stopped: {failure_text}: {system_error}".
[[noreturn]] void stop_on_spawn_failure(std::string_view failure_text, std::string_view system_error);

}  // namespace lattiro::win
