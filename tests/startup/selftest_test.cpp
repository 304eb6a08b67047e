// The self-test on the GUI program over the simulated desktop: the driver thread's three messages at their
// delays (virtual time), the sample selection, and the verdict lines.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/selftest.hpp"
#include "core/layout.hpp"
#include "tests/program/fixture.hpp"

namespace lattiro::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(SelftestRequested, OnlyTheExactSwitchCounts) {
    struct Case {
        std::vector<std::string> arguments;
        bool requested;
    };
    const Case cases[] = {
        {{"--selftest"}, true},
        {{"--config", "x", "--selftest"}, true},
        {{}, false},
        {{"--SelfTest"}, false},
        {{"--selftest=1"}, false},
        {{"--selftest "}, false},
        {{"-selftest"}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(selftest_requested(c.arguments), c.requested)
            << fmt::format("{}", fmt::join(c.arguments, " "));
    }
}

class SelftestTest : public ProgramTest {
  protected:
    explicit SelftestTest(std::vector<sim::MonitorSpec> monitors = {primary_monitor()})
        : ProgramTest(std::move(monitors)) {
        desktop.use_virtual_time(true);
    }
    ~SelftestTest() override { set_program_arguments({}); }

    void boot_with_selftest() {
        set_program_arguments({"--selftest"});
        boot();
        ASSERT_TRUE(desktop.wait_for_sleepers(1));
    }
    // Moves the clock to the driver's next send and runs what it sent.
    void advance(std::chrono::milliseconds step) {
        ASSERT_TRUE(desktop.advance_time(step));
        ASSERT_TRUE(runtime.run_until_idle());
    }
    std::vector<std::string> selftest_lines() const { return messages("lattiro::selftest"); }
    std::vector<log::Record> selftest_records() const {
        std::vector<log::Record> out;
        for (const log::Record& r : capture.records()) {
            if (r.target == "lattiro::selftest") out.push_back(r);
        }
        return out;
    }
};

TEST_F(SelftestTest, ShowsTheSampleSelectionChecksTheForegroundAndEnds) {
    const Window editor = add_window("Editor", {100, 100, 800, 600});
    desktop.activate(editor);
    boot_with_selftest();
    const std::string hex = fmt::format("{:#x}", editor);

    advance(1499ms);
    EXPECT_THAT(selftest_lines(), IsEmpty());
    advance(1ms);
    EXPECT_THAT(selftest_lines(), ElementsAre("selftest: foreground before showing overlay = " + hex));
    EXPECT_EQ(app().selftest_before, editor);
    const OverlayEntry& shown = overlay(0);
    EXPECT_TRUE(shown.visible);
    EXPECT_EQ(shown.state->kind, SelectionKind::CellRange);
    EXPECT_EQ(shown.state->anchor, 13u);
    EXPECT_EQ(shown.state->current, 40u);
    const std::vector<Rect> cells =
        layout_cells(Grid{{12, 6}}, MonitorView{{0, 0, 1920, 1040}, MonitorId{0}, 96});
    EXPECT_EQ(shown.state->target, bounding_box(cells[13], cells[40]));
    EXPECT_EQ(shown.state->cells, cells);
    EXPECT_THAT(readout_text(*shown.state), ::testing::EndsWith("4x3 cells"));

    advance(249ms);
    EXPECT_EQ(selftest_lines().size(), 1u);
    advance(1ms);
    EXPECT_THAT(selftest_lines(),
                ElementsAre("selftest: foreground before showing overlay = " + hex,
                            "selftest: overlay rect = Some(Rect { x: 0, y: 0, w: 1920, h: 1040 })",
                            "selftest: foreground after = " + hex,
                            "selftest: PASS — showing the overlay did not steal foreground"));
    EXPECT_FALSE(runtime.exited());

    advance(5999ms);
    EXPECT_FALSE(runtime.exited());
    advance(1ms);
    EXPECT_TRUE(runtime.exited());
    EXPECT_THAT(messages(), Contains("selftest: finished"));
    EXPECT_FALSE(overlay(0).visible);
}

TEST_F(SelftestTest, AForegroundChangeIsAFailAtErrorAndTheRunStillEnds) {
    const Window editor = add_window("Editor", {100, 100, 800, 600});
    const Window other = add_window("Other", {900, 100, 600, 400});
    desktop.activate(editor);
    boot_with_selftest();
    advance(1500ms);
    desktop.activate(other);
    advance(250ms);

    const std::vector<log::Record> records = selftest_records();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().level, log::Level::Error);
    EXPECT_EQ(records.back().message,
              fmt::format("selftest: FAIL — foreground changed {:#x} -> {:#x}; a drag "
                          "would have died here",
                          editor, other));
    advance(6000ms);
    EXPECT_TRUE(runtime.exited());
}

TEST_F(SelftestTest, NothingInTheForegroundIsZeroBeforeAndAfterAndPasses) {
    boot_with_selftest();
    advance(1500ms);
    advance(250ms);
    EXPECT_THAT(selftest_lines(), Contains("selftest: foreground before showing overlay = 0x0"));
    EXPECT_THAT(selftest_lines(), Contains("selftest: foreground after = 0x0"));
    EXPECT_THAT(selftest_lines(), Contains("selftest: PASS — showing the overlay did not steal foreground"));
}

TEST_F(SelftestTest, WithoutTheSwitchNoDriverRunsAndNothingIsLogged) {
    boot();
    EXPECT_FALSE(desktop.wait_for_sleepers(1, 300ms));
    EXPECT_TRUE(desktop.advance_time(8000ms));
    ASSERT_TRUE(runtime.run_until_idle());
    EXPECT_THAT(selftest_lines(), IsEmpty());
    EXPECT_FALSE(runtime.exited());
}

TEST_F(SelftestTest, AGridTooSmallGivesNoPreviewYetTheOverlayShowsAndTheCheckRuns) {
    Config config;
    config.monitor_grid.emplace("\\\\.\\DISPLAY1", GridSpec{2, 2});
    write_config(config);
    boot_with_selftest();
    EXPECT_EQ(selftest_preview(app(), MonitorId{0}), std::nullopt);
    advance(1500ms);
    EXPECT_TRUE(overlay(0).visible);
    EXPECT_EQ(overlay(0).state->kind, SelectionKind::None);
    advance(250ms);
    EXPECT_THAT(selftest_lines(), Contains("selftest: PASS — showing the overlay did not steal foreground"));
}

TEST_F(SelftestTest, AGridTooLargeToLayOutShowsTheSampleSelectionWithoutItsCells) {
    Config config;
    config.grid = {100000, 100000};
    write_config(config);
    boot_with_selftest();
    advance(1500ms);
    const OverlayEntry& shown = overlay(0);
    EXPECT_TRUE(shown.visible);
    EXPECT_EQ(shown.state->kind, SelectionKind::CellRange);
    EXPECT_EQ(shown.state->anchor, 100001u);
    EXPECT_TRUE(shown.state->cells.empty());
    std::size_t limit_lines = 0;
    for (const std::string& m : messages("lattiro::app"))
        limit_lines += m.find("lattiro lays out") != std::string::npos;
    EXPECT_EQ(limit_lines, 1u);
    advance(250ms);
    EXPECT_THAT(selftest_lines(), Contains("selftest: PASS — showing the overlay did not steal foreground"));
}

class SelftestPortraitTest : public SelftestTest {
  protected:
    SelftestPortraitTest() : SelftestTest({primary_monitor(), portrait_monitor()}) {}
};

TEST_F(SelftestPortraitTest, APortraitMonitorCountsItsSixColumns) {
    boot();
    const std::optional<OverlayState> preview = selftest_preview(app(), MonitorId{1});
    ASSERT_TRUE(preview.has_value());
    EXPECT_EQ(preview->anchor, 7u);
    EXPECT_EQ(preview->current, 22u);
    EXPECT_EQ(preview->cols, 6u);
    EXPECT_EQ(preview->area, (Rect{1920, 0, 1080, 1880}));
    EXPECT_EQ(selftest_preview(app(), MonitorId{2}), std::nullopt);
}

}  // namespace
}  // namespace lattiro::testing
