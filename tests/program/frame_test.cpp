// Boot, view, title, subscription and the GUI channel.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <variant>

#include "app/channel.hpp"
#include "app/logo.hpp"
#include "app/program.hpp"
#include "app/update.hpp"
#include "tests/program/fixture.hpp"
#include "ui/layout.hpp"
#include "win/overlay.hpp"

namespace lattiro::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class TwoMonitors : public ProgramTest {
  protected:
    TwoMonitors() : ProgramTest({primary_monitor(), right_monitor()}) {}
};

class NoMonitor : public ProgramTest {
  protected:
    NoMonitor() : ProgramTest({}) {}
};

TEST_F(TwoMonitors, BootOpensOneClickThroughOverlayPerMonitor) {
    boot();

    ASSERT_EQ(app().overlays.size(), 2u);
    EXPECT_EQ(runtime.windows().size(), 2u);
    const Rect works[] = {{0, 0, 1920, 1040}, {1920, 0, 1920, 1040}};
    for (std::uint32_t m = 0; m < 2; ++m) {
        SCOPED_TRACE(m);
        const OverlayEntry& entry = overlay(m);
        const ui::WindowSettings* settings = runtime.settings(entry.window_id);
        ASSERT_NE(settings, nullptr);
        EXPECT_EQ(*settings, overlay_window_settings(works[m]));
        EXPECT_EQ(settings->position, ui::Position::specific(static_cast<float>(works[m].x), 0.0f));
        EXPECT_FALSE(settings->decorations);
        EXPECT_TRUE(settings->transparent);
        EXPECT_EQ(settings->level, ui::Level::AlwaysOnTop);
        EXPECT_FALSE(settings->show_in_taskbar);
        EXPECT_FALSE(settings->exit_on_close_request);

        // Its OverlayReady carried this monitor's id: the entry knows the window the toolkit opened for it.
        ASSERT_TRUE(entry.window.has_value());
        EXPECT_EQ(entry.window->value, runtime.native_handle(entry.window_id));
        EXPECT_FALSE(entry.visible);
        EXPECT_TRUE(entry.state->is_empty());
        EXPECT_EQ(entry.state->area, works[m]);

        const sim::WindowInfo window = overlay_window(m);
        EXPECT_EQ(window.ex_style & win::overlay_ex_styles, win::overlay_ex_styles);
        EXPECT_EQ(window.rect, (Rect{works[m].x, works[m].y, 1, 1}));
        EXPECT_EQ(runtime.title(entry.window_id), "lattiro");
    }

    const auto lines = messages();
    EXPECT_THAT(lines, ::testing::Contains("2 overlay window(s) created"));
    EXPECT_THAT(lines, ::testing::Contains(
                           "overlay for MonitorId(0) ready over Rect { x: 0, y: 0, w: 1920, h: 1040 }"));
    EXPECT_THAT(lines, ::testing::Contains(
                           "overlay for MonitorId(1) ready over Rect { x: 1920, y: 0, w: 1920, h: 1040 }"));
    EXPECT_EQ(runtime.stream_starts("lattiro::event_stream"), 1u);
}

TEST_F(NoMonitor, BootOpensNothingAndNeverGivesTheForegroundBack) {
    const Window editor = add_window("Editor", {100, 100, 800, 600});
    desktop.activate(editor);

    boot();

    EXPECT_THAT(runtime.windows(), IsEmpty());
    EXPECT_THAT(messages(), ::testing::Contains("0 overlay window(s) created"));
    EXPECT_EQ(app().restore_foreground, editor);
}

TEST_F(TwoMonitors, ForegroundReturnsOnlyWhenTheLastOverlayReportsAndOnlyOnce) {
    const Window editor = add_window("Editor", {100, 100, 800, 600});
    const Window other = add_window("Other", {300, 300, 400, 300});
    desktop.activate(editor);
    desktop.set_foreground_lock(false);

    Booted booted = boot_app();
    App& a = booted.app;
    EXPECT_EQ(a.restore_foreground, editor);

    // The boot task opens each overlay and then asks for its handle, which names the overlay's monitor.
    const auto& actions = booted.task.actions();
    ASSERT_EQ(actions.size(), 4u);
    std::vector<Window> windows;
    for (std::uint32_t m = 0; m < 2; ++m) {
        const auto* open = std::get_if<ui::action::OpenWindow<Message>>(&actions[2 * m]);
        const auto* handle = std::get_if<ui::action::NativeHandleOf<Message>>(&actions[2 * m + 1]);
        ASSERT_NE(open, nullptr);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(handle->id, open->id);
        const Window window = desktop.create_window(sim::WindowSpec{});
        windows.push_back(window);
        const Message ready = handle->then(window.value);
        const auto* payload = ready.get_if<Message::OverlayReady>();
        ASSERT_NE(payload, nullptr);
        EXPECT_EQ(payload->window, window);
        EXPECT_EQ(payload->monitor, MonitorId{m});
    }

    desktop.activate(other);
    update(a, Message::OverlayReady{windows[0], MonitorId{0}});
    EXPECT_EQ(desktop.GetForegroundWindow(), other.value);
    EXPECT_EQ(a.restore_foreground, editor);

    update(a, Message::OverlayReady{windows[1], MonitorId{1}});
    EXPECT_EQ(desktop.GetForegroundWindow(), editor.value);
    EXPECT_EQ(a.restore_foreground, std::nullopt);

    desktop.activate(other);
    update(a, Message::OverlayReady{windows[1], MonitorId{1}});
    EXPECT_EQ(desktop.GetForegroundWindow(), other.value);

    // A monitor without an entry is ignored.
    update(a, Message::OverlayReady{windows[0], MonitorId{7}});
    EXPECT_FALSE(a.overlays.contains(MonitorId{7}));
}

TEST_F(ProgramTest, TheForegroundReturnsOverAnOverlayButNotOverLattirosOwnWindowOpenedMeanwhile) {
    // The user chose Settings… from the tray before the overlay reported: its window must stay in front.
    for (const bool settings_in_front : {true, false}) {
        SCOPED_TRACE(settings_in_front ? "the settings window in front" : "the overlay in front");
        const Window editor = add_window("Editor", {100, 100, 800, 600});
        desktop.activate(editor);
        desktop.set_foreground_lock(false);
        Booted booted = boot_app();
        App& a = booted.app;
        ASSERT_EQ(booted.task.actions().size(), 2u);
        const auto* handle = std::get_if<ui::action::NativeHandleOf<Message>>(&booted.task.actions()[1]);
        ASSERT_NE(handle, nullptr);
        const Window overlay = desktop.create_window(sim::WindowSpec{});
        const Window settings = desktop.create_window(sim::WindowSpec{});
        desktop.activate(settings_in_front ? settings : overlay);

        update(a, handle->then(overlay.value));
        EXPECT_EQ(desktop.GetForegroundWindow(), settings_in_front ? settings.value : editor.value);
        EXPECT_EQ(a.restore_foreground, std::nullopt) << "once, and never later";
    }
}

TEST_F(ProgramTest, SettingsOpenedTwiceGivesOneWindowBroughtToTheFront) {
    boot();
    const Window editor = add_window("Editor", {100, 100, 800, 600});
    desktop.activate(editor);

    post(Message::Tray{TrayCommand::OpenSettings});
    ASSERT_TRUE(app().settings.has_value());
    const ui::WindowId id = app().settings->first;
    ASSERT_TRUE(runtime.is_open(id));
    EXPECT_EQ(*runtime.settings(id), settings_window_settings(logo_window_icon()));
    EXPECT_EQ(runtime.settings(id)->size, (ui::Size{620.0f, 680.0f}));
    EXPECT_EQ(runtime.title(id), "lattiro — settings");
    const auto native = runtime.native_handle(id);
    ASSERT_TRUE(native.has_value());
    EXPECT_EQ(desktop.GetForegroundWindow(), *native);
    EXPECT_EQ(runtime.windows().size(), 2u);

    desktop.activate(editor);
    post(Message::Tray{TrayCommand::OpenSettings});
    EXPECT_EQ(app().settings->first, id);
    EXPECT_EQ(runtime.windows().size(), 2u);
    EXPECT_EQ(desktop.GetForegroundWindow(), *native);

    // The settings window shows its form.
    const auto view = runtime.view(id);
    EXPECT_EQ(view.kind(), ui::WidgetKind::Container);
    EXPECT_TRUE(ui::find_button(view, "Save").has_value());
    // An overlay's view is still its canvas while the settings window is open.
    EXPECT_EQ(runtime.view(overlay(0).window_id).kind(), ui::WidgetKind::Canvas);
    EXPECT_EQ(runtime.title(overlay(0).window_id), "lattiro");
}

// A window cut down to fit a small monitor, or made smaller by the user, stops at its minimum size: there
// the button row is still whole below the scrolling area, which keeps a few lines in view.
TEST_F(ProgramTest, AtItsLeastSizeTheSettingsWindowKeepsItsButtonRowWhole) {
    boot();
    post(Message::Tray{TrayCommand::OpenSettings});
    const ui::WindowId id = app().settings->first;
    const std::optional<ui::Size> least = runtime.settings(id)->min_size;
    ASSERT_TRUE(least.has_value());
    EXPECT_LT(least->w, 620.0f);
    EXPECT_LT(least->h, 680.0f);

    const ui::LayoutNode tree = ui::layout(runtime.view(id), *least);
    const ui::RectF viewport = ui::node_at(tree, {0, 0})->rect;
    const ui::RectF row = ui::node_at(tree, {0, 1})->rect;
    EXPECT_GE(viewport.h, 4 * 16.0f);
    EXPECT_GE(row.y, viewport.y + viewport.h);
    EXPECT_LE(row.y + row.h, least->h - 18);
    float right = 0;
    for (std::size_t button : {0u, 1u, 4u}) {
        SCOPED_TRACE(button);
        const ui::RectF b = ui::node_at(tree, {0, 1, button})->rect;
        EXPECT_GT(b.w, 0.0f);
        EXPECT_GE(b.x, std::max(18.0f, right));
        EXPECT_LE(b.x + b.w, least->w - 18);
        EXPECT_GE(b.y, row.y);
        EXPECT_LE(b.y + b.h, row.y + row.h);
        right = b.x + b.w;
    }
}

TEST_F(ProgramTest, CloseRequestsCloseOnlyTheSettingsWindow) {
    boot();
    post(Message::Tray{TrayCommand::OpenSettings});
    const ui::WindowId settings = app().settings->first;
    const ui::WindowId overlay_id = overlay(0).window_id;

    ASSERT_TRUE(runtime.request_close(overlay_id));
    ASSERT_TRUE(runtime.run_until_idle());
    EXPECT_TRUE(runtime.is_open(overlay_id));
    EXPECT_TRUE(app().settings.has_value());

    ASSERT_TRUE(runtime.request_close(settings));
    ASSERT_TRUE(runtime.run_until_idle());
    EXPECT_FALSE(runtime.is_open(settings));
    EXPECT_FALSE(app().settings.has_value());
    EXPECT_FALSE(runtime.exited());
    EXPECT_TRUE(runtime.is_open(overlay_id));

    // Opening it again works as the first time.
    post(Message::Tray{TrayCommand::OpenSettings});
    ASSERT_TRUE(app().settings.has_value());
    EXPECT_NE(app().settings->first, settings);
    EXPECT_TRUE(runtime.is_open(app().settings->first));
}

TEST_F(ProgramTest, ADroppedFormLeavesAnEmptyUntitledWindowUntilItCloses) {
    boot();
    post(Message::Tray{TrayCommand::OpenSettings});
    const ui::WindowId id = app().settings->first;
    app().settings.reset();

    const auto element = program.view(id);
    const auto* text = element.as<ui::Text>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->content, "");
    EXPECT_EQ(title(app(), id), "lattiro");
}

TEST_F(ProgramTest, QuitLogsAndEndsTheRun) {
    boot();
    post(Message::Tray{TrayCommand::Quit});
    EXPECT_TRUE(runtime.exited());
    EXPECT_THAT(runtime.windows(), IsEmpty());
    EXPECT_EQ(messages().back(), "quitting");
}

TEST_F(ProgramTest, FocusGivesTheWindowTheForeground) {
    boot();
    const Window editor = add_window("Editor", {100, 100, 800, 600});
    const Window other = add_window("Other", {300, 300, 400, 300});
    desktop.activate(editor);
    post(Message::Focus{other});
    EXPECT_EQ(desktop.GetForegroundWindow(), other.value);
}

TEST(GuiChannel, TheInputSinkWrapsEventsInOrderAndItsOnceFormDropsItsEnd) {
    auto [tx, rx] = gui_channel();
    SendInputEvent sink(tx);
    win::EventSink copy = send_input_event(tx);
    { GuiSender dropped = std::move(tx); }

    copy(win::Event::Hotkey{1});
    sink(win::Event::DragEnd{});
    std::move(sink).call_once(win::Event::Hotkey{3});

    EXPECT_EQ(rx.try_recv(), Message(Message::Event{win::Event::Hotkey{1}}));
    EXPECT_EQ(rx.try_recv(), Message(Message::Event{win::Event::DragEnd{}}));
    EXPECT_EQ(rx.try_recv(), Message(Message::Event{win::Event::Hotkey{3}}));
    EXPECT_FALSE(rx.disconnected());  // the sink form still holds its end
    { win::EventSink gone = std::move(copy); }
    EXPECT_TRUE(rx.disconnected());
}

TEST(GuiChannel, TheFirstGuiSenderStays) {
    reset_channel_slots();
    auto [first, first_rx] = gui_channel();
    auto [second, second_rx] = gui_channel();
    EXPECT_EQ(gui_sender(), nullptr);
    send_through_gui_sender(Message::FlashDone{});  // nothing to send through yet

    EXPECT_TRUE(set_gui_sender(first));
    EXPECT_FALSE(set_gui_sender(second));
    send_through_gui_sender(Message::FlashDone{});

    EXPECT_EQ(first_rx.try_recv(), Message(Message::FlashDone{}));
    EXPECT_EQ(first_rx.try_recv(), std::nullopt);
    EXPECT_EQ(second_rx.try_recv(), std::nullopt);
    reset_channel_slots();
}

void start_the_stream_twice() {
    reset_channel_slots();
    auto channel = gui_channel();
    park_receiver(std::move(channel.second));
    GuiReceiver taken = event_stream();
    (void)event_stream();
}

TEST(GuiChannelDeathTest, ASecondStartOfTheStreamStopsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(start_the_stream_twice(), ::testing::ExitedWithCode(101),
                "lattiro stopped: subscription started twice");
}

TEST(GuiChannel, TheStreamHandsOutTheParkedReceiver) {
    reset_channel_slots();
    auto [tx, rx] = gui_channel();
    park_receiver(std::move(rx));
    GuiReceiver taken = event_stream();
    ASSERT_TRUE(tx.send(Message::Tray{TrayCommand::ReloadConfig}));
    EXPECT_EQ(taken.try_recv(), Message(Message::Tray{TrayCommand::ReloadConfig}));
}

}  // namespace
}  // namespace lattiro::testing
