#pragma once
// Error values from the system's codes, and the conversions between the program's UTF-8 text and the
// system's UTF-16 (core/utf8.hpp) by the names the backend calls them. Windows-only.

#include "core/utf8.hpp"
#include "ui/win32/error.hpp"

#include <windows.h>

#include <string>
#include <string_view>

namespace lattiro::ui::win32 {

// The step with an HRESULT and the system's text for it.
Error hresult_error(std::string_view what, HRESULT hr);
// The step with the calling thread's last Win32 error.
Error last_error(std::string_view what);

// Invalid UTF-8 sequences and unpaired surrogates become U+FFFD.
using lattiro::to_utf8;
using lattiro::to_wide;

}  // namespace lattiro::ui::win32
