#include "toml/value.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>

#include <fmt/format.h>

namespace lattiro::toml {

namespace {

constexpr u128 i64_min_magnitude = u128{1} << 63;
constexpr u128 i128_min_magnitude = u128{1} << 127;

}  // namespace

OverflowedLiteral::OverflowedLiteral(std::string_view text)
    : text_(text.empty() ? nullptr : std::make_unique<const std::string>(text)) {}

OverflowedLiteral::OverflowedLiteral(const OverflowedLiteral& other) : OverflowedLiteral(other.text()) {}

OverflowedLiteral& OverflowedLiteral::operator=(const OverflowedLiteral& other) {
    if (this != &other) *this = OverflowedLiteral(other.text());
    return *this;
}

bool Integer::fits_i64() const {
    if (overflowed()) return false;
    return negative ? magnitude <= i64_min_magnitude : magnitude < i64_min_magnitude;
}

bool Integer::fits_u64() const {
    return !overflowed() && !negative && magnitude <= std::numeric_limits<std::uint64_t>::max();
}

bool Integer::fits_i128() const {
    if (overflowed()) return false;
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
    if (overflowed()) return std::string(overflowed_literal.text());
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
Value::Value(Integer integer, Span span) : kind_(Kind::Integer), span_(span), data_(std::move(integer)) {}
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

namespace {

// Up to this many keys a table is searched by a scan; beyond, through its hash index.
constexpr std::size_t scan_limit = 8;
constexpr std::uint32_t free_slot = ~std::uint32_t{0};

std::uint32_t hash_key(std::string_view key) {
    const std::size_t h = std::hash<std::string_view>{}(key);
    return static_cast<std::uint32_t>(h ^ (h >> 32));
}

}  // namespace

const Entry* Table::find(std::string_view key) const {
    if (slots_.empty()) {
        for (const Entry& entry : entries_)
            if (entry.key == key) return &entry;
        return nullptr;
    }
    const std::uint32_t hash = hash_key(key);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const Slot& slot = slots_[at];
        if (slot.index == free_slot) return nullptr;
        if (slot.hash == hash && entries_[slot.index].key == key) return &entries_[slot.index];
    }
}

Entry* Table::find(std::string_view key) {
    return const_cast<Entry*>(static_cast<const Table*>(this)->find(key));
}

void Table::place(std::uint32_t hash, std::uint32_t index) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = hash & mask;
    while (slots_[at].index != free_slot)
        at = (at + 1) & mask;
    slots_[at] = Slot{hash, index};
}

// Indexes the entry just added, growing the index to keep it at most half full.
void Table::index_last() {
    const std::size_t count = entries_.size();
    if (count <= scan_limit) return;
    if (2 * count <= slots_.size()) {
        place(hash_key(entries_.back().key), static_cast<std::uint32_t>(count - 1));
        return;
    }
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(std::max<std::size_t>(4 * scan_limit, 2 * old.size()), Slot{});
    if (old.empty()) {
        for (std::size_t i = 0; i < count; ++i)
            place(hash_key(entries_[i].key), static_cast<std::uint32_t>(i));
        return;
    }
    for (const Slot& slot : old)
        if (slot.index != free_slot) place(slot.hash, slot.index);
    place(hash_key(entries_.back().key), static_cast<std::uint32_t>(count - 1));
}

Entry& Table::append(std::string key, Span key_span, Value value) {
    if (in_order_ && !order_.empty() && !(entries_[order_.back()].key < key)) in_order_ = false;
    order_.push_back(static_cast<std::uint32_t>(entries_.size()));
    entries_.push_back(Entry{std::move(key), key_span, std::move(value)});
    index_last();
    return entries_.back();
}

namespace {

// One key while sorting: eight of its bytes from the current offset, big-endian and zero-padded, and how
// many bytes are left there (9 standing for more than eight).
struct SortItem {
    std::uint64_t bytes;
    std::uint32_t left;
    std::uint32_t index;
};

void load(SortItem& item, std::string_view key, std::size_t offset) {
    const std::size_t left = key.size() - std::min(key.size(), offset);
    item.bytes = 0;
    for (std::size_t i = 0; i < std::min<std::size_t>(left, 8); ++i)
        item.bytes |= std::uint64_t{static_cast<unsigned char>(key[offset + i])} << (56 - 8 * i);
    item.left = static_cast<std::uint32_t>(std::min<std::size_t>(left, 9));
}

}  // namespace

// Sorts eight bytes at a time, carried beside each index, and goes back to the keys only for a run that
// ties on all eight: comparing the keys themselves would visit entries scattered over memory when the keys
// came shuffled. A key that ends sorts before the longer keys it begins.
void Table::sort_order() {
    std::vector<SortItem> items(order_.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        items[i].index = order_[i];
        load(items[i], entries_[order_[i]].key, 0);
    }
    const auto less = [](const SortItem& a, const SortItem& b) {
        return a.bytes != b.bytes ? a.bytes < b.bytes : a.left < b.left;
    };
    struct Run {
        std::size_t begin, end, offset;
    };
    std::vector<Run> runs{{0, items.size(), 0}};
    while (!runs.empty()) {
        const Run run = runs.back();
        runs.pop_back();
        const auto first = items.begin() + static_cast<std::ptrdiff_t>(run.begin);
        const auto last = items.begin() + static_cast<std::ptrdiff_t>(run.end);
        if (run.offset > 0) {
            for (auto it = first; it != last; ++it)
                load(*it, entries_[it->index].key, run.offset);
        }
        std::sort(first, last, less);
        // Keys that tie here with bytes left beyond these eight are told apart further on.
        for (std::size_t at = run.begin; at < run.end;) {
            std::size_t next = at + 1;
            while (next < run.end && items[next].bytes == items[at].bytes &&
                   items[next].left == items[at].left)
                ++next;
            if (next - at > 1 && items[at].left > 8) runs.push_back({at, next, run.offset + 8});
            at = next;
        }
    }
    for (std::size_t i = 0; i < items.size(); ++i)
        order_[i] = items[i].index;
    in_order_ = true;
}

Entry* Table::insert(std::string key, Span key_span, Value value) {
    if (find(key)) return nullptr;
    const bool was_in_order = in_order_;
    Entry& entry = append(std::move(key), key_span, std::move(value));
    if (!in_order_) {
        if (!was_in_order) {
            sort_order();
        } else {
            // Only the new key is out of place: move it there, so a table built by hand is always ready.
            auto last = order_.end() - 1;
            auto at = std::lower_bound(
                order_.begin(), last, entry.key,
                [this](std::uint32_t i, const std::string& k) { return entries_[i].key < k; });
            std::rotate(at, last, order_.end());
            in_order_ = true;
        }
    }
    return &entry;
}

}  // namespace lattiro::toml
