#pragma once
// The notification-area facility: an icon with a tooltip and a popup menu, owned by the thread that builds
// it. The menu opens when the icon is clicked with the left or the right button; a chosen item becomes a
// menu event carrying the item's identifier, which the owner polls without waiting. The icon is added again
// whenever the taskbar is re-created.
//
// Every call runs on the owning thread. The facility keeps every resource it hands out (menus, icons, the
// notification-area icon) until it is destroyed; the values below only refer to them.

#include <cstdint>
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
    // Adds the notification-area icon; one per facility.
    virtual std::optional<Error> build(const IconBuilder& builder) = 0;
    // The oldest menu event not yet taken; never waits.
    virtual std::optional<MenuEvent> try_next_event() = 0;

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
