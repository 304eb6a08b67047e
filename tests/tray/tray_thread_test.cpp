// The tray thread over the headless notification-area facility, on the simulated desktop's virtual clock:
// its menu, an icon that the taskbar refuses at first or loses, the icon's removal at the end, and the
// keyboard. A tray thread never ends, so each test leaves its desktop and facility to the test process.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/logo.hpp"
#include "app/notices.hpp"
#include "app/tray.hpp"
#include "log/log.hpp"
#include "sim/desktop.hpp"
#include "ui/headless/tray.hpp"
#include "win/api.hpp"

namespace lattiro {
namespace {

using namespace std::chrono_literals;
using ui::headless::TrayFacility;
using Button = TrayFacility::Button;
using Call = TrayFacility::ShellCall;
using Kind = TrayFacility::ShellCall::Kind;

// Records every command the tray thread hands to its callback, so a test can later compare them in
// order. The callback runs on the tray thread and seen() runs on the test thread, so both take the
// same mutex.
class Commands {
  public:
    // The lambda captures this, so the Commands object must outlive the tray thread that holds the
    // callback. RunningTray therefore allocates it and never destroys it.
    TrayCallback callback() {
        return [this](TrayCommand c) {
            std::lock_guard lock(mutex_);
            seen_.push_back(c);
        };
    }
    // Returns a copy taken under the lock, so the caller can compare it while the tray thread
    // keeps appending.
    std::vector<TrayCommand> seen() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<TrayCommand> seen_;
};

// A tray thread started as start-up starts it, on a fresh desktop whose clock only the test moves.
struct RunningTray {
    // Bound by reference to an object that is never deleted, because the spawned tray thread keeps
    // using the desktop after the test body returns.
    sim::Desktop& desk = *new sim::Desktop();
    // Points into the facility that the factory hands to the tray thread. It stays valid only
    // because that facility is never destroyed.
    TrayFacility* facility = nullptr;
    Commands& commands = *new Commands();

    // Builds the facility on the test thread, lets prepare break it before the thread sees it,
    // then starts the thread. Returns only once the thread has finished its start-up work and gone
    // to sleep.
    explicit RunningTray(const std::function<void(TrayFacility&)>& prepare = {}) {
        // The desktop becomes the win API for the whole process before the tray thread starts, so
        // the thread's calls reach the simulated desktop.
        win::install_api(&desk);
        // With virtual time, the tray thread's sleeps end only when the test advances the clock,
        // so each poll happens exactly when next_poll asks for it.
        desk.use_virtual_time(true);
        auto made = std::make_unique<TrayFacility>();
        facility = made.get();
        if (prepare) prepare(*facility);
        // A lambda that captured the unique_ptr directly would be move-only; holding it in a
        // shared_ptr makes the factory copyable. The factory moves the facility out on its first
        // call.
        auto shared = std::make_shared<std::unique_ptr<TrayFacility>>(std::move(made));
        spawn_tray(commands.callback(),
                   [shared]() -> std::unique_ptr<ui::tray::Facility> { return std::move(*shared); });
        // One sleeper means the thread has built its icon and menu and reached its poll loop, so
        // shown() and the log can be read straight away.
        EXPECT_TRUE(desk.wait_for_sleepers(1)) << "the tray thread reached its first sleep";
    }

    // Everything the user did meanwhile is seen at the end of the current 50 ms sleep.
    void next_poll() { ASSERT_TRUE(desk.advance_time(tray_poll_interval)); }
};

// Separators have no text, so they appear as "---" and the whole menu, separators included, can be
// compared as one list of strings.
std::string item_text(const ui::tray::MenuEntry& entry) {
    if (const auto* item = std::get_if<ui::tray::MenuItem>(&entry)) return item->text;
    return "---";
}

// std::visit compiles only because every alternative of MenuEntry has an id member. Separators
// have ids too, which lets a test choose one.
ui::tray::MenuId entry_id(const ui::tray::MenuEntry& entry) {
    return std::visit([](const auto& e) { return e.id; }, entry);
}

TEST(TrayThread, ShowsTheLogoWithTooltipAndTheMenuInOrder) {
    log::Capture log;
    RunningTray tray;
    EXPECT_TRUE(tray.desk.thread_named(u"lattiro-tray"));

    const auto shown = tray.facility->shown();
    ASSERT_TRUE(shown);
    // The tooltip expectation below holds only for a version-4 icon, so the test stops if the
    // shell version is anything else.
    ASSERT_EQ(tray.facility->shell_version(), 4u);
    EXPECT_EQ(shown->tooltip, "lattiro") << "a version-4 icon shows its tooltip only with NIF_SHOWTIP";
    ASSERT_EQ(shown->menu.size(), 4u);
    std::vector<std::string> texts;
    for (const auto& e : shown->menu)
        texts.push_back(item_text(e));
    EXPECT_EQ(texts,
              (std::vector<std::string>{"Settings\xE2\x80\xA6", "Reload config", "---", "Quit lattiro"}));
    for (const auto& e : shown->menu) {
        if (const auto* item = std::get_if<ui::tray::MenuItem>(&e)) {
            EXPECT_TRUE(item->enabled) << item->text;
            EXPECT_FALSE(item->accelerator) << item->text;
        }
    }
    // The items must have distinct ids, or choosing one item could be taken for another and send
    // the wrong command.
    EXPECT_NE(entry_id(shown->menu[0]), entry_id(shown->menu[1]));
    EXPECT_NE(entry_id(shown->menu[1]), entry_id(shown->menu[3]));

    EXPECT_EQ(shown->width, 64u);
    EXPECT_EQ(shown->height, 64u);
    // The icon is the decoded logo at its full 64 by 64 size, unscaled, not a placeholder.
    EXPECT_EQ(shown->rgba, decode_logo()->rgba);
    EXPECT_TRUE(log.records().empty()) << "a tray that starts well logs nothing";

    // A taskbar-created broadcast makes the thread add the icon a second time. The first add
    // happened at start-up.
    tray.facility->taskbar_created();
    EXPECT_EQ(tray.facility->adds(), 2u) << "added again for the re-created taskbar";
}

// "WM_DPICHANGED message": sent when the DPI of the monitor hosting a window changes, to top-level
// windows of per-monitor aware threads; a window elsewhere learns of the new scale only from a broadcast.
TEST(TrayThread, AtANewDisplayScaleTheIconIsMadeAgainAtTheTaskbarsSize) {
    using Notice = TrayFacility::ScaleNotice;
    // Each case pairs the message that reports the new scale with the picture side the taskbar
    // should then show.
    struct Case {
        const char* what;
        Notice notice;
        std::uint32_t side;  // of the picture the taskbar shows
    };
    const Case cases[] = {
        {"WM_DPICHANGED", Notice::DpiChanged, 24},
        {"WM_DISPLAYCHANGE", Notice::DisplayChange, 24},
        {"WM_SETTINGCHANGE", Notice::SettingChange, 24},
        {"no message at all", Notice::Nothing, 16},
    };
    for (const Case& c : cases) {
        RunningTray tray;
        TrayFacility& f = *tray.facility;
        // At start the picture is made for the slot the taskbar reports, 16 pixels at 96 DPI.
        ASSERT_EQ(f.shown()->side, 16u) << "made for the taskbar's 96 DPI";
        EXPECT_EQ(f.shown()->slot, 16u);

        // With Notice::Nothing the taskbar slot grows to 24, but the hidden window is not told, so
        // the picture stays 16. That is why that case expects side 16.
        f.change_scale(144, c.notice);  // 100 % to 150 %
        EXPECT_EQ(f.shown()->slot, 24u) << c.what;
        EXPECT_EQ(f.shown()->side, c.side) << c.what;
        EXPECT_EQ(f.adds(), 1u) << c.what << ": modified in place, not added again";
        const auto calls = f.shell_calls();
        // A remade picture reaches the shell as exactly one successful Modify. The Nothing case
        // sends none.
        EXPECT_EQ(std::count(calls.begin(), calls.end(), Call{Kind::Modify, true}), c.side == 24 ? 1 : 0)
            << c.what;

        // The same scale again changes nothing, whatever message comes.
        f.change_scale(144, Notice::SettingChange);
        // For the three message cases the repeated scale adds no shell call. For the Nothing case
        // this SettingChange is the first notice of 144 DPI, so it adds one Modify and the picture
        // finally becomes 24.
        EXPECT_EQ(f.shell_calls().size(), calls.size() + (c.side == 24 ? 0 : 1)) << c.what;
        EXPECT_EQ(f.shown()->side, 24u) << c.what;

        // Going back to 96 DPI through DisplayChange shrinks the picture to 16 in every case.
        f.change_scale(96, Notice::DisplayChange);
        EXPECT_EQ(f.shown()->side, 16u) << c.what << ": back at 100 %";
    }
}

TEST(TrayThread, EventsOfOneSleepAreAllHandledInOrderAtItsEnd) {
    RunningTray tray;
    TrayFacility& f = *tray.facility;

    // Each click opens the menu and each choice closes it. The events only queue until the sleep
    // ends; none reaches the callback yet.
    ASSERT_TRUE(f.click(Button::Right));
    ASSERT_TRUE(f.choose_text("Quit lattiro"));
    ASSERT_TRUE(f.click(Button::Left));
    ASSERT_TRUE(f.choose_text("Settings\xE2\x80\xA6"));
    ASSERT_TRUE(f.click(Button::Right));
    ASSERT_TRUE(f.choose_text("Reload config"));
    ASSERT_TRUE(f.click(Button::Left));
    // Choosing the separator closes the menu but yields no command, so three choices below produce
    // three commands, not four.
    ASSERT_TRUE(f.choose(entry_id(f.shown()->menu[2]))) << "the separator closes the menu";
    ASSERT_TRUE(f.click(Button::Left));
    f.click_elsewhere();
    EXPECT_FALSE(f.menu_open());
    // A middle click returns false because it opens nothing.
    EXPECT_FALSE(f.click(Button::Middle)) << "only the left and right buttons open the menu";

    EXPECT_TRUE(tray.commands.seen().empty()) << "nothing before the sleep ends";
    tray.next_poll();
    // The commands arrive in the order the items were chosen, one per real item.
    EXPECT_EQ(tray.commands.seen(),
              (std::vector{TrayCommand::Quit, TrayCommand::OpenSettings, TrayCommand::ReloadConfig}));
    // The poll drained the whole queue.
    EXPECT_EQ(f.queued_events(), 0u);

    // Quit only sends the command: the thread keeps polling, and Settings twice is sent twice.
    for (int i = 0; i < 2; ++i) {
        // Two Settings choices in one sleep give two commands, 3 + 2 = 5 in all, even though Quit
        // was already sent.
        ASSERT_TRUE(f.click(Button::Left));
        ASSERT_TRUE(f.choose_text("Settings\xE2\x80\xA6"));
    }
    tray.next_poll();
    EXPECT_EQ(tray.commands.seen().size(), 5u);
    EXPECT_EQ(tray.commands.seen().back(), TrayCommand::OpenSettings);
    tray.next_poll();
    // A further poll with no new events adds nothing, so the events already handled are not
    // replayed.
    EXPECT_EQ(tray.commands.seen().size(), 5u) << "each event is handled once";
}

TEST(TrayThread, UnusableLogoGivesThePlaceholderAndOneWarning) {
    // The override bytes are plain text, so decoding the logo from them fails.
    const std::uint8_t not_a_png[] = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'};
    struct Case {
        const char* name;
        bool damage_logo;
        bool refuse_logo_size;
    };
    for (const Case c : {Case{"undecodable logo", true, false}, Case{"no icon from the logo", false, true}}) {
        SCOPED_TRACE(c.name);
        log::Capture log;
        std::optional<testing::LogoOverride> damaged;
        // The override must be in place while RunningTray starts the thread, because the logo is
        // read before the thread's first sleep.
        if (c.damage_logo) damaged.emplace(not_a_png);
        RunningTray tray([&](TrayFacility& f) {
            if (c.refuse_logo_size) f.refuse_icon_size(64, 64);
        });
        // Safe to drop here: the constructor returned only after that first sleep, so the logo has
        // already been read.
        damaged.reset();

        const auto shown = tray.facility->shown();
        ASSERT_TRUE(shown);
        // Both failures give the same placeholder: 32 by 32 pixels of 4 bytes each, 32 × 32 × 4 =
        // 4096.
        EXPECT_EQ(shown->width, 32u);
        EXPECT_EQ(shown->height, 32u);
        ASSERT_EQ(shown->rgba.size(), 4096u);
        // Every pixel, stepped 4 bytes at a time, must hold the same RGBA value, so the
        // placeholder is one flat colour.
        for (std::size_t i = 0; i < shown->rgba.size(); i += 4) {
            ASSERT_EQ(std::vector(shown->rgba.begin() + static_cast<std::ptrdiff_t>(i),
                                  shown->rgba.begin() + static_cast<std::ptrdiff_t>(i + 4)),
                      (std::vector<std::uint8_t>{0x00, 0xbc, 0xd4, 0xff}));
        }
        tray.next_poll();
        // A refused logo size is logged with the same text as an undecodable logo, exactly once.
        EXPECT_EQ(log.records(),
                  (std::vector<log::Record>{{log::Level::Warn, "lattiro::tray",
                                             "could not decode the logo; using a placeholder tray icon"}}));
    }
}

// Each case breaks one step of building the tray and calls run_tray on the test thread. run_tray
// returns after the failure, so nothing keeps running afterwards.
TEST(TrayThread, MenuOrIconThatCannotBeBuiltEndsTheThreadAfterItsErrorLine) {
    struct Case {
        const char* name;
        std::function<void(TrayFacility&)> fail;
        std::vector<log::Record> lines;
        std::string stderr_text;
    };
    const Case cases[] = {
        {"menu",
         [](TrayFacility& f) { f.fail_append(ui::tray::Error{"out of menu handles"}); },
         {{log::Level::Error, "lattiro::tray", "tray menu: out of menu handles"}},
         ""},
        {"icon",
         [](TrayFacility& f) { f.fail_build(ui::tray::Error{"no taskbar"}); },
         {{log::Level::Error, "lattiro::tray", "tray icon: no taskbar"}},
         ""},
        {"placeholder",
         [](TrayFacility& f) {
             // Refusing both 64 and 32 rejects the logo and the placeholder too. That case logs
             // only the placeholder warning and reports the stop on stderr instead of in the log.
             f.refuse_icon_size(64, 64);
             f.refuse_icon_size(32, 32);
         },
         {{log::Level::Warn, "lattiro::tray", "could not decode the logo; using a placeholder tray icon"}},
         "lattiro tray thread stopped: placeholder tray icon\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log::Capture log;
        Commands commands;
        TrayFacility facility;
        c.fail(facility);
        ::testing::internal::CaptureStderr();
        // Run here rather than through spawn_tray because a failed start returns, which lets the
        // test inspect its captured output.
        run_tray(commands.callback(), facility);  // returns: the thread would end here
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.stderr_text);
        EXPECT_FALSE(facility.shown()) << "no icon";
        EXPECT_EQ(log.records(), c.lines);
    }
}

// Chooses "Settings…" from the menu opened by a left click and gives what the callback received.
std::vector<TrayCommand> settings_from_menu(RunningTray& tray) {
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(tray.facility->click(Button::Left)) << "the icon is there and opens its menu";
    EXPECT_TRUE(tray.facility->choose_text("Settings\xE2\x80\xA6"));
    tray.next_poll();
    return tray.commands.seen();
}

// Each case delays the icon in a different way and then checks that it appears with a working menu
// and exactly one warning plus one info line.
TEST(TrayThread, AnIconTheTaskbarRefusesAppearsLaterWithAWorkingMenu) {
    struct Case {
        const char* name;
        std::function<void(TrayFacility&)> before_start;  // the taskbar as the tray thread starts
        std::function<void(TrayFacility&)> after_start;   // what the taskbar does meanwhile
        std::function<void(TrayFacility&)> bring_back;    // what brings the icon
        std::size_t adds;
        bool there_meanwhile = false;  // the shell shows an icon that the facility has not confirmed
    };
    // Builds a bring_back step that fires the retry timer n times, failing if any tick finds the
    // timer stopped.
    const auto ticks = [](std::size_t n) {
        return [n](TrayFacility& f) {
            for (std::size_t i = 0; i < n; ++i)
                ASSERT_TRUE(f.tick_retry_timer()) << "tick " << i;
        };
    };
    // none is a no-op used for steps a case does not need.
    const auto none = [](TrayFacility&) {};
    // refuse_adds(3): the start-up add and the first two ticks are refused, and the third tick
    // adds. In the last case the start-up add succeeds, and after the restart the add on
    // taskbar_created and one tick are refused, so the second tick is the second add.
    const Case cases[] = {
        {"no taskbar at logon, then the shell starts", [](TrayFacility& f) { f.remove_taskbar(); }, none,
         [](TrayFacility& f) { f.taskbar_created(); }, 1},
        {"a busy taskbar refuses the first adds", [](TrayFacility& f) { f.refuse_adds(3); }, none, ticks(3),
         1},
        {"the first add times out but adds the icon", [](TrayFacility& f) { f.time_out_adds(1); }, none,
         ticks(1), 1, true},
        {"the shell restarts and refuses the add again", none,
         [](TrayFacility& f) {
             // The taskbar vanishes and comes back still busy, so the add it provokes is refused
             // and the retry timer takes over.
             f.remove_taskbar();
             f.refuse_adds(2);
             f.taskbar_created();
         },
         ticks(2), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log::Capture log;
        RunningTray tray(c.before_start);
        TrayFacility& f = *tray.facility;
        c.after_start(f);
        tray.next_poll();
        // Only the timed-out add left an icon in the shell; the icon state is still Pending in
        // every case.
        EXPECT_EQ(f.shown().has_value(), c.there_meanwhile);
        EXPECT_EQ(f.icon_status().state, ui::tray::IconState::Pending);
        EXPECT_TRUE(f.retry_timer_running()) << "the facility keeps trying";

        c.bring_back(f);
        ASSERT_TRUE(f.shown());
        // For the timed-out case the retry tick confirms the icon that is already there instead of
        // adding it again, so adds stays 1.
        EXPECT_EQ(f.adds(), c.adds) << "an icon that a timed-out add put there is not added twice";
        EXPECT_EQ(f.shell_version(), 4u) << "the version goes with the icon that came late";
        EXPECT_FALSE(f.retry_timer_running());
        EXPECT_EQ(settings_from_menu(tray), std::vector{TrayCommand::OpenSettings});

        const auto records = log.records();
        // However many adds were refused, there is one warning followed by one info line.
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0].level, log::Level::Warn);
        EXPECT_EQ(records[0].target, "lattiro::tray");
        EXPECT_THAT(records[0].message, ::testing::StartsWith("tray icon not added, trying again: "));
        EXPECT_EQ(records[1], (log::Record{log::Level::Info, "lattiro::tray", "tray icon added"}));
    }
}

// Collects each balloon's text after checking that all of them share the title and the warning
// icon.
std::vector<std::string> balloon_texts(const TrayFacility& f) {
    std::vector<std::string> texts;
    for (const ui::tray::Balloon& b : f.balloons()) {
        EXPECT_EQ(b.title, "lattiro");
        EXPECT_EQ(b.icon, ui::tray::BalloonIcon::Warning) << "what the user is told is what failed";
        texts.push_back(b.text);
    }
    return texts;
}

TEST(TrayThread, ToldTextsBecomeBalloonsOnceTheIconIsShownAndOnlyOnce) {
    // The told notices are process-wide, so they are reset before and after to keep other tests
    // out.
    testing::reset_user_notices();
    // Told before the tray thread runs, as start-up tells of a hotkey that is not in force.
    tell_user("Ctrl+Alt+S (swap) is not available: another program uses it");
    RunningTray tray([](TrayFacility& f) { f.refuse_adds(2); });
    TrayFacility& f = *tray.facility;
    tray.next_poll();
    tell_user("config.toml is malformed, using defaults");
    tray.next_poll();
    EXPECT_EQ(f.icon_status().state, ui::tray::IconState::Pending);
    EXPECT_TRUE(f.balloons().empty()) << "no icon to show them from yet";
    EXPECT_FALSE(f.shown());

    ASSERT_TRUE(f.tick_retry_timer());
    ASSERT_TRUE(f.tick_retry_timer());
    ASSERT_TRUE(f.shown());
    const std::vector<std::string> first{"Ctrl+Alt+S (swap) is not available: another program uses it",
                                         "config.toml is malformed, using defaults"};
    // Notices told before the thread started and while the icon was pending are shown once it
    // appears, in the order they were told.
    EXPECT_EQ(balloon_texts(f), first);

    // From another thread while the icon is shown: the tray thread shows it at its next poll.
    std::thread([] { tell_user(std::string(300, 'x')); }).join();
    // The telling thread only hands the text over; it becomes a balloon on the tray thread's next
    // poll.
    EXPECT_EQ(f.balloons().size(), 2u) << "handed over, not shown on the telling thread";
    tray.next_poll();
    std::vector<std::string> all = first;
    all.push_back(std::string(254, 'x') + "\u2026");
    EXPECT_EQ(balloon_texts(f), all);

    // A re-created taskbar gets the icon again but none of the old balloons.
    f.taskbar_created();
    tray.next_poll();
    EXPECT_EQ(balloon_texts(f), all);
    EXPECT_TRUE(f.shown()->tooltip) << "the balloons left the standard tooltip on";

    // The shell lost the icon before a text came: it waits for the new taskbar.
    f.remove_taskbar();
    tell_user("after the shell ended");
    tray.next_poll();
    f.taskbar_created();
    all.push_back("after the shell ended");
    EXPECT_EQ(balloon_texts(f), all);
    testing::reset_user_notices();
}

// The retry timer gives up after IconKeeper::retry_ticks ticks, but a later taskbar-created
// broadcast still adds the icon.
TEST(TrayThread, TheTimerRetriesForTheFirstMinutesAndARecreatedTaskbarStillBringsTheIcon) {
    log::Capture log;
    // The number of refusals is far more than the timer's ticks, so every retry fails.
    RunningTray tray([](TrayFacility& f) { f.refuse_adds(1'000'000); });
    TrayFacility& f = *tray.facility;
    for (std::uint32_t i = 0; i < ui::tray::IconKeeper::retry_ticks; ++i)
        ASSERT_TRUE(f.tick_retry_timer());
    EXPECT_FALSE(f.retry_timer_running()) << "a timer every 2 s for 5 minutes, then no more";
    EXPECT_FALSE(f.tick_retry_timer());
    tray.next_poll();
    // Only one warning for every refused try.
    EXPECT_EQ(log.records().size(), 1u) << "one warning for all the tries";

    // Clearing the refusals and announcing a new taskbar is enough to bring the icon back without
    // the timer.
    f.refuse_adds(0);
    f.taskbar_created();
    EXPECT_TRUE(f.shown());
    EXPECT_EQ(settings_from_menu(tray), std::vector{TrayCommand::OpenSettings});
}

TEST(TrayThread, RemovingTheIconDeletesItForGood) {
    // deleted is the success the shell reports for the final Delete call.
    struct Case {
        const char* name;
        std::function<void(TrayFacility&)> prepare;
        std::function<void(TrayFacility&)> end;
        bool deleted;
    };
    // remove_tray_icon is the quit path; it reports whether a removal took place.
    const auto quit = [](TrayFacility&) { EXPECT_TRUE(remove_tray_icon()); };
    const Case cases[] = {
        {"quit", [](TrayFacility&) {}, quit, true},
        {"the session ends", [](TrayFacility&) {}, [](TrayFacility& f) { f.end_session(); }, true},
        // The add may have put the icon there after all.
        {"quit while an add that timed out is unconfirmed", [](TrayFacility& f) { f.time_out_adds(1); }, quit,
         true},
        // Tried all the same: the shell's error does not tell a time-out from a missing taskbar.
        {"quit while the taskbar is not there", [](TrayFacility& f) { f.remove_taskbar(); }, quit, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunningTray tray(c.prepare);
        TrayFacility& f = *tray.facility;
        c.end(f);
        EXPECT_FALSE(f.shown());
        EXPECT_EQ(f.icon_status().state, ui::tray::IconState::Removed);
        const std::vector<Call> calls = f.shell_calls();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back(), (Call{Kind::Delete, c.deleted}));
        EXPECT_FALSE(f.tick_retry_timer()) << "no more tries";

        // Nothing brings it back or deletes it twice: not a restarted shell, nor a second removal.
        f.taskbar_created();
        (void)remove_tray_icon();
        EXPECT_FALSE(f.shown());
        EXPECT_EQ(f.shell_calls(), calls);
    }
}

TEST(TrayThread, TheKeyboardOpensTheMenuAtTheIconAndACancelledMenuGivesTheFocusBack) {
    RunningTray tray;
    TrayFacility& f = *tray.facility;
    EXPECT_TRUE(f.icon_status().version_4);
    EXPECT_EQ(f.shell_version(), 4u);
    // The icon's position and a pointer far from it tell keyboard openings apart from mouse
    // openings.
    const ui::tray::ScreenPoint icon{1830, 1062};
    const ui::tray::ScreenPoint pointer{-640, 300};  // on a monitor left of the primary one
    f.place_icon(icon);
    f.move_pointer(pointer);
    // Counts successful SetFocus calls, which return the focus to the notification area.
    const auto focus_returns = [&] {
        const auto calls = f.shell_calls();
        return std::count(calls.begin(), calls.end(), Call{Kind::SetFocus, true});
    };

    struct Case {
        const char* name;
        std::function<bool()> open;
        ui::tray::ScreenPoint at;
    };
    // Keyboard openings put the menu at the icon; clicks put it at the pointer.
    const Case cases[] = {
        {"Enter on the selected icon", [&] { return f.select_with_keyboard(); }, icon},
        {"the menu key", [&] { return f.context_menu_key(); }, icon},
        {"a left click", [&] { return f.click(Button::Left); }, pointer},
        {"a right click", [&] { return f.click(Button::Right); }, pointer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t openings = f.menu_openings();
        // Each opening is counted once, so a button's press and release do not open the menu
        // twice.
        ASSERT_TRUE(c.open());
        EXPECT_EQ(f.menu_openings(), openings + 1) << "opened once, not for the button's release too";
        EXPECT_EQ(f.menu_position(), std::optional(c.at));

        const auto before = focus_returns();
        // Only Escape returns the focus. A click elsewhere and choosing an item leave the count at
        // before + 1.
        f.press_escape();
        EXPECT_FALSE(f.menu_open());
        EXPECT_EQ(focus_returns(), before + 1) << "Esc gives the focus back to the notification area";
        ASSERT_TRUE(c.open());
        f.click_elsewhere();
        EXPECT_EQ(focus_returns(), before + 1) << "not from the window the user clicked";
        ASSERT_TRUE(c.open());
        ASSERT_TRUE(f.choose_text("Reload config"));
        EXPECT_EQ(focus_returns(), before + 1);
    }
    EXPECT_FALSE(f.click(Button::Middle));
    tray.next_poll();
    // Each of the four cases ends by choosing Reload config once, so four commands arrive.
    EXPECT_EQ(tray.commands.seen(), std::vector<TrayCommand>(4, TrayCommand::ReloadConfig));

    // A restarted shell forgets the version; the icon asks for it again.
    f.taskbar_created();
    EXPECT_EQ(f.shell_version(), 4u);
    ASSERT_TRUE(f.select_with_keyboard());
    EXPECT_EQ(f.menu_position(), std::optional(icon));
}

TEST(TrayCallback, SendsTheCommandIntoTheGuiChannelAndDropsItWhenClosed) {
    // The callback owns the sending end; the test keeps the receiver.
    auto [tx, rx] = gui_channel();
    const TrayCallback callback = tray_callback(std::move(tx));
    callback(TrayCommand::ReloadConfig);
    callback(TrayCommand::Quit);
    // Commands come out in the order they were sent, each wrapped as a tray message.
    EXPECT_EQ(rx.try_recv(), std::optional<Message>(Message::Tray{TrayCommand::ReloadConfig}));
    EXPECT_EQ(rx.try_recv(), std::optional<Message>(Message::Tray{TrayCommand::Quit}));
    { auto gone = std::move(rx); }
    callback(TrayCommand::OpenSettings);  // a closed channel: dropped without a report
}

}  // namespace
}  // namespace lattiro
