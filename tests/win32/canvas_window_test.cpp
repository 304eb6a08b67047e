// A canvas in a decorated, opaque window under Wine: what the screen shows of it, first painted and after
// a change that repaints only part of it.

#include "tests/win32/screen.hpp"
#include "ui/win32/runtime.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>

namespace lattiro::ui::win32 {
namespace {

using namespace std::chrono_literals;

struct Handle {
    NativeHandle hwnd = 0;
};
struct MoveRed {
    float x = 0;
};
struct Quit {};
using Msg = std::variant<Handle, MoveRed, Quit>;

constexpr Colour kRed{1, 0, 0, 1};
constexpr Colour kHalfBlue{0, 0, 1, 0.5f};
constexpr RectF kBlue{200, 20, 80, 60};
constexpr float kRedY = 20, kRedW = 60, kRedH = 60;

struct State {
    std::mutex mutex;
    std::optional<Receiver<Msg>> receiver;
    std::atomic<NativeHandle> hwnd{0};
    float red_x = 20;
};

Daemon<Msg> program(State& state) {
    Daemon<Msg> d;
    d.boot_fn = [&] {
        WindowSettings s;
        s.size = {320, 200};
        s.position = Position::specific(200, 200);
        s.level = Level::AlwaysOnTop;  // nothing of an earlier test covers it
        s.exit_on_close_request = false;
        auto [id, open] = Task<Msg>::open_window(s);
        open.append(Task<Msg>::native_handle(id, [](NativeHandle h) { return Msg{Handle{h}}; }));
        return std::move(open);
    };
    d.update_fn = [&](Msg m) -> Task<Msg> {
        if (auto* h = std::get_if<Handle>(&m)) state.hwnd = h->hwnd;
        if (auto* move = std::get_if<MoveRed>(&m)) state.red_x = move->x;
        if (std::holds_alternative<Quit>(m)) return Task<Msg>::exit();
        return {};
    };
    d.view_fn = [&](WindowId) -> Element<Msg> {
        Canvas c;
        c.program = [x = state.red_x](Size) {
            return std::vector<canvas::Geometry>{canvas::Fill{{x, kRedY, kRedW, kRedH}, kRed},
                                                 canvas::Fill{kBlue, kHalfBlue}};
        };
        return c;
    };
    d.title_fn = [](WindowId) { return std::string("canvas window"); };
    d.subscription_fn = [&] {
        return Subscription<Msg>::from_receiver("driver", [&] {
            std::lock_guard lock(state.mutex);
            auto r = std::move(*state.receiver);
            state.receiver.reset();
            return r;
        });
    };
    return d;
}

using Rgb = std::array<int, 3>;

bool close_to(const Rgb& a, const Rgb& b, int tolerance = 3) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > tolerance) return false;
    return true;
}

std::string text(const Rgb& c) {
    return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]);
}

bool eventually_handle(const State& state) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (state.hwnd == 0) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// What the screen showed at client points of the window.
struct Seen {
    Rgb red_first{}, red_later{}, moved_red{}, blue{}, background{};
};

TEST(Win32CanvasWindow, ADecoratedWindowShowsItsCanvasOverItsBackgroundAndRepaintsWhatChanged) {
    State state;
    auto [tx, rx] = channel<Msg>();
    state.receiver.emplace(std::move(rx));

    struct Facts {
        bool handle = false;
        bool painted = false;
        bool repainted = false;
        Seen seen;
    } f;

    std::thread driver([&] {
        f.handle = eventually_handle(state);
        if (!f.handle) {
            tx.send(Quit{});
            return;
        }
        const HWND hwnd = reinterpret_cast<HWND>(state.hwnd.load());
        POINT origin{0, 0};
        ClientToScreen(hwnd, &origin);
        auto at = [&](const test::Screenshot& shot, float x, float y) {
            return shot.at(origin.x + static_cast<int>(x), origin.y + static_cast<int>(y));
        };
        // A client point that no canvas element covers, and a point inside each element.
        const float red_cx = 20 + kRedW / 2, red_cy = kRedY + kRedH / 2;
        const float moved_cx = 120 + kRedW / 2;
        const float blue_cx = kBlue.x + kBlue.w / 2, blue_cy = kBlue.y + kBlue.h / 2;
        // Screenshots until `ready` holds or time is up: the window paints on its own thread.
        auto wait_for = [&](const std::function<bool(const test::Screenshot&)>& ready) {
            const auto deadline = std::chrono::steady_clock::now() + 10s;
            while (std::chrono::steady_clock::now() < deadline) {
                if (auto shot = test::screenshot(); shot && ready(*shot)) {
                    f.seen.background = at(*shot, 300, 150);
                    f.seen.blue = at(*shot, blue_cx, blue_cy);
                    return std::optional<test::Screenshot>(std::move(*shot));
                }
                std::this_thread::sleep_for(50ms);
            }
            return std::optional<test::Screenshot>();
        };

        auto first = wait_for([&](const test::Screenshot& s) {
            return close_to(at(s, red_cx, red_cy), {255, 0, 0});
        });
        f.painted = first.has_value();
        if (first) f.seen.red_first = at(*first, red_cx, red_cy);

        tx.send(MoveRed{120});
        auto later = wait_for([&](const test::Screenshot& s) {
            return close_to(at(s, moved_cx, red_cy), {255, 0, 0});
        });
        f.repainted = later.has_value();
        if (later) {
            f.seen.red_later = at(*later, red_cx, red_cy);
            f.seen.moved_red = at(*later, moved_cx, red_cy);
        }
        tx.send(Quit{});
    });

    const std::optional<Error> result = run(program(state));
    driver.join();

    EXPECT_FALSE(result) << fmt::format("{}", *result);
    ASSERT_TRUE(f.handle);
    ASSERT_TRUE(f.painted) << "the canvas's opaque red fill is on the screen";
    EXPECT_TRUE(close_to(f.seen.red_first, {255, 0, 0})) << text(f.seen.red_first);
    // Half-transparent blue blended over the window's background.
    const Rgb bg = f.seen.background;
    EXPECT_FALSE(close_to(bg, {0, 0, 0}, 10)) << "the background is painted, not left black: " << text(bg);
    const Rgb expected_blue{(bg[0] + 1) / 2, (bg[1] + 1) / 2, (bg[2] + 255 + 1) / 2};
    EXPECT_TRUE(close_to(f.seen.blue, expected_blue, 4))
        << text(f.seen.blue) << " over " << text(bg) << ", expected " << text(expected_blue);
    ASSERT_TRUE(f.repainted) << "the moved fill is on the screen";
    EXPECT_TRUE(close_to(f.seen.red_later, bg))
        << "where the fill was, the background again: " << text(f.seen.red_later);
    EXPECT_TRUE(close_to(f.seen.moved_red, {255, 0, 0})) << text(f.seen.moved_red);
}

}  // namespace
}  // namespace lattiro::ui::win32
