// The settings window of lattiro.exe, used as a user does: opened from the notification-area menu, typed
// into with xdotool, saved, reverted and closed both ways, and its start-with-Windows box, which writes
// and deletes the per-user Run value. Its controls live in lattiro's process: they are found by
// enumerating the window's children and read with messages, which Windows carries across processes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <iostream>
#include <thread>

#include <fmt/format.h>

#include "app/logo.hpp"
#include "core/layout.hpp"
#include "tests/e2e/harness.hpp"
#include "tests/e2e/settings_window.hpp"
#include "ui/win32/scene.hpp"
#include "win/overlay.hpp"

namespace lattiro::e2e {
namespace {

std::wstring w(std::u16string_view text) {
    return std::wstring(text.begin(), text.end());
}

// ---- the Run value ----

std::optional<std::wstring> run_entry() {
    wchar_t data[2048] = {};
    DWORD size = sizeof data;
    if (RegGetValueW(HKEY_CURRENT_USER, w(win::run_key).c_str(), w(win::run_value_name).c_str(),
                     RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(data);
}

// Wine's wineboot starts what the Run key names when a prefix comes up: a value left behind would start
// lattiro in every later test.
void delete_run_entry() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, w(win::run_key).c_str(), 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return;
    RegDeleteValueW(key, w(win::run_value_name).c_str());
    RegCloseKey(key);
}

// The caption's close button, found by asking the window what lies under points of its title bar.
std::optional<POINT> close_button(HWND window) {
    RECT f{};
    GetWindowRect(window, &f);
    LONG left = LONG_MAX, right = -1, top = LONG_MAX, bottom = -1;
    for (LONG y = f.top; y < f.top + 40; ++y) {
        for (LONG x = f.right - 1; x > f.right - 80; --x) {
            DWORD_PTR hit = 0;
            if (!SendMessageTimeoutW(window, WM_NCHITTEST, 0, MAKELPARAM(x, y), SMTO_ABORTIFHUNG, 1000,
                                     &hit) ||
                hit != HTCLOSE)
                continue;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
        }
    }
    if (right < 0) return std::nullopt;
    return POINT{(left + right) / 2, (top + bottom) / 2};
}

// The logo as the small icon shows it: the decoded image resampled as the program makes its icons.
std::vector<std::uint32_t> small_logo(int side) {
    const auto logo = decode_logo();
    if (!logo) return {};
    const std::vector<std::uint8_t> bgra =
        ui::win32::icon_bgra(logo->rgba, logo->width, logo->height, static_cast<std::uint32_t>(side));
    std::vector<std::uint32_t> pixels;
    for (std::size_t i = 0; i + 3 < bgra.size(); i += 4)
        pixels.push_back((std::uint32_t{bgra[i + 2]} << 16) | (std::uint32_t{bgra[i + 1]} << 8) | bgra[i]);
    return pixels;
}

bool near_colour(std::uint32_t a, std::uint32_t b) {
    for (int shift : {0, 8, 16}) {
        if (std::abs(static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff)) > 6)
            return false;
    }
    return true;
}

// Where the square image shows on the screen within the area, pixel for pixel; none when it does not.
std::optional<POINT> find_image(const Screenshot& shot, const RECT& area,
                                const std::vector<std::uint32_t>& image, int side) {
    for (LONG y = std::max(0L, area.top); y + side <= std::min<LONG>(area.bottom, shot.height); ++y) {
        for (LONG x = std::max(0L, area.left); x + side <= std::min<LONG>(area.right, shot.width); ++x) {
            bool same = true;
            for (int i = 0; same && i < side * side; ++i)
                same =
                    near_colour(shot.pixel(x + i % side, y + i / side), image[static_cast<std::size_t>(i)]);
            if (same) return POINT{x, y};
        }
    }
    return std::nullopt;
}

std::string replaced(std::string text, std::string_view from, std::string_view to) {
    const auto at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

class SettingsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        delete_run_entry();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder.emplace(std::string("settings-") + info->name());
        lattiro = Lattiro::start(*folder);
        ASSERT_TRUE(lattiro) << "lattiro did not come up:\n" << folder->read(L"lattiro.log");
        ASSERT_TRUE(eventually([&] { return folder->exists(L"config.toml"); }));
        config_before = folder->read(L"config.toml");
        ASSERT_NO_FATAL_FAILURE(open());
    }
    void TearDown() override { delete_run_entry(); }

    void open() { ASSERT_TRUE(open_settings_window(window)); }

    ::testing::AssertionResult press(std::wstring_view caption) { return e2e::press(window, caption); }

    bool closed() const { return !IsWindow(window) && !FindWindowW(nullptr, settings_window_title); }

    // The window as the screen shows it, kept in the run's folder to be looked at.
    void keep_picture(const wchar_t* name) const {
        const std::wstring png = folder->file(name);
        RECT f{};
        GetWindowRect(window, &f);
        if (save_screen_png({f.left, f.top, f.right - f.left, f.bottom - f.top}, png))
            std::cout << "settings window screenshot: " << unix_path(png) << "\n";
    }

    std::optional<Folder> folder;
    std::unique_ptr<Lattiro> lattiro;
    std::string config_before;
    HWND window = nullptr;
};

TEST_F(SettingsTest, OpensAt620By680WithTheLogoAsItsIconAndIsKeptAsAScreenshot) {
    wchar_t title[64] = {};
    GetWindowTextW(window, title, 64);
    EXPECT_EQ(std::wstring(title), settings_window_title);
    EXPECT_EQ(GetDpiForWindow(window), 96u) << "the screenshot is meant at 100 %";
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 620);
    EXPECT_EQ(client.bottom, 680);
    // Centred in the work area of the monitor under the pointer (Wine's desktop has one).
    RECT placed{};
    GetWindowRect(window, &placed);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& work = monitor.rcWork;
    EXPECT_LE(std::abs((placed.left - work.left) - (work.right - placed.right)), 1);
    EXPECT_LE(std::abs((placed.top - work.top) - (work.bottom - placed.bottom)), 1);

    // Wine answers WM_GETICON only within the window's own process; Windows answers it from any.
    DWORD_PTR big = 0, small = 0;
    if (SendMessageTimeoutW(window, WM_GETICON, ICON_BIG, 0, SMTO_ABORTIFHUNG, 2000, &big) &&
        SendMessageTimeoutW(window, WM_GETICON, ICON_SMALL, 0, SMTO_ABORTIFHUNG, 2000, &small)) {
        EXPECT_NE(big, 0u);
        EXPECT_NE(small, 0u);
    } else {
        std::cout << "WM_GETICON is not answered across processes here: the caption's icon stands for both\n";
    }

    // Nor can the icon's pixels be read from another process under Wine, but the caption draws the small
    // icon: the logo must show there as the program resamples it.
    const int side = GetSystemMetricsForDpi(SM_CXSMICON, 96);
    const std::vector<std::uint32_t> logo = small_logo(side);
    ASSERT_EQ(logo.size(), static_cast<std::size_t>(side * side));
    RECT frame_rect{};
    GetWindowRect(window, &frame_rect);
    const RECT caption{frame_rect.left, frame_rect.top, frame_rect.left + 64, frame_rect.top + 40};
    std::optional<POINT> icon_at;
    EXPECT_TRUE(eventually(
        [&] {
            const auto shot = screenshot();
            return shot && (icon_at = find_image(*shot, caption, logo, side)).has_value();
        },
        10s))
        << "the caption shows no logo";
    if (icon_at) std::cout << "the logo shows in the caption at " << icon_at->x << ", " << icon_at->y << "\n";

    const Rect area{frame_rect.left, frame_rect.top, frame_rect.right - frame_rect.left,
                    frame_rect.bottom - frame_rect.top};
    const std::wstring png = folder->file(L"settings-window.png");
    ASSERT_TRUE(save_screen_png(area, png));
    std::cout << "settings window screenshot: " << unix_path(png) << "\n";
    RecordProperty("screenshot", unix_path(png));
}

TEST_F(SettingsTest, EightTypedColumnsAreSavedAloneAndTheNextDragUsesThem) {
    const auto input = columns_input(window);
    ASSERT_TRUE(input);
    ASSERT_TRUE(type_into(*input, "8"));
    // Typing writes nothing.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(folder->read(L"config.toml"), config_before);

    const std::size_t log_from = lattiro->log().size();
    ASSERT_TRUE(press(L"Save"));
    const std::string expected = replaced(config_before, "[grid]\ncols = 12\n", "[grid]\ncols = 8\n");
    ASSERT_NE(expected, config_before) << config_before;
    EXPECT_TRUE(eventually([&] { return folder->read(L"config.toml") == expected; }))
        << folder->read(L"config.toml");
    EXPECT_TRUE(lattiro->wait_for_log("settings saved", 10s, log_from));
    EXPECT_TRUE(eventually([&] { return has_status(window, L"saved"); })) << "no status \"saved\"";

    // A demo window beside the settings window, dragged onto a cell of the eight-column grid.
    RECT s{};
    GetWindowRect(window, &s);
    const bool settings_left = (s.left + s.right) / 2 < 960;
    const Rect before = work_area();
    const std::size_t demo_from = lattiro->log().size();
    auto demo = Demo::start({{"Demo A", {settings_left ? 1200 : 100, 150, 500, 350}}});
    ASSERT_TRUE(demo);
    lattiro->settle_work_area(before, demo_from);
    const Window dragged = demo->window(0);
    const std::vector<Rect> cells = layout_cells(Grid{{8, 6}}, MonitorView{work_area(), MonitorId{0}, 96});
    ASSERT_EQ(cells.size(), 48u);
    const Rect target = cells[settings_left ? 8 * 3 + 6 : 8 * 3 + 1];

    ASSERT_TRUE(lattiro->begin_title_drag(dragged));
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(xdotool(fmt::format("mousemove {} {}", target.x + target.w / 2, target.y + target.h / 2)));
    ASSERT_TRUE(xdotool("mousedown 3"));
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(xdotool("mouseup 3"));
    ASSERT_TRUE(xdotool("mouseup 1"));
    EXPECT_TRUE(eventually([&] { return frame(dragged) == target; }))
        << fmt::format("{} instead of {}", frame(dragged), target);
}

TEST_F(SettingsTest, RevertBringsBackTheInputsAndWritesNothing) {
    const auto input = columns_input(window);
    ASSERT_TRUE(input);
    ASSERT_TRUE(type_into(*input, "30"));
    ASSERT_TRUE(press(L"Revert"));
    EXPECT_TRUE(eventually([&] { return columns_text(window) == "12"; })) << columns_text(window);
    EXPECT_TRUE(eventually([&] { return has_status(window, L"reverted"); })) << "no status \"reverted\"";
    EXPECT_EQ(folder->read(L"config.toml"), config_before);
}

TEST_F(SettingsTest, StartWithWindowsWritesTheRunValueAndUncheckingDeletesIt) {
    ASSERT_FALSE(run_entry().has_value());
    auto box = control(window, L"button", L"Start with Windows");
    ASSERT_TRUE(box);
    // The Behaviour section lies below the fold: the wheel scrolls it into view.
    const POINT middle = centre(columns_input(window)->rect);
    EXPECT_TRUE(eventually(
        [&] {
            if (shown_whole(box->hwnd)) return true;
            xdotool(fmt::format("mousemove {} {} click --repeat 3 5", middle.x, middle.y + 120));
            return false;
        },
        15s))
        << "the box never scrolled into view";
    box = control(window, L"button", L"Start with Windows");
    ASSERT_TRUE(box);

    const std::wstring expected = L"\"" + folder->exe() + L"\"";
    ASSERT_TRUE(click(*box));
    EXPECT_TRUE(eventually([&] { return run_entry() == expected; }))
        << narrow(run_entry().value_or(L"<none>")) << " instead of " << narrow(expected);
    EXPECT_TRUE(eventually([&] { return SendMessageW(box->hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED; }));
    EXPECT_TRUE(eventually([&] { return has_status(window, L"will start with Windows"); }));

    ASSERT_TRUE(click(*box));
    EXPECT_TRUE(eventually([&] { return !run_entry().has_value(); })) << narrow(run_entry().value_or(L""));
    EXPECT_TRUE(eventually([&] { return SendMessageW(box->hwnd, BM_GETCHECK, 0, 0) == BST_UNCHECKED; }));
    EXPECT_TRUE(eventually([&] { return has_status(window, L"startup entry removed"); }));
    // The flag reaches the file only with Save.
    EXPECT_EQ(folder->read(L"config.toml"), config_before);
}

// The control that has the keyboard in the window's thread; the system tells it to any process.
HWND focused_in(HWND window) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info)) return nullptr;
    return info.hwndFocus;
}

// A user who opened the window with the keyboard goes on with it alone: no click anywhere.
TEST_F(SettingsTest, OpenedFromTheTrayTheKeyboardAloneTabsTypesAndEscapeCloses) {
    const auto input = columns_input(window);
    ASSERT_TRUE(input);
    EXPECT_TRUE(eventually([&] { return focused_in(window) == input->hwnd; }))
        << "the first input does not have the keyboard";
    keep_picture(L"settings-keyboard-opened.png");

    // Tab goes on to the next control and Shift+Tab comes back; typing replaces the selected text.
    ASSERT_TRUE(xdotool("key Tab"));
    EXPECT_TRUE(eventually([&] {
        const HWND now = focused_in(window);
        return now && now != input->hwnd && IsChild(window, now);
    })) << "Tab moved nothing";
    ASSERT_TRUE(xdotool("key shift+Tab"));
    EXPECT_TRUE(eventually([&] { return focused_in(window) == input->hwnd; }));
    ASSERT_TRUE(xdotool("type 9"));
    EXPECT_TRUE(eventually([&] { return columns_text(window) == "9"; })) << columns_text(window);
    keep_picture(L"settings-keyboard-typed.png");

    ASSERT_TRUE(xdotool("key Escape"));
    EXPECT_TRUE(eventually([&] { return closed(); })) << "Escape left the window open";
    EXPECT_EQ(folder->read(L"config.toml"), config_before);
    EXPECT_TRUE(lattiro->process().running());
}

std::vector<Control> buttons_reading(HWND window, std::wstring_view caption) {
    std::vector<Control> found;
    for (Control& c : controls_of(window))
        if (c.kind == L"button" && c.text == caption) found.push_back(std::move(c));
    return found;
}

// The same user goes on: Enter saves from the input it types in, Save being drawn as the default
// button; the next keystroke clears "saved"; a zone removed with Enter leaves the keyboard in the zone
// list, on the zone that took its row.
TEST_F(SettingsTest, TheKeyboardAloneSavesWithEnterAndRemovesAZoneKeepingItsPlace) {
    const auto input = columns_input(window);
    ASSERT_TRUE(input);
    ASSERT_TRUE(eventually([&] { return focused_in(window) == input->hwnd; }));
    const auto save = control(window, L"button", L"Save");
    const auto revert = control(window, L"button", L"Revert");
    ASSERT_TRUE(save && revert);
    EXPECT_EQ(GetWindowLongW(save->hwnd, GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
    EXPECT_EQ(GetWindowLongW(revert->hwnd, GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);

    ASSERT_TRUE(xdotool("type 9"));
    ASSERT_TRUE(eventually([&] { return columns_text(window) == "9"; })) << columns_text(window);
    ASSERT_TRUE(xdotool("key Return"));
    EXPECT_TRUE(eventually([&] { return has_status(window, L"saved"); })) << "Enter did not save";
    EXPECT_TRUE(
        eventually([&] { return folder->read(L"config.toml").find("cols = 9\n") != std::string::npos; }));
    EXPECT_EQ(focused_in(window), input->hwnd) << "the keyboard stayed in the input";
    keep_picture(L"settings-enter-saved.png");

    ASSERT_TRUE(xdotool("key shift+Home"));
    ASSERT_TRUE(xdotool("type 8"));
    EXPECT_TRUE(eventually([&] { return columns_text(window) == "8"; })) << columns_text(window);
    EXPECT_TRUE(eventually([&] { return !has_status(window, L"saved"); })) << "the edit left \"saved\"";
    keep_picture(L"settings-edited-after-save.png");

    // Tab on to the first zone's "remove" and press it with Enter.
    const auto removes = buttons_reading(window, L"remove");
    ASSERT_EQ(removes.size(), 3u);
    const HWND first_remove = removes[0].hwnd;
    for (int i = 0; i < 60 && focused_in(window) != first_remove; ++i) {
        ASSERT_TRUE(xdotool("key Tab"));
        const HWND before = focused_in(window);
        eventually([&] { return focused_in(window) != before; }, 1s);
    }
    ASSERT_EQ(focused_in(window), first_remove) << "Tab never reached the first zone's remove";
    ASSERT_TRUE(xdotool("key Return"));
    ASSERT_TRUE(eventually([&] { return buttons_reading(window, L"remove").size() == 2; }))
        << "Enter removed no zone";
    HWND now = nullptr;
    EXPECT_TRUE(eventually([&] {
        now = focused_in(window);
        return now && now != first_remove;
    }));
    wchar_t cls[16] = {};
    GetClassNameW(now, cls, 16);
    RECT at{};
    GetWindowRect(now, &at);
    EXPECT_EQ(_wcsicmp(cls, L"edit"), 0) << narrow(cls);
    EXPECT_EQ(narrow(text_of(now)), "25") << "the x of the zone that moved up";
    const auto left = buttons_reading(window, L"remove");
    ASSERT_FALSE(left.empty());
    EXPECT_NEAR(centre(at).y, centre(left[0].rect).y, 3) << "in the first zone row, where the removed zone was";
    keep_picture(L"settings-zone-removed.png");

    // And Enter there saves the two zones left.
    ASSERT_TRUE(xdotool("key Return"));
    EXPECT_TRUE(eventually([&] { return has_status(window, L"saved"); }));
    EXPECT_TRUE(lattiro->process().running());
}

TEST_F(SettingsTest, CloseAndTheTitleBarCloseButtonBothCloseWithoutSaving) {
    auto input = columns_input(window);
    ASSERT_TRUE(input);
    ASSERT_TRUE(type_into(*input, "9"));
    ASSERT_TRUE(press(L"Close"));
    EXPECT_TRUE(eventually([&] { return closed(); })) << "Close left the window open";
    EXPECT_EQ(folder->read(L"config.toml"), config_before);

    // Reopened, the form starts afresh from the live configuration.
    ASSERT_NO_FATAL_FAILURE(open());
    input = columns_input(window);
    ASSERT_TRUE(input);
    ASSERT_TRUE(type_into(*input, "9"));
    const auto button = close_button(window);
    ASSERT_TRUE(button) << "no close button in the caption";
    ASSERT_TRUE(click_at(*button));
    EXPECT_TRUE(eventually([&] { return closed(); })) << "the title-bar button left the window open";
    EXPECT_EQ(folder->read(L"config.toml"), config_before);
    EXPECT_EQ(lattiro->log().find("settings saved"), std::string::npos);
    EXPECT_TRUE(lattiro->process().running());
}

}  // namespace
}  // namespace lattiro::e2e
