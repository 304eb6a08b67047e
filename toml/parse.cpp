#include "toml/parse.hpp"

#include <fmt/format.h>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "core/utf8.hpp"

namespace lattiro::toml {

namespace {

// How a table came to exist; decides whether a later header or dotted key may add to it.
enum Origin : std::uint8_t {
    Implicit = 0,  // named on the way to a deeper header: [a] may still be given once
    Header = 1,    // given by [header] or [[header]]
    Dotted = 2,    // created by a dotted key; only dotted keys of the same section extend it
    Inline = 3,    // an inline table: closed for good
};

struct Failure {
    std::string message;
    std::size_t begin;
    std::size_t end;
};

bool is_bare_key_char(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_hex_digit(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hex_value(char c) {
    if (is_digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

// Control characters TOML allows nowhere outside of line breaks (tab is allowed).
bool is_forbidden_control(unsigned char c) {
    return (c < 0x20 && c != '\t') || c == 0x7f;
}

bool is_leap_year(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_in_month(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap_year(year) ? 29 : days[month - 1];
}

}  // namespace

class Parser {
  public:
    explicit Parser(std::string_view text) : text_(text) {}

    ParseResult run() {
        if (std::size_t bad = invalid_utf8_at(text_); bad != std::string_view::npos)
            return error_result({"invalid UTF-8", bad, bad + 1});
        if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
        Value root(Table{}, Span{0, text_.size(), 1, 1});
        root.as_table()->origin_ = Header;
        if (auto failure = document(*root.as_table())) return error_result(std::move(*failure));
        for (Table* table : unsorted_)
            table->sort_order();
        return ParseResult(std::move(root));
    }

  private:
    std::string_view text_;
    std::size_t pos_ = 0;

    // Key parts of the key being read, reused from key to key to spare allocations.
    struct KeyPart {
        std::string text;
        std::size_t begin;
        std::size_t end;
    };
    std::vector<KeyPart> key_parts_;
    std::size_t key_count_ = 0;
    // Cached position so that spans of values met in order are found in linear time overall.
    std::size_t cached_offset_ = 0;
    std::uint32_t cached_line_ = 1;
    std::uint32_t cached_column_ = 1;

    // Tables whose keys arrived out of byte order, sorted once the whole document has been read.
    // Every table is owned through a pointer, so these stay valid while the tree grows.
    std::vector<Table*> unsorted_;

    using Fail = std::optional<Failure>;

    // Adds a key that find() has just reported absent.
    Entry* add(Table& table, std::string key, Span key_span, Value value) {
        const bool was_in_order = table.in_order_;
        Entry* entry = &table.append(std::move(key), key_span, std::move(value));
        if (was_in_order && !table.in_order_) unsorted_.push_back(&table);
        return entry;
    }

    Span span(std::size_t begin, std::size_t end) {
        if (begin < cached_offset_) {
            cached_offset_ = 0;
            cached_line_ = 1;
            cached_column_ = 1;
        }
        for (std::size_t i = cached_offset_; i < begin; ++i) {
            auto c = static_cast<unsigned char>(text_[i]);
            if (c == '\n') {
                ++cached_line_;
                cached_column_ = 1;
            } else if ((c & 0xc0) != 0x80) {
                ++cached_column_;
            }
        }
        cached_offset_ = begin;
        return Span{begin, end, cached_line_, cached_column_};
    }

    ParseResult error_result(Failure failure) {
        std::size_t begin = std::min(failure.begin, text_.size());
        std::size_t end = std::max(begin, std::min(failure.end, text_.size()));
        return ParseResult(ParseError{std::move(failure.message), span(begin, end)});
    }

    Failure fail_here(std::string message, std::size_t length = 1) const {
        return Failure{std::move(message), pos_, pos_ + length};
    }

    bool at_end() const { return pos_ >= text_.size(); }
    char peek(std::size_t ahead = 0) const {
        return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
    }
    bool starts_with(std::string_view s) const { return text_.substr(pos_, s.size()) == s; }

    void skip_blanks() {
        while (!at_end() && (text_[pos_] == ' ' || text_[pos_] == '\t'))
            ++pos_;
    }

    bool at_newline() const { return peek() == '\n' || (peek() == '\r' && peek(1) == '\n'); }

    std::string describe_here() const {
        if (at_end()) return "end of input";
        auto c = static_cast<unsigned char>(text_[pos_]);
        if (c == '\n') return "a line break";
        if (c == '\r') return "a carriage return";
        if (c < 0x20 || c == 0x7f) return fmt::format("the control character U+{:04X}", c);
        if (c >= 0x80) return "a non-ASCII character";
        return fmt::format("`{}`", static_cast<char>(c));
    }

    Fail comment() {
        if (peek() != '#') return std::nullopt;
        ++pos_;
        while (!at_end()) {
            auto c = static_cast<unsigned char>(text_[pos_]);
            if (c == '\n' || (c == '\r' && peek(1) == '\n')) break;
            if (is_forbidden_control(c)) return fail_here("control characters are not allowed in comments");
            ++pos_;
        }
        return std::nullopt;
    }

    // After an expression: blanks, an optional comment, then a line break or the end.
    Fail end_of_line() {
        skip_blanks();
        if (auto f = comment()) return f;
        if (at_end()) return std::nullopt;
        if (peek() == '\n') {
            ++pos_;
            return std::nullopt;
        }
        if (peek() == '\r' && peek(1) == '\n') {
            pos_ += 2;
            return std::nullopt;
        }
        return fail_here(fmt::format("expected a line break or a comment, found {}", describe_here()));
    }

    // Blanks, comments and line breaks inside arrays and inline tables.
    Fail skip_space_and_comments() {
        for (;;) {
            skip_blanks();
            if (auto f = comment()) return f;
            if (peek() == '\n') {
                ++pos_;
            } else if (peek() == '\r' && peek(1) == '\n') {
                pos_ += 2;
            } else {
                return std::nullopt;
            }
        }
    }

    Fail document(Table& root) {
        Table* section = &root;
        std::size_t section_depth = 0;
        while (!at_end()) {
            skip_blanks();
            if (at_end()) break;
            char c = peek();
            if (c == '#' || c == '\n' || c == '\r') {
                if (auto f = end_of_line()) return f;
                continue;
            }
            if (c == '[') {
                if (auto f = header(root, section, section_depth)) return f;
            } else {
                if (auto f = key_value(*section, section_depth)) return f;
            }
            if (auto f = end_of_line()) return f;
        }
        return std::nullopt;
    }
    Fail simple_key(KeyPart& part) {
        part.begin = pos_;
        char c = peek();
        if (c == '"') {
            if (starts_with("\"\"\"")) return fail_here("a key cannot be a multi-line string", 3);
            if (auto f = basic_string(part.text)) return f;
        } else if (c == '\'') {
            if (starts_with("'''")) return fail_here("a key cannot be a multi-line string", 3);
            if (auto f = literal_string(part.text)) return f;
        } else {
            while (!at_end() && is_bare_key_char(static_cast<unsigned char>(text_[pos_])))
                ++pos_;
            if (pos_ == part.begin)
                return fail_here(fmt::format("expected a key, found {}", describe_here()));
            part.text.assign(text_.substr(part.begin, pos_ - part.begin));
        }
        part.end = pos_;
        return std::nullopt;
    }
    Fail dotted_key() {
        key_count_ = 0;
        for (;;) {
            skip_blanks();
            if (key_count_ == key_parts_.size()) key_parts_.emplace_back();
            KeyPart& part = key_parts_[key_count_++];
            part.text.clear();
            if (auto f = simple_key(part)) return f;
            skip_blanks();
            if (peek() != '.') return std::nullopt;
            ++pos_;
        }
    }

    Fail too_deep(std::size_t begin) const {
        return Failure{fmt::format("nesting deeper than {} levels", max_nesting_depth), begin, begin + 1};
    }

    static Failure duplicate(const KeyPart& part) {
        return Failure{fmt::format("duplicate key `{}`", part.text), part.begin, part.end};
    }

    Fail header(Table& root, Table*& section, std::size_t& section_depth) {
        std::size_t begin = pos_;
        bool array_of_tables = starts_with("[[");
        pos_ += array_of_tables ? 2 : 1;
        if (auto f = dotted_key()) return f;
        std::span<KeyPart> parts(key_parts_.data(), key_count_);
        if (array_of_tables ? !starts_with("]]") : peek() != ']')
            return fail_here(fmt::format("expected `{}` to close the table header, found {}",
                                         array_of_tables ? "]]" : "]", describe_here()));
        pos_ += array_of_tables ? 2 : 1;
        std::size_t end = pos_;
        if (parts.size() > max_nesting_depth) return too_deep(begin);
        Span header_span = span(begin, end);

        Table* table = &root;
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
            KeyPart& part = parts[i];
            Entry* entry = table->find(part.text);
            if (!entry) {
                Value child(Table{}, header_span);
                child.as_table()->origin_ = Implicit;
                entry = add(*table, std::move(part.text), span(part.begin, part.end), std::move(child));
            }
            if (Table* next = entry->value.as_table()) {
                if (next->origin_ == Inline) return duplicate(part);
                table = next;
            } else if (entry->value.table_array_) {
                table = entry->value.as_array()->back().as_table();
            } else {
                return duplicate(part);
            }
        }

        KeyPart& last = parts.back();
        Entry* entry = table->find(last.text);
        if (array_of_tables) {
            if (!entry) {
                entry = add(*table, std::move(last.text), span(last.begin, last.end),
                            Value(Array{}, header_span));
                entry->value.table_array_ = true;
            }
            if (!entry->value.table_array_) return duplicate(last);
            Array* array = entry->value.as_array();
            array->emplace_back(Table{}, header_span);
            section = array->back().as_table();
        } else {
            if (!entry) {
                entry = add(*table, std::move(last.text), span(last.begin, last.end),
                            Value(Table{}, header_span));
            } else {
                Table* existing = entry->value.as_table();
                if (!existing || existing->origin_ != Implicit) return duplicate(last);
                entry->value.span() = header_span;
            }
            section = entry->value.as_table();
        }
        section->origin_ = Header;
        section_depth = parts.size();
        return std::nullopt;
    }

    // key = value into `table`, which sits `depth` levels below the root.
    Fail key_value(Table& table, std::size_t depth) {
        if (auto f = dotted_key()) return f;
        std::span<KeyPart> parts(key_parts_.data(), key_count_);
        if (peek() != '=')
            return fail_here(fmt::format("expected `=` after the key, found {}", describe_here()));
        ++pos_;
        skip_blanks();
        if (depth + parts.size() > max_nesting_depth) return too_deep(parts.front().begin);

        Table* target = &table;
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
            KeyPart& part = parts[i];
            Entry* entry = target->find(part.text);
            if (!entry) {
                Span where = span(part.begin, part.end);
                Value child(Table{}, where);
                child.as_table()->origin_ = Dotted;
                entry = add(*target, std::move(part.text), where, std::move(child));
            }
            Table* next = entry->value.as_table();
            // A table that only deeper headers named may be given by dotted keys; one given by
            // its own header or inline may not.
            if (!next || (next->origin_ != Dotted && next->origin_ != Implicit)) return duplicate(part);
            next->origin_ = Dotted;
            target = next;
        }
        KeyPart& last = parts.back();
        if (target->find(last.text))
            return duplicate(
                last);  // Reading the value reuses the key parts, so take the last key out first.
        Span key_span = span(last.begin, last.end);
        std::string key = std::move(last.text);
        std::size_t value_depth = depth + parts.size();
        Value value(false, Span{});
        if (auto f = parse_value(value, value_depth)) return f;
        add(*target, std::move(key), key_span, std::move(value));
        return std::nullopt;
    }

    // Ends a token that must be followed by a delimiter (numbers, booleans, date-times).
    bool at_value_end() const {
        if (at_end()) return true;
        char c = peek();
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',' || c == ']' || c == '}' ||
               c == '#';
    }

    Fail parse_value(Value& out, std::size_t depth) {
        std::size_t begin = pos_;
        char c = peek();
        switch (c) {
            case '"':
            case '\'': {
                std::string text;
                if (auto f = string_value(text)) return f;
                out = Value(std::move(text), span(begin, pos_));
                return std::nullopt;
            }
            case '[':
                if (depth >= max_nesting_depth) return too_deep(begin);
                return array(out, depth + 1);
            case '{':
                if (depth >= max_nesting_depth) return too_deep(begin);
                return inline_table(out, depth + 1);
            case 't':
            case 'f': {
                bool flag = c == 't';
                std::string_view word = flag ? "true" : "false";
                if (!starts_with(word))
                    return fail_here(fmt::format("expected a value, found {}", describe_here()));
                pos_ += word.size();
                if (!at_value_end()) return Failure{"expected a value", begin, pos_ + 1};
                out = Value(flag, span(begin, pos_));
                return std::nullopt;
            }
            default:
                break;
        }
        if (is_digit(c)) {
            if (is_digit(peek(1)) && is_digit(peek(2)) && is_digit(peek(3)) && peek(4) == '-')
                return date_time(out);
            if (is_digit(peek(1)) && peek(2) == ':') return date_time(out);
        }
        if (is_digit(c) || c == '+' || c == '-' || c == 'i' || c == 'n') return number(out);
        if (at_end() || at_newline() || c == '#') return fail_here("expected a value after `=`");
        return fail_here(fmt::format("expected a value, found {}", describe_here()));
    }

    // --- strings -------------------------------------------------------------------------

    Fail string_value(std::string& out) {
        if (starts_with("\"\"\"")) return multiline_basic_string(out);
        if (starts_with("'''")) return multiline_literal_string(out);
        if (peek() == '"') return basic_string(out);
        return literal_string(out);
    }

    Fail escape(std::string& out) {
        std::size_t begin = pos_;  // at the backslash
        ++pos_;
        char c = peek();
        ++pos_;
        switch (c) {
            case 'b':
                out.push_back('\b');
                return std::nullopt;
            case 't':
                out.push_back('\t');
                return std::nullopt;
            case 'n':
                out.push_back('\n');
                return std::nullopt;
            case 'f':
                out.push_back('\f');
                return std::nullopt;
            case 'r':
                out.push_back('\r');
                return std::nullopt;
            case 'e':
                out.push_back('\x1b');
                return std::nullopt;
            case '"':
                out.push_back('"');
                return std::nullopt;
            case '\\':
                out.push_back('\\');
                return std::nullopt;
            case 'x':
            case 'u':
            case 'U': {
                std::size_t digits = c == 'x' ? 2 : c == 'u' ? 4 : 8;
                std::uint32_t cp = 0;
                for (std::size_t i = 0; i < digits; ++i) {
                    if (!is_hex_digit(peek()))
                        return Failure{fmt::format("expected {} hexadecimal digits after `\\{}`", digits, c),
                                       begin, pos_ + 1};
                    cp = (cp << 4) | static_cast<std::uint32_t>(hex_value(peek()));
                    ++pos_;
                }
                if (cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
                    return Failure{"escape is not a Unicode scalar value", begin, pos_};
                append_utf8(out, static_cast<char32_t>(cp));
                return std::nullopt;
            }
            default:
                return Failure{"invalid escape sequence", begin, std::min(pos_, text_.size())};
        }
    }

    Fail basic_string(std::string& out) {
        std::size_t begin = pos_;
        ++pos_;
        for (;;) {
            if (at_end() || at_newline() || peek() == '\n')
                return Failure{"unterminated string", begin, pos_};
            auto c = static_cast<unsigned char>(text_[pos_]);
            if (c == '"') {
                ++pos_;
                return std::nullopt;
            }
            if (c == '\\') {
                if (auto f = escape(out)) return f;
                continue;
            }
            if (is_forbidden_control(c)) return fail_here("control characters are not allowed in strings");
            // Copy a run of plain bytes at once.
            std::size_t run = pos_ + 1;
            while (run < text_.size()) {
                auto d = static_cast<unsigned char>(text_[run]);
                if (d == '"' || d == '\\' || is_forbidden_control(d)) break;
                ++run;
            }
            out.append(text_.substr(pos_, run - pos_));
            pos_ = run;
        }
    }

    Fail literal_string(std::string& out) {
        std::size_t begin = pos_;
        ++pos_;
        std::size_t start = pos_;
        for (;;) {
            if (at_end() || peek() == '\n' || peek() == '\r')
                return Failure{"unterminated string", begin, pos_};
            auto c = static_cast<unsigned char>(text_[pos_]);
            if (c == '\'') {
                out.assign(text_.substr(start, pos_ - start));
                ++pos_;
                return std::nullopt;
            }
            if (is_forbidden_control(c)) return fail_here("control characters are not allowed in strings");
            ++pos_;
        }
    }

    // A line break right after the opening quotes is not part of the text.
    void skip_first_newline() {
        if (peek() == '\n') {
            ++pos_;
        } else if (peek() == '\r' && peek(1) == '\n') {
            pos_ += 2;
        }
    }

    // Handles a run of quote characters inside a multi-line string: true when it closed the string.
    Fail closing_quotes(char quote, std::string& out, bool& closed) {
        std::size_t run = 0;
        while (peek(run) == quote)
            ++run;
        if (run < 3) {
            out.append(run, quote);
            pos_ += run;
            closed = false;
            return std::nullopt;
        }
        if (run > 5)
            return Failure{"too many quotes at the end of a multi-line string", pos_ + 5, pos_ + run};
        out.append(run - 3, quote);
        pos_ += run;
        closed = true;
        return std::nullopt;
    }

    Fail multiline_basic_string(std::string& out) {
        std::size_t begin = pos_;
        pos_ += 3;
        skip_first_newline();
        for (;;) {
            if (at_end()) return Failure{"unterminated multi-line string", begin, begin + 3};
            auto c = static_cast<unsigned char>(text_[pos_]);
            if (c == '"') {
                bool closed = false;
                if (auto f = closing_quotes('"', out, closed)) return f;
                if (closed) return std::nullopt;
                continue;
            }
            if (c == '\\') {
                // A backslash ending a line trims the break and all blanks and breaks after it.
                std::size_t after = pos_ + 1;
                while (after < text_.size() && (text_[after] == ' ' || text_[after] == '\t'))
                    ++after;
                bool line_end = after < text_.size() &&
                                (text_[after] == '\n' || (text_[after] == '\r' && after + 1 < text_.size() &&
                                                          text_[after + 1] == '\n'));
                if (line_end) {
                    pos_ = after;
                    while (!at_end() && (peek() == ' ' || peek() == '\t' || at_newline()))
                        pos_ += peek() == '\r' ? 2 : 1;
                    continue;
                }
                if (auto f = escape(out)) return f;
                continue;
            }
            if (c == '\r') {
                if (peek(1) != '\n') return fail_here("a carriage return must be followed by a line feed");
                out.append("\r\n");
                pos_ += 2;
                continue;
            }
            if (c != '\n' && is_forbidden_control(c))
                return fail_here("control characters are not allowed in strings");
            out.push_back(static_cast<char>(c));
            ++pos_;
        }
    }

    Fail multiline_literal_string(std::string& out) {
        std::size_t begin = pos_;
        pos_ += 3;
        skip_first_newline();
        for (;;) {
            if (at_end()) return Failure{"unterminated multi-line string", begin, begin + 3};
            auto c = static_cast<unsigned char>(text_[pos_]);
            if (c == '\'') {
                bool closed = false;
                if (auto f = closing_quotes('\'', out, closed)) return f;
                if (closed) return std::nullopt;
                continue;
            }
            if (c == '\r') {
                if (peek(1) != '\n') return fail_here("a carriage return must be followed by a line feed");
                out.append("\r\n");
                pos_ += 2;
                continue;
            }
            if (c != '\n' && is_forbidden_control(c))
                return fail_here("control characters are not allowed in strings");
            out.push_back(static_cast<char>(c));
            ++pos_;
        }
    }

    // --- numbers -------------------------------------------------------------------------

    // Digits of one radix with single underscores between them; false when malformed.
    static bool digits_with_underscores(std::string_view s, bool (*is_radix_digit)(char)) {
        if (s.empty() || !is_radix_digit(s.front()) || !is_radix_digit(s.back())) return false;
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '_') {
                if (!is_radix_digit(s[i + 1])) return false;  // s.back() is a digit, so i + 1 is valid
            } else if (!is_radix_digit(s[i])) {
                return false;
            }
        }
        return true;
    }

    static bool accumulate(u128& value, std::string_view digits, unsigned radix) {
        const u128 max = ~u128{0};
        for (char c : digits) {
            if (c == '_') continue;
            auto d = static_cast<unsigned>(hex_value(c));
            if (value > (max - d) / radix) return false;
            value = value * radix + d;
        }
        return true;
    }

    // Beyond 128 bits: kept as written, like a float beyond the double range, because whether that is
    // an error depends on whether the value is ever read.
    static Integer overflowed(std::string_view literal) {
        Integer integer;
        integer.overflowed_literal = OverflowedLiteral(literal);
        return integer;
    }

    Fail number(Value& out) {
        std::size_t begin = pos_;
        std::size_t end = pos_;
        while (end < text_.size()) {
            char c = text_[end];
            if (is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '.' ||
                c == '+' || c == '-') {
                // A sign is part of the token only first or right after an exponent mark.
                if ((c == '+' || c == '-') && end != begin && text_[end - 1] != 'e' && text_[end - 1] != 'E')
                    break;
                ++end;
            } else {
                break;
            }
        }
        std::string_view token = text_.substr(begin, end - begin);
        pos_ = end;
        Failure invalid{"invalid number", begin, std::max(end, begin + 1)};
        if (!at_value_end()) return invalid;
        Span where = span(begin, end);

        std::string_view body = token;
        bool negative = false;
        bool signed_literal = false;
        if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
            negative = body.front() == '-';
            signed_literal = true;
            body.remove_prefix(1);
        }
        if (body == "inf" || body == "nan") {
            out = Value(Float{std::string(token)}, where);
            return std::nullopt;
        }
        if (body.size() > 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'o' || body[1] == 'b')) {
            if (signed_literal) return invalid;
            unsigned radix = body[1] == 'x' ? 16 : body[1] == 'o' ? 8 : 2;
            auto is_radix_digit = radix == 16  ? +[](char c) { return is_hex_digit(c); }
                                  : radix == 8 ? +[](char c) { return c >= '0' && c <= '7'; }
                                               : +[](char c) { return c == '0' || c == '1'; };
            std::string_view digits = body.substr(2);
            if (!digits_with_underscores(digits, is_radix_digit)) return invalid;
            Integer integer;
            if (!accumulate(integer.magnitude, digits, radix)) integer = overflowed(token);
            out = Value(std::move(integer), where);
            return std::nullopt;
        }

        // Decimal: integer part, then an optional fraction and an optional exponent.
        std::size_t exponent_at = body.find_first_of("eE");
        std::string_view mantissa = body.substr(0, exponent_at);
        std::size_t point = mantissa.find('.');
        std::string_view whole = mantissa.substr(0, point);
        auto decimal_digit = +[](char c) { return is_digit(c); };
        if (!digits_with_underscores(whole, decimal_digit)) return invalid;
        if (whole.size() > 1 && whole[0] == '0') return Failure{"leading zeros are not allowed", begin, end};
        bool is_float = false;
        if (point != std::string_view::npos) {
            if (!digits_with_underscores(mantissa.substr(point + 1), decimal_digit)) return invalid;
            is_float = true;
        }
        if (exponent_at != std::string_view::npos) {
            std::string_view exponent = body.substr(exponent_at + 1);
            if (!exponent.empty() && (exponent.front() == '+' || exponent.front() == '-'))
                exponent.remove_prefix(1);
            if (!digits_with_underscores(exponent, decimal_digit)) return invalid;
            is_float = true;
        }
        if (is_float) {
            // Kept even when beyond the double range: whether that is an error depends on
            // whether the value is ever read.
            out = Value(Float{std::string(token)}, where);
            return std::nullopt;
        }
        Integer integer;
        if (!accumulate(integer.magnitude, whole, 10) || (negative && integer.magnitude > (u128{1} << 127))) {
            integer = overflowed(token);
        } else {
            integer.negative = negative && integer.magnitude != 0;
        }
        out = Value(std::move(integer), where);
        return std::nullopt;
    }

    // --- date-times ----------------------------------------------------------------------

    bool take_digits(std::size_t count, int& value) {
        value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (!is_digit(peek(i))) return false;
            value = value * 10 + (peek(i) - '0');
        }
        pos_ += count;
        return true;
    }

    Fail time_of_day(LocalTime& time, std::size_t begin) {
        Failure invalid{"invalid time", begin, pos_ + 1};
        int hour = 0, minute = 0, second = 0;
        if (!take_digits(2, hour) || peek() != ':') return invalid;
        ++pos_;
        if (!take_digits(2, minute)) return Failure{"invalid time", begin, pos_ + 1};
        time.has_seconds = false;
        if (peek() == ':') {
            ++pos_;
            if (!take_digits(2, second)) return Failure{"invalid time", begin, pos_ + 1};
            time.has_seconds = true;
            if (peek() == '.') {
                ++pos_;
                if (!is_digit(peek())) return Failure{"invalid time", begin, pos_ + 1};
                std::uint32_t nanos = 0;
                std::uint8_t kept = 0;
                while (is_digit(peek())) {
                    if (kept < 9) {
                        nanos = nanos * 10 + static_cast<std::uint32_t>(peek() - '0');
                        ++kept;
                    }
                    ++pos_;
                }
                for (std::uint8_t i = kept; i < 9; ++i)
                    nanos *= 10;
                time.nanosecond = nanos;
                time.fraction_digits = kept;
            }
        }
        if (hour > 23 || minute > 59 || second > 60) return Failure{"time out of range", begin, pos_};
        time.hour = static_cast<std::uint8_t>(hour);
        time.minute = static_cast<std::uint8_t>(minute);
        time.second = static_cast<std::uint8_t>(second);
        return std::nullopt;
    }

    Fail date_time(Value& out) {
        std::size_t begin = pos_;
        DateTime when;
        if (peek(2) == ':') {
            LocalTime time;
            if (auto f = time_of_day(time, begin)) return f;
            when.time = time;
        } else {
            int year = 0, month = 0, day = 0;
            if (!take_digits(4, year) || peek() != '-') return Failure{"invalid date", begin, pos_ + 1};
            ++pos_;
            if (!take_digits(2, month) || peek() != '-') return Failure{"invalid date", begin, pos_ + 1};
            ++pos_;
            if (!take_digits(2, day)) return Failure{"invalid date", begin, pos_ + 1};
            if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month))
                return Failure{"date out of range", begin, pos_};
            when.date = LocalDate{static_cast<std::uint16_t>(year), static_cast<std::uint8_t>(month),
                                  static_cast<std::uint8_t>(day)};
            char sep = peek();
            bool has_time = sep == 'T' || sep == 't' ||
                            (sep == ' ' && is_digit(peek(1)) && is_digit(peek(2)) && peek(3) == ':');
            if (has_time) {
                ++pos_;
                LocalTime time;
                if (auto f = time_of_day(time, begin)) return f;
                when.time = time;
                char z = peek();
                if (z == 'Z' || z == 'z') {
                    ++pos_;
                    when.offset = TimeOffset{0, true};
                } else if (z == '+' || z == '-') {
                    ++pos_;
                    int hours = 0, minutes = 0;
                    if (!take_digits(2, hours) || peek() != ':')
                        return Failure{"invalid offset", begin, pos_ + 1};
                    ++pos_;
                    if (!take_digits(2, minutes)) return Failure{"invalid offset", begin, pos_ + 1};
                    if (hours > 23 || minutes > 59) return Failure{"offset out of range", begin, pos_};
                    int total = hours * 60 + minutes;
                    when.offset = TimeOffset{static_cast<std::int16_t>(z == '-' ? -total : total), false};
                }
            }
        }
        if (!at_value_end()) return Failure{"invalid date-time", begin, pos_ + 1};
        out = Value(when, span(begin, pos_));
        return std::nullopt;
    }

    // --- arrays and inline tables --------------------------------------------------------

    Fail array(Value& out, std::size_t depth) {
        std::size_t begin = pos_;
        Span where = span(begin, begin);
        ++pos_;
        Array items;
        for (;;) {
            if (auto f = skip_space_and_comments()) return f;
            if (peek() == ']') break;
            if (at_end()) return Failure{"unterminated array", begin, begin + 1};
            Value item(false, Span{});
            if (auto f = parse_value(item, depth)) return f;
            items.push_back(std::move(item));
            if (auto f = skip_space_and_comments()) return f;
            if (peek() == ',') {
                ++pos_;
                continue;
            }
            if (peek() == ']') break;
            if (at_end()) return Failure{"unterminated array", begin, begin + 1};
            return fail_here(fmt::format("expected `,` or `]` in the array, found {}", describe_here()));
        }
        ++pos_;
        where.end = pos_;
        out = Value(std::move(items), where);
        return std::nullopt;
    }

    // Closes the tables that dotted keys made inside an inline table; nested inline tables
    // are closed already.
    static void close_inline(Table& table) {
        table.origin_ = Inline;
        for (Entry& entry : table.entries_) {
            if (Table* child = entry.value.as_table(); child && child->origin_ == Dotted)
                close_inline(*child);
        }
    }

    Fail inline_table(Value& out, std::size_t depth) {
        std::size_t begin = pos_;
        Span where = span(begin, begin);
        ++pos_;
        Value result(Table{}, where);
        Table& table = *result.as_table();
        table.origin_ = Dotted;  // dotted keys inside may extend it until it closes
        for (;;) {
            if (auto f = skip_space_and_comments()) return f;
            if (peek() == '}') break;
            if (at_end()) return Failure{"unterminated inline table", begin, begin + 1};
            if (auto f = key_value(table, depth)) return f;
            if (auto f = skip_space_and_comments()) return f;
            if (peek() == ',') {
                ++pos_;
                continue;
            }
            if (peek() == '}') break;
            if (at_end()) return Failure{"unterminated inline table", begin, begin + 1};
            return fail_here(
                fmt::format("expected `,` or `}}` in the inline table, found {}", describe_here()));
        }
        ++pos_;
        result.span().end = pos_;
        close_inline(table);
        out = std::move(result);
        return std::nullopt;
    }
};

ParseResult parse(std::string_view text) {
    return Parser(text).run();
}

}  // namespace lattiro::toml
