#pragma once
// One native control as the control host keeps it, and what differs by its kind: the window class it is
// made of, how a new spec updates it and what its own messages mean. Edits are in control_edit.cpp,
// buttons and check boxes in control_buttons.cpp, trackbars in control_slider.cpp, static texts and the
// captions they share with buttons in control_text.cpp. Windows-only.

#include "ui/win32/controls.hpp"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

namespace lattiro::ui::win32 {

// A slider's floats as the trackbar's integer positions 0..steps.
struct SliderScale {
    float min;
    float max;
    float step;

    static constexpr int kContinuous = 1000;

    int steps() const {
        if (!(max > min)) return 0;
        if (step > 0) return static_cast<int>(std::lround((max - min) / step));
        return kContinuous;
    }
    float unit() const { return step > 0 ? step : (max - min) / kContinuous; }
    int position(float value) const {
        if (std::isnan(value) || !(max > min)) return 0;
        const float v = std::clamp(value, min, max);
        return std::clamp(static_cast<int>(std::lround((v - min) / unit())), 0, steps());
    }
    // The same arithmetic as the toolkit's own snapping, so the value is one it would produce.
    float value(int position) const {
        return std::clamp(min + static_cast<float>(position) * unit(), min, std::max(min, max));
    }
    // Page Up and Page Down: a fifth of the range, as the trackbar's own default, but always more
    // than the arrows' one step where the range has room for it.
    int page() const {
        const int n = steps();
        return std::max(std::min(2, n), static_cast<int>(std::lround(n / 5.0)));
    }
};

// A control's window and what it was last given, so that an unchanged spec touches nothing.
struct HostedControl {
    using Kind = ControlSpec::Kind;
    Kind kind = Kind::Text;
    HWND hwnd = nullptr;
    HWND parent = nullptr;
    RECT placed{};
    std::string text;  // what the control holds
    std::string placeholder;
    std::string name;
    bool live = false;        // Text: annotated as a polite live region
    bool is_default = false;  // Button: the window's default button
    bool own_cue = false;  // the system shows no cue banner, so the subclass paints it
    int position = 0;      // Slider
    SliderScale range{0, 1, 0};
    bool checked = false;
    bool enabled = true;
    int font_px = 0;
    int line_px = 0;  // Edit: the font's line height in device pixels
    Align align = Align::Start;
    Padding padding;
    COLORREF background = 0;
    COLORREF colour = 0;
    Path path;
};

// The window class and styles a kind of control is made of.
struct ControlClass {
    const wchar_t* name;
    DWORD style;
    DWORD ex_style = 0;
};

// -- edit --
ControlClass edit_class();
// `scale`: device pixels per logical pixel, for the padding.
void update_edit(HostedControl& c, const ControlSpec& spec, float scale);
// The text the user left in the edit.
std::string edit_text(HWND edit);
// The edit's own frame and painting (its padding as bands of the frame, the placeholder where the
// system shows no cue banner): the result when the message was handled here.
std::optional<LRESULT> edit_message(const HostedControl& c, HFONT font, HWND hwnd, UINT msg, WPARAM wparam,
                                    LPARAM lparam);

// -- buttons and check boxes --
ControlClass button_class();
ControlClass checkbox_class();
void update_checkbox(HostedControl& c, const ControlSpec& spec);
// Draws the push button as the dialog's default one (BS_DEFPUSHBUTTON) or as a plain one.
void draw_as_default(HWND button, bool is_default);

// -- trackbar --
ControlClass slider_class();
void update_slider(HostedControl& c, const ControlSpec& spec);
// The value the user moved the trackbar to, or nothing when its position is the one last seen.
std::optional<float> slider_moved(HostedControl& c);

// -- static text, and the captions buttons and check boxes share with it --
ControlClass text_class();
// Whether the caption changed.
bool update_caption(HostedControl& c, const ControlSpec& spec);
void update_text_align(HostedControl& c, const ControlSpec& spec);

}  // namespace lattiro::ui::win32
