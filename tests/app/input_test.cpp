// The input thread's hooks and the App together: what the user's right button does during a drag that
// lattiro accepted, and during one it refused.

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace lattiro::testing
