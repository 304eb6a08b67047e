// The settings window's texts against the real system: each label, hint and caption, measured with its
// control's own font as the control breaks its lines, fits the rectangle the layout gave it.

#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "app/settings.hpp"
#include "app/settings_view.hpp"
#include "core/config.hpp"
#include "ui/layout.hpp"
#include "ui/win32/controls.hpp"

namespace lattiro::ui::win32 {
namespace {

std::wstring class_of(HWND hwnd) {
    wchar_t name[64] = {};
    GetClassNameW(hwnd, name, 64);
    return name;
}

std::wstring text_of(HWND hwnd) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
    return text;
}

std::string narrow(const std::wstring& w) {
    std::string out;
    for (wchar_t c : w)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

struct Fit {
    std::wstring text;
    RECT client;
    RECT needed;
};

// What a control needs to show all of its text within `client`'s width, with the font it was given.
Fit fit_of(HWND control, const RECT& client) {
    Fit f{text_of(control), client, {}};
    HDC dc = GetDC(control);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    f.needed = RECT{0, 0, f.client.right, 0};
    DrawTextW(dc, f.text.c_str(), static_cast<int>(f.text.size()), &f.needed,
              DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX | DT_LEFT);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return f;
}

// A STATIC shows its text in its whole client area.
Fit fit_of(HWND control) {
    RECT client{};
    GetClientRect(control, &client);
    return fit_of(control, client);
}

// A push button shows its caption within the rectangle the layout gave its content.
std::optional<Fit> caption_fit(const ControlHost& host, const LayoutNode& tree, HWND button, float scale) {
    if ((GetWindowLongPtrW(button, GWL_STYLE) & BS_TYPEMASK) != BS_PUSHBUTTON) return std::nullopt;
    std::optional<Path> path = host.path_of(button);
    if (!path) return std::nullopt;
    path->push_back(0);
    const LayoutNode* label = node_at(tree, *path);
    if (!label) return std::nullopt;
    const RectF& r = label->rect;
    const RECT client{0, 0, std::lround((r.x + r.w) * scale) - std::lround(r.x * scale),
                      std::lround((r.y + r.h) * scale) - std::lround(r.y * scale)};
    return fit_of(button, client);
}

void expect_fits(const Fit& f) {
    EXPECT_LE(f.needed.bottom, f.client.bottom)
        << '"' << narrow(f.text) << "\" needs " << f.needed.bottom << " px of height, has " << f.client.bottom;
    EXPECT_LE(f.needed.right, f.client.right)
        << '"' << narrow(f.text) << "\" needs " << f.needed.right << " px of width, has " << f.client.right;
}

TEST(SettingsTexts, EveryTextFitsTheRectangleItWasGiven) {
    static const ATOM cls = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"LattiroSettingsTextsTest";
        return RegisterClassExW(&wc);
    }();
    const UINT dpi = GetDpiForSystem();
    const float scale = dpi ? static_cast<float>(dpi) / 96.0f : 1.0f;
    RecordProperty("dpi", static_cast<int>(dpi));
    // The settings window's size. (Much narrower, the rows of fixed widths themselves no longer fit.)
    for (const float width : {620.0f}) {
        SCOPED_TRACE(::testing::Message() << width << " wide at " << dpi << " DPI");
        RECT r{0, 0, std::lround(width * scale), std::lround(680 * scale)};
        AdjustWindowRectEx(&r, WS_OVERLAPPEDWINDOW, FALSE, 0);
        HWND hwnd = CreateWindowExW(0, reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(cls)),
                                    L"settings texts", WS_OVERLAPPEDWINDOW, 50, 50, r.right - r.left,
                                    r.bottom - r.top, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(hwnd, nullptr);
        {
            ControlHost host(hwnd);
            const Element<SettingsMessage> root = SettingsForm::from_config(default_config()).view();
            RECT client;
            GetClientRect(hwnd, &client);
            const LayoutNode tree = layout(
                root, {static_cast<float>(client.right) / scale, static_cast<float>(client.bottom) / scale},
                host.options());
            host.reconcile(root, tree, scale);

            std::vector<HWND> children;
            EnumChildWindows(
                hwnd,
                [](HWND child, LPARAM list) {
                    reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
                    return TRUE;
                },
                reinterpret_cast<LPARAM>(&children));
            std::vector<HWND> statics;
            std::size_t captions = 0;
            for (HWND child : children) {
                if (lstrcmpiW(class_of(child).c_str(), L"Static") == 0) statics.push_back(child);
                if (lstrcmpiW(class_of(child).c_str(), L"Button") != 0) continue;
                if (const auto f = caption_fit(host, tree, child, scale)) {
                    SCOPED_TRACE("a button's caption");
                    expect_fits(*f);
                    ++captions;
                }
            }
            EXPECT_GT(captions, 5u);

            std::size_t checked = 0;
            bool saw_label = false;
            bool saw_hint = false;
            for (HWND control : statics) {
                const Fit f = fit_of(control);
                if (f.text.empty()) continue;
                ++checked;
                saw_label = saw_label || f.text == L"Two columns up to";
                saw_hint = saw_hint || f.text.rfind(L"Narrow monitors get two halves", 0) == 0;
                expect_fits(f);
            }
            EXPECT_GT(checked, 30u);
            EXPECT_TRUE(saw_label);
            EXPECT_TRUE(saw_hint);
        }
        DestroyWindow(hwnd);
    }
}

}  // namespace
}  // namespace lattiro::ui::win32
