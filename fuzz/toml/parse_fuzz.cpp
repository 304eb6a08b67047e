// libFuzzer target over the TOML reader: any input either reads into a tree whose spans lie
// inside the text, or fails with a positioned error; never a crash, a hang or a sanitizer report.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "toml/parse.hpp"

namespace {

using namespace lattiro::toml;

void require(bool condition) {
    if (!condition) __builtin_trap();
}

void check_span(const Span& span, std::size_t size) {
    require(span.begin <= span.end && span.end <= size);
    require(span.line >= 1 && span.column >= 1);
}

void walk(const Value& value, std::string_view text, std::size_t depth) {
    const std::size_t size = text.size();
    require(depth <= 2 * max_nesting_depth + 2);
    check_span(value.span(), size);
    switch (value.kind()) {
        case Kind::Table: {
            const Table& table = *value.as_table();
            const std::string* previous = nullptr;
            for (const Entry& entry : table.sorted()) {
                require(!previous || *previous < entry.key);
                previous = &entry.key;
                require(table.find(entry.key) == &entry);
                walk(entry.value, text, depth + 1);
            }
            require(table.sorted().size() == table.size());
            break;
        }
        case Kind::Array:
            for (const Value& item : *value.as_array())
                walk(item, text, depth + 1);
            break;
        case Kind::Integer: {
            const Integer& integer = *value.as_integer();
            require(!integer.to_string().empty());
            require(integer.fits_i64() == integer.to_i64().has_value());
            if (integer.overflowed()) {
                // Kept exactly as written, and never converted.
                const Span& span = value.span();
                require(integer.to_string() == text.substr(span.begin, span.end - span.begin));
                require(!integer.fits_u64() && !integer.fits_i128() && !integer.to_i128());
            }
            break;
        }
        case Kind::Float: {
            if (auto number = value.as_float()->to_f64()) (void)narrow_to_f32(*number);
            break;
        }
        case Kind::String:
            require(value.as_string() != nullptr);
            break;
        case Kind::Boolean:
            require(value.as_boolean() != nullptr);
            break;
        default:
            require(!value.as_date_time()->to_string().empty());
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto result = parse(text);
    if (result.ok()) {
        walk(result.value(), text, 0);
    } else {
        const ParseError& error = result.error();
        require(!error.message.empty());
        check_span(error.span, size);
    }
    return 0;
}
