#pragma once
// Chord texts such as "Ctrl+Alt+S" turned into what RegisterHotKey wants.

#include <cstdint>
#include <optional>
#include <string_view>

#include <fmt/format.h>

namespace lattiro::win {

// One global hotkey to register: the command id, MOD_* flags and the virtual-key code.
struct HotkeySpec {
    std::int32_t id = 0;
    std::uint32_t mods = 0;
    std::uint32_t vk = 0;
    friend bool operator==(const HotkeySpec&, const HotkeySpec&) = default;
};

struct Chord {
    std::uint32_t mods = 0;  // MOD_ALT 1, MOD_CONTROL 2, MOD_SHIFT 4, MOD_WIN 8; never MOD_NOREPEAT
    std::uint32_t vk = 0;
    friend bool operator==(const Chord&, const Chord&) = default;
};

// None when the text is not a chord: no key, two keys, or a part that is neither modifier nor key.
std::optional<Chord> parse_chord(std::string_view text);

}  // namespace lattiro::win

template <>
struct fmt::formatter<lattiro::win::Chord> {
    constexpr auto parse(format_parse_context& ctx) { return ctx.begin(); }
    auto format(const lattiro::win::Chord& c, format_context& ctx) const {
        return fmt::format_to(ctx.out(), "Chord {{ mods: {:#x}, vk: {:#x} }}", c.mods, c.vk);
    }
};
