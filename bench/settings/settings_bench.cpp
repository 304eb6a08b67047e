// One keystroke in the settings window against rewriting every control, under Wine, in the same run.
//
// A keystroke is the whole road: the character reaches the EDIT, the host reports the new text, the
// program updates its form, the view is built again, laid out and reconciled. The peer sets the text of
// every control of the window, as a backend that rebuilt its controls at every view would. Both are
// followed by painting what they invalidated. The target: a keystroke costs at most half the peer.
//
//   bench/settings/run            (builds the Windows preset's bench and runs it in the Wine session)

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ui/events.hpp"
#include "ui/layout.hpp"
#include "ui/win32/controls.hpp"

namespace {

using namespace lattiro::ui;
using lattiro::ui::win32::ControlEvent;
using lattiro::ui::win32::ControlHost;

// The form's messages: which text changed, and to what.
struct Msg {
    std::string field{};
    std::string text{};
    float value = 0;
};
using E = Element<Msg>;

// The settings form's shape: six sections of labelled inputs, twelve zone rows and the button row.
struct Form {
    std::map<std::string, std::string> texts{};
    int zones = 12;
    std::string status{};

    void update(const Msg& m) {
        if (!m.field.empty()) texts[m.field] = m.text;
    }

    std::string text(const std::string& field, const std::string& fallback) const {
        auto it = texts.find(field);
        return it == texts.end() ? fallback : it->second;
    }

    E input(const std::string& field, const std::string& fallback, float width,
            const std::string& placeholder = "") const {
        return TextInput<Msg>{.value = text(field, fallback),
                              .placeholder = placeholder,
                              .on_input = [field](std::string s) { return Msg{.field = field, .text = std::move(s)}; },
                              .width = width > 0 ? Length::fixed(width) : Length::fill()};
    }
    static E label(const std::string& s, float width = 140) {
        return Text{.content = s, .width = Length::fixed(width)};
    }
    static E hint(const std::string& s) { return Text{.content = s, .size = 12}; }
    static E row(std::vector<E> children, float spacing = 8, Align align = Align::Center) {
        return Row<Msg>{.children = std::move(children), .spacing = spacing, .align = align};
    }
    static E button(const std::string& s, float size = 16) {
        return Button<Msg>{.content = Text{.content = s, .size = size}, .on_press = Msg{}};
    }
    static E check(const std::string& s) {
        return Checkbox<Msg>{.label = s, .checked = true, .on_toggle = [](bool) { return Msg{}; }};
    }
    static E section(const std::string& title, std::vector<E> items) {
        return Column<Msg>{.children = {Text{.content = title, .size = 18}, Rule{},
                                        Column<Msg>{.children = std::move(items), .spacing = 10}},
                           .spacing = 8};
    }

    E view() const {
        std::vector<E> zone_rows;
        for (int i = 0; i < zones; ++i) {
            const std::string z = "zone" + std::to_string(i);
            zone_rows.push_back(row({Text{.content = std::to_string(i + 1), .width = Length::fixed(24)},
                                     input(z + "x", "0", 70), input(z + "y", "0", 70), input(z + "w", "25", 70),
                                     input(z + "h", "100", 70), button("remove", 12)},
                                    6));
        }
        std::vector<E> sections{
            section("Grid", {row({label("Dimensions"), input("cols", "12", 70), Text{.content = " x "},
                                  input("rows", "6", 70)}),
                             hint("Transposed automatically on portrait monitors.")}),
            section("Columns (Ctrl+Alt+A / C / D)",
                    {row({label("Widths %"), input("left", "25", 80), input("center", "50", 80),
                          input("right", "25", 80)}),
                     row({label("Gap"), input("band_gap", "16", 70), label("Outer margin", 110),
                          input("band_margin", "16", 70)}),
                     row({label("Two columns up to"), input("two", "1920", 70), Text{.content = "px wide"}}),
                     hint("Point at a window and press the key; it fills that column."),
                     hint("Narrow monitors get two halves instead, and the centre key throws the window to the "
                          "other side.")}),
            section("Overlay",
                    {row({label("Opacity"),
                          Slider<Msg>{.min = 0.1f, .max = 1.0f, .step = 0.05f, .value = 0.75f,
                                      .on_change = [](float v) { return Msg{.value = v}; }},
                          Text{.content = "0.75", .width = Length::fixed(50)}}),
                     row({label("Line colour"), input("line", "#00bcd4", 120, "#00bcd4"), label("Selection", 90),
                          input("fill", "#0097a7", 120, "#0097a7")}),
                     check("Show size readout")}),
            section("Zones (hold Shift while dragging)",
                    {row({label("Preset"), button("halves", 13), button("thirds", 13), button("quarters", 13),
                          button("main + stack", 13), button("grid 2x2", 13)},
                         6, Align::Start),
                     row({label("Gap"), input("zone_gap", "8", 70), label("Outer margin", 110),
                          input("zone_margin", "8", 70)}),
                     row({Text{.width = Length::fixed(24)}, label("x %", 70), label("y %", 70), label("w %", 70),
                          label("h %", 70)},
                         6, Align::Start),
                     Column<Msg>{.children = std::move(zone_rows), .spacing = 6},
                     row({horizontal_space(), button("Add zone", 13)}, 0, Align::Start),
                     hint("Percentages of the work area. The uniform grid never has gaps; zones may.")}),
            section("Bindings",
                    {row({label("Swap"), input("b0", "Ctrl+Alt+S", 220, "Ctrl+Alt+S")}),
                     row({label("Left column"), input("b1", "Ctrl+Alt+A", 220, "Ctrl+Alt+S")}),
                     row({label("Centre column"), input("b2", "Ctrl+Alt+C", 220, "Ctrl+Alt+S")}),
                     row({label("Right column"), input("b3", "Ctrl+Alt+D", 220, "Ctrl+Alt+S")}),
                     row({label("Maximize / restore"), input("b4", "Ctrl+Alt+F", 220, "Ctrl+Alt+S")}),
                     row({label("Panic reset"), input("b5", "Ctrl+Alt+Escape", 220, "Ctrl+Alt+S")}),
                     hint("Drag commands: hold right mouse or Space to resize, middle mouse or Ctrl to move."),
                     hint("Global hotkeys are claimed at startup \u2014 restart lattiro after changing them.")}),
            section("Behaviour",
                    {check("Flash both windows after a swap"),
                     check("After a swap, move the cursor to the window you swapped with"),
                     check("After a swap, focus the window you swapped with"), check("Start with Windows"),
                     row({label("Ignore"), input("ignore", "", 0, "discord.exe, steam.exe")}),
                     hint("Comma-separated executables lattiro will not move.")}),
        };
        return Container<Msg>{
            .content =
                Column<Msg>{.children = {Scrollable<Msg>{.content = Column<Msg>{.children = std::move(sections),
                                                                                 .spacing = 18,
                                                                                 .padding = Padding::all(4)}},
                                         row({button("Save"), button("Revert"), horizontal_space(),
                                              Text{.content = status}, button("Close")},
                                             10)},
                            .spacing = 14},
            .width = Length::fill(),
            .height = Length::fill(),
            .padding = Padding::all(18),
            .style = [](const Theme& t) { return ContainerStyle{.background = t.background, .text = t.text}; },
        };
    }
};

HWND g_window = nullptr;
ControlHost* g_host = nullptr;

LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (g_host && hwnd == g_window) {
        if (auto r = g_host->handle(msg, wparam, lparam)) return *r;
    }
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

struct Bench {
    Form form;
    E root;
    LayoutNode tree;
    ControlHost* host;
    HWND window;

    void redraw() {
        root = form.view();
        RECT client;
        GetClientRect(window, &client);
        tree = layout(root, {static_cast<float>(client.right), static_cast<float>(client.bottom)}, host->options());
        host->reconcile(root, tree, 1.0f);
    }

    void deliver() {
        for (ControlEvent& e : host->take_events()) {
            if (e.kind != ControlEvent::Kind::Input) continue;
            if (auto m = input(root, e.path, e.text)) {
                form.update(*m);
                redraw();
            }
        }
    }

    void paint() { RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN); }
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"LattiroSettingsBench";
    RegisterClassExW(&wc);
    RECT r{0, 0, 620, 680};
    AdjustWindowRectEx(&r, WS_OVERLAPPEDWINDOW, FALSE, 0);
    g_window = CreateWindowExW(0, wc.lpszClassName, L"settings bench", WS_OVERLAPPEDWINDOW, 50, 50, r.right - r.left,
                               r.bottom - r.top, nullptr, nullptr, wc.hInstance, nullptr);
    ControlHost host(g_window);
    g_host = &host;
    Bench b{{}, {}, {}, &host, g_window};
    b.redraw();
    ShowWindow(g_window, SW_SHOW);
    b.paint();

    // The edit typed into: the last zone's x, deepest in the scrolling area.
    const Path typed = *find(b.root, [](const E& e) {
        const auto* t = e.as<TextInput<Msg>>();
        return t && t->on_input && t->on_input("").field == "zone11x";
    });
    HWND edit = static_cast<HWND>(host.control_at(typed));
    std::vector<HWND> all;
    EnumChildWindows(
        g_window,
        [](HWND child, LPARAM out) {
            if (g_host->path_of(child)) reinterpret_cast<std::vector<HWND>*>(out)->push_back(child);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&all));
    std::vector<std::wstring> texts;
    for (HWND c : all) {
        wchar_t buffer[256] = {};
        GetWindowTextW(c, buffer, 256);
        texts.emplace_back(buffer);
    }
    SetFocus(edit);
    SendMessageW(edit, EM_SETSEL, 1, 1);

    using clock = std::chrono::steady_clock;
    constexpr int kRounds = 21;
    constexpr int kOps = 40;
    std::vector<double> keystroke, rewrite;
    for (int round = 0; round < kRounds; ++round) {
        auto t0 = clock::now();
        for (int i = 0; i < kOps; ++i) {
            // Type a digit, then take it back, so the text stays the same length.
            SendMessageW(edit, WM_CHAR, i % 2 == 0 ? L'5' : VK_BACK, 1);
            b.deliver();
            b.paint();
        }
        auto t1 = clock::now();
        for (int i = 0; i < kOps; ++i) {
            for (std::size_t k = 0; k < all.size(); ++k)
                SetWindowTextW(all[k], texts[k].c_str());
            (void)host.take_events();
            b.paint();
        }
        auto t2 = clock::now();
        keystroke.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count() / kOps);
        rewrite.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count() / kOps);
    }
    // Where a keystroke's time goes, each part alone.
    auto per_op = [&](auto&& op) {
        const auto t0 = clock::now();
        for (int i = 0; i < kOps; ++i)
            op(i);
        return std::chrono::duration<double, std::micro>(clock::now() - t0).count() / kOps;
    };
    const double view_us = per_op([&](int) { (void)b.form.view(); });
    const double layout_us = per_op([&](int) { (void)layout(b.root, {620, 680}, host.options()); });
    const double reconcile_us = per_op([&](int) { host.reconcile(b.root, b.tree, 1.0f); });
    const double char_us = per_op([&](int i) { SendMessageW(edit, WM_CHAR, i % 2 == 0 ? L'5' : VK_BACK, 1); });
    (void)host.take_events();
    const double paint_us = per_op([&](int) {
        InvalidateRect(edit, nullptr, TRUE);
        b.paint();
    });
    const double k = median(keystroke);
    const double w = median(rewrite);
    const double ratio = k / w;
    std::printf("settings form: %zu controls, 12 zones\n", all.size());
    std::printf("keystroke (message, update, view, layout, reconcile, paint): %.1f us\n", k);
    std::printf("SetWindowTextW on every control, then paint:                 %.1f us\n", w);
    std::printf("parts: view %.1f, layout %.1f, reconcile of an unchanged tree %.1f, character in the edit %.1f, "
                "edit repaint %.1f us\n",
                view_us, layout_us, reconcile_us, char_us, paint_us);
    std::printf("ratio %.3f (target at most 0.5): %s\n", ratio, ratio <= 0.5 ? "met" : "MISSED");
    g_host = nullptr;
    return ratio <= 0.5 ? 0 : 1;
}
