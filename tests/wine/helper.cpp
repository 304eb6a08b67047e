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
    switch (message) {
        case WM_GETMINMAXINFO:
            if (min_width > 0) reinterpret_cast<MINMAXINFO*>(lparam)->ptMinTrackSize.x = min_width;
            return 0;
        case WM_ENTERSIZEMOVE:
            NotifyWinEvent(EVENT_SYSTEM_MOVESIZESTART, hwnd, OBJID_WINDOW, CHILDID_SELF);
            return 0;
        case WM_EXITSIZEMOVE:
            NotifyWinEvent(EVENT_SYSTEM_MOVESIZEEND, hwnd, OBJID_WINDOW, CHILDID_SELF);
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

    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = helper_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = L"LattiroHelper";
    if (!RegisterClassExW(&wc)) return 4;
    HWND hwnd = CreateWindowExW(0, wc.lpszClassName, base_title.c_str(), WS_OVERLAPPEDWINDOW, x, y, w, h,
                                nullptr, nullptr, wc.hInstance, nullptr);
    if (!hwnd) return 5;
    ShowWindow(hwnd, SW_SHOWNORMAL);
    UpdateWindow(hwnd);

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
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
