// The simulated desktop's own behaviour where tests of the program rely on it: hooks on their own
// threads, hook time-outs, faults, integrity, deferred batches, monitor handles, files and the registry.

#include "sim/desktop.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

namespace lattiro::sim {
namespace {

using namespace std::chrono_literals;
using namespace lattiro::win;

// Set by swallow_right_down from inside the hook, so a test can compare it with the id of the
// thread that installed the hook.
std::atomic<std::thread::id> hook_thread;
std::atomic<int> older_calls{0};
// Hook procedures are plain function pointers with no context argument, so newer_hook reaches the
// desktop through this global; it must be assigned before any hook that uses it can run.
Desktop* chain_desktop = nullptr;

std::intptr_t swallow_right_down(int, std::uintptr_t message, const MouseLL&) {
    hook_thread = std::this_thread::get_id();
    // Only the right-button press is swallowed (non-zero answer); the release and pointer moves
    // get 0 and pass on, which lets one test check both outcomes.
    return message == wm_rbuttondown ? 1 : 0;
}

std::intptr_t older_hook(int, std::uintptr_t, const MouseLL&) {
    // Answers 1, so whatever reaches this hook through the chain ends up swallowed.
    ++older_calls;
    return 1;
}

std::intptr_t newer_hook(int code, std::uintptr_t message, const MouseLL& data) {
    // Hands the event to the next hook in the chain and returns its answer unchanged, so this
    // hook's result is the older hook's result.
    return chain_desktop->CallNextHookEx(0, code, message, data);
}

// A thread that installs a hook and then runs a message loop until told to quit.
class LoopThread {
  public:
    // The thread sends back its desktop thread id through the promise only after the hook is
    // installed, so the constructor does not return before the hook exists. With pump false the
    // thread never enters a message loop and its hook can never answer.
    LoopThread(Desktop& desk, LowLevelMouseProc proc, bool pump = true) : desk_(desk) {
        std::promise<std::uint32_t> tid;
        // Captures by reference, so the promise, the mutex, the condition variable and stop_ must
        // outlive the thread; the constructor blocks on the promise and the destructor joins
        // before any of them go away.
        thread_ = std::thread([&, proc, pump] {
            EXPECT_TRUE(desk_.SetWindowsHookExW(wh_mouse_ll, proc, 0, 0).ok());
            tid.set_value(desk_.GetCurrentThreadId());
            // A non-pumping thread just blocks until the destructor sets stop_, leaving its hook
            // installed but unserviced.
            if (!pump) {
                std::unique_lock lock(m_);
                cv_.wait(lock, [&] { return stop_; });
                return;
            }
            Msg msg;
            // Runs until GetMessageW returns 0 (WM_QUIT) or a negative error; each call lets the
            // desktop run the hook on this thread.
            while (desk_.GetMessageW(msg, 0, 0, 0) > 0) {
            }
        });
        tid_ = tid.get_future().get();
        if (pump) {
            // Waits until the thread actually sits in GetMessageW, so input injected right after
            // construction finds a loop ready to run the hook.
            EXPECT_TRUE(desk_.wait_for_loop(tid_));
        }
    }
    // Both ways of stopping are used because the object does not remember which mode it was built
    // in: stop_ releases a non-pumping thread, and WM_QUIT ends a pumping one.
    ~LoopThread() {
        {
            std::lock_guard lock(m_);
            stop_ = true;
        }
        cv_.notify_all();
        (void)desk_.PostThreadMessageW(tid_, wm_quit, 0, 0);
        // Joining here keeps the thread from touching desk_ or the members after the object is
        // gone. Declaration order in a test decides the order in which threads stop.
        thread_.join();
    }
    std::thread::id id() const { return thread_.get_id(); }

  private:
    Desktop& desk_;
    std::thread thread_;
    std::uint32_t tid_ = 0;
    std::mutex m_;
    std::condition_variable cv_;
    bool stop_ = false;
};

TEST(SimHooks, AHookRunsOnItsOwnThreadAndTheInjectorSeesItsAnswer) {
    Desktop desk;
    LoopThread loop(desk, &swallow_right_down);
    // press reports false when a hook swallowed the event.
    EXPECT_FALSE(desk.press(Button::Right)) << "swallowed";
    EXPECT_EQ(hook_thread.load(), loop.id());
    EXPECT_TRUE(desk.release(Button::Right));
    // Only the release arrives: the swallowed press never reaches the delivered list.
    ASSERT_EQ(desk.delivered().size(), 1u);
    EXPECT_EQ(desk.delivered()[0].message, wm_rbuttonup);
    EXPECT_TRUE(desk.move_pointer({40, 50}));
    EXPECT_EQ(desk.cursor(), (Point{40, 50}));
}

TEST(SimHooks, AHookThatDoesNotAnswerInTimeIsSkippedAndRemoved) {
    Desktop desk;
    // The hook gets 50 ms to answer before the desktop gives up on it.
    desk.set_hook_timeout(50ms);
    LoopThread stuck(desk, &swallow_right_down, false);
    const auto started = std::chrono::steady_clock::now();
    // The press still reaches the system because the unanswered hook is skipped rather than
    // counted as swallowing.
    EXPECT_TRUE(desk.press(Button::Right)) << "passed on after the time-out";
    // Measured in real time, since this test does not switch to virtual time.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 50ms);
    EXPECT_EQ(desk.hook_count(), 0u);
    EXPECT_EQ(desk.timed_out_hooks(), 1u);
}

TEST(SimHooks, CallNextHookExRunsTheRestOfTheChainOnItsThread) {
    Desktop desk;
    // Assigned before either LoopThread starts, so newer_hook never sees a null desktop.
    chain_desktop = &desk;
    LoopThread older(desk, &older_hook);
    // Installed second, so newer runs first and older is reached only through its CallNextHookEx.
    LoopThread newer(desk, &newer_hook);
    EXPECT_FALSE(desk.press(Button::Middle)) << "the older hook's answer comes back through the newer one";
    EXPECT_EQ(older_calls.load(), 1);
}

TEST(SimTime, AThreadThatEndsCountsAsSettled) {
    Desktop desk;
    // Under virtual time, Sleep returns only when the test advances the clock.
    desk.use_virtual_time(true);
    // A one-shot timer: sleeps once, then its thread ends instead of sleeping again.
    std::thread timer([&] { desk.Sleep(100); });
    // Blocks until one thread sits in Sleep, so the clock is not advanced before the timer starts
    // waiting.
    ASSERT_TRUE(desk.wait_for_sleepers(1));
    EXPECT_TRUE(desk.advance_time(100ms));
    timer.join();

    // A thread that leaves its message loop without WM_QUIT and ends.
    std::promise<std::uint32_t> tid;
    std::thread looper([&] {
        tid.set_value(desk.GetCurrentThreadId());
        Msg msg;
        (void)desk.GetMessageW(msg, 0, 0, 0);
    });
    const std::uint32_t looper_tid = tid.get_future().get();
    ASSERT_TRUE(desk.wait_for_loop(looper_tid));
    // Any message other than WM_QUIT makes GetMessageW return positive; the thread then falls off
    // its end without finishing a loop.
    ASSERT_TRUE(desk.PostThreadMessageW(looper_tid, wm_user, 0, 0).ok());
    looper.join();
    // settle succeeding shows that neither ended thread is still counted as busy.
    EXPECT_TRUE(desk.settle(1s));
}

TEST(SimFaults, FaultsFailTheChosenCallsOnly) {
    Desktop desk;
    ApiScope scope(desk);
    const Window a = desk.add_window({});
    const Window b = desk.add_window({});
    const WinError denied = WinError::from_win32(error_access_denied);

    desk.fail("GetWindowRect", denied);
    // Without a count or window, a fault fails the next matching call only.
    EXPECT_EQ(desk.GetWindowRect(a.value).error(), denied);
    EXPECT_TRUE(desk.GetWindowRect(a.value).ok()) << "once";

    // The count 2 and window b restrict the fault to the next two GetWindowRect calls about b;
    // calls about a do not use it up.
    desk.fail("GetWindowRect", denied, 2, b);
    EXPECT_TRUE(desk.GetWindowRect(a.value).ok()) << "only for b";
    EXPECT_FALSE(desk.GetWindowRect(b.value).ok());
    EXPECT_FALSE(desk.GetWindowRect(b.value).ok());
    EXPECT_TRUE(desk.GetWindowRect(b.value).ok());

    // fail_always keeps failing every matching call until clear_faults removes it.
    desk.fail_always("IsWindow", denied);
    EXPECT_FALSE(desk.IsWindow(a.value));
    EXPECT_FALSE(desk.IsWindow(a.value));
    desk.clear_faults();
    EXPECT_TRUE(desk.IsWindow(a.value));

    int ran_before = -1;
    // Resets the call counts so the count for IsZoomed starts from zero here.
    desk.clear_calls();
    // The hook fires on the second IsZoomed call; it reads the count, which already includes that
    // call.
    desk.on_call("IsZoomed", 2, [&] { ran_before = static_cast<int>(desk.count("IsZoomed")); });
    desk.IsZoomed(a.value);
    EXPECT_EQ(ran_before, -1);
    desk.IsZoomed(a.value);
    EXPECT_EQ(ran_before, 2) << "runs once the second call has been counted, before it answers";
}

TEST(SimWindows, AHigherIntegrityRefusesTheProgramButNotItsPeers) {
    Desktop desk;
    ProcessSpec elevated;
    elevated.integrity = Integrity::High;
    // A process running at High integrity; the program itself runs in its own, lower-integrity
    // process.
    const std::uint32_t admin = desk.add_process(elevated);
    WindowSpec spec;
    spec.process = admin;
    const Window w = desk.add_window(spec);

    // Calls that change a higher-integrity process's window fail with access denied.
    EXPECT_EQ(desk.SetWindowPos(w.value, 0, 0, 0, 10, 10, swp_nozorder).error(),
              WinError::from_win32(error_access_denied));
    EXPECT_EQ(desk.SetWindowLongPtrW(w.value, gwl_exstyle, 0).error(),
              WinError::from_win32(error_access_denied));
    // ShowWindow reports no error here, so the only sign of the refusal is that the window stays
    // unmaximized.
    desk.ShowWindow(w.value, sw_showmaximized);
    EXPECT_FALSE(desk.info(w)->maximized);
    // Opening the process for limited query is still allowed across integrity levels.
    EXPECT_TRUE(desk.OpenProcess(process_query_limited_information, false, admin).ok());

    // While as_admin lives, calls come from another High-integrity process, a peer of the window's
    // owner, so the same SetWindowPos succeeds.
    Desktop::ProcessScope as_admin(desk, desk.add_process(elevated));
    EXPECT_TRUE(desk.SetWindowPos(w.value, 0, 0, 0, 10, 10, swp_nozorder).ok());
}

// "OpenProcessToken function", "GetTokenInformation function": the token of a process of the same user
// opens, elevated or not; TokenIntegrityLevel answers a TOKEN_MANDATORY_LABEL with the level's SID
// (S-1-16-RID) behind it, and the size it needs when the buffer is too small.
TEST(SimProcesses, TokensTellTheIntegrityLevel) {
    Desktop desk;
    ProcessSpec elevated;
    elevated.integrity = Integrity::High;
    // The process handle the token is opened from.
    const Handle admin = *desk.OpenProcess(process_query_limited_information, false, desk.add_process(elevated));

    std::uint32_t needed = 0;
    const Handle token = *desk.OpenProcessToken(admin, token_query);
    // A null buffer of size 0 is the usual size probe: the call fails with insufficient buffer and
    // writes the size it needs into needed.
    EXPECT_EQ(desk.GetTokenInformation(token, token_integrity_level, nullptr, 0, needed).error(),
              WinError::from_win32(error_insufficient_buffer));
    // The needed size exceeds the struct alone because the SID bytes follow it in the same buffer.
    ASSERT_GT(needed, sizeof(TokenMandatoryLabel));
    std::vector<std::uint8_t> buffer(needed);
    ASSERT_TRUE(desk.GetTokenInformation(token, token_integrity_level, buffer.data(), needed, needed));
    TokenMandatoryLabel label;
    // Copied out rather than cast, since the byte buffer carries no alignment for the struct.
    std::memcpy(&label, buffer.data(), sizeof label);
    EXPECT_EQ(label.attributes, se_group_integrity);
    // The sid pointer points into the caller's buffer, behind the label.
    ASSERT_GE(label.sid, buffer.data());
    EXPECT_EQ(label.sid[0], 1) << "revision";
    EXPECT_EQ(label.sid[1], 1) << "one sub-authority";
    // A SID is laid out as a revision byte, a sub-authority count byte, a six-byte big-endian
    // authority (bytes 2 to 7) and then 32-bit sub-authorities; the label authority is 16, in byte
    // 7.
    EXPECT_EQ(label.sid[7], 16) << "SECURITY_MANDATORY_LABEL_AUTHORITY";
    std::uint32_t rid = 0;
    // The one sub-authority, the RID, starts at byte 8.
    std::memcpy(&rid, label.sid + 8, sizeof rid);
    EXPECT_EQ(rid, security_mandatory_high_rid);
    // The token handle is passed as a process handle on purpose and must be refused.
    EXPECT_FALSE(desk.QueryFullProcessImageNameW(token, 0, nullptr, needed)) << "a token is no process";
    EXPECT_TRUE(desk.CloseHandle(token));

    // Without TOKEN_QUERY the level is not read; the pseudo-handle opens the caller's own token.
    const Handle no_query = *desk.OpenProcessToken(admin, 0);
    EXPECT_EQ(desk.GetTokenInformation(no_query, token_integrity_level, buffer.data(), needed, needed).error(),
              WinError::from_win32(error_access_denied));
    // GetCurrentProcess is the pseudo-handle for the calling process; its token reports the
    // program's Medium level.
    const Handle own = *desk.OpenProcessToken(desk.GetCurrentProcess(), token_query);
    ASSERT_TRUE(desk.GetTokenInformation(own, token_integrity_level, buffer.data(), needed, needed));
    std::memcpy(&label, buffer.data(), sizeof label);
    std::memcpy(&rid, label.sid + 8, sizeof rid);
    EXPECT_EQ(rid, security_mandatory_medium_rid);

    // Another account's process (a service at System level) or another session keeps its token closed.
    ProcessSpec service;
    service.integrity = Integrity::System;
    ProcessSpec other_user;
    other_user.session = 2;
    // Both specs are refused: one differs in integrity, the other only in session.
    for (const ProcessSpec& spec : {service, other_user}) {
        const Handle process = *desk.OpenProcess(process_query_limited_information, false, desk.add_process(spec));
        EXPECT_EQ(desk.OpenProcessToken(process, token_query).error(), WinError::from_win32(error_access_denied));
    }
}

TEST(SimWindows, MinimumSizesAndBatchesBehaveLikeTheSystem) {
    Desktop desk;
    WindowSpec spec;
    spec.min_frame = {900, 400};
    const Window w = desk.add_window(spec);
    ASSERT_TRUE(desk.SetWindowPos(w.value, 0, 10, 20, 100, 100, swp_nozorder));
    // Rect is x, y, width, height. The 100 by 100 request is raised to the 900 by 400 minimum
    // frame, plus 7 pixels of border on the left, right and bottom (no border on top): 900+14 =
    // 914 wide, 400+7 = 407 high.
    EXPECT_EQ(desk.rect(w), (Rect{10, 20, 914, 407})) << "the minimum frame plus the borders";

    const Hdwp first = *desk.BeginDeferWindowPos(1);
    // Each DeferWindowPos returns the handle to use next, and the handle passed in stops being
    // valid.
    const Hdwp second = *desk.DeferWindowPos(first, w.value, 0, 0, 0, 1000, 500, swp_nozorder);
    EXPECT_NE(first, second);
    EXPECT_EQ(desk.EndDeferWindowPos(first).error(), WinError::from_win32(error_invalid_handle))
        << "a handle the batch moved away from is dead";
    // 0x7777 names no window; the entry is rejected and the batch stays as it was.
    EXPECT_EQ(desk.DeferWindowPos(second, 0x7777, 0, 0, 0, 1, 1, 0).error(),
              WinError::from_win32(error_invalid_window_handle));
    ASSERT_TRUE(desk.EndDeferWindowPos(second)) << "a failed entry leaves the batch usable";
    // With no minimum reached, the 1000 by 500 request is applied as asked.
    EXPECT_EQ(desk.rect(w), (Rect{0, 0, 1000, 500}));
    // batches records each ended batch as the list of windows it moved.
    EXPECT_EQ(desk.batches(), (std::vector<std::vector<Window>>{{w}}));
}

TEST(SimWindows, ThePlacementIsInWorkspaceCoordinates) {
    MonitorSpec top_taskbar;
    top_taskbar.work = {0, 40, 1920, 1040};
    Desktop desk({top_taskbar});
    WindowSpec spec;
    spec.frame = {100, 100, 800, 600};
    const Window w = desk.add_window(spec);
    WindowPlacement placement;
    ASSERT_TRUE(desk.GetWindowPlacement(w.value, placement));
    // WinRect is left, top, right, bottom. Frame 100,100 800x600 gives the rectangle x 93, width
    // 814, height 607; against a work area starting 40 down, top is 100-40 = 60, right 93+814 =
    // 907, bottom 60+607 = 667.
    EXPECT_EQ(placement.normal_position, (WinRect{93, 60, 907, 667})) << "relative to the work area";
    spec.ex_style = ws_ex_toolwindow;
    ASSERT_TRUE(desk.GetWindowPlacement(desk.add_window(spec).value, placement));
    // The same frame measured from the screen origin: top 100, bottom 100+607 = 707.
    EXPECT_EQ(placement.normal_position, (WinRect{93, 100, 907, 707})) << "tool windows use the screen's";
}

TEST(SimWindows, AMaximizedWindowOverhangsEveryEdgeAndShowsTheWorkArea) {
    MonitorSpec top_taskbar;
    top_taskbar.work = {0, 40, 1920, 1040};
    Desktop desk({top_taskbar});
    WindowSpec spec;
    spec.maximized = true;
    const Window w = desk.add_window(spec);
    // Frame equals the work area 0,40 1920x1040; 7 pixels beyond every edge gives x -7, y 33,
    // width 1920+14 = 1934, height 1040+14 = 1054.
    EXPECT_EQ(desk.rect(w), (Rect{-7, 33, 1934, 1054})) << "the resize border beyond each edge, the top too";
    EXPECT_EQ(desk.frame(w), top_taskbar.work);
    desk.restore(w);
    // No frame is given, so the window restores to a default frame 100,100 800x600, which gives
    // 93,100 814x607.
    EXPECT_EQ(desk.rect(w), (Rect{93, 100, 814, 607})) << "restored: no border above the caption";
}

TEST(SimWindows, DraggingAMaximizedCaptionRestoresTheWindowUnderThePointer) {
    Desktop desk;
    WindowSpec spec;
    spec.frame = {100, 100, 800, 600};
    spec.maximized = true;
    const Window w = desk.add_window(spec);
    // Starting the move at 960,10 puts the grip on the maximized window's caption.
    ASSERT_TRUE(desk.move_pointer({960, 10}));
    desk.begin_move_size(w);
    ASSERT_TRUE(desk.move_pointer({970, 30}));
    const auto info = desk.info(w);
    EXPECT_FALSE(info->maximized) << "restored at the first move, as Windows does";
    // The grip stays at half the caption's width and 10 pixels below the frame's top.
    EXPECT_EQ(info->frame, (Rect{570, 20, 800, 600}));
}

// "WM_SYSCOMMAND" (SC_MOVE): Esc during the move loop puts the window back where the loop began, and
// the loop ends ("EVENT_SYSTEM_MOVESIZEEND" follows as for a drop).
TEST(SimWindows, EscEndsTheMoveLoopWithTheWindowWhereItWas) {
    // Runs once for a normal window and once for a maximized one; in the maximized case the first
    // move restores it, so it must become maximized again on Esc.
    for (const bool maximized : {false, true}) {
        Desktop desk;
        WindowSpec spec;
        spec.frame = {100, 100, 800, 600};
        spec.maximized = maximized;
        const Window w = desk.add_window(spec);
        const auto before = desk.info(w);
        ASSERT_TRUE(desk.move_pointer({500, 110}));
        desk.begin_move_size(w);
        ASSERT_TRUE(desk.move_pointer({900, 400}));
        // Confirms the drag did move the window, so the later equality shows Esc restoring it
        // rather than nothing happening.
        ASSERT_NE(desk.info(w)->frame, before->frame) << maximized;
        EXPECT_TRUE(desk.key_down(win::vk_escape)) << "the loop reads it: it reaches the system";
        desk.key_up(win::vk_escape);
        const auto after = desk.info(w);
        EXPECT_EQ(after->frame, before->frame) << maximized;
        EXPECT_EQ(after->maximized, maximized);
        // After the loop ends, pointer moves must no longer carry the window.
        ASSERT_TRUE(desk.move_pointer({1000, 500}));
        EXPECT_EQ(desk.info(w)->frame, before->frame) << "the loop is over: the pointer moves alone";
        if (maximized) {
            desk.restore(w);
            EXPECT_EQ(desk.frame(w), (Rect{100, 100, 800, 600})) << "its restored place is kept";
        }
    }
}

// "SystemParametersInfoW": SPI_GETKEYBOARDDELAY gives 0 to 3; SPI_GETFILTERKEYS the FILTERKEYS fields
// ("FILTERKEYS structure"), off by default with Windows' default times.
TEST(SimInput, KeyboardSettingsReadBackAsSet) {
    Desktop desk;
    // Starts at 9, outside 0 to 3, so the check shows the call wrote the value.
    std::uint32_t delay = 9;
    ASSERT_TRUE(desk.SystemParametersInfoW(spi_getkeyboarddelay, delay));
    EXPECT_EQ(delay, 1u);
    FilterKeys keys;
    ASSERT_TRUE(desk.SystemParametersInfoW(spi_getfilterkeys, keys));
    EXPECT_EQ(keys.flags & fkf_filterkeyson, 0u);
    EXPECT_EQ(keys.delay_ms, 1000u);

    desk.set_keyboard_delay(7);
    ASSERT_TRUE(desk.SystemParametersInfoW(spi_getkeyboarddelay, delay));
    // 7 is clamped to the top of the 0 to 3 range.
    EXPECT_EQ(delay, 3u) << "the setting goes no further than 3";
    // The third value is the one read back as delay_ms.
    desk.set_filter_keys({fkf_filterkeyson, 500, 20000, 2000, 0});
    ASSERT_TRUE(desk.SystemParametersInfoW(spi_getfilterkeys, keys));
    EXPECT_EQ(keys.delay_ms, 20000u);
    // Passing a plain integer where the FILTERKEYS struct belongs is rejected as an invalid
    // parameter.
    EXPECT_EQ(desk.SystemParametersInfoW(spi_getfilterkeys, delay).error(),
              WinError::from_win32(error_invalid_parameter));
}

// Global so a plain hook procedure can count; reset at the start of the test because it outlives
// each test.
std::atomic<int> behind_calls{0};
// Answers 0, so it never swallows and only counts what reaches it.
std::intptr_t count_behind(int, std::uintptr_t, const MouseLL&) {
    ++behind_calls;
    return 0;
}

// "LowLevelMouseProc": a hook that does not call CallNextHookEx keeps the input from every later hook
// and from the system.
TEST(SimInput, AnotherProgramsSwallowingHookKeepsInputFromEarlierHooks) {
    Desktop desk;
    desk.use_virtual_time(true);
    // Moves the virtual clock off zero so the last-input time read later has a distinct value.
    ASSERT_TRUE(desk.advance_time(1000ms));
    behind_calls = 0;
    ASSERT_TRUE(desk.SetWindowsHookExW(wh_mouse_ll, &count_behind, 0, 0));
    // Stands in for another program's hook that runs before this one and does not pass input on.
    desk.set_swallowing_hooks(true);
    EXPECT_FALSE(desk.move_pointer({10, 10}));
    EXPECT_EQ(behind_calls, 0);
    EXPECT_EQ(desk.cursor(), (Point{0, 0}));
    // The swallowed move still updates the last-input time to the current virtual 1000 ms.
    EXPECT_EQ(desk.GetLastInputInfo().value(), 1000u) << "the session still counts it";
    desk.set_swallowing_hooks(false);
    EXPECT_TRUE(desk.move_pointer({10, 10}));
    EXPECT_EQ(behind_calls, 1);
}

TEST(SimWindows, AHungThreadHoldsTheCallsThatWaitForIt) {
    Desktop desk;
    desk.use_virtual_time(true);
    const Window w = desk.add_window({});
    // The window's thread stops answering; calls that wait for it block until hang(w, false).
    desk.hang(w);
    // Not reported right away: the hang is reported only after enough virtual time passes, which
    // advance_time(5s) supplies below.
    EXPECT_FALSE(desk.IsHungAppWindow(w.value)) << "not yet reported";
    EXPECT_EQ(desk.SendMessageTimeoutW(w.value, wm_null, 0, 0, smto_abortifhung, 50).error(),
              WinError::from_win32(error_timeout));

    std::atomic<bool> moved{false};
    std::thread mover([&] {
        EXPECT_TRUE(desk.SetWindowPos(w.value, 0, 0, 0, 300, 200, swp_nozorder | swp_noactivate));
        moved = true;
    });
    // Real sleep that gives the mover time to reach SetWindowPos and block; it does not advance
    // virtual time.
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(moved) << "SetWindowPos waits for the window's thread";
    desk.advance_time(5s);
    EXPECT_TRUE(desk.IsHungAppWindow(w.value));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(desk.SendMessageTimeoutW(w.value, wm_null, 0, 0, smto_abortifhung, 5000));
    // Once reported, SMTO_ABORTIFHUNG returns at once instead of waiting out its 5000 ms.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s) << "a reported hang answers at once";
    desk.hang(w, false);
    // Releasing the hang lets the held SetWindowPos finish, so the join cannot block forever.
    mover.join();
    EXPECT_EQ(desk.rect(w), (Rect{0, 0, 300, 200}));
    EXPECT_TRUE(desk.SendMessageTimeoutW(w.value, wm_null, 0, 0, smto_abortifhung, 50));
}

// Each call that Windows makes wait for the window's thread is held until it answers, then applied.
TEST(SimWindows, EveryCallThatSendsToAHungWindowWaitsForIt) {
    // Each case pairs a call that sends to the window with a check of whether its effect is
    // visible; captureless lambdas convert to these function pointers.
    struct Case {
        const char* name;
        void (*call)(Desktop& desk, Window w);
        bool (*applied)(const WindowInfo& info);
    };
    const Case cases[] = {
        {"SetWindowPos",
         [](Desktop& desk, Window w) {
             EXPECT_TRUE(desk.SetWindowPos(w.value, 0, 10, 20, 300, 200, swp_nozorder | swp_noactivate));
         },
         [](const WindowInfo& info) {
             return info.rect == Rect{10, 20, 300, 200};
         }},
        {"ShowWindow", [](Desktop& desk, Window w) { desk.ShowWindow(w.value, sw_showmaximized); },
         [](const WindowInfo& info) { return info.maximized; }},
        {"EndDeferWindowPos",
         [](Desktop& desk, Window w) {
             const Hdwp batch = desk.BeginDeferWindowPos(1).value();
             const Hdwp next =
                 desk.DeferWindowPos(batch, w.value, 0, 10, 20, 300, 200, swp_nozorder | swp_noactivate)
                     .value();
             EXPECT_TRUE(desk.EndDeferWindowPos(next));
         },
         [](const WindowInfo& info) {
             return info.rect == Rect{10, 20, 300, 200};
         }},
    };
    for (const Case& c : cases) {
        // Labels failures with the case name, since all cases run the same assertions.
        SCOPED_TRACE(c.name);
        Desktop desk;
        const Window w = desk.add_window({});
        desk.hang(w);
        std::atomic<bool> returned{false};
        std::thread caller([&] {
            c.call(desk, w);
            returned = true;
        });
        // Gives the caller time to reach and block in the call; a call that did not wait would
        // have set returned by now.
        std::this_thread::sleep_for(100ms);
        EXPECT_FALSE(returned) << "returned while the window's thread was hung";
        // The effect must not be applied while the call is held.
        EXPECT_FALSE(c.applied(*desk.info(w)));
        desk.hang(w, false);
        caller.join();
        EXPECT_TRUE(c.applied(*desk.info(w)));
    }
}

TEST(SimWindows, AnAwareWindowRescalesOnAMonitorOfAnotherDpi) {
    MonitorSpec left;
    MonitorSpec right;
    right.device = u"\\\\.\\DISPLAY2";
    right.area = {1920, 0, 2880, 1620};
    right.work = {1920, 0, 2880, 1580};
    right.dpi = 144;
    Desktop desk({left, right});
    WindowSpec spec;
    spec.per_monitor_aware = true;
    const Window aware = desk.add_window(spec);
    spec.per_monitor_aware = false;
    const Window unaware = desk.add_window(spec);
    EXPECT_EQ(desk.GetDpiForWindow(aware.value), 96u);

    for (const Window w : {aware, unaware})
        ASSERT_TRUE(desk.SetWindowPos(w.value, 0, 2000, 100, 814, 607, swp_nozorder | swp_noactivate));
    // Aware windows take the new DPI: 814x607 times 144/96 = 1.5 gives 1221 by 910.5, rounded to
    // 911.
    EXPECT_EQ(desk.rect(aware), (Rect{2000, 100, 1221, 911})) << "the suggested rectangle, 1.5 times";
    // The border grows to 11 pixels (7 times 1.5 = 10.5, rounded): x 2000+11 = 2011, width 1221-22
    // = 1199, height 911-11 = 900.
    EXPECT_EQ(desk.frame(aware), (Rect{2011, 100, 1199, 900})) << "borders of 144 DPI";
    EXPECT_EQ(desk.GetDpiForWindow(aware.value), 144u);
    // The unaware window keeps the size it was given.
    EXPECT_EQ(desk.rect(unaware), (Rect{2000, 100, 814, 607}));
    EXPECT_EQ(desk.GetDpiForWindow(unaware.value), 96u);

    desk.set_dpi(desk.monitors()[1], 192);
    // From 144 to 192 DPI is a factor of 4/3: 1221 to 1628 and 911 to about 1214.7, rounded to
    // 1215.
    EXPECT_EQ(desk.rect(aware), (Rect{2000, 100, 1628, 1215})) << "a scale change rescales it too";
}

// A display has its handle only while it is part of the desktop: one that drops out and comes back
// (DisplayPort across sleep) is a new monitor to every caller.
TEST(SimMonitors, AMonitorBackOnTheDesktopTakesANewHandle) {
    MonitorSpec right;
    right.device = u"\\\\.\\DISPLAY2";
    right.area = {1920, 0, 1920, 1080};
    right.work = {1920, 0, 1920, 1040};
    Desktop desk({MonitorSpec{}, right});
    const HMonitor old = desk.monitors()[1];
    desk.remove_monitor(old);
    // Added again with the identical spec; it still gets a handle of its own.
    const HMonitor back = desk.add_monitor(right);
    EXPECT_NE(back, old);
    EXPECT_NE(back, desk.monitors()[0]);
    // 2000,500 lies inside the re-added display, so the lookup returns the new handle.
    EXPECT_EQ(desk.MonitorFromPoint({2000, 500}, monitor_defaulttonearest), back);
    MonitorInfo info;
    // cb_size must be set before GetMonitorInfoW, as in the Win32 API.
    info.cb_size = sizeof(MonitorInfo);
    const Status stale = desk.GetMonitorInfoW(old, info);
    ASSERT_FALSE(stale);
    EXPECT_EQ(stale.error(), WinError::from_win32(1461));  // ERROR_INVALID_MONITOR_HANDLE
    EXPECT_TRUE(desk.GetMonitorInfoW(back, info));
}

TEST(SimKernel, GetLastErrorTellsWhyACallFailed) {
    Desktop desk;
    Msg msg;
    // 0x1234 is no window, so GetMessageW returns -1 and sets the last error.
    EXPECT_EQ(desk.GetMessageW(msg, 0x1234, 0, 0), -1);
    EXPECT_EQ(desk.GetLastError(), error_invalid_window_handle);
    desk.fail("GetMessageW", WinError::from_win32(error_not_enough_memory));
    // A fault set with fail also becomes the last error of the call it failed.
    EXPECT_EQ(desk.GetMessageW(msg, 0, 0, 0), -1);
    EXPECT_EQ(desk.GetLastError(), error_not_enough_memory);
}

class SimFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        // The folder name includes the process id and test name, so concurrent runs and different
        // tests do not share a folder.
        root = std::filesystem::temp_directory_path() /
               ("lattiro-sim-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears anything left by an earlier run that ended before TearDown.
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        // Paths on drive C inside the desktop map to files under root.
        desk.map_drive('C', root.string());
    }
    void TearDown() override { std::filesystem::remove_all(root); }
    Desktop desk;
    std::filesystem::path root;
};

TEST_F(SimFiles, DrivePathsReachTheMappedFolder) {
    ASSERT_TRUE(desk.CreateDirectoryW(u"C:\\Users"));
    const auto file = desk.CreateFileW(u"C:\\Users\\a.txt", generic_write, 0, create_always, 0);
    ASSERT_TRUE(file.ok());
    EXPECT_EQ(*desk.WriteFile(*file, "hello", 5), 5u);
    ASSERT_TRUE(desk.CloseHandle(*file));
    // The destination uses a lowercase drive letter and forward slashes and still reaches the same
    // folder.
    ASSERT_TRUE(desk.MoveFileExW(u"C:\\Users\\a.txt", u"c:/Users/b.txt", movefile_replace_existing));
    std::ifstream in(root / "Users" / "b.txt");
    std::string text;
    in >> text;
    EXPECT_EQ(text, "hello");
    EXPECT_EQ(*desk.GetFileAttributesW(u"C:\\Users"), file_attribute_directory);

    const auto reader =
        desk.CreateFileW(u"C:\\Users\\b.txt", generic_read, file_share_read, open_existing, 0);
    ASSERT_TRUE(reader.ok());
    char buffer[16] = {};
    EXPECT_EQ(*desk.ReadFile(*reader, buffer, sizeof buffer), 5u);
    // A read at end of file succeeds with 0 bytes.
    EXPECT_EQ(*desk.ReadFile(*reader, buffer, sizeof buffer), 0u) << "end of file";
    // A handle opened only for reading refuses writes.
    EXPECT_EQ(desk.WriteFile(*reader, "x", 1).error(), WinError::from_win32(error_access_denied));
    EXPECT_EQ(*desk.GetFileSizeEx(*reader), 5);
}

TEST_F(SimFiles, ErrorsCarryTheWindowsCodes) {
    ASSERT_TRUE(desk.CreateDirectoryW(u"C:\\dir"));
    std::ofstream(root / "dir" / "existing.txt") << "x";
    struct Case {
        const char* what;
        WinError got;
        std::uint32_t code;
    };
    // Every call runs once, in order, while the array is built; the loop only checks the stored
    // errors.
    const Case cases[] = {
        {"missing file", desk.GetFileAttributesW(u"C:\\dir\\none.txt").error(), error_file_not_found},
        {"missing folder", desk.GetFileAttributesW(u"C:\\none\\none.txt").error(), error_path_not_found},
        {"unmapped drive", desk.GetFileAttributesW(u"D:\\x").error(), error_path_not_found},
        {"folder exists", desk.CreateDirectoryW(u"C:\\dir").error(), error_already_exists},
        {"parent missing", desk.CreateDirectoryW(u"C:\\a\\b").error(), error_path_not_found},
        {"folder as a file", desk.CreateFileW(u"C:\\dir", generic_read, 0, open_existing, 0).error(),
         error_access_denied},
        {"create new over a file",
         desk.CreateFileW(u"C:\\dir\\existing.txt", generic_write, 0, create_new, 0).error(),
         error_file_exists},
        {"rename without replace",
         desk.MoveFileExW(u"C:\\dir\\existing.txt", u"C:\\dir\\existing.txt", 0).error(),
         error_already_exists},
        {"rename onto a folder",
         desk.MoveFileExW(u"C:\\dir\\existing.txt", u"C:\\dir", movefile_replace_existing).error(),
         error_access_denied},
        {"delete a folder", desk.DeleteFileW(u"C:\\dir").error(), error_access_denied},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, WinError::from_win32(c.code)) << c.what;
}

TEST(SimRegistry, AccessRightsAndSizesFollowTheRegistry) {
    Desktop desk;
    const auto writer = desk.RegCreateKeyExW(hkey_current_user, u"Software\\Test", 0, key_set_value);
    ASSERT_TRUE(writer.ok());
    const char16_t text[] = u"value";
    // sizeof text counts the terminating zero: 6 UTF-16 units, 12 bytes.
    ASSERT_TRUE(desk.RegSetValueExW(*writer, u"Name", reg_sz, text, sizeof text));
    std::uint32_t type = 0;
    std::uint32_t size = 64;
    char buffer[64];
    // A key opened with only KEY_SET_VALUE cannot be read.
    EXPECT_EQ(desk.RegQueryValueExW(*writer, u"Name", type, buffer, size).error(),
              WinError::from_win32(error_access_denied));

    const auto reader = desk.RegOpenKeyExW(hkey_current_user, u"software\\TEST", 0, key_read);
    ASSERT_TRUE(reader.ok()) << "key paths ignore case";
    size = 4;
    // A 4-byte buffer is too small for the 12-byte string; the call fails and reports the size
    // needed in size.
    EXPECT_EQ(desk.RegQueryValueExW(*reader, u"NAME", type, buffer, size).error(), WinError::from_win32(234));
    EXPECT_EQ(size, sizeof text);
    // Restores the full buffer size, since the previous call overwrote size.
    size = sizeof buffer;
    ASSERT_TRUE(desk.RegQueryValueExW(*reader, u"name", type, buffer, size));
    EXPECT_EQ(type, reg_sz);
    EXPECT_EQ(desk.registry_string(u"Software\\Test", u"Name"), u"value");
    // Deleting a value that does not exist fails with file not found.
    EXPECT_EQ(desk.RegDeleteValueW(*writer, u"Other").error(), WinError::from_win32(error_file_not_found));
    EXPECT_EQ(desk.RegOpenKeyExW(hkey_current_user, u"Software\\Missing", 0, key_read).error(),
              WinError::from_win32(error_file_not_found));
    EXPECT_TRUE(desk.RegCloseKey(*writer));
    // A closed key handle is no longer valid.
    EXPECT_EQ(desk.RegCloseKey(*writer).error(), WinError::from_win32(error_invalid_handle));
}

TEST(SimKernel, NamedMutexesLiveInTheirSession) {
    Desktop desk;
    const CreatedMutex first = desk.CreateMutexW(true, u"Local\\x");
    EXPECT_EQ(first.last_error, error_success);
    EXPECT_EQ(desk.CreateMutexW(true, u"x").last_error, error_already_exists) << "unprefixed is local";
    EXPECT_EQ(desk.CreateMutexW(true, u"Local\\X").last_error, error_success) << "names are case-sensitive";
    ProcessSpec other;
    other.session = 2;
    {
        Desktop::ProcessScope scope(desk, desk.add_process(other));
        // The same local name in session 2 is a different mutex.
        EXPECT_EQ(desk.CreateMutexW(true, u"Local\\x").last_error, error_success);
        EXPECT_EQ(desk.CreateMutexW(true, u"Global\\g").last_error, error_success);
    }
    EXPECT_EQ(desk.CreateMutexW(true, u"Global\\g").last_error, error_already_exists);
}

}  // namespace
}  // namespace lattiro::sim
