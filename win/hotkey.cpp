#include "win/hotkey.hpp"

#include <array>
#include <span>
#include <string>

#include "core/text.hpp"
#include "win/api_constants.hpp"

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

}  // namespace lattiro::win
