#pragma once
// The conformance suite's JSON form of a TOML document: tables as objects, arrays as arrays,
// every other value as {"type": ..., "value": "..."}.

#include <string>

#include "toml/value.hpp"

namespace lattiro::toml {

std::string to_json(const Value& value);

}  // namespace lattiro::toml
