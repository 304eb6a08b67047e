#include "win/thread.hpp"

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "win/api.hpp"
#include "win/utf16.hpp"

#if !defined(_WIN32)
#include <pthread.h>
#endif

namespace lattiro::win {

void name_current_thread(std::string_view name) {
    (void)api().SetThreadDescription(to_utf16(name));
#if !defined(_WIN32)
    // Linux keeps 15 bytes of a thread name.
    const std::string short_name(name.substr(0, 15));
    pthread_setname_np(pthread_self(), short_name.c_str());
#endif
}

void stop_program(std::string_view text) {
    const std::string report = fmt::format("lattiro stopped: {}\n", text);
    std::fputs(report.c_str(), stderr);
    std::fflush(stderr);
    // Other threads may be running: no static destructors, no atexit handlers.
    std::_Exit(stop_status);
}

void stop_on_spawn_failure(std::string_view failure_text, std::string_view system_error) {
    stop_program(fmt::format("{}: {}", failure_text, system_error));
}

void spawn_detached(std::string_view thread_name, std::string_view failure_text, std::function<void()> body) {
    try {
        std::thread thread([name = std::string(thread_name), body = std::move(body)] {
            if (!name.empty()) name_current_thread(name);
            body();
        });
        thread.detach();
    } catch (const std::system_error& e) {
        stop_on_spawn_failure(failure_text,
                              fmt::format("{} (os error {})", e.code().message(), e.code().value()));
    } catch (const std::exception& e) {
        stop_on_spawn_failure(failure_text, e.what());
    }
}

}  // namespace lattiro::win
