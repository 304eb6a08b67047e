// What the user is told of values in the file that cannot be used as written, over a whole start and
// its reloads: the start's one notice lists them with the hotkeys that are not in force, a reload tells
// them again, and a file of sensible values gives no warning at all. A run starts the real input thread
// and display watcher, of which a process keeps one event sink, so this binary holds this one test.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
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

std::vector<std::string> warnings_in(const std::filesystem::path& log) {
    std::ifstream in(log, std::ios::binary);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) {
        if (line.find(" WARN ") != std::string::npos) out.push_back(line);
    }
    return out;
}

// The hotkeys' report comes from the input thread once it has registered them.
std::vector<std::string> notices_after_start() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (held_user_notices().empty() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return held_user_notices();
}

TEST(ConfigNotice, ValuesThatCannotBeUsedAreToldAtStartAndAtEachReload) {
    TempFolder folder;
    sim::Desktop& desktop = lasting_desktop({primary_monitor()});
    win::install_api(&desktop);
    map_config_folder(desktop, folder.path());
    const std::filesystem::path file = folder.path() / "Users/user/AppData/Roaming/lattiro/config.toml";
    const std::filesystem::path log = file.parent_path() / "lattiro.log";
    std::filesystem::create_directories(file.parent_path());
    put(file,
        "[bands]\nleft = -0.25\nright = 0.25\n[bindings]\nswap = \"Ctrl+Alt+Banana\"\n"
        "[overlay]\nline = \"blue\"\n");
    reset_user_notices();

    std::vector<std::string> at_start;
    std::vector<std::string> at_reload;
    std::vector<std::string> sensible_reload;
    std::size_t warnings_before_sensible = 0;
    std::optional<GuiSender> tray;
    const StartupParts parts{
        [&](GuiSender sender) { tray.emplace(std::move(sender)); },
        [&](GuiProgram& program) -> std::optional<std::string> {
            ui::headless::SimHost host(desktop);
            ui::headless::Runtime<Message> runtime(program, host);
            runtime.boot();
            EXPECT_TRUE(runtime.run_until_idle());
            at_start = notices_after_start();
            reset_user_notices();

            auto reload = [&] {
                EXPECT_TRUE(tray && tray->send(Message::Tray{TrayCommand::ReloadConfig}));
                EXPECT_TRUE(runtime.run_until_idle());
            };
            put(file, "[overlay]\nfill = \"#12345\"\nopacity = 2.0\n");
            reload();
            at_reload = held_user_notices();
            reset_user_notices();

            warnings_before_sensible = warnings_in(log).size();
            put(file, "[overlay]\nfill = \"#123456\"\nopacity = 1.0\n[bands]\nleft = 0.3\n");
            reload();
            sensible_reload = held_user_notices();

            EXPECT_TRUE(tray->send(Message::Tray{TrayCommand::Quit}));
            EXPECT_TRUE(runtime.run_until_idle());
            return std::nullopt;
        },
        {}};
    EXPECT_EQ(run_lattiro(parts), 0);
    log::uninstall();

    ASSERT_EQ(at_start.size(), 1u);
    EXPECT_TRUE(at_start[0].starts_with(
        "swap: \"Ctrl+Alt+Banana\" is not a hotkey lattiro understands. overlay: line = \"blue\" is not a "
        "colour; the default #00bcd4 is drawn. bands: left = -0.25 and right = 0.25 sum to 0; the band "
        "commands use the default weights."))
        << at_start[0];
    EXPECT_EQ(at_reload,
              std::vector<std::string>{
                  "overlay: fill = \"#12345\" is not a colour; the default #0097a7 is drawn. overlay: "
                  "opacity = 2 lies outside 0..1; it is drawn clamped into 0..1."});
    EXPECT_TRUE(sensible_reload.empty());

    // Each value has its warning at each reading, the chord at registration; the sensible file none.
    const std::vector<std::string> warnings = warnings_in(log);
    EXPECT_EQ(warnings.size(), warnings_before_sensible);
    auto count = [&](std::string_view text) {
        return std::count_if(warnings.begin(), warnings.end(),
                             [&](const std::string& line) { return line.find(text) != std::string::npos; });
    };
    EXPECT_EQ(count("binding \"Ctrl+Alt+Banana\" is not a hotkey lattiro understands"), 1);
    EXPECT_EQ(count("overlay: line = \"blue\" is not a colour"), 2);  // start-up's read and the boot's
    EXPECT_EQ(count("bands: left = -0.25 and right = 0.25 sum to 0"), 2);
    EXPECT_EQ(count("overlay: opacity = 2 lies outside 0..1"), 1);
    reset_user_notices();
}

}  // namespace
}  // namespace lattiro::testing
