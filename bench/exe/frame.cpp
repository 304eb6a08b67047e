// Prints "X Y W H" and the full title of the first top-level window whose title begins with TITLE, or
// nothing and status 1 when there is none. The benchmark reads where its drags left the demo window.
//
//   frame.exe TITLE

#include <windows.h>

#include <cstdio>
#include <cwchar>

namespace {

struct Search {
    const wchar_t* prefix;
    HWND found;
};

BOOL CALLBACK match_title(HWND hwnd, LPARAM data) {
    auto* search = reinterpret_cast<Search*>(data);
    wchar_t text[256] = {};
    GetWindowTextW(hwnd, text, 256);
    if (std::wcsncmp(text, search->prefix, std::wcslen(search->prefix)) != 0) return TRUE;
    search->found = hwnd;
    return FALSE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return 2;
    Search search{argv[1], nullptr};
    EnumWindows(match_title, reinterpret_cast<LPARAM>(&search));
    if (!search.found) return 1;
    RECT r{};
    GetWindowRect(search.found, &r);
    wchar_t text[256] = {};
    GetWindowTextW(search.found, text, 256);
    std::printf("%ld %ld %ld %ld %ls\n", r.left, r.top, r.right - r.left, r.bottom - r.top, text);
    return 0;
}
