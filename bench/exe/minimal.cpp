// The floor for lattiro.exe's measurements: the least a resident Windows tool of its shape does. One
// window, one notification-area icon polled every 50 ms on a thread of its own, a thread that enumerates
// the monitors every 2 s, and low-level mouse and keyboard hooks on a thread of their own that only pass
// every event on. Writes READY_FILE once its window exists.
//
//   minimal.exe READY_FILE

#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <thread>

namespace {

LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

BOOL CALLBACK count_monitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
    MONITORINFOEXW info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(monitor, &info);
    ++*reinterpret_cast<int*>(data);
    return TRUE;
}

void tray_thread() {
    // Hidden and top-level, as a tray icon's window must be: a message-only window never hears the
    // "TaskbarCreated" broadcast that asks for the icon again, and cannot take the foreground that the
    // icon's menu needs.
    HWND hidden = CreateWindowExW(WS_EX_TOOLWINDOW, L"MinimalWindow", L"tray", WS_POPUP, 0, 0, 0, 0, nullptr,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
    NOTIFYICONDATAW icon{};
    icon.cbSize = sizeof icon;
    icon.hWnd = hidden;
    icon.uID = 1;
    icon.uFlags = NIF_ICON | NIF_TIP | NIF_MESSAGE;
    icon.uCallbackMessage = WM_APP;
    icon.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
    lstrcpyW(icon.szTip, L"minimal");
    Shell_NotifyIconW(NIM_ADD, &icon);
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(50);
    }
}

LRESULT CALLBACK pass_on(int code, WPARAM wparam, LPARAM lparam) {
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

void input_thread() {
    // The system calls low-level hooks inside the message loop of the thread that set them.
    SetWindowsHookExW(WH_MOUSE_LL, pass_on, GetModuleHandleW(nullptr), 0);
    SetWindowsHookExW(WH_KEYBOARD_LL, pass_on, GetModuleHandleW(nullptr), 0);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void display_thread() {
    for (;;) {
        int count = 0;
        EnumDisplayMonitors(nullptr, nullptr, count_monitor, reinterpret_cast<LPARAM>(&count));
        Sleep(2000);
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = window_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"MinimalWindow";
    RegisterClassExW(&wc);
    HWND hwnd = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, wc.lpszClassName, L"minimal", WS_POPUP, 0, 0, 1,
                                1, nullptr, nullptr, wc.hInstance, nullptr);
    ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    if (argc > 1) {
        if (FILE* ready = _wfopen(argv[1], L"w")) {
            std::fputs("ready\n", ready);
            std::fclose(ready);
        }
    }
    std::thread(tray_thread).detach();
    std::thread(display_thread).detach();
    std::thread(input_thread).detach();

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
