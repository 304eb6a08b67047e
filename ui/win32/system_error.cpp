#include "ui/win32/system_error.hpp"

namespace lattiro::ui::win32 {

namespace {

std::string system_text(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text = n > 0 && buffer ? to_utf8(std::wstring_view(buffer, n)) : std::string();
    if (buffer) LocalFree(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

}  // namespace

Error hresult_error(std::string_view what, HRESULT hr) {
    return Error{std::string(what), static_cast<std::uint32_t>(hr), system_text(static_cast<DWORD>(hr))};
}

Error last_error(std::string_view what) {
    const DWORD code = GetLastError();
    return Error{std::string(what), code, system_text(code)};
}

}  // namespace lattiro::ui::win32
