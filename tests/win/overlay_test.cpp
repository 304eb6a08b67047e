// Overlay window control, the single-instance mutex and the Run value against the simulated desktop.

#include "win/overlay.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "log/log.hpp"
#include "tests/win/sim_fixture.hpp"

namespace lattiro::win {
namespace {

using test::SimTest;

class OverlayTest : public SimTest {
  protected:
    // An overlay as the GUI toolkit opens it on this (the GUI) thread: borderless, not layered here,
    // so only the hit-test answer can let the mouse through.
    Window overlay(Rect area) {
        sim::WindowSpec spec;
        spec.frame = area;
        spec.borders = {0, 0, 0, 0};
        spec.style = ws_popup | ws_visible;
        spec.class_name = u"lattiro-overlay";
        return desk.create_window(spec);
    }
};

TEST_F(OverlayTest, ClickThroughOverlaysAreParkedTopmostAndLetTheMouseThrough) {
    const Window below = app({100, 100, 800, 600});
    const Window o = overlay({0, 0, 1920, 1040});
    EXPECT_EQ(desk.WindowFromPoint({400, 300}), o.value) << "before: the overlay takes the mouse";

    ASSERT_TRUE(make_click_through(o, {0, 0}));
    const auto info = desk.info(o);
    EXPECT_EQ(info->ex_style & 0x080800A0u, 0x080800A0u);
    EXPECT_EQ(info->rect, (Rect{0, 0, 1, 1}));
    EXPECT_EQ(desk.z_order().front(), o) << "topmost";
    EXPECT_EQ(info->subclasses, 1u);

    ASSERT_TRUE(set_overlay_visible(o, true, {0, 0, 1920, 1040}));
    EXPECT_EQ(desk.rect(o), (Rect{0, 0, 1920, 1040}));
    EXPECT_EQ(desk.WindowFromPoint({400, 300}), below.value);
    EXPECT_EQ(desk.GetForegroundWindow(), 0) << "showing it activates nothing";

    // The hit-test answer counts only on this thread; another program clicking through needs the styles.
    const std::uint32_t other = desk.add_process({});
    sim::Desktop::ProcessScope as_other(desk, other);
    EXPECT_EQ(desk.WindowFromPoint({400, 300}), below.value) << "another program sees through it too";
}

TEST_F(OverlayTest, HidingIsParkingAtTheAreasOrigin) {
    const Window a = overlay({1920, 0, 1920, 1040});
    const Window b = overlay({1920, 0, 1920, 1040});
    ASSERT_TRUE(set_overlay_visible(a, false, {1920, 0, 1920, 1040}));
    ASSERT_TRUE(park_overlay(b, {1920, 0}));
    EXPECT_EQ(desk.rect(a), (Rect{1920, 0, 1, 1}));
    EXPECT_EQ(desk.rect(b), desk.rect(a));
    EXPECT_TRUE(desk.info(a)->visible) << "never hidden with ShowWindow";
}

TEST_F(OverlayTest, ASubclassFailureIsLoggedAndTheStylesStillApply) {
    const Window o = overlay({0, 0, 1920, 1040});
    log::Capture capture;
    desk.fail("SetWindowSubclass", WinError::from_win32(error_access_denied));
    ASSERT_TRUE(make_click_through(o, {5, 6}));
    const std::vector<log::Record> expected{
        {log::Level::Error, "lattiro_win::overlay",
         fmt::format("overlay {:#x} could not be made click-through", o.value)}};
    EXPECT_EQ(capture.records(), expected);
    EXPECT_EQ(desk.info(o)->ex_style & 0x080800A0u, 0x080800A0u);
    EXPECT_EQ(desk.rect(o), (Rect{5, 6, 1, 1}));
}

TEST_F(OverlayTest, OneInstancePerSession) {
    const auto first = acquire_single_instance();
    ASSERT_TRUE(first);
    const std::size_t handles = desk.open_handles();
    {
        sim::ProcessSpec spec;
        sim::Desktop::ProcessScope second(desk, desk.add_process(spec));
        EXPECT_EQ(acquire_single_instance(), std::nullopt);
        EXPECT_EQ(desk.open_handles(), handles) << "the second instance closed its handle";
    }
    {
        sim::ProcessSpec spec;
        spec.session = 2;
        sim::Desktop::ProcessScope other_user(desk, desk.add_process(spec));
        EXPECT_TRUE(acquire_single_instance()) << "another session runs its own";
    }
    ASSERT_TRUE(close_handle(*first));
    EXPECT_FALSE(desk.mutex_exists(u"lattiro-single-instance", 1));
    EXPECT_TRUE(acquire_single_instance()) << "free again once the first one closed it";

    desk.fail("CreateMutexW", WinError::from_win32(error_access_denied));
    EXPECT_EQ(acquire_single_instance(), std::nullopt);
}

TEST_F(OverlayTest, StartWithWindowsWritesTheQuotedPathOnceAndDeletesIt) {
    desk.set_module_path(u"C:\\Tools\\App Folder\\app.exe");
    ASSERT_TRUE(set_start_with_windows(true));
    ASSERT_TRUE(set_start_with_windows(true));
    EXPECT_EQ(desk.registry_values(run_key), 1u);
    const auto value = desk.registry_value(run_key, u"lattiro");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->type, reg_sz);
    const std::u16string text = u"\"C:\\Tools\\App Folder\\app.exe\"";
    ASSERT_EQ(value->data.size(), (text.size() + 1) * 2) << "the byte count holds the NUL";
    std::u16string stored(text.size() + 1, u'x');
    std::memcpy(stored.data(), value->data.data(), value->data.size());
    EXPECT_EQ(stored, text + u'\0');

    ASSERT_TRUE(set_start_with_windows(false));
    ASSERT_TRUE(set_start_with_windows(false)) << "switching off twice succeeds";
    EXPECT_EQ(desk.registry_value(run_key, u"lattiro"), std::nullopt);

    desk.fail("GetModuleFileNameW", WinError::from_win32(error_access_denied));
    ASSERT_TRUE(set_start_with_windows(true));
    EXPECT_EQ(desk.registry_string(run_key, u"lattiro"), u"\"\"") << "an unknown path is written empty";

    desk.fail("RegCreateKeyExW", WinError::from_win32(error_access_denied));
    const Status refused = set_start_with_windows(true);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code(), 0x80070005u);
    desk.fail("RegSetValueExW", WinError::from_win32(error_not_enough_memory));
    EXPECT_EQ(set_start_with_windows(true).error(), WinError::from_win32(error_not_enough_memory));
}

TEST_F(OverlayTest, DrainingEmptiesTheThreadsQueueWithoutBlocking) {
    const std::uint32_t self = desk.current_thread();
    for (std::uint32_t i = 0; i < 3; ++i)
        ASSERT_TRUE(desk.PostThreadMessageW(self, wm_user + i, i, 0));
    drain_thread_messages();
    Msg msg;
    EXPECT_FALSE(desk.PeekMessageW(msg, 0, 0, 0, pm_noremove));
    EXPECT_EQ(desk.count("DispatchMessageW"), 3u);
    drain_thread_messages();  // an empty queue returns at once
}

TEST_F(OverlayTest, PerMonitorAwarenessIsSetOnceAndARefusalWarnsOnlyWhenTheProcessIsNotPerMonitor) {
    log::Capture capture;
    desk.fail("SetProcessDpiAwarenessContext", WinError::from_win32(error_invalid_parameter));
    EXPECT_FALSE(enable_per_monitor_dpi());
    ASSERT_TRUE(enable_per_monitor_dpi());
    EXPECT_EQ(desk.dpi_awareness(), dpi_awareness_context_per_monitor_aware_v2);
    // Set once: Windows refuses a second call, and the process is as asked.
    const Status again = enable_per_monitor_dpi();
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), WinError::from_win32(error_access_denied));
    const std::vector<log::Record> expected{
        {log::Level::Warn, "lattiro_win::overlay",
         "per-monitor DPI awareness could not be set: The parameter is incorrect. (0x80070057); the process "
         "is DPI unaware"},
    };
    EXPECT_EQ(capture.records(), expected);
}

// What the manifest declared before start-up calls: Windows then refuses the call with access denied.
TEST(PerMonitorDpi, ADeclaredAwarenessIsRefusedAndWarnedAboutOnlyWhenNotPerMonitor) {
    struct Case {
        DpiContext declared;
        std::vector<std::string> warnings;
    };
    const std::string denied = "per-monitor DPI awareness could not be set: Access is denied. (0x80070005); ";
    const Case cases[] = {
        {dpi_awareness_context_per_monitor_aware_v2, {}},
        {-3, {}},  // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE (v1)
        {-2, {denied + "the process is system DPI aware"}},
        {-1, {denied + "the process is DPI unaware"}},
    };
    for (const Case& c : cases) {
        sim::Desktop desk;
        ApiScope scope{desk};
        ASSERT_TRUE(desk.SetProcessDpiAwarenessContext(c.declared));
        log::Capture capture;
        const Status set = enable_per_monitor_dpi();
        ASSERT_FALSE(set) << c.declared;
        EXPECT_EQ(set.error(), WinError::from_win32(error_access_denied)) << c.declared;
        EXPECT_EQ(desk.dpi_awareness(), c.declared) << "the declared awareness stays";
        std::vector<std::string> warnings;
        for (const log::Record& r : capture.records())
            if (r.level == log::Level::Warn) warnings.push_back(r.message);
        EXPECT_EQ(warnings, c.warnings) << c.declared;
    }
}

TEST_F(OverlayTest, AnAwarenessThatCannotBeReadIsWarnedAbout) {
    log::Capture capture;
    ASSERT_TRUE(desk.SetProcessDpiAwarenessContext(dpi_awareness_context_per_monitor_aware_v2));
    desk.fail("GetProcessDpiAwareness", WinError::from_hresult(e_invalidarg));
    EXPECT_FALSE(enable_per_monitor_dpi());
    ASSERT_EQ(capture.records().size(), 1u);
    EXPECT_EQ(capture.records()[0].message,
              "per-monitor DPI awareness could not be set: Access is denied. (0x80070005); the process is of "
              "unknown DPI awareness");
}

}  // namespace
}  // namespace lattiro::win
