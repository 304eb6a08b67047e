// The settings window's widget tree, built afresh from the form at every view: the texts shown are the
// form's, so what the user typed stays visible until the form itself changes it.

#include "app/settings_view.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace lattiro {

namespace {

using Element = ui::Element<SettingsMessage>;
using Children = std::vector<Element>;
using Row = ui::Row<SettingsMessage>;
using Column = ui::Column<SettingsMessage>;
using TextInput = ui::TextInput<SettingsMessage>;
using Button = ui::Button<SettingsMessage>;
using Checkbox = ui::Checkbox<SettingsMessage>;
using Length = ui::Length;

// Every label made by label() has this fixed width, so the input that follows a label starts at
// the same x in every labelled row of every section.
constexpr float label_width = 140;
// Hints are drawn smaller than the default text size of 16 used by text().
constexpr float hint_size = 12;

// The header above a zone field's column.
const char* zone_header(ZoneField field) {
    // Each of the four fields has its own header, and the same strings also end each zone input's
    // accessible name: zone index 0, field Y is read as "Zone 1 y %".
    switch (field) {
        case ZoneField::X:
            return "x %";
        case ZoneField::Y:
            return "y %";
        case ZoneField::W:
            return "w %";
        case ZoneField::H:
            return "h %";
    }
    // Reached only when `field` holds none of the four named values; the header is then empty.
    return "";
}

// A column as the bindings' labels call it.
const char* column_caption(BandColumn column) {
    // The same captions begin the width inputs' accessible names and label the three column
    // binding rows, so "Left column" names both the width and the chord.
    switch (column) {
        case BandColumn::Left:
            return "Left column";
        case BandColumn::Centre:
            return "Centre column";
        case BandColumn::Right:
            return "Right column";
    }
    // Reached only when `column` holds none of the three named values.
    return "";
}

// Sends one message built from the input's whole new text.
template <class Variant>
std::function<SettingsMessage(std::string)> sends() {
    // `Variant` must be buildable from one string, as GridCols or BandGap are; the lambda captures
    // nothing, so every call returns an equivalent function.
    return [](std::string text) { return SettingsMessage{Variant{std::move(text)}}; };
}

// The bool counterpart of sends(), for the switch messages such as FlashOnSwap, whose only member
// is `on`.
template <class Variant>
std::function<SettingsMessage(bool)> toggles() {
    return [](bool on) { return SettingsMessage{Variant{on}}; };
}

// Size 16 is the body size; sections pass 18 for headings and hints pass hint_size.
ui::Text text(std::string content, float size = 16) {
    ui::Text t;
    t.content = std::move(content);
    t.size = size;
    return t;
}

// A fixed width keeps later items in a row from shifting when this text is shorter or longer.
ui::Text fixed_text(std::string content, float width) {
    ui::Text t = text(std::move(content));
    t.width = Length::fixed(width);
    return t;
}

ui::Text label(std::string content) {
    return fixed_text(std::move(content), label_width);
}

ui::Text hint(std::string content) {
    return text(std::move(content), hint_size);
}

// `name` is what a screen reader calls the input: the texts beside and above it that say what it is.
TextInput input(std::string name, std::string value, std::string placeholder, Length width,
                std::function<SettingsMessage(std::string)> on_input) {
    // The accessible name is set separately from the visible value, so an empty input is still
    // announced by its name.
    TextInput t;
    t.value = std::move(value);
    t.placeholder = std::move(placeholder);
    t.width = width;
    t.on_input = std::move(on_input);
    t.accessible_name = std::move(name);
    return t;
}

// Numbers get no placeholder and are 70 wide, the same width as the zone header texts, so with the
// 24-wide index cell and spacing 6 on both rows each header sits over its input.
TextInput number_input(std::string name, std::string value,
                       std::function<SettingsMessage(std::string)> on_input) {
    return input(std::move(name), std::move(value), "", Length::fixed(70), std::move(on_input));
}

// The caption becomes a Text child; zone and preset buttons pass smaller sizes (12, 13) to fit
// beside the inputs.
Button button(std::string caption, SettingsMessage on_press, float size = 16) {
    Button b;
    b.content = Element{text(std::move(caption), size)};
    b.on_press = std::move(on_press);
    return b;
}

Checkbox checkbox(std::string caption, bool checked, std::function<SettingsMessage(bool)> on_toggle) {
    Checkbox c;
    c.label = std::move(caption);
    c.checked = checked;
    c.on_toggle = std::move(on_toggle);
    return c;
}

// A row or a column of `children`, `spacing` apart.
template <class Line>
Line line_of(float spacing, Children children) {
    // Works for any type with `spacing` and `children` members; Row and Column are the two used
    // here.
    Line line;
    line.spacing = spacing;
    line.children = std::move(children);
    return line;
}

Row row(float spacing, Children children) {
    return line_of<Row>(spacing, std::move(children));
}

// A row with its alignment set to ui::Align::Center; used for every label-and-input row.
Row centred_row(float spacing, Children children) {
    Row r = row(spacing, std::move(children));
    r.align = ui::Align::Center;
    return r;
}

Column column(float spacing, Children children) {
    return line_of<Column>(spacing, std::move(children));
}

// A row of a label, an input, a fixed-width caption and a second input: the Gap / Outer margin pairs of
// the section `what`.
Row gap_and_margin(const std::string& what, std::string gap,
                   std::function<SettingsMessage(std::string)> on_gap, std::string margin,
                   std::function<SettingsMessage(std::string)> on_margin) {
    // `what` prefixes both accessible names: "Zones" gives "Zones gap" and "Zones outer margin".
    return centred_row(8, {label("Gap"), number_input(what + " gap", std::move(gap), std::move(on_gap)),
                           fixed_text("Outer margin", 110),
                           number_input(what + " outer margin", std::move(margin), std::move(on_margin))});
}

// Both inputs show the form's typed texts, not the working copy's numbers, so an unreadable entry
// stays visible.
Element grid_section(const SettingsForm& form) {
    using M = SettingsMessage;
    return section(
        "Grid",
        column(10, {centred_row(
                        8, {label("Dimensions"),
                            number_input("Grid columns", form.cols_text, sends<M::GridCols>()), text(" x "),
                            number_input("Grid rows", form.rows_text, sends<M::GridRows>())}),
                    hint("Transposed automatically on portrait monitors.")}));
}

Element columns_section(const SettingsForm& form) {
    using M = SettingsMessage;
    // The three weights are shown through band_width_input, which prefers a typed text over the
    // formatted weight.
    const Bands& bands = form.working.bands;
    return section(
        "Columns (Ctrl+Alt+A / C / D)",
        column(10,
               {centred_row(8, {label("Widths %"), band_width_input(form, BandColumn::Left, bands.left),
                                band_width_input(form, BandColumn::Centre, bands.center),
                                band_width_input(form, BandColumn::Right, bands.right)}),
                gap_and_margin("Columns", form.band_gap_text, sends<M::BandGap>(), form.band_margin_text,
                               sends<M::BandMargin>()),
                centred_row(8, {label("Two columns up to"),
                                number_input("Two columns up to, px wide", form.two_column_max_width_text,
                                             sends<M::TwoColumnMaxWidth>()),
                                text("px wide")}),
                hint("Point at a window and press the key; it fills that column."),
                hint("Narrow monitors get two halves instead, and the centre key throws the window to the "
                     "other side.")}));
}

Element overlay_section(const SettingsForm& form) {
    using M = SettingsMessage;
    const OverlayStyle& overlay = form.working.overlay;

    // Range 0.1 to 1.0 in steps of 0.05. A NaN opacity is tested before clamping because
    // std::clamp hands a NaN back unchanged, which would give the slider no position; it is shown
    // at the minimum instead, e.g. a stored 1.5 sits at 1.0 while the caption reads "1.50".
    ui::Slider<SettingsMessage> opacity;
    opacity.min = 0.1f;
    opacity.max = 1.0f;
    opacity.step = 0.05f;
    // Shown within the slider's range; the text beside it shows the value as stored.
    opacity.value =
        std::isnan(overlay.opacity) ? opacity.min : std::clamp(overlay.opacity, opacity.min, opacity.max);
    // Each move sends the slider's own value; this view holds no text for it.
    opacity.on_change = [](float value) { return SettingsMessage{M::Opacity{value}}; };
    opacity.width = Length::fill();
    opacity.height = 16;
    opacity.accessible_name = "Opacity";

    // The caption beside the slider formats the stored value to two decimals, so it also shows
    // "NaN" or "inf" when the stored value is one of those.
    return section(
        "Overlay",
        column(10, {centred_row(8, {label("Opacity"), std::move(opacity),
                                    fixed_text(format_decimals(overlay.opacity, 2), 50)}),
                    centred_row(8, {label("Line colour"),
                                    input("Line colour", overlay.line, "#00bcd4", Length::fixed(120),
                                          sends<M::LineColour>()),
                                    fixed_text("Selection", 90),
                                    input("Selection colour", overlay.fill, "#0097a7", Length::fixed(120),
                                          sends<M::FillColour>())}),
                    checkbox("Show size readout", overlay.show_readout, toggles<M::ShowReadout>())}));
}

// A zone row's "remove" button, named after the zone it removes.
Element remove_button(std::size_t index) {
    // Indices are zero-based but shown one-based: the button of index 0 is announced as "Remove
    // zone 1" and sends RemoveZone{0}.
    Button b = button("remove", SettingsMessage::RemoveZone{index}, 12);
    b.accessible_name = fmt::format("Remove zone {}", index + 1);
    return b;
}

// The leading 24-wide cell numbers the zone one-based, matching the empty 24-wide cell at the
// start of the header row.
Element zone_row(const SettingsForm& form, std::size_t index, const NormRect& zone) {
    return centred_row(
        6, {fixed_text(fmt::format("{}", index + 1), 24), zone_field_input(form, index, ZoneField::X, zone.x),
            zone_field_input(form, index, ZoneField::Y, zone.y),
            zone_field_input(form, index, ZoneField::W, zone.w),
            zone_field_input(form, index, ZoneField::H, zone.h), remove_button(index)});
}

Element zones_section(const SettingsForm& form) {
    using M = SettingsMessage;
    // One button per preset; each sends its shown name as the Preset message, so the caption and
    // the name sent are always the same string.
    Children presets{label("Preset")};
    for (const char* name : {"halves", "thirds", "quarters", "main + stack", "grid 2x2"})
        presets.push_back(button(name, M::Preset{name}, 13));

    Children zone_rows;
    // One row per zone in the working copy; an empty zone list leaves only the header row and the
    // Add zone button.
    const std::vector<NormRect>& zones = form.working.zones.zones;
    zone_rows.reserve(zones.size());
    for (std::size_t i = 0; i < zones.size(); ++i)
        zone_rows.push_back(zone_row(form, i, zones[i]));

    return section(
        "Zones (hold Shift while dragging)",
        column(10,
               {row(6, std::move(presets)),
                gap_and_margin("Zones", form.zone_gap_text, sends<M::ZoneGap>(), form.zone_margin_text,
                               sends<M::ZoneMargin>()),
                row(6, {fixed_text("", 24), fixed_text(zone_header(ZoneField::X), 70),
                        fixed_text(zone_header(ZoneField::Y), 70), fixed_text(zone_header(ZoneField::W), 70),
                        fixed_text(zone_header(ZoneField::H), 70)}),
                column(6, std::move(zone_rows)),
                row(0, {ui::horizontal_space(),
                        Element{button("Add zone", M::AddZone{}, 13)}.named(std::string(add_zone_id))}),
                hint("Percentages of the work area. The uniform grid never has gaps; zones may.")}));
}

// Rows follow the BindingSlot order, and each passes its own slot so the resulting message says
// which chord changed.
Element bindings_section(const SettingsForm& form) {
    const Bindings& b = form.working.bindings;
    return section(
        "Bindings",
        column(10,
               {binding_row("Swap", b.swap, BindingSlot::Swap),
                binding_row(column_caption(BandColumn::Left), b.band_left, BindingSlot::BandLeft),
                binding_row(column_caption(BandColumn::Centre), b.band_center, BindingSlot::BandCenter),
                binding_row(column_caption(BandColumn::Right), b.band_right, BindingSlot::BandRight),
                binding_row("Maximize / restore", b.fullscreen, BindingSlot::Fullscreen),
                binding_row("Panic reset", b.panic, BindingSlot::Panic),
                hint("Drag commands: hold right mouse or Space to resize, middle mouse or Ctrl to move."),
                hint("Global hotkeys are claimed at startup \u2014 restart lattiro after changing them.")}));
}

// Each checkbox shows the working copy's flag and sends its new state through toggles().
Element behaviour_section(const SettingsForm& form) {
    using M = SettingsMessage;
    const Behaviour& b = form.working.behaviour;
    return section(
        "Behaviour",
        column(10,
               {checkbox("Flash both windows after a swap", b.flash_on_swap, toggles<M::FlashOnSwap>()),
                checkbox("After a swap, move the cursor to the window you swapped with",
                         b.cursor_follows_swap, toggles<M::CursorFollowsSwap>()),
                checkbox("After a swap, focus the window you swapped with", b.focus_follows_swap,
                         toggles<M::FocusFollowsSwap>()),
                checkbox("Start with Windows", b.start_with_windows, toggles<M::StartWithWindows>()),
                centred_row(8, {label("Ignore"), input("Ignore", form.ignore_text, "discord.exe, steam.exe",
                                                       Length::fill(), sends<M::IgnoreText>())}),
                hint("Comma-separated executables lattiro will not move.")}));
}

// Below the scrolling area: Save and Revert at the left edge, the status just left of Close at the right.
// Save is the default button, so Enter saves from every input; the status is read out at each change.
Element button_row(const SettingsForm& form) {
    using M = SettingsMessage;
    Button save = button("Save", M::Save{});
    save.is_default = true;
    // The status text is the form's own, set and cleared by apply; the view only displays it.
    ui::Text status = text(form.status);
    status.live = true;
    return centred_row(10, {std::move(save), button("Revert", M::Revert{}), ui::horizontal_space(),
                            std::move(status), button("Close", M::Close{})});
}

}  // namespace

// NaN and infinities get fixed words before fmt is reached, so the output never depends on how fmt
// spells them.
std::string format_decimals(float value, int decimals) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    // fmt rounds the float's exact value, so an exact half goes to the even neighbour.
    return fmt::format("{:.{}f}", value, decimals);
}

std::string format_percent(float value) {
    // Scaled in float and shown as a whole number: a fraction of 0.25 shows "25", and 1.0/3 shows
    // "33".
    return format_decimals(value * 100.0f, 0);
}

// Heading at size 18, then a ui::Rule{1}, then the content, 8 apart; all six sections use this
// shape.
Element section(std::string title, Element content) {
    ui::Text heading = text(std::move(title), 18);
    return column(8, {std::move(heading), ui::Rule{1}, std::move(content)});
}

// The chord is shown as stored in the working copy, with no typed text kept aside; "Swap" gives
// the accessible name "Swap binding".
Element binding_row(std::string caption, std::string chord, BindingSlot slot) {
    std::string name = caption + " binding";
    return centred_row(8, {label(std::move(caption)),
                           input(std::move(name), std::move(chord), "Ctrl+Alt+S", Length::fixed(220),
                                 [slot](std::string text) {
                                     return SettingsMessage{SettingsMessage::Binding{slot, std::move(text)}};
                                 })});
}

// Matches the id given to each zone's x input: index 0 gives "zone 1 x", so this names the first
// input of a zone row.
std::string zone_focus_id(std::size_t zone) {
    return fmt::format("zone {} x", zone + 1);
}

Element zone_field_input(const SettingsForm& form, std::size_t zone, ZoneField field, float fraction) {
    // A typed text is kept per (zone, field), so an unreadable "abc" in zone 2's w stays shown
    // while the other fields show their formatted percentages.
    const auto typed = form.zone_edits.find(ZoneEditKey{zone, field});
    std::string shown = typed != form.zone_edits.end() ? typed->second : format_percent(fraction);
    Element input =
        number_input(fmt::format("Zone {} {}", zone + 1, zone_header(field)), std::move(shown),
                     [zone, field](std::string text) {
                         return SettingsMessage{SettingsMessage::ZoneField{zone, field, std::move(text)}};
                     });
    // Only the x input carries an id, the one zone_focus_id produces; the other three fields have
    // none.
    if (field == ZoneField::X) input.id = zone_focus_id(zone);
    return input;
}

Element band_width_input(const SettingsForm& form, BandColumn column, float weight) {
    // Keyed by column alone; without a typed text a weight of 0.5 is shown as "50".
    const auto typed = form.width_edits.find(column);
    std::string shown = typed != form.width_edits.end() ? typed->second : format_percent(weight);
    // Width inputs are 80 wide, not number_input's 70, and carry no placeholder.
    return input(fmt::format("{} width %", column_caption(column)), std::move(shown), "", Length::fixed(80),
                 [column](std::string text) {
                     return SettingsMessage{SettingsMessage::BandWidth{column, std::move(text)}};
                 });
}

// Built from the theme's background and text colours, in that order.
ui::ContainerStyle settings_background(const ui::Theme& theme) {
    return ui::ContainerStyle{theme.background, theme.text};
}

Element SettingsForm::view() const {
    // The six sections in a fixed order, 18 apart, with 4 of padding inside the scrolling area.
    ui::Column<SettingsMessage> sections =
        column(18, {grid_section(*this), columns_section(*this), overlay_section(*this), zones_section(*this),
                    bindings_section(*this), behaviour_section(*this)});
    sections.padding = ui::Padding::all(4);

    // Only the sections scroll; the button row is added beside them in the outer column, so Save
    // and Close stay reachable at any scroll position.
    ui::Scrollable<SettingsMessage> scrolling;
    scrolling.content = Element{std::move(sections)};

    ui::Container<SettingsMessage> root;
    root.content = Element{column(14, {std::move(scrolling), button_row(*this)})};
    // The root fills the whole window both ways, with 18 of padding and the theme's background.
    root.width = Length::fill();
    root.height = Length::fill();
    root.padding = ui::Padding::all(18);
    root.style = settings_background;
    return root;
}

}  // namespace lattiro
