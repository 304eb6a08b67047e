// Random sequences of events, hotkeys, tray commands, display changes, window closes and reloads fed
// through the update step, each seed reproducible; the overlay and drag invariants are checked after
// every message.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "app/commands.hpp"
#include "app/update.hpp"
#include "tests/program/fixture.hpp"
#include "win/hooks.hpp"
#include "win/window.hpp"

namespace lattiro::testing {
namespace {

constexpr int steps_per_seed = 400;

constexpr std::string_view tokens[] = {
    win::token::mouse_rbutton,  win::token::mouse_mbutton, win::token::mouse_xbutton1,
    win::token::mouse_xbutton2, win::token::key_shift,     win::token::key_control,
    win::token::key_lcontrol,   win::token::key_alt,       win::token::key_space,
};

constexpr std::int32_t hotkeys[] = {
    hotkey_id::swap,
    hotkey_id::panic,
    hotkey_id::band_left,
    hotkey_id::band_center,
    hotkey_id::band_right,
    hotkey_id::fullscreen,
    hotkey_id::nudge_left,
    hotkey_id::nudge_right,
    hotkey_id::nudge_up,
    hotkey_id::nudge_down,
    hotkey_id::grow_right,
    hotkey_id::grow_down,
    hotkey_id::shrink_right,
    hotkey_id::shrink_down,
    3,
    99,
};

class Robustness : public ProgramTest, public ::testing::WithParamInterface<unsigned> {
  protected:
    Robustness() : ProgramTest({primary_monitor(), right_monitor()}), random(GetParam()) {}

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }
    bool chance(int percent) { return pick(100) < percent; }
    std::int32_t coordinate() { return std::uniform_int_distribution<std::int32_t>(-2500, 6500)(random); }

    // Mostly sensible, sometimes odd: a grid of one cell, of 64 by 64, or of no column at all.
    Config random_config() {
        Config config;
        const GridSpec grids[] = {{12, 6}, {1, 1}, {64, 64}, {3, 2}, {0, 4}, {7, 0}};
        config.grid = grids[pick(6)];
        if (chance(30)) config.monitor_grid["\\\\.\\DISPLAY2"] = grids[pick(6)];
        if (chance(20)) config.zones.zones.clear();
        config.behaviour.flash_on_swap = chance(80);
        config.behaviour.flash_ms = static_cast<std::uint32_t>(pick(500));
        config.ignore = {"ignored.exe"};
        if (chance(20)) config.bindings.resize = {"MOUSE_XBUTTON2"};
        return config;
    }

    void add_windows() {
        for (int i = 0; i < 5; ++i) {
            const Rect frame{coordinate() % 3000, std::abs(coordinate()) % 900, 200 + pick(1500),
                             150 + pick(900)};
            windows.push_back(add_window("Window " + std::to_string(i), frame));
        }
        windows.push_back(add_window("Ignored", {200, 200, 600, 400}, u"C:\\Tools\\Ignored.exe"));
        sim::WindowSpec tool;
        tool.title = u"Palette";
        tool.ex_style = win::ws_ex_toolwindow;
        tool.frame = {50, 50, 300, 300};
        windows.push_back(desktop.add_window(tool));
        windows.push_back(Window{0});
        windows.push_back(Window{0x7777});
    }

    Window some_window() { return windows[static_cast<std::size_t>(pick(static_cast<int>(windows.size())))]; }

    void change_displays() {
        const std::vector<win::HMonitor> now = desktop.monitors();
        const int what = pick(4);
        if (what == 0 && now.size() > 1) {
            desktop.remove_monitor(now[static_cast<std::size_t>(pick(static_cast<int>(now.size())))]);
        } else if ((what == 1 || now.empty()) && now.size() < 4) {
            sim::MonitorSpec spec = right_monitor();
            const std::int32_t x = 1920 * static_cast<std::int32_t>(now.size() + 1);
            spec.device = u"\\\\.\\DISPLAY" + std::u16string(1, static_cast<char16_t>(u'3' + now.size()));
            spec.area = {x, 0, 1920, 1080};
            spec.work = {x, 0, 1920, 1040 - pick(200)};
            desktop.add_monitor(spec);
        } else if (what == 2 && !now.empty()) {
            const win::HMonitor m = now[static_cast<std::size_t>(pick(static_cast<int>(now.size())))];
            for (const win::Monitor& monitor : app().monitors) {
                if (monitor.handle != m) continue;
                Rect work = monitor.work;
                work.h = std::max(100, work.h - pick(300));
                desktop.set_work_area(m, work);
            }
        }
        // what == 3: the watcher reports a change that enumerating again does not see
    }

    // One random step; returns what it was, for the failure message.
    std::string step() {
        switch (pick(24)) {
            case 0:
            case 16:
            case 17: {
                const Window w = some_window();
                refused_drag = !win::is_manageable(w) || is_ignored(app().config.ignore, w);
                win::set_drag_active(true);  // the window-event hook's part
                send(win::Event::DragStart{w});
                return "DragStart";
            }
            case 1:
                send(win::Event::DragEnd{});
                return "DragEnd";
            case 2:
            case 3:
            case 4:
            case 18:
            case 19:
                send(win::Event::Pointer{{coordinate(), coordinate()}});
                return "Pointer";
            case 5:
            case 6:
            case 20:
            case 21:
            case 22:
                // The trigger buttons more often than the other tokens.
                send(win::Event::Input{chance(50) ? tokens[pick(2)] : tokens[pick(9)], chance(60)});
                return "Input";
            case 7:
            case 8: {
                if (chance(50)) desktop.move_pointer({coordinate(), coordinate()});
                if (chance(30)) {
                    const Window w = some_window();
                    if (desktop.exists(w)) desktop.activate(w);
                }
                const std::int32_t id = hotkeys[pick(16)];
                send(win::Event::Hotkey{id});
                return "Hotkey " + std::to_string(id);
            }
            case 9:
                change_displays();
                send(win::Event::DisplayChanged{});
                return "DisplayChanged";
            case 10:
                post(Message::Tray{TrayCommand::OpenSettings});
                return "OpenSettings";
            case 11:
                write_config(random_config());
                post(Message::Tray{TrayCommand::ReloadConfig});
                return "ReloadConfig";
            case 12: {
                const Window w = some_window();
                if (desktop.exists(w) && chance(30))
                    desktop.close_window(w);
                else if (desktop.exists(w))
                    desktop.move_window(w, {coordinate() % 3000, 0, 300 + pick(900), 200});
                return "window closed or moved";
            }
            case 13: {
                const std::vector<ui::WindowId> open = runtime.windows();
                if (!open.empty()) {
                    runtime.request_close(
                        open[static_cast<std::size_t>(pick(static_cast<int>(open.size())))]);
                    runtime.run_until_idle();
                }
                return "close request";
            }
            case 14:
                post(Message::FlashDone{});
                return "FlashDone";
            case 15:
                post(Message::OverlayReady{some_window(), MonitorId{static_cast<std::uint32_t>(pick(6))}});
                return "stray OverlayReady";
            default:
                return "nothing";
        }
    }

    void check(const std::string& what) {
        SCOPED_TRACE(what);
        std::size_t shown_without_flash = 0;
        for (const auto& [id, entry] : app().overlays) {
            if (entry.visible && entry.state->flash.empty()) ++shown_without_flash;
            if (!entry.visible) {
                EXPECT_TRUE(entry.state->is_empty()) << "hidden overlay of monitor " << id.value;
            }
            EXPECT_TRUE(runtime.is_open(entry.window_id)) << "overlay window of monitor " << id.value;
        }
        EXPECT_LE(shown_without_flash, 1u) << "more than one overlay shows a selection";

        std::set<std::uint64_t> expected;
        for (const auto& [id, entry] : app().overlays)
            expected.insert(entry.window_id.value);
        if (app().settings) expected.insert(app().settings->first.value);
        std::set<std::uint64_t> open;
        for (ui::WindowId id : runtime.windows())
            open.insert(id.value);
        EXPECT_EQ(open, expected) << "the open windows are the overlays and the settings window";

        if (what == "DragEnd") {
            EXPECT_FALSE(win::drag_active());
            EXPECT_TRUE(app().drag.phase.is<DragPhase::Idle>());
        }
        if (what == "DragStart" && refused_drag) {
            EXPECT_FALSE(win::drag_active());
        }
        if (what == "Hotkey 2") {
            EXPECT_FALSE(win::drag_active());
            EXPECT_TRUE(app().drag.phase.is<DragPhase::Idle>());
        }
        for (const auto& [id, entry] : app().overlays) {
            if (entry.visible && entry.state->kind != SelectionKind::None) ++seen_selection;
            if (entry.visible && !entry.state->flash.empty()) ++seen_flash;
        }
        if (app().drag.phase.is<DragPhase::Active>()) ++seen_active;
        if (what == "DisplayChanged") {
            EXPECT_TRUE(app().drag.phase.is<DragPhase::Idle>());
            EXPECT_EQ(app().overlays.size(), app().monitors.size());
            for (const win::Monitor& monitor : app().monitors) {
                ASSERT_TRUE(app().overlays.contains(monitor.id));
                EXPECT_EQ(app().overlays.at(monitor.id).state->area, monitor.work);
            }
        }
    }

    std::mt19937 random;
    std::vector<Window> windows;
    bool refused_drag = false;
    int seen_selection = 0;  // checks that found a visible overlay with a selection
    int seen_flash = 0;
    int seen_active = 0;
};

TEST_P(Robustness, RandomSequencesKeepTheInvariants) {
    desktop.use_virtual_time(true);  // flash timers sleep until FlashDone is sent by the sequence itself
    write_config(random_config());
    boot();
    add_windows();

    std::vector<std::string> history;
    for (int i = 0; i < steps_per_seed; ++i) {
        history.push_back(step());
        check(history.back());
        if (HasFailure()) {
            std::string last;
            for (std::size_t k = history.size() > 12 ? history.size() - 12 : 0; k < history.size(); ++k)
                last += " " + history[k];
            FAIL() << "seed " << GetParam() << ", step " << i << "; last steps:" << last;
        }
    }
    // A sequence that never selects anything would check little.
    EXPECT_GT(seen_active, 0) << "seed " << GetParam() << " never reached an active drag";
    EXPECT_GT(seen_selection + seen_flash, 0) << "seed " << GetParam() << " never showed an overlay";
}

INSTANTIATE_TEST_SUITE_P(Seeds, Robustness, ::testing::Range(1u, 17u));

}  // namespace
}  // namespace lattiro::testing
