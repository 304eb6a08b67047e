/*
 * Finds the process-wide Api: an installed instance first, else the real one on Windows, else an
 * abort. install_api and ApiScope swap one atomic pointer, and ApiScope puts back whatever it
 * replaced, so nested scopes unwind in reverse order. WinError::text joins the system's message
 * with the hex code.
 */
#include "win/api.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "win/utf16.hpp"

namespace lattiro::win {

namespace {
std::atomic<Api*> installed{nullptr};

std::string message_for(std::uint32_t code) {
    constexpr std::uint32_t flags = format_message_from_system | format_message_ignore_inserts;
    auto text = api().FormatMessageW(flags, code, 0);
    // Some systems know a Win32 code only by its plain number, not in its HRESULT form.
    if ((!text || text->empty()) && (code & 0xFFFF0000u) == 0x80070000u) {
        text = api().FormatMessageW(flags, code & 0xFFFFu, 0);
    }
    if (!text) return {};
    std::string message = to_utf8(*text);
    // The system's messages end in a line break, which is trimmed here.
    while (!message.empty() && (message.back() == ' ' || message.back() == '\t' || message.back() == '\r' ||
                                message.back() == '\n')) {
        message.pop_back();
    }
    return message;
}
}  // namespace

std::string WinError::text() const {
    const std::string message = message_for(code_);
    // Without a message the code alone remains, as "(0x80070005)".
    if (message.empty()) return fmt::format("(0x{:08X})", code_);
    return fmt::format("{} (0x{:08X})", message, code_);
}

Api& api() {
    // Acquire pairs with the release stores below, so a newly installed instance is seen fully
    // built.
    if (Api* instance = installed.load(std::memory_order_acquire)) return *instance;
#if defined(_WIN32)
    return win32_api();
#else
    std::fputs("lattiro: no win::Api installed\n", stderr);
    std::abort();
#endif
}

void install_api(Api* instance) {
    installed.store(instance, std::memory_order_release);
}

ApiScope::ApiScope(Api& instance) : previous_(installed.exchange(&instance, std::memory_order_acq_rel)) {}

ApiScope::~ApiScope() {
    installed.store(previous_, std::memory_order_release);
}

}  // namespace lattiro::win
