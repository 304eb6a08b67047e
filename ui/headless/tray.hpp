#pragma once
// The notification-area facility of the headless backend: the icon and its menu kept in memory, with
// controls that stand in for the user's clicks and the taskbar, and failures a test can inject.
//
// The facility's own calls belong to the thread that owns it, as on the system; the controls and the
// inspection may come from any thread, so a test can click while the owning thread polls.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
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
        std::string tooltip;
        std::vector<tray::MenuEntry> menu;
        std::vector<std::uint8_t> rgba;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
    };

    tray::Menu create_menu() override;
    std::optional<tray::Error> append_items(tray::Menu& menu, std::span<const tray::MenuEntry> entries) override;
    std::optional<tray::Icon> icon_from_rgba(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                             std::uint32_t height) override;
    std::optional<tray::Error> build(const tray::IconBuilder& builder) override;
    std::optional<tray::MenuEvent> try_next_event() override;

    // -- injected failures: each holds until it is cleared with nullopt or false --
    void fail_append(std::optional<tray::Error> error);
    void fail_build(std::optional<tray::Error> error);
    // Refuses icons of this size from now on, as a system that cannot make them would; sizes add up.
    void refuse_icon_size(std::uint32_t width, std::uint32_t height);

    // -- the user and the taskbar --
    // Opens the menu for the left or right button when the icon is shown; the middle button does nothing.
    // False when no menu opened.
    bool click(Button button);
    // Chooses an item of the open menu, which closes. A separator or a disabled item closes the menu
    // without an event. False when no menu was open or it has no such entry.
    bool choose(const tray::MenuId& id);
    // Chooses the entry with this text; false as for choose.
    bool choose_text(std::string_view text);
    // A click outside the open menu closes it without an event.
    void click_elsewhere();
    // The shell restarted: its icons are gone until their owners add them again, which this facility
    // does at once, as its hidden window does on the system's "TaskbarCreated" message.
    void taskbar_created();

    // -- inspection --
    std::optional<Shown> shown() const;
    bool menu_open() const;
    // How often the icon was added to the taskbar: once when built, then once per re-creation.
    std::size_t adds() const;
    std::size_t queued_events() const;

  private:
    const tray::MenuEntry* open_entry_locked(const tray::MenuId& id) const;
    void choose_locked(const tray::MenuEntry& entry);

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
    bool menu_open_ = false;
    std::size_t adds_ = 0;
    std::deque<tray::MenuEvent> events_;
};

}  // namespace lattiro::ui::headless
