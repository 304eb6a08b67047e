#pragma once
// The settings window's form and its messages.
//
// The settings window comes later: until then the form holds nothing, a message carries nothing, and the
// window opened from the tray shows an empty text.

namespace lattiro {

struct SettingsForm {
    friend bool operator==(const SettingsForm&, const SettingsForm&) = default;
};

struct SettingsMessage {
    friend bool operator==(const SettingsMessage&, const SettingsMessage&) = default;
};

}  // namespace lattiro
