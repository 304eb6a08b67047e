#include "win/startup_show.hpp"

#include "win/api.hpp"

namespace lattiro::win {

void consume_startup_show_command() {
    StartupInfo info;
    api().GetStartupInfoW(info);
    if (!(info.flags & startf_useshowwindow)) return;

    // Whatever the launcher's command is, it is carried out on this window, so the window is one that no
    // command can put on screen or in front: a layered window is not drawn until its layer is set,
    // WS_EX_NOACTIVATE keeps the system from activating it, a tool window gets no taskbar button, and it is
    // destroyed before it could paint. Unowned and top-level, it is a candidate for the main window.
    const Result<Hwnd> window = api().CreateWindowExW(ws_ex_toolwindow | ws_ex_noactivate | ws_ex_layered,
                                                      u"STATIC", u"", ws_popup, 0, 0, 0, 0, 0);
    if (!window) return;  // the first window shown takes the command, as before
    // SW_SHOWDEFAULT is the command that ShowWindow documents as taking the launcher's on any call, so the
    // launcher's command is used up here also where the system does not count this call as the first; a
    // command of our own, such as SW_HIDE, would there leave it for the next window.
    (void)api().ShowWindow(*window, sw_showdefault);
    (void)api().DestroyWindow(*window);
}

}  // namespace lattiro::win
