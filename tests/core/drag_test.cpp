/*
 * Drives DragMachine through scripted and random input sequences, checking the actions each step
 * returns and the phase, pointer and alt flag the machine keeps afterwards. Every step goes
 * through step_on, which passes the monitor views and a layout callback that logs each request in
 * asked and answers a Grid from the fixture's grid field, or a three-zone layout when the
 * alternate flag is set. The tests drive a drag through Begin (armed), a pointer move and
 * TriggerDown (active), which is when Highlight actions appear; Commit or Cancel end it with Place
 * and Hide. The last test checks that LayoutFor calls the callable it was built from, not a copy.
 */
#include "core/drag.hpp"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace lattiro {
namespace {

// Two 1920 × 1040 work areas side by side, with kB starting where kA ends, so x 1920 is the
// boundary that arm_at and the random test use to choose a monitor id.
const MonitorView kA{{0, 0, 1920, 1040}, MonitorId{0}, 96};
const MonitorView kB{{1920, 0, 1920, 1040}, MonitorId{1}, 96};
const Window kWin{596};
// Only the frame's 700 × 500 size shows up in the expected results, as the move-mode targets.
const Rect kFrame{300, 200, 700, 500};

using In = DragInput;

// Two side-by-side monitors; a 12 × 6 grid, and the default zones while the alternate layout is held.
class DragTest : public ::testing::Test {
  protected:
    // step always uses the fixture's own views; step_on lets a test pass other monitors for one
    // step.
    DragActions step(const DragInput& input) { return step_on(views, input); }

    DragActions step_on(const std::vector<MonitorView>& on, const DragInput& input) {
        int calls = 0;
        // The callback reads the grid member when it is called, so a test that assigns grid
        // between steps changes the next layout the machine receives.
        DragActions actions = machine.step(input, on, [&](MonitorId id, bool alt) -> Layout {
            ++calls;
            asked.push_back({id, alt});
            if (alt)
                return Zones{{"thirds", {{0, 0, 0.25f, 1}, {0.25f, 0, 0.5f, 1}, {0.75f, 0, 0.25f, 1}}, 8, 8}};
            return Grid{grid};
        });
        // A step may also ask for no layout at all, for example while idle or armed.
        EXPECT_LE(calls, 1) << "the layout is asked for at most once per step";
        return actions;
    }

    // Armed with kWin and kFrame, the pointer at p.
    void arm_at(Point p) {
        EXPECT_TRUE(step(In::Begin{kWin, kFrame}).empty());
        // The monitor id follows the x coordinate; neither step shows anything, because arming
        // only stores the window, frame and pointer.
        EXPECT_TRUE(step(In::PointerMoved{MonitorId{p.x >= 1920 ? 1u : 0u}, p}).empty());
    }

    // Builds the single expected Highlight, in field order: anchor, cell under the pointer, target
    // rectangle, alt flag and monitor.
    static DragActions highlight(std::optional<CellIndex> anchor, CellIndex cell, Rect target, bool alt,
                                 std::uint32_t monitor) {
        return {Highlight{anchor, cell, target, alt, MonitorId{monitor}}};
    }

    // Returns the active drag's state; if the phase is not active, the EXPECT_NE records a failure
    // and a static default is returned, so the caller's field checks fail without dereferencing
    // null.
    const ActiveDrag& active() const {
        const ActiveDrag* a = machine.phase.get_if<ActiveDrag>();
        EXPECT_NE(a, nullptr);
        static const ActiveDrag none{};
        return a ? *a : none;
    }

    DragMachine machine;
    // Monitor order matters: when the point lies in no work area, the first view is the one
    // chosen.
    std::vector<MonitorView> views{kA, kB};
    GridSpec grid{12, 6};
    // One entry per layout request, as (monitor, alt), so tests can check which monitor and layout
    // were consulted.
    std::vector<std::pair<MonitorId, bool>> asked;
};

const DragActions kHide{DragAction::Hide{}};

// The pointer is recorded even while idle, and neither idle nor armed steps ask for a layout.
TEST_F(DragTest, PointerMovesBeforeActivationOnlyStoreThePoint) {
    EXPECT_TRUE(step(In::PointerMoved{MonitorId{0}, {10, 20}}).empty());
    EXPECT_TRUE(machine.phase.is<DragPhase::Idle>());
    EXPECT_EQ(machine.pointer, (Point{10, 20}));
    EXPECT_TRUE(step(In::Begin{kWin, kFrame}).empty());
    EXPECT_TRUE(step(In::PointerMoved{MonitorId{1}, {2500, 30}}).empty());
    EXPECT_EQ(machine.phase, (DragPhase::Armed{kWin, kFrame}));
    EXPECT_EQ(machine.pointer, (Point{2500, 30}));
    EXPECT_TRUE(asked.empty());
}

// The PointerMoved ids are 7, which has no view, yet the monitor follows the work areas. Worked
// example: (2000, 500) lies in kB, column 80 · 12 / 1920 = 0 and row 500 · 6 / 1040 = 2, so cell
// 24 at y 346 with height 174.
TEST_F(DragTest, ActivationPicksTheMonitorFromTheWorkAreas) {
    struct Case {
        Point pointer;
        std::vector<MonitorView> views;
        std::uint32_t monitor;
        DragActions actions;
    };
    const Case cases[] = {
        {{2000, 500}, {kA, kB}, 1, highlight(std::nullopt, 24, {1920, 346, 160, 174}, false, 1)},
        // Below every work area: the first monitor, on which the point maps to the bottom row.
        {{100, 1060}, {kA, kB}, 0, highlight(std::nullopt, 60, {0, 866, 160, 174}, false, 0)},
        {{100, 1060}, {kB, kA}, 1, highlight(std::nullopt, 60, {1920, 866, 160, 174}, false, 1)},
        // No monitors at all: id 0, and nothing to show.
        {{2000, 500}, {}, 0, {}},
    };
    for (const Case& c : cases) {
        // A fresh machine per case, so no pointer or phase leaks between cases.
        machine = DragMachine{};
        EXPECT_TRUE(step_on(c.views, In::Begin{kWin, kFrame}).empty());
        EXPECT_TRUE(step_on(c.views, In::PointerMoved{MonitorId{7}, c.pointer}).empty());
        EXPECT_EQ(step_on(c.views, In::TriggerDown{DragMode::Resize}), c.actions)
            << fmt::format("{}", c.pointer);
        EXPECT_EQ(active().monitor, MonitorId{c.monitor});
        EXPECT_EQ(active().window, kWin);
        EXPECT_EQ(active().frame, kFrame);
        EXPECT_FALSE(active().move_mode);
    }
}

// The pointer (100, 100) maps to column 0 and row 0, cell 0, which is 160 × 173.
TEST_F(DragTest, ReleasingTheResizeTriggerAnchorsASpan) {
    arm_at({100, 100});
    EXPECT_EQ(step(In::TriggerDown{DragMode::Resize}),
              highlight(std::nullopt, 0, {0, 0, 160, 173}, false, 0));
    // Auto-repeat of the held key changes nothing.
    EXPECT_TRUE(step(In::TriggerDown{DragMode::Resize}).empty());
    EXPECT_EQ(step(In::TriggerUp{DragMode::Resize}), highlight(0, 0, {0, 0, 160, 173}, false, 0));
    // (500, 400) maps to column 3 and row 2, cell 27; the span from anchor 0 reaches x 640 and y
    // 346 + 174 = 520.
    EXPECT_EQ(step(In::PointerMoved{MonitorId{0}, {500, 400}}), highlight(0, 27, {0, 0, 640, 520}, false, 0));
    // Anchored: the selection stays on its monitor, the point maps to that monitor's edge column.
    EXPECT_EQ(step(In::PointerMoved{MonitorId{1}, {2000, 500}}),
              highlight(0, 35, {0, 0, 1920, 520}, false, 0));
    EXPECT_EQ(active().monitor, MonitorId{0});
    // Pressing again drops the anchor; releasing sets a new one.
    EXPECT_EQ(step(In::TriggerDown{DragMode::Resize}),
              highlight(std::nullopt, 35, {1760, 346, 160, 174}, false, 0));
    EXPECT_EQ(step(In::TriggerUp{DragMode::Resize}), highlight(35, 35, {1760, 346, 160, 174}, false, 0));
    // A second release keeps the anchor.
    EXPECT_EQ(step(In::TriggerUp{DragMode::Resize}), highlight(35, 35, {1760, 346, 160, 174}, false, 0));
    // The commit places the last shown target, then hides the selection.
    EXPECT_EQ(step(In::Commit{}),
              (DragActions{DragAction::Place{{1760, 346, 160, 174}, kWin}, DragAction::Hide{}}));
    EXPECT_TRUE(machine.phase.is<DragPhase::Idle>());
}

TEST_F(DragTest, WithoutAnAnchorTheSelectionFollowsThePointersMonitor) {
    arm_at({100, 100});
    step(In::TriggerDown{DragMode::Resize});
    // (2000, 500) on kB is cell 24, and the machine moves the selection to monitor 1.
    EXPECT_EQ(step(In::PointerMoved{MonitorId{1}, {2000, 500}}),
              highlight(std::nullopt, 24, {1920, 346, 160, 174}, false, 1));
    EXPECT_EQ(asked.back(), (std::pair{MonitorId{1}, false}));
}

TEST_F(DragTest, TriggerUpWhileArmedChangesNothing) {
    arm_at({100, 100});
    EXPECT_TRUE(step(In::TriggerUp{DragMode::Resize}).empty());
    EXPECT_TRUE(step(In::TriggerUp{DragMode::Move}).empty());
    EXPECT_EQ(machine.phase, (DragPhase::Armed{kWin, kFrame}));
    // After two ignored releases the machine is still plainly armed, so a press activates it and
    // yields one Highlight.
    EXPECT_TRUE(step(In::TriggerDown{DragMode::Resize}).size() == 1);
}

TEST_F(DragTest, MoveModeKeepsTheFrameSizeInsideTheWorkArea) {
    // (1900, 1030) maps to column 11 and row 5, cell 71 at {1760, 866}. The expected targets match
    // the frame's 700 × 500 size set at the cell's top-left, then pulled inside: x 1920 − 700 =
    // 1220 and y 1040 − 500 = 540.
    arm_at({1900, 1030});
    EXPECT_EQ(step(In::TriggerDown{DragMode::Move}),
              highlight(std::nullopt, 71, {1220, 540, 700, 500}, false, 0));
    EXPECT_TRUE(active().move_mode);
    // Neither trigger changes a move drag: no anchor is ever set.
    EXPECT_TRUE(step(In::TriggerDown{DragMode::Resize}).empty());
    EXPECT_EQ(step(In::TriggerUp{DragMode::Resize}),
              highlight(std::nullopt, 71, {1220, 540, 700, 500}, false, 0));
    // (200, 200) is cell 13 at (160, 173), where 700 × 500 already fits, so it stays put.
    EXPECT_EQ(step(In::PointerMoved{MonitorId{0}, {200, 200}}),
              highlight(std::nullopt, 13, {160, 173, 700, 500}, false, 0));
    EXPECT_FALSE(active().anchor);
    EXPECT_EQ(step(In::Commit{}),
              (DragActions{DragAction::Place{{160, 173, 700, 500}, kWin}, DragAction::Hide{}}));
}

TEST_F(DragTest, AlternateLayoutSwitchesToZonesAndDropsAnOutOfRangeAnchor) {
    arm_at({1900, 1030});
    step(In::TriggerDown{DragMode::Resize});
    EXPECT_EQ(step(In::TriggerUp{DragMode::Resize}), highlight(71, 71, {1760, 866, 160, 174}, false, 0));
    // The grid's anchor 71 lies beyond the three zones: no rectangle, and nothing to place.
    EXPECT_EQ(step(In::AltLayout{true}), highlight(71, 2, {0, 0, 0, 0}, true, 0));
    // The switch re-asks the layout for the same monitor, now with alt set.
    EXPECT_EQ(asked.back(), (std::pair{MonitorId{0}, true}));
    EXPECT_EQ(step(In::Commit{}), kHide);
}

TEST_F(DragTest, AlternateLayoutFollowsTheKeyBothWays) {
    arm_at({500, 400});
    EXPECT_EQ(step(In::TriggerDown{DragMode::Resize}),
              highlight(std::nullopt, 27, {480, 346, 160, 174}, false, 0));
    // (500, 400) lies inside the middle zone {488, 12, 944, 1016}, so the cell is 1 and the target
    // is that zone.
    EXPECT_EQ(step(In::AltLayout{true}), highlight(std::nullopt, 1, {488, 12, 944, 1016}, true, 0));
    EXPECT_EQ(step(In::AltLayout{false}), highlight(std::nullopt, 27, {480, 346, 160, 174}, false, 0));
    EXPECT_EQ(step(In::AltLayout{true}), highlight(std::nullopt, 1, {488, 12, 944, 1016}, true, 0));
    EXPECT_EQ(step(In::Commit{}),
              (DragActions{DragAction::Place{{488, 12, 944, 1016}, kWin}, DragAction::Hide{}}));
}

TEST_F(DragTest, PointerAndAltFlagOutliveADrag) {
    // Setting the flag while idle stores it without producing any output.
    EXPECT_TRUE(step(In::AltLayout{true}).empty());
    EXPECT_TRUE(machine.alt_layout);
    arm_at({500, 400});
    EXPECT_EQ(step(In::TriggerDown{DragMode::Resize}),
              highlight(std::nullopt, 1, {488, 12, 944, 1016}, true, 0));
    step(In::Cancel{});
    EXPECT_TRUE(machine.alt_layout);
    EXPECT_EQ(machine.pointer, (Point{500, 400}));
}

TEST_F(DragTest, CommitAndCancelEndEveryPhase) {
    struct Case {
        const char* what;
        bool activate;
        DragInput end;
        DragActions actions;
    };
    const Case cases[] = {
        {"commit while active", true, In::Commit{},
         DragActions{DragAction::Place{{160, 173, 160, 173}, kWin}, DragAction::Hide{}}},
        {"cancel while active", true, In::Cancel{}, kHide},
        {"commit while armed", false, In::Commit{}, {}},
        {"cancel while armed", false, In::Cancel{}, {}},
    };
    for (const Case& c : cases) {
        machine = DragMachine{};
        arm_at({200, 200});
        if (c.activate) step(In::TriggerDown{DragMode::Resize});
        EXPECT_EQ(step(c.end), c.actions) << c.what;
        EXPECT_TRUE(machine.phase.is<DragPhase::Idle>()) << c.what;
        // Once idle, both are no-ops.
        EXPECT_TRUE(step(In::Commit{}).empty());
        EXPECT_TRUE(step(In::Cancel{}).empty());
        // Pressing the trigger while idle (not armed) shows nothing.
        EXPECT_TRUE(step(In::TriggerDown{DragMode::Resize}).empty());
    }
}

TEST_F(DragTest, CommitPlacesTheStoredCellOnTheCurrentWorkArea) {
    arm_at({2000, 500});
    step(In::TriggerDown{DragMode::Resize});
    // The monitor grew since the last pointer move: the stored cell 24 is placed, not the cell now under
    // the pointer (which would be 12).
    const std::vector<MonitorView> grown{kA, {{1920, 0, 3840, 2160}, MonitorId{1}, 96}};
    EXPECT_EQ(step_on(grown, In::Commit{}),
              (DragActions{DragAction::Place{{1920, 720, 320, 360}, kWin}, DragAction::Hide{}}));
}

TEST_F(DragTest, MissingMonitorOrCellsShortenTheOutput) {
    arm_at({100, 100});
    step(In::TriggerDown{DragMode::Resize});
    // `App` names a monitor that has no view: nothing to show, and a commit only hides.
    EXPECT_TRUE(step(In::PointerMoved{MonitorId{7}, {100, 100}}).empty());
    EXPECT_EQ(active().monitor, MonitorId{7});
    EXPECT_EQ(step(In::Commit{}), kHide);

    // A grid without cells.
    grid = {0, 0};
    arm_at({100, 100});
    // Zero cells: nothing to highlight, yet the drag still becomes active.
    EXPECT_TRUE(step(In::TriggerDown{DragMode::Resize}).empty());
    EXPECT_TRUE(machine.phase.is<ActiveDrag>());
    EXPECT_EQ(step(In::Commit{}), kHide);
}

TEST_F(DragTest, BeginWhileASelectionIsShownHidesItAndRearms) {
    arm_at({100, 100});
    step(In::TriggerDown{DragMode::Resize});
    step(In::TriggerUp{DragMode::Resize});
    // The old drag's end was missed: its selection goes, unplaced.
    EXPECT_EQ(step(In::Begin{Window{7}, {1, 2, 3, 4}}), kHide);
    EXPECT_EQ(machine.phase, (DragPhase::Armed{Window{7}, {1, 2, 3, 4}}));
    // The new drag starts without the old anchor.
    EXPECT_EQ(step(In::TriggerDown{DragMode::Resize}),
              highlight(std::nullopt, 0, {0, 0, 160, 173}, false, 0));
    // kHide[0] is the lone Hide action, reused to build the expected pair.
    EXPECT_EQ(step(In::Commit{}), (DragActions{DragAction::Place{{0, 0, 160, 173}, Window{7}}, kHide[0]}));

    // Armed only, nothing is shown and nothing needs hiding.
    arm_at({100, 100});
    EXPECT_TRUE(step(In::Begin{kWin, kFrame}).empty());
}

// Long random input sequences: after every step, no selection is shown unless the machine is active,
// and only the commit of an active drag places a window.
TEST_F(DragTest, RandomSequencesNeverLeaveASelectionShownOutsideADrag) {
    // mt19937 with a fixed seed makes each run repeat exactly, so a failure is reproduced from its
    // seed and step.
    for (std::uint32_t seed = 1; seed <= 8; ++seed) {
        std::mt19937 random(seed);
        machine = DragMachine{};
        bool shown = false;
        for (int i = 0; i < 4000; ++i) {
            // Taken before the step, because a Commit leaves the machine idle once it has placed
            // the window.
            const bool was_active = machine.phase.is<ActiveDrag>();
            const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
            const DragMode mode = pick(2) == 0 ? DragMode::Resize : DragMode::Move;
            const Point p{pick(3840), pick(1040)};
            const DragInput input = [&]() -> DragInput {
                // Values 6 and 7 fall through to the default branch, so pointer moves make up
                // about three inputs in eight.
                switch (pick(8)) {
                    case 0:
                        // Window ids 1 to 3, so repeated Begins often name the same window.
                        return In::Begin{Window{pick(3) + 1}, kFrame};
                    case 1:
                        return In::Commit{};
                    case 2:
                        return In::Cancel{};
                    case 3:
                        return In::TriggerDown{mode};
                    case 4:
                        return In::TriggerUp{mode};
                    case 5:
                        return In::AltLayout{pick(2) == 0};
                    default:
                        return In::PointerMoved{MonitorId{p.x >= 1920 ? 1u : 0u}, p};
                }
            }();
            const bool commit = std::holds_alternative<In::Commit>(input.value);
            // shown follows the last Highlight or Hide the machine emitted.
            for (const DragAction& action : step(input)) {
                if (action.get_if<Highlight>()) shown = true;
                if (action.get_if<DragAction::Hide>()) shown = false;
                if (action.get_if<DragAction::Place>()) {
                    EXPECT_TRUE(commit && was_active) << "seed " << seed << " step " << i;
                }
            }
            if (!machine.phase.is<ActiveDrag>()) {
                ASSERT_FALSE(shown) << "seed " << seed << " step " << i;
            }
        }
    }
}

// A functor that counts its own calls: the count only moves if the reference is to this object.
struct CountingRule {
    int calls = 0;
    Layout operator()(MonitorId id, bool alt) {
        ++calls;
        // The columns are id + 1 and the rows are 2 with alt, 1 without: monitor 2 with alt gives
        // {3, 2}.
        return Grid{{id.value + 1, alt ? 2u : 1u}};
    }
};

TEST(LayoutFor, RefersToTheCallableWithoutCopyingIt) {
    CountingRule rule;
    const LayoutFor layout_for(rule);
    EXPECT_EQ(layout_for(MonitorId{2}, true), (Layout{Grid{{3, 2}}}));
    EXPECT_EQ(layout_for(MonitorId{0}, false), (Layout{Grid{{1, 1}}}));
    // Both calls are counted on rule itself, which holds only if layout_for refers to it rather
    // than to a copy.
    EXPECT_EQ(rule.calls, 2);
}

}  // namespace
}  // namespace lattiro
