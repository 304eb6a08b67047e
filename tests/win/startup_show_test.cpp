// The throwaway window that uses up the launcher's show command: whatever the command, the window the user
// was in keeps the foreground, and the command is gone for lattiro's own windows.

#include <gtest/gtest.h>

#include "tests/win/sim_fixture.hpp"
#include "win/startup_show.hpp"

namespace lattiro::test {
namespace {

using StartupShow = SimTest;

TEST_F(StartupShow, TheUsersWindowKeepsTheForegroundWhateverTheLaunchersCommand) {
    // A shortcut's "Normal window", "Maximized" and "Minimized", a hidden start, and a launcher that asks
    // for a window shown without activation.
    for (const int command : {win::sw_shownormal, win::sw_showmaximized, win::sw_showminimized,
                              win::sw_showminnoactive, win::sw_hide, win::sw_shownoactivate, win::sw_show}) {
        SCOPED_TRACE(::testing::Message() << "command " << command);
        sim::Desktop d;  // a fresh process: its first ShowWindow is still to come
        win::ApiScope fresh{d};
        const Window user = d.add_window({});
        d.activate(user);
        d.set_startup_show(d.own_process(), command);
        // Started by the foreground process, as from a shortcut: it may take the foreground.
        d.grant_foreground(d.own_process());

        win::consume_startup_show_command();
        EXPECT_EQ(d.GetForegroundWindow(), user.value);

        // Used up: lattiro's first window does what it asks.
        const win::Hwnd own =
            d.CreateWindowExW(0, u"STATIC", u"", win::ws_overlappedwindow, 10, 10, 300, 200, 0).value();
        d.ShowWindow(own, win::sw_shownoactivate);
        EXPECT_TRUE(d.info(Window{own})->visible);
        EXPECT_FALSE(d.info(Window{own})->minimized);
        EXPECT_EQ(d.GetForegroundWindow(), user.value);
    }
}

TEST_F(StartupShow, ShowWindowActivatesANoActivateWindowOnlyWithTheActivatingCommands) {
    const Window user = app({100, 100, 400, 300});
    desk.grant_foreground(desk.own_process());
    struct Case {
        int command;
        bool activates;
    };
    for (const Case c : {Case{win::sw_shownormal, true}, Case{win::sw_show, true}, Case{win::sw_restore, true},
                         Case{win::sw_showmaximized, true}, Case{win::sw_showminimized, true},
                         Case{win::sw_shownoactivate, false}, Case{win::sw_showna, false},
                         Case{win::sw_showminnoactive, false}}) {
        SCOPED_TRACE(::testing::Message() << "command " << c.command);
        desk.activate(user);
        const win::Hwnd w = desk.CreateWindowExW(win::ws_ex_noactivate | win::ws_ex_toolwindow, u"STATIC", u"",
                                                 win::ws_popup, 0, 0, 10, 10, 0)
                                .value();
        desk.ShowWindow(w, c.command);
        EXPECT_EQ(desk.GetForegroundWindow() == w, c.activates);
        desk.DestroyWindow(w);
    }
}

}  // namespace
}  // namespace lattiro::test
