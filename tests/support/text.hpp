#pragma once
// Text and paths between the test programs' UTF-8 and the wide strings of the Windows calls, and
// between Unix paths and the Z: drive through which Wine shows the Unix root.

#include <string>
#include <string_view>

namespace lattiro::wine_support {

std::wstring wide(std::string_view text);
std::string narrow(std::wstring_view text);

// "/tmp/x" as "Z:\tmp\x".
std::wstring windows_path(std::string_view unix_path);
// "Z:\tmp\x" as "/tmp/x"; a path on no drive only has its separators turned.
std::string unix_path(std::wstring_view windows_path);

}  // namespace lattiro::wine_support
