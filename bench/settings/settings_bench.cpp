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
#include <string>
#include <vector>

#include "app/settings.hpp"
#include "core/config.hpp"
#include "ui/events.hpp"
#include "ui/layout.hpp"
#include "ui/win32/controls.hpp"

namespace {

using namespace lattiro::ui;
using lattiro::ui::win32::ControlEvent;
using lattiro::ui::win32::ControlHost;

using E = Element<lattiro::SettingsMessage>;

// The default configuration with twelve zones: the form as the window shows it.
lattiro::SettingsForm twelve_zones() {
    lattiro::Config config = lattiro::default_config();
    config.zones.zones.clear();
    for (int i = 0; i < 12; ++i)
        config.zones.zones.push_back({static_cast<float>(i % 4) * 0.25f, static_cast<float>(i / 4) / 3.0f, 0.25f,
                                      1.0f / 3.0f});
    return lattiro::SettingsForm::from_config(config);
}

HWND g_window = nullptr;
ControlHost* g_host = nullptr;

LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (g_host && hwnd == g_window) {
        if (auto r = g_host->handle(msg, wparam, lparam)) return *r;
    }
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

struct Bench {
    lattiro::SettingsForm form;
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
                form.apply(*m);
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
    Bench b{twelve_zones(), {}, {}, &host, g_window};
    b.redraw();
    ShowWindow(g_window, SW_SHOW);
    b.paint();

    // The edit typed into: the last zone's x, deepest in the scrolling area.
    const Path typed = *find(b.root, [](const E& e) {
        const auto* t = e.as<TextInput<lattiro::SettingsMessage>>();
        if (!t || !t->on_input) return false;
        const lattiro::SettingsMessage sent = t->on_input("");
        const auto* zone = sent.get_if<lattiro::SettingsMessage::ZoneField>();
        return zone && zone->zone == 11 && zone->field == lattiro::ZoneField::X;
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
