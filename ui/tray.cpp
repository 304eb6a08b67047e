#include "ui/tray.hpp"

#include <string>

namespace lattiro::ui::tray {

MenuItem Facility::menu_item(std::string text, bool enabled, std::optional<Accelerator> accelerator) {
    return MenuItem{MenuId{std::to_string(next_id())}, std::move(text), enabled, std::move(accelerator)};
}

Separator Facility::separator() {
    return Separator{MenuId{std::to_string(next_id())}};
}

void IconKeeper::show(Shell& shell) {
    if (status_.state != IconState::NotBuilt) return;
    show_or_retry(shell);
}

void IconKeeper::taskbar_created(Shell& shell) {
    if (status_.state == IconState::NotBuilt || status_.state == IconState::Removed) return;
    // The old taskbar took every icon with it, with its version; a modify would only fail. A restarted
    // shell may sit on a monitor of another DPI.
    maybe_added_ = false;
    shell.refit_icon();
    show_or_retry(shell);
}

void IconKeeper::scale_changed(Shell& shell) {
    if (status_.state == IconState::NotBuilt || status_.state == IconState::Removed) return;
    // While pending, the next try adds the new picture.
    if (!shell.refit_icon() || status_.state != IconState::Shown) return;
    // A modify that fails means the shell lost the icon: it is added again.
    if (!shell.modify()) {
        maybe_added_ = false;
        show_or_retry(shell);
    }
}

void IconKeeper::show_or_retry(Shell& shell) {
    try_show(shell);
    if (status_.state == IconState::Pending) {
        ticks_left_ = retry_ticks;
        run_timer(shell, true);
    }
}

void IconKeeper::retry(Shell& shell) {
    if (status_.state == IconState::Pending) {
        try_show(shell);
        if (ticks_left_ > 0) --ticks_left_;
    }
    if (status_.state != IconState::Pending || ticks_left_ == 0) run_timer(shell, false);
}

void IconKeeper::remove(Shell& shell) {
    waiting_.clear();
    if (status_.state == IconState::Removed) return;
    if (status_.state == IconState::Shown || maybe_added_) shell.remove();
    status_ = IconStatus{IconState::Removed, std::nullopt, false};
    maybe_added_ = false;
    run_timer(shell, false);
}

void IconKeeper::try_show(Shell& shell) {
    if (!(maybe_added_ && shell.modify())) {
        if (std::optional<Error> error = shell.add()) {
            status_ = IconStatus{IconState::Pending, std::move(error), false};
            maybe_added_ = true;
            return;
        }
    }
    maybe_added_ = false;
    // The version goes with every add, and with an add that only the modify confirmed.
    status_ = IconStatus{IconState::Shown, std::nullopt, shell.set_version()};
    run_timer(shell, false);
    show_waiting(shell);
}

void IconKeeper::tell(Shell& shell, Balloon balloon) {
    // An empty text would take a balloon away rather than show one.
    if (status_.state == IconState::Removed || balloon.text.empty()) return;
    balloon.title = fit_utf16_units(balloon.title, balloon_title_units);
    balloon.text = fit_utf16_units(balloon.text, balloon_text_units);
    waiting_.push_back(std::move(balloon));
    if (status_.state == IconState::Shown) show_waiting(shell);
}

void IconKeeper::show_waiting(Shell& shell) {
    // A modify that fails means the shell lost the icon; the rest wait for the icon to be shown again.
    while (!waiting_.empty() && shell.balloon(waiting_.front()))
        waiting_.pop_front();
}

void IconKeeper::run_timer(Shell& shell, bool running) {
    if (timer_running_ == running) return;
    timer_running_ = running;
    shell.retry_timer(running);
}

std::optional<ScreenPoint> menu_point(bool version_4, std::uint32_t notification, std::uint64_t wparam,
                                      ScreenPoint cursor) {
    namespace n = lattiro::ui::tray::notification;
    if (!version_4) {
        if (notification == n::left_button_up || notification == n::right_button_up) return cursor;
        return std::nullopt;
    }
    // The mouse messages come too, before these; opening on both would open the menu twice.
    if (notification != n::select && notification != n::key_select && notification != n::context_menu)
        return std::nullopt;
    // Signed words: a monitor left of or above the primary one has negative coordinates.
    return ScreenPoint{static_cast<std::int16_t>(wparam & 0xFFFFu),
                       static_cast<std::int16_t>((wparam >> 16) & 0xFFFFu)};
}

bool returns_focus(bool item_chosen, bool owner_in_front) {
    return !item_chosen && owner_in_front;
}

std::string fit_utf16_units(std::string_view utf8, std::size_t units) {
    // Counted by lead bytes: a four-byte sequence is a surrogate pair, every other one a single unit.
    const auto units_of = [](unsigned char lead) -> std::size_t {
        if ((lead & 0xC0u) == 0x80u) return 0;
        return lead >= 0xF0u ? 2 : 1;
    };
    if (units == 0) return {};
    std::size_t total = 0;
    for (const char c : utf8)
        total += units_of(static_cast<unsigned char>(c));
    if (total < units) return std::string(utf8);  // the NUL still fits

    static constexpr std::string_view ellipsis = "\u2026";  // one unit
    const std::size_t room = units - 2;               // the ellipsis and the NUL
    std::size_t used = 0;
    std::size_t cut = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const std::size_t u = units_of(static_cast<unsigned char>(utf8[i]));
        if (u == 0) continue;
        if (used + u > room) break;
        used += u;
        cut = i + 1;
        while (cut < utf8.size() && units_of(static_cast<unsigned char>(utf8[cut])) == 0)
            ++cut;
    }
    return std::string(utf8.substr(0, cut)) + std::string(ellipsis);
}

std::uint32_t icon_flags(bool has_icon) {
    return icon_flag::message | icon_flag::tip | icon_flag::show_tip | (has_icon ? icon_flag::icon : 0u);
}

bool rgba_fits(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0 || rgba.size() % 4 != 0) return false;
    const std::size_t pixels = rgba.size() / 4;
    return pixels % width == 0 && pixels / width == height;
}

}  // namespace lattiro::ui::tray
