// The native controls against the real system: a small program's widget tree realised in a plain
// top-level window, kept in step at every redraw, driven with messages, the keyboard state and xdotool.

#include <windows.h>

#include <commctrl.h>
#include <oleacc.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/wine/harness.hpp"
#include "ui/events.hpp"
#include "ui/layout.hpp"
#include "ui/win32/controls.hpp"

namespace lattiro::ui::win32 {
namespace {

using namespace std::chrono_literals;

struct Msg {
    std::string what{};
    std::string text{};
    float value = 0;
    bool flag = false;
};
using E = Element<Msg>;

struct Model {
    std::string cols = "12";
    std::string colour;
    bool flash = true;
    float opacity = 0.75f;
    int rows = 3;
    std::string status;
    bool scrolling_rows_are_buttons = false;
    std::string rows_hint;  // a text under the last row, as a settings page explains its last input

    void update(const Msg& m) {
        if (m.what == "cols") cols = m.text;
        if (m.what == "colour") colour = m.text;
        if (m.what == "flash") flash = m.flag;
        if (m.what == "opacity") opacity = m.value;
        if (m.what == "remove") --rows;
        if (m.what == "save") status = "saved";
    }

    E view() const {
        Column<Msg> rows_column{.spacing = 6};
        for (int i = 0; i < rows; ++i) {
            Row<Msg> row{.spacing = 6, .align = Align::Center};
            row.children.push_back(Text{.content = std::to_string(i + 1), .width = Length::fixed(24)});
            if (scrolling_rows_are_buttons)
                row.children.push_back(Button<Msg>{.content = Text{.content = "x"}});
            else
                row.children.push_back(
                    TextInput<Msg>{.value = std::to_string(i * 10),
                                   .width = Length::fixed(70),
                                   .accessible_name = "Row " + std::to_string(i + 1) + " value"});
            row.children.push_back(Button<Msg>{.content = Text{.content = "remove", .size = 12},
                                               .on_press = Msg{.what = "remove"},
                                               .accessible_name = "Remove row " + std::to_string(i + 1)});
            rows_column.children.push_back(std::move(row));
        }
        if (!rows_hint.empty()) rows_column.children.push_back(Text{.content = rows_hint, .size = 12});
        return Container<Msg>{
            .content =
                Column<Msg>{
                    .children =
                        {
                            Text{.content = "Title", .size = 18},
                            Row<Msg>{.children = {Text{.content = "Columns", .width = Length::fixed(100)},
                                                  TextInput<Msg>{.value = cols,
                                                                 .on_input =
                                                                     [](std::string s) {
                                                                         return Msg{.what = "cols", .text = s};
                                                                     },
                                                                 .width = Length::fixed(70),
                                                                 .accessible_name = "Grid columns"},
                                                  TextInput<Msg>{.value = colour,
                                                                 .placeholder = "#00bcd4",
                                                                 .on_input =
                                                                     [](std::string s) {
                                                                         return Msg{.what = "colour", .text = s};
                                                                     },
                                                                 .width = Length::fixed(120)}},
                                     .spacing = 8,
                                     .align = Align::Center},
                            Rule{},
                            Row<Msg>{.children = {Text{.content = "Opacity", .width = Length::fixed(100)},
                                                  Slider<Msg>{.min = 0.1f,
                                                              .max = 1.0f,
                                                              .step = 0.05f,
                                                              .value = opacity,
                                                              .on_change =
                                                                  [](float v) {
                                                                      return Msg{.what = "opacity", .value = v};
                                                                  }}},
                                     .spacing = 8,
                                     .align = Align::Center},
                            Checkbox<Msg>{.label = "Flash",
                                          .checked = flash,
                                          .on_toggle = [](bool on) { return Msg{.what = "flash", .flag = on}; }},
                            Scrollable<Msg>{.content = std::move(rows_column)},
                            Row<Msg>{.children = {Button<Msg>{.content = Text{.content = "Save"},
                                                              .on_press = Msg{.what = "save"},
                                                              .is_default = true},
                                                  Button<Msg>{.content = Text{.content = "Off"}},
                                                  horizontal_space(), Text{.content = status, .live = true},
                                                  Button<Msg>{.content = Text{.content = "Close"},
                                                              .on_press = Msg{.what = "close"}}},
                                     .spacing = 10,
                                     .align = Align::Center},
                        },
                    .spacing = 8},
            .width = Length::fill(),
            .height = Length::fill(),
            .padding = Padding::all(10),
            .style = [](const Theme& t) { return ContainerStyle{.background = t.background, .text = t.text}; },
        };
    }
};

// Paths into Model::view.
const Path kTitle{0, 0};
const Path kCols{0, 1, 1};
const Path kColour{0, 1, 2};
const Path kSlider{0, 3, 1};
const Path kFlash{0, 4};
const Path kScroll{0, 5};
Path row_input(std::size_t i) {
    return {0, 5, 0, i, 1};
}
Path row_remove(std::size_t i) {
    return {0, 5, 0, i, 2};
}
const Path kSave{0, 6, 0};
const Path kOff{0, 6, 1};
const Path kStatus{0, 6, 3};
const Path kClose{0, 6, 4};

class Controls;
Controls* current = nullptr;

LRESULT CALLBACK test_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);

// A plain top-level window that does what the runtime does for a window of controls.
class Controls : public ::testing::Test {
  protected:
    void SetUp() override {
        static const ATOM cls = [] {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = test_proc;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
            wc.lpszClassName = L"LattiroControlsTest";
            return RegisterClassExW(&wc);
        }();
        RECT r{0, 0, 420, 360};
        AdjustWindowRectEx(&r, WS_OVERLAPPEDWINDOW, FALSE, 0);
        hwnd = CreateWindowExW(0, reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(cls)), L"controls test",
                               WS_OVERLAPPEDWINDOW, 100, 100, r.right - r.left, r.bottom - r.top, nullptr,
                               nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(hwnd, nullptr);
        host = std::make_unique<ControlHost>(hwnd);
        current = this;
        redraw();
        ShowWindow(hwnd, SW_SHOW);
        SetForegroundWindow(hwnd);
        UpdateWindow(hwnd);
        wine_test::pump();
    }
    void TearDown() override {
        current = nullptr;
        host.reset();
        DestroyWindow(hwnd);
        wine_test::pump();
    }

  public:
    // What a runtime does at each redraw: view, layout at the client size in logical pixels, reconcile.
    void redraw() {
        root = model.view();
        RECT client;
        GetClientRect(hwnd, &client);
        tree = layout(root,
                      {static_cast<float>(client.right) / scale, static_cast<float>(client.bottom) / scale},
                      host->options());
        host->reconcile(root, tree, scale);
    }

    // The host's events as the program's messages, each delivered as the runtime would.
    std::vector<Msg> deliver() {
        std::vector<Msg> out;
        for (ControlEvent& e : host->take_events()) {
            std::optional<Msg> m;
            switch (e.kind) {
                case ControlEvent::Kind::Press:
                    m = press(root, e.path);
                    break;
                case ControlEvent::Kind::Input:
                    m = input(root, e.path, e.text);
                    break;
                case ControlEvent::Kind::Toggle:
                    m = toggle(root, e.path);
                    break;
                case ControlEvent::Kind::Slide:
                    m = slide(root, e.path, e.value);
                    break;
            }
            if (!m) continue;
            model.update(*m);
            out.push_back(*m);
            redraw();
        }
        return out;
    }

    HWND at(const Path& p) const { return static_cast<HWND>(host->control_at(p)); }
    RECT client_rect_of(HWND control) const {
        RECT r;
        GetWindowRect(control, &r);
        MapWindowPoints(HWND_DESKTOP, hwnd, reinterpret_cast<POINT*>(&r), 2);
        return r;
    }
    RECT expected(const Path& p) const {
        const RectF f = node_at(tree, p)->rect;
        return RECT{std::lround(f.x * scale), std::lround(f.y * scale), std::lround((f.x + f.w) * scale),
                    std::lround((f.y + f.h) * scale)};
    }
    void resize_client(int w, int h) {
        RECT r{0, 0, w, h};
        AdjustWindowRectEx(&r, WS_OVERLAPPEDWINDOW, FALSE, 0);
        SetWindowPos(hwnd, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER);
        wine_test::pump();
    }
    void type(HWND control, const std::wstring& text) {
        for (wchar_t ch : text)
            SendMessageW(control, WM_CHAR, ch, 1);
    }

    HWND hwnd = nullptr;
    int close_requests = 0;  // WM_CLOSE, which the runtime turns into the program's close request
    std::unique_ptr<ControlHost> host;
    Model model;
    E root;
    LayoutNode tree;
    float scale = 1;
};

LRESULT CALLBACK test_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (current && current->hwnd == hwnd && current->host) {
        if (auto r = current->host->handle(msg, wparam, lparam)) return *r;
        if (msg == WM_SIZE) current->redraw();
        if (msg == WM_CLOSE) {
            ++current->close_requests;
            return 0;
        }
    }
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

std::wstring class_of(HWND hwnd) {
    wchar_t name[64] = {};
    GetClassNameW(hwnd, name, 64);
    return name;
}

std::wstring text_of(HWND hwnd) {
    wchar_t text[256] = {};
    GetWindowTextW(hwnd, text, 256);
    return text;
}

bool same(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string show(const RECT& r) {
    return "{" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) +
           ", " + std::to_string(r.bottom) + "}";
}

// Pixels read back from the window as shown.
COLORREF pixel(HWND window, int x, int y) {
    HDC dc = GetDC(window);
    const COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(window, dc);
    return c;
}

TEST_F(Controls, EveryWidgetBecomesItsControlAtTheLayoutRectangleAtEachScale) {
    struct Case {
        Path path;
        const wchar_t* cls;
        const wchar_t* text;
        float font;
    };
    const std::vector<Case> cases{
        {kTitle, L"Static", L"Title", 18},
        {kCols, L"Edit", L"12", 16},
        {kColour, L"Edit", L"", 16},
        {kSlider, TRACKBAR_CLASSW, L"", 16},
        {kFlash, L"Button", L"Flash", 16},
        {row_input(2), L"Edit", L"20", 16},
        {row_remove(0), L"Button", L"remove", 12},
        {kSave, L"Button", L"Save", 16},
        {kClose, L"Button", L"Close", 16},
    };
    for (float s : {1.0f, 1.5f}) {
        scale = s;
        redraw();
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << "scale " << s << ", " << c.path.size() << "-deep path ending " << c.path.back());
            HWND control = at(c.path);
            ASSERT_NE(control, nullptr);
            EXPECT_EQ(class_of(control), c.cls);
            EXPECT_EQ(text_of(control), c.text);
            EXPECT_TRUE(same(client_rect_of(control), expected(c.path)))
                << show(client_rect_of(control)) << " vs " << show(expected(c.path));
            if (c.path == kSlider) continue;  // a trackbar has no text
            LOGFONTW lf{};
            GetObjectW(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), sizeof lf, &lf);
            EXPECT_EQ(lf.lfHeight, -std::lround(c.font * s));
        }
    }
    // A button's caption is its own text: no control shows it again, which a screen reader would read.
    std::vector<std::wstring> statics;
    EnumChildWindows(
        hwnd,
        [](HWND child, LPARAM found) {
            if (class_of(child) == L"Static")
                reinterpret_cast<std::vector<std::wstring>*>(found)->push_back(text_of(child));
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&statics));
    for (const wchar_t* caption : {L"Save", L"Close", L"remove"})
        EXPECT_EQ(std::count(statics.begin(), statics.end(), caption), 0) << "a STATIC under a button";
    EXPECT_EQ(host->control_at({0, 6, 0, 0}), nullptr);

    // Rows, columns, spaces, rules and containers are placement only.
    EXPECT_EQ(host->control_at({0}), nullptr);
    EXPECT_EQ(host->control_at({0, 2}), nullptr);
    EXPECT_EQ(host->control_at({0, 6, 2}), nullptr);

    // The message font's face.
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    ASSERT_TRUE(SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, 144));
    LOGFONTW lf{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(at(kCols), WM_GETFONT, 0, 0)), sizeof lf, &lf);
    EXPECT_STREQ(lf.lfFaceName, metrics.lfMessageFont.lfFaceName);

    // States: the tick, a disabled button, the trackbar's integer range.
    EXPECT_EQ(SendMessageW(at(kFlash), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_FALSE(IsWindowEnabled(at(kOff)));
    EXPECT_TRUE(IsWindowEnabled(at(kSave)));
    EXPECT_EQ(SendMessageW(at(kSlider), TBM_GETRANGEMIN, 0, 0), 0);
    EXPECT_EQ(SendMessageW(at(kSlider), TBM_GETRANGEMAX, 0, 0), 18);
    EXPECT_EQ(SendMessageW(at(kSlider), TBM_GETPOS, 0, 0), 13);
}

TEST_F(Controls, TypingSendsTheWholeTextAndARedrawLeavesTheEditAlone) {
    HWND cols = at(kCols);
    SetFocus(cols);
    SendMessageW(cols, EM_SETSEL, 2, 2);
    type(cols, L"3");
    auto messages = deliver();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].what, "cols");
    EXPECT_EQ(messages[0].text, "123");
    EXPECT_EQ(model.cols, "123");

    // The program's text equals the control's: the redraw neither rewrote it nor moved the caret.
    SendMessageW(cols, EM_SETSEL, 1, 2);
    redraw();
    DWORD from = 0, to = 0;
    SendMessageW(cols, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    EXPECT_EQ(from, 1u);
    EXPECT_EQ(to, 2u);
    EXPECT_TRUE(SendMessageW(cols, EM_CANUNDO, 0, 0)) << "the edit was rewritten";
    EXPECT_EQ(at(kCols), cols);
    EXPECT_TRUE(host->take_events().empty());

    // Enter types nothing into an input: it presses the default button.
    SendMessageW(cols, WM_KEYDOWN, VK_RETURN, 1);
    SendMessageW(cols, WM_CHAR, L'\r', 1);
    messages = deliver();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].what, "save");
    EXPECT_EQ(text_of(cols), L"123");

    // The program changes the text itself: the control shows it, and that is no edit of the user's.
    model.cols = "8";
    redraw();
    EXPECT_EQ(text_of(cols), L"8");
    EXPECT_TRUE(host->take_events().empty());
}

TEST_F(Controls, ButtonsCheckboxesAndRowsFollowTheProgram) {
    SendMessageW(at(kSave), BM_CLICK, 0, 0);
    auto messages = deliver();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].what, "save");
    EXPECT_EQ(text_of(at(kStatus)), L"saved");

    SendMessageW(at(kFlash), BM_CLICK, 0, 0);
    messages = deliver();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_FALSE(messages[0].flag);
    EXPECT_EQ(SendMessageW(at(kFlash), BM_GETCHECK, 0, 0), BST_UNCHECKED);

    // Removing a row takes exactly its controls away; the others keep their windows.
    HWND first = at(row_input(0));
    HWND second = at(row_input(1));
    HWND third = at(row_input(2));
    SendMessageW(at(row_remove(2)), BM_CLICK, 0, 0);
    ASSERT_EQ(deliver().size(), 1u);
    EXPECT_EQ(at(row_input(0)), first);
    EXPECT_EQ(at(row_input(1)), second);
    EXPECT_EQ(at(row_input(2)), nullptr);
    EXPECT_FALSE(IsWindow(third));

    // Another kind at the same place is another control.
    model.scrolling_rows_are_buttons = true;
    redraw();
    EXPECT_FALSE(IsWindow(first));
    ASSERT_NE(at(row_input(0)), nullptr);
    EXPECT_EQ(class_of(at(row_input(0))), L"Button");
}

TEST_F(Controls, TrackbarPositionsAreTheSlidersValuesExactly) {
    HWND slider = at(kSlider);
    for (int position = 0; position <= 18; ++position) {
        SCOPED_TRACE(position);
        SendMessageW(slider, TBM_SETPOS, TRUE, position);
        SendMessageW(hwnd, WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, position), reinterpret_cast<LPARAM>(slider));
        const auto messages = deliver();
        if (position == 13) {
            EXPECT_TRUE(messages.empty()) << "the slider already shows 0.75";
            continue;
        }
        ASSERT_EQ(messages.size(), 1u);
        // What the toolkit would snap to is the value itself, and it shows at the same position.
        const float v = messages[0].value;
        EXPECT_EQ(slider_value(0.1f, 1.0f, 0.05f, v), v);
        EXPECT_NEAR(v, 0.1f + 0.05f * static_cast<float>(position), 1e-6f);
        EXPECT_EQ(SendMessageW(slider, TBM_GETPOS, 0, 0), position);
        model.opacity = 0.75f;
        redraw();
        EXPECT_EQ(SendMessageW(slider, TBM_GETPOS, 0, 0), 13);
    }
    // Letting go sends nothing.
    SendMessageW(hwnd, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, 13), reinterpret_cast<LPARAM>(slider));
    SendMessageW(hwnd, WM_HSCROLL, TB_ENDTRACK, reinterpret_cast<LPARAM>(slider));
    EXPECT_TRUE(deliver().empty());

    // Values out of the range show at its ends.
    for (auto [value, position] : {std::pair{0.05f, 0}, {1.5f, 18}, {NAN, 0}, {0.1f, 0}, {1.0f, 18}}) {
        model.opacity = value;
        redraw();
        EXPECT_EQ(SendMessageW(slider, TBM_GETPOS, 0, 0), position) << value;
    }
}

TEST_F(Controls, TabAndShiftTabWalkTheEnabledControlsInTreeOrder) {
    // Text and the disabled button are skipped; the order wraps around.
    const std::vector<Path> order{kCols,        kColour,       kSlider,      kFlash,
                                  row_input(0), row_remove(0), row_input(1), row_remove(1),
                                  row_input(2), row_remove(2), kSave,        kClose};
    SetFocus(at(kCols));
    for (std::size_t i = 1; i <= order.size(); ++i) {
        SendMessageW(GetFocus(), WM_KEYDOWN, VK_TAB, 1);
        const auto path = host->path_of(GetFocus());
        EXPECT_EQ(path, order[i % order.size()]) << "step " << i;
    }
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[VK_SHIFT] = 0x80;
    SetKeyboardState(keys);
    SendMessageW(GetFocus(), WM_KEYDOWN, VK_TAB, 1);
    EXPECT_EQ(GetFocus(), at(kClose));
    SendMessageW(GetFocus(), WM_KEYDOWN, VK_TAB, 1);
    EXPECT_EQ(GetFocus(), at(kSave));
    keys[VK_SHIFT] = 0;
    SetKeyboardState(keys);

    // A tabbed-to edit has its text selected, as in a dialog.
    SetFocus(at(kColour));
    SendMessageW(at(kColour), WM_KEYDOWN, VK_TAB, 1);
    SendMessageW(GetFocus(), WM_KEYDOWN, VK_TAB, 1);
    SendMessageW(GetFocus(), WM_KEYDOWN, VK_TAB, 1);
    ASSERT_EQ(GetFocus(), at(row_input(0)));
    DWORD from = 0, to = 0;
    SendMessageW(GetFocus(), EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    EXPECT_EQ(from, 0u);
    EXPECT_EQ(to, 1u);
}

TEST_F(Controls, TheScrollingAreaClipsScrollsAndRevealsTheFocusedControl) {
    model.rows = 20;
    redraw();
    const RectF viewport = node_at(tree, kScroll)->rect;
    const float content_h = node_at(tree, {0, 5, 0})->rect.h;
    ASSERT_GT(content_h, viewport.h);

    HWND bar = static_cast<HWND>(host->scrollbar_of(kScroll));
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(IsWindowVisible(bar));
    RECT bar_rect = client_rect_of(bar);
    EXPECT_EQ(bar_rect.right - bar_rect.left, 10);
    EXPECT_EQ(bar_rect.right, std::lround(viewport.x + viewport.w));

    // Rows below the viewport are laid out there but clipped away: the gap under it shows the
    // background, not an input's field.
    EXPECT_GT(client_rect_of(at(row_input(19))).top, expected(kScroll).bottom);
    RedrawWindow(hwnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    const RECT field = expected(row_input(0));
    EXPECT_EQ(pixel(hwnd, field.left + 8, expected(kScroll).bottom + 3), GetSysColor(COLOR_BTNFACE));

    // One wheel notch over the area scrolls by the system's wheel lines; the layout follows the host.
    UINT lines = 3;
    SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
    RECT first_before = client_rect_of(at(row_input(0)));
    POINT inside{static_cast<LONG>(viewport.x + 20), static_cast<LONG>(viewport.y + 20)};
    ClientToScreen(hwnd, &inside);
    SendMessageW(hwnd, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)),
                 MAKELPARAM(inside.x, inside.y));
    const float offset = host->scroll_offset(kScroll);
    EXPECT_NEAR(offset, std::min(content_h - viewport.h, static_cast<float>(lines) * 16 * 1.3f), 0.01f);
    EXPECT_EQ(host->options().scroll_offset(kScroll), offset);
    RECT first_after = client_rect_of(at(row_input(0)));
    EXPECT_NEAR(first_before.top - first_after.top, offset, 1.0f);
    redraw();
    EXPECT_TRUE(same(client_rect_of(at(row_input(0))), first_after)) << "a redraw undid the scroll";
    EXPECT_TRUE(same(client_rect_of(at(row_input(0))), expected(row_input(0))));

    // Scrolling stops at the end of the content; the scrollbar's page goes down by the viewport.
    for (int i = 0; i < 40; ++i)
        SendMessageW(hwnd, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)),
                     MAKELPARAM(inside.x, inside.y));
    EXPECT_NEAR(host->scroll_offset(kScroll), content_h - viewport.h, 0.01f);
    SendMessageW(hwnd, WM_VSCROLL, SB_TOP, reinterpret_cast<LPARAM>(bar));
    EXPECT_EQ(host->scroll_offset(kScroll), 0.0f);
    SendMessageW(hwnd, WM_VSCROLL, SB_PAGEDOWN, reinterpret_cast<LPARAM>(bar));
    EXPECT_NEAR(host->scroll_offset(kScroll), viewport.h, 0.01f);

    // Tabbing into a row out of view scrolls it into view.
    SendMessageW(hwnd, WM_VSCROLL, SB_TOP, reinterpret_cast<LPARAM>(bar));
    SetFocus(at(row_input(19)));
    const RECT shown = client_rect_of(at(row_input(19)));
    EXPECT_GE(shown.top, expected(kScroll).top);
    EXPECT_LE(shown.bottom, expected(kScroll).bottom);

    // Content that fits has no scrollbar to show.
    model.rows = 1;
    redraw();
    EXPECT_FALSE(IsWindowVisible(bar));
    EXPECT_EQ(host->scroll_offset(kScroll), 0.0f);
}

// Screen rectangles, so that a window is checked against what the viewport really shows.
RECT screen_rect(HWND window) {
    RECT r;
    GetWindowRect(window, &r);
    return r;
}
RECT screen_client_rect(HWND window) {
    RECT r;
    GetClientRect(window, &r);
    MapWindowPoints(window, HWND_DESKTOP, reinterpret_cast<POINT*>(&r), 2);
    return r;
}
bool inside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

TEST_F(Controls, TheKeyboardBringsTheLastInputAndItsHintWhollyIntoView) {
    model.rows = 20;
    model.rows_hint = "Comma-separated executables.";
    const Path hint{0, 5, 0, 20};
    for (float s : {1.0f, 1.5f}) {
        SCOPED_TRACE(testing::Message() << "scale " << s);
        scale = s;
        // The same logical window at each scale, so that the area has room for the hint.
        resize_client(std::lround(420 * s), std::lround(360 * s));
        redraw();
        HWND bar = static_cast<HWND>(host->scrollbar_of(kScroll));
        ASSERT_NE(bar, nullptr);
        HWND viewport = GetParent(bar);
        SendMessageW(hwnd, WM_VSCROLL, SB_TOP, reinterpret_cast<LPARAM>(bar));
        redraw();

        // From the first row to the last, as Shift+Tab wraps from a settings page's first field.
        SetFocus(at(row_input(0)));
        SetFocus(at(row_input(19)));
        redraw();
        wine_test::pump();
        const RECT view = screen_client_rect(viewport);
        EXPECT_TRUE(inside(screen_rect(at(row_input(19))), view))
            << show(screen_rect(at(row_input(19)))) << " outside " << show(view);
        EXPECT_TRUE(inside(screen_rect(at(hint)), view))
            << "the hint under it: " << show(screen_rect(at(hint))) << " outside " << show(view);

        // And back to the top.
        SetFocus(at(row_input(0)));
        redraw();
        EXPECT_TRUE(inside(screen_rect(at(row_input(0))), screen_client_rect(viewport)));
        EXPECT_EQ(host->scroll_offset(kScroll), 0.0f);
    }
}

TEST_F(Controls, ResizingLaysTheWindowOutAgain) {
    const RECT close_before = client_rect_of(at(kClose));
    resize_client(300, 360);
    const RECT close_after = client_rect_of(at(kClose));
    EXPECT_EQ(close_after.right, 300 - 10);
    EXPECT_EQ(close_before.right - close_after.right, 120);
    EXPECT_TRUE(same(client_rect_of(at(kSave)), expected(kSave)));
    EXPECT_EQ(client_rect_of(at(kSave)).left, 10);
}

TEST_F(Controls, ColoursComeFromTheSystemAndThePlaceholderShows) {
    wine_test::pump();
    UpdateWindow(hwnd);
    RedrawWindow(hwnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    // The container's background (the system's face colour) under the text, and the rule's line.
    const RectF row = node_at(tree, {0, 1})->rect;
    EXPECT_EQ(pixel(hwnd, static_cast<int>(row.x + 104), static_cast<int>(row.y + 1)),
              GetSysColor(COLOR_BTNFACE));
    const RectF rule = node_at(tree, {0, 2})->rect;
    EXPECT_EQ(pixel(hwnd, static_cast<int>(rule.x + 5), static_cast<int>(rule.y)),
              GetSysColor(COLOR_BTNSHADOW));

    // Statics are drawn on the background of their container, in its text colour.
    HDC dc = GetDC(at(kTitle));
    const auto brush = SendMessageW(hwnd, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                    reinterpret_cast<LPARAM>(at(kTitle)));
    EXPECT_NE(brush, 0);
    EXPECT_EQ(GetBkColor(dc), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(GetTextColor(dc), GetSysColor(COLOR_BTNTEXT));
    ReleaseDC(at(kTitle), dc);

    // The empty colour input shows its placeholder in the grey text colour; the filled one does not.
    SetFocus(at(kSave));
    wine_test::pump();
    auto grey_pixels = [&](HWND edit) {
        RedrawWindow(edit, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        wine_test::pump();
        RECT r;
        GetClientRect(edit, &r);
        int n = 0;
        for (int y = 0; y < r.bottom; ++y)
            for (int x = 0; x < r.right; ++x)
                n += pixel(edit, x, y) == GetSysColor(COLOR_GRAYTEXT) ? 1 : 0;
        return n;
    };
    EXPECT_GT(grey_pixels(at(kColour)), 10);
    model.colour = "#123456";
    redraw();
    EXPECT_EQ(grey_pixels(at(kColour)), 0);
}

// The system's annotation service as the host meets it, recording what it is told. (Wine's own answers
// E_NOTIMPL to every annotation, and its accessible objects name an input after the text before it.)
class RecordingPropServices : public IAccPropServices, public IClassFactory {
  public:
    struct Call {
        HWND hwnd;
        DWORD object;
        DWORD child;
        bool name;  // the property is the accessible name
        std::wstring text;
        bool cleared;
    };
    std::vector<Call> calls;

    HRESULT WINAPI QueryInterface(REFIID riid, void** out) override {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IAccPropServices))
            *out = static_cast<IAccPropServices*>(this);
        else if (IsEqualIID(riid, IID_IClassFactory))
            *out = static_cast<IClassFactory*>(this);
        else
            return (*out = nullptr), E_NOINTERFACE;
        return S_OK;
    }
    ULONG WINAPI AddRef() override { return 2; }  // lives on the test's stack
    ULONG WINAPI Release() override { return 1; }

    HRESULT WINAPI CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
        return outer ? CLASS_E_NOAGGREGATION : QueryInterface(riid, out);
    }
    HRESULT WINAPI LockServer(BOOL) override { return S_OK; }

    HRESULT WINAPI SetHwndPropStr(HWND hwnd, DWORD object, DWORD child, MSAAPROPID prop,
                                  LPCWSTR str) override {
        calls.push_back(
            {hwnd, object, child, IsEqualGUID(prop, PROPID_ACC_NAME) != 0, str ? str : L"", false});
        return S_OK;
    }
    HRESULT WINAPI ClearHwndProps(HWND hwnd, DWORD object, DWORD child, const MSAAPROPID* props,
                                  int count) override {
        const bool name = count == 1 && IsEqualGUID(props[0], PROPID_ACC_NAME);
        calls.push_back({hwnd, object, child, name, L"", true});
        return S_OK;
    }
    HRESULT WINAPI SetPropValue(const BYTE*, DWORD, MSAAPROPID, VARIANT) override { return E_NOTIMPL; }
    HRESULT WINAPI SetPropServer(const BYTE*, DWORD, const MSAAPROPID*, int, IAccPropServer*,
                                 AnnoScope) override {
        return E_NOTIMPL;
    }
    HRESULT WINAPI ClearProps(const BYTE*, DWORD, const MSAAPROPID*, int) override { return E_NOTIMPL; }
    HRESULT WINAPI SetHwndProp(HWND, DWORD, DWORD, MSAAPROPID, VARIANT) override { return E_NOTIMPL; }
    HRESULT WINAPI SetHwndPropServer(HWND, DWORD, DWORD, const MSAAPROPID*, int, IAccPropServer*,
                                     AnnoScope) override {
        return E_NOTIMPL;
    }
    HRESULT WINAPI ComposeHwndIdentityString(HWND, DWORD, DWORD, BYTE**, DWORD*) override {
        return E_NOTIMPL;
    }
    HRESULT WINAPI DecomposeHwndIdentityString(const BYTE*, DWORD, HWND*, DWORD*, DWORD*) override {
        return E_NOTIMPL;
    }
    HRESULT WINAPI SetHmenuProp(HMENU, DWORD, MSAAPROPID, VARIANT) override { return E_NOTIMPL; }
    HRESULT WINAPI SetHmenuPropStr(HMENU, DWORD, MSAAPROPID, LPCWSTR) override { return E_NOTIMPL; }
    HRESULT WINAPI SetHmenuPropServer(HMENU, DWORD, const MSAAPROPID*, int, IAccPropServer*,
                                      AnnoScope) override {
        return E_NOTIMPL;
    }
    HRESULT WINAPI ClearHmenuProps(HMENU, DWORD, const MSAAPROPID*, int) override { return E_NOTIMPL; }
    HRESULT WINAPI ComposeHmenuIdentityString(HMENU, DWORD, BYTE**, DWORD*) override { return E_NOTIMPL; }
    HRESULT WINAPI DecomposeHmenuIdentityString(const BYTE*, DWORD, HMENU*, DWORD*) override {
        return E_NOTIMPL;
    }

    // The name last given to a control's client object; empty when it was cleared or never set.
    std::optional<std::wstring> name_of(HWND hwnd) const {
        std::optional<std::wstring> name;
        for (const Call& c : calls) {
            if (c.hwnd != hwnd || !c.name || c.object != static_cast<DWORD>(OBJID_CLIENT) ||
                c.child != CHILDID_SELF)
                continue;
            if (c.cleared)
                name.reset();
            else
                name = c.text;
        }
        return name;
    }
};

TEST_F(Controls, InputsAreAnnouncedByTheirOwnNames) {
    // The host asks COM for the system's annotation service; this process serves it in its place.
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    RecordingPropServices service;
    DWORD cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(CLSID_AccPropServices, static_cast<IClassFactory*>(&service),
                                    CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
              S_OK);
    host.reset();
    host = std::make_unique<ControlHost>(hwnd);
    redraw();

    const struct {
        Path path;
        const wchar_t* name;
    } cases[] = {
        {kCols, L"Grid columns"},
        {row_input(0), L"Row 1 value"},
        {row_input(2), L"Row 3 value"},
        {row_remove(1), L"Remove row 2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(service.name_of(at(c.path)), c.name);
    // A control without a name keeps the system's own.
    EXPECT_EQ(service.name_of(at(kSave)), std::nullopt);
    EXPECT_EQ(service.name_of(at(kColour)), std::nullopt);

    // A redraw says nothing again; a control that goes takes its name with it.
    const std::size_t said = service.calls.size();
    redraw();
    EXPECT_EQ(service.calls.size(), said);
    HWND last = at(row_input(2));
    SendMessageW(at(row_remove(2)), BM_CLICK, 0, 0);
    ASSERT_EQ(deliver().size(), 1u);
    EXPECT_EQ(service.name_of(last), std::nullopt);
    EXPECT_EQ(service.name_of(at(row_input(1))), L"Row 2 value");

    host.reset();
    CoRevokeClassObject(cookie);
    CoUninitialize();
}

TEST_F(Controls, EscapeAsksToCloseTheWindowFromEveryControl) {
    for (const Path& path : {kCols, kColour, kSlider, kFlash, row_input(1), kSave}) {
        SCOPED_TRACE(::testing::Message() << path.size() << "-deep path ending " << path.back());
        close_requests = 0;
        SetFocus(at(path));
        SendMessageW(at(path), WM_KEYDOWN, VK_ESCAPE, 1);
        SendMessageW(at(path), WM_CHAR, 0x1b, 1);
        EXPECT_EQ(close_requests, 1);
    }
    // Nothing was typed, pressed or toggled on the way.
    EXPECT_TRUE(deliver().empty());
    EXPECT_EQ(text_of(at(kCols)), L"12");

    // The real key.
    close_requests = 0;
    SetForegroundWindow(hwnd);
    SetFocus(at(kCols));
    ASSERT_TRUE(wine_test::xdotool("key Escape"));
    EXPECT_TRUE(wine_test::eventually(
        [&] {
            wine_test::pump();
            return close_requests == 1;
        },
        2s));
    EXPECT_TRUE(deliver().empty());
}

LONG button_type(HWND button) {
    return GetWindowLongW(button, GWL_STYLE) & BS_TYPEMASK;
}

// "DM_SETDEFID message" and the dialog manager's way: Enter in a control that is no button presses the
// default button and leaves the keyboard where it was; a push button that has the keyboard is drawn as
// the default and Enter presses it.
TEST_F(Controls, EnterPressesTheDefaultButtonFromEveryOtherControlAndAButtonItself) {
    // The real key, in the edit that has the keyboard.
    SetForegroundWindow(hwnd);
    SetFocus(at(kColour));
    wine_test::pump();
    ASSERT_TRUE(wine_test::xdotool("key Return"));
    std::vector<Msg> seen;
    EXPECT_TRUE(wine_test::eventually(
        [&] {
            wine_test::pump();
            for (Msg& m : deliver())
                seen.push_back(m);
            return !seen.empty();
        },
        2s));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].what, "save");
    EXPECT_EQ(text_of(at(kColour)), L"");
    model.status.clear();
    redraw();

    for (const Path& path : {kCols, kColour, kSlider, kFlash, row_input(1)}) {
        SCOPED_TRACE(::testing::Message() << path.size() << "-deep path ending " << path.back());
        SetFocus(at(path));
        EXPECT_EQ(button_type(at(kSave)), BS_DEFPUSHBUTTON);
        EXPECT_EQ(button_type(at(kClose)), BS_PUSHBUTTON);
        SendMessageW(at(path), WM_KEYDOWN, VK_RETURN, 1);
        SendMessageW(at(path), WM_CHAR, '\r', 1);
        const auto messages = deliver();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].what, "save");
        EXPECT_EQ(GetFocus(), at(path)) << "the keyboard stays in the control";
        model.status.clear();
        redraw();
    }
    EXPECT_EQ(text_of(at(kCols)), L"12") << "Enter typed nothing";

    SetFocus(at(kClose));
    EXPECT_EQ(button_type(at(kClose)), BS_DEFPUSHBUTTON);
    EXPECT_EQ(button_type(at(kSave)), BS_PUSHBUTTON);
    SendMessageW(at(kClose), WM_KEYDOWN, VK_RETURN, 1);
    auto messages = deliver();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].what, "close");

    // Back in an input, Save is the default again; with the keyboard on the window itself too.
    SetFocus(at(kCols));
    EXPECT_EQ(button_type(at(kSave)), BS_DEFPUSHBUTTON);
    EXPECT_EQ(button_type(at(kClose)), BS_PUSHBUTTON);
    SetFocus(hwnd);
    SendMessageW(hwnd, WM_KEYDOWN, VK_RETURN, 1);
    messages = deliver();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].what, "save");

}

// "TBM_SETPAGESIZE message": Page Up and Page Down move the thumb by the page size, the arrows by one line.
TEST_F(Controls, PageUpAndPageDownMoveTheSliderFurtherThanTheArrows) {
    HWND slider = at(kSlider);
    SetFocus(slider);
    const auto key = [&](WPARAM vk) {
        SendMessageW(slider, WM_KEYDOWN, vk, 1);
        SendMessageW(slider, WM_KEYUP, vk, 1);
        const auto messages = deliver();
        return messages.empty() ? NAN : messages.back().value;
    };
    EXPECT_NEAR(key(VK_RIGHT), 0.80f, 1e-6f);
    EXPECT_NEAR(key(VK_NEXT), 1.00f, 1e-6f) << "a page of four steps, held at the end";
    EXPECT_NEAR(key(VK_PRIOR), 0.80f, 1e-6f);
    EXPECT_NEAR(key(VK_PRIOR), 0.60f, 1e-6f);
    EXPECT_NEAR(key(VK_LEFT), 0.55f, 1e-6f);
    EXPECT_EQ(SendMessageW(slider, TBM_GETPAGESIZE, 0, 0), 4);
    EXPECT_EQ(SendMessageW(slider, TBM_GETLINESIZE, 0, 0), 1);
}

struct LiveEvents {
    std::vector<HWND> windows;
};
LiveEvents* live_events = nullptr;

void CALLBACK on_live_region(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD, DWORD) {
    if (live_events && event == EVENT_OBJECT_LIVEREGIONCHANGED && object == OBJID_CLIENT &&
        child == CHILDID_SELF)
        live_events->windows.push_back(window);
}

// "Win32: A screen reader isn't announcing an update to a status string or error string": the status is
// annotated as a live region and raises EVENT_OBJECT_LIVEREGIONCHANGED after each new text.
TEST_F(Controls, TheStatusIsAnnouncedAtEachNewTextAndNotWhenCleared) {
    LiveEvents events;
    live_events = &events;
    HWINEVENTHOOK hook =
        SetWinEventHook(EVENT_OBJECT_LIVEREGIONCHANGED, EVENT_OBJECT_LIVEREGIONCHANGED, nullptr,
                        on_live_region, GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
    ASSERT_NE(hook, nullptr);
    const auto changed = [&](std::string status) {
        events.windows.clear();
        model.status = std::move(status);
        redraw();
        wine_test::pump();
        return events.windows;
    };
    HWND status = at(kStatus);
    EXPECT_EQ(changed("saved"), std::vector<HWND>{status});
    EXPECT_EQ(text_of(status), L"saved");
    EXPECT_EQ(changed("saved"), std::vector<HWND>{}) << "the same text is no change";
    EXPECT_EQ(changed(""), std::vector<HWND>{}) << "nothing to read out";
    EXPECT_EQ(changed("could not save: Access is denied."), std::vector<HWND>{status});
    // Other texts are no live regions.
    events.windows.clear();
    model.cols = "9";
    redraw();
    wine_test::pump();
    EXPECT_TRUE(events.windows.empty());
    UnhookWinEvent(hook);
    live_events = nullptr;
}

TEST_F(Controls, AskedForTheKeyboardAControlTakesItAtTheNextRedrawEvenOneMadeThen) {
    SetForegroundWindow(hwnd);
    SetFocus(at(kCols));
    wine_test::pump();
    host->focus(row_input(2));
    EXPECT_EQ(GetFocus(), at(kCols)) << "only at the next redraw";
    redraw();
    EXPECT_EQ(GetFocus(), at(row_input(2)));

    // A control that the same redraw makes.
    model.rows = 4;
    host->focus(row_input(3));
    redraw();
    ASSERT_NE(at(row_input(3)), nullptr);
    EXPECT_EQ(GetFocus(), at(row_input(3)));
    DWORD from = 1, to = 0;
    SendMessageW(GetFocus(), EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    EXPECT_EQ(from, 0u);
    EXPECT_EQ(to, 2u) << "its text selected, as when tabbed to";

    // A path that leads to no control changes nothing.
    host->focus(Path{9, 9});
    redraw();
    EXPECT_EQ(GetFocus(), at(row_input(3)));
}

TEST_F(Controls, TheKeyboardGoesToTheFirstInputAndBackToTheControlThatHadIt) {
    // A window activated before its controls exist, as the runtime opens one: its first redraw gives the
    // keyboard to the first input, its text selected so that typing replaces it.
    host.reset();
    SetForegroundWindow(hwnd);
    SetFocus(hwnd);
    wine_test::pump();
    ASSERT_EQ(GetActiveWindow(), hwnd);
    host = std::make_unique<ControlHost>(hwnd);
    redraw();
    EXPECT_EQ(GetFocus(), at(kCols));
    DWORD from = 1, to = 0;
    SendMessageW(at(kCols), EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    EXPECT_EQ(from, 0u);
    EXPECT_EQ(to, 2u);

    // Another window takes the keyboard and gives it back: the control that had it has it again.
    SetFocus(at(kSlider));
    HWND other = CreateWindowExW(0, L"STATIC", L"other", WS_POPUP | WS_VISIBLE, 600, 100, 100, 100, nullptr,
                                 nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(other, nullptr);
    SetForegroundWindow(other);
    wine_test::pump();
    EXPECT_NE(GetFocus(), at(kSlider));
    SetForegroundWindow(hwnd);
    wine_test::pump();
    EXPECT_EQ(GetActiveWindow(), hwnd);
    EXPECT_EQ(GetFocus(), at(kSlider));
    DestroyWindow(other);

    // With the keyboard on the window itself, Esc asks to close it and Tab enters the controls.
    close_requests = 0;
    SendMessageW(hwnd, WM_KEYDOWN, VK_ESCAPE, 1);
    EXPECT_EQ(close_requests, 1);
    SendMessageW(hwnd, WM_KEYDOWN, VK_TAB, 1);
    EXPECT_EQ(GetFocus(), at(kCols));
    EXPECT_TRUE(deliver().empty());
}

// Common controls such as the trackbar keep the system's colours of their own and learn of new ones
// only from a WM_SYSCOLORCHANGE, which the system sends to top-level windows alone.
TEST_F(Controls, ANewSystemColourReachesEveryControl) {
    model.rows = 20;  // so that the scrolling area shows its bar
    redraw();
    std::map<HWND, int> told;
    const auto counter = [](HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, UINT_PTR,
                            DWORD_PTR data) -> LRESULT {
        if (msg == WM_SYSCOLORCHANGE) ++(*reinterpret_cast<std::map<HWND, int>*>(data))[hwnd];
        return DefSubclassProc(hwnd, msg, wparam, lparam);
    };
    const std::vector<HWND> controls{at(kSlider), at(kCols), at(kFlash), at(kSave), at(row_input(3)),
                                     static_cast<HWND>(host->scrollbar_of(kScroll))};
    for (HWND c : controls) {
        ASSERT_NE(c, nullptr);
        ASSERT_TRUE(SetWindowSubclass(c, counter, 77, reinterpret_cast<DWORD_PTR>(&told)));
    }
    SendMessageW(hwnd, WM_SYSCOLORCHANGE, 0, 0);
    for (std::size_t i = 0; i < controls.size(); ++i)
        EXPECT_EQ(told[controls[i]], 1) << "control " << i << " in the list";
    for (HWND c : controls)
        RemoveWindowSubclass(c, counter, 77);
}

// Real input through X: the pointer drags the trackbar's thumb and the keyboard types and tabs. (Wine's
// X driver turns no xdotool wheel clicks into wheel messages here, so the wheel is tested by message.)
TEST_F(Controls, RealPointerAndKeyboard) {
    using wine_test::xdotool;
    HWND slider = at(kSlider);
    RECT thumb{};
    SendMessageW(slider, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
    POINT grab{(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2};
    ClientToScreen(slider, &grab);
    const std::string x = std::to_string(grab.x);
    const std::string y = std::to_string(grab.y);
    ASSERT_TRUE(xdotool("mousemove " + x + " " + y + " mousedown 1 mousemove " + std::to_string(grab.x - 60) +
                        " " + y + " sleep 0.1 mousemove " + std::to_string(grab.x - 90) + " " + y +
                        " sleep 0.1"));
    wine_test::pump();
    const auto dragged = deliver();
    ASSERT_FALSE(dragged.empty()) << "nothing was sent while dragging";
    for (const Msg& m : dragged) {
        EXPECT_EQ(m.what, "opacity");
        EXPECT_EQ(slider_value(0.1f, 1.0f, 0.05f, m.value), m.value);
    }
    EXPECT_LT(model.opacity, 0.75f);
    const float last = model.opacity;
    ASSERT_TRUE(xdotool("mouseup 1 sleep 0.1"));
    wine_test::pump();
    EXPECT_TRUE(deliver().empty()) << "letting go sent something";
    EXPECT_EQ(model.opacity, last);
    EXPECT_EQ(SendMessageW(slider, TBM_GETPOS, 0, 0), std::lround((last - 0.1f) / 0.05f));

    // Typing into the focused input sends its whole text; Tab moves on.
    SetForegroundWindow(hwnd);
    SetFocus(at(kCols));
    SendMessageW(at(kCols), EM_SETSEL, 0, -1);
    ASSERT_TRUE(xdotool("type 8"));
    EXPECT_TRUE(wine_test::eventually([&] { return !deliver().empty() || model.cols == "8"; }, 2s));
    EXPECT_EQ(model.cols, "8");
    ASSERT_TRUE(xdotool("key Tab"));
    EXPECT_TRUE(wine_test::eventually([&] { return GetFocus() == at(kColour); }, 2s));
    ASSERT_TRUE(xdotool("key shift+Tab"));
    EXPECT_TRUE(wine_test::eventually([&] { return GetFocus() == at(kCols); }, 2s));
}

}  // namespace
}  // namespace lattiro::ui::win32
