#pragma once
// The GUI program run by the headless backend over a simulated desktop: a configuration folder of its
// own, a fresh GUI channel whose sink stands in for the hooks, and a log capture.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/channel.hpp"
#include "log/log.hpp"
#include "app/message.hpp"
#include "app/program.hpp"
#include "core/config.hpp"
#include "sim/desktop.hpp"
#include "ui/headless/runtime.hpp"
#include "ui/headless/sim_host.hpp"
#include "win/api.hpp"
#include "win/hooks.hpp"

namespace lattiro::testing {

// 1920 x 1080 with the taskbar below: work area {0, 0, 1920, 1040}.
sim::MonitorSpec primary_monitor();
// A 1920 x 1080 monitor to the right of the primary one, work area {1920, 0, 1920, 1040}.
sim::MonitorSpec right_monitor();
// A portrait 1080 x 1920 monitor to the right of the primary one, work area {1920, 0, 1080, 1880}.
sim::MonitorSpec portrait_monitor();

// A desktop that is never destroyed: flash timers and the streams of a runtime may still be inside it
// when a test ends. It stays reachable, so leak checkers do not count it.
sim::Desktop& lasting_desktop(const std::vector<sim::MonitorSpec>& monitors);

// A folder under the system's temporary folder, removed with the object.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// Drive C: of the desktop maps to `folder`; the Roaming folder is C:\Users\user\AppData\Roaming.
void map_config_folder(sim::Desktop& desktop, const std::filesystem::path& folder);

class ProgramTest : public ::testing::Test {
  protected:
    explicit ProgramTest(std::vector<sim::MonitorSpec> monitors = {primary_monitor()});
    ~ProgramTest() override;

    // Writes `config` as the configuration file (before boot, or before a reload).
    void write_config(const Config& config);

    // Boots the program and lets every overlay report itself ready.
    void boot();
    // What the hooks or the display watcher would send, then every update it leads to.
    void send(win::Event event);
    // A message from another thread (tray, timer), then every update it leads to.
    void post(Message message);
    // Runs queued messages until `done` holds or two seconds have passed.
    bool run_until(const std::function<bool()>& done);

    // A manageable window of another program with visible frame `frame`.
    Window add_window(const std::string& title, Rect frame,
                      std::u16string image = u"C:\\Program Files\\Editor\\editor.exe");

    Rect frame(Window window) const { return desktop.frame(window); }
    App& app() { return program.app(); }
    const OverlayEntry& overlay(std::uint32_t monitor) const {
        return program.app().overlays.at(MonitorId{monitor});
    }
    // The simulation's record of an overlay's own window.
    sim::WindowInfo overlay_window(std::uint32_t monitor) const;
    std::vector<std::string> messages(std::string_view target = "lattiro") const;

    TempFolder folder;
    sim::Desktop& desktop;
    win::ApiScope scope;
    log::Capture capture{"debug"};
    // A fresh GUI channel in the process-wide slots: the sender start-up keeps, and the hooks' sink.
    struct Channel {
        GuiSender sender;
        win::EventSink sink;
    };
    static Channel fresh_channel();

    Channel channel = fresh_channel();
    GuiSender& sender = channel.sender;
    win::EventSink& sink = channel.sink;
    GuiProgram program;
    ui::headless::SimHost host;
    ui::headless::Runtime<Message> runtime;
};

}  // namespace lattiro::testing
