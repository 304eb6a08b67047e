#include "win/hooks.hpp"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

#include "log/log.hpp"
#include "win/thread.hpp"

namespace lattiro::win {

namespace {

constexpr std::string_view log_target = "lattiro_win::hooks";

// Each flag stands alone, so relaxed ordering is enough; a hook seeing a change a moment late only
// decides one press differently.
std::atomic<std::uint32_t> trigger_mask_flag{0};
std::atomic<bool> swallow_space_flag{false};
std::atomic<bool> drag_active_flag{false};
// The root window of the move/size loop that set drag_active last.
std::atomic<Hwnd> drag_window_handle{0};
// Trigger presses that were swallowed and whose release is still to come, by mask bit, and the same for
// Space: the release is swallowed too, whatever drag_active says by then. A release that reached the
// system without its press would become a context menu (or the system menu over a caption).
std::atomic<std::uint32_t> held_buttons{0};
// Presses that reached the system, by mask bit: their release goes there too, drag or not, or the
// program that got the press would hold the button for good.
std::atomic<std::uint32_t> passed_buttons{0};
// For Space a press carries the time of its last down: 0 when none is held, else held_bit | time. One
// for a swallowed press, one for a press that reached the system; its repeats and release follow it.
std::atomic<std::uint64_t> held_space{0};
std::atomic<std::uint64_t> passed_space{0};
constexpr std::uint64_t held_bit = std::uint64_t{1} << 32;
// Auto-repeat follows a held key within the keyboard delay and then faster; a Space down later than
// this after the last one is a new press, so the release of the held one was lost (it came while the
// lock screen or a UAC prompt had the input). Twice the longest wait the user's settings give; until
// they are read, twice the longest keyboard delay.
std::atomic<std::uint32_t> repeat_gap{2000};

// Whether a Space event at `time` still belongs to the press `held`.
bool belongs_to(std::uint64_t held, bool press, std::uint32_t time) {
    if (held == 0) return false;
    return !press || time - static_cast<std::uint32_t>(held) <= repeat_gap.load(std::memory_order_relaxed);
}

// The repeat delay setting steps by about a quarter of a second from 250 ms ("SystemParametersInfoW");
// FilterKeys, while on, replaces the delay and the rate with its own. A setting that cannot be read
// keeps the gap as it was.
void read_repeat_gap() {
    Api& a = api();
    std::uint32_t longest = 0;
    FilterKeys filter;
    if (a.SystemParametersInfoW(spi_getfilterkeys, filter) && (filter.flags & fkf_filterkeyson) != 0)
        longest = std::max(filter.delay_ms, filter.repeat_ms);
    if (longest == 0) {
        std::uint32_t setting = 0;
        if (!a.SystemParametersInfoW(spi_getkeyboarddelay, setting)) return;
        longest = (std::min<std::uint32_t>(setting, 3) + 1) * 250;
    }
    repeat_gap.store(2 * longest, std::memory_order_relaxed);
}

// The event time of the last input each low-level hook saw, for the watch (see LowLevelHooks).
std::atomic<std::uint32_t> mouse_seen{0};
std::atomic<std::uint32_t> keyboard_seen{0};
// Whether the probe hooks in front of them saw input since they went in.
std::atomic<bool> probe_saw_mouse{false};
std::atomic<bool> probe_saw_keyboard{false};

// Written once before the producers start; set-once, so readers need no lock.
std::atomic<const EventSink*> event_sink{nullptr};
std::mutex sink_mutex;
std::vector<std::unique_ptr<const EventSink>>& sink_storage() {
    static auto* storage = new std::vector<std::unique_ptr<const EventSink>>();
    return *storage;
}

// The hook handles for CallNextHookEx (which the system itself ignores).
std::atomic<HHook> mouse_hook{0};
std::atomic<HHook> keyboard_hook{0};

struct MouseButton {
    std::string_view token;
    std::uint32_t bit;
    bool down;
};

std::optional<MouseButton> mouse_button(std::uintptr_t message, const MouseLL& data) {
    switch (message) {
        case wm_rbuttondown:
        case wm_rbuttonup:
            return MouseButton{token::mouse_rbutton, mouse_bit::rbutton, message == wm_rbuttondown};
        case wm_mbuttondown:
        case wm_mbuttonup:
            return MouseButton{token::mouse_mbutton, mouse_bit::mbutton, message == wm_mbuttondown};
        case wm_xbuttondown:
        case wm_xbuttonup: {
            const bool down = message == wm_xbuttondown;
            if ((data.mouse_data >> 16) == xbutton1)
                return MouseButton{token::mouse_xbutton1, mouse_bit::xbutton1, down};
            return MouseButton{token::mouse_xbutton2, mouse_bit::xbutton2, down};
        }
        default:
            return std::nullopt;
    }
}

// Under Wine 8 a hotkey registered without a window takes the server down at its first press; one
// registered on a window works, and its WM_HOTKEY reaches the same GetMessageW loop.
Hwnd hotkey_window() {
    if (!api().wine_get_version()) return 0;
    return api().CreateWindowExW(0, u"STATIC", u"lattiro-hotkeys", 0, 0, 0, 0, 0, hwnd_message).value_or(0);
}

}  // namespace

bool set_event_sink(EventSink sink) {
    std::lock_guard lock(sink_mutex);
    if (event_sink.load(std::memory_order_acquire) != nullptr) return false;
    auto owned = std::make_unique<const EventSink>(std::move(sink));
    event_sink.store(owned.get(), std::memory_order_release);
    sink_storage().push_back(std::move(owned));
    return true;
}

bool event_sink_is_set() {
    return event_sink.load(std::memory_order_acquire) != nullptr;
}

void send_event(const Event& event) {
    const EventSink* sink = event_sink.load(std::memory_order_acquire);
    if (sink != nullptr && *sink) (*sink)(event);
}

void testing::reset_event_sink() {
    std::lock_guard lock(sink_mutex);
    event_sink.store(nullptr, std::memory_order_release);
}

void testing::reset_held_triggers() {
    held_buttons.store(0, std::memory_order_relaxed);
    passed_buttons.store(0, std::memory_order_relaxed);
    held_space.store(0, std::memory_order_relaxed);
    passed_space.store(0, std::memory_order_relaxed);
}

std::uint32_t testing::repeat_gap_ms() {
    return repeat_gap.load(std::memory_order_relaxed);
}

void set_drag_triggers(std::uint32_t mask, bool swallow_space) {
    trigger_mask_flag.store(mask, std::memory_order_relaxed);
    swallow_space_flag.store(swallow_space, std::memory_order_relaxed);
}

void set_drag_active(bool active) {
    drag_active_flag.store(active, std::memory_order_relaxed);
    // Cleared, the loop is over as far as the hooks are concerned, and so is its window.
    if (!active) drag_window_handle.store(0, std::memory_order_relaxed);
}
Window drag_window() {
    return Window{drag_window_handle.load(std::memory_order_relaxed)};
}
std::uint32_t trigger_mask() {
    return trigger_mask_flag.load(std::memory_order_relaxed);
}
bool swallow_space() {
    return swallow_space_flag.load(std::memory_order_relaxed);
}
bool drag_active() {
    return drag_active_flag.load(std::memory_order_relaxed);
}

std::string_view key_token(std::uint32_t vk) {
    switch (vk) {
        case vk_shift:
        case vk_lshift:
        case vk_rshift:
            return token::key_shift;
        case vk_control:
        case vk_rcontrol:
            return token::key_control;
        case vk_lcontrol:
            return token::key_lcontrol;
        case vk_menu:
        case vk_lmenu:
        case vk_rmenu:
            return token::key_alt;
        case vk_space:
            return token::key_space;
        default:
            return {};
    }
}

void win_event_proc(HWinEventHook, std::uint32_t event, Hwnd hwnd, std::int32_t id_object, std::int32_t,
                    std::uint32_t, std::uint32_t) {
    if (id_object != objid_window || hwnd == 0) return;
    const Hwnd ancestor = api().GetAncestor(hwnd, ga_root);
    const Window root{ancestor != 0 ? ancestor : hwnd};
    switch (event) {
        case event_system_foreground:
            send_event(Event{Event::Foreground{root}});
            break;
        case event_system_movesizestart:
            drag_window_handle.store(root.value, std::memory_order_relaxed);
            drag_active_flag.store(true, std::memory_order_relaxed);
            send_event(Event{Event::DragStart{root}});
            break;
        case event_system_movesizeend:
            drag_active_flag.store(false, std::memory_order_relaxed);
            drag_window_handle.store(0, std::memory_order_relaxed);
            send_event(Event{Event::DragEnd{}});
            break;
        default:
            break;
    }
}

std::intptr_t mouse_hook_proc(int code, std::uintptr_t message, const MouseLL& data) {
    if (code >= 0) mouse_seen.store(data.time, std::memory_order_relaxed);
    if (code >= 0 && message >= wm_mousemove && message <= wm_xbuttonup) {
        if (message == wm_mousemove) {
            if (drag_active_flag.load(std::memory_order_relaxed))
                send_event(Event{Event::Pointer{Point{data.pt.x, data.pt.y}}});
        } else if (const std::optional<MouseButton> button = mouse_button(message, data)) {
            const bool now = (trigger_mask_flag.load(std::memory_order_relaxed) & button->bit) != 0 &&
                             drag_active_flag.load(std::memory_order_relaxed);
            bool swallow = false;
            if (button->down) {
                swallow = now;
                // No button goes down twice without a release between: one still awaited was lost.
                held_buttons.fetch_and(~button->bit, std::memory_order_relaxed);
                passed_buttons.fetch_and(~button->bit, std::memory_order_relaxed);
                (swallow ? held_buttons : passed_buttons).fetch_or(button->bit, std::memory_order_relaxed);
            } else {
                const std::uint32_t held = held_buttons.fetch_and(~button->bit, std::memory_order_relaxed);
                const std::uint32_t passed =
                    passed_buttons.fetch_and(~button->bit, std::memory_order_relaxed);
                swallow = (held & button->bit) != 0 || ((passed & button->bit) == 0 && now);
            }
            if (swallow) {
                send_event(Event{Event::Input{button->token, button->down}});
                return 1;  // swallowed: neither the dragged window nor anyone else sees it
            }
        }
    }
    return api().CallNextHookEx(mouse_hook.load(std::memory_order_relaxed), code, message, data);
}

namespace {

// Whether a Space press or release at `time` is swallowed. The repeats and the release of a press follow
// it: swallowed if it was, passed on if it reached the system; a new press is swallowed only during a drag.
bool space_swallowed(bool press, std::uint32_t time) {
    const bool now = swallow_space_flag.load(std::memory_order_relaxed) &&
                     drag_active_flag.load(std::memory_order_relaxed);
    if (!press) {
        const std::uint64_t held = held_space.exchange(0, std::memory_order_relaxed);
        const std::uint64_t passed = passed_space.exchange(0, std::memory_order_relaxed);
        return held != 0 || (passed == 0 && now);
    }
    const std::uint64_t pressed = held_bit | time;
    if (belongs_to(held_space.load(std::memory_order_relaxed), true, time)) {
        held_space.store(pressed, std::memory_order_relaxed);
        return true;
    }
    if (belongs_to(passed_space.load(std::memory_order_relaxed), true, time)) {
        passed_space.store(pressed, std::memory_order_relaxed);
        return false;
    }
    held_space.store(now ? pressed : 0, std::memory_order_relaxed);
    passed_space.store(now ? 0 : pressed, std::memory_order_relaxed);
    return now;
}

}  // namespace

std::intptr_t keyboard_hook_proc(int code, std::uintptr_t message, const KeyboardLL& data) {
    if (code >= 0) {
        keyboard_seen.store(data.time, std::memory_order_relaxed);
        const bool press = message == wm_keydown || message == wm_syskeydown;
        const bool release = message == wm_keyup || message == wm_syskeyup;
        const std::string_view name = (press || release) ? key_token(data.vk_code) : std::string_view{};
        // The move loop ends on Esc by itself; the drag's selection goes with it.
        if (press && data.vk_code == vk_escape && drag_active_flag.load(std::memory_order_relaxed))
            send_event(Event{Event::DragCancel{}});
        if (!name.empty()) {
            send_event(Event{Event::Input{name, press}});
            if (name == token::key_space && space_swallowed(press, data.time)) return 1;
        }
    }
    return api().CallNextHookEx(keyboard_hook.load(std::memory_order_relaxed), code, message, data);
}

namespace {

// Only input that went through every hook behind the probe counts: input that another program's later
// hook kept to itself never reached ours either, and says nothing about them.
std::intptr_t probe_mouse_proc(int code, std::uintptr_t message, const MouseLL& data) {
    const std::intptr_t answer = api().CallNextHookEx(0, code, message, data);
    if (code >= 0 && answer == 0) probe_saw_mouse.store(true, std::memory_order_relaxed);
    return answer;
}

std::intptr_t probe_keyboard_proc(int code, std::uintptr_t message, const KeyboardLL& data) {
    const std::intptr_t answer = api().CallNextHookEx(0, code, message, data);
    if (code >= 0 && answer == 0) probe_saw_keyboard.store(true, std::memory_order_relaxed);
    return answer;
}

constexpr std::uint32_t hook_watch_period_ms = 1000;
// How much later than the last input a hook saw the session's last input may be before the watch looks
// closer; it covers the small gap between the two clocks of one event.
constexpr std::uint32_t unseen_margin_ms = 250;
// Checks a probe stays for while no input reaches it (the lock screen, a UAC prompt, any input that
// reaches no low-level hook of this desktop); the next unseen input brings it back.
constexpr int probe_checks = 10;

// How long before tick `last` tick `seen` came. Unsigned, so that a device idle for weeks reads as idle
// (ticks wrap after 49.7 days); a tick a little after `last` (the two clocks of one event) is now.
std::uint32_t age(std::uint32_t last, std::uint32_t seen) {
    const std::uint32_t ago = last - seen;
    return ago > ~std::uint32_t{0} - unseen_margin_ms ? 0 : ago;
}

// 0 when it failed; only the first failure is told, since the watch tries again every period.
template <class Proc>
HHook install_hook(int id, Proc proc, std::string_view kind, bool& told) {
    const Result<HHook> hook = api().SetWindowsHookExW(id, proc, 0, 0);
    if (hook) return *hook;
    if (!told) {
        log::warn(log_target, "low-level {} hook could not be installed: {}", kind, hook.error().text());
    }
    told = true;
    return 0;
}

// A low-level hook that answers later than the system's time-out is removed without a word
// ("LowLevelKeyboardProc"), and the triggers would reach the dragged window from then on. The watch,
// run on the input thread's timer, notices input that the session saw (GetLastInputInfo) and neither
// hook saw. That alone proves nothing: input on the lock screen or a UAC prompt reaches no hook of this
// desktop either, nor input that another program's later hook keeps to itself. So a probe pair goes in
// front of the hooks and passes everything on to them; input that went through the whole chain past
// the probe while a hook behind it saw none means that hook is gone, and both are installed again. The
// hooks themselves only store the event time.
class LowLevelHooks {
  public:
    // Installs whichever of the two is not in place.
    void install() {
        if (mouse_ == 0) mouse_ = install_hook(wh_mouse_ll, &mouse_hook_proc, "mouse", told_);
        if (keyboard_ == 0) keyboard_ = install_hook(wh_keyboard_ll, &keyboard_hook_proc, "keyboard", told_);
        mouse_hook.store(mouse_, std::memory_order_relaxed);
        keyboard_hook.store(keyboard_, std::memory_order_relaxed);
        // Input from before is not held against the new hooks.
        if (const Result<std::uint32_t> last = api().GetLastInputInfo()) {
            mouse_seen.store(*last, std::memory_order_relaxed);
            keyboard_seen.store(*last, std::memory_order_relaxed);
        }
    }

    void check() {
        if (probing_) {
            judge();
            return;
        }
        // One that could not be installed is tried again.
        if (mouse_ == 0 || keyboard_ == 0) {
            install();
            return;
        }
        const Result<std::uint32_t> last = api().GetLastInputInfo();
        if (!last) return;
        const std::uint32_t mouse = mouse_seen.load(std::memory_order_relaxed);
        const std::uint32_t keyboard = keyboard_seen.load(std::memory_order_relaxed);
        // One probe per unseen input: input on the lock screen is probed once, not until a hook sees more.
        if (std::min(age(*last, mouse), age(*last, keyboard)) > unseen_margin_ms && *last != probed_for_) {
            probed_for_ = *last;
            start_probe(mouse, keyboard);
        }
    }

    void remove() {
        stop_probe();
        remove_hooks();
    }

  private:
    void start_probe(std::uint32_t mouse, std::uint32_t keyboard) {
        mouse_at_probe_ = mouse;
        keyboard_at_probe_ = keyboard;
        probe_saw_mouse.store(false, std::memory_order_relaxed);
        probe_saw_keyboard.store(false, std::memory_order_relaxed);
        probe_mouse_ = install_hook(wh_mouse_ll, &probe_mouse_proc, "probe mouse", told_);
        probe_keyboard_ = install_hook(wh_keyboard_ll, &probe_keyboard_proc, "probe keyboard", told_);
        probing_ = true;
        checks_left_ = probe_checks;
        log::debug(log_target, "input the low-level hooks did not see: probing them");
    }

    void judge() {
        const bool saw_mouse = probe_saw_mouse.load(std::memory_order_relaxed);
        const bool saw_keyboard = probe_saw_keyboard.load(std::memory_order_relaxed);
        const bool mouse_lost = saw_mouse && mouse_seen.load(std::memory_order_relaxed) == mouse_at_probe_;
        const bool keyboard_lost =
            saw_keyboard && keyboard_seen.load(std::memory_order_relaxed) == keyboard_at_probe_;
        if (mouse_lost || keyboard_lost) {
            const std::string_view lost = !keyboard_lost ? "mouse"
                                          : mouse_lost   ? "mouse and keyboard"
                                                         : "keyboard";
            log::warn(log_target,
                      "the system removed the low-level {} hook, which answered too late; both low-level "
                      "hooks are installed again",
                      lost);
            stop_probe();
            remove_hooks();
            install();
        } else if (saw_mouse || saw_keyboard || --checks_left_ == 0) {
            stop_probe();
        }
    }

    void stop_probe() {
        Api& a = api();
        if (probe_mouse_ != 0) a.UnhookWindowsHookEx(probe_mouse_);
        if (probe_keyboard_ != 0) a.UnhookWindowsHookEx(probe_keyboard_);
        probe_mouse_ = probe_keyboard_ = 0;
        probing_ = false;
    }

    // A hook the system removed may fail to unhook; that says nothing either.
    void remove_hooks() {
        Api& a = api();
        if (mouse_ != 0) a.UnhookWindowsHookEx(mouse_);
        if (keyboard_ != 0) a.UnhookWindowsHookEx(keyboard_);
        mouse_ = keyboard_ = 0;
        mouse_hook.store(0, std::memory_order_relaxed);
        keyboard_hook.store(0, std::memory_order_relaxed);
    }

    HHook mouse_ = 0;
    HHook keyboard_ = 0;
    HHook probe_mouse_ = 0;
    HHook probe_keyboard_ = 0;
    bool probing_ = false;
    bool told_ = false;
    int checks_left_ = 0;
    std::uint32_t mouse_at_probe_ = 0;
    std::uint32_t keyboard_at_probe_ = 0;
    std::uint32_t probed_for_ = 0;  // the session's last input when the last probe began
};

}  // namespace

void run_input_thread(std::vector<HotkeySpec> hotkeys) {
    Api& a = api();
    read_repeat_gap();
    const Result<HWinEventHook> events = a.SetWinEventHook(event_system_foreground, event_system_movesizeend,
                                                           0, &win_event_proc, 0, 0, winevent_outofcontext);
    LowLevelHooks low_level;
    low_level.install();
    const Result<std::uintptr_t> watch = a.SetTimer(0, 0, hook_watch_period_ms);
    if (!watch) log::warn(log_target, "low-level hooks unwatched: {}", watch.error().text());

    const Hwnd hotkey_owner = hotkey_window();
    const std::vector<HotkeyOutcome> registered = register_hotkeys(hotkey_owner, hotkeys);

    Msg msg;
    int got = 0;
    // -1 is a failure, not a message; looping on it would spin.
    while ((got = a.GetMessageW(msg, 0, 0, 0)) > 0) {
        if (msg.message == wm_hotkey) {
            send_event(
                Event{Event::Hotkey{static_cast<std::int32_t>(static_cast<std::uint32_t>(msg.wparam))}});
        }
        // WM_SETTINGCHANGE reaches top-level windows only, and this thread has none: the repeat
        // settings are read again on the watch's timer.
        if (msg.message == wm_timer && msg.hwnd == 0 && watch && msg.wparam == *watch) {
            low_level.check();
            read_repeat_gap();
        }
        a.TranslateMessage(msg);
        a.DispatchMessageW(msg);
    }
    // The hooks and hotkeys go with the loop; without this line they would vanish without a word.
    if (got < 0) {
        log::error(log_target, "input thread message loop failed: {}",
                   WinError::from_win32(a.GetLastError()).text());
    }

    unregister_hotkeys(hotkey_owner, registered);
    if (hotkey_owner != 0) (void)a.DestroyWindow(hotkey_owner);
    if (watch) a.KillTimer(0, *watch);
    low_level.remove();
    if (events) a.UnhookWinEvent(*events);
}

void start_input(EventSink sink, std::vector<HotkeySpec> hotkeys) {
    set_event_sink(std::move(sink));
    spawn_detached("lattiro-input", "spawn input thread",
                   [hotkeys = std::move(hotkeys)]() mutable { run_input_thread(std::move(hotkeys)); });
}

}  // namespace lattiro::win
