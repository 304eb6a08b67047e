// The Win32 notification-area facility against Wine's shell in the virtual desktop: the icon is added with
// NOTIFYICON_VERSION_4, a click on it opens the menu at the cursor, choosing an item queues its event, a
// click elsewhere closes the menu without one, a broadcast "TaskbarCreated" adds the icon again and a
// refused re-add is retried on the facility's timer, a request from another thread or the end of the
// session deletes the icon for good, and a balloon told from another thread shows from the icon. Wine sends no keyboard notifications of an icon, so the keyboard's
// path is tested natively only.

#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <functional>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "app/logo.hpp"
#include "tests/support/taskbar.hpp"
#include "tests/support/unix_command.hpp"
#include "tests/wine/harness.hpp"
#include "ui/win32/tray.hpp"

namespace lattiro {
namespace {

using namespace std::chrono_literals;
using ui::win32::TrayFacility;
using wine_test::eventually;
using wine_test::xdotool;

NOTIFYICONDATAW identity(HWND window) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window;
    data.uID = TrayFacility::icon_uid;
    return data;
}

// Only an icon the shell knows can be modified.
bool icon_exists(HWND window) {
    NOTIFYICONDATAW data = identity(window);
    data.uFlags = NIF_TIP;
    wcscpy(data.szTip, L"lattiro");
    return Shell_NotifyIconW(NIM_MODIFY, &data);
}

// The visible popup menu window of any thread, if one is open.
std::optional<RECT> open_menu_rect() {
    HWND menu = FindWindowW(L"#32768", nullptr);
    if (!menu || !IsWindowVisible(menu)) return std::nullopt;
    RECT r{};
    GetWindowRect(menu, &r);
    return r;
}

struct Tray {
    TrayFacility facility;
    ui::tray::Menu menu;
    std::vector<ui::tray::MenuEntry> entries;
    HWND hidden = nullptr;

    Tray() {
        menu = facility.create_menu();
        entries = {facility.menu_item("Open", true), facility.menu_item("Reload", true), facility.separator(),
                   facility.menu_item("Quit", true)};
        if (const auto error = facility.append_items(menu, entries)) ADD_FAILURE() << error->text;
        const auto logo = decode_logo();
        const auto icon = facility.icon_from_rgba(logo->rgba, logo->width, logo->height);
        EXPECT_TRUE(icon);
        ui::tray::IconBuilder builder;
        builder.with_tooltip("lattiro").with_menu(menu);
        if (icon) builder.with_icon(*icon);
        if (const auto error = facility.build(builder)) ADD_FAILURE() << error->text;
        hidden = reinterpret_cast<HWND>(facility.window());
    }

    ui::tray::MenuId id(std::size_t index) const {
        return std::visit([](const auto& e) { return e.id; }, entries[index]);
    }
};

// Clicks the icon with `button` (xdotool's numbering) and, once the menu is open, lets `then` act on it
// from another thread, since the menu's own loop runs on this one until it closes. Gives the menu's
// rectangle as it was open, or none when no menu opened.
std::optional<RECT> click_icon_then(POINT icon, int button, const std::function<void(const RECT&)>& then) {
    std::atomic<bool> done{false};
    std::optional<RECT> seen;
    std::thread user([&] {
        RECT r{};
        if (eventually([&] {
                const auto open = open_menu_rect();
                if (open) r = *open;
                return open.has_value();
            })) {
            seen = r;
            then(r);
        }
        done = true;
    });
    EXPECT_TRUE(xdotool(fmt::format("mousemove {} {} click {}", icon.x, icon.y, button)));
    // The click reaches this thread as the icon's callback message; the menu then runs its loop here.
    const bool finished = eventually([&] { return done.load(); }, 10s);
    user.join();
    EXPECT_TRUE(finished);
    return seen;
}

TEST(TrayWine, IconOpensItsMenuAtTheCursorAndAChosenItemQueuesItsEvent) {
    Tray tray;
    ASSERT_NE(tray.hidden, nullptr);
    EXPECT_TRUE(icon_exists(tray.hidden));
    EXPECT_EQ(tray.facility.adds(), 1u);
    EXPECT_EQ(tray.facility.icon_status(),
              (ui::tray::IconStatus{ui::tray::IconState::Shown, std::nullopt, true}))
        << "the shell took version 4, whose clicks arrive as NIN_SELECT and WM_CONTEXTMENU";
    EXPECT_FALSE(tray.facility.try_next_event());

    std::optional<POINT> icon;
    ASSERT_TRUE(eventually([&] { return (icon = wine_support::find_tray_icon()).has_value(); }))
        << "the logo shows in the taskbar";

    // Right button: choose the second item.
    const auto menu = click_icon_then(*icon, 3, [&](const RECT&) {
        RECT item{};
        ASSERT_TRUE(GetMenuItemRect(nullptr, reinterpret_cast<HMENU>(tray.menu.handle), 1, &item));
        EXPECT_TRUE(xdotool(fmt::format("mousemove {} {} click 1", (item.left + item.right) / 2,
                                        (item.top + item.bottom) / 2)));
        EXPECT_TRUE(eventually([] { return !open_menu_rect(); })) << "choosing closes the menu";
    });
    ASSERT_TRUE(menu) << "a right click opens the menu";
    // Opened at the cursor: the cursor's point is on the menu's edge (the system may shift it on screen).
    EXPECT_LE(menu->left, icon->x + 1);
    EXPECT_GE(menu->right, icon->x - 1);
    EXPECT_LE(menu->top, icon->y + 1);
    EXPECT_GE(menu->bottom, icon->y - 1);
    EXPECT_EQ(tray.facility.try_next_event(), std::optional(ui::tray::MenuEvent{tray.id(1)}));
    EXPECT_FALSE(tray.facility.try_next_event());

    // Left button: a click elsewhere closes the menu without an event.
    const auto again = click_icon_then(*icon, 1, [&](const RECT&) {
        EXPECT_TRUE(xdotool("mousemove 700 400 click 1"));
        EXPECT_TRUE(eventually([] { return !open_menu_rect(); })) << "a click elsewhere closes the menu";
    });
    ASSERT_TRUE(again) << "a left click opens the menu too";
    EXPECT_FALSE(tray.facility.try_next_event());

    // It opens again after a dismissed menu, and the last item can be chosen too.
    const auto third = click_icon_then(*icon, 3, [&](const RECT&) {
        RECT item{};
        ASSERT_TRUE(GetMenuItemRect(nullptr, reinterpret_cast<HMENU>(tray.menu.handle), 3, &item));
        EXPECT_TRUE(xdotool(fmt::format("mousemove {} {} click 1", (item.left + item.right) / 2,
                                        (item.top + item.bottom) / 2)));
    });
    ASSERT_TRUE(third);
    EXPECT_EQ(tray.facility.try_next_event(), std::optional(ui::tray::MenuEvent{tray.id(3)}));
}

TEST(TrayWine, TaskbarCreatedAddsTheIconAgain) {
    Tray tray;
    ASSERT_TRUE(icon_exists(tray.hidden));

    // As a restarted shell would be: it no longer knows the icon.
    NOTIFYICONDATAW gone = identity(tray.hidden);
    ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &gone));
    ASSERT_FALSE(icon_exists(tray.hidden));

    const UINT taskbar_created = RegisterWindowMessageW(L"TaskbarCreated");
    ASSERT_NE(taskbar_created, 0u);
    ASSERT_TRUE(PostMessageW(HWND_BROADCAST, taskbar_created, 0, 0));
    EXPECT_TRUE(eventually([&] { return icon_exists(tray.hidden); })) << "the broadcast reached the hidden window";
    EXPECT_EQ(tray.facility.adds(), 2u);
}

UINT taskbar_created_message() {
    return RegisterWindowMessageW(L"TaskbarCreated");
}

TEST(TrayWine, AReAddTheShellRefusesIsRetriedOnTheTimerAndAModifyConfirmsTheIcon) {
    Tray tray;
    ASSERT_TRUE(icon_exists(tray.hidden));
    // A shell that still has the icon refuses the add, as it does after an add that timed out.
    SendMessageW(tray.hidden, taskbar_created_message(), 0, 0);
    EXPECT_EQ(tray.facility.icon_status().state, ui::tray::IconState::Pending);
    ASSERT_TRUE(tray.facility.icon_status().error);
    EXPECT_NE(tray.facility.icon_status().error->text.find("could not add the notification-area icon"),
              std::string::npos);
    EXPECT_TRUE(tray.facility.retrying());

    EXPECT_TRUE(
        eventually([&] { return tray.facility.icon_status().state == ui::tray::IconState::Shown; }, 15s))
        << "the window's timer tried again";
    EXPECT_FALSE(tray.facility.retrying());
    EXPECT_EQ(tray.facility.adds(), 1u) << "confirmed by a modify, not added twice";
    EXPECT_TRUE(tray.facility.icon_status().version_4);
    EXPECT_TRUE(icon_exists(tray.hidden));
}

TEST(TrayWine, TheIconIsDeletedForGoodOnRequestFromAnotherThreadAndWhenTheSessionEnds) {
    struct Case {
        const char* name;
        std::function<void(Tray&)> end;
        bool deleted;
    };
    const Case cases[] = {
        {"asked from the thread that ends the process",
         [](Tray& tray) {
             auto remove = tray.facility.icon_remover();
             std::atomic<int> answer{-1};
             std::thread ending([&] { answer = remove(5s) ? 1 : 0; });
             // The request is handled while this thread, the icon's, pumps its messages.
             EXPECT_TRUE(eventually([&] { return answer.load() != -1; }));
             ending.join();
             EXPECT_EQ(answer.load(), 1);
         },
         true},
        {"the session ends",
         [](Tray& tray) {
             EXPECT_EQ(SendMessageW(tray.hidden, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
             EXPECT_TRUE(icon_exists(tray.hidden)) << "the session may still go on";
             SendMessageW(tray.hidden, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
         },
         true},
        {"the end of the session was cancelled",
         [](Tray& tray) { SendMessageW(tray.hidden, WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tray tray;
        ASSERT_TRUE(icon_exists(tray.hidden));
        c.end(tray);
        EXPECT_EQ(icon_exists(tray.hidden), !c.deleted);
        if (!c.deleted) continue;
        EXPECT_EQ(tray.facility.icon_status().state, ui::tray::IconState::Removed);
        SendMessageW(tray.hidden, taskbar_created_message(), 0, 0);
        EXPECT_FALSE(icon_exists(tray.hidden)) << "a restarted shell does not bring it back";
        EXPECT_FALSE(tray.facility.retrying());
    }
}

// The shell's balloon: a visible tooltip window with the balloon style, in the shell's process.
HWND visible_balloon() {
    struct Search {
        HWND found = nullptr;
    } search;
    EnumWindows(
        [](HWND window, LPARAM lparam) -> BOOL {
            wchar_t name[64] = {};
            GetClassNameW(window, name, 64);
            DWORD process = 0;
            GetWindowThreadProcessId(window, &process);
            if (std::wstring(name) != L"tooltips_class32" || !IsWindowVisible(window) ||
                process == GetCurrentProcessId() || !(GetWindowLongW(window, GWL_STYLE) & 0x40 /* TTS_BALLOON */))
                return TRUE;
            reinterpret_cast<Search*>(lparam)->found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

TEST(TrayWine, ABalloonToldFromAnotherThreadShowsFromTheIcon) {
    Tray tray;
    ASSERT_TRUE(icon_exists(tray.hidden));
    ASSERT_FALSE(visible_balloon());
    auto tell = tray.facility.balloon_teller();
    std::thread([&] {
        tell(ui::tray::Balloon{"lattiro", "Ctrl+Alt+S (swap) is not available: another program uses it",
                               ui::tray::BalloonIcon::Warning});
    }).join();
    HWND balloon = nullptr;
    // Shown once this thread, the icon's, pumps its messages.
    ASSERT_TRUE(eventually([&] { return (balloon = visible_balloon()) != nullptr; }, 10s));
    RECT r{};
    GetWindowRect(balloon, &r);
    const std::optional<POINT> icon = wine_support::find_tray_icon();
    ASSERT_TRUE(icon);
    // Above the taskbar, reaching towards the icon.
    EXPECT_LT(r.bottom, icon->y + 2);
    EXPECT_GT(r.right - r.left, 100);
    const std::string png = fmt::format("/tmp/lattiro-tray-balloon-{}.png", GetCurrentProcessId());
    EXPECT_TRUE(wine_support::run_unix("/usr/bin/import -window root png:" + png, 10s, wine_test::pump));
    std::printf("balloon screenshot: %s\n", png.c_str());
}

TEST(TrayWine, FailuresLeaveNothingHalfDone) {
    TrayFacility facility;
    struct Case {
        std::size_t bytes;
        std::uint32_t width, height;
        bool made;
    };
    for (const Case c : {Case{4, 1, 1, true}, Case{3, 1, 1, false}, Case{16, 2, 3, false}, Case{16, 0, 4, false},
                         Case{16, 2, 2, true}}) {
        const std::vector<std::uint8_t> rgba(c.bytes, 0xff);
        EXPECT_EQ(facility.icon_from_rgba(rgba, c.width, c.height).has_value(), c.made)
            << c.bytes << " bytes for " << c.width << " x " << c.height;
    }

    // An entry whose identifier this facility did not give out fails the whole call.
    ui::tray::Menu menu = facility.create_menu();
    const std::vector<ui::tray::MenuEntry> entries{facility.menu_item("Open", true),
                                                   ui::tray::MenuItem{ui::tray::MenuId{"open"}, "Foreign", true, {}}};
    const auto error = facility.append_items(menu, entries);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text, "menu entry open has no identifier of this menu");
    EXPECT_EQ(GetMenuItemCount(reinterpret_cast<HMENU>(menu.handle)), 0) << "the first entry was taken back";
    EXPECT_TRUE(menu.entries.empty());

    ui::tray::IconBuilder builder;
    builder.with_tooltip("lattiro").with_menu(menu);
    ASSERT_FALSE(facility.build(builder));
    const auto second = facility.build(builder);
    ASSERT_TRUE(second) << "one icon per facility";
    EXPECT_EQ(facility.adds(), 1u);
}

}  // namespace
}  // namespace lattiro
