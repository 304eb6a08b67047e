// The input thread's hooks and the App together: what the user's right button does during a drag that
// lattiro accepted, and during one it refused; Esc; and random event sequences that must never leave a
// selection on screen.

#include <gtest/gtest.h>

#include <random>

#include "tests/app/input_thread.hpp"

namespace lattiro::testing {
namespace {

TEST_F(InputThreadTest, AcceptedDragSwallowsTheRightButtonAndPlacesTheWindow) {
    const Window w = add_window("Notes", {100, 100, 800, 600});
    desktop->begin_move_size(w);
    EXPECT_EQ(deliver(), Effects{});
    EXPECT_TRUE(win::drag_active());

    EXPECT_TRUE(desktop->move_pointer({240, 259}));
    EXPECT_FALSE(desktop->press(sim::Button::Right)) << "swallowed: the window never sees it";
    EXPECT_EQ(deliver(), highlight(std::nullopt, 13, {160, 173, 160, 173}));
    EXPECT_FALSE(desktop->release(sim::Button::Right));
    deliver();

    desktop->end_move_size(w);
    EXPECT_EQ(deliver(), hide());
    EXPECT_EQ(frame(w), (Rect{160, 173, 160, 173}));
    EXPECT_FALSE(win::drag_active());
}

TEST_F(InputThreadTest, RefusedDragLetsTheRightButtonReachTheWindow) {
    sim::WindowSpec palette;
    palette.ex_style = win::ws_ex_toolwindow;
    const Window tool = desktop->add_window(palette);
    const Window ignored = add_window("Grabber", {300, 300, 600, 400}, u"C:\\Tools\\grabber.exe");
    app.config.ignore = {"Grabber.exe"};

    for (const Window w : {tool, ignored}) {
        desktop->begin_move_size(w);
        EXPECT_TRUE(win::drag_active()) << "set by the hook at the move/size start";
        EXPECT_EQ(deliver(), Effects{});
        EXPECT_FALSE(win::drag_active());

        desktop->clear_delivered();
        EXPECT_TRUE(desktop->press(sim::Button::Right));
        EXPECT_TRUE(desktop->release(sim::Button::Right));
        EXPECT_EQ(desktop->delivered().size(), 2u);
        EXPECT_EQ(deliver(), Effects{}) << "no Input reaches the App either";
        desktop->end_move_size(w);
        EXPECT_EQ(deliver(), Effects{});
    }
}

TEST_F(InputThreadTest, ADragWhoseWindowDiedEndsAtTheNextInput) {
    const Window w = add_window("Notes", {100, 100, 800, 600});
    desktop->begin_move_size(w);
    EXPECT_TRUE(desktop->move_pointer({240, 259}));
    EXPECT_FALSE(desktop->press(sim::Button::Right));
    deliver();
    // Its process ends inside the move loop: no end event ever comes.
    desktop->end_process(desktop->info(w)->process);
    EXPECT_FALSE(desktop->release(sim::Button::Right)) << "the swallowed press keeps its release";

    EXPECT_TRUE(desktop->move_pointer({300, 300}));
    EXPECT_EQ(deliver(), hide());
    EXPECT_FALSE(win::drag_active());
    desktop->clear_delivered();
    EXPECT_TRUE(desktop->press(sim::Button::Right));
    EXPECT_TRUE(desktop->key_down(win::vk_space));
    EXPECT_EQ(desktop->delivered().size(), 2u) << "the triggers reach the system again";
}

TEST_F(InputThreadTest, EscCancelsTheDragAndTheLoopsEndPlacesNothing) {
    const Window w = add_window("Notes", {100, 100, 800, 600});
    desktop->begin_move_size(w);
    deliver();
    EXPECT_TRUE(desktop->move_pointer({240, 259}));
    EXPECT_FALSE(desktop->press(sim::Button::Right));
    EXPECT_EQ(deliver(), highlight(std::nullopt, 13, {160, 173, 160, 173}));

    EXPECT_TRUE(desktop->key_down(win::vk_escape)) << "the move loop gets it";
    EXPECT_EQ(deliver(), hide()) << "the selection goes; the loop's end that follows places nothing";
    EXPECT_EQ(frame(w), (Rect{100, 100, 800, 600})) << "back where the drag found it";
    EXPECT_FALSE(win::drag_active());
    EXPECT_FALSE(desktop->release(sim::Button::Right)) << "the swallowed press keeps its release";
    EXPECT_EQ(deliver(), Effects{});
    EXPECT_EQ(frame(w), (Rect{100, 100, 800, 600}));
}

class TwoMonitorInputTest : public InputThreadTest {
  protected:
    TwoMonitorInputTest() : InputThreadTest(false, {primary_monitor(), right_monitor()}) {}
};

TEST_F(TwoMonitorInputTest, ATriggerPressedBeforeTheFirstMoveFindsTheMonitorUnderThePointer) {
    const Window w = add_window("Notes", {2100, 100, 800, 600});
    // Outside a drag the hooks report no move: the App learns the pointer at the drag's start.
    EXPECT_TRUE(desktop->move_pointer({2160, 259}));
    desktop->begin_move_size(w);
    EXPECT_FALSE(desktop->press(sim::Button::Right));
    EXPECT_EQ(deliver(), highlight(std::nullopt, 13, {2080, 173, 160, 173}, false, MonitorId{1}));
}

class RandomEventsTest : public AppTest {
  protected:
    RandomEventsTest() : AppTest({primary_monitor(), right_monitor()}) {}
};

// Long random sequences of what the hooks and the watcher send, checked after every event: once no drag
// is active no selection is shown, and only a drag's end moves a window.
TEST_F(RandomEventsTest, NoSequenceLeavesASelectionShownOnceNoDragIsActive) {
    std::vector<Window> windows{add_window("One", {100, 100, 800, 600}),
                                add_window("Two", {2100, 200, 700, 500})};
    sim::WindowSpec palette;  // refused: a tool window
    palette.ex_style = win::ws_ex_toolwindow;
    palette.frame = {400, 400, 300, 200};
    windows.push_back(desktop->add_window(palette));
    windows.push_back(add_window("Grabber", {300, 300, 600, 400}, u"C:\\Tools\\grabber.exe"));
    app.config.ignore = {"grabber.exe"};
    const std::string_view tokens[] = {win::token::mouse_rbutton, win::token::mouse_mbutton,
                                       win::token::key_space, win::token::key_lcontrol,
                                       win::token::key_shift};

    for (std::uint32_t seed = 1; seed <= 8; ++seed) {
        std::mt19937 random(seed);
        const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
        bool shown = false;
        for (int i = 0; i < 2000; ++i) {
            const win::Event event = [&]() -> win::Event {
                switch (pick(12)) {
                    case 0:
                        return win::Event::DragStart{windows[pick(windows.size())]};
                    case 1:
                        return win::Event::DragEnd{};
                    case 2:
                        return win::Event::DragCancel{};
                    case 3:
                        return win::Event::DisplayChanged{};
                    case 4:
                    case 5:
                    case 6:
                        return win::Event::Input{tokens[pick(std::size(tokens))], pick(2) == 0};
                    default:
                        return win::Event::Pointer{
                            {static_cast<std::int32_t>(pick(3840)), static_cast<std::int32_t>(pick(1040))}};
                }
            }();
            std::vector<Rect> before;
            for (const Window w : windows)
                before.push_back(frame(w));
            for (const Effect& effect : app.on_event(event)) {
                if (effect.get_if<Effect::Highlight>()) shown = true;
                if (effect.get_if<Effect::Hide>()) shown = false;
            }
            const std::string where = fmt::format("seed {} step {}: {}", seed, i, event);
            if (!app.drag.phase.is<ActiveDrag>()) {
                ASSERT_FALSE(shown) << where;
            }
            if (!event.get_if<win::Event::DragEnd>()) {
                for (std::size_t k = 0; k < windows.size(); ++k)
                    ASSERT_EQ(frame(windows[k]), before[k]) << where;
            }
        }
        app.on_event(win::Event::DragCancel{});
    }
}

}  // namespace
}  // namespace lattiro::testing
