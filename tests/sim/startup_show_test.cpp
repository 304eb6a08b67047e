// The launcher's show command as the simulated desktop gives it: the STARTUPINFO a process reads, and the
// first ShowWindow of the process (or its first window created visible) carrying it out in place of its own.

#include <gtest/gtest.h>

#include <optional>

#include "sim/desktop.hpp"

namespace lattiro::sim {
namespace {

using namespace lattiro::win;

Hwnd hidden_window(Desktop& desktop, std::uint32_t style = ws_overlappedwindow) {
    return desktop.CreateWindowExW(0, u"STATIC", u"", style, 10, 10, 300, 200, 0).value();
}

struct Shown {
    bool visible;
    bool minimized;
    bool maximized;
    friend bool operator==(const Shown&, const Shown&) = default;
};

Shown shown(Desktop& desktop, Hwnd hwnd) {
    const WindowInfo info = desktop.info(Window{hwnd}).value();
    return {info.visible, info.minimized, info.maximized};
}

constexpr Shown normal{true, false, false};
constexpr Shown hidden{false, false, false};
constexpr Shown minimized{true, true, false};

TEST(SimStartupShow, TheFirstShowWindowOfTheProcessCarriesOutTheLaunchersCommand) {
    Desktop desktop;
    desktop.set_startup_show(desktop.own_process(), sw_showminnoactive);
    StartupInfo info;
    desktop.GetStartupInfoW(info);
    EXPECT_EQ(info.flags, startf_useshowwindow);
    EXPECT_EQ(info.show_window, sw_showminnoactive);

    const Hwnd first = hidden_window(desktop);
    EXPECT_FALSE(desktop.ShowWindow(first, sw_show));
    EXPECT_EQ(shown(desktop, first), minimized);
    // Used up: later calls do what they say, except SW_SHOWDEFAULT, which asks for the launcher's command.
    const Hwnd second = hidden_window(desktop);
    desktop.ShowWindow(second, sw_show);
    EXPECT_EQ(shown(desktop, second), normal);
    desktop.ShowWindow(second, sw_showdefault);
    EXPECT_EQ(shown(desktop, second), minimized);

    // The first call counts whatever window it is about, also another program's.
    desktop.set_startup_show(desktop.own_process(), sw_hide);
    const Window other = desktop.add_window({});
    desktop.ShowWindow(other.value, sw_restore);
    EXPECT_FALSE(desktop.info(other)->visible);
}

TEST(SimStartupShow, AWindowCreatedVisibleIsTheFirstShowAndEachProcessHasItsOwn) {
    Desktop desktop;
    const std::uint32_t hidden_start = desktop.add_process({});
    desktop.set_startup_show(hidden_start, sw_hide);
    desktop.set_startup_show(desktop.own_process(), sw_showminnoactive);
    {
        Desktop::ProcessScope scope(desktop, hidden_start);
        const Hwnd first = hidden_window(desktop, ws_overlappedwindow | ws_visible);
        EXPECT_EQ(shown(desktop, first), hidden);
        const Hwnd second = hidden_window(desktop, ws_overlappedwindow | ws_visible);
        EXPECT_EQ(shown(desktop, second), normal);
    }
    // A window the headless backend opens visible for the program's own process.
    WindowSpec spec;
    spec.style = ws_overlappedwindow | ws_visible;
    const Window created = desktop.create_window(spec);
    EXPECT_EQ(shown(desktop, created.value), minimized);
}

TEST(SimStartupShow, WithoutALaunchersCommandEveryCallDoesWhatItSays) {
    Desktop desktop;
    StartupInfo info;
    desktop.GetStartupInfoW(info);
    EXPECT_EQ(info.flags, 0u);
    const Hwnd first = hidden_window(desktop);
    desktop.ShowWindow(first, sw_showminnoactive);
    EXPECT_EQ(shown(desktop, first), minimized);
    const Hwnd second = hidden_window(desktop);
    desktop.ShowWindow(second, sw_showdefault);
    EXPECT_EQ(shown(desktop, second), normal);
}

}  // namespace
}  // namespace lattiro::sim
