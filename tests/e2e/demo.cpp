// Windows to drag: what the Windows shell would do for any program, this one does for itself, since Wine
// raises none of it: the move/size start and end window events around its move loop, and the foreground
// event when it is activated. Each window paints its frame into its client area, and its title counts the
// right-button presses that reached it (" rb=N"), so that a test can tell whether a button was swallowed.
//
//   lattiro_e2e_demo TITLE X Y W H [TITLE X Y W H]...

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/window.hpp"

namespace {

struct DemoWindow {
    std::wstring title;
    int right_presses = 0;
};

std::vector<DemoWindow> windows;
std::size_t open_windows = 0;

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
            if (--open_windows == 0) PostQuitMessage(0);
            return 0;
        default:
            break;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 6 || (argc - 1) % 5 != 0) return 2;
    const wchar_t* const cls = L"LattiroDemo";
    if (!lattiro::wine_support::register_plain_class(cls, demo_proc)) return 4;

    windows.resize(static_cast<std::size_t>((argc - 1) / 5));
    for (std::size_t i = 0; i < windows.size(); ++i) {
        wchar_t** spec = argv + 1 + 5 * i;
        windows[i].title = spec[0];
        HWND hwnd = lattiro::wine_support::show_plain_window(cls, spec[0], _wtoi(spec[1]), _wtoi(spec[2]),
                                                             _wtoi(spec[3]), _wtoi(spec[4]), &windows[i]);
        if (!hwnd) return 5;
        ++open_windows;
    }
    return lattiro::wine_support::run_message_loop();
}
