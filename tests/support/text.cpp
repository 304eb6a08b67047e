#include "tests/support/text.hpp"

#include <algorithm>

#include "win/utf16.hpp"

namespace lattiro::wine_support {

std::wstring wide(std::string_view text) {
    const std::u16string units = win::to_utf16(text);
    return std::wstring(units.begin(), units.end());
}

std::string narrow(std::wstring_view text) {
    return win::to_utf8(std::u16string(text.begin(), text.end()));
}

std::wstring windows_path(std::string_view unix_path) {
    std::wstring path = L"Z:" + wide(unix_path);
    std::replace(path.begin(), path.end(), L'/', L'\\');
    return path;
}

std::string unix_path(std::wstring_view windows_path) {
    std::string path = narrow(windows_path);
    if (path.size() >= 2 && (path[0] == 'Z' || path[0] == 'z') && path[1] == ':') path.erase(0, 2);
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

}  // namespace lattiro::wine_support
