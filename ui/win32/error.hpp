#pragma once
// Why the toolkit could not start or could not go on.

#include <cstdint>
#include <string>

#include <fmt/format.h>

namespace lattiro::ui::win32 {

struct Error {
    std::string what{};       // the step that failed, e.g. "create window"
    std::uint32_t code = 0;   // the system's error: a Win32 error or an HRESULT
    std::string message{};    // the system's text for the code, when it has one
    friend bool operator==(const Error&, const Error&) = default;
};

}  // namespace lattiro::ui::win32

// Debug form: Error { what: "create window", code: 0x80070005, message: "Access is denied." }
template <>
struct fmt::formatter<lattiro::ui::win32::Error> {
    constexpr auto parse(format_parse_context& ctx) { return ctx.begin(); }
    template <class Ctx>
    auto format(const lattiro::ui::win32::Error& e, Ctx& ctx) const {
        return fmt::format_to(ctx.out(), "Error {{ what: {:?}, code: {:#010x}, message: {:?} }}", e.what, e.code,
                              e.message);
    }
};
