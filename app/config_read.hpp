#pragma once
// Reading the configuration file's text into a Config.
//
// Keys are visited in ascending byte order, the first error ends the read, keys that name no field are
// skipped, every record may also be given as an array of its fields by position, and a date-time where a
// record is expected reads like a table with one unknown key. No value is range-checked.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/config.hpp"
#include "toml/value.hpp"

namespace lattiro {

// The one error of reading: the message, the span of the value at which it arose, and the document
// (set by read_config) that the error text quotes.
struct ReadError {
    std::string message;
    toml::Span span;
    std::string document;
};

// The five-line text: "TOML parse error at line L, column C", a gutter, the quoted line, the carets under
// the value's bytes on that line, and the message; every line ends with a line feed.
std::string error_text(const ReadError& error);

template <typename T>
using ReadResult = std::variant<T, ReadError>;

// The whole read: the TOML reader, then deserialize_config on its root table.
ReadResult<Config> read_config(std::string_view text);

// Record readers: each takes one value and chooses by its kind (table by key, array by position,
// date-time, or a type error). Errors carry no document.
ReadResult<Config> deserialize_config(const toml::Value& root);
ReadResult<GridSpec> deserialize_grid_spec(const toml::Value& value);
ReadResult<NormRect> deserialize_norm_rect(const toml::Value& value);
ReadResult<ZoneLayout> deserialize_zone_layout(const toml::Value& value);
ReadResult<Bands> deserialize_bands(const toml::Value& value);
ReadResult<Bindings> deserialize_bindings(const toml::Value& value);
ReadResult<OverlayStyle> deserialize_overlay_style(const toml::Value& value);
ReadResult<Behaviour> deserialize_behaviour(const toml::Value& value);

// Key text to the field's index in declaration order; exact, byte for byte.
std::optional<std::size_t> match_config_key(std::string_view key);
std::optional<std::size_t> match_grid_spec_key(std::string_view key);
std::optional<std::size_t> match_zone_layout_key(std::string_view key);
std::optional<std::size_t> match_bands_key(std::string_view key);
std::optional<std::size_t> match_bindings_key(std::string_view key);
std::optional<std::size_t> match_overlay_style_key(std::string_view key);
std::optional<std::size_t> match_behaviour_key(std::string_view key);

// A chord that is set and does not parse, named for the user and the log:
// `swap: "Ctrl+Alt+Banana" is not a hotkey lattiro understands`. An empty chord is no hotkey by choice.
std::vector<std::string> unparsed_chords(const Bindings& bindings);

// The values that the reader keeps as written though they cannot be used as written (a colour that is no
// colour, band weights that do not divide an area, a zone outside its area, an opacity outside 0..1, a
// flash of no length), each as one sentence naming the section, the key and the value and saying what is
// used instead. A file of sensible values gives none.
std::vector<std::string> unusable_values(const Config& config);

// How a refused value is named in a message: "integer `5`", "string \"x\"", "sequence", "map", ...
// An overflowing number literal (an integer beyond 128 bits, a float beyond the double range) has no such
// name: it gives std::nullopt.
std::optional<std::string> found_value(const toml::Value& value);

}  // namespace lattiro
