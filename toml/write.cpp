#include "toml/write.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace lattiro::toml {

namespace {

// Expands the shortest scientific form ("d.ddde±x") into plain digits with a point only where needed.
std::string expand_scientific(std::string_view sci) {
    std::string out;
    if (!sci.empty() && sci.front() == '-') {
        out += '-';
        sci.remove_prefix(1);
    }
    const auto e = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e)) {
        if (c != '.') digits += c;
    }
    int exponent = 0;
    if (e != std::string_view::npos) {
        const auto exp_text = sci.substr(e + 1);
        const char* first = exp_text.data();
        if (*first == '+') ++first;
        std::from_chars(first, exp_text.data() + exp_text.size(), exponent);
    }
    // The value is 0.digits * 10^(exponent + 1).
    const int point = exponent + 1;
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else if (static_cast<std::size_t>(point) >= digits.size()) {
        out += digits;
        out.append(static_cast<std::size_t>(point) - digits.size(), '0');
    } else {
        out += digits.substr(0, static_cast<std::size_t>(point));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(point));
    }
    return out;
}

template <typename F>
std::string shortest(F value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    return expand_scientific(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
}

bool is_control(unsigned char c) {
    return (c < 0x20 && c != '\t' && c != '\n') || c == 0x7F;
}

void append_unicode_escape(std::string& out, unsigned char c) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(c));
    out += buffer;
}

// A basic string with escapes; in the multi-line form line feeds stay and a double quote is escaped
// only where it would be the third in a row.
std::string escaped_basic(std::string_view text, bool multi_line) {
    std::string out = multi_line ? "\"\"\"" : "\"";
    if (multi_line && text.find('\n') != std::string_view::npos) out += '\n';
    int quotes_in_row = 0;
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"') {
            if (!multi_line || quotes_in_row == 2) {
                out += "\\\"";
                quotes_in_row = 0;
            } else {
                out += '"';
                ++quotes_in_row;
            }
            continue;
        }
        quotes_in_row = 0;
        switch (c) {
            case '\b':
                out += "\\b";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += multi_line ? "\n" : "\\n";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                if (is_control(c)) {
                    append_unicode_escape(out, c);
                } else {
                    out += ch;
                }
        }
    }
    out += multi_line ? "\"\"\"" : "\"";
    return out;
}

std::string multi_line_plain(std::string_view text, std::string_view delimiter) {
    std::string out(delimiter);
    if (text.find('\n') != std::string_view::npos) out += '\n';
    for (char ch : text) {
        if (ch == '\t' && delimiter == "\"\"\"") {
            out += "\\t";
        } else {
            out += ch;
        }
    }
    out += delimiter;
    return out;
}

}  // namespace

std::string shortest_decimal(float value) {
    return shortest(value);
}
std::string shortest_decimal(double value) {
    return shortest(value);
}

std::string format_key(std::string_view key) {
    bool bare = !key.empty();
    bool quote_or_backslash = false;
    bool apostrophe = false;
    bool control = false;
    for (char ch : key) {
        const auto c = static_cast<unsigned char>(ch);
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '_';
        bare = bare && plain;
        quote_or_backslash = quote_or_backslash || c == '"' || c == '\\';
        apostrophe = apostrophe || c == '\'';
        control = control || is_control(c) || c == '\n';
    }
    if (bare) return std::string(key);
    if (quote_or_backslash && !apostrophe && !control) return "'" + std::string(key) + "'";
    return escaped_basic(key, false);
}

std::string format_string(std::string_view text) {
    bool double_quote = false;
    bool backslash = false;
    bool line_feed = false;
    bool control = false;
    bool apostrophe = false;
    bool three_double = text.find("\"\"\"") != std::string_view::npos;
    bool three_single = text.find("'''") != std::string_view::npos;
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        double_quote = double_quote || c == '"';
        backslash = backslash || c == '\\';
        line_feed = line_feed || c == '\n';
        apostrophe = apostrophe || c == '\'';
        control = control || is_control(c);
    }
    if (!double_quote && !backslash && !line_feed && !control) return escaped_basic(text, false);
    if (!control && !line_feed && !apostrophe) return "'" + std::string(text) + "'";
    if (!control && !backslash && !three_double) return multi_line_plain(text, "\"\"\"");
    if (control || three_single) return escaped_basic(text, line_feed);
    return multi_line_plain(text, "'''");
}

std::string format_float(float value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
    std::string text = shortest(value);
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}

std::string format_integer(std::int64_t value) {
    return std::to_string(value);
}

std::string format_bool(bool value) {
    return value ? "true" : "false";
}

std::string format_string_list(const std::vector<std::string>& texts) {
    if (texts.empty()) return "[]";
    if (texts.size() == 1) return "[" + format_string(texts.front()) + "]";
    std::string out = "[";
    for (const auto& text : texts) {
        out += "\n    ";
        out += format_string(text);
        out += ',';
    }
    out += "\n]";
    return out;
}

Document::Document() {
    tables_.push_back(Table{});
}

Document::TableId Document::add_table(TableId parent, std::string key, bool element) {
    Table table;
    table.path = tables_[parent].path;
    table.path.push_back(std::move(key));
    table.element = element;
    tables_[parent].has_child = true;
    tables_.push_back(std::move(table));
    return tables_.size() - 1;
}

void Document::add_line(TableId table, std::string_view key, std::string_view value) {
    auto& body = tables_[table].body;
    body += format_key(key);
    body += " = ";
    body += value;
    body += '\n';
}

std::string Document::print() const {
    std::string out;
    bool first = true;
    for (const auto& table : tables_) {
        const bool printed = table.path.empty() ? !table.body.empty()
                                                : table.element || !table.body.empty() || !table.has_child;
        if (!printed) continue;
        if (!first) out += '\n';
        first = false;
        if (!table.path.empty()) {
            out += table.element ? "[[" : "[";
            for (std::size_t i = 0; i < table.path.size(); ++i) {
                if (i) out += '.';
                out += format_key(table.path[i]);
            }
            out += table.element ? "]]\n" : "]\n";
        }
        out += table.body;
    }
    return out;
}

}  // namespace lattiro::toml
