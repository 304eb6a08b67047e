// libFuzzer target over the whole read of a configuration file: TOML, then deserialize_config.
// Whatever reads must write, and read back to the same record; whatever fails must give its error text.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/config_read.hpp"
#include "app/config_write.hpp"

namespace {

using lattiro::Config;

// Every NaN equals every NaN; -0.0 and 0.0 differ.
bool same_float(float a, float b) {
    return (std::isnan(a) && std::isnan(b)) ||
           std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

void clear_floats(Config& c, const Config& other, bool& equal) {
    auto check = [&](float& mine, float theirs) {
        equal = equal && same_float(mine, theirs);
        mine = 0;
    };
    check(c.bands.left, other.bands.left);
    check(c.bands.center, other.bands.center);
    check(c.bands.right, other.bands.right);
    check(c.overlay.opacity, other.overlay.opacity);
    if (c.zones.zones.size() != other.zones.zones.size()) {
        equal = false;
        return;
    }
    for (std::size_t i = 0; i < c.zones.zones.size(); ++i) {
        auto& z = c.zones.zones[i];
        const auto& o = other.zones.zones[i];
        check(z.x, o.x);
        check(z.y, o.y);
        check(z.w, o.w);
        check(z.h, o.h);
    }
}

bool same(Config a, Config b) {
    bool equal = true;
    Config a_copy = a;
    clear_floats(a, b, equal);
    clear_floats(b, a_copy, equal);
    return equal && a == b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto read = lattiro::read_config(text);
    if (const auto* error = std::get_if<lattiro::ReadError>(&read)) {
        const auto shown = lattiro::error_text(*error);
        if (!shown.starts_with("TOML parse error at line ")) std::abort();
        return 0;
    }
    const auto& config = std::get<Config>(read);
    auto written = lattiro::config_to_toml(config);
    // The reader only hands out valid UTF-8, so the writer has nothing to refuse.
    if (!std::holds_alternative<std::string>(written)) std::abort();
    auto again = lattiro::read_config(std::get<std::string>(written));
    if (!std::holds_alternative<Config>(again) || !same(std::get<Config>(again), config)) std::abort();
    return 0;
}
