#pragma once
// Chord texts such as "Ctrl+Alt+S" turned into what RegisterHotKey wants, and the registration of the
// hotkeys on the input thread with what came of each.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "win/api_constants.hpp"
#include "win/error.hpp"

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

// A character that a chord's keys type on a keyboard layout of the session.
struct TypedCharacter {
    std::string character;  // UTF-8
    std::string layout;     // the layout's "Layout Text", else its KLID
    friend bool operator==(const TypedCharacter&, const TypedCharacter&) = default;
};

// What a chord with Ctrl and Alt (and no Win) types on the first installed layout that turns it into a
// character: Windows makes AltGr Ctrl+Alt, so such a hotkey would take that character from the user's
// typing. None for any other chord and where no layout types anything with it.
std::optional<TypedCharacter> altgr_character(std::uint32_t mods, std::uint32_t vk);

// What became of one hotkey: in force, refused by the system, or left out because it types a character.
struct HotkeyOutcome {
    HotkeySpec spec;
    std::optional<WinError> refused;
    std::optional<TypedCharacter> types;
    bool in_force() const { return !refused && !types; }
};

// Receives the outcomes once registration is done, on the input thread; must not block.
using HotkeyReport = std::function<void(std::span<const HotkeyOutcome>)>;
// Set before the input thread starts; a later call replaces it.
void set_hotkey_report(HotkeyReport report);

// Registers the hotkeys on `owner` (0: the calling thread) in order, leaving out those that type a
// character, logs each outcome and hands them all to the report.
std::vector<HotkeyOutcome> register_hotkeys(Hwnd owner, std::span<const HotkeySpec> hotkeys);
// Unregisters those of the outcomes that were in force.
void unregister_hotkeys(Hwnd owner, std::span<const HotkeyOutcome> outcomes);

}  // namespace lattiro::win

template <>
struct fmt::formatter<lattiro::win::Chord> {
    constexpr auto parse(format_parse_context& ctx) { return ctx.begin(); }
    auto format(const lattiro::win::Chord& c, format_context& ctx) const {
        return fmt::format_to(ctx.out(), "Chord {{ mods: {:#x}, vk: {:#x} }}", c.mods, c.vk);
    }
};
