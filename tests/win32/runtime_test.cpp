// The Win32 runtime driving a small program under Wine: windows from settings, native handles, close
// requests, titles, closing by task, bursts and idling, the exit task, and messages during the system's
// modal move loop.

#include "ui/win32/runtime.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>

namespace lattiro::ui::win32 {
namespace {

using namespace std::chrono_literals;

struct CanvasHandle {
    NativeHandle hwnd = 0;
};
struct PlainHandle {
    NativeHandle hwnd = 0;
};
struct CloseAsked {
    WindowId id;
};
struct Retitle {};
struct CloseCanvas {};
struct Hold {};
struct Ping {};
struct Quit {};
using Msg = std::variant<CanvasHandle, PlainHandle, CloseAsked, Retitle, CloseCanvas, Hold, Ping, Quit>;

// What the program saw, read by the test's driver thread.
struct Seen {
    std::mutex mutex;
    std::optional<Receiver<Msg>> receiver;
    std::atomic<NativeHandle> canvas{0};
    std::atomic<NativeHandle> plain{0};
    std::atomic<int> close_requests{0};
    std::atomic<bool> close_request_for_plain{true};
    std::atomic<int> pings{0};
    std::atomic<int> pings_forwarded{0};
    std::atomic<int> canvas_draws{0};
    std::atomic<bool> holding{false};
    std::atomic<bool> released{false};
};

bool eventually(const std::function<bool()>& check, std::chrono::milliseconds limit = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!check()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

std::wstring text_of(NativeHandle hwnd) {
    wchar_t buffer[128] = {};
    GetWindowTextW(reinterpret_cast<HWND>(hwnd), buffer, 128);
    return buffer;
}

WindowSettings canvas_settings() {
    WindowSettings s;
    s.size = {300, 200};
    s.position = Position::specific(100, 100);
    s.decorations = false;
    s.transparent = true;
    s.resizable = false;
    s.level = Level::AlwaysOnTop;
    s.show_in_taskbar = false;
    s.drag_and_drop = false;
    s.exit_on_close_request = false;
    return s;
}

WindowSettings plain_settings() {
    WindowSettings s;
    s.size = {320, 240};
    s.position = Position::specific(500, 150);
    s.exit_on_close_request = false;
    return s;
}

Daemon<Msg> program(Seen& seen, std::string& title, WindowId& canvas_id, WindowId& plain_id) {
    Daemon<Msg> d;
    d.boot_fn = [&] {
        auto [cid, open_canvas] = Task<Msg>::open_window(canvas_settings());
        auto [pid, open_plain] = Task<Msg>::open_window(plain_settings());
        canvas_id = cid;
        plain_id = pid;
        // The handle of the canvas is asked for before its window is opened: it is answered once it exists.
        Task<Msg> t = Task<Msg>::native_handle(cid, [](NativeHandle h) { return Msg{CanvasHandle{h}}; });
        t.append(std::move(open_canvas));
        t.append(std::move(open_plain));
        t.append(Task<Msg>::native_handle(pid, [](NativeHandle h) { return Msg{PlainHandle{h}}; }));
        return t;
    };
    d.update_fn = [&](Msg m) -> Task<Msg> {
        if (auto* c = std::get_if<CanvasHandle>(&m)) seen.canvas = c->hwnd;
        if (auto* p = std::get_if<PlainHandle>(&m)) seen.plain = p->hwnd;
        if (auto* a = std::get_if<CloseAsked>(&m)) {
            if (!(a->id == plain_id)) seen.close_request_for_plain = false;
            ++seen.close_requests;
        }
        if (std::holds_alternative<Retitle>(m)) title = "second";
        if (std::holds_alternative<Ping>(m)) ++seen.pings;
        if (std::holds_alternative<Hold>(m)) {
            seen.holding = true;
            eventually([&] { return seen.released.load(); });
        }
        if (std::holds_alternative<CloseCanvas>(m)) return Task<Msg>::close_window(canvas_id);
        if (std::holds_alternative<Quit>(m)) return Task<Msg>::exit();
        return {};
    };
    d.view_fn = [&](WindowId id) -> Element<Msg> {
        if (!(id == canvas_id)) return Text{"plain"};
        Canvas c;
        c.program = [&](Size bounds) {
            ++seen.canvas_draws;
            return std::vector<canvas::Geometry>{canvas::Fill{{0, 0, bounds.w, bounds.h}, {1, 0, 0, 0.5f}}};
        };
        return c;
    };
    d.title_fn = [&](WindowId id) { return id == plain_id ? title : std::string("canvas"); };
    d.subscription_fn = [&] {
        return Subscription<Msg>::batch({
            // Passes on the driver's messages as a receiver stream does, counting the pings it handed over
            // so that the driver knows when a burst is all in the runtime's queue.
            Subscription<Msg>::run("driver",
                                   [&](StreamContext<Msg>& ctx) {
                                       Receiver<Msg> receiver = [&] {
                                           std::lock_guard lock(seen.mutex);
                                           auto r = std::move(*seen.receiver);
                                           seen.receiver.reset();
                                           return r;
                                       }();
                                       while (auto message = ctx.receive(receiver)) {
                                           const bool ping = std::holds_alternative<Ping>(*message);
                                           if (!ctx.emit(std::move(*message))) return;
                                           if (ping) ++seen.pings_forwarded;
                                       }
                                   }),
            Subscription<Msg>::close_requests([](WindowId id) { return Msg{CloseAsked{id}}; }),
        });
    };
    return d;
}

double thread_cpu_ms(HANDLE thread) {
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(thread, &created, &exited, &kernel, &user)) return -1;
    auto ms = [](FILETIME f) {
        return ((static_cast<std::uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime) / 1.0e4;
    };
    return ms(kernel) + ms(user);
}

TEST(Win32Runtime, RunsASmallProgramFromBootToExit) {
    Seen seen;
    auto [tx, rx] = channel<Msg>();
    seen.receiver.emplace(std::move(rx));
    std::string title = "first";
    WindowId canvas_id{}, plain_id{};

    HWND foreground_before = GetForegroundWindow();
    HANDLE gui_thread = nullptr;
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &gui_thread, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);

    struct Facts {
        bool handles = false;
        LONG_PTR canvas_ex = 0;
        LONG_PTR plain_style = 0;
        LONG_PTR plain_ex = 0;
        HWND foreground_after_open = nullptr;
        bool one_close_request = false;
        int close_requests_later = -1;
        bool plain_open_after_close = false;
        bool retitled = false;
        int draws_for_burst = -1;
        double idle_cpu_ms = -1;
        bool canvas_closed = false;
    } f;

    std::thread driver([&] {
        f.handles = eventually([&] { return seen.canvas != 0 && seen.plain != 0; });
        if (!f.handles) {
            tx.send(Quit{});
            return;
        }
        const HWND canvas = reinterpret_cast<HWND>(seen.canvas.load());
        const HWND plain = reinterpret_cast<HWND>(seen.plain.load());
        f.canvas_ex = GetWindowLongPtrW(canvas, GWL_EXSTYLE);
        f.plain_style = GetWindowLongPtrW(plain, GWL_STYLE);
        f.plain_ex = GetWindowLongPtrW(plain, GWL_EXSTYLE);

        PostMessageW(plain, WM_CLOSE, 0, 0);
        f.one_close_request = eventually([&] { return seen.close_requests == 1; });
        std::this_thread::sleep_for(200ms);
        f.close_requests_later = seen.close_requests;
        f.plain_open_after_close = IsWindow(plain) && IsWindowVisible(plain);

        tx.send(Retitle{});
        f.retitled = eventually([&] { return text_of(seen.plain) == L"second"; });

        // A burst queued while the program is busy is updated as a whole before one redraw.
        tx.send(Hold{});
        eventually([&] { return seen.holding.load(); });
        const int before = seen.canvas_draws;
        for (int i = 0; i < 100; ++i)
            tx.send(Ping{});
        // The stream thread may lag on a loaded machine; the burst is whole once it is all queued.
        eventually([&] { return seen.pings_forwarded == 100; });
        seen.released = true;
        eventually([&] { return seen.pings == 100; });
        std::this_thread::sleep_for(300ms);
        f.draws_for_burst = seen.canvas_draws - before;

        const double cpu_before = thread_cpu_ms(gui_thread);
        std::this_thread::sleep_for(500ms);
        f.idle_cpu_ms = thread_cpu_ms(gui_thread) - cpu_before;

        tx.send(CloseCanvas{});
        f.canvas_closed = eventually([&] { return !IsWindow(canvas); });
        f.foreground_after_open = GetForegroundWindow();
        tx.send(Quit{});
    });

    const std::optional<Error> result = run(program(seen, title, canvas_id, plain_id));
    driver.join();
    CloseHandle(gui_thread);

    EXPECT_FALSE(result) << fmt::format("{}", *result);
    ASSERT_TRUE(f.handles) << "both native-handle tasks were answered";
    EXPECT_EQ(f.canvas_ex & (WS_EX_LAYERED | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST),
              WS_EX_LAYERED | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST);
    EXPECT_EQ(f.plain_style & (WS_CAPTION | WS_THICKFRAME | WS_MINIMIZEBOX),
              WS_CAPTION | WS_THICKFRAME | WS_MINIMIZEBOX);
    EXPECT_EQ(f.plain_ex & (WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST), 0);
    EXPECT_TRUE(f.plain_ex & WS_EX_ACCEPTFILES);
    EXPECT_TRUE(f.one_close_request);
    EXPECT_TRUE(seen.close_request_for_plain);
    EXPECT_EQ(f.close_requests_later, 1) << "one message per close request";
    EXPECT_TRUE(f.plain_open_after_close) << "the toolkit never closes such a window by itself";
    EXPECT_TRUE(f.retitled);
    // One repaint for the burst; the shared Wine desktop may add one of its own (its taskbar coming or going
    // after an earlier test's icon), never one per message.
    EXPECT_GE(f.draws_for_burst, 1);
    EXPECT_LE(f.draws_for_burst, 2) << "101 updates, one repaint of the canvas window";
    EXPECT_GE(f.idle_cpu_ms, 0);
    EXPECT_LT(f.idle_cpu_ms, 50) << "an idle runtime sleeps";
    EXPECT_TRUE(f.canvas_closed);
    EXPECT_NE(f.foreground_after_open, reinterpret_cast<HWND>(seen.canvas.load()));
    EXPECT_FALSE(IsWindow(reinterpret_cast<HWND>(seen.plain.load()))) << "exit closes every window";
    (void)foreground_before;
}

// Whether the GUI thread is inside the system's modal move or size loop, told by a hook on that thread.
std::atomic<bool> in_move_loop{false};

LRESULT CALLBACK watch_move_loop(int code, WPARAM wparam, LPARAM lparam) {
    if (code == HC_ACTION) {
        const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lparam);
        if (sent->message == WM_ENTERSIZEMOVE) in_move_loop = true;
        if (sent->message == WM_EXITSIZEMOVE) in_move_loop = false;
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

TEST(Win32Runtime, MessagesAreUpdatedAndWindowsRedrawnWhileTheUserMovesAWindow) {
    Seen seen;
    auto [tx, rx] = channel<Msg>();
    seen.receiver.emplace(std::move(rx));
    std::string title = "first";
    WindowId canvas_id{}, plain_id{};
    HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, &watch_move_loop, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);

    struct Facts {
        bool handles = false;
        bool entered = false;
        bool updated_inside = false;
        bool retitled_inside = false;
        bool still_inside = false;
        bool left = false;
    } f;

    std::thread driver([&] {
        f.handles = eventually([&] { return seen.canvas != 0 && seen.plain != 0; });
        if (!f.handles) {
            tx.send(Quit{});
            return;
        }
        const HWND plain = reinterpret_cast<HWND>(seen.plain.load());
        // Move from the window menu: the system's modal loop runs until Enter or Escape.
        PostMessageW(plain, WM_SYSCOMMAND, SC_MOVE, 0);
        f.entered = eventually([&] { return in_move_loop.load(); });
        tx.send(Ping{});
        tx.send(Retitle{});
        f.updated_inside = eventually([&] { return seen.pings == 1; }, 3s);
        f.retitled_inside = eventually([&] { return text_of(seen.plain) == L"second"; }, 3s);
        f.still_inside = in_move_loop;
        PostMessageW(plain, WM_KEYDOWN, VK_ESCAPE, 0);
        f.left = eventually([&] { return !in_move_loop.load(); });
        tx.send(Quit{});
    });

    const std::optional<Error> result = run(program(seen, title, canvas_id, plain_id));
    driver.join();
    UnhookWindowsHookEx(hook);

    EXPECT_FALSE(result) << fmt::format("{}", *result);
    ASSERT_TRUE(f.handles);
    ASSERT_TRUE(f.entered) << "the move loop started";
    EXPECT_TRUE(f.updated_inside) << "a message sent during the loop is updated before the loop ends";
    EXPECT_TRUE(f.retitled_inside) << "and the windows are redrawn";
    EXPECT_TRUE(f.still_inside) << "while the loop still ran";
    EXPECT_TRUE(f.left);
}

}  // namespace
}  // namespace lattiro::ui::win32
