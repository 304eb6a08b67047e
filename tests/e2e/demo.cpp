// Windows to drag: what the Windows shell would do for any program, this one does for itself, since Wine
// raises none of it: the move/size start and end window events around its move loop, and the foreground
// event when it is activated. Each window paints its frame into its client area, and its title counts the
// right-button presses that reached it (" rb=N"), so that a test can tell whether a button was swallowed.
// A title that holds "(min WxH)" gives its window that minimum track size (WM_GETMINMAXINFO), as chat and
// music programs have one larger than a grid cell.
//
//   lattiro_e2e_demo [--tray] TITLE X Y W H [TITLE X Y W H]...
//
// With --tray it first puts an icon of its own in the notification area and writes "taskbar shown" on
// standard output once the shell's taskbar is visible. Wine's desktop shows its taskbar only while some
// icon exists, and a process that is already running sees the work area shrink only when another process
// starts after that; so a program started after the line lays out the work area the taskbar leaves.

#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/window.hpp"

namespace {

struct DemoWindow {
    std::wstring title;
    int right_presses = 0;
    POINT min_track{};  // 0 x 0: the system's own
};

POINT min_track_of(const std::wstring& title) {
    const std::size_t at = title.find(L"(min ");
    POINT size{};
    if (at == std::wstring::npos || swscanf(title.c_str() + at, L"(min %ldx%ld)", &size.x, &size.y) != 2) return {};
    return size;
}

std::vector<DemoWindow> windows;
std::size_t open_windows = 0;
HWND tray_window = nullptr;
constexpr UINT tray_icon_id = 1;

NOTIFYICONDATAW tray_icon_data(HWND hwnd) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = hwnd;
    data.uID = tray_icon_id;
    return data;
}

bool taskbar_visible() {
    HWND taskbar = FindWindowW(L"Shell_TrayWnd", nullptr);
    return taskbar && IsWindowVisible(taskbar);
}

// The icon on `hwnd`, then the messages of this thread until the taskbar shows (10 s at most).
bool show_taskbar(HWND hwnd) {
    NOTIFYICONDATAW data = tray_icon_data(hwnd);
    data.uFlags = NIF_ICON | NIF_TIP;
    data.hIcon = LoadIconW(nullptr, MAKEINTRESOURCEW(32512));  // IDI_APPLICATION
    wcscpy_s(data.szTip, L"lattiro demo");
    if (!Shell_NotifyIconW(NIM_ADD, &data)) return false;
    tray_window = hwnd;
    const ULONGLONG deadline = GetTickCount64() + 10000;
    while (!taskbar_visible() && GetTickCount64() < deadline) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    return taskbar_visible();
}

DemoWindow* demo_of(HWND hwnd) {
    return reinterpret_cast<DemoWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

void paint_frame(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT client;
    GetClientRect(hwnd, &client);
    FillRect(dc, &client, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
    RECT frame;
    GetWindowRect(hwnd, &frame);
    const std::wstring text = L"frame " + std::to_wstring(frame.left) + L", " + std::to_wstring(frame.top) +
                              L"  " + std::to_wstring(frame.right - frame.left) + L" x " +
                              std::to_wstring(frame.bottom - frame.top);
    DrawTextW(dc, text.c_str(), -1, &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    EndPaint(hwnd, &ps);
}

LRESULT CALLBACK demo_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (lattiro::wine_support::raise_shell_events(hwnd, message, wparam,
                                                  {.end_after_loop = true, .foreground = true}))
        return 0;
    switch (message) {
        case WM_NCCREATE:
            SetWindowLongPtrW(
                hwnd, GWLP_USERDATA,
                reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams));
            break;
        case WM_GETMINMAXINFO:
            if (DemoWindow* demo = demo_of(hwnd); demo && demo->min_track.x > 0) {
                reinterpret_cast<MINMAXINFO*>(lparam)->ptMinTrackSize = demo->min_track;
                return 0;
            }
            break;
        case WM_WINDOWPOSCHANGED:
            InvalidateRect(hwnd, nullptr, TRUE);
            break;
        case WM_PAINT:
            paint_frame(hwnd);
            return 0;
        case WM_RBUTTONDOWN:
        case WM_NCRBUTTONDOWN:
            if (DemoWindow* demo = demo_of(hwnd)) {
                ++demo->right_presses;
                const std::wstring title = demo->title + L" rb=" + std::to_wstring(demo->right_presses);
                SetWindowTextW(hwnd, title.c_str());
            }
            return 0;
        case WM_DESTROY:
            if (hwnd == tray_window) {
                NOTIFYICONDATAW data = tray_icon_data(hwnd);
                Shell_NotifyIconW(NIM_DELETE, &data);
                tray_window = nullptr;
            }
            if (--open_windows == 0) PostQuitMessage(0);
            return 0;
        default:
            break;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const bool tray = argc > 1 && std::wstring(argv[1]) == L"--tray";
    if (tray) {
        --argc;
        ++argv;
    }
    if (argc < 6 || (argc - 1) % 5 != 0) return 2;
    const wchar_t* const cls = L"LattiroDemo";
    if (!lattiro::wine_support::register_plain_class(cls, demo_proc)) return 4;

    windows.resize(static_cast<std::size_t>((argc - 1) / 5));
    HWND first = nullptr;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        wchar_t** spec = argv + 1 + 5 * i;
        windows[i].title = spec[0];
        windows[i].min_track = min_track_of(windows[i].title);
        HWND hwnd = lattiro::wine_support::show_plain_window(cls, spec[0], _wtoi(spec[1]), _wtoi(spec[2]),
                                                             _wtoi(spec[3]), _wtoi(spec[4]), &windows[i]);
        if (!hwnd) return 5;
        if (!first) first = hwnd;
        ++open_windows;
    }
    if (tray) {
        std::fputs(show_taskbar(first) ? "taskbar shown\n" : "no taskbar\n", stdout);
        std::fflush(stdout);
    }
    return lattiro::wine_support::run_message_loop();
}
