#pragma once
// The TOML writer: value and key forms, and a document of tables printed in one fixed layout.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/utf8.hpp"

namespace lattiro::toml {

// Whether the bytes are well-formed UTF-8 (no overlongs, no surrogates, nothing past U+10FFFF).
using lattiro::is_utf8;

// A key, bare when it can be, else quoted.
std::string format_key(std::string_view key);

// A text in the first of the five string forms that can hold it.
std::string format_string(std::string_view text);

// The shortest decimal that reads back as the same finite value, written without exponent
// (1e20 gives 100000000000000000000, 1e-7f gives 0.0000001); no ".0" is added.
std::string shortest_decimal(float value);
std::string shortest_decimal(double value);

// A 32-bit float: shortest round-trip decimal without exponent, ".0" for whole values, nan, inf, -inf, -0.0.
std::string format_float(float value);

std::string format_integer(std::int64_t value);
std::string format_bool(bool value);

// A list of texts: "[]", one element inline, two or more one per line with a trailing comma.
std::string format_string_list(const std::vector<std::string>& texts);

// Tables in the order they were created, each with its header path and body lines. Printing keeps
// a header-only table only when nothing was created under it, and puts one empty line between tables.
class Document {
  public:
    using TableId = std::size_t;

    Document();

    static constexpr TableId root = 0;

    // A table whose header path is the parent's path and the key; an element table prints as [[...]].
    TableId add_table(TableId parent, std::string key, bool element = false);

    // One body line "key = value"; the value is already in its TOML form.
    void add_line(TableId table, std::string_view key, std::string_view value);

    std::string print() const;

  private:
    struct Table {
        std::vector<std::string> path;
        std::string body;
        bool element = false;
        bool has_child = false;
    };
    std::vector<Table> tables_;
};

}  // namespace lattiro::toml
