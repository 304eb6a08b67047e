// A small program whose windows the Wine tests inspect, move and drag from another process.
//
//   lattiro_wine_helper window TITLE X Y W H [MIN_WIDTH]
//       one ordinary top-level window; it raises the move/size start and end window events itself
//       (Wine does not) and counts the right-button presses and releases it receives in its title
//       (" rb=N ru=M")
//   lattiro_wine_helper point X Y HWND
//       exit status 0 when WindowFromPoint, asked from this other process, finds a window whose root
//       is HWND (decimal), 1 otherwise
//   lattiro_wine_helper mutex
//       exit status 0 when it is the first instance of lattiro in the session, 3 otherwise

#include <windows.h>

#include <shellapi.h>

#include <cstdlib>
#include <string>

#include "tests/support/window.hpp"
#include "win/overlay.hpp"

namespace {

std::wstring base_title;
int min_width = 0;
int right_presses = 0;
int right_releases = 0;

void show_counts(HWND hwnd) {
    const std::wstring title =
        base_title + L" rb=" + std::to_wstring(right_presses) + L" ru=" + std::to_wstring(right_releases);
    SetWindowTextW(hwnd, title.c_str());
}

LRESULT CALLBACK helper_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (lattiro::wine_support::raise_shell_events(hwnd, message, wparam, {})) return 0;
    switch (message) {
        case WM_GETMINMAXINFO:
            if (min_width > 0) reinterpret_cast<MINMAXINFO*>(lparam)->ptMinTrackSize.x = min_width;
            return 0;
        case WM_RBUTTONDOWN:
        case WM_NCRBUTTONDOWN:
            ++right_presses;
            show_counts(hwnd);
            return 0;
        case WM_RBUTTONUP:
        case WM_NCRBUTTONUP:
            ++right_releases;
            show_counts(hwnd);
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(hwnd, message, wparam, lparam);
    }
}

int run_window(int argc, wchar_t** argv) {
    if (argc < 7) return 2;
    base_title = argv[2];
    const int x = _wtoi(argv[3]);
    const int y = _wtoi(argv[4]);
    const int w = _wtoi(argv[5]);
    const int h = _wtoi(argv[6]);
    if (argc > 7) min_width = _wtoi(argv[7]);

    const wchar_t* const cls = L"LattiroHelper";
    if (!lattiro::wine_support::register_plain_class(cls, helper_proc)) return 4;
    if (!lattiro::wine_support::show_plain_window(cls, base_title.c_str(), x, y, w, h)) return 5;
    return lattiro::wine_support::run_message_loop();
}

}  // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc < 2) return 2;
    const std::wstring mode = argv[1];
    if (mode == L"window") return run_window(argc, argv);
    if (mode == L"point") {
        if (argc < 5) return 2;
        const POINT at{_wtoi(argv[2]), _wtoi(argv[3])};
        const HWND wanted = reinterpret_cast<HWND>(static_cast<INT_PTR>(_wcstoi64(argv[4], nullptr, 10)));
        const HWND found = WindowFromPoint(at);
        return found && GetAncestor(found, GA_ROOT) == wanted ? 0 : 1;
    }
    if (mode == L"mutex") return lattiro::win::acquire_single_instance() ? 0 : 3;
    return 2;
}
