#include "app/tray.hpp"

#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "app/logo.hpp"
#include "app/notices.hpp"
#include "log/log.hpp"
#include "win/api.hpp"
#include "win/overlay.hpp"
#include "win/thread.hpp"

#if defined(_WIN32)
#include "ui/win32/tray.hpp"
#else
#include "ui/headless/tray.hpp"
#endif

namespace lattiro {

namespace {

// The identifiers of the three commands, in the order a menu event is compared with them.
struct CommandIds {
    ui::tray::MenuId settings;
    ui::tray::MenuId reload;
    ui::tray::MenuId quit;
};

std::optional<ui::tray::Icon> logo_tray_icon(ui::tray::Facility& facility) {
    const std::optional<DecodedImage> logo = decode_logo();
    if (!logo) return std::nullopt;
    return facility.icon_from_rgba(logo->rgba, logo->width, logo->height);
}

// The menu, the icon and the identifiers; none after the error line when either cannot be built.
std::optional<CommandIds> build_tray(ui::tray::Facility& facility) {
    ui::tray::MenuItem settings = facility.menu_item(std::string(settings_item_text), true);
    ui::tray::MenuItem reload = facility.menu_item(std::string(reload_item_text), true);
    ui::tray::MenuItem quit = facility.menu_item(std::string(quit_item_text), true);
    ui::tray::Separator separator = facility.separator();
    CommandIds ids{settings.id, reload.id, quit.id};

    ui::tray::Menu menu = facility.create_menu();
    const std::vector<ui::tray::MenuEntry> entries{std::move(settings), std::move(reload),
                                                   std::move(separator), std::move(quit)};
    if (const auto error = facility.append_items(menu, entries)) {
        log::error(tray_target, "tray menu: {}", *error);
        return std::nullopt;
    }

    ui::tray::IconBuilder builder;
    builder.with_tooltip(std::string(tray_tooltip)).with_menu(std::move(menu));

    std::optional<ui::tray::Icon> icon = logo_tray_icon(facility);
    if (!icon) {
        log::warn(tray_target, "could not decode the logo; using a placeholder tray icon");
        icon = facility.icon_from_rgba(placeholder_icon_rgba(), placeholder_icon_size, placeholder_icon_size);
        if (!icon) {
            // Only this thread ends: the program runs on without an icon.
            std::fputs("lattiro tray thread stopped: placeholder tray icon\n", stderr);
            std::fflush(stderr);
            return std::nullopt;
        }
    }
    builder.with_icon(*icon);

    if (const auto error = facility.build(builder)) {
        log::error(tray_target, "tray icon: {}", *error);
        return std::nullopt;
    }
    return ids;
}

// The tray thread's icon remover, for the thread that ends the process.
struct PublishedRemover {
    std::mutex mutex;
    std::function<bool(std::chrono::milliseconds)> remove;
};

PublishedRemover& published_remover() {
    static auto* slot = new PublishedRemover();  // outlives every thread
    return *slot;
}

// Logs once when the shell refused the icon and once when it is there after all; the facility goes on
// trying in between.
class IconReport {
  public:
    void update(const ui::tray::IconStatus& status) {
        if (status.state == ui::tray::IconState::Pending && !missing_) {
            missing_ = true;
            log::warn(tray_target, "tray icon not added, trying again: {}",
                      status.error ? status.error->text : std::string("the taskbar refused it"));
        } else if (status.state == ui::tray::IconState::Shown && missing_) {
            missing_ = false;
            log::info(tray_target, "tray icon added");
        }
    }

  private:
    bool missing_ = false;
};

std::optional<TrayCommand> command_for(const ui::tray::MenuId& id, const CommandIds& ids) {
    if (id.value == ids.settings.value) return TrayCommand::OpenSettings;
    if (id.value == ids.reload.value) return TrayCommand::ReloadConfig;
    if (id.value == ids.quit.value) return TrayCommand::Quit;
    return std::nullopt;
}

}  // namespace

std::vector<std::uint8_t> placeholder_icon_rgba() {
    std::vector<std::uint8_t> rgba;
    rgba.reserve(std::size_t{placeholder_icon_size} * placeholder_icon_size * 4);
    for (std::uint32_t i = 0; i < placeholder_icon_size * placeholder_icon_size; ++i)
        rgba.insert(rgba.end(), placeholder_icon_colour.begin(), placeholder_icon_colour.end());
    return rgba;
}

void send_tray_command(const GuiSender& sender, TrayCommand command) {
    (void)sender.send(Message::Tray{command});
}

TrayCallback tray_callback(GuiSender sender) {
    // Shared, so that the callback stays copyable as std::function needs it.
    auto shared = std::make_shared<const GuiSender>(std::move(sender));
    return [shared](TrayCommand command) { send_tray_command(*shared, command); };
}

std::unique_ptr<ui::tray::Facility> platform_tray_facility() {
#if defined(_WIN32)
    return std::make_unique<ui::win32::TrayFacility>();
#else
    return std::make_unique<ui::headless::TrayFacility>();
#endif
}

void spawn_tray(TrayCallback callback) {
    spawn_tray(std::move(callback), platform_tray_facility);
}

void spawn_tray(TrayCallback callback, TrayFacilityFactory make_facility) {
    win::spawn_detached(tray_thread_name, "spawn tray thread",
                        [callback = std::move(callback), make_facility = std::move(make_facility)] {
                            // Made here: the icon's hidden window must belong to the tray thread.
                            std::unique_ptr<ui::tray::Facility> facility = make_facility();
                            if (facility) run_tray(callback, *facility);
                        });
}

bool remove_tray_icon(std::chrono::milliseconds wait) {
    PublishedRemover& slot = published_remover();
    std::function<bool(std::chrono::milliseconds)> remove;
    {
        std::lock_guard lock(slot.mutex);
        remove = std::move(slot.remove);
        slot.remove = nullptr;
    }
    if (!remove) return false;
    if (!remove(wait)) {
        log::warn(tray_target,
                  "the tray thread did not answer; its icon may stay until the pointer passes over it");
        return false;
    }
    log::debug(tray_target, "tray icon removed");
    return true;
}

void run_tray(const TrayCallback& callback, ui::tray::Facility& facility) {
    const std::optional<CommandIds> ids = build_tray(facility);
    if (!ids) return;
    {
        PublishedRemover& slot = published_remover();
        std::lock_guard lock(slot.mutex);
        slot.remove = facility.icon_remover();
    }
    // Every text told the user from now on, and those told before, becomes a balloon from the icon.
    set_user_notice_sink([tell = facility.balloon_teller()](const std::string& text) {
        tell(ui::tray::Balloon{std::string(balloon_title), text, ui::tray::BalloonIcon::Warning});
    });
    IconReport report;
    for (;;) {
        report.update(facility.icon_status());
        win::drain_thread_messages();
        while (std::optional<ui::tray::MenuEvent> event = facility.try_next_event()) {
            if (const std::optional<TrayCommand> command = command_for(event->id, *ids)) callback(*command);
        }
        win::api().Sleep(static_cast<std::uint32_t>(tray_poll_interval.count()));
    }
}

}  // namespace lattiro
