#include "tests/toml/json_form.hpp"

#include <cmath>

#include <fmt/format.h>

namespace lattiro::toml {

namespace {

void quote(std::string& out, std::string_view text) {
    out.push_back('"');
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                if (u < 0x20 || u == 0x7f) {
                    out += fmt::format("\\u{:04x}", u);
                } else {
                    out.push_back(c);
                }
        }
    }
    out.push_back('"');
}

void leaf(std::string& out, std::string_view type, std::string_view text) {
    out += "{\"type\": \"";
    out += type;
    out += "\", \"value\": ";
    quote(out, text);
    out += '}';
}

std::string float_text(const Float& number) {
    // A literal beyond the double range has no value of its own here; show the infinity that
    // rounding it would give.
    auto value = number.to_f64();
    if (!value) return number.literal.front() == '-' ? "-inf" : "inf";
    double d = *value;
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
    return fmt::format("{}", d);
}

void write(std::string& out, const Value& value) {
    switch (value.kind()) {
        case Kind::Table: {
            out += '{';
            bool first = true;
            for (const Entry& entry : value.as_table()->entries()) {
                if (!first) out += ", ";
                first = false;
                quote(out, entry.key);
                out += ": ";
                write(out, entry.value);
            }
            out += '}';
            return;
        }
        case Kind::Array: {
            out += '[';
            bool first = true;
            for (const Value& item : *value.as_array()) {
                if (!first) out += ", ";
                first = false;
                write(out, item);
            }
            out += ']';
            return;
        }
        case Kind::String:
            leaf(out, "string", *value.as_string());
            return;
        case Kind::Integer:
            leaf(out, "integer", value.as_integer()->to_string());
            return;
        case Kind::Float:
            leaf(out, "float", float_text(*value.as_float()));
            return;
        case Kind::Boolean:
            leaf(out, "bool", *value.as_boolean() ? "true" : "false");
            return;
        case Kind::OffsetDateTime:
            leaf(out, "datetime", value.as_date_time()->to_string());
            return;
        case Kind::LocalDateTime:
            leaf(out, "datetime-local", value.as_date_time()->to_string());
            return;
        case Kind::LocalDate:
            leaf(out, "date-local", value.as_date_time()->to_string());
            return;
        case Kind::LocalTime:
            leaf(out, "time-local", value.as_date_time()->to_string());
            return;
    }
}

}  // namespace

std::string to_json(const Value& value) {
    std::string out;
    write(out, value);
    return out;
}

}  // namespace lattiro::toml
