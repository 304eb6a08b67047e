/*
 * Exercises the widget tree as a source of messages. A sample form of Element<Inner> is built, and
 * input, press, toggle and slide walk it by child-index path, check the widget kind at the end of
 * the path, and give that widget's message or nothing. The other tests cover slider snapping and
 * clamping, lookups by label, text or id, and map lifting every message into an outer type while
 * the rest of the tree stays as it was. The last two check window icons against their byte count
 * and window ids against reuse.
 */
#include "ui/widget.hpp"
#include "ui/events.hpp"
#include "ui/window.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace lattiro::ui {
namespace {

// Message type: what names the widget that spoke, and the other fields carry whichever payload
// that widget supplies.
struct Inner {
    std::string what{};
    std::string text{};
    float number = 0;
    bool flag = false;
};

using E = Element<Inner>;

// Paths used below: {0} title, {1,0} columns input, {1,1} Save, {1,2} Off with no message, {2}
// checkbox, {3,0} slider inside the scroll area, {4} the named read-only input.
E form() {
    return Column<Inner>{
        .children = {
            Text{.content = "Title"},
            Row<Inner>{.children = {TextInput<Inner>{.value = "12",
                                                     .on_input =
                                                         [](std::string s) {
                                                             return Inner{.what = "cols",
                                                                          .text = std::move(s)};
                                                         },
                                                     .accessible_name = "Grid columns"},
                                    Button<Inner>{.content = Text{.content = "Save"},
                                                  .on_press = Inner{.what = "save"},
                                                  .accessible_name = "Save settings"},
                                    Button<Inner>{.content = Text{.content = "Off"}}}},
            Checkbox<Inner>{.label = "Flash",
                            .checked = true,
                            .on_toggle = [](bool on) { return Inner{.what = "flash", .flag = on}; }},
            Scrollable<Inner>{
                .content =
                    Slider<Inner>{.min = 0.1f,
                                  .max = 1.0f,
                                  .step = 0.05f,
                                  .value = 0.75f,
                                  .on_change = [](float v) { return Inner{.what = "opacity", .number = v}; },
                                  .accessible_name = "Opacity"}},
            E(TextInput<Inner>{.value = "x"}).named("readonly"),
        }};
}

TEST(WidgetEvents, ActionsByPathGiveTheWidgetsMessages) {
    const E root = form();
    // Typing hands the whole new text to on_input, which returns it here unchanged.
    auto typed = input(root, {1, 0}, "13");
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed->what, "cols");
    EXPECT_EQ(typed->text, "13");

    auto pressed = press(root, {1, 1});
    ASSERT_TRUE(pressed);
    EXPECT_EQ(pressed->what, "save");

    auto toggled = toggle(root, {2});
    ASSERT_TRUE(toggled);
    EXPECT_FALSE(toggled->flag);  // a ticked box sends the new, cleared state

    auto slid = slide(root, {3, 0}, 0.62f);
    ASSERT_TRUE(slid);
    // 0.62 is snapped to the 0.05 grid; 0.6 is the nearest step, so that is what on_change
    // receives.
    EXPECT_NEAR(slid->number, 0.6f, 1e-6);
}

TEST(WidgetEvents, WrongKindsDisabledWidgetsAndDeadPathsGiveNothing) {
    const E root = form();
    EXPECT_FALSE(press(root, {1, 2}));    // a button without a message is disabled
    EXPECT_FALSE(press(root, {1, 0}));    // a text input is no button
    EXPECT_FALSE(input(root, {4}, "y"));  // read-only input
    // The title is a text, not a checkbox.
    EXPECT_FALSE(toggle(root, {0}));
    // The top level has only five children, so index 7 leads nowhere.
    EXPECT_FALSE(slide(root, {7}, 0.5f));
    // Save's content text is a leaf, and the path goes on past it.
    EXPECT_FALSE(press(root, {1, 1, 0, 0}));  // below a leaf
}

TEST(WidgetEvents, SliderValuesSnapToStepsAndStayInRange) {
    struct Row {
        float min, max, step, given, want;
    };
    // 0.74 snaps up to 0.75; 5 and -3 clamp to max and min; a step of 0 leaves 3.3 as given; with
    // step 3, 9.9 snaps down to 9.
    for (const Row& r : std::vector<Row>{
             {0.1f, 1.0f, 0.05f, 0.74f, 0.75f},
             {0.1f, 1.0f, 0.05f, 5.0f, 1.0f},
             {0.1f, 1.0f, 0.05f, -3.0f, 0.1f},
             {0.0f, 10.0f, 0.0f, 3.3f, 3.3f},
             {0.0f, 10.0f, 3.0f, 9.9f, 9.0f},  // the next step would leave the range
         }) {
        EXPECT_NEAR(slider_value(r.min, r.max, r.step, r.given), r.want, 1e-6) << r.given;
    }
}

TEST(WidgetFind, ByIdLabelAndText) {
    const E root = form();
    // Buttons are found by their content text, not by their accessible name "Save settings".
    EXPECT_EQ(find_button(root, "Save"), (Path{1, 1}));
    EXPECT_EQ(find_checkbox(root, "Flash"), (Path{2}));
    EXPECT_EQ(find_text(root, "Title"), (Path{0}));
    // find_id matches the name given with named().
    EXPECT_EQ(find_id(root, "readonly"), (Path{4}));
    EXPECT_EQ(find_button(root, "Nope"), std::nullopt);
    ASSERT_NE(at(root, {3, 0}), nullptr);
    EXPECT_EQ(at(root, {3, 0})->kind(), WidgetKind::Slider);
}

TEST(WidgetMap, MessagesAreLiftedAndEverythingElseStays) {
    struct Outer {
        Inner inner;
    };
    // map wraps each callback so that its Inner result becomes an Outer, keeping the tree's shape
    // and every field that is not a callback.
    const Element<Outer> lifted = map<Outer>(form(), [](Inner i) { return Outer{std::move(i)}; });
    auto pressed = press(lifted, {1, 1});
    ASSERT_TRUE(pressed);
    EXPECT_EQ(pressed->inner.what, "save");
    auto typed = input(lifted, {1, 0}, "7");
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed->inner.text, "7");
    auto slid = slide(lifted, {3, 0}, 0.3f);
    ASSERT_TRUE(slid);
    EXPECT_NEAR(slid->inner.number, 0.3f, 1e-6);
    // A button without a message and an input without on_input stay inert after lifting.
    EXPECT_FALSE(press(lifted, {1, 2}));
    EXPECT_FALSE(input(lifted, {4}, "y"));
    EXPECT_EQ(find_id(lifted, "readonly"), (Path{4}));
    EXPECT_EQ(at(lifted, {1, 0})->as<TextInput<Outer>>()->value, "12");
    EXPECT_EQ(at(lifted, {1, 0})->as<TextInput<Outer>>()->accessible_name, "Grid columns");
    EXPECT_EQ(at(lifted, {1, 1})->as<Button<Outer>>()->accessible_name, "Save settings");
    EXPECT_EQ(at(lifted, {3, 0})->as<Slider<Outer>>()->accessible_name, "Opacity");
}

TEST(WindowSettingsTest, IconsNeedFourBytesPerPixel) {
    // 2 by 3 pixels need 2*3*4 = 24 bytes; one byte fewer fails, and a zero-sized icon is refused.
    EXPECT_TRUE(Icon::from_rgba(std::vector<std::uint8_t>(2 * 3 * 4), 2, 3));
    EXPECT_FALSE(Icon::from_rgba(std::vector<std::uint8_t>(2 * 3 * 4 - 1), 2, 3));
    EXPECT_FALSE(Icon::from_rgba({}, 0, 0));
    // Sizes whose byte count does not fit a machine word must not wrap round to the buffer's length.
    EXPECT_FALSE(Icon::from_rgba({}, 1u << 31, 1u << 31));
    // Another pair of sizes far too large for a four-byte buffer must fail as well.
    EXPECT_FALSE(Icon::from_rgba(std::vector<std::uint8_t>(4), 1380655685u, 3340214413u));
}

TEST(WindowSettingsTest, WindowIdsAreNeverReused) {
    const WindowId a = WindowId::unique();
    const WindowId b = WindowId::unique();
    // Consecutive calls give different ids, and the first is not 0.
    EXPECT_NE(a, b);
    EXPECT_NE(a.value, 0u);
}

}  // namespace
}  // namespace lattiro::ui
