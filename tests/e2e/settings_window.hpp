#pragma once
// The settings window of lattiro.exe as a user meets it, for the tests that open it. Its controls live
// in lattiro's process: they are found by enumerating the window's children and read with messages,
// which Windows carries across processes.

#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/harness.hpp"

namespace lattiro::e2e {

// ---- the controls ----

struct Control {
    HWND hwnd = nullptr;
    std::wstring kind;  // the class name in lower case: "edit", "button", "static", ...
    std::wstring text;
    RECT rect{};  // on the screen
};

// The control's text. WM_GETTEXT, not GetWindowTextW: for a window of another process that reads the
// caption Windows keeps, which an edit control does not fill.
inline std::wstring text_of(HWND hwnd) {
    wchar_t text[512] = {};
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutW(hwnd, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 2000,
                             &copied))
        return L"";
    return text;
}

// The window's visible controls, by position: top to bottom, then left to right.
inline std::vector<Control> controls_of(HWND window) {
    std::vector<HWND> found;
    EnumChildWindows(
        window,
        [](HWND child, LPARAM list) {
            reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    std::vector<Control> controls;
    for (HWND hwnd : found) {
        if (!IsWindowVisible(hwnd)) continue;
        wchar_t cls[64] = {};
        GetClassNameW(hwnd, cls, 64);
        std::wstring kind(cls);
        for (wchar_t& c : kind)
            c = static_cast<wchar_t>(towlower(c));
        Control c{hwnd, kind, text_of(hwnd), {}};
        GetWindowRect(hwnd, &c.rect);
        controls.push_back(std::move(c));
    }
    std::stable_sort(controls.begin(), controls.end(), [](const Control& a, const Control& b) {
        return a.rect.top != b.rect.top ? a.rect.top < b.rect.top : a.rect.left < b.rect.left;
    });
    return controls;
}

inline std::optional<Control> control(HWND window, std::wstring_view kind, std::wstring_view text) {
    for (Control& c : controls_of(window)) {
        if (c.kind == kind && c.text == text) return c;
    }
    return std::nullopt;
}

// Whether the control shows whole inside every window that holds it (a scrolled area clips it).
inline bool shown_whole(HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    for (HWND parent = GetParent(hwnd); parent; parent = GetParent(parent)) {
        RECT p{};
        GetClientRect(parent, &p);
        MapWindowPoints(parent, nullptr, reinterpret_cast<POINT*>(&p), 2);
        if (r.left < p.left || r.top < p.top || r.right > p.right || r.bottom > p.bottom) return false;
    }
    return true;
}

inline POINT centre(const RECT& r) {
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

inline bool click_at(POINT p) {
    return xdotool(move_to({p.x, p.y})) && xdotool("click 1");
}

inline bool click(const Control& c) {
    return click_at(centre(c.rect));
}

// Selects the input's whole text and types `text` over it, as a user would.
// Whether the control has the keyboard in its thread.
inline bool has_keyboard(HWND control) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    return GetGUIThreadInfo(GetWindowThreadProcessId(control, nullptr), &info) && info.hwndFocus == control;
}

inline ::testing::AssertionResult type_into(const Control& input, const std::string& text) {
    // Keys typed before the click took effect would go to whichever window had the keyboard; a click
    // that a window just opened did not take yet is made again.
    const auto focused = [&] { return click(input) && eventually([&] { return has_keyboard(input.hwnd); }); };
    if (!focused() && !focused()) {
        return ::testing::AssertionFailure() << "the input did not get the keyboard from a click";
    }
    if (!xdotool("key End shift+Home") || !xdotool("type '" + text + "'"))
        return ::testing::AssertionFailure() << "xdotool could not type";
    if (eventually([&] { return narrow(text_of(input.hwnd)) == text; })) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the input holds \"" << narrow(text_of(input.hwnd)) << "\"";
}

// ---- the settings window ----

inline const wchar_t* const settings_window_title = L"lattiro \u2014 settings";

// The window's first input: the grid's columns.
inline std::optional<Control> columns_input(HWND window) {
    for (Control& c : controls_of(window)) {
        if (c.kind == L"edit") return c;
    }
    return std::nullopt;
}

inline std::string columns_text(HWND window) {
    const auto input = columns_input(window);
    return input ? narrow(text_of(input->hwnd)) : "<no input>";
}

// Whether the window shows this status text beside its Close button.
inline bool has_status(HWND window, std::wstring_view status) {
    return control(window, L"static", status).has_value();
}

// Chooses "Settings…" from the notification area and waits until the window shows the configuration.
inline ::testing::AssertionResult open_settings_window(HWND& window) {
    if (auto chosen = choose_from_tray(L"Settings\u2026"); !chosen) return chosen;
    if (!eventually(
            [&] {
                window = FindWindowW(nullptr, settings_window_title);
                return window && IsWindowVisible(window) && columns_input(window).has_value();
            },
            10s))
        return ::testing::AssertionFailure() << "no settings window";
    // The form shows the configuration it was opened on.
    if (!eventually([&] { return columns_text(window) == "12"; }))
        return ::testing::AssertionFailure() << "the columns input shows " << columns_text(window);
    return ::testing::AssertionSuccess();
}

// Clicks the window's button with this caption.
inline ::testing::AssertionResult press(HWND window, std::wstring_view caption) {
    const auto button = control(window, L"button", caption);
    if (!button) return ::testing::AssertionFailure() << "no button \"" << narrow(caption) << "\"";
    if (!click(*button)) return ::testing::AssertionFailure() << "xdotool could not click";
    return ::testing::AssertionSuccess();
}

}  // namespace lattiro::e2e
