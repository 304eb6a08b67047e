/*
 * Checks the layout engine against hand-worked trees. Each case builds an Element<int> tree, lays
 * it out in a given window size and compares the rectangle that node_at finds at each path with
 * the expected one. The expected numbers are traced by hand, so the cases work as examples of fill
 * sharing, spacing, padding, alignment, clamping to the space left, wrapping and scroll clamping.
 * The later tests check that layout nodes mirror the element tree and that the measure callback
 * can be replaced. They also pin down how simple_measure and wrap_text count code points, lines
 * and break points.
 */
#include "ui/layout.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lattiro::ui {
namespace {

using E = Element<int>;

// With the default metric, text of size 10 is 6 px per code point and 13 px per line.
Text text10(std::string s) {
    // Leaves width at its default, so the text is as wide as its content: 6 px per code point and
    // 13 px tall.
    return Text{.content = std::move(s), .size = 10};
}
// Both axes are fixed, so the rectangle is exactly w by h unless the parent has less room left
// (see the clamping case).
Space fixed(float w, float h) {
    return Space{Length::fixed(w), Length::fixed(h)};
}

struct Expect {
    Path path;
    RectF rect;
};

// scroll becomes the offset of the node at path {0} only; every other path scrolls by 0.
struct Case {
    std::string name;
    E tree;
    Size window;
    std::vector<Expect> expect;
    float scroll = 0;
};

std::vector<Case> cases() {
    std::vector<Case> c;
    // Inner width is 300 - 2*5 = 290. After the 50 px fixed child, the 24 px text (4*6) and two 10
    // px gaps, the fill child gets 196. That puts the children at x 5, 65 and 271, and makes the
    // row 20 + 2*5 = 30 tall.
    c.push_back(
        {"row of fixed, fill and natural with spacing and padding",
         Row<int>{.children = {fixed(50, 20), Space{Length::fill(), Length::fixed(10)}, text10("abcd")},
                  .spacing = 10,
                  .padding = Padding::all(5),
                  .width = Length::fill()},
         {300, 100},
         {{{}, {0, 0, 300, 30}}, {{0}, {5, 5, 50, 20}}, {{1}, {65, 5, 196, 10}}, {{2}, {271, 5, 24, 13}}}});
    // Weights 1 and 3 split 400 px into 100 and 300.
    c.push_back({"fill shares follow their weights",
                 Row<int>{.children = {Space{Length::fill(1), Length::fixed(1)},
                                       Space{Length::fill(3), Length::fixed(1)}},
                          .width = Length::fill()},
                 {400, 100},
                 {{{0}, {0, 0, 100, 1}}, {{1}, {100, 0, 300, 1}}}});
    // Centred across 100 px: (100-20)/2 = 40 and (100-60)/2 = 20. The height is 10 + 4 + 5 = 19,
    // so the second child starts at y 14.
    c.push_back({"column centres its children across",
                 Column<int>{.children = {fixed(20, 10), fixed(60, 5)},
                             .spacing = 4,
                             .align = Align::Center,
                             .width = Length::fixed(100)},
                 {500, 500},
                 {{{}, {0, 0, 100, 19}}, {{0}, {40, 0, 20, 10}}, {{1}, {20, 14, 60, 5}}}});
    // End alignment in a fixed 50 px tall row puts the 10 px child at y 50 - 10 = 40; the row's
    // width stays the child's 10.
    c.push_back({"row aligns at the end and keeps its fixed height",
                 Row<int>{.children = {fixed(10, 10)}, .align = Align::End, .height = Length::fixed(50)},
                 {500, 500},
                 {{{}, {0, 0, 10, 50}}, {{0}, {0, 40, 10, 10}}}});
    // In 100 px the first child takes 80, the second only the 20 left, and the third gets 0 width
    // at x 100.
    c.push_back(
        {"children never grow past the space left",
         Row<int>{.children = {fixed(80, 5), fixed(80, 5), fixed(80, 5)}, .width = Length::fixed(100)},
         {500, 500},
         {{{0}, {0, 0, 80, 5}}, {{1}, {80, 0, 20, 5}}, {{2}, {100, 0, 0, 5}}}});
    // Inside 18 px padding the area is 164 by 64, so the child lands at 18 + (164-40)/2 = 80 and
    // 18 + (64-20)/2 = 40.
    c.push_back({"container fills the window and centres its child inside the padding",
                 Container<int>{.content = fixed(40, 20),
                                .width = Length::fill(),
                                .height = Length::fill(),
                                .padding = Padding::all(18),
                                .align_x = Align::Center,
                                .align_y = Align::Center},
                 {200, 100},
                 {{{}, {0, 0, 200, 100}}, {{0}, {80, 40, 40, 20}}}});
    // The input is 23 tall, so the 13 px label is centred at y 5. The input fills 200 - 50 - 8 =
    // 142 from x 58, and the 1 px rule follows at y 23, making the column 24 tall.
    c.push_back(
        {"row in a column: fixed label, filling input centred, rule below",
         Column<int>{
             .children = {Row<int>{.children = {Text{.content = "ab", .size = 10, .width = Length::fixed(50)},
                                                TextInput<int>{.size = 10}},
                                   .spacing = 8,
                                   .align = Align::Center},
                          Rule{}}},
         {200, 300},
         {{{}, {0, 0, 200, 24}},
          {{0}, {0, 0, 200, 23}},
          {{0, 0}, {0, 5, 50, 13}},
          {{0, 1}, {58, 0, 142, 23}},
          {{1}, {0, 23, 200, 1}}}});
    // The button's text is 3*6 = 18 by 13 and the button 38 by 23, so the text is inset by (10,
    // 5). The fill space takes the other 300 - 38 = 262 and, with no height of its own, stays 0
    // tall.
    c.push_back(
        {"a space filling a natural row pushes the button to the right edge",
         Row<int>{.children = {horizontal_space(), Button<int>{.content = text10("Add"), .on_press = 1}}},
         {300, 100},
         {{{}, {0, 0, 300, 23}},
          {{0}, {0, 0, 262, 0}},
          {{1}, {262, 0, 38, 23}},
          {{1, 0}, {272, 5, 18, 13}}}});
    // Only the outer rectangle is checked. The label "ab" is 12 px of the 36, leaving 24 for box
    // and spacing, and 16 px is more than the 13 px line.
    c.push_back({"checkbox: box, spacing and label; its height is the taller of box and line",
                 Checkbox<int>{.label = "ab", .text_size = 10},
                 {300, 100},
                 {{{}, {0, 0, 36, 16}}}});
    {
        Column<int> content;
        // Ten rows of 50 px give 500 px of content, far more than the viewport.
        for (int i = 0; i < 10; ++i)
            content.children.push_back(Space{Length::fill(), Length::fixed(50)});
        // Shared by the two cases below, which differ only in the scroll offset given to path {0}.
        E scrolling = Column<int>{.children = {Scrollable<int>{.content = content}, fixed(30, 20)},
                                  .width = Length::fill(),
                                  .height = Length::fill()};
        // The viewport gets 200 - 20 = 180 after the fixed child. The content is 100 - 10 = 90
        // wide, keeping 10 px for the bar, and its tenth row starts at 9*50 = 450.
        c.push_back(
            {"scrollable: viewport takes what is left, content keeps the bar free and starts at the top",
             scrolling,
             {100, 200},
             {{{0}, {0, 0, 100, 180}},
              {{0, 0}, {0, 0, 90, 500}},
              {{0, 0, 9}, {0, 450, 90, 50}},
              {{1}, {0, 180, 30, 20}}}});
        // An offset of 1000 is clamped to 500 - 180 = 320, so the content and its first row both
        // start at y -320.
        c.push_back({"scrollable: an offset beyond the content stops at its end",
                     scrolling,
                     {100, 200},
                     {{{0}, {0, 0, 100, 180}}, {{0, 0}, {0, -320, 90, 500}}, {{0, 0, 0}, {0, -320, 90, 50}}},
                     1000});
    }
    // At 6 px a character, 60 px holds 10 characters. "Two columns" (11) does not fit, so the
    // lines are "Two", "columns up" (10) and "to": three lines of 13 = 39. The 23 px input is
    // centred at (39-23)/2 = 8, and the row is 60 + 8 + 70 = 138 wide.
    c.push_back(
        {"a label of fixed width wraps at blanks and its row grows to hold every line",
         Row<int>{.children = {Text{.content = "Two columns up to", .size = 10, .width = Length::fixed(60)},
                               TextInput<int>{.width = Length::fixed(70), .size = 10}},
                  .spacing = 8,
                  .align = Align::Center},
         {300, 100},
         {{{}, {0, 0, 138, 39}}, {{0}, {0, 0, 60, 39}}, {{1}, {68, 8, 70, 23}}}});
    c.push_back({"a natural text wraps within the width its column offers",
                 Column<int>{.children = {text10("aaaa bbbb cccc dddd")}, .width = Length::fixed(100)},
                 {300, 100},
                 {{{0}, {0, 0, 84, 26}}}});
    // Box and spacing take 36 - 12 = 24 of the 50 px, leaving 26, which is under the 30 px of "ab
    // cd". The label breaks into two 12 px lines, so the checkbox stays 36 wide and grows to 2*13
    // = 26 tall.
    c.push_back(
        {"a checkbox's label wraps within what the box leaves",
         Row<int>{.children = {Checkbox<int>{.label = "ab cd", .text_size = 10}}, .width = Length::fixed(50)},
         {300, 100},
         {{{0}, {0, 0, 36, 26}}}});
    return c;
}

TEST(Layout, TreesGiveTheirRectangles) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        LayoutOptions options;
        const float scroll = c.scroll;
        // Only the top-level child at {0} gets the case's offset; in the scrolling cases that
        // child is the Scrollable.
        options.scroll_offset = [scroll](const Path& path) { return path == Path{0} ? scroll : 0.0f; };
        const LayoutNode root = layout(c.tree, c.window, options);
        for (const Expect& e : c.expect) {
            std::string where;
            for (auto i : e.path)
                where += std::to_string(i) + "/";
            // A null node means the path runs past the tree; the ASSERT ends the test before the
            // null is dereferenced.
            const LayoutNode* node = node_at(root, e.path);
            ASSERT_NE(node, nullptr) << "path " << where;
            EXPECT_FLOAT_EQ(node->rect.x, e.rect.x) << "x at " << where;
            EXPECT_FLOAT_EQ(node->rect.y, e.rect.y) << "y at " << where;
            EXPECT_FLOAT_EQ(node->rect.w, e.rect.w) << "w at " << where;
            EXPECT_FLOAT_EQ(node->rect.h, e.rect.h) << "h at " << where;
        }
    }
}

TEST(Layout, NodesMirrorTheTreeAndKnowTheirKinds) {
    E tree = Column<int>{.children = {Slider<int>{}, Row<int>{.children = {text10("a"), Space{}}}}};
    const LayoutNode root = layout(tree, {100, 100});
    EXPECT_EQ(root.kind, WidgetKind::Column);
    ASSERT_EQ(root.children.size(), 2u);
    EXPECT_EQ(root.children[0].kind, WidgetKind::Slider);
    // A default slider lays out 16 px tall.
    EXPECT_FLOAT_EQ(root.children[0].rect.h, 16);
    EXPECT_EQ(node_at(root, {1, 0})->kind, WidgetKind::Text);
    // The row has two children, so index 2 is past its end and node_at gives null instead of
    // failing.
    EXPECT_EQ(node_at(root, {1, 2}), nullptr);
}

TEST(Layout, MeasureIsPluggable) {
    LayoutOptions options;
    std::vector<float> widths;
    // Records each max_width it is asked for and reports 100 px per byte with the line height it
    // was handed. This shows which width and which line height the layout passes in.
    options.measure = [&](std::string_view text, float, float line, float max_width) {
        widths.push_back(max_width);
        return Size{static_cast<float>(text.size()) * 100, line};
    };
    const LayoutNode root = layout(E{text10("ab")}, {1000, 1000}, options);
    // Two bytes at 100 px each; the height is the 13 px line for size 10 that layout passed to the
    // metric.
    EXPECT_FLOAT_EQ(root.rect.w, 200);
    EXPECT_FLOAT_EQ(root.rect.h, 13);
    // The metric is asked for the width the text may take.
    EXPECT_EQ(widths, std::vector<float>{1000});
    widths.clear();
    // With a fixed width the metric is asked for that width, not for the window's.
    layout(E{Text{.content = "ab", .width = Length::fixed(140)}}, {1000, 1000}, options);
    EXPECT_EQ(widths, std::vector<float>{140});
}

TEST(Layout, SimpleMeasureCountsCodePointsAndLines) {
    EXPECT_EQ(simple_measure("", 10, 13), (Size{0, 13}));
    // Five code points at 6 px each give 30, although the string is six bytes long.
    EXPECT_EQ(simple_measure("x \xc3\x97 y", 10, 13), (Size{30, 13}));  // the multiplication sign is one
    // The widest line, "abcde", is 30 px. The trailing newline opens a third, empty line, so the
    // height is 3 * 12 = 36.
    EXPECT_EQ(simple_measure("abc\nabcde\n", 10, 12), (Size{30, 36}));
    // Together the two words would be 9 characters, 54 px, which is over 40. They take a line
    // each: widest 30, height 24.
    EXPECT_EQ(simple_measure("abc abcde", 10, 12, 40), (Size{30, 24}));
}

TEST(Layout, TextWrapsAtBlanksWithinTheWidth) {
    // Ten pixels a character, blanks included.
    const LineWidth width_of = [](std::string_view line) { return 10.0f * static_cast<float>(line.size()); };
    // At 10 px a character, 130 px fits "Two columns" (110) but not "Two columns up" (140). At 20
    // px no word fits, so each stands alone and the widest, "columns", sets 70. "cd ef" is 50 px,
    // over 40, so it splits after the forced break.
    const struct {
        const char* text;
        float max_width;
        Size size;
    } cases[] = {
        {"Two columns up to", kUnbounded, {170, 13}},
        {"Two columns up to", 140, {140, 26}},  // "Two columns up" fits exactly
        {"Two columns up to", 130, {110, 26}},
        {"Two columns up to", 20, {70, 52}},  // each word alone, the wider ones past the edge
        {"abcdefghij k", 50, {100, 26}},
        {"ab\ncd ef", 40, {20, 39}},
        {"", 40, {0, 13}},
        {" x ", kUnbounded, {30, 13}},  // a line that is not broken keeps its blanks
        {"aa   bb", 30, {20, 26}},      // the blanks at a break are not part of either line
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << '"' << c.text << "\" within " << c.max_width);
        // The line height 13 is passed in, so each expected height is 13 times the number of
        // lines.
        EXPECT_EQ(wrap_text(c.text, 13, c.max_width, width_of), c.size);
    }
}

}  // namespace
}  // namespace lattiro::ui
