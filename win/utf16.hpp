#pragma once
// UTF-16 text of the system and the UTF-8 text of the rest of the program: the conversions of
// core/utf8.hpp, by the names the desktop layer calls them.

#include "core/utf8.hpp"

namespace lattiro::win {

// Unpaired surrogates become U+FFFD.
using lattiro::to_utf8;

// Invalid UTF-8 sequences become U+FFFD.
using lattiro::to_utf16;

}  // namespace lattiro::win
