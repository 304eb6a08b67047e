#pragma once
// Reading a whole TOML 1.1.0 document into a tree of values.

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

#include "toml/value.hpp"

namespace lattiro::toml {

// Why a text is not a TOML document, and where: span.begin is the byte at fault, span.line and
// span.column its position (from 1, column in characters); span.end - span.begin bytes are marked.
// Messages include "duplicate key" and "invalid UTF-8".
struct ParseError {
    std::string message;
    Span span;
};

// Tables, arrays and inline tables nested deeper than this are refused (the tree is walked
// recursively by every reader, so depth must stay bounded).
inline constexpr std::size_t max_nesting_depth = 256;

class ParseResult {
  public:
    ParseResult(Value root) : data_(std::move(root)) {}
    ParseResult(ParseError error) : data_(std::move(error)) {}

    bool ok() const { return data_.index() == 0; }
    explicit operator bool() const { return ok(); }

    // The root table; only when ok().
    const Value& value() const { return std::get<0>(data_); }
    Value& value() { return std::get<0>(data_); }
    const Table& table() const { return *std::get<0>(data_).as_table(); }
    // Only when !ok().
    const ParseError& error() const { return std::get<1>(data_); }

  private:
    std::variant<Value, ParseError> data_;
};

// The root value is always a table spanning the whole text (line 1, column 1).
ParseResult parse(std::string_view text);

}  // namespace lattiro::toml
