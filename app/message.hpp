#pragma once
// The one message type of the GUI program. Every other thread reaches the GUI thread only by sending one
// of these into the GUI channel; the toolkit's close requests and task results come back as these too.

#include <cstdint>
#include <type_traits>
#include <utility>
#include <variant>

#include "app/settings.hpp"
#include "core/geom.hpp"
#include "ui/task.hpp"
#include "ui/window.hpp"
#include "win/hooks.hpp"

namespace lattiro {

// A command chosen from the notification-area menu; one byte, as the tray thread sends it.
enum class TrayCommand : std::uint8_t {
    OpenSettings = 0,
    ReloadConfig = 1,
    Quit = 2,
};

struct Message {
    // An input event from the hooks, the hotkeys or the display watcher.
    struct Event {
        win::Event event;
        friend bool operator==(const Event&, const Event&) = default;
    };
    struct Tray {
        TrayCommand command;
        friend bool operator==(const Tray&, const Tray&) = default;
    };
    // An overlay window exists; it carries the monitor id captured when the window was opened.
    struct OverlayReady {
        Window window;
        MonitorId monitor;
        friend bool operator==(const OverlayReady&, const OverlayReady&) = default;
    };
    // The settings window exists (or was asked for again) and should get the foreground.
    struct Focus {
        Window window;
        friend bool operator==(const Focus&, const Focus&) = default;
    };
    struct Settings {
        SettingsMessage message;
        friend bool operator==(const Settings&, const Settings&) = default;
    };
    struct CloseRequested {
        ui::WindowId id;
        friend bool operator==(const CloseRequested&, const CloseRequested&) = default;
    };
    struct FlashDone {
        friend bool operator==(const FlashDone&, const FlashDone&) = default;
    };
    struct SelftestShow {
        friend bool operator==(const SelftestShow&, const SelftestShow&) = default;
    };
    struct SelftestCheck {
        friend bool operator==(const SelftestCheck&, const SelftestCheck&) = default;
    };
    struct SelftestFinish {
        friend bool operator==(const SelftestFinish&, const SelftestFinish&) = default;
    };

    using Value = std::variant<Event, Tray, OverlayReady, Focus, Settings, CloseRequested, FlashDone,
                               SelftestShow, SelftestCheck, SelftestFinish>;
    Value value;

    template <class T>
    requires std::is_constructible_v<Value, T&&> &&
        (!std::is_same_v<std::remove_cvref_t<T>, Message>)Message(T&& v)
        : value(std::forward<T>(v)) {}

    template <class T>
    const T* get_if() const {
        return std::get_if<T>(&value);
    }
    friend bool operator==(const Message&, const Message&) = default;
};

using Task = ui::Task<Message>;

// The results of the toolkit's tasks and listeners, mapped into messages.
Message overlay_ready_message(ui::NativeHandle handle, MonitorId monitor);
Message focus_message(ui::NativeHandle handle);
Message close_request_message(ui::WindowId id);
Message wrap_settings_message(SettingsMessage message);

}  // namespace lattiro
