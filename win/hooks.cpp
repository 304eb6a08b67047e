#include "win/hooks.hpp"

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
std::atomic<bool> held_space{false};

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
    held_space.store(false, std::memory_order_relaxed);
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
    if (code >= 0 && message >= wm_mousemove && message <= wm_xbuttonup) {
        if (message == wm_mousemove) {
            send_event(Event{Event::Pointer{Point{data.pt.x, data.pt.y}}});
        } else if (const std::optional<MouseButton> button = mouse_button(message, data)) {
            bool swallow = false;
            if (button->down) {
                swallow = (trigger_mask_flag.load(std::memory_order_relaxed) & button->bit) != 0 &&
                          drag_active_flag.load(std::memory_order_relaxed);
                if (swallow) held_buttons.fetch_or(button->bit, std::memory_order_relaxed);
            } else {
                const std::uint32_t held = held_buttons.fetch_and(~button->bit, std::memory_order_relaxed);
                swallow = (held & button->bit) != 0 ||
                          ((trigger_mask_flag.load(std::memory_order_relaxed) & button->bit) != 0 &&
                           drag_active_flag.load(std::memory_order_relaxed));
            }
            if (swallow) {
                send_event(Event{Event::Input{button->token, button->down}});
                return 1;  // swallowed: neither the dragged window nor anyone else sees it
            }
        }
    }
    return api().CallNextHookEx(mouse_hook.load(std::memory_order_relaxed), code, message, data);
}

std::intptr_t keyboard_hook_proc(int code, std::uintptr_t message, const KeyboardLL& data) {
    if (code >= 0) {
        const bool press = message == wm_keydown || message == wm_syskeydown;
        const bool release = message == wm_keyup || message == wm_syskeyup;
        const std::string_view name = (press || release) ? key_token(data.vk_code) : std::string_view{};
        if (!name.empty()) {
            send_event(Event{Event::Input{name, press}});
            if (name == token::key_space) {
                const bool now = swallow_space_flag.load(std::memory_order_relaxed) &&
                                 drag_active_flag.load(std::memory_order_relaxed);
                // The repeats and the release of a swallowed press belong to it.
                const bool held = press ? held_space.load(std::memory_order_relaxed)
                                        : held_space.exchange(false, std::memory_order_relaxed);
                if (press && now) held_space.store(true, std::memory_order_relaxed);
                if (now || held) return 1;
            }
        }
    }
    return api().CallNextHookEx(keyboard_hook.load(std::memory_order_relaxed), code, message, data);
}

void run_input_thread(std::vector<HotkeySpec> hotkeys) {
    Api& a = api();
    const Result<HWinEventHook> events = a.SetWinEventHook(event_system_foreground, event_system_movesizeend,
                                                           0, &win_event_proc, 0, 0, winevent_outofcontext);
    const Result<HHook> mouse = a.SetWindowsHookExW(wh_mouse_ll, &mouse_hook_proc, 0, 0);
    if (mouse) mouse_hook.store(*mouse, std::memory_order_relaxed);
    const Result<HHook> keyboard = a.SetWindowsHookExW(wh_keyboard_ll, &keyboard_hook_proc, 0, 0);
    if (keyboard) keyboard_hook.store(*keyboard, std::memory_order_relaxed);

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
    if (mouse) a.UnhookWindowsHookEx(*mouse);
    if (keyboard) a.UnhookWindowsHookEx(*keyboard);
    if (events) a.UnhookWinEvent(*events);
    mouse_hook.store(0, std::memory_order_relaxed);
    keyboard_hook.store(0, std::memory_order_relaxed);
}

void start_input(EventSink sink, std::vector<HotkeySpec> hotkeys) {
    set_event_sink(std::move(sink));
    spawn_detached("lattiro-input", "spawn input thread",
                   [hotkeys = std::move(hotkeys)]() mutable { run_input_thread(std::move(hotkeys)); });
}

}  // namespace lattiro::win
