#include "toml/value.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>

namespace lattiro::toml {

namespace {

constexpr u128 i64_min_magnitude = u128{1} << 63;
constexpr u128 i128_min_magnitude = u128{1} << 127;

}  // namespace

bool Integer::fits_i64() const {
    return negative ? magnitude <= i64_min_magnitude : magnitude < i64_min_magnitude;
}

bool Integer::fits_u64() const {
    return !negative && magnitude <= std::numeric_limits<std::uint64_t>::max();
}

bool Integer::fits_i128() const {
    return negative ? magnitude <= i128_min_magnitude : magnitude < i128_min_magnitude;
}

std::optional<std::int64_t> Integer::to_i64() const {
    if (!fits_i64()) return std::nullopt;
    auto low = static_cast<std::uint64_t>(magnitude);
    // Negating in unsigned arithmetic keeps -2^63 defined.
    return static_cast<std::int64_t>(negative ? ~low + 1 : low);
}

std::optional<std::uint64_t> Integer::to_u64() const {
    if (!fits_u64()) return std::nullopt;
    return static_cast<std::uint64_t>(magnitude);
}

std::optional<i128> Integer::to_i128() const {
    if (!fits_i128()) return std::nullopt;
    return static_cast<i128>(negative ? ~magnitude + 1 : magnitude);
}

std::string Integer::to_string() const {
    char digits[48];
    char* end = digits + sizeof digits;
    char* at = end;
    u128 rest = magnitude;
    do {
        *--at = static_cast<char>('0' + static_cast<int>(rest % 10));
        rest /= 10;
    } while (rest != 0);
    if (negative) *--at = '-';
    return std::string(at, end);
}

std::optional<double> Float::to_f64() const {
    std::string stripped;
    std::string_view digits = literal;
    if (digits.find('_') != std::string_view::npos) {
        stripped.reserve(literal.size());
        for (char c : literal)
            if (c != '_') stripped.push_back(c);
        digits = stripped;
    }
    bool minus = !digits.empty() && digits.front() == '-';
    std::string_view body(digits);
    if (!body.empty() && (body.front() == '-' || body.front() == '+')) body.remove_prefix(1);
    if (body == "inf")
        return minus ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    if (body == "nan") {
        double nan = std::numeric_limits<double>::quiet_NaN();
        return minus ? -nan : nan;
    }
    double value = 0;
    auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // Out of range either way: decide by the decimal magnitude, which is far from both limits.
        long long exponent = 0;
        std::size_t e = body.find_first_of("eE");
        std::string_view mantissa = body.substr(0, e);
        if (e != std::string_view::npos) {
            std::string_view text = body.substr(e + 1);
            bool negative_exponent = !text.empty() && text.front() == '-';
            if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
            for (char c : text) {
                exponent = std::min<long long>(exponent * 10 + (c - '0'), 1'000'000'000);
            }
            if (negative_exponent) exponent = -exponent;
        }
        std::size_t point = mantissa.find('.');
        std::string_view whole = mantissa.substr(0, point);
        std::size_t first = whole.find_first_not_of('0');
        long long magnitude = 0;
        if (first != std::string_view::npos) {
            magnitude = static_cast<long long>(whole.size() - first);
        } else if (point != std::string_view::npos) {
            std::string_view fraction = mantissa.substr(point + 1);
            std::size_t nonzero = fraction.find_first_not_of('0');
            magnitude = nonzero == std::string_view::npos ? -1'000'000'000 : -static_cast<long long>(nonzero);
        }
        if (magnitude + exponent > 0) return std::nullopt;
        return minus ? -0.0 : 0.0;
    }
    if (ec != std::errc() || end != body.data() + body.size()) return std::nullopt;
    return minus ? -value : value;
}

float narrow_to_f32(double value) {
    constexpr double max = std::numeric_limits<float>::max();
    if (std::isnan(value))
        return std::signbit(value) ? -std::numeric_limits<float>::quiet_NaN()
                                   : std::numeric_limits<float>::quiet_NaN();
    if (std::fabs(value) > max) {
        // Halfway between the largest float and 2^128 rounds to even, which is the infinity.
        const double halfway = std::ldexp(1.0, 128) - std::ldexp(1.0, 103);
        float big = std::fabs(value) >= halfway ? std::numeric_limits<float>::infinity()
                                                : std::numeric_limits<float>::max();
        return value < 0 ? -big : big;
    }
    return static_cast<float>(value);
}

std::string DateTime::to_string() const {
    std::string out;
    if (date) out += fmt::format("{:04}-{:02}-{:02}", date->year, date->month, date->day);
    if (date && time) out += 'T';
    if (time) {
        out += fmt::format("{:02}:{:02}:{:02}", time->hour, time->minute, time->second);
        if (time->fraction_digits > 0) {
            std::uint32_t scaled = time->nanosecond;
            for (int i = time->fraction_digits; i < 9; ++i)
                scaled /= 10;
            out += fmt::format(".{:0{}}", scaled, static_cast<int>(time->fraction_digits));
        }
    }
    if (offset) {
        if (offset->z) {
            out += 'Z';
        } else {
            int minutes = offset->minutes;
            char sign = minutes < 0 ? '-' : '+';
            minutes = minutes < 0 ? -minutes : minutes;
            out += fmt::format("{}{:02}:{:02}", sign, minutes / 60, minutes % 60);
        }
    }
    return out;
}

std::string_view kind_name(Kind kind) {
    switch (kind) {
        case Kind::Table:
            return "table";
        case Kind::Array:
            return "array";
        case Kind::String:
            return "string";
        case Kind::Integer:
            return "integer";
        case Kind::Float:
            return "float";
        case Kind::Boolean:
            return "boolean";
        case Kind::OffsetDateTime:
            return "offset date-time";
        case Kind::LocalDateTime:
            return "local date-time";
        case Kind::LocalDate:
            return "local date";
        case Kind::LocalTime:
            return "local time";
    }
    return "value";
}

namespace {

Kind date_time_kind(const DateTime& when) {
    if (when.date && when.time) return when.offset ? Kind::OffsetDateTime : Kind::LocalDateTime;
    return when.date ? Kind::LocalDate : Kind::LocalTime;
}

}  // namespace

Value::Value() : Value(Table{}, Span{}) {}
Value::Value(Table table, Span span)
    : kind_(Kind::Table), span_(span), data_(std::make_unique<Table>(std::move(table))) {}
Value::Value(Array array, Span span)
    : kind_(Kind::Array), span_(span), data_(std::make_unique<Array>(std::move(array))) {}
Value::Value(std::string text, Span span) : kind_(Kind::String), span_(span), data_(std::move(text)) {}
Value::Value(Integer integer, Span span) : kind_(Kind::Integer), span_(span), data_(integer) {}
Value::Value(Float number, Span span) : kind_(Kind::Float), span_(span), data_(std::move(number)) {}
Value::Value(bool flag, Span span) : kind_(Kind::Boolean), span_(span), data_(flag) {}
Value::Value(DateTime when, Span span) : kind_(date_time_kind(when)), span_(span), data_(when) {}
Value::Value(Value&&) noexcept = default;
Value& Value::operator=(Value&&) noexcept = default;
Value::~Value() = default;

bool Value::is_date_time() const {
    return kind_ == Kind::OffsetDateTime || kind_ == Kind::LocalDateTime || kind_ == Kind::LocalDate ||
           kind_ == Kind::LocalTime;
}

const Table* Value::as_table() const {
    auto* p = std::get_if<std::unique_ptr<Table>>(&data_);
    return p ? p->get() : nullptr;
}
const Array* Value::as_array() const {
    auto* p = std::get_if<std::unique_ptr<Array>>(&data_);
    return p ? p->get() : nullptr;
}
Table* Value::as_table() {
    auto* p = std::get_if<std::unique_ptr<Table>>(&data_);
    return p ? p->get() : nullptr;
}
Array* Value::as_array() {
    auto* p = std::get_if<std::unique_ptr<Array>>(&data_);
    return p ? p->get() : nullptr;
}
const std::string* Value::as_string() const {
    return std::get_if<std::string>(&data_);
}
const Integer* Value::as_integer() const {
    return std::get_if<Integer>(&data_);
}
const Float* Value::as_float() const {
    return std::get_if<Float>(&data_);
}
const bool* Value::as_boolean() const {
    return std::get_if<bool>(&data_);
}
const DateTime* Value::as_date_time() const {
    return std::get_if<DateTime>(&data_);
}

std::size_t Table::lower_bound(std::string_view key) const {
    auto it =
        std::lower_bound(order_.begin(), order_.end(), key,
                         [this](std::uint32_t index, std::string_view k) { return entries_[index].key < k; });
    return static_cast<std::size_t>(it - order_.begin());
}

const Entry* Table::find(std::string_view key) const {
    std::size_t at = lower_bound(key);
    if (at < order_.size() && entries_[order_[at]].key == key) return &entries_[order_[at]];
    return nullptr;
}

Entry* Table::find(std::string_view key) {
    return const_cast<Entry*>(static_cast<const Table*>(this)->find(key));
}

Entry* Table::insert(std::string key, Span key_span, Value value) {
    std::size_t at = lower_bound(key);
    if (at < order_.size() && entries_[order_[at]].key == key) return nullptr;
    order_.insert(order_.begin() + static_cast<std::ptrdiff_t>(at),
                  static_cast<std::uint32_t>(entries_.size()));
    entries_.push_back(Entry{std::move(key), key_span, std::move(value)});
    return &entries_.back();
}

}  // namespace lattiro::toml
