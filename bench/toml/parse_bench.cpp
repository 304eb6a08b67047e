// Reading TOML: our reader against toml++ on the default configuration file and on a generated
// document of about 1 MiB; and one table of 400000 keys written in sorted, reversed and shuffled
// order, whose ratios to the sorted case (measured side by side) show whether building a table
// stays n log n. Run: toml_parse_bench --benchmark_min_time=1

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <numeric>
#include <random>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "app/config_write.hpp"
#include "core/config.hpp"
#include "toml/parse.hpp"

namespace {

// The configuration file exactly as lattiro writes its defaults.
const std::string& default_config() {
    static const std::string text = std::get<std::string>(lattiro::config_to_toml(lattiro::default_config()));
    return text;
}

// About 1 MiB of the kinds of text a TOML file holds: headers, arrays of tables, every scalar
// kind, inline tables and arrays, comments. Only what TOML 1.0 also allows, so toml++ reads it.
std::string generated_document() {
    std::string out = "# generated benchmark input\ntitle = \"lattiro benchmark\"\n\n";
    for (int i = 0; out.size() < (1u << 20); ++i) {
        out += fmt::format("[section_{}]\n", i);
        out += fmt::format("name = \"window \\\"{}\\\" on monitor \\\\\\\\.\\\\DISPLAY{}\"\n", i, i % 4);
        out += fmt::format("path = 'C:\\Program Files\\App{}\\app.exe'\n", i);
        out += fmt::format("count = {}\nlarge = {}\nhex = 0x{:x}\n", i, 9000000000000000000LL - i, i * 7919);
        out += fmt::format("ratio = {}.{:03}\nexp = {}e-3\nflag = {}\n", i % 100, i % 1000, i,
                           i % 2 ? "true" : "false");
        out += fmt::format("when = 2024-{:02}-{:02}T{:02}:{:02}:{:02}Z\n", i % 12 + 1, i % 28 + 1, i % 24,
                           i % 60, i % 60);
        out += fmt::format("point = {{ x = {}, y = {}, label = \"p{}\" }}\n", i, -i, i);
        out += fmt::format("list = [{}, {}, {}, {}]  # a comment\n", i, i + 1, i + 2, i + 3);
        out += "chords = [\n    \"Ctrl+Alt+Left\",\n    \"Ctrl+Alt+Right\",\n]\n";
        out += fmt::format("\n[[section_{}.zones]]\nx = 0.25\ny = 0.0\nw = 0.5\nh = 1.0\n\n", i);
    }
    return out;
}

const std::string& large_document() {
    static const std::string text = generated_document();
    return text;
}

void ours(benchmark::State& state, std::string_view text) {
    if (!lattiro::toml::parse(text).ok()) {
        state.SkipWithError("our reader refused the input");
        return;
    }
    for (auto _ : state) {
        auto result = lattiro::toml::parse(text);
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void tomlplusplus(benchmark::State& state, std::string_view text) {
    try {
        (void)::toml::parse(text);
    } catch (const ::toml::parse_error& error) {
        state.SkipWithError(error.what());
        return;
    }
    for (auto _ : state) {
        auto table = ::toml::parse(text);
        benchmark::DoNotOptimize(table);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

enum class KeyOrder { Sorted, Reversed, Shuffled };

// One table of 400000 keys `k000000 = 0` ..., the same keys in each order.
std::string keys_document(KeyOrder order) {
    std::vector<int> numbers(400000);
    std::iota(numbers.begin(), numbers.end(), 0);
    if (order == KeyOrder::Reversed) std::reverse(numbers.begin(), numbers.end());
    if (order == KeyOrder::Shuffled) std::shuffle(numbers.begin(), numbers.end(), std::mt19937(42));
    std::string out;
    out.reserve(numbers.size() * 16);
    for (int n : numbers)
        out += fmt::format("k{:06} = {}\n", n, n);
    return out;
}

const std::string& keys_text(KeyOrder order) {
    static const std::string texts[] = {keys_document(KeyOrder::Sorted), keys_document(KeyOrder::Reversed),
                                        keys_document(KeyOrder::Shuffled)};
    return texts[static_cast<int>(order)];
}

void BM_Keys400k_Ours(benchmark::State& state) {
    ours(state, keys_text(static_cast<KeyOrder>(state.range(0))));
}

// The three orders parsed in turn within each iteration, so that the machine's load falls on all alike;
// the counters are each order's total time over the sorted one's.
void BM_Keys400k_OrderRatio(benchmark::State& state) {
    using clock = std::chrono::steady_clock;
    clock::duration spent[3] = {};
    for (auto _ : state) {
        for (int order = 0; order < 3; ++order) {
            const auto start = clock::now();
            auto result = lattiro::toml::parse(keys_text(static_cast<KeyOrder>(order)));
            spent[order] += clock::now() - start;
            if (!result.ok()) {
                state.SkipWithError("our reader refused the input");
                return;
            }
            benchmark::DoNotOptimize(result);
        }
    }
    const double sorted = std::chrono::duration<double>(spent[0]).count();
    state.counters["reversed_vs_sorted"] = std::chrono::duration<double>(spent[1]).count() / sorted;
    state.counters["shuffled_vs_sorted"] = std::chrono::duration<double>(spent[2]).count() / sorted;
}

void BM_DefaultConfig_Ours(benchmark::State& state) {
    ours(state, default_config());
}
void BM_DefaultConfig_TomlPlusPlus(benchmark::State& state) {
    tomlplusplus(state, default_config());
}
void BM_Generated1MiB_Ours(benchmark::State& state) {
    ours(state, large_document());
}
void BM_Generated1MiB_TomlPlusPlus(benchmark::State& state) {
    tomlplusplus(state, large_document());
}

}  // namespace

BENCHMARK(BM_DefaultConfig_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DefaultConfig_TomlPlusPlus)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Generated1MiB_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Generated1MiB_TomlPlusPlus)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Keys400k_Ours)
    ->ArgName("order")
    ->Arg(static_cast<int>(KeyOrder::Sorted))
    ->Arg(static_cast<int>(KeyOrder::Reversed))
    ->Arg(static_cast<int>(KeyOrder::Shuffled))
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Keys400k_OrderRatio)->Unit(benchmark::kMillisecond);
