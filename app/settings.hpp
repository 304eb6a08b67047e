#pragma once
// The settings window's form and its messages.
//
// The form is a working copy of the live configuration plus the texts of the window's inputs exactly as
// typed. A text that does not read, or reads out of range, stays in its input while the working copy keeps
// the last accepted value; nothing is reported. Only Save touches the live configuration, and only the
// start-with-Windows switch touches the system at once.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "core/config.hpp"
#include "ui/widget.hpp"

namespace lattiro {

// The field of a zone that one percentage input edits.
enum class ZoneField : std::uint8_t { X = 0, Y = 1, W = 2, H = 3 };
// One of the three "Widths %" inputs.
enum class BandColumn : std::uint8_t { Left = 0, Centre = 1, Right = 2 };
// The chords the window edits, in the order of their rows: the first six rows of `chord_bindings`.
enum class BindingSlot : std::uint8_t {
    Swap = 0,
    BandLeft = 1,
    BandCenter = 2,
    BandRight = 3,
    Fullscreen = 4,
    Panic = 5,
};

struct SettingsMessage {
    struct GridCols {
        std::string text;
        friend bool operator==(const GridCols&, const GridCols&) = default;
    };
    struct GridRows {
        std::string text;
        friend bool operator==(const GridRows&, const GridRows&) = default;
    };
    struct Opacity {
        float value = 0;
        friend bool operator==(const Opacity&, const Opacity&) = default;
    };
    struct LineColour {
        std::string text;
        friend bool operator==(const LineColour&, const LineColour&) = default;
    };
    struct FillColour {
        std::string text;
        friend bool operator==(const FillColour&, const FillColour&) = default;
    };
    struct ShowReadout {
        bool on = false;
        friend bool operator==(const ShowReadout&, const ShowReadout&) = default;
    };
    struct BandMargin {
        std::string text;
        friend bool operator==(const BandMargin&, const BandMargin&) = default;
    };
    struct BandGap {
        std::string text;
        friend bool operator==(const BandGap&, const BandGap&) = default;
    };
    struct TwoColumnMaxWidth {
        std::string text;
        friend bool operator==(const TwoColumnMaxWidth&, const TwoColumnMaxWidth&) = default;
    };
    struct BandWidth {
        BandColumn column = BandColumn::Left;
        std::string text;
        friend bool operator==(const BandWidth&, const BandWidth&) = default;
    };
    struct ZoneGap {
        std::string text;
        friend bool operator==(const ZoneGap&, const ZoneGap&) = default;
    };
    struct ZoneMargin {
        std::string text;
        friend bool operator==(const ZoneMargin&, const ZoneMargin&) = default;
    };
    struct Preset {
        std::string name;
        friend bool operator==(const Preset&, const Preset&) = default;
    };
    struct ZoneField {
        std::size_t zone = 0;
        lattiro::ZoneField field = lattiro::ZoneField::X;
        std::string text;
        friend bool operator==(const ZoneField&, const ZoneField&) = default;
    };
    struct AddZone {
        friend bool operator==(const AddZone&, const AddZone&) = default;
    };
    struct RemoveZone {
        std::size_t zone = 0;
        friend bool operator==(const RemoveZone&, const RemoveZone&) = default;
    };
    struct FlashOnSwap {
        bool on = false;
        friend bool operator==(const FlashOnSwap&, const FlashOnSwap&) = default;
    };
    struct CursorFollowsSwap {
        bool on = false;
        friend bool operator==(const CursorFollowsSwap&, const CursorFollowsSwap&) = default;
    };
    struct FocusFollowsSwap {
        bool on = false;
        friend bool operator==(const FocusFollowsSwap&, const FocusFollowsSwap&) = default;
    };
    struct StartWithWindows {
        bool on = false;
        friend bool operator==(const StartWithWindows&, const StartWithWindows&) = default;
    };
    struct IgnoreText {
        std::string text;
        friend bool operator==(const IgnoreText&, const IgnoreText&) = default;
    };
    struct Binding {
        BindingSlot slot = BindingSlot::Swap;
        std::string text;
        friend bool operator==(const Binding&, const Binding&) = default;
    };
    struct Save {
        friend bool operator==(const Save&, const Save&) = default;
    };
    struct Revert {
        friend bool operator==(const Revert&, const Revert&) = default;
    };
    struct Close {
        friend bool operator==(const Close&, const Close&) = default;
    };

    // The order is the variant index.
    using Value = std::variant<GridCols, GridRows, Opacity, LineColour, FillColour, ShowReadout, BandMargin,
                               BandGap, TwoColumnMaxWidth, BandWidth, ZoneGap, ZoneMargin, Preset, ZoneField,
                               AddZone, RemoveZone, FlashOnSwap, CursorFollowsSwap, FocusFollowsSwap,
                               StartWithWindows, IgnoreText, Binding, Save, Revert, Close>;
    Value value;

    template <class T>
    requires std::is_constructible_v<Value, T&&> &&
        (!std::is_same_v<std::remove_cvref_t<T>, SettingsMessage>)SettingsMessage(T&& v)
        : value(std::forward<T>(v)) {}

    template <class T>
    const T* get_if() const {
        return std::get_if<T>(&value);
    }
    friend bool operator==(const SettingsMessage&, const SettingsMessage&) = default;
};

struct ZoneEditKey {
    std::size_t zone = 0;
    ZoneField field = ZoneField::X;
    friend bool operator==(const ZoneEditKey&, const ZoneEditKey&) = default;
};

struct ZoneEditKeyHash {
    std::size_t operator()(const ZoneEditKey& key) const noexcept {
        return std::hash<std::size_t>{}(key.zone * 4 + static_cast<std::size_t>(key.field));
    }
};

struct SettingsForm {
    Config working;
    std::string cols_text;
    std::string rows_text;
    std::string zone_gap_text;
    std::string zone_margin_text;
    std::string ignore_text;
    std::string status;
    std::string band_margin_text;
    std::string band_gap_text;
    std::string two_column_max_width_text;
    // What was last typed into a zone or width input; shown there instead of the formatted value.
    std::unordered_map<ZoneEditKey, std::string, ZoneEditKeyHash> zone_edits;
    std::unordered_map<BandColumn, std::string> width_edits;
    // The status tells of the last Save, which the next edit makes untrue.
    bool status_from_save = false;

    friend bool operator==(const SettingsForm&, const SettingsForm&) = default;

    // A form over a deep copy of `config`, its texts in plain decimal, no status and no edits.
    static SettingsForm from_config(const Config& config);

    // The window's widget tree; built afresh at every call (settings_view.cpp).
    ui::Element<SettingsMessage> view() const;

    // Applies a message that edits only the form. StartWithWindows, Save, Revert and Close reach the
    // system or the App and change nothing here: App::update_settings carries them out.
    void apply(const SettingsMessage& message);
};

// The executable names a text of the Ignore input stands for: the pieces between commas, trimmed of
// Unicode white space, empty ones dropped, lowered in ASCII, in order, duplicates kept.
std::vector<std::string> parse_ignore_list(std::string_view text);

// The whole text, nothing trimmed: an optional "+" and ASCII digits, at most 4294967295.
std::optional<std::uint32_t> read_unsigned(std::string_view text);
// The whole text, nothing trimmed: an optional "+" or "-" and ASCII digits, within the 32-bit range.
std::optional<std::int32_t> read_signed(std::string_view text);
// Trimmed of Unicode white space: a decimal number with optional sign, fraction and exponent, or "inf",
// "infinity" or "nan" in any case; the nearest 32-bit float.
std::optional<float> read_decimal(std::string_view text);

}  // namespace lattiro
