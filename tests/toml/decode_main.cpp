// lattiro-toml-decode: TOML on standard input, the conformance suite's JSON on standard output.
// An invalid document exits with status 1 and the error on standard error. The JSON form has no
// integers beyond 128 bits, so a document holding one is refused at the first of them.

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include <fmt/format.h>

#include "tests/toml/json_form.hpp"
#include "toml/parse.hpp"

namespace {

using lattiro::toml::Value;

// The overflowed integer literal that stands first in the text, or nullptr.
const Value* first_overflowed(const Value& value) {
    if (const auto* integer = value.as_integer()) return integer->overflowed() ? &value : nullptr;
    const Value* first = nullptr;
    auto consider = [&first](const Value& child) {
        const Value* found = first_overflowed(child);
        if (found && (!first || found->span().begin < first->span().begin)) first = found;
    };
    if (const auto* array = value.as_array()) {
        for (const Value& item : *array)
            consider(item);
    } else if (const auto* table = value.as_table()) {
        for (const auto& entry : table->entries())
            consider(entry.value);
    }
    return first;
}

}  // namespace

int main() {
    std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    auto result = lattiro::toml::parse(text);
    if (!result) {
        const auto& error = result.error();
        fmt::print(stderr, "line {}, column {}: {}\n", error.span.line, error.span.column, error.message);
        return 1;
    }
    if (const Value* overflowed = first_overflowed(result.value())) {
        fmt::print(stderr, "line {}, column {}: integer number overflowed\n", overflowed->span().line,
                   overflowed->span().column);
        return 1;
    }
    fmt::print("{}\n", lattiro::toml::to_json(result.value()));
    return 0;
}
