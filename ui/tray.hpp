#pragma once
// The notification-area facility: an icon with a tooltip, a popup menu and balloons, owned by the thread
// that builds it. The menu opens when the icon is clicked with the left or the right button, or chosen from
// the keyboard; a chosen item becomes a menu event carrying the item's identifier, which the owner polls
// without waiting. The icon is added again whenever the taskbar is re-created, and again and again while the
// shell refuses it (at logon the taskbar is often not ready yet); it is made again at the taskbar's new size
// when the display scale changes.
//
// Every call runs on the owning thread, except the icon remover's and the balloon teller's. The facility
// keeps every resource it hands out (menus, icons, the notification-area icon) until it is destroyed; the
// values below only refer to them.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

namespace lattiro::ui::tray {

// Assigned by the facility when an entry is created; compared as text.
struct MenuId {
    std::string value;
    friend bool operator==(const MenuId&, const MenuId&) = default;
};

// The key chord shown beside an item's text, for example "Ctrl+Q".
struct Accelerator {
    std::string text;
    friend bool operator==(const Accelerator&, const Accelerator&) = default;
};

struct MenuItem {
    MenuId id;
    std::string text;
    bool enabled = true;
    std::optional<Accelerator> accelerator;
    friend bool operator==(const MenuItem&, const MenuItem&) = default;
};

struct Separator {
    MenuId id;
    friend bool operator==(const Separator&, const Separator&) = default;
};

using MenuEntry = std::variant<MenuItem, Separator>;

// A failure, with a text fit to show to a person.
struct Error {
    std::string text;
    friend bool operator==(const Error&, const Error&) = default;
};

struct Menu {
    std::uint64_t handle = 0;
    std::vector<MenuEntry> entries;  // as appended, top to bottom
    friend bool operator==(const Menu&, const Menu&) = default;
};

struct Icon {
    std::uint64_t handle = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const Icon&, const Icon&) = default;
};

// What a notification-area icon is built from.
struct IconBuilder {
    std::string tooltip;
    std::optional<Menu> menu;
    std::optional<Icon> icon;

    IconBuilder& with_tooltip(std::string text) {
        tooltip = std::move(text);
        return *this;
    }
    IconBuilder& with_menu(Menu m) {
        menu = std::move(m);
        return *this;
    }
    IconBuilder& with_icon(Icon i) {
        icon = std::move(i);
        return *this;
    }
};

struct MenuEvent {
    MenuId id;
    friend bool operator==(const MenuEvent&, const MenuEvent&) = default;
};

// Where the notification-area icon stands with the shell.
enum class IconState : std::uint8_t {
    NotBuilt,  // nothing asked of the shell yet
    Pending,   // the shell refused the icon; the facility keeps trying
    Shown,     // in the notification area
    Removed,   // deleted for good, as the program ends
};

// The balloon's icon beside its title (NIIF_INFO, NIIF_WARNING).
enum class BalloonIcon : std::uint8_t { Info, Warning };

// A notification shown from the icon (NIF_INFO). The facility fits the texts to what the shell holds.
struct Balloon {
    std::string title;
    std::string text;
    BalloonIcon icon = BalloonIcon::Info;
    friend bool operator==(const Balloon&, const Balloon&) = default;
};

// What the shell holds of a balloon, in UTF-16 units with the terminating NUL (szInfoTitle, szInfo).
inline constexpr std::size_t balloon_title_units = 64;
inline constexpr std::size_t balloon_text_units = 256;

// The UTF-8 text cut at a character boundary so that its UTF-16 form, with "…" where it was cut, has at
// most `units` units; the text itself when it fits.
std::string fit_utf16_units(std::string_view utf8, std::size_t units);

// The flags (NOTIFYICONDATAW::uFlags) that every add and modify of the icon carries. With
// NOTIFYICON_VERSION_4 the shell hides the standard tooltip unless NIF_SHOWTIP is among them.
namespace icon_flag {
inline constexpr std::uint32_t message = 0x01;   // NIF_MESSAGE
inline constexpr std::uint32_t icon = 0x02;      // NIF_ICON
inline constexpr std::uint32_t tip = 0x04;       // NIF_TIP
inline constexpr std::uint32_t info = 0x10;      // NIF_INFO
inline constexpr std::uint32_t show_tip = 0x80;  // NIF_SHOWTIP
}  // namespace icon_flag
std::uint32_t icon_flags(bool has_icon);

struct IconStatus {
    IconState state = IconState::NotBuilt;
    std::optional<Error> error;  // why the last add failed, while pending
    bool version_4 = false;      // the shell took NOTIFYICON_VERSION_4 for the icon shown
    friend bool operator==(const IconStatus&, const IconStatus&) = default;
};

// The calls of the notification area (one per Shell_NotifyIconW message) that keep the icon there, and the
// facility's own retry timer.
class Shell {
  public:
    virtual ~Shell() = default;
    // NIM_ADD with everything the icon is built from.
    virtual std::optional<Error> add() = 0;
    // NIM_MODIFY with the same; fails when the shell does not have the icon.
    virtual bool modify() = 0;
    // NIM_SETVERSION with NOTIFYICON_VERSION_4; the shell forgets it with the icon.
    virtual bool set_version() = 0;
    // NIM_DELETE.
    virtual bool remove() = 0;
    // Makes the icon's picture again at the small-icon size of the taskbar's DPI when that size changed;
    // true when it did, and the next add or modify carries the new picture.
    virtual bool refit_icon() = 0;
    // Starts or stops the timer whose every tick calls IconKeeper::retry.
    virtual void retry_timer(bool running) = 0;
    // NIM_MODIFY with the icon's data and NIF_INFO with this balloon, fitted; fails when the shell does not
    // have the icon. The data kept for later adds carries no balloon, so a re-created taskbar shows none.
    virtual bool balloon(const Balloon& balloon) = 0;
};

// Keeps the icon in the notification area, so that a program started before the taskbar, or outliving a
// shell that restarted, keeps its only user interface. NIM_ADD can fail while the taskbar is not ready, and
// can also fail after a time-out although the shell did add the icon (a further add then fails because the
// icon exists), so after a failed add the next try modifies first.
class IconKeeper {
  public:
    static constexpr std::chrono::milliseconds retry_interval{2000};
    // After a failure the timer retries for this long; after that only a re-created taskbar adds the icon.
    static constexpr std::chrono::minutes retry_period{5};
    static constexpr std::uint32_t retry_ticks = static_cast<std::uint32_t>(retry_period / retry_interval);

    // The first add, once the facility has the icon's data.
    void show(Shell& shell);
    // The shell was re-created ("TaskbarCreated") and has forgotten every icon.
    void taskbar_created(Shell& shell);
    // The display scale may have changed (WM_DPICHANGED, WM_DISPLAYCHANGE, WM_SETTINGCHANGE): an icon of
    // the old size would be scaled by the shell and look blurred, so it is made again and modified in
    // place. Nothing when the size stayed.
    void scale_changed(Shell& shell);
    // A tick of the retry timer.
    void retry(Shell& shell);
    // Deletes the icon for good: nothing adds it again.
    void remove(Shell& shell);
    // Shows the balloon at once while the icon is shown; otherwise it waits until the icon is shown, and is
    // then shown once. Balloons are shown in the order they were told.
    void tell(Shell& shell, Balloon balloon);

    const IconStatus& status() const { return status_; }

  private:
    // One try; a refused one starts a new retry period.
    void show_or_retry(Shell& shell);
    void try_show(Shell& shell);
    void run_timer(Shell& shell, bool running);
    void show_waiting(Shell& shell);

    IconStatus status_;
    std::deque<Balloon> waiting_;
    bool maybe_added_ = false;  // a failed add may have added the icon all the same
    bool timer_running_ = false;
    std::uint32_t ticks_left_ = 0;
};

// The notifications of an icon that open its menu, as the shell numbers them (the low word of the callback
// message's lParam). Without NOTIFYICON_VERSION_4 the shell sends only the mouse messages; with it, a
// click sends the mouse messages and then NIN_SELECT or WM_CONTEXTMENU, and the keyboard sends
// NIN_KEYSELECT (Enter, Space) or WM_CONTEXTMENU (the menu key, Shift+F10).
namespace notification {
inline constexpr std::uint32_t context_menu = 0x007B;     // WM_CONTEXTMENU
inline constexpr std::uint32_t left_button_up = 0x0202;   // WM_LBUTTONUP
inline constexpr std::uint32_t right_button_up = 0x0205;  // WM_RBUTTONUP
inline constexpr std::uint32_t select = 0x0400;           // NIN_SELECT
inline constexpr std::uint32_t key_select = 0x0401;       // NIN_KEYSELECT
}  // namespace notification

struct ScreenPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

// Where the menu opens for a notification, none when it does not open. With version 4 the anchor in
// `wparam` (x in the low word, y in the high word, each signed) is where the icon was clicked or, from the
// keyboard, where the icon is; without it only a button's release opens the menu, at the cursor.
std::optional<ScreenPoint> menu_point(bool version_4, std::uint32_t notification, std::uint64_t wparam,
                                      ScreenPoint cursor);

// Whether to give the focus back to the notification area (NIM_SETFOCUS) when the menu closed: after it was
// cancelled (Esc) while its owner is still in front, not when a click on another window took the foreground.
bool returns_focus(bool item_chosen, bool owner_in_front);

class Facility {
  public:
    virtual ~Facility() = default;

    // Each entry gets a fresh identifier.
    MenuItem menu_item(std::string text, bool enabled, std::optional<Accelerator> accelerator = std::nullopt);
    Separator separator();

    virtual Menu create_menu() = 0;
    // Appends the entries in order, all in one call; on failure the menu is left as it was.
    virtual std::optional<Error> append_items(Menu& menu, std::span<const MenuEntry> entries) = 0;
    // Straight RGBA rows, top row first; none when the pixels do not fit the size or the system refuses.
    virtual std::optional<Icon> icon_from_rgba(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                               std::uint32_t height) = 0;
    // Adds the notification-area icon; one per facility. An error only when the facility cannot hold an
    // icon at all: a shell that refuses the icon leaves it pending, and the facility keeps trying.
    virtual std::optional<Error> build(const IconBuilder& builder) = 0;
    // The oldest menu event not yet taken; never waits.
    virtual std::optional<MenuEvent> try_next_event() = 0;
    virtual IconStatus icon_status() const = 0;
    // Callable from any thread: has the owning thread delete the icon for good and waits at most the
    // given time; false when there was no answer. Nothing is removed before build.
    virtual std::function<bool(std::chrono::milliseconds)> icon_remover() = 0;
    // Callable from any thread, never waits: hands the balloon to the owning thread, which shows it from
    // the icon once the icon is in the notification area. Before build a balloon is dropped.
    virtual std::function<void(Balloon)> balloon_teller() = 0;

  protected:
    // Identifiers count up from 1000, so that they never meet the system's own command numbers.
    std::uint32_t next_id() { return next_id_++; }

  private:
    std::uint32_t next_id_ = 1000;
};

// Whether the pixel count matches the size, without a product that could overflow.
bool rgba_fits(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height);

}  // namespace lattiro::ui::tray

template <>
struct fmt::formatter<lattiro::ui::tray::Error> : fmt::formatter<std::string_view> {
    template <class Context>
    auto format(const lattiro::ui::tray::Error& error, Context& ctx) const {
        return fmt::formatter<std::string_view>::format(error.text, ctx);
    }
};
