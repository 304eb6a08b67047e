#include "tests/support/window.hpp"

namespace lattiro::wine_support {

namespace {

constexpr UINT move_size_ended = WM_APP + 0x3F0;

void notify(DWORD event, HWND hwnd) {
    NotifyWinEvent(event, hwnd, OBJID_WINDOW, CHILDID_SELF);
}

}  // namespace

bool raise_shell_events(HWND hwnd, UINT message, WPARAM wparam, const ShellEvents& events) {
    switch (message) {
        case WM_ENTERSIZEMOVE:
            notify(EVENT_SYSTEM_MOVESIZESTART, hwnd);
            return true;
        case WM_EXITSIZEMOVE:
            if (events.end_after_loop) {
                PostMessageW(hwnd, move_size_ended, 0, 0);
            } else {
                notify(EVENT_SYSTEM_MOVESIZEEND, hwnd);
            }
            return true;
        case move_size_ended:
            if (!events.end_after_loop) return false;
            notify(EVENT_SYSTEM_MOVESIZEEND, hwnd);
            return true;
        case WM_ACTIVATE:
            if (events.foreground && LOWORD(wparam) != WA_INACTIVE) notify(EVENT_SYSTEM_FOREGROUND, hwnd);
            return false;
        default:
            return false;
    }
}

bool register_plain_class(const wchar_t* name, WNDPROC proc) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = name;
    return RegisterClassExW(&wc) != 0;
}

HWND show_plain_window(const wchar_t* cls, const wchar_t* title, int x, int y, int w, int h, void* param) {
    HWND hwnd = CreateWindowExW(0, cls, title, WS_OVERLAPPEDWINDOW, x, y, w, h, nullptr, nullptr,
                                GetModuleHandleW(nullptr), param);
    if (!hwnd) return nullptr;
    ShowWindow(hwnd, SW_SHOWNORMAL);
    UpdateWindow(hwnd);
    return hwnd;
}

int run_message_loop() {
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}

}  // namespace lattiro::wine_support
