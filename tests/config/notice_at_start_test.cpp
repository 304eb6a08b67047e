// What the user is told of a configuration file that cannot be used, over a whole start and its reloads:
// start-up and the GUI's boot both read the file, and the user hears of it once. A run starts the real
// input thread and display watcher, of which a process keeps one event sink, so this binary holds this
// one test.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/notices.hpp"
#include "app/startup.hpp"
#include "log/log.hpp"
#include "sim/desktop.hpp"
#include "tests/program/fixture.hpp"
#include "ui/headless/runtime.hpp"
#include "ui/headless/sim_host.hpp"
#include "win/api.hpp"

namespace lattiro::testing {
namespace {

void put(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

TEST(ConfigNotice, OnePerStartAndOnePerReloadThatCannotUseTheFile) {
    TempFolder folder;
    sim::Desktop& desktop = lasting_desktop({primary_monitor()});
    // The run's threads outlive it, as they outlive main in lattiro.
    win::install_api(&desktop);
    map_config_folder(desktop, folder.path());
    const std::filesystem::path file = folder.path() / "Users/user/AppData/Roaming/lattiro/config.toml";
    std::filesystem::create_directories(file.parent_path());
    put(file, "[grid]\ncols = 8\nrows = 2\n\n[overlay\nopacity = 0.5\n");
    reset_user_notices();

    std::optional<GuiSender> tray;
    std::vector<std::string> at_boot;
    std::vector<std::string> after_reloads;
    const StartupParts parts{
        [&](GuiSender sender) { tray.emplace(std::move(sender)); },
        [&](GuiProgram& program) -> std::optional<std::string> {
            ui::headless::SimHost host(desktop);
            ui::headless::Runtime<Message> runtime(program, host);
            runtime.boot();
            EXPECT_TRUE(runtime.run_until_idle());
            at_boot = held_user_notices();

            auto reload = [&] {
                EXPECT_TRUE(tray && tray->send(Message::Tray{TrayCommand::ReloadConfig}));
                EXPECT_TRUE(runtime.run_until_idle());
            };
            reload();
            put(file, std::string("\xff\xfe[\0g\0r\0i\0d\0]\0", 14));  // saved by Notepad as UTF-16
            reload();
            put(file, "[grid]\ncols = 8\nrows = 2\n");
            reload();
            after_reloads = held_user_notices();

            EXPECT_TRUE(tray->send(Message::Tray{TrayCommand::Quit}));
            EXPECT_TRUE(runtime.run_until_idle());
            return std::nullopt;
        },
        {}};
    EXPECT_EQ(run_lattiro(parts), 0);
    log::uninstall();

    const std::string malformed =
        "config.toml is malformed, using defaults: TOML parse error at line 5, column 9";
    EXPECT_EQ(at_boot, std::vector<std::string>{malformed});
    EXPECT_EQ(after_reloads,
              (std::vector<std::string>{
                  malformed, malformed,
                  "config.toml could not be read, using defaults: stream did not contain valid UTF-8"}));
    reset_user_notices();
}

}  // namespace
}  // namespace lattiro::testing
