// The tray thread over the headless notification-area facility, on the simulated desktop's virtual clock.
// A tray thread never ends, so each test leaves its desktop and facility to the test process.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/logo.hpp"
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

class Commands {
  public:
    TrayCallback callback() {
        return [this](TrayCommand c) {
            std::lock_guard lock(mutex_);
            seen_.push_back(c);
        };
    }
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
    sim::Desktop& desk = *new sim::Desktop();
    TrayFacility* facility = nullptr;
    Commands& commands = *new Commands();

    explicit RunningTray(const std::function<void(TrayFacility&)>& prepare = {}) {
        win::install_api(&desk);
        desk.use_virtual_time(true);
        auto made = std::make_unique<TrayFacility>();
        facility = made.get();
        if (prepare) prepare(*facility);
        auto shared = std::make_shared<std::unique_ptr<TrayFacility>>(std::move(made));
        spawn_tray(commands.callback(), [shared]() -> std::unique_ptr<ui::tray::Facility> {
            return std::move(*shared);
        });
        EXPECT_TRUE(desk.wait_for_sleepers(1)) << "the tray thread reached its first sleep";
    }

    // Everything the user did meanwhile is seen at the end of the current 50 ms sleep.
    void next_poll() { ASSERT_TRUE(desk.advance_time(tray_poll_interval)); }
};

std::string item_text(const ui::tray::MenuEntry& entry) {
    if (const auto* item = std::get_if<ui::tray::MenuItem>(&entry)) return item->text;
    return "---";
}

ui::tray::MenuId entry_id(const ui::tray::MenuEntry& entry) {
    return std::visit([](const auto& e) { return e.id; }, entry);
}

TEST(TrayThread, ShowsTheLogoWithTooltipAndTheMenuInOrder) {
    log::Capture log;
    RunningTray tray;
    EXPECT_TRUE(tray.desk.thread_named(u"lattiro-tray"));

    const auto shown = tray.facility->shown();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->tooltip, "lattiro");
    ASSERT_EQ(shown->menu.size(), 4u);
    std::vector<std::string> texts;
    for (const auto& e : shown->menu) texts.push_back(item_text(e));
    EXPECT_EQ(texts, (std::vector<std::string>{"Settings\xE2\x80\xA6", "Reload config", "---", "Quit lattiro"}));
    for (const auto& e : shown->menu) {
        if (const auto* item = std::get_if<ui::tray::MenuItem>(&e)) {
            EXPECT_TRUE(item->enabled) << item->text;
            EXPECT_FALSE(item->accelerator) << item->text;
        }
    }
    EXPECT_NE(entry_id(shown->menu[0]), entry_id(shown->menu[1]));
    EXPECT_NE(entry_id(shown->menu[1]), entry_id(shown->menu[3]));

    EXPECT_EQ(shown->width, 64u);
    EXPECT_EQ(shown->height, 64u);
    EXPECT_EQ(shown->rgba, decode_logo()->rgba);
    EXPECT_TRUE(log.records().empty()) << "a tray that starts well logs nothing";

    tray.facility->taskbar_created();
    EXPECT_EQ(tray.facility->adds(), 2u) << "added again for the re-created taskbar";
}

TEST(TrayThread, EventsOfOneSleepAreAllHandledInOrderAtItsEnd) {
    RunningTray tray;
    TrayFacility& f = *tray.facility;

    ASSERT_TRUE(f.click(Button::Right));
    ASSERT_TRUE(f.choose_text("Quit lattiro"));
    ASSERT_TRUE(f.click(Button::Left));
    ASSERT_TRUE(f.choose_text("Settings\xE2\x80\xA6"));
    ASSERT_TRUE(f.click(Button::Right));
    ASSERT_TRUE(f.choose_text("Reload config"));
    ASSERT_TRUE(f.click(Button::Left));
    ASSERT_TRUE(f.choose(entry_id(f.shown()->menu[2]))) << "the separator closes the menu";
    ASSERT_TRUE(f.click(Button::Left));
    f.click_elsewhere();
    EXPECT_FALSE(f.menu_open());
    EXPECT_FALSE(f.click(Button::Middle)) << "only the left and right buttons open the menu";

    EXPECT_TRUE(tray.commands.seen().empty()) << "nothing before the sleep ends";
    tray.next_poll();
    EXPECT_EQ(tray.commands.seen(),
              (std::vector{TrayCommand::Quit, TrayCommand::OpenSettings, TrayCommand::ReloadConfig}));
    EXPECT_EQ(f.queued_events(), 0u);

    // Quit only sends the command: the thread keeps polling, and Settings twice is sent twice.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(f.click(Button::Left));
        ASSERT_TRUE(f.choose_text("Settings\xE2\x80\xA6"));
    }
    tray.next_poll();
    EXPECT_EQ(tray.commands.seen().size(), 5u);
    EXPECT_EQ(tray.commands.seen().back(), TrayCommand::OpenSettings);
    tray.next_poll();
    EXPECT_EQ(tray.commands.seen().size(), 5u) << "each event is handled once";
}

TEST(TrayThread, UnusableLogoGivesThePlaceholderAndOneWarning) {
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
        if (c.damage_logo) damaged.emplace(not_a_png);
        RunningTray tray([&](TrayFacility& f) {
            if (c.refuse_logo_size) f.refuse_icon_size(64, 64);
        });
        damaged.reset();

        const auto shown = tray.facility->shown();
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->width, 32u);
        EXPECT_EQ(shown->height, 32u);
        ASSERT_EQ(shown->rgba.size(), 4096u);
        for (std::size_t i = 0; i < shown->rgba.size(); i += 4) {
            ASSERT_EQ(std::vector(shown->rgba.begin() + static_cast<std::ptrdiff_t>(i),
                                  shown->rgba.begin() + static_cast<std::ptrdiff_t>(i + 4)),
                      (std::vector<std::uint8_t>{0x00, 0xbc, 0xd4, 0xff}));
        }
        tray.next_poll();
        EXPECT_EQ(log.records(), (std::vector<log::Record>{{log::Level::Warn, "lattiro::tray",
                                                             "could not decode the logo; using a placeholder tray icon"}}));
    }
}

TEST(TrayThread, MenuOrIconThatCannotBeBuiltEndsTheThreadAfterItsErrorLine) {
    struct Case {
        const char* name;
        std::function<void(TrayFacility&)> fail;
        std::vector<log::Record> lines;
        std::string stderr_text;
    };
    const Case cases[] = {
        {"menu", [](TrayFacility& f) { f.fail_append(ui::tray::Error{"out of menu handles"}); },
         {{log::Level::Error, "lattiro::tray", "tray menu: out of menu handles"}}, ""},
        {"icon", [](TrayFacility& f) { f.fail_build(ui::tray::Error{"no taskbar"}); },
         {{log::Level::Error, "lattiro::tray", "tray icon: no taskbar"}}, ""},
        {"placeholder",
         [](TrayFacility& f) {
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
        run_tray(commands.callback(), facility);  // returns: the thread would end here
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.stderr_text);
        EXPECT_FALSE(facility.shown()) << "no icon";
        EXPECT_EQ(log.records(), c.lines);
    }
}

TEST(TrayCallback, SendsTheCommandIntoTheGuiChannelAndDropsItWhenClosed) {
    auto [tx, rx] = gui_channel();
    const TrayCallback callback = tray_callback(std::move(tx));
    callback(TrayCommand::ReloadConfig);
    callback(TrayCommand::Quit);
    EXPECT_EQ(rx.try_recv(), std::optional<Message>(Message::Tray{TrayCommand::ReloadConfig}));
    EXPECT_EQ(rx.try_recv(), std::optional<Message>(Message::Tray{TrayCommand::Quit}));
    { auto gone = std::move(rx); }
    callback(TrayCommand::OpenSettings);  // a closed channel: dropped without a report
}

}  // namespace
}  // namespace lattiro
