#pragma once
// Error values from the system's codes. Windows-only.

#include "ui/win32/error.hpp"

#include <windows.h>

#include <string_view>

namespace lattiro::ui::win32 {

// The step with an HRESULT and the system's text for it.
Error hresult_error(std::string_view what, HRESULT hr);
// The step with the calling thread's last Win32 error.
Error last_error(std::string_view what);

std::wstring to_wide(std::string_view utf8);

}  // namespace lattiro::ui::win32
