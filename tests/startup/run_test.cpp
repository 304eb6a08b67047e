// Whole runs of start-up and shutdown over the simulated desktop, the GUI run done by the headless backend.
// Each run starts the real input thread and display watcher, of which a process keeps one event sink, so
// this binary holds this one test.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/notices.hpp"
#include "app/startup.hpp"
#include "sim/desktop.hpp"
#include "tests/program/fixture.hpp"
#include "ui/headless/runtime.hpp"
#include "ui/headless/sim_host.hpp"
#include "win/api.hpp"
#include "win/overlay.hpp"

namespace lattiro::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

std::vector<std::string> read_lines(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The message part of each line, after checking that the line has the log's format.
std::vector<std::string> messages_of(const std::vector<std::string>& lines) {
    static const std::regex format(R"(\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ (ERROR|WARN |INFO |DEBUG|TRACE) [a-z_:]+\] (.*))");
    std::vector<std::string> out;
    for (const std::string& line : lines) {
        std::smatch m;
        EXPECT_TRUE(std::regex_match(line, m, format)) << line;
        out.push_back(m.size() > 2 ? m[2].str() : line);
    }
    return out;
}

std::size_t count(const std::vector<std::string>& lines, std::string_view text) {
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), text));
}

TEST(Startup, RunsOncePerSessionLogsEachRunAndReportsTheToolkitError) {
    TempFolder folder;
    sim::Desktop& desktop = lasting_desktop({primary_monitor()});
    // The runs' input threads and display watchers are detached and outlive the test, as they outlive
    // main in lattiro, so the desktop stays installed for them until the process ends.
    win::install_api(&desktop);
    map_config_folder(desktop, folder.path());
    // Another program holds the panic chord.
    desktop.hold_hotkey(win::mod_control | win::mod_alt | win::mod_shift, 'Q');
    lattiro::testing::reset_user_notices();
    const std::filesystem::path log_file = folder.path() / "Users/user/AppData/Roaming/lattiro/lattiro.log";

    // A second start while the first runs, as another process of the same session.
    int second_status = -1;
    std::string second_stderr;
    std::uintmax_t log_size_before = 0;
    std::uintmax_t log_size_after = 0;
    const StartupParts second{[](GuiSender) { ADD_FAILURE() << "the second instance started its tray"; },
                              [](GuiProgram&) -> std::optional<std::string> {
                                  ADD_FAILURE() << "the second instance ran its GUI";
                                  return std::nullopt;
                              },
                              [] { ADD_FAILURE() << "the second instance removed the first one's icon"; }};

    std::optional<GuiSender> tray;
    bool hooks_installed = false;
    std::vector<std::string> notices;  // what the user was told by the time of Quit
    bool gui_ended = false;
    std::vector<std::string> at_icon_removal;  // the log's messages when the tray icon was removed
    int removals = 0;
    const StartupParts first{
        [&](GuiSender sender) { tray.emplace(std::move(sender)); },
        [&](GuiProgram& program) -> std::optional<std::string> {
            ui::headless::SimHost host(desktop);
            ui::headless::Runtime<Message> runtime(program, host);
            runtime.boot();
            EXPECT_TRUE(runtime.run_until_idle());
            // The input thread installs the hooks once it runs, which on a loaded machine is a while.
            const auto deadline = std::chrono::steady_clock::now() + 10s;
            while (!(hooks_installed = desktop.hook_count() == 2 && desktop.win_event_hook_count() == 1) &&
                   std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(10ms);
            // The input thread tells of the hotkeys not in force once it has registered them.
            while ((notices = lattiro::testing::held_user_notices()).empty() &&
                   std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(10ms);

            log_size_before = std::filesystem::file_size(log_file);
            {
                sim::Desktop::ProcessScope other(desktop, desktop.add_process({u"C:\\lattiro\\lattiro.exe"}));
                ::testing::internal::CaptureStderr();
                second_status = run_lattiro(second);
                second_stderr = ::testing::internal::GetCapturedStderr();
            }
            log_size_after = std::filesystem::file_size(log_file);

            // The tray's Quit ends the run.
            EXPECT_TRUE(tray && tray->send(Message::Tray{TrayCommand::Quit}));
            EXPECT_TRUE(runtime.run_until_idle());
            EXPECT_TRUE(runtime.exited());
            gui_ended = true;
            return std::nullopt;
        },
        [&] {
            ++removals;
            EXPECT_TRUE(gui_ended) << "the icon goes after the GUI run";
            at_icon_removal = messages_of(read_lines(log_file));
        }};

    EXPECT_EQ(run_lattiro(first), 0);
    EXPECT_TRUE(hooks_installed);
    // Quit removes the tray icon before the process ends, after "quitting" is logged.
    EXPECT_EQ(removals, 1);
    EXPECT_EQ(count(at_icon_removal, "quitting"), 1u);
    EXPECT_EQ(second_status, 0);
    EXPECT_EQ(second_stderr, "lattiro is already running\n");
    EXPECT_EQ(log_size_after, log_size_before);
    EXPECT_FALSE(desktop.mutex_exists(win::single_instance_mutex));

    // The next start finds the mutex free; its toolkit fails.
    log::uninstall();  // a new process would start without a logger
    const StartupParts failing{
        [](GuiSender) {}, [](GuiProgram&) -> std::optional<std::string> { return "Backend { code: 7 }"; },
        [&] { ++removals; }};
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(run_lattiro(failing), 1);
    EXPECT_EQ(removals, 2) << "a failed GUI run leaves no icon either";
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Error: Backend { code: 7 }\n");
    EXPECT_FALSE(desktop.mutex_exists(win::single_instance_mutex));
    log::uninstall();

    const std::vector<std::string> lines = messages_of(read_lines(log_file));
    const std::string logging_to = "logging to C:\\Users\\user\\AppData\\Roaming\\lattiro\\lattiro.log";
    EXPECT_EQ(count(lines, "lattiro 1.1.0 starting"), 2u);
    EXPECT_EQ(count(lines, logging_to), 2u);
    EXPECT_EQ(count(lines, "14 global hotkey(s) registered"), 2u);
    EXPECT_EQ(count(lines, "13 global hotkey(s) in force"), 1u);
    EXPECT_GE(count(lines, "Ctrl+Alt+Shift+Q (panic) is not available: another program uses it"), 1u);
    EXPECT_THAT(notices, ElementsAre("1 hotkey is not available: Ctrl+Alt+Shift+Q (panic). Details in " +
                                     logging_to.substr(std::string_view("logging to ").size())));
    EXPECT_EQ(count(lines, "1 overlay window(s) created"), 1u);
    EXPECT_EQ(count(lines, "quitting"), 1u);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "lattiro 1.1.0 starting");
    EXPECT_EQ(lines[1], logging_to);
    // The configuration is read at start-up and again at boot: its first run creates the file, then
    // loads it.
    std::size_t load_lines = 0;
    for (const std::string& line : lines) load_lines += line.find("config") != std::string::npos;
    EXPECT_GE(load_lines, 3u);

    // Without a log file there is no logger at all.
    TempFolder elsewhere;
    map_config_folder(desktop, elsewhere.path());
    desktop.fail("CreateFileW", win::WinError::from_win32(5));
    bool logger_present = true;
    const StartupParts silent{[](GuiSender) {},
                              [&](GuiProgram&) -> std::optional<std::string> {
                                  logger_present = log::enabled(log::Level::Error, "lattiro");
                                  return std::nullopt;
                              },
                              {}};
    EXPECT_EQ(run_lattiro(silent), 0);
    EXPECT_FALSE(logger_present);
    EXPECT_FALSE(std::filesystem::exists(elsewhere.path() / "Users/user/AppData/Roaming/lattiro/lattiro.log"));
    EXPECT_TRUE(std::filesystem::exists(elsewhere.path() / "Users/user/AppData/Roaming/lattiro/config.toml"));
}

}  // namespace
}  // namespace lattiro::testing
