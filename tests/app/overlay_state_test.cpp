// Showing, hiding and replacing what an overlay shows, against overlay windows of the simulated desktop.

#include <gtest/gtest.h>

#include <memory>

#include "app/overlay.hpp"
#include "tests/app/fixture.hpp"

namespace lattiro::testing {
namespace {

class OverlayStateTest : public AppTest {
  protected:
    OverlayStateTest() : AppTest({primary_monitor(), right_monitor()}) {
        for (const win::Monitor& m : app.monitors) {
            sim::WindowSpec spec;
            spec.class_name = u"lattiro overlay";
            spec.frame = {m.work.x, m.work.y, 1, 1};
            spec.borders = {0, 0, 0, 0};
            spec.style = win::ws_popup | win::ws_visible;
            OverlayEntry entry;
            entry.window = desktop->create_window(spec);
            set_state(entry, OverlayState::empty(m.work));
            app.overlays.emplace(m.id, std::move(entry));
        }
        desktop->clear_calls();
    }

    OverlayEntry& overlay(std::uint32_t id) { return app.overlays.at(MonitorId{id}); }
    Rect rect_of(std::uint32_t id) { return desktop->rect(*overlay(id).window); }

    static OverlayState selection(const Rect& area) {
        OverlayState s = OverlayState::empty(area);
        s.kind = SelectionKind::TargetOnly;
        s.cells = {{area.x, area.y, 100, 100}};
        s.target = {area.x, area.y, 100, 100};
        s.cols = 12;
        return s;
    }
    // As a redraw does it.
    static void fill_cache(OverlayEntry& entry) {
        entry.cache.draw({1920, 1040},
                         [&](ui::Size) { return overlay_geometry(*entry.state, OverlayStyle{}); });
        ASSERT_FALSE(entry.cache.is_cleared());
    }
};

TEST_F(OverlayStateTest, ShowingOneMonitorParksTheOtherAndEmptiesItsState) {
    set_state(overlay(0), selection({0, 0, 1920, 1040}));
    show_only(app.overlays, true, MonitorId{0});
    EXPECT_TRUE(overlay(0).visible);
    EXPECT_EQ(rect_of(0), (Rect{0, 0, 1920, 1040}));

    set_state(overlay(1), selection({1920, 0, 1920, 1040}));
    show_only(app.overlays, true, MonitorId{1});
    EXPECT_FALSE(overlay(0).visible);
    EXPECT_EQ(*overlay(0).state, OverlayState::empty({0, 0, 1920, 1040}));
    EXPECT_EQ(rect_of(0), (Rect{0, 0, 1, 1})) << "parked at its area's corner";
    EXPECT_TRUE(overlay(1).visible);
    EXPECT_EQ(rect_of(1), (Rect{1920, 0, 1920, 1040}));
    EXPECT_EQ(*overlay(1).state, selection({1920, 0, 1920, 1040}));

    show_only(app.overlays, false, MonitorId{1});
    EXPECT_FALSE(overlay(1).visible);
    EXPECT_TRUE(overlay(1).state->is_empty());
    EXPECT_EQ(rect_of(1), (Rect{1920, 0, 1, 1}));
}

TEST_F(OverlayStateTest, ShowingTwiceMovesTheWindowOnce) {
    set_visible(overlay(0), true);
    set_visible(overlay(0), true);
    EXPECT_EQ(desktop->count("SetWindowPos"), 1u);
    set_visible(overlay(0), false);
    set_visible(overlay(0), false);
    EXPECT_EQ(desktop->count("SetWindowPos"), 2u);
}

TEST_F(OverlayStateTest, HidingAnEmptyStateMovesTheWindowButKeepsTheCache) {
    OverlayEntry& entry = overlay(0);
    set_visible(entry, true);
    fill_cache(entry);
    set_visible(entry, false);
    EXPECT_FALSE(entry.cache.is_cleared());
    EXPECT_EQ(rect_of(0), (Rect{0, 0, 1, 1}));

    set_state(entry, selection({0, 0, 1920, 1040}));
    EXPECT_TRUE(entry.cache.is_cleared()) << "a new state is drawn afresh";
    set_visible(entry, true);
    fill_cache(entry);
    set_visible(entry, false);
    EXPECT_TRUE(entry.cache.is_cleared());
    EXPECT_TRUE(entry.state->is_empty());
    EXPECT_EQ(entry.state->area, (Rect{0, 0, 1920, 1040}));
}

TEST_F(OverlayStateTest, TheSameStateAgainKeepsTheSharedStateAndTheCache) {
    OverlayEntry& entry = overlay(0);
    set_state(entry, selection({0, 0, 1920, 1040}));
    fill_cache(entry);
    const std::shared_ptr<const OverlayState> shown = entry.state;
    set_state(entry, selection({0, 0, 1920, 1040}));
    EXPECT_EQ(entry.state, shown) << "a pointer that stays in its cell copies nothing";
    EXPECT_FALSE(entry.cache.is_cleared());

    OverlayState moved = selection({0, 0, 1920, 1040});
    moved.target.x += 1;
    set_state(entry, moved);
    EXPECT_NE(entry.state, shown);
    EXPECT_TRUE(entry.cache.is_cleared());
    EXPECT_EQ(*entry.state, moved);
    EXPECT_EQ(*shown, selection({0, 0, 1920, 1040})) << "a view that shares the old state keeps it";
}

TEST_F(OverlayStateTest, AnEntryWithoutItsWindowOnlyRecordsTheFlag) {
    OverlayEntry& entry = overlay(1);
    entry.window.reset();
    set_state(entry, selection({1920, 0, 1920, 1040}));
    set_visible(entry, true);
    EXPECT_TRUE(entry.visible);
    set_visible(entry, false);
    EXPECT_FALSE(entry.visible);
    EXPECT_TRUE(entry.state->is_empty());
    EXPECT_EQ(desktop->count("SetWindowPos"), 0u);
}

TEST_F(OverlayStateTest, ReplacingTheStateKeepsVisibilityAndWindow) {
    OverlayEntry& entry = overlay(0);
    set_visible(entry, true);
    const std::optional<Window> window = entry.window;
    OverlayState flash_only = OverlayState::empty({0, 0, 1920, 1040});
    flash_only.flash = {{10, 10, 50, 50}};
    set_state(entry, flash_only);
    EXPECT_TRUE(entry.visible);
    EXPECT_EQ(entry.window, window);
    EXPECT_EQ(*entry.state, flash_only);
    EXPECT_FALSE(entry.state->is_empty()) << "flash rectangles make a state non-empty";
    EXPECT_EQ(desktop->count("SetWindowPos"), 1u);
}

}  // namespace
}  // namespace lattiro::testing
