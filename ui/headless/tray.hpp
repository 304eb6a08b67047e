#pragma once
// The notification-area facility of the headless backend: the icon and its menu kept in memory, with
// controls that stand in for the user, the taskbar and its timer, and failures a test can inject.
//
// The taskbar behaves as the shell's documentation says: while it is not there, every call fails; an add
// can time out after adding the icon, so that a further add fails because the icon exists while a modify
// succeeds; a re-created taskbar has forgotten every icon and its version; the notifications of a click or
// a key depend on whether the icon asked for NOTIFYICON_VERSION_4, and so does the standard tooltip, which a
// version-4 icon shows only with NIF_SHOWTIP; a balloon shows only from an icon the taskbar has; the
// taskbar shows icons at the small-icon size of its DPI, so a picture made for another DPI is scaled and
// blurred, and after a change of the display scale the facility's hidden window hears of it only by the
// messages Windows sends it. The facility keeps its icon there with the same keeper as the system's
// facility.
//
// The facility's own calls belong to the thread that owns it, as on the system; the controls and the
// inspection may come from any thread, so a test can click while the owning thread polls. Balloons handed
// over from other threads reach the owning thread at its next poll for events, as posted messages reach the
// system facility's window when its thread pumps.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "ui/tray.hpp"

namespace lattiro::ui::headless {

class TrayFacility final : public tray::Facility {
  public:
    enum class Button : std::uint8_t { Left, Right, Middle };

    // The notification-area icon as the taskbar shows it.
    struct Shown {
        std::optional<std::string> tooltip;  // none while the shell hides it
        std::vector<tray::MenuEntry> menu;
        std::vector<std::uint8_t> rgba;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        // The side the facility made the picture at for the taskbar, as the last add or modify carried
        // it, and the taskbar's small-icon side now: the icon is sharp only while they are equal.
        std::uint32_t side = 0;
        std::uint32_t slot = 0;
    };

    // What the system sends the facility's hidden window when the display scale changes.
    enum class ScaleNotice : std::uint8_t {
        DpiChanged,     // WM_DPICHANGED: a top-level window of a per-monitor aware thread, on that monitor
        DisplayChange,  // WM_DISPLAYCHANGE, broadcast to top-level windows
        SettingChange,  // WM_SETTINGCHANGE, broadcast to top-level windows
        Nothing,        // none of them reaches the window (a message-only window, say)
    };

    // One Shell_NotifyIconW call and whether it succeeded.
    struct ShellCall {
        enum class Kind : std::uint8_t { Add, Modify, SetVersion, Delete, SetFocus, Balloon };
        Kind kind;
        bool succeeded;
        friend bool operator==(const ShellCall&, const ShellCall&) = default;
    };

    TrayFacility();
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
    std::function<bool(std::chrono::milliseconds)> icon_remover() override;
    std::function<void(tray::Balloon)> balloon_teller() override;

    // -- injected failures: each holds until it is cleared with nullopt --
    void fail_append(std::optional<tray::Error> error);
    // The facility cannot hold an icon at all (its hidden window cannot be made).
    void fail_build(std::optional<tray::Error> error);
    // Refuses icons of this size from now on, as a system that cannot make them would; sizes add up.
    void refuse_icon_size(std::uint32_t width, std::uint32_t height);

    // -- the taskbar --
    // The shell is gone (not started yet at logon, or ended): it shows no icon and every call fails.
    void remove_taskbar();
    // The next `count` adds fail without adding the icon, as a busy taskbar's do.
    void refuse_adds(std::size_t count);
    // The next `count` adds time out: the icon is added, but the call fails.
    void time_out_adds(std::size_t count);
    // The shell (re)started: its taskbar is there and empty, and "TaskbarCreated" reaches the facility's
    // window, which adds the icon again.
    void taskbar_created();
    // A tick of the facility's retry timer; false when the timer is not running.
    bool tick_retry_timer();
    bool retry_timer_running() const;
    // The session ends (WM_ENDSESSION): the facility deletes its icon.
    void end_session();
    // The user changes the scale of the taskbar's monitor to `dpi` (96 is 100 %), and `notice` is what
    // reaches the hidden window.
    void change_scale(std::uint32_t dpi, ScaleNotice notice);
    // The small-icon side at a DPI, as GetSystemMetricsForDpi(SM_CXSMICON) gives it: 16 at 96 DPI.
    static std::uint32_t small_icon_side(std::uint32_t dpi);

    // -- the user --
    // Where the pointer is and where the taskbar shows the icon, in screen coordinates.
    void move_pointer(tray::ScreenPoint at);
    void place_icon(tray::ScreenPoint at);
    // A click on the icon: the shell sends the button's release and, with version 4, NIN_SELECT (left) or
    // WM_CONTEXTMENU (right), each with the pointer as anchor. False when no menu opened.
    bool click(Button button);
    // The icon chosen from the keyboard (Win+B, arrows) and Enter or Space: NIN_KEYSELECT at the icon with
    // version 4; without, the shell sends a right button's messages. False when no menu opened.
    bool select_with_keyboard();
    // The menu key or Shift+F10 on the selected icon: WM_CONTEXTMENU at the icon with version 4.
    bool context_menu_key();
    // Chooses an item of the open menu, which closes. A separator or a disabled item closes the menu
    // without an event. False when no menu was open or it has no such entry.
    bool choose(const tray::MenuId& id);
    // Chooses the entry with this text; false as for choose.
    bool choose_text(std::string_view text);
    // A click on another window closes the open menu without an event; that window is in front.
    void click_elsewhere();
    // Esc closes the open menu without an event; the menu's owner is still in front.
    void press_escape();

    // -- inspection --
    std::optional<Shown> shown() const;
    bool menu_open() const;
    // Where the menu opened last, and how often a menu opened.
    std::optional<tray::ScreenPoint> menu_position() const;
    std::size_t menu_openings() const;
    // How often the icon got into the taskbar by an add: once when built, then once per re-creation.
    std::size_t adds() const;
    // The version the taskbar holds for the icon (0 when none was set or the icon is not there).
    std::uint32_t shell_version() const;
    std::vector<ShellCall> shell_calls() const;
    // The balloons the taskbar showed from the icon, oldest first.
    std::vector<tray::Balloon> balloons() const;
    std::size_t queued_events() const;

  private:
    class TaskbarShell;
    struct Inbox;

    void take_balloons_locked();

    const tray::MenuEntry* open_entry_locked(const tray::MenuId& id) const;
    void choose_locked(const tray::MenuEntry& entry);
    bool notify_locked(std::uint32_t notification, tray::ScreenPoint anchor);
    void close_menu_locked(bool owner_in_front);

    mutable std::mutex mutex_;
    std::uint64_t next_handle_ = 1;
    std::map<std::uint64_t, std::vector<tray::MenuEntry>> menus_;
    struct Pixels {
        std::vector<std::uint8_t> rgba;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
    };
    std::map<std::uint64_t, Pixels> icons_;
    std::optional<tray::Error> append_failure_;
    std::optional<tray::Error> build_failure_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> refused_sizes_;
    std::optional<tray::IconBuilder> built_;
    std::shared_ptr<Inbox> inbox_;

    std::uint32_t fitted_side_ = 0;  // the side of the picture the facility's data holds

    // The taskbar.
    bool taskbar_ = true;
    std::uint32_t taskbar_dpi_ = 96;
    std::uint32_t shown_side_ = 0;  // of the last add or modify that reached the icon
    bool in_taskbar_ = false;
    std::uint32_t version_ = 0;
    std::uint32_t flags_ = 0;  // of the last add or modify that reached the icon
    std::vector<tray::Balloon> balloons_;
    std::size_t refused_adds_ = 0;
    std::size_t timed_out_adds_ = 0;
    std::size_t adds_ = 0;
    bool timer_running_ = false;
    std::vector<ShellCall> calls_;
    tray::ScreenPoint pointer_{};
    tray::ScreenPoint icon_at_{};

    tray::IconKeeper keeper_;
    std::unique_ptr<TaskbarShell> shell_;

    bool menu_open_ = false;
    std::optional<tray::ScreenPoint> menu_at_;
    std::size_t openings_ = 0;
    std::deque<tray::MenuEvent> events_;
};

}  // namespace lattiro::ui::headless
