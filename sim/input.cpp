// Input of the simulated desktop: message queues, hooks, window events, hotkeys, the virtual clock, and
// the controls that act as the user's hands and as the shell.

#include <algorithm>
#include <initializer_list>
#include <type_traits>

#include "sim/desktop.hpp"
#include "sim/state.hpp"

namespace lattiro::sim {

using namespace lattiro::win;

namespace {

// Points at the chain whose hook is running on this thread, so that CallNextHookEx can continue
// from the next hook. It is saved and restored around each call so nested chains unwind correctly.
thread_local HookChain* current_chain = nullptr;

constexpr std::uint32_t vk_lwin = 0x5B;
constexpr std::uint32_t vk_rwin = 0x5C;
// Set in the low-level keyboard flags while Alt is held.
constexpr std::uint32_t llkhf_altdown = 0x20;

// Modifier keys never fire hotkeys and never type text in key_input.
bool is_modifier(std::uint32_t vk) {
    switch (vk) {
        case vk_shift:
        case vk_control:
        case vk_menu:
        case vk_lshift:
        case vk_rshift:
        case vk_lcontrol:
        case vk_rcontrol:
        case vk_lmenu:
        case vk_rmenu:
        case vk_lwin:
        case vk_rwin:
            return true;
        default:
            return false;
    }
}

bool held(const std::set<std::uint32_t>& keys, std::initializer_list<std::uint32_t> any) {
    return std::any_of(any.begin(), any.end(), [&](std::uint32_t vk) { return keys.count(vk) != 0; });
}

// Folds generic and left/right keys into MOD_ bits. For example, {VK_LCONTROL, 'A'} gives
// mod_control.
std::uint32_t modifiers_of(const std::set<std::uint32_t>& keys) {
    std::uint32_t mods = 0;
    if (held(keys, {vk_menu, vk_lmenu, vk_rmenu})) mods |= mod_alt;
    if (held(keys, {vk_control, vk_lcontrol, vk_rcontrol})) mods |= mod_control;
    if (held(keys, {vk_shift, vk_lshift, vk_rshift})) mods |= mod_shift;
    if (held(keys, {vk_lwin, vk_rwin})) mods |= mod_win;
    return mods;
}

// Set for the right Alt and right Ctrl keys.
constexpr std::uint32_t llkhf_extended = 0x01;
// The left Ctrl that Windows sends ahead of AltGr carries this scan code, not the key's own 0x1D.
constexpr std::uint32_t fake_lcontrol_scan = 0x21D;

struct Held {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
};

// Turns the held-key set into the three flags that typed reads.
Held held_of(const std::set<std::uint32_t>& keys) {
    const std::uint32_t mods = modifiers_of(keys);
    return {(mods & mod_shift) != 0, (mods & mod_control) != 0, (mods & mod_alt) != 0};
}

// What a key types on a layout, as ToUnicodeEx translates it: Ctrl+Alt is AltGr on a layout that has
// it and types nothing on one that does not; Ctrl alone makes a letter its control character.
std::u16string typed(const KeyboardLayout& layout, std::uint32_t vk, Held held) {
    const auto key = std::find_if(layout.keys.begin(), layout.keys.end(),
                                  [&](const KeyboardLayout::Key& k) { return k.vk == vk; });
    // A key the layout lacks types nothing.
    if (key == layout.keys.end()) return {};
    if (held.ctrl && held.alt) {
        if (!layout.altgr) return {};
        return held.shift ? key->altgr_shifted : key->altgr;
    }
    if (held.ctrl) {
        // A Ctrl letter becomes its control character; for example, 'C' gives 3. Ctrl with a digit
        // types nothing.
        if (vk >= 'A' && vk <= 'Z') return std::u16string(1, static_cast<char16_t>(vk - 'A' + 1));
        return {};
    }
    return held.shift ? key->shifted : key->plain;
}

// Answers nullptr for an unknown layout handle, which makes MapVirtualKeyExW and ToUnicodeEx
// return 0.
const KeyboardLayout* layout_of(const Desktop::State& s, Hkl hkl) {
    for (const KeyboardLayout& layout : s.layouts) {
        if (layout.hkl == hkl) return &layout;
    }
    return nullptr;
}

// Only the first layout counts; key_input also types with the front layout.
bool altgr_active(const Desktop::State& s) {
    return !s.layouts.empty() && s.layouts.front().altgr;
}

// Set 1 scan codes of the letter and digit keys, which is all the layouts here have.
std::uint32_t scan_code_of(std::uint32_t vk) {
    struct Row {
        std::string_view keys;
        std::uint32_t first;
    };
    static constexpr Row rows[] = {
        {"1234567890", 0x02}, {"QWERTYUIOP", 0x10}, {"ASDFGHJKL", 0x1E}, {"ZXCVBNM", 0x2C}};
    for (const Row& row : rows) {
        // Codes above 0x7F are skipped before the char narrowing. For example, 'W' sits at index 1
        // of the second row, giving 0x11. Keys in no row give 0.
        const std::size_t at = vk < 0x80 ? row.keys.find(static_cast<char>(vk)) : std::string_view::npos;
        if (at != std::string_view::npos) return row.first + static_cast<std::uint32_t>(at);
    }
    return 0;
}

// Runs the low-level hook chain from `index` on, each hook on its own thread, and gives the answer
// of the first hook that was called (0: pass the input on).
template <class Data>
std::intptr_t run_chain(Desktop& desktop, Desktop::State& s, HookKind kind, const std::vector<LLHook>& hooks,
                        std::size_t index, int code, std::uintptr_t wparam, const Data& data) {
    for (; index < hooks.size(); ++index) {
        // The hook is copied, and the snapshot vector is captured by value, so the rest of the
        // chain stays fixed while hooks are added or removed.
        const LLHook hook = hooks[index];
        auto call = std::make_shared<PendingCall>();
        // Captures are by value, except the desktop, so a call that already started keeps valid
        // data even if this wait gives up on it.
        call->fn = [&desktop, kind, hooks, index, hook, code, wparam, data]() -> std::intptr_t {
            // The chain starts at index + 1, so a CallNextHookEx inside this hook continues with
            // the next hook.
            HookChain chain{&desktop, kind, hooks, index + 1};
            HookChain* previous = current_chain;
            current_chain = &chain;
            std::intptr_t result = 0;
            if constexpr (std::is_same_v<Data, MouseLL>) {
                result = hook.mouse(code, wparam, data);
            } else {
                result = hook.keyboard(code, wparam, data);
            }
            current_chain = previous;
            return result;
        };
        std::unique_lock lock(s.m);
        const bool installed = std::any_of(s.ll_hooks.begin(), s.ll_hooks.end(),
                                           [&](const LLHook& h) { return h.handle == hook.handle; });
        // A hook removed since the snapshot is skipped.
        if (!installed) continue;
        // A swallowing hook answers 1 without being called, so the input is eaten.
        if (s.swallowing_hooks.count(hook.handle) != 0) return 1;
        // A hook installed by the calling thread runs directly, with the lock released because the
        // hook may call back into the desktop.
        if (hook.tid == s.self_locked().tid) {
            lock.unlock();
            return call->fn();
        }
        // Otherwise the call is queued to the installing thread. Its GetMessageW or PeekMessageW
        // runs the call, and this thread waits up to hook_timeout.
        ThreadRec& target = s.thread_locked(hook.tid);
        target.calls.push_back(call);
        target.cv.notify_all();
        // The answer of the first hook that was called is final. Later hooks run only when that
        // hook calls CallNextHookEx.
        if (s.wait_locked(lock, {call}, s.hook_timeout)) return call->result;
        // A hook that keeps the input waiting too long is skipped and removed, as Windows 7 and later do.
        std::erase_if(s.ll_hooks, [&](const LLHook& h) { return h.handle == hook.handle; });
        // timed_out counts the hooks dropped this way.
        ++s.timed_out;
    }
    return 0;
}

// Keeps the order of ll_hooks, newest first.
std::vector<LLHook> hooks_of(const Desktop::State& s, HookKind kind) {
    std::vector<LLHook> out;
    for (const LLHook& h : s.ll_hooks) {
        if (h.kind == kind) out.push_back(h);
    }
    return out;
}

// WM_QUIT passes every filter. A window of -1 takes only thread messages (hwnd 0), a window of 0
// takes all, and a range of 0,0 takes every message.
bool matches(const Msg& msg, Hwnd hwnd, std::uint32_t min, std::uint32_t max) {
    if (msg.message == wm_quit) return true;
    if (hwnd == -1 && msg.hwnd != 0) return false;
    if (hwnd != 0 && hwnd != -1 && msg.hwnd != hwnd) return false;
    return (min == 0 && max == 0) || (msg.message >= min && msg.message <= max);
}

// Takes the first matching message in posting order. Without remove, the message stays queued.
bool take_posted(ThreadRec& t, Msg& msg, Hwnd hwnd, std::uint32_t min, std::uint32_t max, bool remove) {
    for (auto it = t.posted.begin(); it != t.posted.end(); ++it) {
        if (!matches(*it, hwnd, min, max)) continue;
        msg = *it;
        if (remove) t.posted.erase(it);
        return true;
    }
    return false;
}

// WM_TIMER of a due timer, made only when nothing else is queued (the system's lowest priority): one
// message however many periods passed, and the next period counts from now.
bool take_timer_locked(Desktop::State& s, ThreadRec& t, Msg& msg, Hwnd hwnd, std::uint32_t min,
                       std::uint32_t max) {
    const std::int64_t now = s.clock_ms();
    for (TimerRec& timer : t.timers) {
        if (timer.due > now) continue;
        Msg candidate;
        candidate.hwnd = timer.hwnd;
        candidate.message = wm_timer;
        candidate.wparam = timer.id;
        candidate.time = s.now_ms();
        candidate.pt = WinPoint{s.cursor.x, s.cursor.y};
        // A timer the filter excludes stays due for a later call.
        if (!matches(candidate, hwnd, min, max)) continue;
        // Example: elapse 100, due 1000, now 1350 gives one WM_TIMER, and the next one is due at
        // 1450.
        timer.due = now + timer.elapse;
        msg = candidate;
        return true;
    }
    return false;
}

// The earliest due time over the thread's timers, or nullopt when it has none.
std::optional<std::int64_t> next_due(const ThreadRec& t) {
    std::optional<std::int64_t> due;
    for (const TimerRec& timer : t.timers) {
        if (!due || timer.due < *due) due = timer.due;
    }
    return due;
}

}  // namespace

// ---------------------------------------------------------------- State helpers

std::int64_t Desktop::State::clock_ms() const {
    // In virtual time the clock is virtual_now, which only advance_time moves. Otherwise it counts
    // milliseconds on the steady clock since started.
    if (virtual_time) return virtual_now;
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
        .count();
}

std::uint32_t Desktop::State::now_ms() const {
    // Message and input times take the clock modulo 2^32.
    return static_cast<std::uint32_t>(clock_ms());
}

// Queues a call on each matching hook's owner thread and returns the calls; the caller then waits
// on them with wait_locked. For an unknown window both event ids are 0, so hooks filtered by
// process or thread do not match.
std::vector<std::shared_ptr<PendingCall>> Desktop::State::post_win_event_locked(std::uint32_t event,
                                                                                Hwnd hwnd,
                                                                                std::int32_t object,
                                                                                std::int32_t child) {
    std::vector<std::shared_ptr<PendingCall>> calls;
    const WindowRec* w = window_locked(hwnd);
    const std::uint32_t event_tid = w ? w->tid : 0;
    const std::uint32_t event_pid = w ? w->pid : 0;
    const std::uint32_t time = now_ms();
    for (const WinEventHookRec& h : win_event_hooks) {
        if (event < h.min || event > h.max) continue;
        // A pid or tid of 0 in the hook means any.
        if (h.pid != 0 && h.pid != event_pid) continue;
        if (h.tid != 0 && h.tid != event_tid) continue;
        if ((h.flags & winevent_skipownprocess) && event_pid == h.owner_pid) continue;
        if ((h.flags & winevent_skipownthread) && event_tid == h.owner_tid) continue;
        auto call = std::make_shared<PendingCall>();
        // The callback returns nothing, so the call's result is 0.
        call->fn = [proc = h.proc, handle = h.handle, event, hwnd, object, child, event_tid, time] {
            proc(handle, event, hwnd, object, child, event_tid, time);
            return std::intptr_t{0};
        };
        ThreadRec& owner = thread_locked(h.owner_tid);
        owner.calls.push_back(call);
        owner.cv.notify_all();
        calls.push_back(std::move(call));
    }
    return calls;
}

bool Desktop::State::wait_locked(std::unique_lock<std::mutex>& lock,
                                 const std::vector<std::shared_ptr<PendingCall>>& calls,
                                 std::chrono::milliseconds timeout) {
    // The wait releases s.m, so owner threads can take their calls and finish them.
    const bool all = done_cv.wait_for(lock, timeout, [&] {
        return std::all_of(calls.begin(), calls.end(), [](const auto& c) { return c->done; });
    });
    if (!all) {
        for (const auto& c : calls) {
            // Calls left unfinished are marked abandoned. run_pending_locked drops those not
            // started yet, and one already running finishes anyway.
            if (!c->done) c->abandoned = true;
        }
    }
    return all;
}

// Runs this thread's queued calls in order, releasing s.m around each so the callback can reenter
// the desktop. Each finish is signalled on done_cv.
void Desktop::State::run_pending_locked(std::unique_lock<std::mutex>& lock, ThreadRec& thread) {
    while (!thread.calls.empty()) {
        std::shared_ptr<PendingCall> call = std::move(thread.calls.front());
        thread.calls.pop_front();
        // An abandoned call is dropped unrun; started marks it as taken.
        if (call->abandoned) continue;
        call->started = true;
        lock.unlock();
        const std::intptr_t result = call->fn();
        lock.lock();
        call->result = result;
        call->done = true;
        done_cv.notify_all();
    }
}

// ---------------------------------------------------------------- controls: input

namespace {

struct MouseMessage {
    std::uint32_t message;
    std::uint32_t mouse_data;
};

MouseMessage button_message(Button button, bool down) {
    switch (button) {
        case Button::Left:
            return {down ? wm_lbuttondown : wm_lbuttonup, 0};
        case Button::Right:
            return {down ? wm_rbuttondown : wm_rbuttonup, 0};
        case Button::Middle:
            return {down ? wm_mbuttondown : wm_mbuttonup, 0};
        case Button::X1:
            // X buttons name the button in the high word of the mouse data, as WM_XBUTTON messages
            // do.
            return {down ? wm_xbuttondown : wm_xbuttonup, xbutton1 << 16};
        case Button::X2:
            return {down ? wm_xbuttondown : wm_xbuttonup, xbutton2 << 16};
    }
    // Reached only for a value outside the enum; it yields WM_NULL.
    return {wm_null, 0};
}

}  // namespace

// Builds the hook data under the lock, runs the mouse hooks with the lock released, then applies
// the input. It returns false when a hook swallowed it.
static bool mouse_input(Desktop& d, Desktop::State& s, std::uint32_t message, std::uint32_t mouse_data,
                        std::optional<Point> to) {
    MouseLL data;
    std::vector<LLHook> hooks;
    {
        std::lock_guard lock(s.m);
        // Presses and wheel turns happen at the current cursor position.
        const Point at = to.value_or(s.cursor);
        data.pt = WinPoint{at.x, at.y};
        data.mouse_data = mouse_data;
        data.time = s.now_ms();
        s.last_input = data.time;
        // On the secure desktop no hook sees the input and nothing is recorded as delivered. The
        // pointer still moves, and last_input is still set.
        if (s.secure_desktop) {
            if (message == wm_mousemove && to) s.cursor = s.clamp_to_screen_locked(*to);
            return true;
        }
        hooks = hooks_of(s, HookKind::Mouse);
    }
    // The lock is not held here, because hook threads need s.m to take their calls.
    const std::intptr_t answer = run_chain(d, s, HookKind::Mouse, hooks, 0, hc_action, message, data);
    std::lock_guard lock(s.m);
    // Swallowed input leaves the cursor where it was and records nothing.
    if (answer != 0) return false;
    if (message == wm_mousemove && to) {
        const Point before = s.cursor;
        s.cursor = s.clamp_to_screen_locked(*to);
        // The system's move loop carries the window along with the pointer.
        if (s.move_loop && s.move_loop_moving) {
            if (WindowRec* w = s.window_locked(s.move_loop)) {
                if (w->maximized) {
                    // The first move restores a maximized window under the pointer: the grip keeps its
                    // share of the caption's width and its height below the frame's top.
                    const Rect grown = s.frame_of(*w);
                    s.show_locked(*w, sw_restore);
                    const Rect restored = s.frame_of(*w);
                    // Example: a maximized frame at x 0, width 1920, grabbed at 960, restoring to
                    // width 800 gives share 960*800/1920 = 400. The frame's left then goes to 560,
                    // so the grip stays at the same fraction of the caption.
                    const std::int64_t share =
                        grown.w > 0 ? std::int64_t{before.x - grown.x} * restored.w / grown.w : 0;
                    Rect normal = w->rect;
                    // The normal rect shifts by the gap between the frame's wanted left and the
                    // left it restored to, since frame_of need not equal rect.
                    normal.x += before.x - static_cast<std::int32_t>(share) - restored.x;
                    normal.y += grown.y - restored.y;
                    s.set_rect_locked(*w, normal);
                }
                // Then the window follows the pointer by the same delta it moved.
                Rect moved = w->rect;
                moved.x += s.cursor.x - before.x;
                moved.y += s.cursor.y - before.y;
                s.set_rect_locked(*w, moved);
            }
        }
    }
    // The record holds the point the hooks saw, which is the requested point before clamping.
    s.delivered.push_back(Delivered{message, 0, mouse_data, Point{data.pt.x, data.pt.y}, false, {}});
    return true;
}

bool Desktop::move_pointer(Point point) {
    return mouse_input(*this, *state_, wm_mousemove, 0, point);
}

bool Desktop::press(Button button) {
    const MouseMessage m = button_message(button, true);
    return mouse_input(*this, *state_, m.message, m.mouse_data, std::nullopt);
}

bool Desktop::release(Button button) {
    const MouseMessage m = button_message(button, false);
    return mouse_input(*this, *state_, m.message, m.mouse_data, std::nullopt);
}

bool Desktop::xbutton(std::uint16_t number, bool down) {
    return mouse_input(*this, *state_, down ? wm_xbuttondown : wm_xbuttonup, std::uint32_t{number} << 16,
                       std::nullopt);
}

bool Desktop::wheel(std::int16_t delta) {
    // The delta goes into the high word as an unsigned 16-bit value; for example, -120 becomes
    // 0xFF88 there.
    return mouse_input(*this, *state_, wm_mousewheel, std::uint32_t{static_cast<std::uint16_t>(delta)} << 16,
                       std::nullopt);
}

// Esc ends the system's move loop: the window goes back to where the loop found it (maximized again if
// it was), then the loop's end is raised as for a drop.
static void cancel_move_loop_locked(Desktop::State& s, std::unique_lock<std::mutex>& lock) {
    // move_loop is cleared first, so later moves no longer drag the window.
    const Hwnd window = std::exchange(s.move_loop, 0);
    if (WindowRec* w = s.window_locked(window)) {
        // A window not maximized goes back to its start rect. One maximized in the loop keeps its
        // state.
        if (!w->maximized) s.set_rect_locked(*w, s.move_loop_start);
        if (s.move_loop_maximized && !w->maximized) s.show_locked(*w, sw_showmaximized);
    }
    auto calls = s.post_win_event_locked(event_system_movesizeend, window, objid_window, childid_self);
    // The wait releases the lock until the hooks have handled the end event.
    s.wait_locked(lock, calls, s.hook_timeout);
}

static bool key_input(Desktop& d, Desktop::State& s, std::uint32_t vk, bool down,
                      std::uint32_t scan_code = 0) {
    KeyboardLL data;
    std::uint32_t message = 0;
    std::vector<LLHook> hooks;
    {
        std::lock_guard lock(s.m);
        // Alt and Ctrl are judged from the keys held before this one.
        const bool alt = held(s.keys_down, {vk_menu, vk_lmenu, vk_rmenu});
        const bool ctrl = held(s.keys_down, {vk_control, vk_lcontrol, vk_rcontrol});
        const bool is_alt = vk == vk_menu || vk == vk_lmenu || vk == vk_rmenu;
        // Keys typed while Alt is held (and Alt itself) are system keys, unless Ctrl is held too.
        const bool system = !ctrl && (alt || (down && is_alt));
        // Example: with Alt held, 'F' down gives WM_SYSKEYDOWN. With Ctrl and Alt held it gives
        // WM_KEYDOWN.
        message = down ? (system ? wm_syskeydown : wm_keydown) : (system ? wm_syskeyup : wm_keyup);
        data.vk_code = vk;
        data.scan_code = scan_code;
        // The flags mark a release, Alt being held (or this key being an Alt going down) and the
        // extended right Alt and right Ctrl.
        data.flags = (down ? 0 : llkhf_up) | ((alt || (down && is_alt)) ? llkhf_altdown : 0) |
                     (vk == vk_rmenu || vk == vk_rcontrol ? llkhf_extended : 0);
        data.time = s.now_ms();
        s.last_input = data.time;
        if (s.secure_desktop) {
            // The keyboard is the same one: what is held there is held when the user comes back.
            if (down) {
                s.keys_down.insert(vk);
            } else {
                s.keys_down.erase(vk);
            }
            return true;
        }
        hooks = hooks_of(s, HookKind::Keyboard);
    }
    // The hooks run without s.m, as in mouse_input.
    const std::intptr_t answer = run_chain(d, s, HookKind::Keyboard, hooks, 0, hc_action, message, data);
    std::unique_lock lock(s.m);
    if (answer != 0) return false;
    // A press of a key already down is a repeat.
    const bool repeat = down && s.keys_down.count(vk) != 0;
    if (down) {
        s.keys_down.insert(vk);
    } else {
        s.keys_down.erase(vk);
    }
    Delivered record{message, vk, 0, s.cursor, false, {}};
    // Hotkeys compare the low four modifier bits with the held set, and only the first match
    // counts. Example: a registration of mod_control with 'K' matches held {VK_LCONTROL, 'K'}.
    if (down && !is_modifier(vk)) {
        const std::uint32_t mods = modifiers_of(s.keys_down);
        for (const HotkeyRec& h : s.hotkeys) {
            if ((h.modifiers & 0xF) != mods || h.vk != vk) continue;
            // The record is marked a hotkey, so it types no text, even when norepeat suppresses
            // the message.
            record.hotkey = true;
            if (repeat && (h.modifiers & mod_norepeat)) break;
            auto t = s.threads.find(h.tid);
            // WM_HOTKEY is posted only to a thread with an OS thread behind it.
            if (t != s.threads.end() && t->second->os_thread) {
                Msg msg;
                msg.hwnd = h.window;
                msg.message = wm_hotkey;
                msg.wparam = static_cast<std::uintptr_t>(h.id);
                // lparam carries the key in the high word and the modifiers in the low word.
                msg.lparam = static_cast<std::intptr_t>((vk << 16) | mods);
                msg.time = s.now_ms();
                msg.pt = WinPoint{s.cursor.x, s.cursor.y};
                t->second->posted.push_back(msg);
                t->second->cv.notify_all();
            }
            break;
        }
    }
    // Text is typed only for a plain WM_KEYDOWN that is not a hotkey or modifier, using the front
    // layout.
    if (message == wm_keydown && !record.hotkey && !is_modifier(vk) && !s.layouts.empty())
        record.text = typed(s.layouts.front(), vk, held_of(s.keys_down));
    s.delivered.push_back(record);
    // Esc ends the move loop after the key is recorded.
    if (down && vk == vk_escape && s.move_loop != 0) cancel_move_loop_locked(s, lock);
    return true;
}

// Takes the lock only briefly, since key_input takes it again on its own.
static bool altgr_layout(Desktop::State& s) {
    std::lock_guard lock(s.m);
    return altgr_active(s);
}

bool Desktop::key_down(std::uint32_t vk) {
    // AltGr comes as a left Ctrl and then the right Alt; it is the Ctrl+Alt that hotkeys see.
    if (vk == vk_rmenu && altgr_layout(*state_))
        key_input(*this, *state_, vk_lcontrol, true, fake_lcontrol_scan);
    return key_input(*this, *state_, vk, true);
}

bool Desktop::key_up(std::uint32_t vk) {
    // On release the fake left Ctrl goes up before the right Alt, mirroring the press.
    if (vk == vk_rmenu && altgr_layout(*state_))
        key_input(*this, *state_, vk_lcontrol, false, fake_lcontrol_scan);
    return key_input(*this, *state_, vk, false);
}

// ---------------------------------------------------------------- keyboard layouts

void Desktop::set_keyboard_layouts(std::vector<KeyboardLayout> layouts) {
    State& s = *state_;
    std::lock_guard lock(s.m);
    for (const KeyboardLayout& layout : layouts) {
        // Each layout's display name goes into the registry. Key paths and value names are stored
        // lower case, while the value keeps its display spelling.
        std::u16string path = u"hklm\\system\\currentcontrolset\\control\\keyboard layouts\\";
        for (char16_t c : layout.klid)
            path.push_back(c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c);
        RegistryValue text{reg_sz, {}};
        // REG_SZ data is UTF-16LE with its terminator, low byte first; a two-unit text gives six
        // bytes.
        for (char16_t c : layout.text + u'\0') {
            text.data.push_back(static_cast<std::uint8_t>(c & 0xFF));
            text.data.push_back(static_cast<std::uint8_t>(c >> 8));
        }
        s.registry[path].values[u"layout text"] = {u"Layout Text", std::move(text)};
    }
    // The list is replaced, and its front becomes the layout that typing uses.
    s.layouts = std::move(layouts);
}

int Desktop::GetKeyboardLayoutList(int count, Hkl* list) {
    State& s = *state_;
    if (s.enter(__func__)) return 0;
    std::lock_guard lock(s.m);
    const int size = static_cast<int>(s.layouts.size());
    // A count of 0 returns the number of layouts without touching list. Otherwise at most count
    // handles are copied.
    if (count == 0) return size;
    const int copied = std::min(count, size);
    for (int i = 0; i < copied; ++i)
        list[i] = s.layouts[static_cast<std::size_t>(i)].hkl;
    return copied;
}

std::uint32_t Desktop::MapVirtualKeyExW(std::uint32_t code, std::uint32_t map_type, Hkl layout) {
    State& s = *state_;
    if (s.enter(__func__)) return 0;
    std::lock_guard lock(s.m);
    // Only virtual-key to scan-code mapping on a known layout is answered; anything else gives 0.
    if (map_type != mapvk_vk_to_vsc || !layout_of(s, layout)) return 0;
    return scan_code_of(code);
}

int Desktop::ToUnicodeEx(std::uint32_t vk, std::uint32_t scan_code, const std::uint8_t* state,
                         char16_t* buffer, int capacity, std::uint32_t flags, Hkl layout) {
    State& s = *state_;
    if (s.enter(__func__)) return 0;
    std::lock_guard lock(s.m);
    const KeyboardLayout* l = layout_of(s, layout);
    // A key's release is translated only when bit 1 asks for it.
    if (!l || ((scan_code & 0x8000) && !(flags & 0x2))) return 0;
    // state is indexed by virtual key, and the high bit marks a key that is down.
    auto down = [&](std::initializer_list<std::uint32_t> keys) {
        return std::any_of(keys.begin(), keys.end(), [&](std::uint32_t k) { return (state[k] & 0x80) != 0; });
    };
    const Held held{down({vk_shift, vk_lshift, vk_rshift}), down({vk_control, vk_lcontrol, vk_rcontrol}),
                    down({vk_menu, vk_lmenu, vk_rmenu})};
    const std::u16string text = typed(*l, vk, held);
    // The text is cut to capacity and no terminator is written. The return is the number of units
    // copied.
    const int n = std::min(static_cast<int>(text.size()), capacity);
    std::copy_n(text.begin(), n, buffer);
    return n;
}

KeyboardLayout us_layout() {
    // The letters come first, at indexes 0 to 25 from 'a' to 'z'. polish_programmers_layout relies
    // on that order.
    KeyboardLayout layout{0x04090409, u"00000409", u"US", false, {}};
    for (char16_t c = u'a'; c <= u'z'; ++c) {
        KeyboardLayout::Key& key = layout.keys.emplace_back();
        key.vk = static_cast<std::uint32_t>(c - u'a' + 'A');
        key.plain = std::u16string(1, c);
        key.shifted = std::u16string(1, static_cast<char16_t>(c - u'a' + u'A'));
    }
    const std::u16string digits = u"1234567890", shifted = u"!@#$%^&*()";
    for (std::size_t i = 0; i < digits.size(); ++i)
        layout.keys.push_back({digits[i], digits.substr(i, 1), shifted.substr(i, 1), {}, {}});
    return layout;
}

KeyboardLayout polish_programmers_layout() {
    KeyboardLayout layout = us_layout();
    layout.hkl = 0x04150415;
    layout.klid = u"00000415";
    layout.text = u"Polish (Programmers)";
    layout.altgr = true;
    const std::u16string letters = u"acelnosxz", lower = u"ąćęłńóśźż", upper = u"ĄĆĘŁŃÓŚŹŻ";
    for (std::size_t i = 0; i < letters.size(); ++i) {
        // Works only because us_layout puts the letter keys first in alphabetical order.
        KeyboardLayout::Key& key = layout.keys[letters[i] - u'a'];
        key.altgr = lower.substr(i, 1);
        key.altgr_shifted = upper.substr(i, 1);
    }
    return layout;
}

Point Desktop::cursor() const {
    std::lock_guard lock(state_->m);
    return state_->cursor;
}

std::vector<Delivered> Desktop::delivered() const {
    std::lock_guard lock(state_->m);
    // Returns a copy, so the caller reads it without the lock.
    return state_->delivered;
}

void Desktop::clear_delivered() {
    std::lock_guard lock(state_->m);
    state_->delivered.clear();
}

// ---------------------------------------------------------------- controls: the shell

void Desktop::begin_move_size(Window window, bool moving) {
    State& s = *state_;
    std::unique_lock lock(s.m);
    const WindowRec* w = s.window_locked(window.value);
    if (!w) return;
    Hwnd root = w->handle;
    // Climbs parents until window_locked finds none, to reach the top-level window that becomes
    // foreground.
    while (const WindowRec* up = s.window_locked(s.window_locked(root)->parent))
        root = up->handle;
    std::vector<std::shared_ptr<PendingCall>> calls;
    if (s.foreground != root) {
        s.raise_locked(root);
        s.foreground = root;
        // The foreground event is queued before the move-size start event, and both are waited on
        // together.
        calls = s.post_win_event_locked(event_system_foreground, root, objid_window, childid_self);
    }
    s.move_loop = window.value;
    s.move_loop_moving = moving;
    s.move_loop_maximized = w->maximized;
    // For a maximized window the rect to return to on Esc is its normal one.
    s.move_loop_start = w->maximized ? w->normal : w->rect;
    auto started =
        s.post_win_event_locked(event_system_movesizestart, window.value, objid_window, childid_self);
    calls.insert(calls.end(), started.begin(), started.end());
    s.wait_locked(lock, calls, s.hook_timeout);
}

void Desktop::end_move_size(Window window) {
    State& s = *state_;
    std::unique_lock lock(s.m);
    // The loop ends only if it belongs to this window, but the end event is raised either way.
    if (s.move_loop == window.value) s.move_loop = 0;
    auto calls = s.post_win_event_locked(event_system_movesizeend, window.value, objid_window, childid_self);
    s.wait_locked(lock, calls, s.hook_timeout);
}

void Desktop::raise_win_event(std::uint32_t event, Window window, std::int32_t object, std::int32_t child) {
    State& s = *state_;
    std::unique_lock lock(s.m);
    auto calls = s.post_win_event_locked(event, window.value, object, child);
    s.wait_locked(lock, calls, s.hook_timeout);
}

// ---------------------------------------------------------------- controls: hotkeys, loops, time

void Desktop::hold_hotkey(std::uint32_t modifiers, std::uint32_t vk) {
    State& s = *state_;
    std::lock_guard lock(s.m);
    // Adds a new process that holds the combination with window 0 and id 1, so RegisterHotKey of
    // the same keys fails with already registered.
    ProcessSpec other;
    other.image = u"C:\\Program Files\\Other\\other.exe";
    const std::uint32_t pid = s.new_process_locked(other);
    s.hotkeys.push_back(HotkeyRec{pid, s.processes.at(pid).main_thread, 0, 1, modifiers, vk});
}

std::vector<HotkeyInfo> Desktop::hotkeys() const {
    std::lock_guard lock(state_->m);
    std::vector<HotkeyInfo> out;
    for (const HotkeyRec& h : state_->hotkeys) {
        out.push_back(HotkeyInfo{h.pid, h.tid, h.window, h.id, h.modifiers, h.vk});
    }
    return out;
}

bool Desktop::settle(std::chrono::milliseconds timeout) {
    State& s = *state_;
    std::unique_lock lock(s.m);
    // Waits until every pumping thread is idle with nothing queued; threads not pumping are
    // ignored. It returns false on timeout.
    return s.idle_cv.wait_for(lock, timeout, [&] {
        for (const auto& [tid, t] : s.threads) {
            if (t->pumping && (!t->idle || !t->calls.empty() || !t->posted.empty())) return false;
        }
        return true;
    });
}

bool Desktop::wait_for_loop(std::uint32_t thread, std::chrono::milliseconds timeout) {
    State& s = *state_;
    std::unique_lock lock(s.m);
    return s.idle_cv.wait_for(lock, timeout, [&] {
        auto it = s.threads.find(thread);
        if (it == s.threads.end()) return false;
        const ThreadRec& t = *it->second;
        // The thread must exist and be idle inside GetMessageW with both queues empty.
        return t.pumping && t.idle && t.calls.empty() && t.posted.empty();
    });
}

std::size_t Desktop::hook_count() const {
    std::lock_guard lock(state_->m);
    return state_->ll_hooks.size();
}

std::size_t Desktop::win_event_hook_count() const {
    std::lock_guard lock(state_->m);
    return state_->win_event_hooks.size();
}

void Desktop::set_hook_timeout(std::chrono::milliseconds timeout) {
    std::lock_guard lock(state_->m);
    // Bounds every wait on a low-level hook and on win event hooks.
    state_->hook_timeout = timeout;
}

std::size_t Desktop::timed_out_hooks() const {
    std::lock_guard lock(state_->m);
    return state_->timed_out;
}

void Desktop::use_virtual_time(bool on) {
    std::lock_guard lock(state_->m);
    state_->virtual_time = on;
    // Turning virtual time off empties woken, so a waiting advance_time returns, and sleepers wake
    // because their wait ends once virtual_time is false.
    if (!on) state_->woken.clear();
    state_->time_cv.notify_all();
}

// Moves the virtual clock. Each thread that should wake, whether a sleeper reaching wake_at or a
// pumping thread with a due timer, goes into woken. Each removes itself when it next sleeps or
// goes idle in GetMessageW. It returns true once woken is empty, or false after five real seconds.
bool Desktop::advance_time(std::chrono::milliseconds step) {
    State& s = *state_;
    std::unique_lock lock(s.m);
    s.virtual_now += step.count();
    for (const auto& [tid, t] : s.threads) {
        if (t->sleeping && t->wake_at <= s.virtual_now) s.woken.insert(tid);
        const bool timer_due = std::any_of(t->timers.begin(), t->timers.end(),
                                           [&](const TimerRec& timer) { return timer.due <= s.virtual_now; });
        if (t->pumping && timer_due) {
            s.woken.insert(tid);
            t->cv.notify_all();
        }
    }
    s.time_cv.notify_all();
    // The five seconds are real time, so a woken thread that never waits again makes this return
    // false.
    return s.time_cv.wait_for(lock, std::chrono::seconds(5), [&] { return s.woken.empty(); });
}

bool Desktop::wait_for_sleepers(std::size_t n, std::chrono::milliseconds timeout) {
    State& s = *state_;
    std::unique_lock lock(s.m);
    return s.time_cv.wait_for(lock, timeout, [&] {
        std::size_t sleeping = 0;
        for (const auto& [tid, t] : s.threads)
            sleeping += t->sleeping ? 1 : 0;
        // Counts threads currently inside a virtual Sleep.
        return sleeping >= n;
    });
}

void Desktop::Sleep(std::uint32_t milliseconds) {
    State& s = *state_;
    s.enter(__func__);
    std::unique_lock lock(s.m);
    if (!s.virtual_time) {
        lock.unlock();
        // In real time the call simply sleeps without the lock.
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        return;
    }
    ThreadRec& t = s.self_locked();
    t.sleeping = true;
    t.wake_at = s.virtual_now + milliseconds;
    // Leaving woken tells advance_time that this thread has reached its next wait.
    s.woken.erase(t.tid);
    // The notify lets wait_for_sleepers see the new sleeper.
    s.time_cv.notify_all();
    // The wait ends once virtual time reaches wake_at or is switched off.
    s.time_cv.wait(lock, [&] { return !s.virtual_time || s.virtual_now >= t.wake_at; });
    t.sleeping = false;
}

// ---------------------------------------------------------------- user32: hooks

Result<HWinEventHook> Desktop::SetWinEventHook(std::uint32_t event_min, std::uint32_t event_max,
                                               HModule module, WinEventProc callback,
                                               std::uint32_t process_id, std::uint32_t thread_id,
                                               std::uint32_t flags) {
    State& s = *state_;
    if (auto f = s.enter(__func__)) return *f;
    std::lock_guard lock(s.m);
    // Checked in this order: callback, event range, then the module needed for in-context hooks.
    if (!callback) return w32(error_invalid_filter_proc);
    if (event_min > event_max) return w32(error_invalid_hook_filter);
    if ((flags & winevent_incontext) && module == 0) return w32(error_hook_needs_hmod);
    const ThreadRec& self = s.self_locked();
    WinEventHookRec h;
    // Handles come from next_hook, which low-level hooks share.
    h.handle = s.next_hook++;
    h.min = event_min;
    h.max = event_max;
    h.proc = callback;
    h.pid = process_id;
    h.tid = thread_id;
    h.flags = flags;
    // Callbacks run on the installing thread, which must pump messages for them to run.
    h.owner_tid = self.tid;
    h.owner_pid = self.pid;
    s.win_event_hooks.push_back(h);
    return h.handle;
}

bool Desktop::UnhookWinEvent(HWinEventHook hook) {
    State& s = *state_;
    if (s.enter(__func__)) return false;
    std::lock_guard lock(s.m);
    const std::uint32_t self = s.self_locked().tid;
    // Only the thread that installed the hook may remove it.
    return std::erase_if(s.win_event_hooks, [&](const WinEventHookRec& h) {
               return h.handle == hook && h.owner_tid == self;
           }) != 0;
}

namespace {
Result<HHook> add_ll_hook(Desktop::State& s, int id_hook, LowLevelMouseProc mouse,
                          LowLevelKeyboardProc keyboard, std::uint32_t thread_id) {
    std::lock_guard lock(s.m);
    // Only the two low-level kinds are accepted, only as global hooks (thread 0), and only with a
    // callback of the matching kind.
    if (id_hook != wh_mouse_ll && id_hook != wh_keyboard_ll) return w32(error_invalid_hook_filter);
    if (thread_id != 0) return w32(error_global_only_hook);
    const HookKind kind = id_hook == wh_mouse_ll ? HookKind::Mouse : HookKind::Keyboard;
    if ((kind == HookKind::Mouse && !mouse) || (kind == HookKind::Keyboard && !keyboard)) {
        return w32(error_invalid_filter_proc);
    }
    LLHook h;
    h.handle = s.next_hook++;
    h.kind = kind;
    h.mouse = mouse;
    h.keyboard = keyboard;
    // The installing thread runs the hook, either directly on its own input or through its message
    // loop.
    h.tid = s.self_locked().tid;
    s.ll_hooks.insert(s.ll_hooks.begin(), h);  // the newest hook is called first
    return h.handle;
}
}  // namespace

Result<HHook> Desktop::SetWindowsHookExW(int id_hook, LowLevelMouseProc callback, HModule,
                                         std::uint32_t thread_id) {
    if (auto f = state_->enter(__func__)) return *f;
    // A mouse procedure offered for the keyboard hook is refused as the wrong filter procedure.
    if (id_hook == wh_keyboard_ll) return w32(error_invalid_filter_proc);
    return add_ll_hook(*state_, id_hook, callback, nullptr, thread_id);
}

Result<HHook> Desktop::SetWindowsHookExW(int id_hook, LowLevelKeyboardProc callback, HModule,
                                         std::uint32_t thread_id) {
    if (auto f = state_->enter(__func__)) return *f;
    // Likewise, a keyboard procedure offered for the mouse hook is refused.
    if (id_hook == wh_mouse_ll) return w32(error_invalid_filter_proc);
    return add_ll_hook(*state_, id_hook, nullptr, callback, thread_id);
}

std::intptr_t Desktop::CallNextHookEx(HHook, int code, std::uintptr_t wparam, const MouseLL& data) {
    if (state_->enter(__func__)) return 0;
    HookChain* chain = current_chain;
    // Outside a hook call on this thread, or for another desktop's or kind's chain, it answers 0
    // and the input passes. The HHook argument is not used; the chain continues from next.
    if (!chain || chain->desktop != this || chain->kind != HookKind::Mouse) return 0;
    return run_chain(*this, *state_, HookKind::Mouse, chain->hooks, chain->next, code, wparam, data);
}

std::intptr_t Desktop::CallNextHookEx(HHook, int code, std::uintptr_t wparam, const KeyboardLL& data) {
    if (state_->enter(__func__)) return 0;
    HookChain* chain = current_chain;
    if (!chain || chain->desktop != this || chain->kind != HookKind::Keyboard) return 0;
    return run_chain(*this, *state_, HookKind::Keyboard, chain->hooks, chain->next, code, wparam, data);
}

bool Desktop::UnhookWindowsHookEx(HHook hook) {
    if (state_->enter(__func__)) return false;
    std::lock_guard lock(state_->m);
    // Any thread may remove a low-level hook by its handle.
    return std::erase_if(state_->ll_hooks, [&](const LLHook& h) { return h.handle == hook; }) != 0;
}

// ---------------------------------------------------------------- user32: hotkeys

Status Desktop::RegisterHotKey(Hwnd hwnd, int id, std::uint32_t modifiers, std::uint32_t vk) {
    State& s = *state_;
    if (auto f = s.enter(__func__, hwnd)) return *f;
    std::lock_guard lock(s.m);
    const ThreadRec& self = s.self_locked();
    // A window must exist and belong to the calling thread.
    if (hwnd != 0) {
        const WindowRec* w = s.window_locked(hwnd);
        if (!w) return w32(error_invalid_window_handle);
        if (w->tid != self.tid) return w32(error_window_of_other_thread);
    }
    // Only the four modifier bits and mod_norepeat are allowed.
    if (modifiers & ~(0xFu | mod_norepeat)) return w32(error_invalid_parameter);
    // A combination held by any process is refused, comparing without mod_norepeat. For example,
    // Ctrl+K with norepeat clashes with an existing Ctrl+K.
    for (const HotkeyRec& h : s.hotkeys) {
        if ((h.modifiers & 0xF) == (modifiers & 0xF) && h.vk == vk)
            return w32(error_hotkey_already_registered);
    }
    s.hotkeys.push_back(HotkeyRec{self.pid, self.tid, hwnd, id, modifiers, vk});
    return {};
}

bool Desktop::UnregisterHotKey(Hwnd hwnd, int id) {
    State& s = *state_;
    if (s.enter(__func__, hwnd)) return false;
    std::lock_guard lock(s.m);
    const ThreadRec& self = s.self_locked();
    auto it = std::find_if(s.hotkeys.begin(), s.hotkeys.end(), [&](const HotkeyRec& h) {
        // A window hotkey matches by window and id. A thread hotkey (window 0) must also belong to
        // the caller.
        return h.window == hwnd && h.id == id && (hwnd != 0 || h.tid == self.tid);
    });
    if (it == s.hotkeys.end()) return false;
    s.hotkeys.erase(it);
    return true;
}

// ---------------------------------------------------------------- user32: last input, timers

void Desktop::set_secure_desktop(bool on) {
    std::lock_guard lock(state_->m);
    // While this is on, input reaches no hook and is not recorded as delivered.
    state_->secure_desktop = on;
}

Result<std::uint32_t> Desktop::GetLastInputInfo() {
    State& s = *state_;
    if (auto f = s.enter(__func__)) return *f;
    std::lock_guard lock(s.m);
    // The now_ms time of the last mouse or key input, counting input on the secure desktop.
    return s.last_input;
}

// ---------------------------------------------------------------- user32: keyboard settings, other hooks

Status Desktop::SystemParametersInfoW(std::uint32_t action, std::uint32_t& value) {
    State& s = *state_;
    if (auto f = s.enter(__func__)) return *f;
    std::lock_guard lock(s.m);
    // This overload answers only the keyboard-delay query.
    if (action != spi_getkeyboarddelay) return w32(error_invalid_parameter);
    value = s.keyboard_delay;
    return {};
}

Status Desktop::SystemParametersInfoW(std::uint32_t action, FilterKeys& keys) {
    State& s = *state_;
    if (auto f = s.enter(__func__)) return *f;
    std::lock_guard lock(s.m);
    // This overload answers only the filter-keys query.
    if (action != spi_getfilterkeys) return w32(error_invalid_parameter);
    keys = s.filter_keys;
    return {};
}

void Desktop::set_keyboard_delay(std::uint32_t setting) {
    std::lock_guard lock(state_->m);
    // SPI_SETKEYBOARDDELAY takes 0 to 3.
    state_->keyboard_delay = std::min<std::uint32_t>(setting, 3);
}

void Desktop::set_filter_keys(const FilterKeys& keys) {
    std::lock_guard lock(state_->m);
    state_->filter_keys = keys;
}

// Turning on installs one mouse and one keyboard hook, owned by a new process and placed first,
// that run_chain answers with 1 without calling. Turning off removes both.
void Desktop::set_swallowing_hooks(bool on) {
    State& s = *state_;
    std::lock_guard lock(s.m);
    if (!on) {
        std::erase_if(s.ll_hooks, [&](const LLHook& h) { return s.swallowing_hooks.count(h.handle) != 0; });
        s.swallowing_hooks.clear();
        return;
    }
    // Calling on again while the hooks exist changes nothing.
    if (!s.swallowing_hooks.empty()) return;
    ProcessSpec tool;
    tool.image = u"C:\\Program Files\\Share\\share.exe";
    const std::uint32_t pid = s.new_process_locked(tool);
    for (const HookKind kind : {HookKind::Mouse, HookKind::Keyboard}) {
        // The hooks need no callbacks because run_chain never calls them.
        LLHook h;
        h.handle = s.next_hook++;
        h.kind = kind;
        h.tid = s.processes.at(pid).main_thread;
        s.ll_hooks.insert(s.ll_hooks.begin(), h);
        s.swallowing_hooks.insert(h.handle);
    }
}

Result<std::uintptr_t> Desktop::SetTimer(Hwnd hwnd, std::uintptr_t id, std::uint32_t elapse_ms) {
    State& s = *state_;
    if (auto f = s.enter(__func__, hwnd)) return *f;
    std::lock_guard lock(s.m);
    ThreadRec& self = s.self_locked();
    if (hwnd != 0) {
        const WindowRec* w = s.window_locked(hwnd);
        if (!w) return w32(error_invalid_window_handle);
        // A window owned by another thread refuses the timer with access denied.
        if (w->tid != self.tid) return w32(error_access_denied);
    }
    // USER_TIMER_MINIMUM and USER_TIMER_MAXIMUM
    const std::uint32_t elapse = std::clamp<std::uint32_t>(elapse_ms, 0xA, 0x7FFFFFFF);
    // Timers live on the calling thread, so a window timer is serviced by its owner's GetMessageW.
    std::vector<TimerRec>& timers = self.timers;
    // The same window and id, or a thread timer's own id, replace the timer; a thread timer with any other
    // id is a new one whose id the system chooses.
    auto same = std::find_if(timers.begin(), timers.end(),
                             [&](const TimerRec& t) { return t.hwnd == hwnd && t.id == id; });
    const std::int64_t due = s.clock_ms() + elapse;
    if (same != timers.end()) {
        same->elapse = elapse;
        same->due = due;
        return same->id;
    }
    // A new thread timer gets its id from next_timer; a window timer keeps the id given.
    const std::uintptr_t chosen = hwnd == 0 ? s.next_timer++ : id;
    timers.push_back(TimerRec{hwnd, chosen, elapse, due});
    // The notify lets a waiting GetMessageW recompute its deadline.
    self.cv.notify_all();
    return chosen;
}

bool Desktop::KillTimer(Hwnd hwnd, std::uintptr_t id) {
    State& s = *state_;
    if (s.enter(__func__, hwnd)) return false;
    std::lock_guard lock(s.m);
    // Only the caller's own timers can be removed.
    return std::erase_if(s.self_locked().timers,
                         [&](const TimerRec& t) { return t.hwnd == hwnd && t.id == id; }) != 0;
}

// ---------------------------------------------------------------- user32: messages

int Desktop::GetMessageW(Msg& msg, Hwnd hwnd, std::uint32_t filter_min, std::uint32_t filter_max) {
    State& s = *state_;
    if (s.enter(__func__, hwnd)) return -1;
    std::unique_lock lock(s.m);
    ThreadRec& t = s.self_locked();
    // -1 means thread messages only and needs no window.
    if (hwnd != 0 && hwnd != -1 && !s.window_locked(hwnd)) {
        t.last_error = error_invalid_window_handle;
        return -1;
    }
    // pumping makes this thread count for settle, wait_for_loop and advance_time.
    t.pumping = true;
    for (;;) {
        // Queued hook and event calls run before any message is returned.
        s.run_pending_locked(lock, t);
        if (take_posted(t, msg, hwnd, filter_min, filter_max, true)) {
            t.idle = false;
            // WM_QUIT returns 0 and ends pumping, so settle stops waiting on this thread.
            if (msg.message == wm_quit) {
                t.pumping = false;
                s.idle_cv.notify_all();
                return 0;
            }
            return 1;
        }
        if (take_timer_locked(s, t, msg, hwnd, filter_min, filter_max)) {
            t.idle = false;
            return 1;
        }
        // Going idle removes the thread from woken and wakes settle, wait_for_loop and
        // advance_time.
        t.idle = true;
        s.woken.erase(t.tid);
        s.idle_cv.notify_all();
        s.time_cv.notify_all();
        const std::optional<std::int64_t> due = next_due(t);
        // In real time the wait ends at the next timer's due time on the steady clock. In virtual
        // time it waits for a notify, which advance_time sends when a timer falls due.
        if (due && !s.virtual_time) {
            t.cv.wait_until(lock, s.started + std::chrono::milliseconds(*due));
        } else {
            t.cv.wait(lock);
        }
        t.idle = false;
    }
}

bool Desktop::PeekMessageW(Msg& msg, Hwnd hwnd, std::uint32_t filter_min, std::uint32_t filter_max,
                           std::uint32_t remove) {
    State& s = *state_;
    if (s.enter(__func__, hwnd)) return false;
    std::unique_lock lock(s.m);
    ThreadRec& t = s.self_locked();
    // Runs queued calls, then takes only posted messages: no timers and no waiting.
    s.run_pending_locked(lock, t);
    return take_posted(t, msg, hwnd, filter_min, filter_max, (remove & pm_remove) != 0);
}

bool Desktop::TranslateMessage(const Msg& msg) {
    if (state_->enter(__func__, msg.hwnd)) return false;
    // Reports only whether the message is a key press; nothing further is posted.
    return msg.message == wm_keydown || msg.message == wm_syskeydown;
}

Status Desktop::PostThreadMessageW(std::uint32_t thread_id, std::uint32_t message, std::uintptr_t wparam,
                                   std::intptr_t lparam) {
    State& s = *state_;
    if (auto f = s.enter(__func__)) return *f;
    std::lock_guard lock(s.m);
    auto it = s.threads.find(thread_id);
    // An unknown thread id is refused; a known one gets the message at the end of its queue.
    if (it == s.threads.end()) return w32(error_invalid_thread_id);
    ThreadRec& t = *it->second;
    // A thread of a simulated process has no loop that would ever read the message.
    if (!t.os_thread) return {};
    Msg msg;
    msg.message = message;
    msg.wparam = wparam;
    msg.lparam = lparam;
    msg.time = s.now_ms();
    msg.pt = WinPoint{s.cursor.x, s.cursor.y};
    t.posted.push_back(msg);
    t.cv.notify_all();
    return {};
}

}  // namespace lattiro::sim
