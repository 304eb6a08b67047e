#include "app/settings.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>
#include <type_traits>

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/config_io.hpp"
#include "app/config_read.hpp"
#include "app/settings_view.hpp"
#include "core/layout.hpp"
#include "core/text.hpp"
#include "log/log.hpp"
#include "win/overlay.hpp"
#include "win/utf16.hpp"

namespace lattiro {

namespace {

constexpr std::string_view log_target = "lattiro::settings";

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool all_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), is_digit);
}

// Digits of no sign, read in 64 bits; none past `limit`. No more than ten digits reach the conversion.
std::optional<std::uint64_t> read_magnitude(std::string_view digits, std::uint64_t limit) {
    if (!all_digits(digits)) return std::nullopt;
    const std::size_t first = std::min(digits.find_first_not_of('0'), digits.size());
    digits.remove_prefix(first);
    if (digits.size() > 10) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : digits)
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > limit) return std::nullopt;
    return value;
}

// Digits with an optional point and fraction (at least one digit in all), then an optional exponent.
bool is_decimal_form(std::string_view text) {
    std::size_t i = 0;
    std::size_t digits = 0;
    auto skip_digits = [&] {
        std::size_t n = 0;
        while (i < text.size() && is_digit(text[i])) {
            ++i;
            ++n;
        }
        return n;
    };
    digits += skip_digits();
    if (i < text.size() && text[i] == '.') {
        ++i;
        digits += skip_digits();
    }
    if (digits == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        if (skip_digits() == 0) return false;
    }
    return i == text.size();
}

// For a decimal form the float range cannot hold: whether it is too large (else it is too small). Such a
// number is at least 1e38 or at most 1e-45, so the decimal position of its first non-zero digit decides.
bool beyond_float_range(std::string_view text) {
    const std::size_t e = text.find_first_of("eE");
    const std::string_view mantissa = text.substr(0, e);
    long long exponent = 0;
    if (e != std::string_view::npos) {
        std::string_view digits = text.substr(e + 1);
        const bool negative = digits.front() == '-';
        if (digits.front() == '+' || digits.front() == '-') digits.remove_prefix(1);
        for (char c : digits)
            exponent = std::min<long long>(exponent * 10 + (c - '0'), 1'000'000'000);
        if (negative) exponent = -exponent;
    }
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    const std::string_view whole = mantissa.substr(0, point);
    long long magnitude = 0;
    if (const std::size_t first = whole.find_first_not_of('0'); first != std::string_view::npos) {
        magnitude = static_cast<long long>(whole.size() - first);
    } else {
        const std::string_view fraction = mantissa.substr(std::min(point + 1, mantissa.size()));
        magnitude = -static_cast<long long>(std::min(fraction.find_first_not_of('0'), fraction.size()));
    }
    return magnitude + exponent > 0;
}

// The value a zone field takes from a percentage: a fraction within 0 and 1, a size above 0.01. NaN
// passes both bounds of a position; a size must be above 0.01, which NaN is not.
float zone_fraction(float percent, ZoneField field) {
    float t = percent / 100.0f;
    if (t < 0.0f) t = 0.0f;
    if (t > 1.0f) t = 1.0f;
    if ((field == ZoneField::W || field == ZoneField::H) && !(t > 0.01f)) t = 0.01f;
    return t;
}

float& zone_value(NormRect& zone, ZoneField field) {
    switch (field) {
        case ZoneField::X:
            return zone.x;
        case ZoneField::Y:
            return zone.y;
        case ZoneField::W:
            return zone.w;
        case ZoneField::H:
            break;
    }
    return zone.h;
}

float& band_weight(Bands& bands, BandColumn column) {
    switch (column) {
        case BandColumn::Left:
            return bands.left;
        case BandColumn::Centre:
            return bands.center;
        case BandColumn::Right:
            break;
    }
    return bands.right;
}

// The slots are the first rows of `chord_bindings`, in its order.
static_assert(chord_bindings[static_cast<std::size_t>(BindingSlot::Swap)].key == "swap" &&
              chord_bindings[static_cast<std::size_t>(BindingSlot::BandLeft)].key == "band_left" &&
              chord_bindings[static_cast<std::size_t>(BindingSlot::BandCenter)].key == "band_center" &&
              chord_bindings[static_cast<std::size_t>(BindingSlot::BandRight)].key == "band_right" &&
              chord_bindings[static_cast<std::size_t>(BindingSlot::Fullscreen)].key == "fullscreen" &&
              chord_bindings[static_cast<std::size_t>(BindingSlot::Panic)].key == "panic");

std::string& chord(Bindings& bindings, BindingSlot slot) {
    return bindings.*chord_bindings[static_cast<std::size_t>(slot)].member;
}

// A text typed into an input of a signed value kept within [lo, hi].
void read_clamped(std::string& text, std::int32_t& target, const std::string& typed, std::int32_t lo,
                  std::int32_t hi) {
    text = typed;
    if (const std::optional<std::int32_t> v = read_signed(typed)) target = std::clamp(*v, lo, hi);
}

// A text typed into a grid size input; 1 to 64 is stored.
void read_grid_size(std::string& text, std::uint32_t& target, const std::string& typed) {
    text = typed;
    if (const std::optional<std::uint32_t> v = read_unsigned(typed); v && *v >= 1 && *v <= 64) target = *v;
}

std::string join_ignore(const std::vector<std::string>& names) {
    return fmt::format("{}", fmt::join(names, ", "));
}

}  // namespace

std::optional<std::uint32_t> read_unsigned(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    const std::optional<std::uint64_t> v = read_magnitude(text, std::numeric_limits<std::uint32_t>::max());
    if (!v) return std::nullopt;
    return static_cast<std::uint32_t>(*v);
}

std::optional<std::int32_t> read_signed(std::string_view text) {
    const bool negative = text.starts_with('-');
    if (negative || text.starts_with('+')) text.remove_prefix(1);
    const std::uint64_t limit = negative ? std::uint64_t{1} << 31 : (std::uint64_t{1} << 31) - 1;
    const std::optional<std::uint64_t> v = read_magnitude(text, limit);
    if (!v) return std::nullopt;
    const auto wide = static_cast<std::int64_t>(*v);
    return static_cast<std::int32_t>(negative ? -wide : wide);
}

std::optional<float> read_decimal(std::string_view text) {
    text = trim_white_space(text);
    const bool negative = text.starts_with('-');
    if (negative || text.starts_with('+')) text.remove_prefix(1);
    float value = 0;
    if (equals_ascii_ignoring_case(text, "inf") || equals_ascii_ignoring_case(text, "infinity")) {
        value = std::numeric_limits<float>::infinity();
    } else if (equals_ascii_ignoring_case(text, "nan")) {
        value = std::numeric_limits<float>::quiet_NaN();
    } else {
        if (!is_decimal_form(text)) return std::nullopt;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (ec == std::errc::result_out_of_range) {
            // The nearest float of a number past the range is infinity, of one below it zero.
            value = beyond_float_range(text) ? std::numeric_limits<float>::infinity() : 0.0f;
        } else if (ec != std::errc() || end != text.data() + text.size()) {
            return std::nullopt;
        }
    }
    return negative ? -value : value;
}

std::vector<std::string> parse_ignore_list(std::string_view text) {
    std::vector<std::string> names;
    while (true) {
        const std::size_t comma = text.find(',');
        const std::string_view piece = trim_white_space(text.substr(0, comma));
        if (!piece.empty()) names.push_back(ascii_lower(piece));
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return names;
}

SettingsForm SettingsForm::from_config(const Config& config) {
    SettingsForm form;
    form.working = clone_config(config);
    form.cols_text = fmt::format("{}", config.grid.cols);
    form.rows_text = fmt::format("{}", config.grid.rows);
    form.zone_gap_text = fmt::format("{}", config.zones.gap);
    form.zone_margin_text = fmt::format("{}", config.zones.margin);
    form.ignore_text = join_ignore(config.ignore);
    form.band_margin_text = fmt::format("{}", config.bands.margin);
    form.band_gap_text = fmt::format("{}", config.bands.gap);
    form.two_column_max_width_text = fmt::format("{}", config.bands.two_column_max_width);
    return form;
}

void SettingsForm::apply(const SettingsMessage& message) {
    using M = SettingsMessage;
    std::visit(
        [this](const auto& m) {
            using T = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<T, M::GridCols>) {
                read_grid_size(cols_text, working.grid.cols, m.text);
            } else if constexpr (std::is_same_v<T, M::GridRows>) {
                read_grid_size(rows_text, working.grid.rows, m.text);
            } else if constexpr (std::is_same_v<T, M::Opacity>) {
                // The slider keeps the value within its range.
                working.overlay.opacity = m.value;
            } else if constexpr (std::is_same_v<T, M::LineColour>) {
                // An unreadable colour draws in the default one; nothing is checked here.
                working.overlay.line = m.text;
            } else if constexpr (std::is_same_v<T, M::FillColour>) {
                working.overlay.fill = m.text;
            } else if constexpr (std::is_same_v<T, M::ShowReadout>) {
                working.overlay.show_readout = m.on;
            } else if constexpr (std::is_same_v<T, M::BandMargin>) {
                read_clamped(band_margin_text, working.bands.margin, m.text, 0, 400);
            } else if constexpr (std::is_same_v<T, M::BandGap>) {
                read_clamped(band_gap_text, working.bands.gap, m.text, 0, 400);
            } else if constexpr (std::is_same_v<T, M::TwoColumnMaxWidth>) {
                read_clamped(two_column_max_width_text, working.bands.two_column_max_width, m.text, 0, 20000);
            } else if constexpr (std::is_same_v<T, M::BandWidth>) {
                // No upper bound; "nan", zero and negatives are refused by the comparison.
                if (const std::optional<float> v = read_decimal(m.text); v && *v > 0.0f)
                    band_weight(working.bands, m.column) = *v / 100.0f;
                width_edits.insert_or_assign(m.column, m.text);
            } else if constexpr (std::is_same_v<T, M::ZoneGap>) {
                read_clamped(zone_gap_text, working.zones.gap, m.text, 0, 200);
            } else if constexpr (std::is_same_v<T, M::ZoneMargin>) {
                read_clamped(zone_margin_text, working.zones.margin, m.text, 0, 200);
            } else if constexpr (std::is_same_v<T, M::Preset>) {
                if (std::optional<ZoneLayout> preset =
                        zone_preset(m.name, working.zones.gap, working.zones.margin)) {
                    working.zones = std::move(*preset);
                    zone_edits.clear();
                }
            } else if constexpr (std::is_same_v<T, M::ZoneField>) {
                if (const std::optional<float> v = read_decimal(m.text);
                    v && m.zone < working.zones.zones.size()) {
                    zone_value(working.zones.zones[m.zone], m.field) = zone_fraction(*v, m.field);
                    working.zones.name = "custom";
                }
                zone_edits.insert_or_assign(ZoneEditKey{m.zone, m.field}, m.text);
            } else if constexpr (std::is_same_v<T, M::AddZone>) {
                working.zones.zones.push_back(NormRect{0.25f, 0.25f, 0.5f, 0.5f});
                working.zones.name = "custom";
            } else if constexpr (std::is_same_v<T, M::RemoveZone>) {
                if (m.zone < working.zones.zones.size()) {
                    working.zones.zones.erase(working.zones.zones.begin() +
                                              static_cast<std::ptrdiff_t>(m.zone));
                    working.zones.name = "custom";
                }
                // The rows below moved up, so no typed text belongs to its input any more.
                zone_edits.clear();
            } else if constexpr (std::is_same_v<T, M::FlashOnSwap>) {
                working.behaviour.flash_on_swap = m.on;
            } else if constexpr (std::is_same_v<T, M::CursorFollowsSwap>) {
                working.behaviour.cursor_follows_swap = m.on;
            } else if constexpr (std::is_same_v<T, M::FocusFollowsSwap>) {
                working.behaviour.focus_follows_swap = m.on;
            } else if constexpr (std::is_same_v<T, M::IgnoreText>) {
                ignore_text = m.text;
                working.ignore = parse_ignore_list(m.text);
            } else if constexpr (std::is_same_v<T, M::Binding>) {
                // Chords are parsed at start-up only; one that does not parse is skipped there.
                chord(working.bindings, m.slot) = m.text;
            } else {
                static_assert(std::is_same_v<T, M::StartWithWindows> || std::is_same_v<T, M::Save> ||
                              std::is_same_v<T, M::Revert> || std::is_same_v<T, M::Close>);
            }
        },
        message.value);
}

Task App::update_settings(const SettingsMessage& message) {
    if (!settings) return Task::none();
    SettingsForm& form = settings->second;
    // Only a Save that wrote the file leaves a status that the next edit takes back.
    const bool status_from_save = std::exchange(form.status_from_save, false);

    if (const auto* toggle = message.get_if<SettingsMessage::StartWithWindows>()) {
        // The flag stays as toggled whatever the registry says; the file gets it only with Save.
        form.working.behaviour.start_with_windows = toggle->on;
        const win::Status changed = win::set_start_with_windows(toggle->on);
        if (!changed) {
            form.status = fmt::format("could not change startup: {}", changed.error());
        } else {
            form.status = toggle->on ? "will start with Windows" : "startup entry removed";
        }
    } else if (message.get_if<SettingsMessage::Save>()) {
        Config copy = clone_config(form.working);
        const win::Result<Saved, IoError> saved = save_config(copy);
        if (!saved) {
            form.status = save_failure_status(saved.error());
            return Task::none();
        }
        // A file that could not be read was kept beside the new one, and the user must be able to find it.
        // A chord written as the user asked but that start-up will skip is told here, not only there.
        std::vector<std::string> notes{"saved"};
        const std::optional<std::u16string>& kept = saved->kept_as;
        if (kept) notes.push_back(fmt::format("old file kept as {}", win::to_utf8(file_name(*kept))));
        for (std::string& note : unparsed_chords(copy.bindings))
            notes.push_back(std::move(note));
        form.status = fmt::format("{}", fmt::join(notes, "; "));
        form.status_from_save = true;
        apply_config(std::move(copy));
        log::info(log_target, "settings saved");
        if (kept)
            log::warn(log_target, "the old config could not be used and was kept as {}", win::to_utf8(*kept));
    } else if (message.get_if<SettingsMessage::Revert>()) {
        // The registry value stays as the switch last left it.
        form = SettingsForm::from_config(config);
        form.status = "reverted";
    } else if (message.get_if<SettingsMessage::Close>()) {
        const ui::WindowId id = settings->first;
        settings.reset();
        return Task::close_window(id);
    } else {
        form.apply(message);
        // What was saved is no longer what the window shows.
        if (status_from_save) form.status.clear();
        // The row went, and the keyboard with it: it stays in the zone list, on what took the row's place.
        if (const auto* removed = message.get_if<SettingsMessage::RemoveZone>()) {
            const std::size_t left = form.working.zones.zones.size();
            return Task::focus(settings->first, removed->zone < left ? zone_focus_id(removed->zone)
                                                                     : std::string(add_zone_id));
        }
    }
    return Task::none();
}

}  // namespace lattiro
