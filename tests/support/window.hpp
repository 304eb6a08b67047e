#pragma once
// The windows of a test program that lattiro or a Wine test drives from another process: an ordinary
// class, window and message loop, and the window events that the Windows shell raises for every
// program's windows and Wine raises for none, raised by the program itself so that lattiro's hooks see
// what they see on Windows.

#include <windows.h>

namespace lattiro::wine_support {

struct ShellEvents {
    // Raise the move/size end once the move loop has fully returned, not from within it: Wine applies
    // the loop's last position after WM_EXITSIZEMOVE, while Windows has the window in place by then.
    bool end_after_loop = false;
    // Raise the foreground event when the window is activated.
    bool foreground = false;
};

// Raises the events that the message stands for. True when the message was one of its own and is
// answered with 0; false when the window procedure goes on with it as usual.
bool raise_shell_events(HWND hwnd, UINT message, WPARAM wparam, const ShellEvents& events);

// Registers a class of ordinary windows (arrow cursor, the system's window colour) of this module.
bool register_plain_class(const wchar_t* name, WNDPROC proc);
// An overlapped window of the class at the raw rectangle, shown and painted; null when it cannot be made.
// `param` reaches WM_NCCREATE.
HWND show_plain_window(const wchar_t* cls, const wchar_t* title, int x, int y, int w, int h,
                       void* param = nullptr);
// Dispatches this thread's messages until WM_QUIT; the program's exit status, 0.
int run_message_loop();

}  // namespace lattiro::wine_support
