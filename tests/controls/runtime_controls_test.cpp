// The Win32 runtime with a window of controls: typing, pressing and resizing reach the program as its
// widgets' messages, and the controls follow each new view.

#include "ui/win32/runtime.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace lattiro::ui::win32 {
namespace {

using namespace std::chrono_literals;

struct Handle {
    NativeHandle hwnd = 0;
};
struct Typed {
    std::string text;
};
struct Pressed {};
struct Quit {};
using Msg = std::variant<Handle, Typed, Pressed, Quit>;

bool eventually(const std::function<bool()>& check, std::chrono::milliseconds limit = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!check()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

std::vector<HWND> children_of(HWND parent, const wchar_t* cls) {
    struct Search {
        const wchar_t* cls;
        std::vector<HWND> found;
    } search{cls, {}};
    EnumChildWindows(
        parent,
        [](HWND child, LPARAM p) {
            auto* s = reinterpret_cast<Search*>(p);
            wchar_t name[64] = {};
            GetClassNameW(child, name, 64);
            if (lstrcmpiW(name, s->cls) == 0) s->found.push_back(child);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::wstring text_of(HWND hwnd) {
    wchar_t buffer[128] = {};
    GetWindowTextW(hwnd, buffer, 128);
    return buffer;
}

TEST(RuntimeControls, AWindowOfControlsTalksToItsProgram) {
    std::atomic<NativeHandle> window{0};
    std::mutex mutex;
    std::vector<std::string> typed;  // what the program was told, in order
    std::atomic<int> presses{0};
    std::string text = "12";  // the program's state, on the GUI thread
    auto [tx, rx] = channel<Msg>();
    std::optional<Receiver<Msg>> receiver(std::move(rx));

    Daemon<Msg> d;
    d.boot_fn = [&] {
        WindowSettings s;
        s.size = {300, 200};
        s.position = Position::specific(200, 200);
        s.exit_on_close_request = false;
        auto [id, open] = Task<Msg>::open_window(s);
        open.append(Task<Msg>::native_handle(id, [](NativeHandle h) { return Msg{Handle{h}}; }));
        return open;
    };
    d.update_fn = [&](Msg m) -> Task<Msg> {
        if (auto* h = std::get_if<Handle>(&m)) window = h->hwnd;
        if (auto* t = std::get_if<Typed>(&m)) {
            text = t->text;
            std::lock_guard lock(mutex);
            typed.push_back(t->text);
        }
        if (std::holds_alternative<Pressed>(m)) {
            ++presses;
            text = "reset";
        }
        if (std::holds_alternative<Quit>(m)) return Task<Msg>::exit();
        return {};
    };
    d.view_fn = [&](WindowId) -> Element<Msg> {
        return Column<Msg>{
            .children = {TextInput<Msg>{.value = text,
                                        .on_input = [](std::string s) { return Msg{Typed{std::move(s)}}; }},
                         Row<Msg>{
                             .children = {horizontal_space(), Button<Msg>{.content = Text{.content = "Reset"},
                                                                          .on_press = Msg{Pressed{}}}}}},
            .spacing = 8,
            .padding = Padding::all(10)};
    };
    d.subscription_fn = [&] {
        return Subscription<Msg>::from_receiver("driver", [&] {
            auto r = std::move(*receiver);
            receiver.reset();
            return r;
        });
    };

    struct Facts {
        bool opened = false;
        bool one_edit_one_button = false;
        bool typed_whole_text = false;
        bool edit_kept = false;
        std::wstring after_press;
        bool button_at_right_edge = false;
        bool button_follows_resize = false;
    } f;

    std::thread driver([&] {
        f.opened = eventually([&] { return window != 0; }) && eventually([&] {
                       HWND w = reinterpret_cast<HWND>(window.load());
                       return children_of(w, L"Edit").size() == 1 && children_of(w, L"Button").size() == 1;
                   });
        if (!f.opened) {
            tx.send(Quit{});
            return;
        }
        const HWND w = reinterpret_cast<HWND>(window.load());
        const HWND edit = children_of(w, L"Edit").front();
        const HWND button = children_of(w, L"Button").front();
        f.one_edit_one_button = true;

        SendMessageW(edit, EM_SETSEL, 2, 2);
        SendMessageW(edit, WM_CHAR, L'3', 1);
        f.typed_whole_text = eventually([&] {
            std::lock_guard lock(mutex);
            return typed == std::vector<std::string>{"123"};
        });
        f.edit_kept =
            children_of(w, L"Edit") == std::vector<HWND>{edit} && SendMessageW(edit, EM_CANUNDO, 0, 0);

        SendMessageW(button, BM_CLICK, 0, 0);
        eventually([&] { return presses == 1 && text_of(edit) == L"reset"; });
        f.after_press = text_of(edit);

        auto placed = [&] {
            RECT b;
            GetWindowRect(button, &b);
            MapWindowPoints(HWND_DESKTOP, w, reinterpret_cast<POINT*>(&b), 2);
            return b;
        };
        auto right_gap = [&] {
            RECT c;
            GetClientRect(w, &c);
            return c.right - placed().right;
        };
        f.button_at_right_edge = right_gap() == 10;
        const LONG left_before = placed().left;
        RECT frame;
        GetWindowRect(w, &frame);
        SetWindowPos(w, nullptr, 0, 0, frame.right - frame.left + 80, frame.bottom - frame.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        f.button_follows_resize =
            eventually([&] { return placed().left == left_before + 80 && right_gap() == 10; });
        tx.send(Quit{});
    });

    const auto error = run(std::move(d));
    driver.join();
    EXPECT_FALSE(error.has_value());
    EXPECT_TRUE(f.opened);
    EXPECT_TRUE(f.one_edit_one_button);
    EXPECT_TRUE(f.typed_whole_text);
    EXPECT_TRUE(f.edit_kept) << "the redraw after typing rewrote or replaced the edit";
    EXPECT_EQ(f.after_press, L"reset");
    EXPECT_TRUE(f.button_at_right_edge);
    EXPECT_TRUE(f.button_follows_resize);
}

COLORREF pixel(HWND window, int x, int y) {
    HDC dc = GetDC(window);
    const COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(window, dc);
    return c;
}

// A high-contrast or theme switch changes the system's colours: the window shows the new ones at once,
// with no input and no message of the program's own.
TEST(RuntimeControls, ANewSystemColourShowsWithoutFurtherInput) {
    std::atomic<NativeHandle> window{0};
    auto [tx, rx] = channel<Msg>();
    std::optional<Receiver<Msg>> receiver(std::move(rx));

    Daemon<Msg> d;
    d.boot_fn = [&] {
        WindowSettings s;
        s.size = {300, 120};
        s.position = Position::specific(240, 240);
        s.exit_on_close_request = false;
        auto [id, open] = Task<Msg>::open_window(s);
        open.append(Task<Msg>::native_handle(id, [](NativeHandle h) { return Msg{Handle{h}}; }));
        return open;
    };
    d.update_fn = [&](Msg m) -> Task<Msg> {
        if (auto* h = std::get_if<Handle>(&m)) window = h->hwnd;
        if (std::holds_alternative<Quit>(m)) return Task<Msg>::exit();
        return {};
    };
    d.view_fn = [&](WindowId) -> Element<Msg> {
        return Container<Msg>{
            .content = Column<Msg>{.children = {Text{.content = "Colours", .width = Length::fixed(200)},
                                                TextInput<Msg>{.value = "text"}},
                                   .spacing = 8},
            .width = Length::fill(),
            .height = Length::fill(),
            .padding = Padding::all(10),
            .style = [](const Theme& t) {
                return ContainerStyle{.background = t.background, .text = t.text};
            }};
    };
    d.subscription_fn = [&] {
        return Subscription<Msg>::from_receiver("driver", [&] {
            auto r = std::move(*receiver);
            receiver.reset();
            return r;
        });
    };

    const INT elements[] = {COLOR_BTNFACE, COLOR_BTNTEXT};
    const COLORREF before[] = {GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_BTNTEXT)};
    const COLORREF after[] = {RGB(0x20, 0x60, 0xa0), RGB(0xff, 0xff, 0x00)};
    struct Facts {
        bool shown = false;
        COLORREF face_before = 0;
        COLORREF label_before = 0;
        bool changed = false;
        COLORREF face_after = 0;
        COLORREF label_after = 0;
        std::string label_text_colour;
    } f;

    std::thread driver([&] {
        // Inside the padding, and at the right end of the fixed-width text, away from its letters.
        auto face = [&] { return pixel(reinterpret_cast<HWND>(window.load()), 4, 4); };
        auto label = [&] { return pixel(reinterpret_cast<HWND>(window.load()), 200, 14); };
        f.shown = eventually([&] { return window != 0 && face() == before[0] && label() == before[0]; });
        f.face_before = face();
        f.label_before = label();
        if (f.shown) {
            SetSysColors(2, elements, after);
            f.changed = eventually([&] { return face() == after[0] && label() == after[0]; });
            f.face_after = face();
            f.label_after = label();
            // The text is drawn in the new text colour: some of its pixels are yellow.
            HWND w = reinterpret_cast<HWND>(window.load());
            int yellow = 0;
            for (int y = 10; y < 32; ++y)
                for (int x = 10; x < 80; ++x)
                    yellow += pixel(w, x, y) == after[1] ? 1 : 0;
            f.label_text_colour = std::to_string(yellow);
            SetSysColors(2, elements, before);
        }
        tx.send(Quit{});
    });

    const auto error = run(std::move(d));
    driver.join();
    SetSysColors(2, elements, before);
    EXPECT_FALSE(error.has_value());
    ASSERT_TRUE(f.shown) << std::hex << f.face_before << " " << f.label_before;
    EXPECT_TRUE(f.changed) << "still " << std::hex << f.face_after << " / " << f.label_after;
    EXPECT_NE(f.label_text_colour, "0") << "the text is not drawn in the new text colour";
}

// The system suggests a frame for the new DPI that may run past the work area of the monitor it lands
// on (scaled up near an edge, or larger than the area): the window takes it kept within the area.
TEST(RuntimeControls, ANewDpisFrameIsKeptWithinTheWorkArea) {
    std::atomic<NativeHandle> window{0};
    auto [tx, rx] = channel<Msg>();
    std::optional<Receiver<Msg>> receiver(std::move(rx));

    Daemon<Msg> d;
    d.boot_fn = [&] {
        WindowSettings s;
        s.size = {300, 200};
        s.min_size = Size{200, 100};
        s.position = Position::specific(200, 200);
        s.exit_on_close_request = false;
        auto [id, open] = Task<Msg>::open_window(s);
        open.append(Task<Msg>::native_handle(id, [](NativeHandle h) { return Msg{Handle{h}}; }));
        return open;
    };
    d.update_fn = [&](Msg m) -> Task<Msg> {
        if (auto* h = std::get_if<Handle>(&m)) window = h->hwnd;
        if (std::holds_alternative<Quit>(m)) return Task<Msg>::exit();
        return {};
    };
    d.view_fn = [&](WindowId) -> Element<Msg> { return Column<Msg>{.children = {TextInput<Msg>{.value = "x"}}}; };
    d.subscription_fn = [&] {
        return Subscription<Msg>::from_receiver("driver", [&] {
            auto r = std::move(*receiver);
            receiver.reset();
            return r;
        });
    };

    struct Case {
        const char* what;
        RECT suggested;
        RECT placed{};
        RECT work{};
    };
    std::vector<Case> cases;
    std::thread driver([&] {
        if (eventually([&] { return window != 0; })) {
            const HWND w = reinterpret_cast<HWND>(window.load());
            MONITORINFO info{};
            info.cbSize = sizeof info;
            GetMonitorInfoW(MonitorFromWindow(w, MONITOR_DEFAULTTONEAREST), &info);
            const RECT a = info.rcWork;
            cases = {
                {"past the bottom right corner", {a.right - 150, a.bottom - 100, a.right + 300, a.bottom + 200}, {}, {}},
                {"larger than the area", {a.left - 40, a.top - 30, a.right + 40, a.bottom + 30}, {}, {}},
            };
            for (Case& c : cases) {
                SendMessageW(w, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&c.suggested));
                GetWindowRect(w, &c.placed);
                c.work = a;
            }
        }
        tx.send(Quit{});
    });

    const auto error = run(std::move(d));
    driver.join();
    EXPECT_FALSE(error.has_value());
    ASSERT_EQ(cases.size(), 2u) << "the window never opened";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RECT& p = c.placed;
        const RECT& a = c.work;
        EXPECT_TRUE(p.left >= a.left && p.top >= a.top && p.right <= a.right && p.bottom <= a.bottom)
            << "{" << p.left << ", " << p.top << ", " << p.right << ", " << p.bottom << "} within {" << a.left
            << ", " << a.top << ", " << a.right << ", " << a.bottom << "}";
        // Kept as large as the area allows.
        EXPECT_EQ(p.right - p.left, std::min(c.suggested.right - c.suggested.left, a.right - a.left));
        EXPECT_EQ(p.bottom - p.top, std::min(c.suggested.bottom - c.suggested.top, a.bottom - a.top));
    }
}

}  // namespace
}  // namespace lattiro::ui::win32
