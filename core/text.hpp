#pragma once
// Case and blanks in the program's UTF-8 text. Header-only, so that every layer has it without linking
// another library.

#include <algorithm>
#include <string>
#include <string_view>

namespace lattiro {

// ASCII letters only: every other byte stays as it is, so no multi-byte character changes.
constexpr char ascii_lower(char c) noexcept {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = ascii_lower(c);
    return out;
}

// Equal but for the case of ASCII letters.
constexpr bool equals_ascii_ignoring_case(std::string_view a, std::string_view b) noexcept {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return ascii_lower(x) == ascii_lower(y);
           });
}

namespace detail {

// The UTF-8 forms of every code point with the Unicode White_Space property. Matching whole encodings keeps
// an overlong or broken sequence from counting as white space.
inline constexpr std::string_view white_space[] = {
    "\t",           "\n",           "\v",           "\f",           "\r",           " ",
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
    "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
    "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
    "\xE3\x80\x80",
};

constexpr std::size_t leading_space(std::string_view text) noexcept {
    for (std::string_view ws : white_space) {
        if (text.starts_with(ws)) return ws.size();
    }
    return 0;
}

constexpr std::size_t trailing_space(std::string_view text) noexcept {
    for (std::string_view ws : white_space) {
        if (text.ends_with(ws)) return ws.size();
    }
    return 0;
}

}  // namespace detail

// `text` without the characters of the Unicode White_Space property at either end.
constexpr std::string_view trim_white_space(std::string_view text) noexcept {
    while (std::size_t n = detail::leading_space(text))
        text.remove_prefix(n);
    while (std::size_t n = detail::trailing_space(text))
        text.remove_suffix(n);
    return text;
}

}  // namespace lattiro
