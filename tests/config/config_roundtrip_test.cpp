// Writing any Config and reading the text back gives the same Config.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "app/config_read.hpp"
#include "app/config_write.hpp"

namespace lattiro {
namespace {

// Produces test data from a seeded generator, so each seed always gives the same Config and a
// failure can be repeated from the seed the test prints.
class Generator {
  public:
    explicit Generator(std::uint64_t seed) : rng_(seed) {}

    // Draws evenly from 0 to n - 1 inclusive, so below(4) gives one of 0, 1, 2 or 3.
    std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }

    // Texts built from the pieces that stress the string forms: quotes, backslashes, apostrophes, runs of
    // three, line feeds, tabs, every control character and characters of two, three and four bytes.
    std::string text() {
        static const char* const pieces[] = {
            "a",
            "Z",
            "0",
            " ",
            "\"",
            "\"\"",
            "\"\"\"",
            "'",
            "''",
            "'''",
            "\\",
            "\\\\",
            "\n",
            "\r\n",
            "\t",
            "\x7f",
            "#",
            "=",
            "[",
            "]",
            ".",
            "\xc3\xa9",
            "\xe2\x82\xac",
            "\xf0\x9f\x98\x80",
            "\xe2\x80\xa8",
            "\\u0041",
            "Ctrl+Alt+S",
        };
        std::string out;
        // One time in four the text is empty; otherwise it has from 0 to 11 parts.
        const std::size_t length = below(4) == 0 ? 0 : below(12);
        for (std::size_t i = 0; i < length; ++i) {
            if (below(8) == 0) {
                // below(0x20) gives a byte from 0 to 31, so these bytes are not limited to tab and
                // line feed.
                out += static_cast<char>(below(0x20));  // any control character, NUL included
            } else {
                out += pieces[below(std::size(pieces))];
            }
        }
        return out;
    }

    std::vector<std::string> texts() {
        std::vector<std::string> out(below(4));
        for (auto& t : out)
            t = text();
        return out;
    }

    float real() {
        switch (below(6)) {
            case 0: {
                static const float specials[] = {
                    0.0f,
                    -0.0f,
                    std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity(),
                    std::numeric_limits<float>::quiet_NaN(),
                    -std::numeric_limits<float>::quiet_NaN(),
                    std::numeric_limits<float>::denorm_min(),
                    -std::numeric_limits<float>::denorm_min(),
                    std::numeric_limits<float>::min(),
                    std::numeric_limits<float>::max(),
                    std::numeric_limits<float>::lowest(),
                    0.1f,
                    1e20f,
                    1e-7f,
                    16777217.0f,
                };
                return specials[below(std::size(specials))];
            }
            case 1:
                // Bit patterns below 0x00800000 have a zero exponent field, so the result is +0.0
                // or a positive subnormal.
                return std::bit_cast<float>(static_cast<std::uint32_t>(below(0x00800000)));  // subnormal
            case 2:
                return static_cast<float>(below(2001)) / 1000.0f;
            default:
                // A random 32-bit pattern can also be an infinity or a NaN with any sign and
                // payload.
                return std::bit_cast<float>(static_cast<std::uint32_t>(rng_()));
        }
    }

    std::int32_t i32() { return static_cast<std::int32_t>(static_cast<std::uint32_t>(rng_())); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(rng_()); }
    bool flag() { return below(2) == 1; }

    Config config() {
        Config c = default_config();
        c.grid = {u32(), u32()};
        // Adds 0 to 3 entries; a key drawn twice overwrites the first, so the map can end up
        // smaller.
        for (std::size_t i = below(4); i > 0; --i) {
            // Half the keys look like display device names with backslashes, which the writer has
            // to quote; the rest are random text.
            c.monitor_grid[below(2) ? "\\\\.\\DISPLAY" + std::to_string(below(20)) : text()] = {u32(), u32()};
        }
        c.zones.name = text();
        c.zones.zones.resize(below(5));
        for (auto& z : c.zones.zones)
            z = {real(), real(), real(), real()};
        c.zones.gap = i32();
        c.zones.margin = i32();
        c.bands = {i32(), i32(), real(), real(), real(), i32()};
        auto& b = c.bindings;
        b.resize = texts();
        b.move_ = texts();
        b.alt_layout = texts();
        // Each single-chord binding gets its own random text, so every string form can turn up at
        // every key.
        for (auto* chord : {&b.swap, &b.band_left, &b.band_center, &b.band_right, &b.fullscreen, &b.panic,
                            &b.nudge_left, &b.nudge_right, &b.nudge_up, &b.nudge_down, &b.grow_right,
                            &b.grow_down, &b.shrink_right, &b.shrink_down}) {
            *chord = text();
        }
        c.overlay = {real(), text(), text(), text(), flag()};
        c.behaviour = {flag(), flag(), u32(), flag(), flag()};
        c.ignore = texts();
        return c;
    }

  private:
    std::mt19937_64 rng_;
};

// Pointers to every float field, in a fixed order: the three band fractions, the overlay opacity,
// then x, y, w, h of each zone. Both records must have the same number of zones for the pointers
// to line up.
std::vector<float*> floats_of(Config& c) {
    std::vector<float*> out{&c.bands.left, &c.bands.center, &c.bands.right, &c.overlay.opacity};
    for (auto& z : c.zones.zones) {
        for (float* f : {&z.x, &z.y, &z.w, &z.h})
            out.push_back(f);
    }
    return out;
}

// Equal field by field, where every NaN equals every NaN and -0.0 differs from 0.0.
::testing::AssertionResult same(Config a, Config b) {
    // a and b are copies, so zeroing their floats below leaves the caller's records unchanged.
    auto fa = floats_of(a);
    auto fb = floats_of(b);
    if (fa.size() != fb.size()) return ::testing::AssertionFailure() << "zone counts differ";
    for (std::size_t i = 0; i < fa.size(); ++i) {
        // NaN is checked first because a NaN's sign and payload need not survive the round trip;
        // otherwise the bits must match exactly, which tells -0.0 from 0.0.
        const bool equal = (std::isnan(*fa[i]) && std::isnan(*fb[i])) ||
                           std::bit_cast<std::uint32_t>(*fa[i]) == std::bit_cast<std::uint32_t>(*fb[i]);
        if (!equal)
            return ::testing::AssertionFailure() << "float " << i << ": " << *fa[i] << " vs " << *fb[i];
        *fa[i] = *fb[i] = 0;
    }
    if (!(a == b)) return ::testing::AssertionFailure() << "records differ";
    return ::testing::AssertionSuccess();
}

TEST(ConfigRoundTrip, RandomConfigsReadBackEqual) {
    for (std::uint64_t seed = 1; seed <= 3000; ++seed) {
        Generator gen(seed);
        const Config config = gen.config();
        auto written = config_to_toml(config);
        // Generated text must always be accepted by the writer, so a write error here counts as a
        // failure.
        ASSERT_TRUE(std::holds_alternative<std::string>(written)) << "seed " << seed;
        const auto& text = std::get<std::string>(written);
        auto read = read_config(text);
        if (const auto* error = std::get_if<ReadError>(&read)) {
            FAIL() << "seed " << seed << "\n" << error_text(*error) << "\n" << text;
        }
        ASSERT_TRUE(same(std::get<Config>(read), config)) << "seed " << seed << "\n" << text;
        // Writing what was read gives the same text again.
        auto again = config_to_toml(std::get<Config>(read));
        // The text written from the read-back Config must match the first text byte for byte, so
        // writing gives one fixed form for each Config.
        ASSERT_EQ(std::get<std::string>(again), text) << "seed " << seed;
    }
}

TEST(ConfigRoundTrip, EveryFloatExponentReadsBack) {
    // One float of every exponent, with a random mantissa, at each of the float fields' places.
    std::mt19937 rng(7);
    // Exponent 0 covers zero and the subnormals, and 255 covers the infinities and NaNs.
    for (std::uint32_t exponent = 0; exponent < 256; ++exponent) {
        Config config = default_config();
        const auto bits = [&](std::uint32_t sign) {
            // Places the sign in bit 31, the exponent in bits 23 to 30 and a random 23-bit
            // mantissa below them.
            return static_cast<std::uint32_t>((sign << 31) | (exponent << 23) | (rng() & 0x7FFFFFu));
        };
        config.bands.left = std::bit_cast<float>(bits(0));
        config.bands.right = std::bit_cast<float>(bits(1));
        // The mantissa is zero here, so exponent 127 gives exactly 1.0, exponent 0 gives +0.0 and
        // exponent 255 gives +infinity.
        config.overlay.opacity = std::bit_cast<float>(exponent << 23);
        auto read = read_config(std::get<std::string>(config_to_toml(config)));
        ASSERT_TRUE(std::holds_alternative<Config>(read)) << exponent;
        EXPECT_TRUE(same(std::get<Config>(read), config)) << exponent;
    }
}

}  // namespace
}  // namespace lattiro
