// Our whole read of a configuration file (TOML reader, then deserialize_config) against toml++'s parse
// alone, on the default file and on a generated configuration of about 1 MiB.
// Run: config_read_bench --benchmark_min_time=1
#include <benchmark/benchmark.h>

#include <toml++/toml.h>
#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "app/config_read.hpp"
#include "app/config_write.hpp"
#include "toml/parse.hpp"

namespace {

const std::string& default_text() {
    static const std::string text = std::get<std::string>(lattiro::config_to_toml(lattiro::default_config()));
    return text;
}

// A configuration as a heavy user might grow it, repeated to about 1 MiB: per-monitor grids, many zones,
// a long ignore list, and a section of keys the reader skips.
std::string generated_config() {
    std::string out = "ignore = [\n";
    for (int i = 0; i < 4000; ++i)
        out += fmt::format("    \"program-{:05}.exe\",\n", i);
    out += "]\n\n[grid]\ncols = 12\nrows = 6\n\n";
    for (int i = 0; i < 3000; ++i) {
        out += fmt::format("[monitor_grid.'\\\\.\\DISPLAY{}']\ncols = {}\nrows = {}\n\n", i, 1 + i % 24,
                           1 + i % 12);
    }
    out += "[zones]\nname = \"many\"\ngap = 8\nmargin = 8\n\n";
    for (int i = 0; i < 6000; ++i) {
        out += fmt::format("[[zones.zones]]\nx = {}\ny = 0.0\nw = 0.015625\nh = 1.0\n\n", (i % 64) / 64.0);
    }
    out += "[skipped]\n";
    for (int i = 0; out.size() < (1u << 20); ++i) {
        out +=
            fmt::format("key_{} = {{ text = \"value {}\", number = {}, real = {}e-3, list = [1, 2, 3] }}\n",
                        i, i, i * 7, i);
    }
    return out;
}

const std::string& large_text() {
    static const std::string text = generated_config();
    return text;
}

void ours(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        auto result = lattiro::read_config(text);
        if (!std::holds_alternative<lattiro::Config>(result)) {
            state.SkipWithError("the benchmark text does not read");
            break;
        }
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Our TOML reader alone, to show what deserializing adds.
void ours_parse(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        auto result = lattiro::toml::parse(text);
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void tomlplusplus(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        try {
            auto result = toml::parse(text);
            benchmark::DoNotOptimize(result);
        } catch (const toml::parse_error&) {
            state.SkipWithError("toml++ refused the benchmark text");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_DefaultConfig_ReadIntoConfig(benchmark::State& state) {
    ours(state, default_text());
}
void BM_DefaultConfig_OurParse(benchmark::State& state) {
    ours_parse(state, default_text());
}
void BM_DefaultConfig_TomlPlusPlusParse(benchmark::State& state) {
    tomlplusplus(state, default_text());
}
void BM_Generated1MiB_ReadIntoConfig(benchmark::State& state) {
    ours(state, large_text());
}
void BM_Generated1MiB_OurParse(benchmark::State& state) {
    ours_parse(state, large_text());
}
void BM_Generated1MiB_TomlPlusPlusParse(benchmark::State& state) {
    tomlplusplus(state, large_text());
}

}  // namespace

BENCHMARK(BM_DefaultConfig_ReadIntoConfig)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DefaultConfig_OurParse)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DefaultConfig_TomlPlusPlusParse)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Generated1MiB_ReadIntoConfig)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Generated1MiB_OurParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Generated1MiB_TomlPlusPlusParse)->Unit(benchmark::kMillisecond);
