#pragma once
// The notification-area icon and its menu, on the tray thread "lattiro-tray". The thread owns the icon and
// the menu, pumps its own messages and polls the menu every 50 ms; a chosen command reaches the GUI thread
// only through the tray callback, which sends it into the GUI channel.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "app/channel.hpp"
#include "app/message.hpp"
#include "ui/tray.hpp"

namespace lattiro {

inline constexpr std::string_view tray_target = "lattiro::tray";
inline constexpr std::string_view tray_thread_name = "lattiro-tray";
inline constexpr std::string_view tray_tooltip = "lattiro";
// The title of every balloon; the texts told are what failed, so each shows the warning icon.
inline constexpr std::string_view balloon_title = "lattiro";
inline constexpr std::string_view settings_item_text = "Settings\u2026";
inline constexpr std::string_view reload_item_text = "Reload config";
inline constexpr std::string_view quit_item_text = "Quit lattiro";
inline constexpr std::chrono::milliseconds tray_poll_interval{50};
// How long the ending program waits for the tray thread to delete its icon.
inline constexpr std::chrono::milliseconds tray_remove_wait{2000};

// Shown when the logo cannot be used: 32 x 32 of the default overlay line colour, opaque.
inline constexpr std::uint32_t placeholder_icon_size = 32;
inline constexpr std::array<std::uint8_t, 4> placeholder_icon_colour{0x00, 0xbc, 0xd4, 0xff};
std::vector<std::uint8_t> placeholder_icon_rgba();

using TrayCallback = std::function<void(TrayCommand)>;
using TrayFacilityFactory = std::function<std::unique_ptr<ui::tray::Facility>()>;

// Sends Message::Tray with the command; a closed channel drops it without a report.
void send_tray_command(const GuiSender& sender, TrayCommand command);
// `App`'s tray callback: holds `sender` and passes every command to send_tray_command.
TrayCallback tray_callback(GuiSender sender);

// The system's own facility: the Win32 notification area on Windows, the headless one elsewhere.
std::unique_ptr<ui::tray::Facility> platform_tray_facility();

// Starts the detached thread "lattiro-tray", which makes its facility with `make_facility` and runs
// run_tray. When the thread cannot start the program stops with "spawn tray thread".
void spawn_tray(TrayCallback callback);
void spawn_tray(TrayCallback callback, TrayFacilityFactory make_facility);

// The tray thread's body: builds the menu and the icon, then pumps and polls for the life of the process.
// Once built, every text told the user (app/notices.hpp) becomes a balloon from the icon.
// Returns only when the menu or the icon could not be built. While the shell refuses the icon the
// facility keeps trying; the log says once that it is missing and once that it is there after all.
void run_tray(const TrayCallback& callback, ui::tray::Facility& facility);

// From the thread that ends the process: has the running tray thread delete its icon for good, so that no
// dead icon stays in the notification area, waiting at most `wait`. False when no tray thread holds an
// icon, or it did not answer in time.
bool remove_tray_icon(std::chrono::milliseconds wait = tray_remove_wait);

}  // namespace lattiro
