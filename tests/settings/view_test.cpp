// The settings view: what a form shows, what each widget sends, and where the layout pass puts the
// button row.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/settings.hpp"
#include "app/settings_view.hpp"
#include "core/config.hpp"
#include "tests/settings/paths.hpp"
#include "ui/events.hpp"
#include "ui/layout.hpp"

namespace lattiro::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using M = SettingsMessage;
using Element = ui::Element<SettingsMessage>;

const char* const grid = "Grid";
const char* const columns = "Columns (Ctrl+Alt+A / C / D)";
const char* const overlay = "Overlay";
const char* const zones = "Zones (hold Shift while dragging)";
const char* const bindings = "Bindings";
const char* const behaviour = "Behaviour";

// The text the input currently shows, which can be typed text that never parsed, so the tests
// below can see the form's text rather than its stored number.
std::string value_at(const Element& root, const ui::Path& path) {
    return text_input(root, path).value;
}

// k is a position in the row that holds the label within the named section; the tests use 1 and 3
// where a row holds two fields, 1 to 3 for the three widths, and 2 for the opacity readout.
std::string value_beside(const Element& root, std::string_view section, std::string_view label,
                         std::size_t k) {
    return value_at(root, beside(root, section, label, k));
}

// Reads one zone row's four inputs in field order, which the accessible-name test shows is x, y,
// w, h; the default first zone, for example, reads 0, 0, 25, 100.
std::vector<std::string> zone_row_values(const Element& root, std::size_t index) {
    std::vector<std::string> values;
    // Always four fields, so a row with fewer inputs fails inside zone_input rather than returning
    // a short vector.
    for (std::size_t k = 0; k < 4; ++k)
        values.push_back(value_at(root, zone_input(root, index, k)));
    return values;
}

const ui::Text* text_at(const Element& root, const ui::Path& path) {
    // Null when the path leads nowhere or when the widget there is not text; callers below
    // dereference the result, so they rely on both lookups succeeding.
    const Element* e = ui::at(root, path);
    return e ? e->as<ui::Text>() : nullptr;
}

// The zone rows' column inside the scrolling area.
const ui::Column<SettingsMessage>& zone_rows(const Element& root) {
    // {2, 3} leads to the section's body (child 2, after heading and rule, as the heading test
    // checks) and then to its fourth child, the zone rows; the cast is dereferenced unchecked, so
    // this helper depends on that exact layout.
    ui::Path path = section_path(root, zones);
    path.insert(path.end(), {2, 3});
    return *ui::at(root, path)->as<ui::Column<SettingsMessage>>();
}

// Pins every visible value the default configuration produces; percentages appear as whole
// numbers, so a width of one quarter shows as "25".
TEST(SettingsView, DefaultFormShowsTheDefaultConfiguration) {
    const Element root = SettingsForm::from_config(default_config()).view();

    EXPECT_EQ(value_beside(root, grid, "Dimensions", 1), "12");
    EXPECT_EQ(value_beside(root, grid, "Dimensions", 3), "6");
    EXPECT_EQ(value_beside(root, columns, "Widths %", 1), "25");
    EXPECT_EQ(value_beside(root, columns, "Widths %", 2), "50");
    EXPECT_EQ(value_beside(root, columns, "Widths %", 3), "25");
    EXPECT_EQ(value_beside(root, columns, "Gap", 1), "16");
    EXPECT_EQ(value_beside(root, columns, "Gap", 3), "16");
    EXPECT_EQ(value_beside(root, columns, "Two columns up to", 1), "1920");

    // The opacity row holds the slider at 1 and a text readout at 2; both must agree with the
    // stored 0.75, the readout with two decimals.
    const ui::Path slider = beside(root, overlay, "Opacity", 1);
    EXPECT_EQ(ui::at(root, slider)->as<ui::Slider<SettingsMessage>>()->value, 0.75f);
    EXPECT_EQ(text_at(root, beside(root, overlay, "Opacity", 2))->content, "0.75");
    EXPECT_EQ(value_beside(root, overlay, "Line colour", 1), "#00bcd4");
    // Each colour input's placeholder equals its default colour.
    EXPECT_EQ(text_input(root, beside(root, overlay, "Line colour", 1)).placeholder, "#00bcd4");
    EXPECT_EQ(value_beside(root, overlay, "Line colour", 3), "#0097a7");
    EXPECT_EQ(text_input(root, beside(root, overlay, "Line colour", 3)).placeholder, "#0097a7");

    // ASSERT rather than EXPECT, since the zone_row_values calls below index rows 0 to 2 and would
    // fail confusingly on a shorter list.
    ASSERT_EQ(zone_rows(root).children.size(), 3u);
    EXPECT_THAT(zone_row_values(root, 0), ElementsAre("0", "0", "25", "100"));
    EXPECT_THAT(zone_row_values(root, 1), ElementsAre("25", "0", "50", "100"));
    EXPECT_THAT(zone_row_values(root, 2), ElementsAre("75", "0", "25", "100"));
    // A zone row's first child is its number, counted from one: row index 0 shows "1", index 2
    // shows "3".
    for (std::size_t i = 0; i < 3; ++i) {
        const Element& number =
            std::get<ui::Row<SettingsMessage>>(zone_rows(root).children[i].node).children[0];
        EXPECT_EQ(number.as<ui::Text>()->content, std::to_string(i + 1));
    }
    EXPECT_EQ(value_beside(root, zones, "Gap", 1), "8");
    EXPECT_EQ(value_beside(root, zones, "Gap", 3), "8");

    const struct {
        const char* label;
        const char* chord;
    } chords[] = {{"Swap", "Ctrl+Alt+S"},
                  {"Left column", "Ctrl+Alt+A"},
                  {"Centre column", "Ctrl+Alt+C"},
                  {"Right column", "Ctrl+Alt+D"},
                  {"Maximize / restore", "Ctrl+Alt+F"},
                  {"Panic reset", "Ctrl+Alt+Shift+Q"}};
    // Each binding input shows its own chord, but every one shares the same example placeholder
    // and a fixed width of 220.
    for (const auto& c : chords) {
        const ui::TextInput<SettingsMessage>& input = text_input(root, beside(root, bindings, c.label, 1));
        EXPECT_EQ(input.value, c.chord);
        EXPECT_EQ(input.placeholder, "Ctrl+Alt+S");
        EXPECT_EQ(input.width, ui::Length::fixed(220));
    }

    // The ignore list is empty by default and, unlike the chord inputs, stretches to fill the row.
    const ui::TextInput<SettingsMessage>& ignore = text_input(root, beside(root, behaviour, "Ignore", 1));
    EXPECT_EQ(ignore.value, "");
    EXPECT_EQ(ignore.placeholder, "discord.exe, steam.exe");
    EXPECT_EQ(ignore.width, ui::Length::fill());

    // The four behaviour flags in order; only start with Windows is off by default.
    const char* const boxes[] = {"Flash both windows after a swap",
                                 "After a swap, move the cursor to the window you swapped with",
                                 "After a swap, focus the window you swapped with", "Start with Windows"};
    for (const char* label : boxes) {
        // Found by caption anywhere in the tree; ASSERT stops this iteration before the
        // dereference below when a caption changes.
        const auto path = ui::find_checkbox(root, label);
        ASSERT_TRUE(path.has_value()) << label;
        EXPECT_EQ(ui::at(root, *path)->as<ui::Checkbox<SettingsMessage>>()->checked,
                  std::string_view(label) != "Start with Windows");
    }
    // Only checks that this exact note exists somewhere; its position is not pinned.
    EXPECT_TRUE(ui::find_text(root,
                              "Global hotkeys are claimed at startup \u2014 restart lattiro after changing "
                              "them.")
                    .has_value());
}

TEST(SettingsView, SectionsComeInOrderUnderTheirHeadingsAboveTheButtonRow) {
    // Checks the frame: an outer container padded by 18 that fills the window, holding a column
    // with exactly two children, the scrolling area and then the button row.
    const Element root = SettingsForm::from_config(default_config()).view();
    const auto& outer = *root.as<ui::Container<SettingsMessage>>();
    EXPECT_EQ(outer.padding, ui::Padding::all(18));
    EXPECT_EQ(outer.width, ui::Length::fill());
    EXPECT_EQ(outer.height, ui::Length::fill());
    // Three distinct colours, so a style that fed the wrong theme slot to background or text would
    // compare unequal.
    const ui::Theme theme{ui::Colour::rgb8(1, 2, 3), ui::Colour::rgb8(4, 5, 6), ui::Colour::rgb8(7, 8, 9)};
    EXPECT_EQ(outer.style(theme), (ui::ContainerStyle{theme.background, theme.text}));

    const auto& body = *outer.content->as<ui::Column<SettingsMessage>>();
    EXPECT_EQ(body.spacing, 14);
    ASSERT_EQ(body.children.size(), 2u);
    const auto& scrolling = *body.children[0].as<ui::Scrollable<SettingsMessage>>();
    EXPECT_EQ(scrolling.scrollbar_width, 10);
    EXPECT_EQ(scrolling.scroller_width, 10);
    EXPECT_EQ(scrolling.scrollbar_margin, 0);

    const auto& sections = *scrolling.content->as<ui::Column<SettingsMessage>>();
    EXPECT_EQ(sections.spacing, 18);
    EXPECT_EQ(sections.padding, ui::Padding::all(4));
    std::vector<std::string> titles;
    // Each section is exactly three parts: a size-18 heading, a rule, and a body column spaced by
    // 10; the heading texts are then compared in order with the constants above.
    for (const Element& section : sections.children) {
        const auto& parts = *section.as<ui::Column<SettingsMessage>>();
        ASSERT_EQ(parts.children.size(), 3u);
        EXPECT_EQ(parts.spacing, 8);
        EXPECT_EQ(parts.children[0].as<ui::Text>()->size, 18);
        EXPECT_EQ(parts.children[1].kind(), ui::WidgetKind::Rule);
        EXPECT_EQ(parts.children[2].as<ui::Column<SettingsMessage>>()->spacing, 10);
        titles.push_back(parts.children[0].as<ui::Text>()->content);
    }
    EXPECT_THAT(titles, ElementsAre(grid, columns, overlay, zones, bindings, behaviour));

    // Save, Revert, free space, status, Close; the row is below the scrolling area, not in it.
    const auto& buttons = *body.children[1].as<ui::Row<SettingsMessage>>();
    EXPECT_EQ(buttons.spacing, 10);
    EXPECT_EQ(buttons.align, ui::Align::Center);
    ASSERT_EQ(buttons.children.size(), 5u);
    // Paths count from the root: 0 is the outer container's column, 1 its button row, and the last
    // index the position in that row, so Save is {0, 1, 0}.
    EXPECT_EQ(ui::find_button(root, "Save"), (ui::Path{0, 1, 0}));
    EXPECT_EQ(ui::find_button(root, "Revert"), (ui::Path{0, 1, 1}));
    // The filling space at index 2 pushes the status text and Close to the row's right end.
    EXPECT_EQ(buttons.children[2].as<ui::Space>()->width, ui::Length::fill());
    EXPECT_EQ(buttons.children[3].as<ui::Text>()->size, 16);
    EXPECT_EQ(ui::find_button(root, "Close"), (ui::Path{0, 1, 4}));

    // As in a dialog: Save is the one default button, and the status the one text read out at each change.
    const auto is_default = [](const Element& e) {
        const auto* b = e.as<ui::Button<SettingsMessage>>();
        return b && b->is_default;
    };
    const auto is_live = [](const Element& e) { return e.as<ui::Text>() && e.as<ui::Text>()->live; };
    EXPECT_EQ(ui::find(root, is_default), ui::find_button(root, "Save"));
    EXPECT_EQ(ui::find(root, is_live), (ui::Path{0, 1, 3}));
    // submit stands for Enter with no control of its own, and must yield Save's message because
    // Save is the default button.
    EXPECT_EQ(ui::submit(root), SettingsMessage{M::Save{}});
    std::size_t defaults = 0;
    std::size_t lives = 0;
    // A generic lambda cannot name itself, so it receives itself as self to recurse; walking the
    // whole tree proves there is only one default button and one live text, which find alone,
    // stopping at the first match, could not.
    const auto count = [&](const auto& self, const Element& e) -> void {
        defaults += is_default(e);
        lives += is_live(e);
        ui::for_each_child(e, [&](std::size_t, const Element& child) { self(self, child); });
    };
    count(count, root);
    EXPECT_EQ(defaults, 1u);
    EXPECT_EQ(lives, 1u);
}

TEST(SettingsView, EveryWidgetSendsItsMessage) {
    // Every text input is sent the same text "t", which is no number; the message must still carry
    // it unchanged, so parsing happens after the message, not in the view.
    const Element root = SettingsForm::from_config(default_config()).view();
    const struct {
        ui::Path path;
        SettingsMessage expected;
    } inputs[] = {
        {beside(root, grid, "Dimensions", 1), M::GridCols{"t"}},
        {beside(root, grid, "Dimensions", 3), M::GridRows{"t"}},
        {beside(root, columns, "Widths %", 2), M::BandWidth{BandColumn::Centre, "t"}},
        {beside(root, columns, "Gap", 1), M::BandGap{"t"}},
        {beside(root, columns, "Gap", 3), M::BandMargin{"t"}},
        {beside(root, columns, "Two columns up to", 1), M::TwoColumnMaxWidth{"t"}},
        {beside(root, overlay, "Line colour", 1), M::LineColour{"t"}},
        {beside(root, overlay, "Line colour", 3), M::FillColour{"t"}},
        {beside(root, zones, "Gap", 1), M::ZoneGap{"t"}},
        {beside(root, zones, "Gap", 3), M::ZoneMargin{"t"}},
        {zone_input(root, 2, 3), M::ZoneField{2, ZoneField::H, "t"}},
        {beside(root, bindings, "Maximize / restore", 1), M::Binding{BindingSlot::Fullscreen, "t"}},
        {beside(root, behaviour, "Ignore", 1), M::IgnoreText{"t"}},
    };
    // The path length is streamed only to tell failing cases apart.
    for (const auto& c : inputs)
        EXPECT_EQ(ui::input(root, c.path, "t"), c.expected) << c.path.size();

    // The expected value goes through slider_value with the same bounds 0.1 to 1.0 and step 0.05,
    // so this pins the slider's range and step, not the rounding itself.
    EXPECT_EQ(ui::slide(root, beside(root, overlay, "Opacity", 1), 0.42f),
              SettingsMessage{M::Opacity{ui::slider_value(0.1f, 1.0f, 0.05f, 0.42f)}});
    // A toggle sends the negation of the box's current state: Start with Windows is off by
    // default, so true; the readout is on, so false.
    EXPECT_EQ(ui::toggle(root, *ui::find_checkbox(root, "Start with Windows")),
              SettingsMessage{M::StartWithWindows{true}});
    EXPECT_EQ(ui::toggle(root, *ui::find_checkbox(root, "Show size readout")),
              SettingsMessage{M::ShowReadout{false}});

    // Each preset button sends its own caption verbatim as the preset name.
    for (const char* preset : {"halves", "thirds", "quarters", "main + stack", "grid 2x2"})
        EXPECT_EQ(ui::press(root, *ui::find_button(root, preset)), SettingsMessage{M::Preset{preset}});
    EXPECT_EQ(ui::press(root, *ui::find_button(root, "Add zone")), SettingsMessage{M::AddZone{}});
    // Section path plus {2, 3, 1, 5}: body, zone rows, the second row, and its sixth and last
    // child, the remove button; the message carries the zero-based index 1.
    ui::Path remove = section_path(root, zones);
    remove.insert(remove.end(), {2, 3, 1, 5});
    EXPECT_EQ(ui::press(root, remove), SettingsMessage{M::RemoveZone{1}});
    EXPECT_EQ(ui::press(root, *ui::find_button(root, "Close")), SettingsMessage{M::Close{}});
}

// Every input's accessible name, in tree order.
void collect_names(const Element& e, std::vector<std::string>& out) {
    // Only text inputs and sliders are collected; buttons and check boxes carry other names and
    // are not counted.
    if (const auto* t = e.as<ui::TextInput<SettingsMessage>>()) out.push_back(t->accessible_name);
    if (const auto* s = e.as<ui::Slider<SettingsMessage>>()) out.push_back(s->accessible_name);
    ui::for_each_child(e, [&](std::size_t, const Element& child) { collect_names(child, out); });
}

TEST(SettingsView, EveryInputHasANameOfItsOwnThatSaysWhatItIs) {
    // Each input's accessible name must say which field it is, and for zone fields which zone,
    // counted from one: zone_input(root, 2, 1) is "Zone 3 y %".
    const Element root = SettingsForm::from_config(default_config()).view();
    const struct {
        ui::Path path;
        const char* name;
    } named[] = {
        {beside(root, grid, "Dimensions", 1), "Grid columns"},
        {beside(root, grid, "Dimensions", 3), "Grid rows"},
        {beside(root, columns, "Widths %", 1), "Left column width %"},
        {beside(root, columns, "Widths %", 2), "Centre column width %"},
        {beside(root, columns, "Widths %", 3), "Right column width %"},
        {beside(root, columns, "Gap", 1), "Columns gap"},
        {beside(root, columns, "Gap", 3), "Columns outer margin"},
        {beside(root, columns, "Two columns up to", 1), "Two columns up to, px wide"},
        {beside(root, overlay, "Line colour", 1), "Line colour"},
        {beside(root, overlay, "Line colour", 3), "Selection colour"},
        {beside(root, zones, "Gap", 1), "Zones gap"},
        {beside(root, zones, "Gap", 3), "Zones outer margin"},
        {zone_input(root, 0, 0), "Zone 1 x %"},
        {zone_input(root, 0, 3), "Zone 1 h %"},
        {zone_input(root, 2, 1), "Zone 3 y %"},
        {beside(root, bindings, "Swap", 1), "Swap binding"},
        {beside(root, bindings, "Maximize / restore", 1), "Maximize / restore binding"},
        {beside(root, behaviour, "Ignore", 1), "Ignore"},
    };
    for (const auto& n : named)
        EXPECT_EQ(text_input(root, n.path).accessible_name, n.name);
    EXPECT_EQ(
        ui::at(root, beside(root, overlay, "Opacity", 1))->as<ui::Slider<SettingsMessage>>()->accessible_name,
        "Opacity");

    // No input is left to the system's guess, and no two share a name (the guess gave three "Widths %").
    std::vector<std::string> names;
    collect_names(root, names);
    // 8 for grid and columns (2 + 6), 3 for overlay (slider and two colours), 2 plus 3 × 4 for
    // zones, 6 bindings and 1 ignore list: 32 in all.
    EXPECT_EQ(names.size(), 8u + 3u + 2u + 12u + 6u + 1u);  // by section, three zones
    for (const std::string& name : names)
        EXPECT_FALSE(name.empty());
    std::vector<std::string> sorted = names;
    // Sorting puts equal names next to each other, so adjacent_find returns end only when no name
    // repeats.
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a name is shared";

    // The "remove" buttons say which zone they remove.
    ui::Path remove = section_path(root, zones);
    remove.insert(remove.end(), {2, 3, 1, 5});
    // Row index 1 is the second zone, so the button names zone 2.
    EXPECT_EQ(ui::at(root, remove)->as<ui::Button<SettingsMessage>>()->accessible_name, "Remove zone 2");
}

TEST(SettingsView, OpacityOutsideTheSliderShowsAtItsEndWithTheStoredValueBeside) {
    // A stored opacity outside the slider's 0.1 to 1.0 range pins the slider at the nearer end
    // while the readout keeps the stored number: 0.05 shows the slider at 0.1 beside "0.05", and
    // 1.5 shows it at 1.0 beside "1.50"; 0.125 lies inside, so the slider keeps it although it is
    // off the 0.05 step, and the readout rounds the half down to even, "0.12".
    const struct {
        float stored;
        float slider;
        const char* text;
    } cases[] = {{0.05f, 0.1f, "0.05"}, {1.5f, 1.0f, "1.50"}, {0.125f, 0.125f, "0.12"}};
    for (const auto& c : cases) {
        // A plain Config, since only the opacity matters to these checks.
        Config config;
        config.overlay.opacity = c.stored;
        const Element root = SettingsForm::from_config(config).view();
        EXPECT_EQ(ui::at(root, beside(root, overlay, "Opacity", 1))->as<ui::Slider<SettingsMessage>>()->value,
                  c.slider);
        EXPECT_EQ(text_at(root, beside(root, overlay, "Opacity", 2))->content, c.text);
    }
}

TEST(SettingsView, PercentagesRoundHalfToEvenAndShowNaNAndInf) {
    // Stored fractions show as percentages rounded half to even: 1/3 gives 33, 0.125 gives 12.5
    // and so 12, 0.375 gives 37.5 and so 38, 0.005 gives 0, 0.015 gives 2 and 0.025 gives 2; NaN
    // and infinity show as "NaN" and "inf" instead of a number.
    Config config;
    config.zones.zones = {{1.0f / 3, 2.0f / 3, 0.125f, 0.375f},
                          {std::numeric_limits<float>::quiet_NaN(), 0.005f, 0.015f, 1.0f}};
    config.bands.left = std::numeric_limits<float>::infinity();
    config.bands.center = 0.025f;
    const Element root = SettingsForm::from_config(config).view();
    EXPECT_THAT(zone_row_values(root, 0), ElementsAre("33", "67", "12", "38"));
    EXPECT_THAT(zone_row_values(root, 1), ElementsAre("NaN", "0", "2", "100"));
    EXPECT_EQ(value_beside(root, columns, "Widths %", 1), "inf");
    EXPECT_EQ(value_beside(root, columns, "Widths %", 2), "2");
}

TEST(SettingsView, TypedTextsStayAsTypedUntilAZoneIsRemoved) {
    // Unparsed texts ("half", "12px") stay in the view exactly as typed, while a parsed one ("80")
    // also reaches the working zones.
    SettingsForm form = SettingsForm::from_config(default_config());
    form.apply(M::ZoneField{1, ZoneField::W, "half"});
    form.apply(M::ZoneField{2, ZoneField::X, "80"});
    form.apply(M::BandWidth{BandColumn::Right, "12px"});
    Element root = form.view();
    EXPECT_THAT(zone_row_values(root, 1), ElementsAre("25", "0", "half", "100"));
    EXPECT_THAT(zone_row_values(root, 2), ElementsAre("80", "0", "25", "100"));
    EXPECT_EQ(value_beside(root, columns, "Widths %", 3), "12px");

    // Removing a zone rebuilds the zone texts from the working zones: the former third zone keeps
    // 80 because it parsed, while "half" is lost and the former second zone, now row 0, shows its
    // stored 50 again. The band texts are not rebuilt, so "12px" survives.
    form.apply(M::RemoveZone{0});
    root = form.view();
    EXPECT_THAT(zone_row_values(root, 0), ElementsAre("25", "0", "50", "100"));
    EXPECT_THAT(zone_row_values(root, 1), ElementsAre("80", "0", "25", "100"));
    EXPECT_EQ(value_beside(root, columns, "Widths %", 3), "12px");
}

TEST(SettingsView, TwelveZonesGiveTwelveNumberedRowsInsideTheScrollingArea) {
    Config config;
    // Twelve equal zones: enough rows to run past the visible area at the window's default size.
    config.zones.zones.assign(12, NormRect{0.1f, 0.2f, 0.3f, 0.4f});
    const Element root = SettingsForm::from_config(config).view();
    const auto& rows = zone_rows(root);
    ASSERT_EQ(rows.children.size(), 12u);
    EXPECT_EQ(rows.spacing, 6);
    for (std::size_t i = 0; i < 12; ++i) {
        const auto& row = *rows.children[i].as<ui::Row<SettingsMessage>>();
        EXPECT_EQ(row.children[0].as<ui::Text>()->content, std::to_string(i + 1));
        // Six children per row: the number, the four field inputs and the remove button.
        EXPECT_EQ(row.children.size(), 6u);
    }
    // Every zone row lies inside the scrolling area's content; the button row does not.
    const ui::Path zones_path = section_path(root, zones);
    // The zones section lies under {0, 0, 0}, the scrolling area's content, which puts every zone
    // row inside it.
    EXPECT_THAT(std::vector<std::size_t>(zones_path.begin(), zones_path.begin() + 3), ElementsAre(0, 0, 0));
    EXPECT_EQ(ui::at(root, {0, 0})->kind(), ui::WidgetKind::Scrollable);

    // At the window's size the rows run past the viewport, which scrolls; the button row stays in view.
    const ui::LayoutNode tree = ui::layout(root, {620, 680});
    const ui::RectF viewport = ui::node_at(tree, {0, 0})->rect;
    const ui::RectF content = ui::node_at(tree, {0, 0, 0})->rect;
    EXPECT_GT(content.h, viewport.h);
    const ui::RectF save = ui::node_at(tree, {0, 1, 0})->rect;
    EXPECT_GE(save.y, viewport.y + viewport.h);
    EXPECT_FLOAT_EQ(save.y + save.h, 680 - 18);
}

TEST(SettingsView, ButtonRowKeepsSaveAndRevertLeftAndCloseRightWithTheStatusBesideIt) {
    // The same arrangement must hold at 620 and at a narrower 420 wide, with no status, a short
    // one and a long one.
    const struct {
        float width;
        const char* status;
    } cases[] = {{620, ""}, {620, "saved"}, {620, "will start with Windows"}, {420, ""}, {420, "saved"}};
    for (const auto& c : cases) {
        SettingsForm form = SettingsForm::from_config(default_config());
        form.status = c.status;
        const ui::LayoutNode tree = ui::layout(form.view(), {c.width, 680});
        const ui::RectF row = ui::node_at(tree, {0, 1})->rect;
        const ui::RectF save = ui::node_at(tree, {0, 1, 0})->rect;
        const ui::RectF revert = ui::node_at(tree, {0, 1, 1})->rect;
        const ui::RectF text = ui::node_at(tree, {0, 1, 3})->rect;
        const ui::RectF close = ui::node_at(tree, {0, 1, 4})->rect;
        SCOPED_TRACE(::testing::Message() << c.width << " '" << c.status << "'");
        // The row starts at the outer padding, 18, and ends 18 above the window's bottom.
        EXPECT_FLOAT_EQ(row.x, 18);
        EXPECT_FLOAT_EQ(row.y + row.h, 680 - 18);
        EXPECT_FLOAT_EQ(save.x, 18);
        EXPECT_FLOAT_EQ(revert.x, save.x + save.w + 10);
        // Close ends at the right padding, for example at 602 when the window is 620 wide.
        EXPECT_FLOAT_EQ(close.x + close.w, c.width - 18);
        EXPECT_GT(close.w, 0);
        // The status text always ends 10 left of Close, and its left edge never comes closer than
        // 10 to Revert, however long the status is.
        EXPECT_FLOAT_EQ(text.x + text.w, close.x - 10);
        EXPECT_GE(text.x, revert.x + revert.w + 10);
        // Centre alignment: Close's vertical middle matches the row's.
        EXPECT_FLOAT_EQ(close.y + close.h / 2, row.y + row.h / 2);
    }
}

}  // namespace
}  // namespace lattiro::testing
