#pragma once
// UTF-8: encoding and decoding code points, checking text, and the conversions to and from the UTF-16 of
// the system. Header-only, so that every layer has it without linking another library.

#include <cstdint>
#include <cstring>
#include <cwchar>
#include <string>
#include <string_view>

namespace lattiro {

// The caller passes a Unicode scalar value (no surrogate, at most U+10FFFF).
inline void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// One code point read from UTF-8, and the bytes it took.
struct Utf8Char {
    char32_t code = 0;
    std::size_t length = 0;
    bool valid = false;
};

// The code point that starts at text[at] (at < text.size()). A sequence that is not well-formed (overlong,
// a surrogate, beyond U+10FFFF, cut short) reads as one U+FFFD over its lead byte and the continuation bytes
// that follow it; a byte that leads nothing reads as U+FFFD alone.
constexpr Utf8Char decode_utf8(std::string_view text, std::size_t at) noexcept {
    constexpr Utf8Char stray{0xFFFD, 1, false};
    const auto lead = static_cast<std::uint8_t>(text[at]);
    std::size_t length = 0;
    char32_t c = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        return {lead, 1, true};
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, c = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, c = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, c = lead & 0x07, minimum = 0x10000;
    } else {
        return stray;
    }
    std::size_t taken = 1;
    while (taken < length && at + taken < text.size() &&
           (static_cast<std::uint8_t>(text[at + taken]) & 0xC0) == 0x80) {
        c = (c << 6) | (static_cast<std::uint8_t>(text[at + taken]) & 0x3F);
        ++taken;
    }
    if (taken < length || c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return {0xFFFD, taken, false};
    return {c, taken, true};
}

// The offset of the first byte that starts no well-formed sequence, or npos when all of `text` is UTF-8.
inline std::size_t invalid_utf8_at(std::string_view text) noexcept {
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        // Plain ASCII eight bytes at a time: configuration files are mostly ASCII.
        while (n - i >= 8) {
            std::uint64_t word;
            std::memcpy(&word, text.data() + i, 8);
            if (word & 0x8080808080808080u) break;
            i += 8;
        }
        if (i >= n) break;
        const Utf8Char c = decode_utf8(text, i);
        if (!c.valid) return i;
        i += c.length;
    }
    return std::string_view::npos;
}

inline bool is_utf8(std::string_view text) noexcept {
    return invalid_utf8_at(text) == std::string_view::npos;
}

namespace detail {

template <class Unit>
std::string utf16_to_utf8(std::basic_string_view<Unit> text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto unit = static_cast<char16_t>(text[i]);
        const auto next = i + 1 < text.size() ? static_cast<char16_t>(text[i + 1]) : char16_t{0};
        if (unit >= 0xD800 && unit <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
            append_utf8(out, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(next) - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            append_utf8(out, 0xFFFD);
        } else {
            append_utf8(out, unit);
        }
    }
    return out;
}

template <class Unit>
void append_utf16(std::basic_string<Unit>& out, char32_t c) {
    if (c < 0x10000) {
        out.push_back(static_cast<Unit>(c));
    } else {
        c -= 0x10000;
        out.push_back(static_cast<Unit>(0xD800 + (c >> 10)));
        out.push_back(static_cast<Unit>(0xDC00 + (c & 0x3FF)));
    }
}

// Sequences that are not well-formed become U+FFFD, one for each that decode_utf8 reads.
template <class Unit>
std::basic_string<Unit> utf8_to_utf16(std::string_view text) {
    std::basic_string<Unit> out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Char c = decode_utf8(text, i);
        append_utf16(out, c.code);
        i += c.length;
    }
    return out;
}

}  // namespace detail

// Unpaired surrogates become U+FFFD.
inline std::string to_utf8(std::u16string_view text) {
    return detail::utf16_to_utf8(text);
}
#if WCHAR_MAX == 0xFFFF
// The system's wide text where wchar_t is a UTF-16 unit (Windows).
inline std::string to_utf8(std::wstring_view text) {
    return detail::utf16_to_utf8(text);
}
#endif

// Sequences that are not well-formed become U+FFFD, one for each that decode_utf8 reads.
inline std::u16string to_utf16(std::string_view text) {
    return detail::utf8_to_utf16<char16_t>(text);
}
#if WCHAR_MAX == 0xFFFF
inline std::wstring to_wide(std::string_view text) {
    return detail::utf8_to_utf16<wchar_t>(text);
}
#endif

}  // namespace lattiro
