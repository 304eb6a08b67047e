// The input thread, its hooks and hotkeys, against the simulated desktop: every callback runs on the
// input thread from inside its message loop, and the injecting test sees whether input was swallowed.

#include "win/hooks.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "log/log.hpp"
#include "tests/support/stall.hpp"
#include "tests/win/sim_fixture.hpp"

namespace lattiro::win {
namespace {

using namespace std::chrono_literals;
using sim::Button;

// Collects every event the sink receives, together with the id of the thread that delivered it.
// push runs on the input thread while the test calls take and threads, hence the mutex. take
// empties the event list, but the thread list keeps growing for the whole test.
class Recorder {
  public:
    void push(const Event& event) {
        std::lock_guard lock(mutex_);
        events_.push_back(event);
        threads_.push_back(std::this_thread::get_id());
        cv_.notify_all();
    }
    std::vector<Event> take() {
        std::lock_guard lock(mutex_);
        return std::exchange(events_, {});
    }
    std::vector<std::thread::id> threads() const {
        std::lock_guard lock(mutex_);
        return threads_;
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<Event> events_;
    std::vector<std::thread::id> threads_;
};

// Right and middle buttons are the mouse triggers swallowed during a drag unless a test sets
// others.
constexpr std::uint32_t default_mask = mouse_bit::rbutton | mouse_bit::mbutton;

// Runs the real input-thread loop against SimTest's simulated desktop. The hooks module's settings
// are free functions that outlive a test, so SetUp restores them and TearDown always stops the
// thread and drops the sink.
class InputTest : public test::SimTest {
  protected:
    void SetUp() override {
        // The second argument decides whether Space is a trigger too: true here, false in the
        // tests where Space only passes through.
        set_drag_triggers(default_mask, true);
        set_drag_active(false);
        // Presses held over from an earlier test would otherwise still swallow their releases in
        // this one.
        testing::reset_held_triggers();
    }
    void TearDown() override { stop(); }

    // Runs the input thread's body on a thread of the test, as start_input would on its own.
    void start(std::vector<HotkeySpec> hotkeys = {}, std::size_t hooks = 2) {
        // Any earlier sink is dropped before this test's is installed; if set_event_sink reports
        // failure, the test stops.
        testing::reset_event_sink();
        ASSERT_TRUE(set_event_sink([this](const Event& e) {
            // pass() runs before recording, so an armed stall can hold the input thread inside the
            // hook callback (see late_answer).
            stall.pass();
            recorder.push(e);
        }));
        std::promise<std::uint32_t> tid;
        // tid is captured by reference; get() below waits until it is set, so it lives long
        // enough.
        input = std::thread([this, hotkeys, &tid] {
            // This is the simulated desktop's id for the thread, which stop needs for
            // PostThreadMessageW.
            tid.set_value(desk.current_thread());
            run_input_thread(hotkeys);
        });
        input_tid = tid.get_future().get();
        // Waits until the thread sits in its message loop, then checks that the expected number of
        // low-level hooks and the single window-event hook are in.
        ASSERT_TRUE(desk.wait_for_loop(input_tid));
        ASSERT_EQ(desk.hook_count(), hooks);
        ASSERT_EQ(desk.win_event_hook_count(), 1u);
    }

    void stop() {
        if (input.joinable()) {
            // The quit message ends run_input_thread's loop, after which it removes its hooks and
            // hotkeys; join waits for that.
            ASSERT_TRUE(desk.PostThreadMessageW(input_tid, wm_quit, 0, 0));
            input.join();
        }
        // Runs even when no thread was started, so no test leaves a sink behind.
        testing::reset_event_sink();
    }

    // Opens an application window, starts the system's move/size loop on it and discards the
    // Foreground and DragStart events that this produces. The test is left in a drag with an empty
    // recorder.
    Window dragged() {
        const Window w = app({100, 100, 800, 600});
        desk.begin_move_size(w);
        recorder.take();
        return w;
    }

    Recorder recorder;
    lattiro::testing::Stall stall;
    std::thread input;
    std::uint32_t input_tid = 0;
};

Event input_event(std::string_view token, bool down) {
    return Event{Event::Input{token, down}};
}

// desk's press, release and key calls return whether the input reached the system, so false means
// a hook swallowed it.
TEST_F(InputTest, DefaultBindingsSwallowTheResizeAndMoveTriggersDuringADrag) {
    start();
    const Window w = app({100, 100, 800, 600});
    desk.begin_move_size(w);
    // Foreground comes before DragStart, and the drag flag is set by the window event alone.
    EXPECT_EQ(recorder.take(), (std::vector<Event>{Event{Event::Foreground{w}}, Event{Event::DragStart{w}}}));
    EXPECT_TRUE(drag_active());

    struct Case {
        const char* what;
        std::function<bool()> act;
        bool reaches_system;
        std::vector<Event> events;
    };
    // Right, middle and Space are swallowed and reported. The modifiers are reported but passed
    // on. The left button, the wheel and keys without a token pass with no event. Left and right
    // Ctrl map to different tokens.
    const Case cases[] = {
        {"right down",
         [&] { return desk.press(Button::Right); },
         false,
         {input_event(token::mouse_rbutton, true)}},
        {"right up",
         [&] { return desk.release(Button::Right); },
         false,
         {input_event(token::mouse_rbutton, false)}},
        {"middle down",
         [&] { return desk.press(Button::Middle); },
         false,
         {input_event(token::mouse_mbutton, true)}},
        {"space down", [&] { return desk.key_down(vk_space); }, false, {input_event(token::key_space, true)}},
        {"space up", [&] { return desk.key_up(vk_space); }, false, {input_event(token::key_space, false)}},
        {"left ctrl",
         [&] { return desk.key_down(vk_lcontrol); },
         true,
         {input_event(token::key_lcontrol, true)}},
        {"right ctrl",
         [&] { return desk.key_down(vk_rcontrol); },
         true,
         {input_event(token::key_control, true)}},
        {"shift", [&] { return desk.key_down(vk_lshift); }, true, {input_event(token::key_shift, true)}},
        {"alt", [&] { return desk.key_down(vk_lmenu); }, true, {input_event(token::key_alt, true)}},
        {"left button", [&] { return desk.press(Button::Left); }, true, {}},
        {"wheel", [&] { return desk.wheel(120); }, true, {}},
        {"a key without a token", [&] { return desk.key_down('K'); }, true, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.act(), c.reaches_system) << c.what;
        EXPECT_EQ(recorder.take(), c.events) << c.what;
    }
    desk.end_move_size(w);
    EXPECT_EQ(recorder.take(), (std::vector<Event>{Event{Event::DragEnd{}}}));
    EXPECT_FALSE(drag_active());
    // The right button is a trigger only while the drag flag is set.
    EXPECT_TRUE(desk.press(Button::Right)) << "no longer swallowed once the loop ended";
}

TEST_F(InputTest, ASwallowedPressKeepsItsReleaseAfterTheLoopEnds) {
    start();
    const Window w = dragged();
    // Both triggers are pressed inside the drag and swallowed, so their releases are owed.
    EXPECT_FALSE(desk.press(Button::Right));
    EXPECT_FALSE(desk.key_down(vk_space));
    // The user lets go of the left button first: the loop ends while the triggers are still held.
    desk.end_move_size(w);
    ASSERT_FALSE(drag_active());
    // Deliveries are counted only from after the loop's end.
    desk.clear_delivered();
    recorder.take();

    EXPECT_FALSE(desk.key_down(vk_space)) << "a repeat of the swallowed press";
    EXPECT_FALSE(desk.key_up(vk_space));
    EXPECT_FALSE(desk.release(Button::Right));
    // Every repeat and release of the swallowed presses is swallowed as well, yet each is still
    // reported.
    EXPECT_TRUE(desk.delivered().empty()) << "no release without its press reaches any window";
    EXPECT_EQ(recorder.take(), (std::vector<Event>{input_event(token::key_space, true),
                                                   input_event(token::key_space, false),
                                                   input_event(token::mouse_rbutton, false)}));

    // Each release was owed once: the next click and key stroke are the user's own again.
    EXPECT_TRUE(desk.press(Button::Right));
    EXPECT_TRUE(desk.release(Button::Right));
    EXPECT_TRUE(desk.key_down(vk_space));
    EXPECT_TRUE(desk.key_up(vk_space));
}

TEST_F(InputTest, OutsideADragTriggersReachTheSystem) {
    start();
    // Outside a drag the buttons pass and, unlike keys, produce no Input event.
    EXPECT_TRUE(desk.press(Button::Right));
    EXPECT_TRUE(desk.press(Button::Middle));
    EXPECT_TRUE(recorder.take().empty()) << "a button outside a drag produces no Input";
    EXPECT_TRUE(desk.key_down(vk_space));
    EXPECT_EQ(recorder.take(), (std::vector<Event>{input_event(token::key_space, true)}))
        << "keys are reported drag or not";
}

TEST_F(InputTest, TriggersOutsideTheDragListsAreNeverSwallowed) {
    // As derived from bindings whose Space and right button are only alternate-layout triggers.
    set_drag_triggers(mouse_bit::mbutton, false);
    start();
    dragged();
    // Space passes but is still reported, since keys are reported whether they are triggers or
    // not; the right button passes silently; only the middle button is swallowed.
    EXPECT_TRUE(desk.key_down(vk_space));
    EXPECT_TRUE(desk.press(Button::Right));
    EXPECT_EQ(recorder.take(), (std::vector<Event>{input_event(token::key_space, true)}));
    EXPECT_FALSE(desk.press(Button::Middle));
}

TEST_F(InputTest, AHeldKeyReportsEveryRepeatAndOneRelease) {
    start();
    // Each key_down while the key is held is an auto-repeat; all three are reported and none is
    // swallowed.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(desk.key_down(vk_lshift));
    EXPECT_TRUE(desk.key_up(vk_lshift));
    const Event down = input_event(token::key_shift, true);
    EXPECT_EQ(recorder.take(), (std::vector<Event>{down, down, down, input_event(token::key_shift, false)}));
}

TEST_F(InputTest, ExtraButtonsAreNumberOneOrTwo) {
    set_drag_triggers(mouse_bit::xbutton1 | mouse_bit::xbutton2, false);
    start();
    dragged();
    struct Case {
        std::uint16_t number;
        std::string_view token;
    };
    for (const Case& c :
         {Case{1, token::mouse_xbutton1}, Case{2, token::mouse_xbutton2}, Case{5, token::mouse_xbutton2}}) {
        EXPECT_FALSE(desk.xbutton(c.number, true)) << c.number;
        EXPECT_FALSE(desk.xbutton(c.number, false)) << c.number;
        EXPECT_EQ(recorder.take(),
                  (std::vector<Event>{input_event(c.token, true), input_event(c.token, false)}))
            << c.number;
    }
    // The mask changes in the middle of the drag and takes effect at once.
    set_drag_triggers(mouse_bit::xbutton1, false);
    EXPECT_TRUE(desk.xbutton(2, true)) << "button 2 is not in the mask";
    EXPECT_TRUE(recorder.take().empty());
}

TEST_F(InputTest, PointerMovesAreReportedOnlyDuringADrag) {
    start();
    EXPECT_TRUE(desk.move_pointer({10, 20}));
    EXPECT_TRUE(recorder.take().empty()) << "outside a drag nothing needs them";
    const Window w = dragged();
    EXPECT_TRUE(desk.move_pointer({30, 40}));
    EXPECT_EQ(recorder.take(), (std::vector<Event>{Event{Event::Pointer{{30, 40}}}}));
    // The pointer went from (10, 20) to (30, 40), so the move loop shifted the window from 100,100
    // to 120,120.
    EXPECT_EQ(desk.frame(w), (Rect{120, 120, 800, 600})) << "the system's move loop carried the window";
    set_drag_active(false);  // refused by the application
    EXPECT_TRUE(desk.move_pointer({50, 60}));
    EXPECT_TRUE(recorder.take().empty());
}

TEST_F(InputTest, EscDuringADragCancelsItAndReachesTheMoveLoop) {
    start();
    EXPECT_TRUE(desk.key_down(vk_escape));
    desk.key_up(vk_escape);
    EXPECT_TRUE(recorder.take().empty()) << "outside a drag Esc is nobody's business";

    const Window w = dragged();
    desk.move_pointer({400, 300});
    recorder.take();
    // Esc is reported as a cancel but not swallowed, since the system's loop must see it to put
    // the window back.
    EXPECT_TRUE(desk.key_down(vk_escape)) << "passed on: the move loop must get it";
    EXPECT_EQ(recorder.take(), (std::vector<Event>{Event{Event::DragCancel{}}, Event{Event::DragEnd{}}}))
        << "the cancel comes ahead of the loop's end";
    EXPECT_EQ(desk.frame(w), (Rect{100, 100, 800, 600})) << "the loop put the window back";
    EXPECT_FALSE(drag_active());
    EXPECT_EQ(fmt::format("{}", Event{Event::DragCancel{}}), "DragCancel");
}

TEST_F(InputTest, APressMadeBeforeTheDragKeepsItsRepeatsAndReleaseThere) {
    start();
    EXPECT_TRUE(desk.key_down(vk_space));
    EXPECT_TRUE(desk.press(Button::Right));
    recorder.take();
    const Window w = dragged();
    // Only what the program sees from here on is counted.
    desk.clear_delivered();
    EXPECT_TRUE(desk.key_down(vk_space)) << "a repeat of the press the program got";
    EXPECT_TRUE(desk.key_up(vk_space));
    EXPECT_TRUE(desk.release(Button::Right));
    // The three are the Space repeat, the Space release and the right button's release, all of
    // them belonging to presses the program got before the drag.
    EXPECT_EQ(desk.delivered().size(), 3u) << "the program that got the presses gets their releases";
    EXPECT_EQ(recorder.take(),
              (std::vector<Event>{input_event(token::key_space, true), input_event(token::key_space, false)}))
        << "the keys are still reported";

    // A press made inside the drag is swallowed whole, as before.
    EXPECT_FALSE(desk.key_down(vk_space));
    EXPECT_FALSE(desk.press(Button::Right));
    desk.end_move_size(w);
    // Their releases after the loop's end stay swallowed too, matching their presses.
    EXPECT_FALSE(desk.key_up(vk_space));
    EXPECT_FALSE(desk.release(Button::Right));
}

TEST_F(InputTest, WindowEventsReportTheRootOfTheirWindowOnly) {
    start();
    const Window root = app({100, 100, 800, 600});
    sim::WindowSpec spec;
    spec.parent = root;
    spec.style = ws_child | ws_visible;
    const Window child = desk.add_window(spec);

    // Events about a child's client area or caret, rather than the window itself, are ignored.
    desk.raise_win_event(event_system_movesizestart, child, -4 /* OBJID_CLIENT */);
    desk.raise_win_event(event_system_movesizestart, child, -8 /* OBJID_CARET */);
    EXPECT_TRUE(recorder.take().empty());
    EXPECT_FALSE(drag_active()) << "an event about a child object changes nothing";

    // With the default object id the event is about the window, and its top-level ancestor is what
    // gets reported.
    desk.raise_win_event(event_system_movesizestart, child);
    EXPECT_EQ(recorder.take(), (std::vector<Event>{Event{Event::DragStart{root}}}));
    EXPECT_TRUE(drag_active());
    desk.raise_win_event(event_system_foreground, child);
    EXPECT_EQ(recorder.take(), (std::vector<Event>{Event{Event::Foreground{root}}}));
    desk.raise_win_event(event_system_movesizeend, child);
    EXPECT_EQ(recorder.take(), (std::vector<Event>{Event{Event::DragEnd{}}}));
    EXPECT_FALSE(drag_active());
    // An event kind the hook does not handle reports nothing.
    desk.raise_win_event(0x0008 /* EVENT_SYSTEM_CAPTURESTART */, root);
    EXPECT_TRUE(recorder.take().empty());
}

TEST_F(InputTest, CallbacksRunOnTheInputThread) {
    start();
    dragged();
    desk.press(Button::Right);
    desk.key_down(vk_lshift);
    desk.move_pointer({5, 5});
    const auto threads = recorder.threads();
    // At least Foreground, DragStart, the right press, Shift and the pointer move; threads() keeps
    // the entries that take() already dropped.
    ASSERT_GE(threads.size(), 5u);
    for (std::thread::id id : threads)
        EXPECT_EQ(id, input.get_id());
}

TEST_F(InputTest, TriggersAreSwallowedWhileNoSinkIsSet) {
    start();
    // Dropping the sink after start leaves the hooks running: they still track the drag and
    // swallow triggers, but nothing is recorded.
    testing::reset_event_sink();
    dragged();
    EXPECT_TRUE(drag_active()) << "the flag follows the loop without a sink";
    EXPECT_FALSE(desk.press(Button::Right));
    EXPECT_FALSE(desk.key_down(vk_space));
    EXPECT_TRUE(recorder.take().empty());
}

TEST_F(InputTest, TheApplicationClearsTheDragFlagEarly) {
    start();
    dragged();
    // Clearing the flag from the application ends swallowing even though the system's loop goes
    // on.
    set_drag_active(false);
    EXPECT_TRUE(desk.press(Button::Right));
    EXPECT_TRUE(recorder.take().empty());
}

TEST_F(InputTest, AChordHeldElsewhereIsLoggedAndTheOthersStillWork) {
    // Another program holds this chord, so registering hotkey 2 fails.
    desk.hold_hotkey(mod_control | mod_alt | mod_shift, 'Q');
    log::Capture capture;
    // Each spec is {id, modifiers, key}. A failed registration is logged as a warning and does not
    // stop the ones after it.
    start({{1, 3, 'S'}, {2, 7, 'Q'}, {4, 3, 'A'}});

    std::vector<log::Record> hooks;
    for (const log::Record& r : capture.records()) {
        // Only the hooks target is kept, since the capture sees every logger.
        if (r.target == "lattiro_win::hooks") hooks.push_back(r);
    }
    const std::vector<log::Record> expected{
        {log::Level::Debug, "lattiro_win::hooks", "hotkey 1 registered (mod 0x3 vk 0x53)"},
        {log::Level::Warn, "lattiro_win::hooks",
         "hotkey 2 could not be registered: Hot key is already registered. (0x80070581)"},
        {log::Level::Debug, "lattiro_win::hooks", "hotkey 4 registered (mod 0x3 vk 0x41)"},
    };
    EXPECT_EQ(hooks, expected);

    // With Ctrl and Alt held, 'A' fires hotkey 4. The held repeat also passes on but fires nothing
    // more.
    desk.key_down(vk_lcontrol);
    desk.key_down(vk_lmenu);
    EXPECT_TRUE(desk.key_down('A'));
    EXPECT_TRUE(desk.key_down('A')) << "held: the repeat is the hotkey's, and it acts once";
    // The hotkey arrives as a message to the input thread, and settle runs before the recorder is
    // read.
    ASSERT_TRUE(desk.settle());
    std::vector<Event> hotkeys;
    for (const Event& e : recorder.take()) {
        // The keys also produce Input events; only Hotkey events are compared.
        if (e.get_if<Event::Hotkey>()) hotkeys.push_back(e);
    }
    EXPECT_EQ(hotkeys, (std::vector<Event>{Event{Event::Hotkey{4}}}));
}

TEST_F(InputTest, UnderWineHotkeysLiveOnAMessageOnlyWindowOfTheInputThread) {
    // With a Wine version reported, hotkeys are registered to a window instead of to the thread.
    desk.set_wine_version("8.0");
    start({{7, 3, 'F'}});
    const auto registered = desk.hotkeys();
    ASSERT_EQ(registered.size(), 1u);
    // A zero window would be a hotkey posted to the thread itself.
    ASSERT_NE(registered[0].window, 0);
    const auto owner = desk.info(Window{registered[0].window});
    ASSERT_TRUE(owner);
    EXPECT_TRUE(owner->message_only);
    EXPECT_EQ(owner->thread, input_tid);

    // Generic Ctrl and Alt key codes this time, with 'F' for hotkey 7.
    desk.key_down(vk_control);
    desk.key_down(vk_menu);
    desk.key_down('F');
    ASSERT_TRUE(desk.settle());
    std::vector<Event> hotkeys;
    for (const Event& e : recorder.take()) {
        if (e.get_if<Event::Hotkey>()) hotkeys.push_back(e);
    }
    EXPECT_EQ(hotkeys, (std::vector<Event>{Event{Event::Hotkey{7}}}));
}

TEST_F(InputTest, ALoopThatFailsSaysSoAndStillRemovesEverything) {
    log::Capture capture;
    // GetMessageW fails with out-of-memory, so the loop ends before it handles anything.
    desk.fail("GetMessageW", WinError::from_win32(error_not_enough_memory), 0);
    // Called bare, without start's sink or waits; it returns once the loop has failed.
    std::thread failing([] { run_input_thread({{1, 3, 'S'}}); });
    failing.join();
    desk.clear_faults();
    // Every hook and hotkey it installed is gone even though the loop never got a message.
    EXPECT_EQ(desk.hook_count(), 0u);
    EXPECT_EQ(desk.win_event_hook_count(), 0u);
    EXPECT_TRUE(desk.hotkeys().empty());
    std::vector<log::Record> errors;
    for (const log::Record& r : capture.records()) {
        if (r.level == log::Level::Error) errors.push_back(r);
    }
    const std::vector<log::Record> expected{
        {log::Level::Error, "lattiro_win::hooks",
         "input thread message loop failed: Not enough memory resources are available to process this "
         "command. (0x80070008)"}};
    EXPECT_EQ(errors, expected);
}

TEST_F(InputTest, AQuitMessageEndsTheLoopAndRemovesEverything) {
    // A hotkey held by another program stays registered throughout.
    desk.hold_hotkey(mod_win, 'E');
    start({{1, 3, 'S'}, {4, 3, 'A'}});
    // Two of the input thread's own plus the other program's.
    ASSERT_EQ(desk.hotkeys().size(), 3u);
    stop();
    EXPECT_EQ(desk.hook_count(), 0u);
    EXPECT_EQ(desk.win_event_hook_count(), 0u);
    ASSERT_EQ(desk.hotkeys().size(), 1u);
    EXPECT_NE(desk.hotkeys()[0].process, desk.own_process()) << "only the other program's chord is left";
}

}  // namespace
}  // namespace lattiro::win

namespace lattiro::win {
namespace {

// The input thread on the simulated clock, so that its watch runs when the test moves the clock.
class WatchTest : public InputTest {
  protected:
    void SetUp() override {
        InputTest::SetUp();
        // Set after the base SetUp, before start, so the input thread's timer runs on the
        // simulated clock from the beginning.
        desk.use_virtual_time(true);
    }

    // The input thread answers the next pointer move after the system's time-out, as a starved thread
    // would: the system removes the mouse hook. The move comes during a drag, where the hook hands it on.
    void late_answer(Point to) {
        // Arming the stall makes the next sink call wait, so the mouse hook cannot answer in time.
        stall.arm();
        // A short timeout makes the system give up on the hook quickly; it goes back to 1000 ms
        // once the move has passed.
        desk.set_hook_timeout(50ms);
        const bool dragging = drag_active();
        // Pointer moves reach the sink only during a drag, so the flag is set for this one move
        // and then restored.
        set_drag_active(true);
        EXPECT_TRUE(desk.move_pointer(to)) << "passed on without the hook's answer";
        set_drag_active(dragging);
        desk.set_hook_timeout(1000ms);
        stall.release();
        ASSERT_TRUE(desk.settle());
        // Exactly one hook timed out and was removed, leaving the keyboard hook alone.
        ASSERT_EQ(desk.timed_out_hooks(), 1u);
        ASSERT_EQ(desk.hook_count(), 1u) << "the keyboard hook is still in";
    }

    // The user goes on moving the pointer for `span` of simulated time.
    void keep_moving(std::chrono::milliseconds span) {
        // Steps of 200 ms, each followed by a move to a new x (400, 402, ...), so the mouse hook
        // has fresh input that shows whether it answers.
        for (auto t = 0ms; t < span; t += 200ms) {
            ASSERT_TRUE(desk.advance_time(200ms));
            desk.move_pointer({static_cast<std::int32_t>(400 + t.count() / 100), 300});
        }
        ASSERT_TRUE(desk.settle());
    }

    std::vector<log::Record> warnings() const {
        std::vector<log::Record> out;
        for (const log::Record& r : capture.records()) {
            // Keeps the hooks' records at Warn or at any level ordered below it.
            if (r.target == "lattiro_win::hooks" && r.level <= log::Level::Warn) out.push_back(r);
        }
        return out;
    }

    log::Capture capture;
};

TEST_F(WatchTest, AHookTheSystemRemovedIsInstalledAgainWithinSeconds) {
    start();
    late_answer({300, 300});
    auto waited = 0ms;
    // Waits up to 5 s of simulated time, in 200 ms steps, for the watch to put the mouse hook
    // back.
    for (; waited < 5000ms && desk.hook_count() != 2; waited += 200ms)
        keep_moving(200ms);
    EXPECT_EQ(desk.hook_count(), 2u) << "both hooks back, the probe gone";
    EXPECT_LE(waited, 3000ms) << "within a few periods of the watch";
    const std::vector<log::Record> expected{
        {log::Level::Warn, "lattiro_win::hooks",
         "the system removed the low-level mouse hook, which answered too late; both low-level hooks are "
         "installed again"}};
    EXPECT_EQ(warnings(), expected);

    // After the reinstall the triggers are swallowed as before, and more moving does not repeat
    // the warning.
    dragged();
    EXPECT_FALSE(desk.press(Button::Right)) << "the trigger is swallowed again";
    EXPECT_FALSE(desk.key_down(vk_space));
    keep_moving(3000ms);
    EXPECT_EQ(warnings(), expected) << "said once";
}

TEST_F(WatchTest, AHookThatCouldNotBeInstalledIsTriedAgainBesideTheOneThatIsIn) {
    // The failure is meant for the mouse hook, so start expects only one hook in.
    desk.fail("SetWindowsHookExW", WinError::from_win32(error_not_enough_memory));  // the mouse hook
    start({}, 1);
    keep_moving(1500ms);
    EXPECT_EQ(desk.hook_count(), 2u);
    // Three calls: the keyboard hook, the failed mouse hook and one retry.
    EXPECT_EQ(desk.count("SetWindowsHookExW"), 3u) << "only the missing hook was installed again";
    EXPECT_EQ(desk.count("UnhookWindowsHookEx"), 0u) << "the keyboard hook stayed in";
    EXPECT_EQ(warnings().size(), 1u) << "the failure is told once";
    dragged();
    EXPECT_FALSE(desk.press(Button::Right)) << "the trigger is swallowed";
}

TEST_F(WatchTest, InputOnTheLockScreenOrAUacPromptIsNoRemoval) {
    start();
    // While the secure desktop is shown the hooks see no input; 25 steps of 200 ms give 5 s of it.
    desk.set_secure_desktop(true);
    for (int i = 0; i < 25; ++i) {
        ASSERT_TRUE(desk.advance_time(200ms));
        desk.move_pointer({100 + i, 100});
        desk.key_down('A');
        desk.key_up('A');
    }
    desk.set_secure_desktop(false);
    keep_moving(3000ms);
    EXPECT_TRUE(warnings().empty());
    EXPECT_EQ(desk.hook_count(), 2u) << "the probe went once it saw the hooks answer";
    // Four or more: the two hooks plus at least one probe pair, installed to test whether the
    // unseen input meant a removal.
    EXPECT_GE(desk.count("SetWindowsHookExW"), 4u) << "the unseen input was probed";
    dragged();
    EXPECT_FALSE(desk.press(Button::Right));
}

TEST_F(WatchTest, AButtonReleaseLostOnAnotherDesktopSwallowsNoLaterClick) {
    start();
    for (const Button button : {Button::Right, Button::Middle}) {
        const Window w = dragged();
        EXPECT_FALSE(desk.press(button));
        desk.end_move_size(w);
        // The release happens where the hooks cannot see it, so the input thread still counts the
        // button as held.
        desk.set_secure_desktop(true);
        desk.release(button);  // a UAC prompt came up: the hooks never see the release
        desk.set_secure_desktop(false);
        desk.clear_delivered();
        EXPECT_TRUE(desk.press(button)) << "the next click is the user's";
        EXPECT_TRUE(desk.release(button)) << "and so is its release";
        EXPECT_EQ(desk.delivered().size(), 2u);
    }
}

TEST_F(WatchTest, ASpaceReleaseLostOnAnotherDesktopSwallowsNoLaterKeyStroke) {
    desk.set_keyboard_delay(3);  // about a second before the first repeat
    start();
    const Window w = dragged();
    EXPECT_FALSE(desk.key_down(vk_space));
    desk.end_move_size(w);
    // Held on after the loop: the auto-repeat, first after the keyboard delay, still belongs to the press.
    ASSERT_TRUE(desk.advance_time(1000ms));
    EXPECT_FALSE(desk.key_down(vk_space));
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(desk.advance_time(400ms));
        EXPECT_FALSE(desk.key_down(vk_space));
    }
    desk.set_secure_desktop(true);
    desk.key_up(vk_space);
    desk.set_secure_desktop(false);
    // Three seconds without a repeat is past the 2 s gap for delay 3, so the held state is dropped
    // and the next press is new.
    ASSERT_TRUE(desk.advance_time(3000ms));
    desk.clear_delivered();
    EXPECT_TRUE(desk.key_down(vk_space)) << "a new key stroke";
    EXPECT_TRUE(desk.key_up(vk_space));
    EXPECT_EQ(desk.delivered().size(), 2u);
}

// "SystemParametersInfoW" SPI_GETKEYBOARDDELAY (0: about 250 ms to 3: about 1 s) and, while FilterKeys
// is on, the "FILTERKEYS structure"'s own repeat delay and rate: the gap that still counts as a repeat is
// twice the longest of them. Read at start and again on the watch's timer.
TEST_F(WatchTest, TheRepeatGapFollowsTheUsersKeyboardSettings) {
    struct Case {
        const char* what;
        std::uint32_t delay;
        FilterKeys filter;
        std::uint32_t gap;
    };
    // Delay 0 is about 250 ms, so 500; delay 3 is about 1 s, so 2000. With FilterKeys on, {...,
    // 20000, 500} gives 2*20000 = 40000 and {..., 300, 2000} gives 2*2000 = 4000; with it off the
    // keyboard delay alone counts.
    const Case cases[] = {
        {"shortest delay", 0, {}, 500},
        {"default delay", 1, {}, 1000},
        {"longest delay", 3, {}, 2000},
        {"FilterKeys off keeps the delay", 1, {0, 1000, 20000, 500, 0}, 1000},
        {"RepeatKeys' long delay", 1, {fkf_filterkeyson, 1000, 20000, 500, 0}, 40000},
        {"RepeatKeys' slow rate", 0, {fkf_filterkeyson, 0, 300, 2000, 0}, 4000},
    };
    desk.set_keyboard_delay(2);
    start();
    // Delay 2 is about 750 ms, so 2 * 750 = 1500.
    EXPECT_EQ(testing::repeat_gap_ms(), 1500u) << "read at start";
    for (const Case& c : cases) {
        desk.set_keyboard_delay(c.delay);
        desk.set_filter_keys(c.filter);
        // A second of simulated time lets the watch's timer read the settings again.
        ASSERT_TRUE(desk.advance_time(1000ms));
        ASSERT_TRUE(desk.settle());
        EXPECT_EQ(testing::repeat_gap_ms(), c.gap) << c.what;
    }
    // The failed read leaves the gap from the last case, 4000.
    desk.fail("SystemParametersInfoW", WinError::from_win32(error_access_denied), 0);
    ASSERT_TRUE(desk.advance_time(1000ms));
    ASSERT_TRUE(desk.settle());
    desk.clear_faults();
    EXPECT_EQ(testing::repeat_gap_ms(), 4000u) << "an unreadable setting keeps the gap";
}

TEST_F(WatchTest, WithRepeatKeysAHeldSpaceStaysOnePressThroughItsLongDelay) {
    // RepeatKeys with a 20 s delay gives a 40 s gap.
    desk.set_filter_keys({fkf_filterkeyson, 1000, 20000, 1000, 0});
    start();
    const Window w = dragged();
    EXPECT_FALSE(desk.key_down(vk_space));
    desk.end_move_size(w);
    desk.clear_delivered();
    ASSERT_TRUE(desk.advance_time(20000ms));
    // A repeat 20 s after the press is inside the 40 s gap, so it still counts as part of the
    // swallowed press.
    EXPECT_FALSE(desk.key_down(vk_space)) << "the first repeat, 20 s on, belongs to the swallowed press";
    ASSERT_TRUE(desk.advance_time(1000ms));
    EXPECT_FALSE(desk.key_down(vk_space));
    EXPECT_FALSE(desk.key_up(vk_space));
    EXPECT_TRUE(desk.delivered().empty());
}

// A keyboard-and-mouse sharing tool installed after lattiro keeps all input while the pointer is on the
// other computer ("LowLevelMouseProc": a hook that does not call CallNextHookEx stops the chain). Input
// that never reached the hooks is no sign that they are gone: no warning, and they are not installed
// again in front of the tool.
TEST_F(WatchTest, AnotherProgramsHookThatKeepsTheInputIsNoRemoval) {
    start();
    // The simulated tool's hook, ahead of lattiro's, keeps all input from here on.
    desk.set_swallowing_hooks(true);
    const Window w = dragged();
    for (int i = 0; i < 15; ++i) {
        keep_moving(1000ms);
        desk.key_down('A');
        desk.key_up('A');
    }
    EXPECT_TRUE(warnings().empty());
    EXPECT_TRUE(recorder.take().empty()) << "lattiro's hooks stay behind the tool's";
    desk.set_swallowing_hooks(false);
    keep_moving(3000ms);
    EXPECT_TRUE(warnings().empty());
    EXPECT_EQ(desk.hook_count(), 2u);
    // Once input flows again the same two hooks see it, with none installed anew.
    EXPECT_FALSE(recorder.take().empty()) << "the pointer is back: the hooks see it";
    desk.end_move_size(w);
}

// Ticks are 32 bits: with the keyboard idle for more than 24.8 days its last tick is more than half the
// range behind, and a signed difference would take it for the newer one.
TEST_F(WatchTest, ARemovalIsNoticedWhenOneDeviceIsIdleForWeeks) {
    start();
    // The keyboard's last input will be 25 days old, more than half of a 32-bit millisecond tick
    // range.
    desk.key_down('A');
    desk.key_up('A');
    ASSERT_TRUE(desk.advance_time(std::chrono::hours(24 * 25)));
    keep_moving(2000ms);
    // The mouse hook is removed; the watch must still notice, although the keyboard's tick is that
    // far behind.
    late_answer({300, 300});
    auto waited = 0ms;
    for (; waited < 5000ms && desk.hook_count() != 2; waited += 200ms)
        keep_moving(200ms);
    EXPECT_EQ(desk.hook_count(), 2u) << "the mouse hook is back";
    EXPECT_EQ(warnings().size(), 1u);
}

TEST_F(WatchTest, OneInputNoHookSawIsProbedOnce) {
    start();
    ASSERT_TRUE(desk.advance_time(1000ms));
    // A single key stroke that the hooks never see.
    desk.set_secure_desktop(true);
    desk.key_down('A');
    desk.key_up('A');
    desk.set_secure_desktop(false);
    // Forty more seconds pass with no input, and no further probe follows the first.
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(desk.advance_time(1000ms));
    ASSERT_TRUE(desk.settle());
    EXPECT_EQ(desk.count("SetWindowsHookExW"), 4u) << "the two hooks and one probe pair";
    EXPECT_EQ(desk.hook_count(), 2u);
    EXPECT_TRUE(warnings().empty());
}

}  // namespace
}  // namespace lattiro::win
