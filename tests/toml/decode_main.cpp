// lattiro-toml-decode: TOML on standard input, the conformance suite's JSON on standard output.
// An invalid document exits with status 1 and the error on standard error.

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include <fmt/format.h>

#include "tests/toml/json_form.hpp"
#include "toml/parse.hpp"

int main() {
    std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    auto result = lattiro::toml::parse(text);
    if (!result) {
        const auto& error = result.error();
        fmt::print(stderr, "line {}, column {}: {}\n", error.span.line, error.span.column, error.message);
        return 1;
    }
    fmt::print("{}\n", lattiro::toml::to_json(result.value()));
    return 0;
}
