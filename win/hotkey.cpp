#include "win/hotkey.hpp"

#include <array>
#include <mutex>
#include <span>
#include <string>

#include <fmt/format.h>

#include "core/steps.hpp"
#include "core/text.hpp"
#include "log/log.hpp"
#include "win/api.hpp"
#include "win/api_constants.hpp"
#include "win/utf16.hpp"

namespace lattiro::win {

namespace {

struct Word {
    std::string_view text;
    std::uint32_t value;
};

constexpr std::array modifier_words{
    Word{"alt", mod_alt}, Word{"ctrl", mod_control}, Word{"control", mod_control}, Word{"shift", mod_shift},
    Word{"win", mod_win}, Word{"meta", mod_win},     Word{"super", mod_win},
};

constexpr std::array key_words{
    Word{"up", 0x26},     Word{"down", 0x28},   Word{"left", 0x25},      Word{"right", 0x27},
    Word{"home", 0x24},   Word{"end", 0x23},    Word{"pageup", 0x21},    Word{"pagedown", 0x22},
    Word{"tab", 0x09},    Word{"esc", 0x1B},    Word{"escape", 0x1B},    Word{"space", 0x20},
    Word{"enter", 0x0D},  Word{"return", 0x0D}, Word{"backspace", 0x08}, Word{"insert", 0x2D},
    Word{"delete", 0x2E}, Word{"del", 0x2E},
};

std::optional<std::uint32_t> find_word(std::span<const Word> words, std::string_view part) {
    for (const Word& w : words) {
        if (w.text == part) return w.value;
    }
    return std::nullopt;
}

// "f" and a decimal 1 to 24, leading zeros allowed.
std::optional<std::uint32_t> function_key(std::string_view part) {
    if (part.size() < 2 || part[0] != 'f') return std::nullopt;
    std::uint64_t n = 0;
    for (const char c : part.substr(1)) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
        if (n > 24) return std::nullopt;
    }
    if (n < 1) return std::nullopt;
    return static_cast<std::uint32_t>(0x6F + n);
}

std::optional<std::uint32_t> key_code(std::string_view part) {
    if (part.size() == 1) {
        const char c = part[0];
        if (c >= 'a' && c <= 'z') return static_cast<std::uint32_t>(c - 'a' + 'A');
        if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c);
    }
    if (const auto code = find_word(key_words, part)) return code;
    return function_key(part);
}

}  // namespace

std::optional<Chord> parse_chord(std::string_view text) {
    Chord chord;
    bool has_key = false;
    std::size_t begin = 0;
    while (begin <= text.size()) {
        std::size_t end = text.find('+', begin);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view part = trim_white_space(text.substr(begin, end - begin));
        begin = end + 1;
        if (part.empty()) continue;

        const std::string lowered = ascii_lower(part);
        if (const auto flag = find_word(modifier_words, lowered)) {
            chord.mods |= *flag;
            continue;
        }
        if (has_key) return std::nullopt;
        const auto code = key_code(lowered);
        if (!code) return std::nullopt;
        chord.vk = *code;
        has_key = true;
    }
    if (!has_key) return std::nullopt;
    return chord;
}

namespace {

// The registration's lines belong to the input thread's own target.
constexpr std::string_view log_target = "lattiro_win::hooks";

std::mutex report_mutex;
HotkeyReport& hotkey_report() {
    static auto* report = new HotkeyReport();
    return *report;
}

std::vector<Hkl> installed_layouts() {
    Api& a = api();
    const int count = a.GetKeyboardLayoutList(0, nullptr);
    if (count <= 0) return {};
    std::vector<Hkl> layouts(static_cast<std::size_t>(count));
    layouts.resize(static_cast<std::size_t>(std::max(0, a.GetKeyboardLayoutList(count, layouts.data()))));
    return layouts;
}

// The layout's "Layout Text", else its KLID. The KLID of a layout is the high word of its HKL, unless
// that word starts with F: then it names the layout only through a "Layout Id" and the HKL itself is shown.
std::string layout_name(Hkl hkl) {
    const auto value = static_cast<std::uint32_t>(static_cast<std::uintptr_t>(hkl));
    const std::uint32_t device = value >> 16;
    if ((device & 0xF000) == 0xF000) return fmt::format("keyboard layout {:08X}", value);
    const std::string klid = fmt::format("{:08X}", device);
    Api& a = api();
    const Result<HKey> key = a.RegOpenKeyExW(
        hkey_local_machine, u"SYSTEM\\CurrentControlSet\\Control\\Keyboard Layouts\\" + to_utf16(klid), 0,
        key_query_value);
    if (!key) return klid;
    std::array<char16_t, 128> text{};
    std::uint32_t type = 0;
    std::uint32_t size = static_cast<std::uint32_t>(text.size() * sizeof(char16_t));
    const Status read = a.RegQueryValueExW(*key, u"Layout Text", type, text.data(), size);
    (void)a.RegCloseKey(*key);
    if (!read || type != reg_sz) return klid;
    std::u16string_view name(text.data(), std::min<std::size_t>(size / sizeof(char16_t), text.size()));
    if (const std::size_t nul = name.find(u'\0'); nul != std::u16string_view::npos)
        name = name.substr(0, nul);
    return name.empty() ? klid : to_utf8(name);
}

// What the key types with Ctrl+Alt (and Shift) held on the layout; control characters are no text.
std::u16string typed_with(Hkl hkl, std::uint32_t vk, bool shift) {
    Api& a = api();
    std::array<std::uint8_t, 256> state{};
    for (const std::uint32_t key : {vk_control, vk_lcontrol, vk_menu, vk_rmenu})
        state[key] = 0x80;
    if (shift) state[vk_shift] = state[vk_lshift] = 0x80;
    const std::uint32_t scan = a.MapVirtualKeyExW(vk, mapvk_vk_to_vsc, hkl);
    std::array<char16_t, 8> buffer{};
    const int count = a.ToUnicodeEx(vk, scan, state.data(), buffer.data(), static_cast<int>(buffer.size()),
                                    tounicode_keep_state, hkl);
    // A dead key would stay in the state on systems older than the flag; a second call takes it out.
    if (count < 0)
        (void)a.ToUnicodeEx(vk, scan, state.data(), buffer.data(), static_cast<int>(buffer.size()),
                            tounicode_keep_state, hkl);
    const std::size_t length =
        count < 0 ? 1 : std::min<std::size_t>(static_cast<std::size_t>(count), buffer.size());
    std::u16string text(buffer.data(), length);
    std::erase_if(text, [](char16_t c) { return c < 0x20 || c == 0x7F; });
    return text;
}

bool is_altgr_chord(std::uint32_t mods) {
    return (mods & (mod_control | mod_alt)) == (mod_control | mod_alt) && (mods & mod_win) == 0;
}

std::optional<TypedCharacter> altgr_character(std::span<const Hkl> layouts, std::uint32_t mods,
                                              std::uint32_t vk) {
    if (!is_altgr_chord(mods)) return std::nullopt;
    for (const Hkl hkl : layouts) {
        const std::u16string text = typed_with(hkl, vk, (mods & mod_shift) != 0);
        if (!text.empty()) return TypedCharacter{to_utf8(text), layout_name(hkl)};
    }
    return std::nullopt;
}

}  // namespace

std::optional<TypedCharacter> altgr_character(std::uint32_t mods, std::uint32_t vk) {
    if (!is_altgr_chord(mods)) return std::nullopt;
    return altgr_character(installed_layouts(), mods, vk);
}

void set_hotkey_report(HotkeyReport report) {
    std::lock_guard lock(report_mutex);
    hotkey_report() = std::move(report);
}

std::vector<HotkeyOutcome> register_hotkeys(Hwnd owner, std::span<const HotkeySpec> hotkeys) {
    Api& a = api();
    // Asked once: a layout added while lattiro runs counts from the next start.
    const std::vector<Hkl> layouts = installed_layouts();
    std::vector<HotkeyOutcome> outcomes;
    outcomes.reserve(hotkeys.size());
    for (const HotkeySpec& spec : hotkeys) {
        HotkeyOutcome& outcome = outcomes.emplace_back(
            HotkeyOutcome{spec, std::nullopt, altgr_character(layouts, spec.mods, spec.vk)});
        if (outcome.types) {
            log::debug(log_target, "hotkey {} left out: it types {:?} on {}", spec.id,
                       outcome.types->character, outcome.types->layout);
            continue;
        }
        // A held chord acts once (Windows 7 and later), but for the steps, which repeat like arrow keys.
        const std::uint32_t mods = steps_while_held(spec.id) ? spec.mods : spec.mods | mod_norepeat;
        const Status registered = a.RegisterHotKey(owner, spec.id, mods, spec.vk);
        if (registered) {
            log::debug(log_target, "hotkey {} registered (mod {:#x} vk {:#x})", spec.id, spec.mods, spec.vk);
        } else {
            log::warn(log_target, "hotkey {} could not be registered: {}", spec.id,
                      registered.error().text());
            outcome.refused = registered.error();
        }
    }
    HotkeyReport report;
    {
        std::lock_guard lock(report_mutex);
        report = hotkey_report();
    }
    if (report) report(outcomes);
    return outcomes;
}

void unregister_hotkeys(Hwnd owner, std::span<const HotkeyOutcome> outcomes) {
    for (const HotkeyOutcome& outcome : outcomes) {
        if (outcome.in_force()) api().UnregisterHotKey(owner, outcome.spec.id);
    }
}

}  // namespace lattiro::win
