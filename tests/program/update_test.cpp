// The update step as a user meets it: drags shown on the overlays, flashes ended by their timer, display
// changes, a reload during a drag, and the rules of each effect.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <variant>

#include "app/channel.hpp"
#include "app/program.hpp"
#include "app/update.hpp"
#include "core/layout.hpp"
#include "tests/program/fixture.hpp"
#include "win/hooks.hpp"
#include "win/overlay.hpp"

namespace lattiro::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

Point centre(const Rect& r) {
    return {r.x + r.w / 2, r.y + r.h / 2};
}

std::vector<Rect> grid_cells(GridSpec grid, const Rect& work, std::uint32_t monitor = 0) {
    return layout_cells(Grid{grid}, MonitorView{work, MonitorId{monitor}, 96});
}

win::Event pointer_at(Point p) {
    return win::Event::Pointer{p};
}
win::Event right_button(bool down) {
    return win::Event::Input{win::token::mouse_rbutton, down};
}

std::size_t visible_count(const App& app) {
    return static_cast<std::size_t>(std::count_if(app.overlays.begin(), app.overlays.end(),
                                                  [](const auto& e) { return e.second.visible; }));
}

const ui::canvas::Text* readout(const std::vector<ui::canvas::Geometry>& geometry) {
    for (const auto& g : geometry) {
        if (const auto* text = std::get_if<ui::canvas::Text>(&g)) return text;
    }
    return nullptr;
}

TEST_F(ProgramTest, AWholeDragShowsTheSelectionAndPlacesTheWindowOnItsSpan) {
    boot();
    const Rect work{0, 0, 1920, 1040};
    const std::vector<Rect> cells = grid_cells({12, 6}, work);
    const Window editor = add_window("Editor", {100, 100, 800, 600});
    capture.clear();

    win::set_drag_active(true);  // as the window-event hook does at the move/size start
    send(win::Event::DragStart{editor});
    send(pointer_at(centre(cells[13])));
    EXPECT_EQ(visible_count(app()), 0u);

    send(right_button(true));
    {
        const OverlayEntry& entry = overlay(0);
        EXPECT_TRUE(entry.visible);
        EXPECT_EQ(entry.state->kind, SelectionKind::TargetOnly);
        EXPECT_EQ(entry.state->current, 13u);
        EXPECT_EQ(entry.state->target, cells[13]);
        EXPECT_EQ(entry.state->cells, cells);
        EXPECT_EQ(entry.state->cols, 12u);
        EXPECT_EQ(overlay_window(0).rect, work);
    }

    send(right_button(false));
    send(pointer_at(centre(cells[40])));
    const Rect span = bounding_box(cells[13], cells[40]);
    {
        const OverlayEntry& entry = overlay(0);
        EXPECT_EQ(entry.state->kind, SelectionKind::CellRange);
        EXPECT_EQ(entry.state->anchor, 13u);
        EXPECT_EQ(entry.state->current, 40u);
        EXPECT_EQ(entry.state->target, span);
        // The toolkit draws the overlay from the entry's state and the live style, through its cache.
        const auto drawn = runtime.canvas(entry.window_id);
        ASSERT_TRUE(drawn.has_value());
        EXPECT_EQ(*drawn, overlay_geometry(*entry.state, app().config.overlay));
        ASSERT_NE(readout(*drawn), nullptr);
        EXPECT_EQ(readout(*drawn)->content, fmt::format("{}x{}  ·  4x3 cells", span.w, span.h));
    }

    send(win::Event::DragEnd{});
    EXPECT_EQ(frame(editor), span);
    EXPECT_FALSE(win::drag_active());
    const OverlayEntry& entry = overlay(0);
    EXPECT_FALSE(entry.visible);
    EXPECT_TRUE(entry.state->is_empty());
    EXPECT_EQ(overlay_window(0).rect, (Rect{0, 0, 1, 1}));
    EXPECT_EQ(runtime.stream_starts("lattiro::event_stream"), 1u);

    // Every event but the pointer moves is logged at debug.
    EXPECT_THAT(messages(), ElementsAre(fmt::format("DragStart(Window({}))", editor.value),
                                        R"(Input { token: "MOUSE_RBUTTON", down: true })",
                                        R"(Input { token: "MOUSE_RBUTTON", down: false })", "DragEnd"));
}

// The overlay's view shares the state it was given: a move within the cell copies nothing and draws
// nothing anew, and a view drawn after the selection moved on still shows what it saw.
TEST_F(ProgramTest, TheOverlayViewSharesItsStateAndRebuildsOnlyForANewOne) {
    boot();
    const std::vector<Rect> cells = grid_cells({12, 6}, {0, 0, 1920, 1040});
    win::set_drag_active(true);
    send(win::Event::DragStart{add_window("Editor", {100, 100, 800, 600})});
    send(pointer_at(centre(cells[13])));
    send(right_button(true));
    const OverlayEntry& entry = overlay(0);
    const std::shared_ptr<const OverlayState> shown = entry.state;
    const std::vector<ui::canvas::Geometry> drawn = entry.cache.geometry();
    ASSERT_EQ(drawn, overlay_geometry(*shown, app().config.overlay)) << "the runtime drew the selection";
    // A rebuild makes its list while the old one is still held, so the same storage means none ran.
    const ui::canvas::Geometry* storage = entry.cache.geometry().data();

    send(pointer_at({centre(cells[13]).x + 7, centre(cells[13]).y - 5}));
    EXPECT_EQ(entry.state, shown);
    EXPECT_EQ(entry.cache.geometry().data(), storage) << "a move within the cell rebuilt the geometry";

    const ui::Element<Message> earlier = program.view(entry.window_id);
    send(pointer_at(centre(cells[40])));
    ASSERT_NE(entry.state, shown);
    EXPECT_NE(entry.cache.geometry().data(), storage);
    EXPECT_EQ(entry.cache.geometry(), overlay_geometry(*entry.state, app().config.overlay));
    const ui::Canvas* canvas = earlier.as<ui::Canvas>();
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->program({1920, 1040}), drawn);
    send(win::Event::DragEnd{});
}

class PortraitBeside : public ProgramTest {
  protected:
    PortraitBeside() : ProgramTest({primary_monitor(), portrait_monitor()}) {
        Config config;
        config.behaviour.flash_ms = 1;
        write_config(config);
    }
};

TEST_F(PortraitBeside, AHighlightShowsOneOverlayOnlyWithTheColumnsAsLaidOut) {
    boot();
    const Rect portrait{1920, 0, 1080, 1880};
    const Window editor = add_window("Editor", {100, 100, 800, 600});

    win::set_drag_active(true);
    send(win::Event::DragStart{editor});
    send(pointer_at({2400, 900}));
    send(right_button(true));
    EXPECT_FALSE(overlay(0).visible);
    EXPECT_TRUE(overlay(1).visible);
    EXPECT_EQ(overlay(1).state->cols, 6u);  // 12 by 6 turned on its side
    EXPECT_EQ(overlay(1).state->cells, grid_cells({12, 6}, portrait, 1));
    EXPECT_EQ(overlay_window(1).rect, portrait);

    send(pointer_at({900, 500}));
    EXPECT_TRUE(overlay(0).visible);
    EXPECT_FALSE(overlay(1).visible);
    EXPECT_TRUE(overlay(1).state->is_empty());
    EXPECT_EQ(overlay_window(1).rect, (Rect{1920, 0, 1, 1}));
    EXPECT_EQ(overlay(0).state->cols, 12u);

    send(win::Event::DragEnd{});
    EXPECT_EQ(visible_count(app()), 0u);
}

TEST_F(PortraitBeside, ASwapAcrossMonitorsFlashesBothOverlaysUntilOneTimerEnds) {
    boot();
    const Window left = add_window("Left", {100, 100, 800, 600});
    const Window right = add_window("Right", {2000, 200, 900, 700});
    desktop.activate(left);
    desktop.move_pointer({2400, 500});
    const std::size_t sleeps = desktop.count("Sleep");

    send(win::Event::Hotkey{1});
    ASSERT_EQ(frame(left), (Rect{2000, 200, 900, 700}));
    ASSERT_EQ(frame(right), (Rect{100, 100, 800, 600}));

    ASSERT_TRUE(run_until([&] { return desktop.count("Sleep") > sleeps; }));
    ASSERT_TRUE(run_until([&] { return visible_count(app()) == 0; }));
    EXPECT_EQ(desktop.count("Sleep"), sleeps + 1);  // one timer for both

    // Both overlays were shown over their work areas for the flash, then parked again.
    for (const auto& [window, area] : {std::pair{overlay(0).window, Rect{0, 0, 1920, 1040}},
                                       std::pair{overlay(1).window, Rect{1920, 0, 1080, 1880}}}) {
        const auto moves = desktop.moves();
        EXPECT_TRUE(std::any_of(moves.begin(), moves.end(), [&](const sim::MoveRecord& m) {
            return m.window == window && m.rect == area;
        }));
    }
    for (std::uint32_t m = 0; m < 2; ++m) {
        EXPECT_TRUE(overlay(m).state->is_empty());
        EXPECT_EQ(overlay_window(m).rect.w, 1);
    }
    EXPECT_THAT(messages("lattiro::app"), ::testing::Contains("swapped Left <-> Right"));
}

TEST_F(PortraitBeside, AFlashOnBothMonitorsIsShownOnBothAndOneFlashDoneEndsIt) {
    boot();
    desktop.use_virtual_time(true);  // the timers stay asleep; FlashDone is sent by hand
    const Rect on_left{100, 100, 800, 600};
    const Rect on_portrait{2000, 200, 900, 700};
    const Rect straddling{1500, 100, 801, 600};  // centre x = 1900: the left monitor's

    const Effect flash = Effect::Flash{{on_left, on_portrait, straddling}};
    apply_effects(app(), std::span(&flash, 1));
    EXPECT_TRUE(overlay(0).visible);
    EXPECT_TRUE(overlay(1).visible);
    EXPECT_EQ(overlay(0).state->flash, (std::vector<Rect>{on_left, straddling}));
    EXPECT_EQ(overlay(1).state->flash, (std::vector<Rect>{on_portrait}));
    EXPECT_EQ(overlay(0).state->kind, SelectionKind::None);
    EXPECT_THAT(overlay(0).state->cells, IsEmpty());
    EXPECT_EQ(overlay_window(1).rect, (Rect{1920, 0, 1080, 1880}));

    // A second flash before the first timer fires ends with it.
    const Effect again = Effect::Flash{{on_portrait}};
    apply_effects(app(), std::span(&again, 1));
    update(app(), Message::FlashDone{});
    EXPECT_EQ(visible_count(app()), 0u);
    EXPECT_TRUE(overlay(0).state->is_empty());
    EXPECT_TRUE(overlay(1).state->is_empty());
    EXPECT_EQ(overlay_window(0).rect, (Rect{0, 0, 1, 1}));
}

TEST_F(ProgramTest, FlashesThatShowNothingStartNoTimer) {
    boot();
    app().config.behaviour.flash_ms = 1;
    const std::size_t sleeps = desktop.count("Sleep");
    struct Case {
        const char* name;
        bool flash_on_swap;
        std::vector<Rect> rects;
    };
    const Case cases[] = {
        {"switched off", false, {{100, 100, 800, 600}}},
        {"centres off every monitor", true, {{-900, 100, 800, 600}, {100, 1200, 400, 400}}},
        {"no rectangles", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app().config.behaviour.flash_on_swap = c.flash_on_swap;
        const OverlayState before = *overlay(0).state;
        const Effect flash = Effect::Flash{c.rects};
        apply_effects(app(), std::span(&flash, 1));
        EXPECT_FALSE(overlay(0).visible);
        EXPECT_EQ(*overlay(0).state, before);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(desktop.count("Sleep"), sleeps);
}

TEST_F(ProgramTest, HighlightsForUnknownMonitorsAndNoticesFollowTheirRules) {
    boot();
    const Highlight on_zero{std::nullopt, 3, {320, 0, 160, 173}, false, MonitorId{0}};
    apply_effects(app(), std::vector<Effect>{on_zero});
    ASSERT_TRUE(overlay(0).visible);

    // A monitor that is not in the list: skipped entirely, the shown overlay stays.
    apply_effects(app(), std::vector<Effect>{Highlight{std::nullopt, 3, {1, 2, 3, 4}, false, MonitorId{5}}});
    EXPECT_TRUE(overlay(0).visible);
    EXPECT_EQ(overlay(0).state->target, (Rect{320, 0, 160, 173}));

    // A listed monitor without an overlay entry still hides every other overlay.
    app().overlays.erase(MonitorId{0});
    app().overlays.emplace(MonitorId{9}, open_overlay(MonitorId{9}, {0, 0, 1920, 1040}).entry);
    app().overlays.at(MonitorId{9}).visible = true;
    apply_effects(app(), std::vector<Effect>{on_zero});
    EXPECT_FALSE(app().overlays.at(MonitorId{9}).visible);

    capture.clear();
    apply_effects(app(), std::vector<Effect>{Effect::Notice{"swap refused"}, Effect::Hide{}});
    EXPECT_THAT(messages(), ElementsAre("swap refused"));
    EXPECT_EQ(capture.records().at(0).level, log::Level::Info);
}

TEST_F(ProgramTest, AZoneHighlightHasNoColumnCount) {
    boot();
    apply_effects(app(), std::vector<Effect>{Highlight{0, 2, {8, 8, 468, 1024}, true, MonitorId{0}}});
    const OverlayEntry& entry = overlay(0);
    EXPECT_EQ(entry.state->kind, SelectionKind::CellRange);
    EXPECT_EQ(entry.state->cols, std::nullopt);
    EXPECT_EQ(entry.state->cells.size(), app().config.zones.zones.size());
}

TEST_F(ProgramTest, AGridTooLargeToLayOutKeepsTheDragAndSaysWhyOncePerLoad) {
    Config huge;
    huge.grid = {4294967295u, 1};
    write_config(huge);
    boot();
    const Window editor = add_window("Editor", {100, 100, 800, 600});
    const auto limit_lines = [&] {
        std::size_t n = 0;
        for (const std::string& m : messages("lattiro::app"))
            n += m.find("lattiro lays out") != std::string::npos;
        return n;
    };

    win::set_drag_active(true);
    send(win::Event::DragStart{editor});
    send(pointer_at({500, 500}));
    send(right_button(true));
    send(right_button(false));
    send(pointer_at({501, 500}));
    const OverlayEntry& entry = overlay(0);
    EXPECT_TRUE(entry.visible);
    EXPECT_EQ(entry.state->kind, SelectionKind::CellRange);
    EXPECT_TRUE(entry.state->cells.empty()) << "the selection without the cells";
    const Layout layout = Grid{huge.grid};
    const MonitorView view{{0, 0, 1920, 1040}, MonitorId{0}, 96};
    EXPECT_EQ(entry.state->current, cell_at(layout, view, 501, 500));
    EXPECT_EQ(entry.state->target.h, 1040) << "the geometry is still worked out";
    EXPECT_EQ(limit_lines(), 1u);
    send(win::Event::DragEnd{});
    EXPECT_EQ(limit_lines(), 1u);

    post(Message::Tray{TrayCommand::ReloadConfig});
    send(win::Event::DragStart{editor});
    send(pointer_at({500, 500}));
    send(right_button(true));
    EXPECT_EQ(limit_lines(), 2u) << "said again after the reload";
}

class TwoMonitors : public ProgramTest {
  protected:
    TwoMonitors() : ProgramTest({primary_monitor(), right_monitor()}) {}
};

TEST_F(TwoMonitors, ADisplayChangeClosesReparksAndOpensOverlays) {
    boot();
    const std::vector<win::HMonitor> handles = desktop.monitors();
    const ui::WindowId gone = overlay(1).window_id;
    const Window editor = add_window("Editor", {100, 100, 800, 600});
    win::set_drag_active(true);
    send(win::Event::DragStart{editor});
    send(pointer_at({500, 500}));
    send(right_button(true));
    ASSERT_TRUE(overlay(0).visible);

    capture.clear();
    desktop.remove_monitor(handles[1]);
    desktop.set_work_area(handles[0], {0, 40, 1920, 1040});
    send(win::Event::DisplayChanged{});

    EXPECT_THAT(messages(), ElementsAre("display configuration changed", "overlay for MonitorId(1) closed"));
    EXPECT_FALSE(app().overlays.contains(MonitorId{1}));
    EXPECT_FALSE(runtime.is_open(gone));
    EXPECT_TRUE(app().drag.phase.is<DragPhase::Idle>());
    EXPECT_FALSE(overlay(0).visible);
    EXPECT_TRUE(overlay(0).state->is_empty());
    EXPECT_EQ(overlay(0).state->area, (Rect{0, 40, 1920, 1040}));
    EXPECT_EQ(overlay_window(0).rect, (Rect{0, 40, 1, 1}));

    capture.clear();
    desktop.add_monitor(right_monitor());
    send(win::Event::DisplayChanged{});
    EXPECT_THAT(messages(),
                ElementsAre("display configuration changed", "overlay for MonitorId(1) created",
                            "overlay for MonitorId(1) ready over Rect { x: 1920, y: 0, w: 1920, h: 1040 }"));
    const OverlayEntry& fresh = overlay(1);
    EXPECT_NE(fresh.window_id, gone);
    EXPECT_EQ(*runtime.settings(fresh.window_id), overlay_window_settings({1920, 0, 1920, 1040}));
    ASSERT_TRUE(fresh.window.has_value());
    EXPECT_EQ(overlay_window(1).ex_style & win::overlay_ex_styles, win::overlay_ex_styles);
    EXPECT_EQ(overlay_window(1).rect, (Rect{1920, 0, 1, 1}));
    EXPECT_EQ(runtime.windows().size(), 2u);
}

class Dragging : public ProgramTest {
  protected:
    // A drag of the window, as the hooks report it, with the right button held over `p`.
    void select_at(Window window, Point p) {
        win::set_drag_active(true);
        send(win::Event::DragStart{window});
        send(pointer_at(p));
        send(right_button(true));
    }
};

// Windows draws the topmost band above every other window, and a window placed with HWND_TOPMOST goes to
// the top of that band ("SetWindowPos function"): the overlay is above the dragged window, the windows
// activated since the last drag and another program's always-on-top window, in every drag.
TEST_F(Dragging, TheOverlayIsAboveEveryWindowInEveryDrag) {
    boot();
    const Window editor = add_window("Editor", {100, 100, 800, 600});
    const Window notes = add_window("Notes", {900, 500, 600, 400});
    sim::WindowSpec pinned_spec;
    pinned_spec.title = u"Player";
    pinned_spec.image = u"C:\\Program Files\\Player\\player.exe";
    pinned_spec.frame = {1200, 100, 400, 300};
    pinned_spec.ex_style = win::ws_ex_topmost;
    const Window pinned = desktop.add_window(pinned_spec);
    ASSERT_EQ(desktop.z_order().front(), pinned) << "opened after the overlay, at the top of the band";
    const std::vector<Rect> cells = grid_cells({12, 6}, {0, 0, 1920, 1040});
    const Window shown = *overlay(0).window;

    // Before the second and third drags the user has been at another window: a plain one, then the
    // always-on-top one.
    const Window activated[] = {editor, notes, pinned};
    for (std::size_t round = 0; round < std::size(activated); ++round) {
        SCOPED_TRACE(fmt::format("drag {}", round + 1));
        if (round > 0) {
            desktop.begin_move_size(activated[round]);
            desktop.end_move_size(activated[round]);
            if (activated[round] == pinned) ASSERT_EQ(desktop.z_order().front(), pinned);
        }
        desktop.begin_move_size(editor);
        select_at(editor, centre(cells[14 + 3 * round]));
        ASSERT_TRUE(overlay(0).visible);
        EXPECT_EQ(desktop.z_order().front(), shown);
        EXPECT_TRUE(overlay_window(0).ex_style & win::ws_ex_topmost);
        send(right_button(false));
        desktop.end_move_size(editor);
        send(win::Event::DragEnd{});
        EXPECT_EQ(frame(editor), cells[14 + 3 * round]);
    }
}

std::size_t cell_at(const std::vector<Rect>& cells, Point p) {
    const auto found = std::find_if(cells.begin(), cells.end(), [p](const Rect& r) {
        return r.x <= p.x && p.x < r.x + r.w && r.y <= p.y && p.y < r.y + r.h;
    });
    return static_cast<std::size_t>(found - cells.begin());
}

// A monitor plugged in during a drag: the system names it when the pointer reaches it, the monitor list is
// enumerated again there, and the overlays follow that list at once, before the display watcher's poll.
class PluggedMidDrag : public Dragging {
  protected:
    // Windows may number a new monitor before the ones it had.
    void plug_during_a_drag(bool numbered_first) {
        boot();
        const Rect old_work{0, 0, 1920, 1040};
        const Window editor = add_window("Editor", {100, 100, 800, 600});
        select_at(editor, {500, 500});
        ASSERT_TRUE(overlay(0).visible);

        sim::MonitorSpec left = right_monitor();
        left.area = {-1920, 0, 1920, 1080};
        left.work = {-1920, 0, 1920, 1040};
        const win::HMonitor plugged = desktop.add_monitor(left);
        if (numbered_first) desktop.reorder_monitor(plugged, 0);
        const std::uint32_t new_id = numbered_first ? 0 : 1;
        const std::uint32_t old_id = 1 - new_id;

        // The pointer reaches the new monitor: the selection is on screen there.
        capture.clear();
        send(pointer_at({-1000, 500}));
        ASSERT_EQ(app().monitors.size(), 2u) << "looked up again";
        ASSERT_EQ(app().overlays.size(), 2u);
        EXPECT_THAT(messages(), ::testing::Contains("overlay for MonitorId(1) created"));
        EXPECT_EQ(overlay(new_id).state->area, left.work);
        EXPECT_EQ(overlay(old_id).state->area, old_work);
        ASSERT_TRUE(overlay(new_id).window.has_value());
        ASSERT_TRUE(overlay(old_id).window.has_value());
        EXPECT_TRUE(overlay(new_id).visible);
        EXPECT_FALSE(overlay(old_id).visible);
        EXPECT_EQ(overlay_window(new_id).rect, left.work);
        const std::vector<Rect> new_cells = grid_cells({12, 6}, left.work, new_id);
        EXPECT_EQ(overlay(new_id).state->target, new_cells[cell_at(new_cells, {-1000, 500})]);

        // Back on the monitor the drag began on, under its new number.
        send(pointer_at({500, 500}));
        EXPECT_TRUE(overlay(old_id).visible);
        EXPECT_FALSE(overlay(new_id).visible);
        EXPECT_EQ(overlay_window(old_id).rect, old_work);
        EXPECT_EQ(overlay_window(new_id).rect, (Rect{-1920, 0, 1, 1}));
        EXPECT_TRUE(app().drag.phase.is<DragPhase::Active>()) << "following the monitors keeps the drag";

        send(win::Event::DragEnd{});
        const std::vector<Rect> old_cells = grid_cells({12, 6}, old_work, old_id);
        EXPECT_EQ(frame(editor), old_cells[cell_at(old_cells, {500, 500})]);
        EXPECT_EQ(visible_count(app()), 0u);
        EXPECT_EQ(runtime.windows().size(), 2u);
    }
};

TEST_F(PluggedMidDrag, NumberedFirst) {
    plug_during_a_drag(true);
}

TEST_F(PluggedMidDrag, NumberedLast) {
    plug_during_a_drag(false);
}

TEST(StaleOverlayKeys, AreTheKeysNoCurrentMonitorNames) {
    OverlayMap overlays;
    for (std::uint32_t id : {0u, 1u, 2u})
        overlays.emplace(MonitorId{id}, OverlayEntry{});
    struct Case {
        std::vector<std::pair<MonitorId, Rect>> current;
        std::vector<MonitorId> stale;
    };
    const Case cases[] = {
        {{{MonitorId{0}, {}}, {MonitorId{1}, {}}, {MonitorId{2}, {}}}, {}},
        {{{MonitorId{0}, {}}, {MonitorId{2}, {1, 1, 1, 1}}}, {MonitorId{1}}},
        {{}, {MonitorId{0}, MonitorId{1}, MonitorId{2}}},
        {{{MonitorId{7}, {}}}, {MonitorId{0}, MonitorId{1}, MonitorId{2}}},
    };
    for (const Case& c : cases) {
        std::vector<MonitorId> stale = stale_overlay_keys(overlays, c.current);
        std::sort(stale.begin(), stale.end());
        EXPECT_EQ(stale, c.stale);
    }
}

TEST_F(ProgramTest, AReloadDuringADragKeepsTheDragAndTheNextHighlightUsesTheNewGrid) {
    boot();
    const Window editor = add_window("Editor", {100, 100, 800, 600});
    win::set_drag_active(true);
    send(win::Event::DragStart{editor});
    send(pointer_at({500, 500}));
    send(right_button(true));
    ASSERT_EQ(overlay(0).state->cells.size(), 72u);

    Config config;
    config.grid = {4, 2};
    config.bindings.resize = {"MOUSE_RBUTTON", "MOUSE_XBUTTON1"};
    config.bindings.move_ = {"KEY_LCONTROL"};
    write_config(config);
    post(Message::Tray{TrayCommand::ReloadConfig});

    EXPECT_EQ(messages().back(), "config reloaded");
    EXPECT_EQ(app().config.grid, (GridSpec{4, 2}));
    EXPECT_EQ(win::trigger_mask(), 1u | 4u);
    EXPECT_FALSE(win::swallow_space());
    EXPECT_TRUE(app().drag.phase.is<DragPhase::Active>());
    EXPECT_EQ(app().last_window, editor);
    EXPECT_EQ(overlay(0).state->cells.size(), 72u);  // nothing is redrawn by the reload itself

    send(pointer_at({1500, 800}));
    EXPECT_EQ(overlay(0).state->cells, grid_cells({4, 2}, {0, 0, 1920, 1040}));
    EXPECT_EQ(overlay(0).state->cols, 4u);

    send(win::Event::DragEnd{});
    EXPECT_EQ(frame(editor), grid_cells({4, 2}, {0, 0, 1920, 1040})[7]);
}

// A 100 % monitor beside a 150 % one: each overlay draws its lines and readout at its own monitor's DPI.
class MixedDpi : public ProgramTest {
  protected:
    MixedDpi()
        : ProgramTest({primary_monitor(), [] {
                           sim::MonitorSpec m = right_monitor();
                           m.dpi = 144;
                           return m;
                       }()}) {}
    float first_width(std::uint32_t monitor) const {
        const auto g = overlay_geometry(*overlay(monitor).state, OverlayStyle{});
        return g.empty() ? 0.0f : std::get<ui::canvas::Stroke>(g.front()).width;
    }
};

TEST_F(MixedDpi, HighlightsAndFlashesCarryTheirMonitorsDpi) {
    boot();
    const Window editor = add_window("Editor", {100, 100, 800, 600});
    win::set_drag_active(true);
    send(win::Event::DragStart{editor});
    send(pointer_at({2400, 500}));
    send(right_button(true));
    EXPECT_EQ(overlay(1).state->dpi, 144u);
    EXPECT_EQ(first_width(1), 1.5f);
    const auto geometry = overlay_geometry(*overlay(1).state, OverlayStyle{});
    ASSERT_TRUE(readout(geometry));
    EXPECT_FLOAT_EQ(readout(geometry)->size, 27.0f);
    send(pointer_at({500, 500}));
    EXPECT_EQ(overlay(0).state->dpi, 96u);
    EXPECT_EQ(first_width(0), 1.0f);
    send(win::Event::DragEnd{});

    desktop.use_virtual_time(true);
    const Effect flash = Effect::Flash{{{100, 100, 800, 600}, {2000, 200, 900, 700}}};
    apply_effects(app(), std::span(&flash, 1));
    EXPECT_EQ(overlay(0).state->dpi, 96u);
    EXPECT_EQ(overlay(1).state->dpi, 144u);
    EXPECT_EQ(first_width(0), 3.0f) << "the flash outline";
    EXPECT_EQ(first_width(1), 4.5f);
}

}  // namespace
}  // namespace lattiro::testing
