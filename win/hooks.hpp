#pragma once
// The input thread with its window-event hook, low-level mouse and keyboard hooks and global
// hotkeys; the event sink that carries what they see; the three flags the hooks decide by.

#include <cstdint>
#include <functional>
#include <string_view>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "core/config.hpp"
#include "core/geom.hpp"
#include "win/api.hpp"
#include "win/hotkey.hpp"

namespace lattiro::win {

// Trigger tokens as the hooks produce them, and the bits of the mouse-button trigger mask; both are
// the configuration's own constants, so the hooks and the bindings can never disagree.
namespace token = lattiro::trigger;

namespace mouse_bit {
inline constexpr std::uint32_t rbutton = trigger::mouse_rbutton_bit;
inline constexpr std::uint32_t mbutton = trigger::mouse_mbutton_bit;
inline constexpr std::uint32_t xbutton1 = trigger::mouse_xbutton1_bit;
inline constexpr std::uint32_t xbutton2 = trigger::mouse_xbutton2_bit;
}  // namespace mouse_bit

struct Event {
    struct DragStart {
        Window window;  // root of the window whose move/size loop started
        friend bool operator==(const DragStart&, const DragStart&) = default;
    };
    struct DragEnd {
        friend bool operator==(const DragEnd&, const DragEnd&) = default;
    };
    // Esc during a drag: the system's move loop puts the window back and ends.
    struct DragCancel {
        friend bool operator==(const DragCancel&, const DragCancel&) = default;
    };
    struct Foreground {
        Window window;  // root of the new foreground window
        friend bool operator==(const Foreground&, const Foreground&) = default;
    };
    // Only while drag_active is set: outside a drag nothing needs the pointer.
    struct Pointer {
        Point point;
        friend bool operator==(const Pointer&, const Pointer&) = default;
    };
    struct Input {
        std::string_view token;
        bool down = false;
        friend bool operator==(const Input&, const Input&) = default;
    };
    struct Hotkey {
        std::int32_t id = 0;
        friend bool operator==(const Hotkey&, const Hotkey&) = default;
    };
    struct DisplayChanged {
        friend bool operator==(const DisplayChanged&, const DisplayChanged&) = default;
    };

    using Value =
        std::variant<DragStart, DragEnd, DragCancel, Foreground, Pointer, Input, Hotkey, DisplayChanged>;
    Value value;

    template <class T>
    requires std::is_constructible_v<Value, T> Event(T v) : value(std::move(v)) {}

    template <class T>
    const T* get_if() const {
        return std::get_if<T>(&value);
    }
    friend bool operator==(const Event&, const Event&) = default;
};

// Must not block: it runs inside hook procedures.
using EventSink = std::function<void(const Event&)>;

// The first setting wins; false when a sink was already set.
bool set_event_sink(EventSink sink);
bool event_sink_is_set();
// Hands the event to the sink; dropped while none is set.
void send_event(const Event& event);

// Sets the sink (unless one is set) and starts the detached thread "lattiro-input" with the
// hotkeys; ends the program when the thread cannot be started.
void start_input(EventSink sink, std::vector<HotkeySpec> hotkeys);

void set_drag_triggers(std::uint32_t mask, bool swallow_space);
void set_drag_active(bool active);
std::uint32_t trigger_mask();
bool swallow_space();
bool drag_active();
// The root window of the move/size loop under way; 0 once it ended or drag_active was cleared.
Window drag_window();

// The input thread's body: hooks, hotkeys, then the message loop until GetMessageW gives 0 (or
// fails), then everything is removed again. On a timer of its own the thread watches whether the system
// removed a low-level hook, and installs both again when it did; on the same timer it reads the
// user's keyboard repeat settings again.
void run_input_thread(std::vector<HotkeySpec> hotkeys);

// The procedures handed to the system.
void win_event_proc(HWinEventHook hook, std::uint32_t event, Hwnd hwnd, std::int32_t id_object,
                    std::int32_t id_child, std::uint32_t event_thread, std::uint32_t event_time);
std::intptr_t mouse_hook_proc(int code, std::uintptr_t message, const MouseLL& data);
std::intptr_t keyboard_hook_proc(int code, std::uintptr_t message, const KeyboardLL& data);

// The token of a virtual key; empty for a key without one.
std::string_view key_token(std::uint32_t vk);

namespace testing {
// Forgets the sink so that a test can start from an unset one. The old sink is kept alive,
// since a hook may still be calling it. Only for tests, with no producer running.
void reset_event_sink();
// Forgets the presses, swallowed or passed on, whose releases are still awaited.
void reset_held_triggers();
// The longest gap between two Space presses that still counts as a repeat of one held key.
std::uint32_t repeat_gap_ms();
}  // namespace testing

}  // namespace lattiro::win

template <>
struct fmt::formatter<lattiro::win::Event> : lattiro::detail::PlainFormatter {
    auto format(const lattiro::win::Event& event, format_context& ctx) const {
        using E = lattiro::win::Event;
        auto out = ctx.out();
        return std::visit(
            [&](const auto& e) {
                using T = std::decay_t<decltype(e)>;
                if constexpr (std::is_same_v<T, E::DragStart>) {
                    return fmt::format_to(out, "DragStart({})", e.window);
                } else if constexpr (std::is_same_v<T, E::DragEnd>) {
                    return fmt::format_to(out, "DragEnd");
                } else if constexpr (std::is_same_v<T, E::DragCancel>) {
                    return fmt::format_to(out, "DragCancel");
                } else if constexpr (std::is_same_v<T, E::Foreground>) {
                    return fmt::format_to(out, "Foreground({})", e.window);
                } else if constexpr (std::is_same_v<T, E::Pointer>) {
                    return fmt::format_to(out, "Pointer({})", e.point);
                } else if constexpr (std::is_same_v<T, E::Input>) {
                    return fmt::format_to(out, "Input {{ token: {:?}, down: {} }}", e.token, e.down);
                } else if constexpr (std::is_same_v<T, E::Hotkey>) {
                    return fmt::format_to(out, "Hotkey({})", e.id);
                } else {
                    return fmt::format_to(out, "DisplayChanged");
                }
            },
            event.value);
    }
};
