#pragma once
// Just enough JSON for the conformance suite's expected documents: objects, arrays, strings.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/utf8.hpp"

namespace lattiro::toml::testing {

struct Json {
    enum class Kind { Object, Array, String, Other } kind = Kind::Other;
    std::map<std::string, Json> object;
    std::vector<Json> array;
    std::string text;  // a string's value, or the literal text of a number, true, false, null
};

class JsonReader {
  public:
    explicit JsonReader(std::string_view text) : s_(text) {}

    std::optional<Json> document() {
        auto value = parse();
        blanks();
        if (!value || i_ != s_.size()) return std::nullopt;
        return value;
    }

  private:
    std::string_view s_;
    std::size_t i_ = 0;

    void blanks() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\t'))
            ++i_;
    }
    bool eat(char c) {
        blanks();
        if (i_ < s_.size() && s_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }

    std::optional<std::uint32_t> hex4() {
        if (s_.size() - i_ < 4) return std::nullopt;
        std::uint32_t v = 0;
        for (int k = 0; k < 4; ++k) {
            char c = s_[i_++];
            v <<= 4;
            if (c >= '0' && c <= '9')
                v |= static_cast<std::uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                v |= static_cast<std::uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                v |= static_cast<std::uint32_t>(c - 'A' + 10);
            else
                return std::nullopt;
        }
        return v;
    }

    std::optional<std::string> string() {
        std::string out;
        ++i_;  // opening quote
        while (i_ < s_.size() && s_[i_] != '"') {
            char c = s_[i_++];
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            if (i_ >= s_.size()) return std::nullopt;
            char e = s_[i_++];
            switch (e) {
                case '"':
                    out.push_back('"');
                    break;
                case '\\':
                    out.push_back('\\');
                    break;
                case '/':
                    out.push_back('/');
                    break;
                case 'b':
                    out.push_back('\b');
                    break;
                case 'f':
                    out.push_back('\f');
                    break;
                case 'n':
                    out.push_back('\n');
                    break;
                case 'r':
                    out.push_back('\r');
                    break;
                case 't':
                    out.push_back('\t');
                    break;
                case 'u': {
                    auto cp = hex4();
                    if (!cp) return std::nullopt;
                    if (*cp >= 0xd800 && *cp < 0xdc00 && s_.substr(i_, 2) == "\\u") {
                        i_ += 2;
                        auto low = hex4();
                        if (!low) return std::nullopt;
                        *cp = 0x10000 + ((*cp - 0xd800) << 10) + (*low - 0xdc00);
                    }
                    lattiro::append_utf8(out, static_cast<char32_t>(*cp));
                    break;
                }
                default:
                    return std::nullopt;
            }
        }
        if (i_ >= s_.size()) return std::nullopt;
        ++i_;
        return out;
    }

    std::optional<Json> parse() {
        blanks();
        if (i_ >= s_.size()) return std::nullopt;
        Json value;
        char c = s_[i_];
        if (c == '{') {
            ++i_;
            value.kind = Json::Kind::Object;
            if (eat('}')) return value;
            do {
                blanks();
                if (i_ >= s_.size() || s_[i_] != '"') return std::nullopt;
                auto key = string();
                if (!key || !eat(':')) return std::nullopt;
                auto item = parse();
                if (!item) return std::nullopt;
                value.object.emplace(std::move(*key), std::move(*item));
            } while (eat(','));
            if (!eat('}')) return std::nullopt;
        } else if (c == '[') {
            ++i_;
            value.kind = Json::Kind::Array;
            if (eat(']')) return value;
            do {
                auto item = parse();
                if (!item) return std::nullopt;
                value.array.push_back(std::move(*item));
            } while (eat(','));
            if (!eat(']')) return std::nullopt;
        } else if (c == '"') {
            auto text = string();
            if (!text) return std::nullopt;
            value.kind = Json::Kind::String;
            value.text = std::move(*text);
        } else {
            std::size_t start = i_;
            while (i_ < s_.size() && s_[i_] != ',' && s_[i_] != '}' && s_[i_] != ']' && s_[i_] != ' ' &&
                   s_[i_] != '\n' && s_[i_] != '\r' && s_[i_] != '\t')
                ++i_;
            if (i_ == start) return std::nullopt;
            value.text = std::string(s_.substr(start, i_ - start));
        }
        return value;
    }
};

}  // namespace lattiro::toml::testing
