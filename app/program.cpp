#include "app/program.hpp"

#include <memory>
#include <utility>

#include "app/channel.hpp"
#include "app/config_io.hpp"
#include "app/selftest.hpp"
#include "app/update.hpp"
#include "log/log.hpp"
#include "ui/canvas.hpp"
#include "win/monitor.hpp"
#include "win/thread.hpp"
#include "win/window.hpp"

namespace lattiro {

namespace {

constexpr std::string_view log_target = "lattiro";

// The canvas of one overlay window. The toolkit may redraw after this view's App has moved on, so the
// program holds what it draws from: the entry's state and the style, both shared, since each is replaced
// and never changed in place. The geometry lands in the entry's cache.
ui::Element<Message> overlay_canvas(const OverlayEntry& entry,
                                    const std::shared_ptr<const OverlayStyle>& style) {
    ui::Canvas canvas;
    canvas.width = ui::Length::fill();
    canvas.height = ui::Length::fill();
    OverlayEntry::Drawing& drawing = entry.drawing;
    // A parked overlay's empty state draws nothing, whatever the style: its canvas needs neither a
    // program nor the cache.
    if (entry.state->is_empty()) {
        if (drawing.program) drawing = {};
        return canvas;
    }
    if (drawing.state != entry.state.get() || drawing.style != style.get()) {
        drawing = {entry.state.get(), style.get(),
                   [state = entry.state, style](ui::Size) { return overlay_geometry(*state, *style); }};
    }
    canvas.program = drawing.program;
    canvas.cache = entry.cache.handle();
    return canvas;
}

}  // namespace

Message overlay_ready_message(ui::NativeHandle handle, MonitorId monitor) {
    return Message::OverlayReady{Window{handle}, monitor};
}

Message focus_message(ui::NativeHandle handle) {
    return Message::Focus{Window{handle}};
}

Message close_request_message(ui::WindowId id) {
    return Message::CloseRequested{id};
}

Message wrap_settings_message(SettingsMessage message) {
    return Message::Settings{std::move(message)};
}

ui::WindowSettings overlay_window_settings(const Rect& work) {
    ui::WindowSettings s;
    s.size = {static_cast<float>(work.w), static_cast<float>(work.h)};
    s.position = ui::Position::specific(static_cast<float>(work.x), static_cast<float>(work.y));
    s.min_size = std::nullopt;
    s.max_size = std::nullopt;
    s.visible = true;
    s.resizable = false;
    s.closeable = true;
    s.minimizable = true;
    s.decorations = false;
    s.transparent = true;
    s.blur = false;
    s.maximized = false;
    s.fullscreen = false;
    s.level = ui::Level::AlwaysOnTop;
    s.icon = std::nullopt;
    s.exit_on_close_request = false;
    s.show_in_taskbar = false;
    s.drag_and_drop = false;
    s.undecorated_shadow = false;
    s.corner_preference = ui::CornerPreference::Default;
    return s;
}

ui::WindowSettings settings_window_settings(std::optional<ui::Icon> icon) {
    ui::WindowSettings s;
    s.size = {620.0f, 680.0f};
    s.position = ui::Position::system_default();
    // Small enough for any monitor, large enough that the button row stays whole below the scrolling
    // area, which takes whatever height a smaller window loses.
    s.min_size = settings_window_min_size;
    s.max_size = std::nullopt;
    s.visible = true;
    s.resizable = true;
    s.closeable = true;
    s.minimizable = true;
    s.decorations = true;
    s.transparent = false;
    s.blur = false;
    s.maximized = false;
    s.fullscreen = false;
    s.level = ui::Level::Normal;
    s.icon = std::move(icon);
    s.exit_on_close_request = false;
    s.show_in_taskbar = true;
    s.drag_and_drop = true;
    s.undecorated_shadow = false;
    s.corner_preference = ui::CornerPreference::Default;
    return s;
}

OpenedOverlay open_overlay(MonitorId id, const Rect& work) {
    auto [window_id, task] = Task::open_window(overlay_window_settings(work));
    task.append(Task::native_handle(
        window_id, [id](ui::NativeHandle handle) { return overlay_ready_message(handle, id); }));
    OverlayEntry entry;
    entry.window = std::nullopt;
    entry.state = std::make_shared<const OverlayState>(OverlayState::empty(work));
    entry.window_id = window_id;
    entry.visible = false;
    return {std::move(entry), std::move(task)};
}

Booted boot_app() {
    Booted booted;
    App& app = booted.app;
    app.config = load_config(LoadNotice::LogOnly);  // start-up's load has told the user already
    app.monitors = win::enumerate_monitors();
    app.restore_foreground = win::foreground_root();

    for (const win::Monitor& monitor : app.monitors) {
        OpenedOverlay opened = open_overlay(monitor.id, monitor.work);
        app.overlays.insert_or_assign(monitor.id, std::move(opened.entry));
        booted.task.append(std::move(opened.task));
    }
    log::info(log_target, "{} overlay window(s) created", app.overlays.size());
    if (selftest_requested()) win::spawn_detached("", "failed to spawn thread", selftest_driver);
    return booted;
}

ui::Element<Message> view(const App& app, const std::shared_ptr<const OverlayStyle>& style, ui::WindowId id) {
    if (app.settings && app.settings->first == id) {
        return ui::map<Message>(app.settings->second.view(), wrap_settings_message);
    }
    for (const auto& [monitor, entry] : app.overlays) {
        if (entry.window_id == id) return overlay_canvas(entry, style);
    }
    // A window whose record was dropped and which is not closed yet.
    return ui::Text{};
}

std::string title(const App& app, ui::WindowId id) {
    if (app.settings && app.settings->first == id) return std::string(settings_title);
    return std::string(default_title);
}

ui::Subscription<Message> subscription(const App&) {
    return ui::Subscription<Message>::batch({
        ui::Subscription<Message>::from_receiver("lattiro::event_stream", event_stream),
        ui::Subscription<Message>::close_requests(close_request_message),
    });
}

Task GuiProgram::boot() {
    Booted booted = boot_app();
    app_ = std::move(booted.app);
    share_style();
    return std::move(booted.task);
}

Task GuiProgram::update(Message message) {
    Task task = lattiro::update(app_, std::move(message));
    share_style();
    return task;
}

void GuiProgram::share_style() {
    if (*style_ != app_.config.overlay) style_ = std::make_shared<const OverlayStyle>(app_.config.overlay);
}

}  // namespace lattiro
