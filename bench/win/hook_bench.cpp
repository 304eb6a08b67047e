// The mouse-move path of mouse_hook_proc: the hook flags read, one Pointer event built and handed to
// the sink, which sends it into the unbounded GUI channel. Low-level hooks run for every mouse move of
// the whole desktop, and the system removes a hook that answers late, so each call is timed on its
// own and the median and 99th percentile per call are reported (targets: < 1 us and < 10 us).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "sim/desktop.hpp"
#include "win/api.hpp"
#include "win/hooks.hpp"

#if defined(LATTIRO_BENCH_APP_CHANNEL)
#include "app/channel.hpp"
#else
#include "ui/channel.hpp"
#endif

namespace {

using namespace lattiro;
using Clock = std::chrono::steady_clock;

// The application's sink when its library is there; otherwise a channel of the same kind carrying the
// bare events.
struct Channel {
#if defined(LATTIRO_BENCH_APP_CHANNEL)
    std::pair<GuiSender, GuiReceiver> ends = gui_channel();
    win::EventSink sink() {
        return send_input_event(ends.first);
    }
    std::size_t drain() {
        return ends.second.drain([](Message&& m) { benchmark::DoNotOptimize(m); });
    }
#else
    std::pair<ui::Sender<win::Event>, ui::Receiver<win::Event> > ends = ui::channel<win::Event>();
    win::EventSink sink() {
        return [sender = ends.first](const win::Event& e) { (void)sender.send(e); };
    }
    std::size_t drain() {
        return ends.second.drain([](win::Event&& e) { benchmark::DoNotOptimize(e); });
    }
#endif
};

// The sink is set once per process, like the program's.
Channel& channel() {
    static Channel* c = [] {
        auto* made = new Channel;
        win::set_event_sink(made->sink());
        return made;
    }();
    return *c;
}

void BM_MouseMovePath(benchmark::State& state) {
    static sim::Desktop desktop;
    win::ApiScope scope(desktop);
    Channel& ch = channel();
    win::set_drag_triggers(win::mouse_bit::rbutton | win::mouse_bit::mbutton, true);
    win::set_drag_active(true);

    // The GUI thread drains between bursts of moves, as the real loop would.
    constexpr std::size_t burst = 256;
    std::vector<double> samples;
    samples.reserve(1 << 20);
    win::MouseLL data;
    std::int32_t x = 0;
    for (auto _ : state) {
        double elapsed = 0;
        for (std::size_t i = 0; i < burst; ++i) {
            data.pt = {x++ & 2047, 540};
            const auto begin = Clock::now();
            const std::intptr_t result = win::mouse_hook_proc(win::hc_action, win::wm_mousemove, data);
            const auto end = Clock::now();
            benchmark::DoNotOptimize(result);
            const double ns = std::chrono::duration<double, std::nano>(end - begin).count();
            elapsed += ns;
            if (samples.size() < samples.capacity()) samples.push_back(ns);
        }
        state.SetIterationTime(elapsed * 1e-9);
        state.PauseTiming();
        benchmark::DoNotOptimize(ch.drain());
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * burst));

    if (samples.empty()) return;
    auto at = [&](double q) {
        const auto k = static_cast<std::size_t>(q * static_cast<double>(samples.size() - 1));
        std::nth_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(k), samples.end());
        return samples[k];
    };
    state.counters["median_ns"] = at(0.50);
    state.counters["p99_ns"] = at(0.99);
    state.counters["max_ns"] = *std::max_element(samples.begin(), samples.end());
    win::set_drag_active(false);
}
BENCHMARK(BM_MouseMovePath)->UseManualTime()->MinTime(1.0);

}  // namespace
