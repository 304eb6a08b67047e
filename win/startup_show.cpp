#include "win/startup_show.hpp"

#include "win/api.hpp"

namespace lattiro::win {

void consume_startup_show_command() {
    StartupInfo info;
    api().GetStartupInfoW(info);
    if (!(info.flags & startf_useshowwindow)) return;

    // Whatever the launcher's command is, it is carried out on this window, so the window is one that no
    // command can put on screen: a layered window is not drawn until its layer is set, a tool window gets
    // no taskbar button, and it is destroyed before it could paint. Unowned and top-level, it is a
    // candidate for the main window. WS_EX_NOACTIVATE keeps clicks and the system's own choices from
    // activating it, but not ShowWindow: an activating command (a shortcut's "Normal window") takes the
    // foreground, which goes back to the user's window below.
    const Hwnd before = api().GetForegroundWindow();
    const Result<Hwnd> window = api().CreateWindowExW(ws_ex_toolwindow | ws_ex_noactivate | ws_ex_layered,
                                                      u"STATIC", u"", ws_popup, 0, 0, 0, 0, 0);
    if (!window) return;  // the first window shown takes the command, as before
    // SW_SHOWDEFAULT is the command that ShowWindow documents as taking the launcher's on any call, so the
    // launcher's command is used up here also where the system does not count this call as the first; a
    // command of our own, such as SW_HIDE, would there leave it for the next window.
    (void)api().ShowWindow(*window, sw_showdefault);
    const bool took_foreground = api().GetForegroundWindow() == *window;
    (void)api().DestroyWindow(*window);
    if (took_foreground && before != 0) (void)api().SetForegroundWindow(before);
}

}  // namespace lattiro::win
