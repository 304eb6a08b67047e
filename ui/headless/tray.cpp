#include "ui/headless/tray.hpp"

#include <algorithm>

namespace lattiro::ui::headless {

namespace {

namespace n = tray::notification;
using Kind = TrayFacility::ShellCall::Kind;

// x in the low word, y in the high word, as the shell packs an anchor into wParam.
std::uint64_t anchor_word(tray::ScreenPoint at) {
    return std::uint64_t{static_cast<std::uint16_t>(at.x)} | std::uint64_t{static_cast<std::uint16_t>(at.y)}
                                                                 << 16;
}

}  // namespace

// Balloons on their way from other threads to the owning one.
struct TrayFacility::Inbox {
    std::mutex mutex;
    std::deque<tray::Balloon> balloons;
};

// The taskbar's side of each call, made while the facility's lock is held.
class TrayFacility::TaskbarShell final : public tray::Shell {
  public:
    explicit TaskbarShell(TrayFacility& f) : f_(f) {}

    std::optional<tray::Error> add() override {
        std::optional<tray::Error> error;
        if (!f_.taskbar_) {
            error = tray::Error{"the taskbar is not there"};
        } else if (f_.in_taskbar_) {
            error = tray::Error{"the icon is there already"};
        } else if (f_.refused_adds_ > 0) {
            --f_.refused_adds_;
            error = tray::Error{"the taskbar did not answer"};
        } else {
            f_.in_taskbar_ = true;
            f_.flags_ = flags();
            f_.shown_side_ = f_.fitted_side_;
            ++f_.adds_;
            if (f_.timed_out_adds_ > 0) {
                --f_.timed_out_adds_;
                error = tray::Error{"the taskbar did not answer in time"};
            }
        }
        f_.calls_.push_back({Kind::Add, !error});
        return error;
    }
    bool modify() override {
        const bool ok = f_.taskbar_ && f_.in_taskbar_;
        if (ok) {
            f_.flags_ = flags();
            f_.shown_side_ = f_.fitted_side_;
        }
        return record(Kind::Modify, ok);
    }
    // As the system's facility: the picture is made again when the taskbar's small-icon size changed.
    bool refit_icon() override {
        if (!f_.built_ || !f_.built_->icon) return false;
        const std::uint32_t side = small_icon_side(f_.taskbar_dpi_);
        if (side == f_.fitted_side_) return false;
        f_.fitted_side_ = side;
        return true;
    }
    bool set_version() override {
        const bool ok = f_.taskbar_ && f_.in_taskbar_;
        if (ok) f_.version_ = 4;
        return record(Kind::SetVersion, ok);
    }
    bool remove() override {
        const bool ok = f_.taskbar_ && f_.in_taskbar_;
        f_.in_taskbar_ = false;
        f_.version_ = 0;
        return record(Kind::Delete, ok);
    }
    void retry_timer(bool running) override { f_.timer_running_ = running; }
    bool balloon(const tray::Balloon& balloon) override {
        const bool ok = f_.taskbar_ && f_.in_taskbar_;
        if (ok) {
            f_.flags_ = flags();
            f_.balloons_.push_back(balloon);
        }
        return record(Kind::Balloon, ok);
    }
    bool set_focus() { return record(Kind::SetFocus, f_.taskbar_ && f_.in_taskbar_); }

  private:
    // What the system facility sends with the icon's data.
    std::uint32_t flags() const { return tray::icon_flags(f_.built_ && f_.built_->icon); }
    bool record(Kind kind, bool ok) {
        f_.calls_.push_back({kind, ok});
        return ok;
    }
    TrayFacility& f_;
};

TrayFacility::TrayFacility()
    : inbox_(std::make_shared<Inbox>()), shell_(std::make_unique<TaskbarShell>(*this)) {}

TrayFacility::~TrayFacility() = default;

tray::Menu TrayFacility::create_menu() {
    std::lock_guard lock(mutex_);
    const std::uint64_t handle = next_handle_++;
    menus_[handle] = {};
    return tray::Menu{handle, {}};
}

std::optional<tray::Error> TrayFacility::append_items(tray::Menu& menu,
                                                      std::span<const tray::MenuEntry> entries) {
    std::lock_guard lock(mutex_);
    if (append_failure_) return append_failure_;
    const auto it = menus_.find(menu.handle);
    if (it == menus_.end()) return tray::Error{"not a menu of this facility"};
    it->second.insert(it->second.end(), entries.begin(), entries.end());
    menu.entries = it->second;
    return std::nullopt;
}

std::optional<tray::Icon> TrayFacility::icon_from_rgba(std::span<const std::uint8_t> rgba,
                                                       std::uint32_t width, std::uint32_t height) {
    std::lock_guard lock(mutex_);
    if (!tray::rgba_fits(rgba, width, height)) return std::nullopt;
    if (std::find(refused_sizes_.begin(), refused_sizes_.end(), std::pair{width, height}) !=
        refused_sizes_.end())
        return std::nullopt;
    const std::uint64_t handle = next_handle_++;
    icons_[handle] = Pixels{{rgba.begin(), rgba.end()}, width, height};
    return tray::Icon{handle, width, height};
}

std::optional<tray::Error> TrayFacility::build(const tray::IconBuilder& builder) {
    std::lock_guard lock(mutex_);
    if (build_failure_) return build_failure_;
    if (built_) return tray::Error{"the notification-area icon already exists"};
    if (builder.menu && !menus_.contains(builder.menu->handle))
        return tray::Error{"not a menu of this facility"};
    if (builder.icon && !icons_.contains(builder.icon->handle))
        return tray::Error{"not an icon of this facility"};
    built_ = builder;
    if (builder.icon) fitted_side_ = small_icon_side(taskbar_dpi_);
    keeper_.show(*shell_);
    return std::nullopt;
}

std::optional<tray::MenuEvent> TrayFacility::try_next_event() {
    std::lock_guard lock(mutex_);
    take_balloons_locked();
    if (events_.empty()) return std::nullopt;
    tray::MenuEvent event = std::move(events_.front());
    events_.pop_front();
    return event;
}

tray::IconStatus TrayFacility::icon_status() const {
    std::lock_guard lock(mutex_);
    return keeper_.status();
}

std::function<bool(std::chrono::milliseconds)> TrayFacility::icon_remover() {
    // The facility's lock stands in for the owning thread's message loop.
    return [this](std::chrono::milliseconds) {
        std::lock_guard lock(mutex_);
        menu_open_ = false;
        keeper_.remove(*shell_);
        return true;
    };
}

std::function<void(tray::Balloon)> TrayFacility::balloon_teller() {
    std::shared_ptr<Inbox> inbox = inbox_;
    return [inbox](tray::Balloon balloon) {
        std::lock_guard lock(inbox->mutex);
        inbox->balloons.push_back(std::move(balloon));
    };
}

void TrayFacility::take_balloons_locked() {
    std::deque<tray::Balloon> told;
    {
        std::lock_guard lock(inbox_->mutex);
        told.swap(inbox_->balloons);
    }
    // Dropped before build, as the system facility has no window to post them to then.
    if (!built_) return;
    for (tray::Balloon& balloon : told)
        keeper_.tell(*shell_, std::move(balloon));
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

void TrayFacility::remove_taskbar() {
    std::lock_guard lock(mutex_);
    taskbar_ = false;
    in_taskbar_ = false;
    version_ = 0;
    menu_open_ = false;
}

void TrayFacility::refuse_adds(std::size_t count) {
    std::lock_guard lock(mutex_);
    refused_adds_ = count;
}

void TrayFacility::time_out_adds(std::size_t count) {
    std::lock_guard lock(mutex_);
    timed_out_adds_ = count;
}

void TrayFacility::taskbar_created() {
    std::lock_guard lock(mutex_);
    taskbar_ = true;
    in_taskbar_ = false;
    version_ = 0;
    menu_open_ = false;
    keeper_.taskbar_created(*shell_);
}

bool TrayFacility::tick_retry_timer() {
    std::lock_guard lock(mutex_);
    if (!timer_running_) return false;
    keeper_.retry(*shell_);
    return true;
}

bool TrayFacility::retry_timer_running() const {
    std::lock_guard lock(mutex_);
    return timer_running_;
}

void TrayFacility::end_session() {
    std::lock_guard lock(mutex_);
    menu_open_ = false;
    keeper_.remove(*shell_);
}

std::uint32_t TrayFacility::small_icon_side(std::uint32_t dpi) {
    return (16 * dpi + 48) / 96;
}

void TrayFacility::change_scale(std::uint32_t dpi, ScaleNotice notice) {
    std::lock_guard lock(mutex_);
    taskbar_dpi_ = dpi;
    if (notice != ScaleNotice::Nothing) keeper_.scale_changed(*shell_);
}

void TrayFacility::move_pointer(tray::ScreenPoint at) {
    std::lock_guard lock(mutex_);
    pointer_ = at;
}

void TrayFacility::place_icon(tray::ScreenPoint at) {
    std::lock_guard lock(mutex_);
    icon_at_ = at;
}

bool TrayFacility::notify_locked(std::uint32_t notification, tray::ScreenPoint anchor) {
    // A menu built without entries, or none at all, shows nothing.
    if (!built_ || !built_->menu || menus_[built_->menu->handle].empty()) return false;
    const std::optional<tray::ScreenPoint> at =
        tray::menu_point(version_ == 4, notification, anchor_word(anchor), pointer_);
    if (!at) return false;
    menu_open_ = true;
    menu_at_ = at;
    ++openings_;
    return true;
}

bool TrayFacility::click(Button button) {
    std::lock_guard lock(mutex_);
    if (!in_taskbar_) return false;
    static constexpr std::uint32_t middle_button_up = 0x0208;
    const std::uint32_t up = button == Button::Left    ? n::left_button_up
                             : button == Button::Right ? n::right_button_up
                                                       : middle_button_up;
    bool opened = notify_locked(up, pointer_);
    if (version_ == 4 && button != Button::Middle)
        opened = notify_locked(button == Button::Left ? n::select : n::context_menu, pointer_) || opened;
    return opened;
}

bool TrayFacility::select_with_keyboard() {
    std::lock_guard lock(mutex_);
    if (!in_taskbar_) return false;
    return version_ == 4 ? notify_locked(n::key_select, icon_at_)
                         : notify_locked(n::right_button_up, icon_at_);
}

bool TrayFacility::context_menu_key() {
    std::lock_guard lock(mutex_);
    if (!in_taskbar_) return false;
    return version_ == 4 ? notify_locked(n::context_menu, icon_at_)
                         : notify_locked(n::right_button_up, icon_at_);
}

const tray::MenuEntry* TrayFacility::open_entry_locked(const tray::MenuId& id) const {
    if (!menu_open_ || !built_ || !built_->menu) return nullptr;
    const auto& entries = menus_.at(built_->menu->handle);
    const auto it = std::find_if(entries.begin(), entries.end(), [&](const tray::MenuEntry& e) {
        return std::visit([&](const auto& v) { return v.id == id; }, e);
    });
    return it == entries.end() ? nullptr : &*it;
}

void TrayFacility::close_menu_locked(bool owner_in_front) {
    if (!menu_open_) return;
    menu_open_ = false;
    if (tray::returns_focus(false, owner_in_front)) shell_->set_focus();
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
    close_menu_locked(false);
}

void TrayFacility::press_escape() {
    std::lock_guard lock(mutex_);
    close_menu_locked(true);
}

std::optional<TrayFacility::Shown> TrayFacility::shown() const {
    std::lock_guard lock(mutex_);
    if (!built_ || !in_taskbar_) return std::nullopt;
    Shown s;
    const bool tip = (flags_ & tray::icon_flag::tip) != 0;
    if (tip && (version_ != 4 || (flags_ & tray::icon_flag::show_tip) != 0)) s.tooltip = built_->tooltip;
    if (built_->menu) s.menu = menus_.at(built_->menu->handle);
    if (built_->icon) {
        const Pixels& p = icons_.at(built_->icon->handle);
        s.rgba = p.rgba;
        s.width = p.width;
        s.height = p.height;
        s.side = shown_side_;
        s.slot = small_icon_side(taskbar_dpi_);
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

std::optional<tray::ScreenPoint> TrayFacility::menu_position() const {
    std::lock_guard lock(mutex_);
    return menu_at_;
}

std::size_t TrayFacility::menu_openings() const {
    std::lock_guard lock(mutex_);
    return openings_;
}

std::uint32_t TrayFacility::shell_version() const {
    std::lock_guard lock(mutex_);
    return version_;
}

std::vector<TrayFacility::ShellCall> TrayFacility::shell_calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<tray::Balloon> TrayFacility::balloons() const {
    std::lock_guard lock(mutex_);
    return balloons_;
}

std::size_t TrayFacility::queued_events() const {
    std::lock_guard lock(mutex_);
    return events_.size();
}

}  // namespace lattiro::ui::headless
