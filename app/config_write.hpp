#pragma once
// Writing a Config as the text of the configuration file, in its one fixed layout.

#include <string>
#include <variant>

#include "core/config.hpp"

namespace lattiro {

struct WriteError {
    std::string message;
};

// The complete file text, or an error when the record holds a text that is not valid UTF-8
// (such a file could never be read back).
std::variant<std::string, WriteError> config_to_toml(const Config& config);

}  // namespace lattiro
