/*
 * Turns a parsed TOML tree into a Config and checks which of its values cannot be used as written.
 * Each record type is a table of keys and reader callbacks; `deserialize` accepts a value as a
 * table (fields by key), an array (fields by position) or a date-time, and the nested readers
 * return an empty Status on success or the first ReadError. `read_config` parses the text, runs
 * the Config record and attaches the document to any error so that `error_text` can quote the
 * offending line with carets. `unusable_values` and `unparsed_chords` run afterwards on a Config
 * read whole, and report values that are well-typed but unusable.
 */
#include "app/config_read.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "core/utf8.hpp"
#include "toml/parse.hpp"
#include "toml/write.hpp"
#include "win/hotkey.hpp"

namespace lattiro {

namespace {

using toml::Kind;
using toml::Span;
using toml::Value;

// Inner readers report through this: empty means the value was read.
using Status = std::optional<ReadError>;

// The document is left empty here; read_config fills it in for every error that reaches it, so
// inner readers need only the message and the span.
ReadError fail(std::string message, const Span& span) {
    return ReadError{std::move(message), span, {}};
}

ReadError float_overflow(const Span& span) {
    return fail("floating-point number overflowed", span);
}

// A number literal that the tree holds but cannot convert: an integer beyond 128 bits or a float beyond the
// double range. Only reading or skipping a value looks, so one in a dropped array tail never fails.
Status overflow(const Value& value) {
    // Both checks are needed because the tree keeps literals it could not convert; an integer
    // beyond 128 bits and a float beyond double range each get their own message at the literal's
    // span.
    if (const auto* integer = value.as_integer(); integer && integer->overflowed())
        return fail("integer number overflowed", value.span());
    if (const auto* number = value.as_float(); number && !number->to_f64())
        return float_overflow(value.span());
    return std::nullopt;
}

// --- found values ---------------------------------------------------------------------------------------

// Characters that a quoted found value shows as \u{...}: controls, format characters, separators other
// than the blank, private use, non-characters and the common combining marks.
bool is_non_printing(std::uint32_t c) {
    struct Range {
        std::uint32_t first, last;
    };
    static constexpr Range ranges[] = {
        {0x0000, 0x001F},   {0x007F, 0x00A0},    {0x00AD, 0x00AD}, {0x0300, 0x036F}, {0x0483, 0x0489},
        {0x0591, 0x05BD},   {0x0600, 0x0605},    {0x061C, 0x061C}, {0x06DD, 0x06DD}, {0x070F, 0x070F},
        {0x1680, 0x1680},   {0x180E, 0x180E},    {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x2000, 0x200F},
        {0x2028, 0x202F},   {0x205F, 0x206F},    {0x20D0, 0x20FF}, {0x3000, 0x3000}, {0xD800, 0xF8FF},
        {0xFE00, 0xFE0F},   {0xFE20, 0xFE2F},    {0xFEFF, 0xFEFF}, {0xFFF0, 0xFFFB}, {0xFFFE, 0xFFFF},
        {0xE0000, 0xE0FFF}, {0xF0000, 0x10FFFF},
    };
    // The ranges must stay in ascending order with no overlap: the scan stops at the first range
    // that starts above `c`, so a range out of order would never be reached.
    for (const auto& r : ranges) {
        if (c < r.first) return false;
        if (c <= r.last) return true;
    }
    return false;
}

std::string quote_found_string(std::string_view text) {
    std::string out = "string \"";
    std::size_t i = 0;
    while (i < text.size()) {
        // `length` is the byte count of one decoded character; the loop advances by it, and
        // printable characters are copied as their original bytes rather than re-encoded.
        const Utf8Char decoded = decode_utf8(text, i);
        const std::size_t length = decoded.length;
        const std::uint32_t c = decoded.code;
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case 0:
                out += "\\0";
                break;
            default:
                if (is_non_printing(c)) {
                    out += fmt::format("\\u{{{:x}}}", c);
                } else {
                    out.append(text.substr(i, length));
                }
        }
        i += length;
    }
    out += '"';
    return out;
}

// The shortest decimal that reads back, without exponent, ".0" added to a whole number.
std::string float_text(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    std::string text = toml::shortest_decimal(value);
    // Any text without a '.' gets ".0" appended, so a whole number still reads as a float in the
    // message.
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}

std::string integer_text(const toml::Integer& integer) {
    std::string text = "integer `" + integer.to_string() + "`";
    // The i128/u128 suffix is added only when the value lies outside both 64-bit ranges.
    if (!integer.fits_i64() && !integer.fits_u64()) text += integer.fits_i128() ? " as i128" : " as u128";
    return text;
}

// "invalid type: {found}, expected {expected}" at the value, or the overflow that naming it hits.
ReadError invalid_type(const Value& value, std::string_view expected) {
    // The overflow check comes first because found_value has no text for an overflowing literal.
    if (auto error = overflow(value)) return std::move(*error);
    return fail(fmt::format("invalid type: {}, expected {}", *found_value(value), expected), value.span());
}

// --- skipping a value that names no field ---------------------------------------------------------------

// Walks the whole value; only an overflowing number literal fails. Depth is bounded by the TOML reader.
Status skip(const Value& value) {
    if (auto error = overflow(value)) return error;
    if (const auto* array = value.as_array()) {
        for (const auto& element : *array) {
            if (auto error = skip(element)) return error;
        }
    } else if (const auto* table = value.as_table()) {
        // Even unknown keys are walked, so an overflowing literal anywhere in the file fails the
        // load instead of going unnoticed.
        for (const auto& entry : table->sorted()) {
            if (auto error = skip(entry.value)) return error;
        }
    }
    return std::nullopt;
}

// --- field values ---------------------------------------------------------------------------------------

template <typename Int>
Status read_int(const Value& value, Int& out, std::string_view expected) {
    const auto* integer = value.as_integer();
    // Integers beyond 64 bits are reported as a type mismatch; only the in-range case below is a
    // value error.
    if (!integer || (!integer->fits_i64() && !integer->fits_u64())) return invalid_type(value, expected);
    bool in_range = false;
    // Only to_i64 is tried, so a value that fits u64 but not i64 falls to the range error.
    // Example: -1 read as u32 gives to_i64 = -1, below the minimum 0, so the error reads "invalid
    // value: integer `-1`, expected u32".
    if (const auto small = integer->to_i64()) {
        in_range = *small >= std::numeric_limits<Int>::min() && *small <= std::numeric_limits<Int>::max();
        if (in_range) out = static_cast<Int>(*small);
    }
    if (!in_range) {
        return fail(fmt::format("invalid value: {}, expected {}", integer_text(*integer), expected),
                    value.span());
    }
    return std::nullopt;
}

Status read_u32(const Value& value, std::uint32_t& out) {
    return read_int(value, out, "u32");
}
Status read_i32(const Value& value, std::int32_t& out) {
    return read_int(value, out, "i32");
}

// Floats are narrowed from double to f32.
Status read_f32(const Value& value, float& out) {
    if (const auto* number = value.as_float()) {
        const auto converted = number->to_f64();
        if (!converted) return float_overflow(value.span());
        out = toml::narrow_to_f32(*converted);
        return std::nullopt;
    }
    // Whole numbers are accepted too, first as i64 and then as u64; an integer beyond both falls
    // through to invalid_type.
    if (const auto* integer = value.as_integer()) {
        if (const auto small = integer->to_i64()) {
            out = static_cast<float>(*small);
            return std::nullopt;
        }
        if (const auto big = integer->to_u64()) {
            out = static_cast<float>(*big);
            return std::nullopt;
        }
    }
    return invalid_type(value, "f32");
}

Status read_flag(const Value& value, bool& out) {
    const auto* flag = value.as_boolean();
    if (!flag) return invalid_type(value, "a boolean");
    out = *flag;
    return std::nullopt;
}

Status read_text(const Value& value, std::string& out) {
    const auto* text = value.as_string();
    if (!text) return invalid_type(value, "a string");
    out = *text;
    return std::nullopt;
}

Status read_texts(const Value& value, std::vector<std::string>& out) {
    const auto* array = value.as_array();
    if (!array) return invalid_type(value, "a sequence");
    // Elements are gathered in a local vector and moved into `out` only when every element reads,
    // so a failure partway leaves `out` as it was.
    std::vector<std::string> texts;
    texts.reserve(array->size());
    for (const auto& element : *array) {
        texts.emplace_back();
        if (auto error = read_text(element, texts.back())) return error;
    }
    out = std::move(texts);
    return std::nullopt;
}

// --- records --------------------------------------------------------------------------------------------

template <typename R>
struct Field {
    // Lowercase TOML key that this field is matched against.
    std::string_view key;
    // Reads the value into its own member of the record being built and returns the first error.
    Status (*read)(const Value&, R&);
};

// A record's fields in declaration order. The first `required` of them have no default; the others start
// from `defaults()`.
template <typename R, std::size_t N>
struct Record {
    std::string_view name;
    std::array<Field<R>, N> fields;
    // Count of leading fields in `fields` that must be present; a missing one fails with "missing
    // field".
    std::size_t required;
    // Builds the starting record, whose members stand for every field not given.
    R (*defaults)();
};

template <typename R, std::size_t N>
std::optional<std::size_t> match_key(const Record<R, N>& record, std::string_view key) {
    // Linear search; the first field whose key is equal wins.
    for (std::size_t i = 0; i < N; ++i) {
        if (record.fields[i].key == key) return i;
    }
    return std::nullopt;
}

template <typename R, std::size_t N>
Status read_table(const Record<R, N>& record, const toml::Table& table, const Span& span, R& out) {
    // Starts from the defaults, so a field absent from the table keeps its default value.
    R result = record.defaults();
    std::array<bool, N> given{};
    // Entries are read in sorted key order, so when several fields fail, the one reported is the
    // first by key.
    for (const auto& entry : table.sorted()) {
        const auto field = match_key(record, entry.key);
        if (!field) {
            if (auto error = skip(entry.value)) return error;
            continue;
        }
        if (auto error = record.fields[*field].read(entry.value, result)) return error;
        given[*field] = true;
    }
    for (std::size_t i = 0; i < record.required; ++i) {
        // Only the first `required` fields are checked. Example: ZoneLayout requires two, so a
        // table without "zones" fails here while "gap" and "margin" fall back to their defaults.
        if (!given[i]) return fail(fmt::format("missing field `{}`", record.fields[i].key), span);
    }
    out = std::move(result);
    return std::nullopt;
}

template <typename R, std::size_t N>
Status read_array(const Record<R, N>& record, const toml::Array& array, const Span& span, R& out) {
    R result = record.defaults();
    // Array form fills fields in declaration order; elements past N are never read, which is why
    // an overflow in such a tail goes unreported.
    for (std::size_t i = 0; i < N; ++i) {
        if (i < array.size()) {
            if (auto error = record.fields[i].read(array[i], result)) return error;
        } else if (i < record.required) {
            // `i` is the count of elements present. Example: GridSpec as [3] stops at i = 1 with
            // "invalid length 1, expected struct GridSpec with 2 elements".
            return fail(
                fmt::format("invalid length {}, expected struct {} with {} elements", i, record.name, N),
                span);
        } else {
            // A short array with every required field present keeps the defaults for the remaining
            // fields.
            break;
        }
    }
    out = std::move(result);
    return std::nullopt;
}

template <typename R, std::size_t N>
Status deserialize(const Record<R, N>& record, const Value& value, R& out) {
    if (const auto* table = value.as_table()) return read_table(record, *table, value.span(), out);
    if (const auto* array = value.as_array()) return read_array(record, *array, value.span(), out);
    if (value.is_date_time()) {
        // Read like a table whose only key names no field.
        if (record.required > 0)
            return fail(fmt::format("missing field `{}`", record.fields[0].key), value.span());
        // With no required fields a date-time gives the plain defaults.
        out = record.defaults();
        return std::nullopt;
    }
    return invalid_type(value, fmt::format("struct {}", record.name));
}

GridSpec no_grid() {
    return GridSpec{};
}
NormRect no_rect() {
    return NormRect{};
}
ZoneLayout no_layout() {
    return ZoneLayout{};
}
Bands bands_defaults() {
    return Bands{};
}
Behaviour behaviour_defaults() {
    return Behaviour{};
}

// Both columns and rows are required.
const Record<GridSpec, 2> grid_spec_record{
    "GridSpec",
    {{
        {"cols", [](const Value& v, GridSpec& r) { return read_u32(v, r.cols); }},
        {"rows", [](const Value& v, GridSpec& r) { return read_u32(v, r.rows); }},
    }},
    2,
    no_grid,
};

// All four coordinates are required; read_f32 accepts integers as well as floats.
const Record<NormRect, 4> norm_rect_record{
    "NormRect",
    {{
        {"x", [](const Value& v, NormRect& r) { return read_f32(v, r.x); }},
        {"y", [](const Value& v, NormRect& r) { return read_f32(v, r.y); }},
        {"w", [](const Value& v, NormRect& r) { return read_f32(v, r.w); }},
        {"h", [](const Value& v, NormRect& r) { return read_f32(v, r.h); }},
    }},
    4,
    no_rect,
};

Status read_norm_rect_list(const Value& value, std::vector<NormRect>& out) {
    const auto* array = value.as_array();
    if (!array) return invalid_type(value, "a sequence");
    std::vector<NormRect> zones;
    // Each element may be a table or a positional array such as [0, 0, 0.5, 1].
    zones.reserve(array->size());
    for (const auto& element : *array) {
        zones.emplace_back();
        if (auto error = deserialize(norm_rect_record, element, zones.back())) return error;
    }
    out = std::move(zones);
    return std::nullopt;
}

// The first two fields, name and zones, are required.
const Record<ZoneLayout, 4> zone_layout_record{
    "ZoneLayout",
    {{
        {"name", [](const Value& v, ZoneLayout& r) { return read_text(v, r.name); }},
        {"zones", [](const Value& v, ZoneLayout& r) { return read_norm_rect_list(v, r.zones); }},
        {"gap", [](const Value& v, ZoneLayout& r) { return read_i32(v, r.gap); }},
        {"margin", [](const Value& v, ZoneLayout& r) { return read_i32(v, r.margin); }},
    }},
    2,
    no_layout,
};

// Zero required fields: every band setting may be omitted.
const Record<Bands, 6> bands_record{
    "Bands",
    {{
        {"margin", [](const Value& v, Bands& r) { return read_i32(v, r.margin); }},
        {"gap", [](const Value& v, Bands& r) { return read_i32(v, r.gap); }},
        {"left", [](const Value& v, Bands& r) { return read_f32(v, r.left); }},
        {"center", [](const Value& v, Bands& r) { return read_f32(v, r.center); }},
        {"right", [](const Value& v, Bands& r) { return read_f32(v, r.right); }},
        {"two_column_max_width",
         [](const Value& v, Bands& r) { return read_i32(v, r.two_column_max_width); }},
    }},
    0,
    bands_defaults,
};

template <std::size_t I>
Status read_chord(const Value& value, Bindings& out) {
    // `I` selects an entry of chord_bindings, whose member pointer names the string field to fill.
    return read_text(value, out.*chord_bindings[I].member);
}

// The three trigger lists, then the chords of `chord_bindings` in its order.
template <std::size_t... I>
constexpr Record<Bindings, 3 + sizeof...(I)> make_bindings_record(std::index_sequence<I...>) {
    return {
        "Bindings",
        {{
            {"resize", [](const Value& v, Bindings& r) { return read_texts(v, r.resize); }},
            {"move_", [](const Value& v, Bindings& r) { return read_texts(v, r.move_); }},
            {"alt_layout", [](const Value& v, Bindings& r) { return read_texts(v, r.alt_layout); }},
            {chord_bindings[I].key, &read_chord<I>}...,
        }},
        0,
        default_bindings,
    };
}

// The declared 17 must equal 3 plus chord_bindings' size; a different count gives a different
// Record type and the initialisation does not compile.
const Record<Bindings, 17> bindings_record =
    make_bindings_record(std::make_index_sequence<chord_bindings.size()>{});

const Record<OverlayStyle, 5> overlay_style_record{
    "OverlayStyle",
    {{
        {"opacity", [](const Value& v, OverlayStyle& r) { return read_f32(v, r.opacity); }},
        {"line", [](const Value& v, OverlayStyle& r) { return read_text(v, r.line); }},
        {"fill", [](const Value& v, OverlayStyle& r) { return read_text(v, r.fill); }},
        {"anchor", [](const Value& v, OverlayStyle& r) { return read_text(v, r.anchor); }},
        {"show_readout", [](const Value& v, OverlayStyle& r) { return read_flag(v, r.show_readout); }},
    }},
    0,
    default_overlay_style,
};

const Record<Behaviour, 5> behaviour_record{
    "Behaviour",
    {{
        {"start_with_windows",
         [](const Value& v, Behaviour& r) { return read_flag(v, r.start_with_windows); }},
        {"flash_on_swap", [](const Value& v, Behaviour& r) { return read_flag(v, r.flash_on_swap); }},
        {"flash_ms", [](const Value& v, Behaviour& r) { return read_u32(v, r.flash_ms); }},
        {"cursor_follows_swap",
         [](const Value& v, Behaviour& r) { return read_flag(v, r.cursor_follows_swap); }},
        {"focus_follows_swap",
         [](const Value& v, Behaviour& r) { return read_flag(v, r.focus_follows_swap); }},
    }},
    0,
    behaviour_defaults,
};

Status read_grid_spec_value(const Value& value, GridSpec& out) {
    return deserialize(grid_spec_record, value, out);
}

// Each key is kept as written, with a GridSpec read from its value.
Status read_monitor_grid(const Value& value, std::map<std::string, GridSpec>& out) {
    const auto* table = value.as_table();
    if (!table) {
        if (const auto* when = value.as_date_time()) {
            // The date-time's one entry holds its text, which is then read as a GridSpec.
            return fail(fmt::format("invalid type: {}, expected struct GridSpec",
                                    quote_found_string(when->to_string())),
                        value.span());
        }
        return invalid_type(value, "a map");
    }
    std::map<std::string, GridSpec> grids;
    for (const auto& entry : table->sorted()) {
        GridSpec grid;
        if (auto error = read_grid_spec_value(entry.value, grid)) return error;
        // Entries come in sorted order, so inserting with a hint at the end keeps each insertion
        // cheap.
        grids.emplace_hint(grids.end(), entry.key, grid);
    }
    out = std::move(grids);
    return std::nullopt;
}

// Every top-level key is optional; an empty document gives default_config().
const Record<Config, 8> config_record{
    "Config",
    {{
        {"grid", [](const Value& v, Config& r) { return read_grid_spec_value(v, r.grid); }},
        {"monitor_grid", [](const Value& v, Config& r) { return read_monitor_grid(v, r.monitor_grid); }},
        {"zones", [](const Value& v, Config& r) { return deserialize(zone_layout_record, v, r.zones); }},
        {"bands", [](const Value& v, Config& r) { return deserialize(bands_record, v, r.bands); }},
        {"bindings", [](const Value& v, Config& r) { return deserialize(bindings_record, v, r.bindings); }},
        {"overlay",
         [](const Value& v, Config& r) { return deserialize(overlay_style_record, v, r.overlay); }},
        {"behaviour",
         [](const Value& v, Config& r) { return deserialize(behaviour_record, v, r.behaviour); }},
        {"ignore", [](const Value& v, Config& r) { return read_texts(v, r.ignore); }},
    }},
    0,
    default_config,
};

template <typename R, std::size_t N>
ReadResult<R> run(const Record<R, N>& record, const Value& value) {
    // `out` is returned only on success; on failure the partly built record is dropped.
    R out{};
    if (auto error = deserialize(record, value, out)) return std::move(*error);
    return out;
}

std::size_t decimal_digits(std::uint32_t n) {
    std::size_t digits = 1;
    // Example: 0 gives 1 and 42 gives 2; the count sets the gutter width in error_text.
    while (n >= 10) {
        n /= 10;
        ++digits;
    }
    return digits;
}

}  // namespace

std::optional<std::string> found_value(const Value& value) {
    switch (value.kind()) {
        case Kind::Boolean:
            return fmt::format("boolean `{}`", *value.as_boolean());
        case Kind::Integer:
            // Empty for an overflowing literal, which has no text of its own; callers check
            // overflow first.
            if (value.as_integer()->overflowed()) return std::nullopt;
            return integer_text(*value.as_integer());
        case Kind::Float: {
            const auto converted = value.as_float()->to_f64();
            if (!converted) return std::nullopt;
            return "floating point `" + float_text(*converted) + "`";
        }
        case Kind::String:
            return quote_found_string(*value.as_string());
        case Kind::Array:
            return "sequence";
        // Tables and date-times both land here and are named "map".
        default:
            return "map";
    }
}

std::string error_text(const ReadError& error) {
    const std::string_view doc = error.document;
    // Clamped so a span beyond the document still yields a valid slice.
    const std::size_t at = std::min(error.span.begin, doc.size());
    // Searches backwards from the byte before `at`, so an error at the start of a line gets that
    // line and not the one before it.
    std::size_t line_begin = at == 0 ? std::string_view::npos : doc.rfind('\n', at - 1);
    line_begin = line_begin == std::string_view::npos ? 0 : line_begin + 1;
    std::size_t line_end = doc.find('\n', at);
    if (line_end == std::string_view::npos) line_end = doc.size();
    const std::string_view line = doc.substr(line_begin, line_end - line_begin);

    // Carets run from the start of the span to its end, cut at the line's end, and always show at
    // least one.
    const std::size_t value_end = std::min(std::max(error.span.end, at), line_end);
    const std::size_t carets = std::max<std::size_t>(1, value_end - at);
    const std::string gutter(decimal_digits(error.span.line) + 1, ' ');

    std::string text =
        fmt::format("TOML parse error at line {}, column {}\n", error.span.line, error.span.column);
    text += gutter + "|\n";
    text += fmt::format("{} | {}\n", error.span.line, line);
    // This row's prefix is one character shorter than the source row's, so `column` spaces put the
    // first caret under character `column` counted from 1.
    text += gutter + "|" + std::string(error.span.column, ' ') + std::string(carets, '^') + "\n";
    text += error.message + "\n";
    return text;
}

ReadResult<Config> read_config(std::string_view text) {
    auto parsed = toml::parse(text);
    if (!parsed) {
        // A parse error carries the parser's own span and message.
        return ReadError{parsed.error().message, parsed.error().span, std::string(text)};
    }
    auto result = deserialize_config(parsed.value());
    // Errors from the readers come without the document; it is attached here.
    if (auto* error = std::get_if<ReadError>(&result)) error->document = std::string(text);
    return result;
}

ReadResult<Config> deserialize_config(const Value& root) {
    return run(config_record, root);
}
ReadResult<GridSpec> deserialize_grid_spec(const Value& value) {
    return run(grid_spec_record, value);
}
ReadResult<NormRect> deserialize_norm_rect(const Value& value) {
    return run(norm_rect_record, value);
}
ReadResult<ZoneLayout> deserialize_zone_layout(const Value& value) {
    return run(zone_layout_record, value);
}
ReadResult<Bands> deserialize_bands(const Value& value) {
    return run(bands_record, value);
}
ReadResult<Bindings> deserialize_bindings(const Value& value) {
    return run(bindings_record, value);
}
ReadResult<OverlayStyle> deserialize_overlay_style(const Value& value) {
    return run(overlay_style_record, value);
}
ReadResult<Behaviour> deserialize_behaviour(const Value& value) {
    return run(behaviour_record, value);
}

std::optional<std::size_t> match_config_key(std::string_view key) {
    return match_key(config_record, key);
}
std::optional<std::size_t> match_grid_spec_key(std::string_view key) {
    return match_key(grid_spec_record, key);
}
std::optional<std::size_t> match_zone_layout_key(std::string_view key) {
    return match_key(zone_layout_record, key);
}
std::optional<std::size_t> match_bands_key(std::string_view key) {
    return match_key(bands_record, key);
}
std::optional<std::size_t> match_bindings_key(std::string_view key) {
    return match_key(bindings_record, key);
}
std::optional<std::size_t> match_overlay_style_key(std::string_view key) {
    return match_key(overlay_style_record, key);
}
std::optional<std::size_t> match_behaviour_key(std::string_view key) {
    return match_key(behaviour_record, key);
}

std::vector<std::string> unparsed_chords(const Bindings& bindings) {
    std::vector<std::string> out;
    for (const ChordBinding& binding : chord_bindings) {
        const std::string& text = bindings.*binding.member;
        // An empty chord counts as unbound and is never reported; only non-empty text that
        // win::parse_chord rejects yields a line.
        if (!text.empty() && !win::parse_chord(text)) {
            out.push_back(fmt::format("{}: {:?} is not a hotkey lattiro understands", binding.key, text));
        }
    }
    return out;
}

namespace {

// parse_colour answers with the fallback when the text is no colour, and a colour read never depends on
// the fallback: two different fallbacks tell the two cases apart.
bool is_colour(std::string_view text) {
    return parse_colour(text, 0x000000u) == parse_colour(text, 0xFFFFFFu);
}

struct Weight {
    std::string_view key;
    float value;
};

struct WeightsFault {
    std::string text;
    std::vector<std::string_view> keys;  // the weights the text names
};

// Why a set of band weights cannot divide an area; none when it can. All zero is a choice of its own
// (the whole area), not a fault.
std::optional<WeightsFault> weights_fault(std::initializer_list<Weight> weights) {
    // Non-finite weights are reported first and alone, before any sum is taken.
    for (const Weight& w : weights) {
        if (!std::isfinite(w.value)) {
            return WeightsFault{fmt::format("{} = {} is not a finite number", w.key, w.value), {w.key}};
        }
    }
    float sum = 0;
    bool all_zero = true;
    for (const Weight& w : weights) {
        sum += w.value;
        all_zero = all_zero && w.value == 0;
    }
    // Example: left = -1 and right = 1 sum to 0 and are not all zero, so both are named with their
    // sum; left = -1 and right = 3 sum to 2 and instead fail below as "left = -1 is below 0".
    if (sum <= 0 && !all_zero) {
        WeightsFault fault;
        std::vector<std::string> named;
        for (const Weight& w : weights) {
            named.push_back(fmt::format("{} = {}", w.key, w.value));
            fault.keys.push_back(w.key);
        }
        // Callers always pass two or three weights, so `named` is never empty here.
        const std::string last = named.back();
        named.pop_back();
        fault.text = fmt::format("{} and {} sum to {}", fmt::join(named, ", "), last, sum);
        return fault;
    }
    for (const Weight& w : weights) {
        if (w.value < 0) return WeightsFault{fmt::format("{} = {} is below 0", w.key, w.value), {w.key}};
    }
    return std::nullopt;
}

bool in_unit(float v) {
    // NaN fails both comparisons and so is never in the unit range.
    return v >= 0 && v <= 1;
}

}  // namespace

std::vector<std::string> unusable_values(const Config& config) {
    std::vector<std::string> out;

    const OverlayStyle defaults = default_overlay_style();
    const std::pair<std::string_view, std::string OverlayStyle::*> colours[] = {
        {"line", &OverlayStyle::line}, {"fill", &OverlayStyle::fill}, {"anchor", &OverlayStyle::anchor}};
    for (const auto& [key, member] : colours) {
        const std::string& text = config.overlay.*member;
        if (!is_colour(text)) {
            out.push_back(fmt::format("overlay: {} = \"{}\" is not a colour; the default {} is drawn", key,
                                      text, defaults.*member));
        }
    }
    const float opacity = config.overlay.opacity;
    // NaN is drawn with the default opacity, while infinities and finite values outside the range
    // are clamped.
    if (std::isnan(opacity)) {
        out.push_back(fmt::format("overlay: opacity = nan is not a number; the default {} is drawn",
                                  OverlayStyle{}.opacity));
    } else if (!std::isfinite(opacity)) {
        out.push_back(fmt::format(
            "overlay: opacity = {} is not a finite number; it is drawn clamped into 0..1", opacity));
    } else if (!in_unit(opacity)) {
        out.push_back(
            fmt::format("overlay: opacity = {} lies outside 0..1; it is drawn clamped into 0..1", opacity));
    }

    // A narrow monitor divides by the left and right weights, a wide one by all three; weights that the
    // first line named are not named again for the second.
    const Bands& b = config.bands;
    std::vector<std::string_view> named;
    for (const auto& fault : {weights_fault({{"left", b.left}, {"right", b.right}}),
                              weights_fault({{"left", b.left}, {"center", b.center}, {"right", b.right}})}) {
        if (!fault) continue;
        // Example: left = -1, center = 5, right = 1: the pair check names left and right (sum 0);
        // the triple sums to 5 and names only left, which was already told, so it is skipped.
        const bool told = std::all_of(fault->keys.begin(), fault->keys.end(), [&](std::string_view key) {
            return std::find(named.begin(), named.end(), key) != named.end();
        });
        if (told) continue;
        named.insert(named.end(), fault->keys.begin(), fault->keys.end());
        out.push_back(fmt::format("bands: {}; the band commands use the default weights", fault->text));
    }

    const auto& zones = config.zones.zones;
    for (std::size_t i = 0; i < zones.size(); ++i) {
        const NormRect& z = zones[i];
        const bool finite =
            std::isfinite(z.x) && std::isfinite(z.y) && std::isfinite(z.w) && std::isfinite(z.h);
        // A zone is fine only when both origin and far edge lie in 0..1 and width and height are
        // positive.
        if (finite && in_unit(z.x) && in_unit(z.y) && z.w > 0 && z.h > 0 && in_unit(z.x + z.w) &&
            in_unit(z.y + z.h)) {
            continue;
        }
        // Zones are numbered from 1 in the message.
        const std::string named = fmt::format("zones: zone {} {{{}, {}, {}, {}}}", i + 1, z.x, z.y, z.w, z.h);
        // What is left of it inside the area, in fractions.
        const bool something_left = finite && std::min(z.x + z.w, 1.0f) > std::max(z.x, 0.0f) &&
                                    std::min(z.y + z.h, 1.0f) > std::max(z.y, 0.0f) && z.w > 0 && z.h > 0;
        // Example: {0.5, 0, 0.8, 1} reaches x + w = 1.3, but min(1.3, 1) = 1 exceeds 0.5, so it is
        // clipped; {1.2, 0, 0.5, 1} has min(1.7, 1) = 1, which does not exceed 1.2, so it is left
        // out.
        out.push_back(something_left ? named + " lies outside the work area; it is clipped"
                                     : named + " has no area inside the work area; it is left out");
    }

    // Only reported when flashing is on; flash_ms = 0 with flashing off is not a fault.
    if (config.behaviour.flash_on_swap && config.behaviour.flash_ms == 0) {
        out.push_back("behaviour: flash_ms = 0; a swap shows no flash");
    }
    return out;
}

}  // namespace lattiro
