#pragma once
// Error values from the system's codes, and the one conversion between the program's UTF-8 text and the
// system's UTF-16. Windows-only.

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

// Invalid sequences become U+FFFD. Inline, so that every part of the backend has it without a library.
inline std::wstring to_wide(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

// Unpaired surrogates become U+FFFD.
using lattiro::to_utf8;

}  // namespace lattiro::ui::win32
