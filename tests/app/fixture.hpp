#pragma once
// A simulated desktop installed as the process-wide Api, an App over its monitors, windows of other
// programs, and a log capture.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "log/log.hpp"
#include "sim/desktop.hpp"
#include "win/api.hpp"
#include "win/hooks.hpp"

namespace lattiro::testing {

// 1920 x 1080 with the taskbar below: work area {0, 0, 1920, 1040}.
sim::MonitorSpec primary_monitor();
// A second 1920-wide monitor to the right.
sim::MonitorSpec right_monitor();
// A 2560 x 1440 monitor with work area {0, 0, 2560, 1400}.
sim::MonitorSpec wide_monitor();

class AppTest : public ::testing::Test {
  protected:
    explicit AppTest(std::vector<sim::MonitorSpec> monitors = {primary_monitor()});

    // An ordinary top-level window of another program, visible frame `frame`.
    Window add_window(const std::string& title, Rect frame,
                      std::u16string image = u"C:\\Program Files\\Editor\\editor.exe");
    // The desktop background (not manageable) covering every monitor.
    Window add_desktop_background();

    Effects send(win::Event event) { return app.on_event(event); }
    Effects hotkey(std::int32_t id) { return app.on_event(win::Event::Hotkey{id}); }
    Effects input(std::string_view token, bool down) { return app.on_event(win::Event::Input{token, down}); }
    Effects pointer(std::int32_t x, std::int32_t y) { return app.on_event(win::Event::Pointer{{x, y}}); }

    // The messages logged at a target, in order.
    std::vector<std::string> messages(std::string_view target = "lattiro::app") const;

    Rect frame(Window w) const { return desktop->frame(w); }

    log::Capture capture;
    std::unique_ptr<sim::Desktop> desktop;
    std::optional<win::ApiScope> scope;
    App app;
};

// Effect builders for expectations.
Effects highlight(std::optional<CellIndex> anchor, CellIndex cell, Rect target, bool alt = false,
                  MonitorId monitor = {});
Effects hide();
Effects flash(std::vector<Rect> rects);
Effects notice(std::string text);

}  // namespace lattiro::testing

namespace lattiro {
// Readable failures; gtest finds the printer through the type's namespace.
void PrintTo(const Effect& effect, std::ostream* os);
}  // namespace lattiro
