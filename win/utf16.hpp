#pragma once
// UTF-16 text of the system and the UTF-8 text of the rest of the program.

#include <string>
#include <string_view>

namespace lattiro::win {

// Unpaired surrogates become U+FFFD.
std::string to_utf8(std::u16string_view text);

// Invalid UTF-8 sequences become U+FFFD.
std::u16string to_utf16(std::string_view text);

}  // namespace lattiro::win
