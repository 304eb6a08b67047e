#pragma once
// The notification-area facility on Windows: Shell_NotifyIconW on a hidden top-level window of the owning
// thread, whose messages arrive through that thread's message pump. The icon asks for NOTIFYICON_VERSION_4,
// so that a click or the keyboard (Enter, Space, the menu key) opens the popup menu at the icon's anchor;
// the chosen item is queued as a menu event, and a cancelled menu gives the focus back to the notification
// area. The icon is made at the small-icon size of the taskbar's DPI. While the shell refuses the icon a
// timer of the window tries again; the registered "TaskbarCreated" message, broadcast when the shell
// restarts, adds it again (made anew for that taskbar's DPI); the end of the session deletes it. A change
// of the display scale makes the icon anew at the taskbar's new size and modifies it in place: the
// hidden window hears of it by WM_DPICHANGED when the scale of its own monitor changes (it is top-level,
// and the thread is per-monitor aware through the manifest), and by the broadcast WM_DISPLAYCHANGE or
// WM_SETTINGCHANGE otherwise, as when the taskbar sits on another monitor; each only re-checks the size.
// Balloons told from any thread are shown from the icon once it is in the notification area.
//
// This header stays free of <windows.h>: handles are kept as machine words.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "ui/tray.hpp"

namespace lattiro::ui::win32 {

class TrayFacility final : public tray::Facility {
  public:
    // The icon's number among the hidden window's icons (NOTIFYICONDATAW::uID).
    static constexpr std::uint32_t icon_uid = 1;

    // `taskbar_dpi` gives the DPI the icon is made for; by default the taskbar's (tests bring their own).
    explicit TrayFacility(std::function<std::uint32_t()> taskbar_dpi = {});
    ~TrayFacility() override;
    TrayFacility(const TrayFacility&) = delete;
    TrayFacility& operator=(const TrayFacility&) = delete;

    tray::Menu create_menu() override;
    std::optional<tray::Error> append_items(tray::Menu& menu,
                                            std::span<const tray::MenuEntry> entries) override;
    std::optional<tray::Icon> icon_from_rgba(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                             std::uint32_t height) override;
    std::optional<tray::Error> build(const tray::IconBuilder& builder) override;
    std::optional<tray::MenuEvent> try_next_event() override;
    tray::IconStatus icon_status() const override;
    // Sends the hidden window a request that its thread handles when it next pumps its messages.
    std::function<bool(std::chrono::milliseconds)> icon_remover() override;
    // Posts the hidden window a wake-up; its thread shows the balloon when it next pumps its messages.
    std::function<void(tray::Balloon)> balloon_teller() override;

    // The hidden window's HWND once the icon was built; 0 before.
    std::intptr_t window() const;
    // How often the icon was added: once when built, then once per re-created taskbar.
    std::size_t adds() const;
    // The HICON handed to the shell; 0 before the icon was built or when it has no picture.
    std::intptr_t icon() const;
    // Whether the retry timer runs.
    bool retrying() const;

    struct State;

  private:
    std::unique_ptr<State> state_;
};

}  // namespace lattiro::ui::win32
