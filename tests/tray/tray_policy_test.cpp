// What every notification-area facility does alike: the calls that keep the icon in the taskbar, the
// balloons that wait for it, and where a notification opens the menu.

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/tray.hpp"

namespace lattiro::ui::tray {
namespace {

// Answers each call from a script of results (true when none is left) and writes it down.
class ScriptedShell final : public Shell {
  public:
    std::deque<bool> results;
    std::vector<std::string> calls;
    bool timer = false;
    bool resized = false;  // the taskbar's small-icon size changed since the icon was made

    std::optional<Error> add() override {
        if (next("add")) return std::nullopt;
        return Error{"timed out"};
    }
    bool modify() override { return next("modify"); }
    bool set_version() override { return next("version"); }
    bool remove() override { return next("delete"); }
    bool refit_icon() override {
        if (!std::exchange(resized, false)) return false;
        calls.push_back("refit");
        return true;
    }
    bool balloon(const Balloon& b) override { return next(("balloon " + b.text).c_str()); }
    void retry_timer(bool running) override {
        timer = running;
        calls.push_back(running ? "timer on" : "timer off");
    }

  private:
    bool next(const char* call) {
        const bool ok = results.empty() || results.front();
        if (!results.empty()) results.pop_front();
        calls.push_back(std::string(call) + (ok ? "" : " failed"));
        return ok;
    }
};

using Calls = std::vector<std::string>;

TEST(IconKeeper, AfterAFailedAddItModifiesFirstAndAfterANewTaskbarItAddsAtOnce) {
    IconKeeper keeper;
    ScriptedShell shell;
    shell.results = {false};
    keeper.show(shell);
    EXPECT_EQ(shell.calls, (Calls{"add failed", "timer on"}));
    EXPECT_EQ(keeper.status(), (IconStatus{IconState::Pending, Error{"timed out"}, false}));

    // The add that failed may have added the icon: a modify tells, and then no second add is made.
    shell.calls.clear();
    shell.results = {false, false};
    keeper.retry(shell);
    EXPECT_EQ(shell.calls, (Calls{"modify failed", "add failed"}));
    shell.calls.clear();
    keeper.retry(shell);
    EXPECT_EQ(shell.calls, (Calls{"modify", "version", "timer off"}));
    EXPECT_EQ(keeper.status(), (IconStatus{IconState::Shown, std::nullopt, true}));

    // A new taskbar has no icon to modify; a shell that refuses version 4 still shows the icon.
    shell.calls.clear();
    shell.results = {true, false};
    keeper.taskbar_created(shell);
    EXPECT_EQ(shell.calls, (Calls{"add", "version failed"}));
    EXPECT_EQ(keeper.status(), (IconStatus{IconState::Shown, std::nullopt, false}));

    shell.calls.clear();
    keeper.remove(shell);
    keeper.taskbar_created(shell);
    keeper.retry(shell);
    keeper.remove(shell);
    EXPECT_EQ(shell.calls, (Calls{"delete"})) << "removed for good, once";
    EXPECT_EQ(keeper.status().state, IconState::Removed);
}

TEST(IconKeeper, ANewScaleMakesTheIconAgainAndModifiesItInPlace) {
    IconKeeper keeper;
    ScriptedShell shell;
    shell.resized = true;
    keeper.scale_changed(shell);
    EXPECT_EQ(shell.calls, (Calls{})) << "nothing before the icon is built";

    shell.resized = false;
    keeper.show(shell);
    shell.calls.clear();
    keeper.scale_changed(shell);
    EXPECT_EQ(shell.calls, (Calls{})) << "the same size: the message only made it look";

    struct Case {
        const char* what;
        std::deque<bool> results;
        Calls calls;
    };
    const Case cases[] = {
        {"modified in place", {}, {"refit", "modify"}},
        {"the shell lost the icon: added again", {false}, {"refit", "modify failed", "add", "version"}},
    };
    for (const Case& c : cases) {
        shell.calls.clear();
        shell.results = c.results;
        shell.resized = true;
        keeper.scale_changed(shell);
        EXPECT_EQ(shell.calls, c.calls) << c.what;
        EXPECT_EQ(keeper.status().state, IconState::Shown) << c.what;
    }

    // While the taskbar refuses the icon, the next try carries the new picture.
    keeper.taskbar_created(shell);
    shell.results = {false};
    keeper.taskbar_created(shell);
    ASSERT_EQ(keeper.status().state, IconState::Pending);
    shell.calls.clear();
    shell.resized = true;
    keeper.scale_changed(shell);
    EXPECT_EQ(shell.calls, (Calls{"refit"}));

    // A re-created taskbar may sit on a monitor of another DPI: the icon is fitted before it is added.
    keeper.remove(shell);
    IconKeeper fresh;
    fresh.show(shell);
    shell.calls.clear();
    shell.resized = true;
    fresh.taskbar_created(shell);
    EXPECT_EQ(shell.calls, (Calls{"refit", "add", "version"}));

    shell.calls.clear();
    fresh.remove(shell);
    shell.resized = true;
    fresh.scale_changed(shell);
    EXPECT_EQ(shell.calls, (Calls{"delete"})) << "nothing after the icon was removed for good";
}

TEST(IconKeeper, NothingHappensBeforeTheIconIsBuiltAndTheTimerEndsAfterItsPeriod) {
    IconKeeper keeper;
    ScriptedShell shell;
    keeper.taskbar_created(shell);
    keeper.retry(shell);
    EXPECT_EQ(shell.calls, (Calls{}));
    EXPECT_EQ(keeper.status().state, IconState::NotBuilt);

    shell.results = std::deque<bool>(1 + 2 * IconKeeper::retry_ticks, false);
    keeper.show(shell);
    std::uint32_t ticks = 0;
    while (shell.timer && ticks < 10 * IconKeeper::retry_ticks) {
        keeper.retry(shell);
        ++ticks;
    }
    EXPECT_EQ(ticks, IconKeeper::retry_ticks);
    EXPECT_EQ(IconKeeper::retry_ticks, 150u) << "every 2 s for 5 minutes";
    EXPECT_EQ(keeper.status().state, IconState::Pending);

    // Once the timer gave up, a new taskbar starts it again.
    shell.results = {false};
    keeper.taskbar_created(shell);
    EXPECT_TRUE(shell.timer);
}

TEST(IconKeeper, BalloonsWaitForTheIconAndAreShownOnceInOrder) {
    IconKeeper keeper;
    ScriptedShell shell;
    const auto balloon = [](const char* text) { return Balloon{"lattiro", text, BalloonIcon::Warning}; };
    keeper.tell(shell, balloon("before the icon"));
    EXPECT_EQ(shell.calls, (Calls{})) << "nothing to show it from yet";

    shell.results = {false};
    keeper.show(shell);
    keeper.tell(shell, balloon("while pending"));
    keeper.tell(shell, balloon(""));
    EXPECT_EQ(shell.calls, (Calls{"add failed", "timer on"})) << "an empty text would only take a balloon away";

    shell.calls.clear();
    // The icon is there after all, but the shell lost it again before the first balloon.
    shell.results = {true, true, false};
    keeper.retry(shell);
    EXPECT_EQ(shell.calls, (Calls{"modify", "version", "timer off", "balloon before the icon failed"}));

    shell.calls.clear();
    keeper.taskbar_created(shell);
    keeper.tell(shell, balloon("shown"));
    EXPECT_EQ(shell.calls, (Calls{"add", "version", "balloon before the icon", "balloon while pending",
                                  "balloon shown"}));

    // A re-created taskbar gets the icon alone, and a removed icon tells nothing.
    shell.calls.clear();
    keeper.taskbar_created(shell);
    keeper.remove(shell);
    keeper.tell(shell, balloon("after the end"));
    EXPECT_EQ(shell.calls, (Calls{"add", "version", "delete"}));
}

TEST(IconKeeper, BalloonTextsAreCutToWhatTheShellHolds) {
    IconKeeper keeper;
    struct Recording final : Shell {
        std::vector<Balloon> shown;
        std::optional<Error> add() override { return std::nullopt; }
        bool modify() override { return true; }
        bool set_version() override { return true; }
        bool remove() override { return true; }
        bool refit_icon() override { return false; }
        void retry_timer(bool) override {}
        bool balloon(const Balloon& b) override {
            shown.push_back(b);
            return true;
        }
    } shell;
    keeper.show(shell);
    keeper.tell(shell, Balloon{std::string(70, 't'), std::string(300, 'x'), BalloonIcon::Info});
    ASSERT_EQ(shell.shown.size(), 1u);
    EXPECT_EQ(shell.shown[0].title, std::string(62, 't') + "\u2026");
    EXPECT_EQ(shell.shown[0].text, std::string(254, 'x') + "\u2026");
    EXPECT_EQ(shell.shown[0].icon, BalloonIcon::Info);
}

TEST(FitUtf16Units, CutsAtACharacterBoundaryWithAnEllipsisInsideTheLimit) {
    const std::string e = "\u00e9";        // two bytes, one unit
    const std::string clef = "\U0001D11E";  // four bytes, a surrogate pair
    struct Case {
        const char* name;
        std::string text;
        std::size_t units;
        std::string expected;
    };
    const Case cases[] = {
        {"fits with its NUL", std::string(255, 'a'), 256, std::string(255, 'a')},
        {"one unit too long", std::string(256, 'a'), 256, std::string(254, 'a') + "\u2026"},
        {"two-byte characters count once", [&] {
             std::string s;
             for (int i = 0; i < 255; ++i) s += e;
             return s;
         }(), 256, [&] {
             std::string s;
             for (int i = 0; i < 255; ++i) s += e;
             return s;
         }()},
        {"a surrogate pair is never split", std::string(253, 'a') + clef + "b", 256,
         std::string(253, 'a') + "\u2026"},
        {"a pair that fits before the cut", std::string(252, 'a') + clef + "bc", 256,
         std::string(252, 'a') + clef + "\u2026"},
        {"empty", "", 256, ""},
        {"no room at all", "abc", 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fit_utf16_units(c.text, c.units), c.expected) << c.name;
}

// x in the low word and y in the high word, each a signed 16-bit number.
std::uint64_t anchor(std::int16_t x, std::int16_t y) {
    return std::uint64_t{static_cast<std::uint16_t>(x)} | std::uint64_t{static_cast<std::uint16_t>(y)} << 16;
}

TEST(MenuPoint, OpensAtTheAnchorWithVersion4AndAtTheCursorOnTheButtonsReleaseWithout) {
    const ScreenPoint cursor{500, 400};
    const std::uint64_t at_icon = anchor(1830, 1062);
    const std::uint64_t left_of_primary = anchor(-1500, -20);
    struct Case {
        const char* name;
        bool version_4;
        std::uint32_t notification;
        std::uint64_t wparam;
        std::optional<ScreenPoint> expected;
    };
    const Case cases[] = {
        {"Enter or Space on the icon", true, notification::key_select, at_icon, ScreenPoint{1830, 1062}},
        {"the menu key", true, notification::context_menu, at_icon, ScreenPoint{1830, 1062}},
        {"a left click", true, notification::select, at_icon, ScreenPoint{1830, 1062}},
        {"on a monitor left of and above the primary", true, notification::context_menu, left_of_primary,
         ScreenPoint{-1500, -20}},
        {"the left button's release, sent before NIN_SELECT", true, notification::left_button_up, at_icon,
         std::nullopt},
        {"the right button's release, sent before WM_CONTEXTMENU", true, notification::right_button_up,
         at_icon, std::nullopt},
        {"the pointer moving over the icon", true, 0x0200, at_icon, std::nullopt},
        {"a balloon shown", true, 0x0402, at_icon, std::nullopt},
        {"old version: left release", false, notification::left_button_up, 1, cursor},
        {"old version: right release", false, notification::right_button_up, 1, cursor},
        {"old version: no NIN_ messages expected", false, notification::select, 1, std::nullopt},
        {"old version: a move", false, 0x0200, 1, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(menu_point(c.version_4, c.notification, c.wparam, cursor), c.expected) << c.name;
}

}  // namespace
}  // namespace lattiro::ui::tray
