#include "ui/headless/tray.hpp"

#include <algorithm>

namespace lattiro::ui::headless {

tray::Menu TrayFacility::create_menu() {
    std::lock_guard lock(mutex_);
    const std::uint64_t handle = next_handle_++;
    menus_[handle] = {};
    return tray::Menu{handle, {}};
}

std::optional<tray::Error> TrayFacility::append_items(tray::Menu& menu, std::span<const tray::MenuEntry> entries) {
    std::lock_guard lock(mutex_);
    if (append_failure_) return append_failure_;
    const auto it = menus_.find(menu.handle);
    if (it == menus_.end()) return tray::Error{"not a menu of this facility"};
    it->second.insert(it->second.end(), entries.begin(), entries.end());
    menu.entries = it->second;
    return std::nullopt;
}

std::optional<tray::Icon> TrayFacility::icon_from_rgba(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                                       std::uint32_t height) {
    std::lock_guard lock(mutex_);
    if (!tray::rgba_fits(rgba, width, height)) return std::nullopt;
    if (std::find(refused_sizes_.begin(), refused_sizes_.end(), std::pair{width, height}) != refused_sizes_.end())
        return std::nullopt;
    const std::uint64_t handle = next_handle_++;
    icons_[handle] = Pixels{{rgba.begin(), rgba.end()}, width, height};
    return tray::Icon{handle, width, height};
}

std::optional<tray::Error> TrayFacility::build(const tray::IconBuilder& builder) {
    std::lock_guard lock(mutex_);
    if (build_failure_) return build_failure_;
    if (built_) return tray::Error{"the notification-area icon already exists"};
    if (builder.menu && !menus_.contains(builder.menu->handle)) return tray::Error{"not a menu of this facility"};
    if (builder.icon && !icons_.contains(builder.icon->handle)) return tray::Error{"not an icon of this facility"};
    built_ = builder;
    ++adds_;
    return std::nullopt;
}

std::optional<tray::MenuEvent> TrayFacility::try_next_event() {
    std::lock_guard lock(mutex_);
    if (events_.empty()) return std::nullopt;
    tray::MenuEvent event = std::move(events_.front());
    events_.pop_front();
    return event;
}

void TrayFacility::fail_append(std::optional<tray::Error> error) {
    std::lock_guard lock(mutex_);
    append_failure_ = std::move(error);
}

void TrayFacility::fail_build(std::optional<tray::Error> error) {
    std::lock_guard lock(mutex_);
    build_failure_ = std::move(error);
}

void TrayFacility::refuse_icon_size(std::uint32_t width, std::uint32_t height) {
    std::lock_guard lock(mutex_);
    refused_sizes_.emplace_back(width, height);
}

bool TrayFacility::click(Button button) {
    std::lock_guard lock(mutex_);
    if (!built_ || button == Button::Middle) return false;
    // A menu built without entries, or none at all, shows nothing.
    if (!built_->menu || menus_[built_->menu->handle].empty()) return false;
    menu_open_ = true;
    return true;
}

const tray::MenuEntry* TrayFacility::open_entry_locked(const tray::MenuId& id) const {
    if (!menu_open_ || !built_ || !built_->menu) return nullptr;
    const auto& entries = menus_.at(built_->menu->handle);
    const auto it = std::find_if(entries.begin(), entries.end(), [&](const tray::MenuEntry& e) {
        return std::visit([&](const auto& v) { return v.id == id; }, e);
    });
    return it == entries.end() ? nullptr : &*it;
}

void TrayFacility::choose_locked(const tray::MenuEntry& entry) {
    menu_open_ = false;
    if (const auto* item = std::get_if<tray::MenuItem>(&entry); item && item->enabled)
        events_.push_back(tray::MenuEvent{item->id});
}

bool TrayFacility::choose(const tray::MenuId& id) {
    std::lock_guard lock(mutex_);
    const tray::MenuEntry* entry = open_entry_locked(id);
    if (!entry) return false;
    choose_locked(*entry);
    return true;
}

bool TrayFacility::choose_text(std::string_view text) {
    std::lock_guard lock(mutex_);
    if (!menu_open_ || !built_ || !built_->menu) return false;
    for (const tray::MenuEntry& entry : menus_.at(built_->menu->handle)) {
        const auto* item = std::get_if<tray::MenuItem>(&entry);
        if (item && item->text == text) {
            choose_locked(entry);
            return true;
        }
    }
    return false;
}

void TrayFacility::click_elsewhere() {
    std::lock_guard lock(mutex_);
    menu_open_ = false;
}

void TrayFacility::taskbar_created() {
    std::lock_guard lock(mutex_);
    menu_open_ = false;
    if (built_) ++adds_;
}

std::optional<TrayFacility::Shown> TrayFacility::shown() const {
    std::lock_guard lock(mutex_);
    if (!built_) return std::nullopt;
    Shown s;
    s.tooltip = built_->tooltip;
    if (built_->menu) s.menu = menus_.at(built_->menu->handle);
    if (built_->icon) {
        const Pixels& p = icons_.at(built_->icon->handle);
        s.rgba = p.rgba;
        s.width = p.width;
        s.height = p.height;
    }
    return s;
}

bool TrayFacility::menu_open() const {
    std::lock_guard lock(mutex_);
    return menu_open_;
}

std::size_t TrayFacility::adds() const {
    std::lock_guard lock(mutex_);
    return adds_;
}

std::size_t TrayFacility::queued_events() const {
    std::lock_guard lock(mutex_);
    return events_.size();
}

}  // namespace lattiro::ui::headless
