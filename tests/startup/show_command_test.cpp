// A launcher's show command against whole runs of start-up over the simulated desktop, the GUI run done by
// the headless backend: Windows carries it out at the process's first ShowWindow, and none of lattiro's
// windows may be the one that takes it. Each run starts the real input thread and display watcher, of which
// a process keeps one event sink, so this binary holds this one test.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "app/startup.hpp"
#include "sim/desktop.hpp"
#include "tests/program/fixture.hpp"
#include "ui/headless/runtime.hpp"
#include "ui/headless/sim_host.hpp"
#include "win/api.hpp"

namespace lattiro::testing {
namespace {

struct Opened {
    std::vector<sim::WindowInfo> overlays;
    std::optional<sim::WindowInfo> settings;
    std::size_t own_windows = 0;  // top-level windows of lattiro's process
};

TEST(StartupShowCommand, EveryWindowOpensNormalAndVisibleWhateverTheLauncherAsked) {
    TempFolder folder;
    sim::Desktop& desktop = lasting_desktop({primary_monitor()});
    // The runs' input threads and display watchers outlive each run, as they outlive main in lattiro.
    win::install_api(&desktop);
    map_config_folder(desktop, folder.path());

    // A shortcut set to "Run: minimized", and a start by a program that asks for no window at all; with a
    // monitor the first window shown is its overlay, without one it is the settings window.
    struct Case {
        int command;
        bool monitor;
    };
    for (const Case c : {Case{win::sw_showminnoactive, true}, Case{win::sw_hide, true},
                         Case{win::sw_showminnoactive, false}, Case{win::sw_hide, false}}) {
        SCOPED_TRACE(::testing::Message() << "command " << c.command << (c.monitor ? "" : ", no monitor"));
        if (!c.monitor) desktop.remove_monitor(desktop.monitors().front());
        desktop.set_startup_show(desktop.own_process(), c.command);
        std::optional<GuiSender> tray;
        Opened opened;
        const StartupParts parts{
            [&](GuiSender sender) { tray.emplace(std::move(sender)); },
            [&](GuiProgram& program) -> std::optional<std::string> {
                ui::headless::SimHost host(desktop);
                ui::headless::Runtime<Message> runtime(program, host);
                runtime.boot();
                EXPECT_TRUE(runtime.run_until_idle());
                EXPECT_TRUE(tray && tray->send(Message::Tray{TrayCommand::OpenSettings}));
                EXPECT_TRUE(runtime.run_until_idle());

                for (const auto& [id, entry] : program.app().overlays) {
                    if (entry.window) opened.overlays.push_back(desktop.info(*entry.window).value());
                }
                if (program.app().settings) {
                    if (const auto handle = runtime.native_handle(program.app().settings->first))
                        opened.settings = desktop.info(Window{*handle});
                }
                for (const Window window : desktop.z_order())
                    opened.own_windows += desktop.info(window)->process == desktop.own_process();

                EXPECT_TRUE(tray->send(Message::Tray{TrayCommand::Quit}));
                EXPECT_TRUE(runtime.run_until_idle());
                return std::nullopt;
            }};
        EXPECT_EQ(run_lattiro(parts), 0);
        if (!c.monitor) desktop.add_monitor(primary_monitor());

        ASSERT_EQ(opened.overlays.size(), c.monitor ? 1u : 0u);
        for (const sim::WindowInfo& overlay : opened.overlays) {
            EXPECT_TRUE(overlay.visible);
            EXPECT_FALSE(overlay.minimized);
        }
        ASSERT_TRUE(opened.settings.has_value());
        EXPECT_TRUE(opened.settings->visible);
        EXPECT_FALSE(opened.settings->minimized);
        EXPECT_FALSE(opened.settings->maximized);
        // The window that took the command is gone.
        EXPECT_EQ(opened.own_windows, opened.overlays.size() + 1);
        log::uninstall();  // the next start is a new process, without a logger
    }
}

}  // namespace
}  // namespace lattiro::testing
