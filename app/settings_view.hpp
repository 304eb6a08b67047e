#pragma once
// The parts of the settings window's view, and the number forms it shows. The whole tree is
// SettingsForm::view; it is built afresh from the form at every call and keeps nothing.

#include <cstddef>
#include <string>
#include <string_view>

#include "app/settings.hpp"
#include "ui/widget.hpp"

namespace lattiro {

// A heading of size 18, a rule, then the content.
ui::Element<SettingsMessage> section(std::string title, ui::Element<SettingsMessage> content);
// A label, then an input of the chord sending Binding for the slot.
ui::Element<SettingsMessage> binding_row(std::string label, std::string chord, BindingSlot slot);
// The text last typed into that input, or the fraction as a percentage.
ui::Element<SettingsMessage> zone_field_input(const SettingsForm& form, std::size_t zone, ZoneField field,
                                              float fraction);
// The text last typed into that input, or the weight as a percentage.
ui::Element<SettingsMessage> band_width_input(const SettingsForm& form, BandColumn column, float weight);
// The ids of the widgets the keyboard goes to after a zone row is removed: the x input of a zone, and
// "Add zone".
std::string zone_focus_id(std::size_t zone);
inline constexpr std::string_view add_zone_id = "add zone";

// The theme's background with the text colour that goes with it.
ui::ContainerStyle settings_background(const ui::Theme& theme);

// A value with `decimals` digits after the point, an exact half going to the even neighbour; "NaN", "inf"
// and "-inf" for the values that have no digits.
std::string format_decimals(float value, int decimals);
// A fraction or weight as a whole percentage: the float product by 100, formatted as above.
std::string format_percent(float value);

}  // namespace lattiro
