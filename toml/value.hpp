#pragma once
// The tree our TOML reader builds: every value with the place in the text it came from.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace lattiro::toml {

__extension__ typedef __int128 i128;
__extension__ typedef unsigned __int128 u128;

// Where a value (or key, or error) stands in the document.
struct Span {
    std::size_t begin = 0;  // byte range [begin, end)
    std::size_t end = 0;
    std::uint32_t line = 1;    // from 1
    std::uint32_t column = 1;  // from 1, counted in characters (UTF-8 code points)
    friend bool operator==(const Span&, const Span&) = default;
};

// The text of an integer literal beyond 128 bits, exactly as written; empty for every other integer.
// Held out of line so that the integers that fit stay small.
class OverflowedLiteral {
  public:
    OverflowedLiteral() = default;
    explicit OverflowedLiteral(std::string_view text);
    OverflowedLiteral(const OverflowedLiteral& other);
    OverflowedLiteral& operator=(const OverflowedLiteral& other);
    OverflowedLiteral(OverflowedLiteral&&) noexcept = default;
    OverflowedLiteral& operator=(OverflowedLiteral&&) noexcept = default;
    ~OverflowedLiteral() = default;

    bool empty() const { return !text_; }
    std::string_view text() const { return text_ ? std::string_view(*text_) : std::string_view(); }
    friend bool operator==(const OverflowedLiteral& a, const OverflowedLiteral& b) {
        return a.text() == b.text();
    }

  private:
    std::unique_ptr<const std::string> text_;
};

// An integer held exactly: any value from -2^127 to 2^128 - 1. A literal beyond that still reads into
// the tree, kept as written, and fails only where its value is taken (as an overflowing float does).
struct Integer {
    bool negative = false;                 // never set for zero
    OverflowedLiteral overflowed_literal;  // before the magnitude, so that it fills the padding
    u128 magnitude = 0;                    // 0 when overflowed

    bool overflowed() const { return !overflowed_literal.empty(); }
    // None of these holds for an overflowed literal, and none of the conversions gives a value.
    bool fits_i64() const;
    bool fits_u64() const;
    bool fits_i128() const;
    std::optional<std::int64_t> to_i64() const;
    std::optional<std::uint64_t> to_u64() const;
    std::optional<i128> to_i128() const;
    std::string to_string() const;  // decimal, "-" for negatives; an overflowed literal as written
    friend bool operator==(const Integer&, const Integer&) = default;
};

// A float literal exactly as written (sign, underscores, exponent); converted only when read,
// so a literal beyond the double range (1e400) reads into the tree and fails only on to_f64().
struct Float {
    std::string literal;

    // The nearest double; std::nullopt when a finite literal lies beyond the double range
    // ("floating-point number overflowed"). Literals below the smallest subnormal become ±0.
    // inf and nan (either sign) convert to themselves, a nan keeping its sign.
    std::optional<double> to_f64() const;
    friend bool operator==(const Float&, const Float&) = default;
};

// A double narrowed to the nearest float, overflowing to the infinity of its sign (defined
// behaviour, unlike a plain cast of an out-of-range double).
float narrow_to_f32(double value);

struct LocalDate {
    std::uint16_t year = 0;
    std::uint8_t month = 1;
    std::uint8_t day = 1;
    friend bool operator==(const LocalDate&, const LocalDate&) = default;
};

struct LocalTime {
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
    std::uint8_t second = 0;           // 0 when the seconds were left out
    std::uint32_t nanosecond = 0;      // fraction digits beyond nine are dropped
    std::uint8_t fraction_digits = 0;  // as written (at most 9 kept); 0: no fraction
    bool has_seconds = true;
    friend bool operator==(const LocalTime&, const LocalTime&) = default;
};

struct TimeOffset {
    std::int16_t minutes = 0;  // east of UTC
    bool z = false;            // written as "Z" (or "z")
    friend bool operator==(const TimeOffset&, const TimeOffset&) = default;
};

// One of the four date-time kinds: date and time (with or without offset), date alone, time alone.
struct DateTime {
    std::optional<LocalDate> date;
    std::optional<LocalTime> time;
    std::optional<TimeOffset> offset;  // only with both date and time

    // RFC 3339 form: "1979-05-27T07:32:00.5-07:00", "1979-05-27", "07:32:00"; seconds always shown,
    // the fraction with the digits as written, the offset as "Z" or "+hh:mm".
    std::string to_string() const;
    friend bool operator==(const DateTime&, const DateTime&) = default;
};

enum class Kind : std::uint8_t {
    Table,
    Array,
    String,
    Integer,
    Float,
    Boolean,
    OffsetDateTime,
    LocalDateTime,
    LocalDate,
    LocalTime,
};

// "table", "array", "string", "integer", "float", "boolean", "offset date-time", ...
std::string_view kind_name(Kind kind);

class Value;
class Table;
class Parser;
using Array = std::vector<Value>;

// A TOML value. Tables and arrays own their children; values move but do not copy.
class Value {
  public:
    Value();  // an empty table
    Value(Table table, Span span);
    Value(Array array, Span span);
    Value(std::string text, Span span);
    Value(Integer integer, Span span);
    Value(Float number, Span span);
    Value(bool flag, Span span);
    Value(DateTime when, Span span);
    Value(Value&&) noexcept;
    Value& operator=(Value&&) noexcept;
    ~Value();

    Kind kind() const { return kind_; }
    const Span& span() const { return span_; }
    bool is_table() const { return kind_ == Kind::Table; }
    bool is_array() const { return kind_ == Kind::Array; }
    bool is_date_time() const;

    // Each accessor returns nullptr when the value is of another kind.
    const Table* as_table() const;
    const Array* as_array() const;
    const std::string* as_string() const;
    const Integer* as_integer() const;
    const Float* as_float() const;
    const bool* as_boolean() const;
    const DateTime* as_date_time() const;

    Table* as_table();
    Array* as_array();
    Span& span() { return span_; }

  private:
    friend class Parser;
    Kind kind_;
    bool table_array_ = false;  // an array made by [[header]], which later headers may extend
    Span span_;
    std::variant<std::unique_ptr<Table>, std::unique_ptr<Array>, std::string, Integer, Float, bool, DateTime>
        data_;
};

// One key of a table: its text after quotes and escapes are undone, and where the key was written
// (for a dotted key, the part that names this table entry).
struct Entry {
    std::string key;
    Span key_span;
    Value value;
};

// A table with unique keys. Walk it in the order the keys were written (entries()), or in
// ascending byte order of the key texts (sorted()).
class Table {
  public:
    const std::vector<Entry>& entries() const { return entries_; }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

    // The entries in ascending byte order of their keys.
    class SortedView;
    SortedView sorted() const;

    const Entry* find(std::string_view key) const;
    Entry* find(std::string_view key);

    // Adds a key that is not yet present; returns nullptr (and changes nothing) when it is.
    Entry* insert(std::string key, Span key_span, Value value);

  private:
    friend class Parser;
    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t index = ~std::uint32_t{0};  // into entries_; all ones: free
    };
    std::vector<Entry> entries_;
    std::vector<std::uint32_t> order_;  // indices into entries_, ascending by key unless !in_order_
    std::vector<Slot> slots_;           // hash index over the keys, once a scan would be slow
    std::uint8_t origin_ = 0;           // how the reader came to create it (header, dotted key, ...)
    bool in_order_ = true;

    // Adds a key known to be absent. A key arriving out of order leaves order_ unsorted: the reader
    // sorts each such table once the document is complete, which keeps building n log n.
    Entry& append(std::string key, Span key_span, Value value);
    void sort_order();
    void index_last();
    void place(std::uint32_t hash, std::uint32_t index);
};

class Table::SortedView {
  public:
    class iterator {
      public:
        using value_type = Entry;
        using difference_type = std::ptrdiff_t;
        using reference = const Entry&;
        using pointer = const Entry*;
        using iterator_category = std::forward_iterator_tag;
        iterator() = default;
        iterator(const Table* table, const std::uint32_t* at) : table_(table), at_(at) {}
        const Entry& operator*() const { return table_->entries_[*at_]; }
        const Entry* operator->() const { return &table_->entries_[*at_]; }
        iterator& operator++() {
            ++at_;
            return *this;
        }
        iterator operator++(int) {
            iterator before = *this;
            ++at_;
            return before;
        }
        friend bool operator==(const iterator& a, const iterator& b) { return a.at_ == b.at_; }

      private:
        const Table* table_ = nullptr;
        const std::uint32_t* at_ = nullptr;
    };
    explicit SortedView(const Table& table) : table_(&table) {}
    iterator begin() const { return {table_, table_->order_.data()}; }
    iterator end() const { return {table_, table_->order_.data() + table_->order_.size()}; }
    std::size_t size() const { return table_->order_.size(); }

  private:
    const Table* table_;
};

inline Table::SortedView Table::sorted() const {
    return SortedView(*this);
}

}  // namespace lattiro::toml
