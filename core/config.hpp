#pragma once
// The configuration record: every section with its fields in declaration order.
//
// Field names are the file's keys and their order is the order of the written file and of the positional
// array form, so neither may change. Nothing here checks ranges: every value is held as given, and each user
// decides what an odd value means.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/geom.hpp"

namespace lattiro {

// The trigger tokens the input hooks report, compared byte for byte with the binding lists.
namespace trigger {
inline constexpr std::string_view mouse_rbutton = "MOUSE_RBUTTON";
inline constexpr std::string_view mouse_mbutton = "MOUSE_MBUTTON";
inline constexpr std::string_view mouse_xbutton1 = "MOUSE_XBUTTON1";
inline constexpr std::string_view mouse_xbutton2 = "MOUSE_XBUTTON2";
inline constexpr std::string_view key_shift = "KEY_SHIFT";
inline constexpr std::string_view key_control = "KEY_CONTROL";
inline constexpr std::string_view key_lcontrol = "KEY_LCONTROL";
inline constexpr std::string_view key_alt = "KEY_ALT";
inline constexpr std::string_view key_space = "KEY_SPACE";

// Bits of the mouse-button trigger mask the mouse hook tests; keys have none.
inline constexpr std::uint32_t mouse_rbutton_bit = 1;
inline constexpr std::uint32_t mouse_mbutton_bit = 2;
inline constexpr std::uint32_t mouse_xbutton1_bit = 4;
inline constexpr std::uint32_t mouse_xbutton2_bit = 8;

struct MouseBit {
    std::string_view token;
    std::uint32_t bit = 0;
};

inline constexpr std::array<MouseBit, 4> mouse_bits{{
    {mouse_rbutton, mouse_rbutton_bit},
    {mouse_mbutton, mouse_mbutton_bit},
    {mouse_xbutton1, mouse_xbutton1_bit},
    {mouse_xbutton2, mouse_xbutton2_bit},
}};
}  // namespace trigger

// A grid size; it has no default of its own (a grid in the file gives both keys).
struct GridSpec {
    std::uint32_t cols = 0;
    std::uint32_t rows = 0;
    friend bool operator==(const GridSpec&, const GridSpec&) = default;
};

// One zone in fractions of the area inside the zone layout's margin.
struct NormRect {
    float x = 0;
    float y = 0;
    float w = 0;
    float h = 0;
    friend bool operator==(const NormRect&, const NormRect&) = default;
};

// A value-initialised layout has gap and margin 0, which is what a zones table without those keys gets;
// the 8 and 8 belong to `default_zone_layout` only.
struct ZoneLayout {
    std::string name;
    std::vector<NormRect> zones;
    std::int32_t gap = 0;
    std::int32_t margin = 0;
    friend bool operator==(const ZoneLayout&, const ZoneLayout&) = default;
};

struct Bands {
    std::int32_t margin = 16;
    std::int32_t gap = 16;
    float left = 0.25f;
    float center = 0.5f;
    float right = 0.25f;
    std::int32_t two_column_max_width = 1920;
    friend bool operator==(const Bands&, const Bands&) = default;
};

// Three trigger lists, then the fourteen chords in the order of `chord_bindings`.
struct Bindings {
    std::vector<std::string> resize{std::string(trigger::mouse_rbutton), std::string(trigger::key_space)};
    std::vector<std::string> move_{std::string(trigger::mouse_mbutton), std::string(trigger::key_lcontrol)};
    std::vector<std::string> alt_layout{std::string(trigger::key_shift)};
    std::string swap = "Ctrl+Alt+S";
    std::string band_left = "Ctrl+Alt+A";
    std::string band_center = "Ctrl+Alt+C";
    std::string band_right = "Ctrl+Alt+D";
    std::string fullscreen = "Ctrl+Alt+F";
    std::string panic = "Ctrl+Alt+Shift+Q";
    std::string nudge_left = "Ctrl+Alt+Left";
    std::string nudge_right = "Ctrl+Alt+Right";
    std::string nudge_up = "Ctrl+Alt+Up";
    std::string nudge_down = "Ctrl+Alt+Down";
    std::string grow_right = "Ctrl+Alt+Shift+Right";
    std::string grow_down = "Ctrl+Alt+Shift+Down";
    std::string shrink_right = "Ctrl+Alt+Shift+Left";
    std::string shrink_down = "Ctrl+Alt+Shift+Up";
    friend bool operator==(const Bindings&, const Bindings&) = default;
};

// One hotkey chord of Bindings: its key in the file, which is also the command's name wherever the user
// is told about it (the user wrote the chord under that key), the member, and the hotkey id start-up
// registers the chord under and the commands dispatch on.
struct ChordBinding {
    std::string_view key;
    std::string Bindings::*member;
    std::int32_t hotkey_id;
};

// The fourteen chords in the order of the file's keys, which is also the order they are registered in.
inline constexpr std::array<ChordBinding, 14> chord_bindings{{
    {"swap", &Bindings::swap, 1},
    {"band_left", &Bindings::band_left, 4},
    {"band_center", &Bindings::band_center, 5},
    {"band_right", &Bindings::band_right, 6},
    {"fullscreen", &Bindings::fullscreen, 7},
    {"panic", &Bindings::panic, 2},
    {"nudge_left", &Bindings::nudge_left, 10},
    {"nudge_right", &Bindings::nudge_right, 11},
    {"nudge_up", &Bindings::nudge_up, 12},
    {"nudge_down", &Bindings::nudge_down, 13},
    {"grow_right", &Bindings::grow_right, 20},
    {"grow_down", &Bindings::grow_down, 21},
    {"shrink_right", &Bindings::shrink_right, 22},
    {"shrink_down", &Bindings::shrink_down, 23},
}};

// The entry of a key; a key that is not in the table does not compile where a constant is wanted.
constexpr const ChordBinding& chord_binding(std::string_view key) {
    for (const ChordBinding& binding : chord_bindings) {
        if (binding.key == key) return binding;
    }
    throw "no such chord binding";
}

// The entry of a hotkey id; none for an id no chord is registered under.
constexpr const ChordBinding* chord_binding_of(std::int32_t hotkey_id) {
    for (const ChordBinding& binding : chord_bindings) {
        if (binding.hotkey_id == hotkey_id) return &binding;
    }
    return nullptr;
}

// Colours stay texts here; `parse_colour` turns them into values at each use.
struct OverlayStyle {
    float opacity = 0.75f;
    std::string line = "#00bcd4";
    std::string fill = "#0097a7";
    std::string anchor = "#ffffff";
    bool show_readout = true;
    friend bool operator==(const OverlayStyle&, const OverlayStyle&) = default;
};

struct Behaviour {
    bool start_with_windows = false;
    bool flash_on_swap = true;
    std::uint32_t flash_ms = 180;
    bool cursor_follows_swap = true;
    bool focus_follows_swap = true;
    friend bool operator==(const Behaviour&, const Behaviour&) = default;
};

ZoneLayout default_zone_layout();

// A value-initialised Config is the default configuration.
struct Config {
    GridSpec grid{12, 6};
    // Keyed by the monitor's device name; std::string orders by unsigned bytes.
    std::map<std::string, GridSpec> monitor_grid;
    ZoneLayout zones = default_zone_layout();
    Bands bands;
    Bindings bindings;
    OverlayStyle overlay;
    Behaviour behaviour;
    // Executable file names whose windows are never moved.
    std::vector<std::string> ignore;
    friend bool operator==(const Config&, const Config&) = default;
};

// Each call builds fresh values; there is no shared default instance.
Config default_config();
Bindings default_bindings();
OverlayStyle default_overlay_style();

// A deep copy: the record owns every text, list and map entry, so the copy shares nothing with `config`.
Config clone_config(const Config& config);

// 0x00BBGGRR: red in the lowest byte.
using Colour = std::uint32_t;

// Reads "#rrggbb" (any number of '#', Unicode white space around it; a pair may also be '+' and one digit).
// A text that does not parse gives `fallback` with its top byte cleared.
Colour parse_colour(std::string_view text, Colour fallback) noexcept;

// `Resize` when the token is in `resize`, else `Move` when it is in `move_`; `alt_layout` is not consulted.
std::optional<DragMode> classify_trigger(const Bindings& bindings, std::string_view token) noexcept;

bool is_alt_layout_trigger(const Bindings& bindings, std::string_view token) noexcept;

}  // namespace lattiro
