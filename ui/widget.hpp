#pragma once
// The widget tree a window's view returns, generic over the program's message type.
//
// Widgets are plain values, built afresh at every view call: text, text input, button, checkbox, slider,
// row, column, container, scrollable, horizontal rule, space and canvas. Interactive widgets hold the
// messages they produce. A widget is addressed by its path: the child index at every level from the root
// (a container, button or scrollable has its one child at index 0).

#include "ui/canvas.hpp"
#include "ui/geometry.hpp"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace lattiro::ui {

using Path = std::vector<std::size_t>;

// The colours the running backend paints with; the program sets none of its own.
struct Theme {
    Colour background = Colour::rgb8(0xff, 0xff, 0xff);
    Colour text = colours::kBlack;
    Colour primary = Colour::rgb8(0x5e, 0x7c, 0xe2);
    friend bool operator==(const Theme&, const Theme&) = default;

    static Theme light() { return {}; }
};

struct ContainerStyle {
    std::optional<Colour> background{};
    std::optional<Colour> text{};
    friend bool operator==(const ContainerStyle&, const ContainerStyle&) = default;
};

// One owned value on the heap with value semantics, for the widgets that hold a single child.
template <class T>
class Box {
  public:
    Box() : value_(std::make_unique<T>()) {}
    template <class U>
    requires(!std::same_as<std::remove_cvref_t<U>, Box>) Box(U&& value)
        : value_(std::make_unique<T>(std::forward<U>(value))) {}
    Box(const Box& other) : value_(std::make_unique<T>(*other.value_)) {}
    Box(Box&& other) : Box(std::move(*other.value_)) {}
    Box& operator=(const Box& other) {
        if (this != &other) value_ = std::make_unique<T>(*other.value_);
        return *this;
    }
    Box& operator=(Box&& other) {
        if (this != &other) std::swap(value_, other.value_);
        return *this;
    }
    ~Box() = default;

    T& operator*() { return *value_; }
    const T& operator*() const { return *value_; }
    T* operator->() { return value_.get(); }
    const T* operator->() const { return value_.get(); }

  private:
    std::unique_ptr<T> value_{};
};

template <class M>
struct Element;

namespace detail {
template <class W, class Variant>
struct is_alternative;
template <class W, class... Ts>
struct is_alternative<W, std::variant<Ts...>> : std::bool_constant<(std::same_as<W, Ts> || ...)> {};
}  // namespace detail

struct Text {
    std::string content{};
    float size = 16;
    float line_height = 1.3f;  // a multiple of `size`
    Length width = Length::natural();
    Length height = Length::natural();
    Align align_x = Align::Start;    // within the text's own box
    std::optional<Colour> colour{};  // the theme's text colour when empty
    bool live = false;               // a status line: a screen reader reads out each new content
};

// A single-line input. Every edit sends the whole new text; Enter does nothing.
template <class M>
struct TextInput {
    std::string value{};
    std::string placeholder{};
    std::function<M(std::string)> on_input{};  // empty: read-only
    Length width = Length::fill();
    Padding padding = Padding::all(5);
    float size = 16;
    float line_height = 1.3f;
    std::string accessible_name{};  // what a screen reader calls it; empty: the system's guess
};

template <class M>
struct Button {
    Box<Element<M>> content{};
    std::optional<M> on_press{};  // empty: disabled
    Length width = Length::natural();
    Length height = Length::natural();
    Padding padding = Padding::symmetric(5, 10);
    std::string accessible_name{};  // empty: its label
    // The window's default button, drawn as one: Enter in any control but another button presses it.
    bool is_default = false;
};

template <class M>
struct Checkbox {
    std::string label{};
    bool checked = false;
    std::function<M(bool)> on_toggle{};  // given the new state; empty: disabled
    float size = 16;                     // the box
    float spacing = 8;                   // between box and label
    float text_size = 16;
    float line_height = 1.3f;
    Length width = Length::natural();
};

// A horizontal slider over [min, max] in steps of `step`; `value` is shown clamped to the range.
template <class M>
struct Slider {
    float min = 0;
    float max = 1;
    float step = 0.01f;
    float value = 0;
    std::function<M(float)> on_change{};  // while dragged
    std::optional<M> on_release{};
    Length width = Length::fill();
    float height = 16;
    std::string accessible_name{};  // empty: the system's guess
};

// Children left to right; `align` places them vertically.
template <class M>
struct Row {
    std::vector<Element<M>> children{};
    float spacing = 0;
    Padding padding{};
    Align align = Align::Start;
    Length width = Length::natural();
    Length height = Length::natural();
};

// Children top to bottom; `align` places them horizontally.
template <class M>
struct Column {
    std::vector<Element<M>> children{};
    float spacing = 0;
    Padding padding{};
    Align align = Align::Start;
    Length width = Length::natural();
    Length height = Length::natural();
};

template <class M>
struct Container {
    Box<Element<M>> content{};
    Length width = Length::natural();
    Length height = Length::natural();
    Padding padding{};
    Align align_x = Align::Start;
    Align align_y = Align::Start;
    std::function<ContainerStyle(const Theme&)> style{};  // empty: transparent, the theme's text colour
};

// A vertically scrolling area. The scrollbar's width (plus its margin) is kept free at the right edge.
template <class M>
struct Scrollable {
    Box<Element<M>> content{};
    Length width = Length::fill();
    Length height = Length::fill();
    float scrollbar_width = 10;
    float scrollbar_margin = 0;
    float scroller_width = 10;
};

// A horizontal line across the available width.
struct Rule {
    float thickness = 1;
};

struct Space {
    Length width = Length::natural();
    Length height = Length::natural();
};

struct Canvas {
    canvas::Program program{};
    canvas::Cache::Handle cache{};  // invalid: the program runs at every redraw
    Length width = Length::fill();
    Length height = Length::fill();
};

// The order of the alternatives of `Element::Node`.
enum class WidgetKind : std::uint8_t {
    Text,
    TextInput,
    Button,
    Checkbox,
    Slider,
    Row,
    Column,
    Container,
    Scrollable,
    Rule,
    Space,
    Canvas,
};

template <class M>
struct Element {
    using Node = std::variant<Text, TextInput<M>, Button<M>, Checkbox<M>, Slider<M>, Row<M>, Column<M>,
                              Container<M>, Scrollable<M>, Rule, Space, Canvas>;

    Node node{Space{}};
    std::string id{};  // optional name to find the widget by

    Element() = default;
    template <class W>
    requires detail::is_alternative<std::remove_cvref_t<W>, Node>::value Element(W&& widget)
        : node(std::forward<W>(widget)) {}

    WidgetKind kind() const { return static_cast<WidgetKind>(node.index()); }
    template <class W>
    const W* as() const {
        return std::get_if<W>(&node);
    }

    Element&& named(std::string name) && {
        id = std::move(name);
        return std::move(*this);
    }
};

// An empty space that takes all free width of a row.
inline Space horizontal_space() {
    return Space{Length::fill(), Length::natural()};
}

// The children of a widget in path order (none for leaves).
template <class M, class F>
void for_each_child(const Element<M>& element, F&& f) {
    std::visit(
        [&](const auto& w) {
            using W = std::remove_cvref_t<decltype(w)>;
            if constexpr (requires { w.children; }) {
                for (std::size_t i = 0; i < w.children.size(); ++i)
                    f(i, w.children[i]);
            } else if constexpr (requires { w.content; } && !std::same_as<W, Text>) {
                f(std::size_t{0}, *w.content);
            }
        },
        element.node);
}

// The widget at `path`, or null when the path leads nowhere.
template <class M>
const Element<M>* at(const Element<M>& root, const Path& path) {
    const Element<M>* here = &root;
    for (std::size_t index : path) {
        const Element<M>* next = nullptr;
        for_each_child(*here, [&](std::size_t i, const Element<M>& child) {
            if (i == index) next = &child;
        });
        if (!next) return nullptr;
        here = next;
    }
    return here;
}

// The tree with every message passed through `f`: lifts a part's messages into its program's.
template <class N, class M, class F>
Element<N> map(const Element<M>& element, const F& f) {
    Element<N> out = std::visit(
        [&](const auto& w) -> Element<N> {
            using W = std::remove_cvref_t<decltype(w)>;
            if constexpr (std::same_as<W, Text> || std::same_as<W, Rule> || std::same_as<W, Space> ||
                          std::same_as<W, Canvas>) {
                return w;
            } else if constexpr (std::same_as<W, TextInput<M>>) {
                TextInput<N> t{w.value,       w.placeholder,    {}, w.width, w.padding, w.size,
                               w.line_height, w.accessible_name};
                if (w.on_input)
                    t.on_input = [g = w.on_input, f](std::string s) { return f(g(std::move(s))); };
                return t;
            } else if constexpr (std::same_as<W, Button<M>>) {
                Button<N> b{map<N>(*w.content, f), std::nullopt, w.width, w.height, w.padding,
                            w.accessible_name,     w.is_default};
                if (w.on_press) b.on_press = f(*w.on_press);
                return b;
            } else if constexpr (std::same_as<W, Checkbox<M>>) {
                Checkbox<N> c{w.label, w.checked, {}, w.size, w.spacing, w.text_size, w.line_height, w.width};
                if (w.on_toggle) c.on_toggle = [g = w.on_toggle, f](bool v) { return f(g(v)); };
                return c;
            } else if constexpr (std::same_as<W, Slider<M>>) {
                Slider<N> s{w.min,        w.max,   w.step,   w.value,          {},
                            std::nullopt, w.width, w.height, w.accessible_name};
                if (w.on_change) s.on_change = [g = w.on_change, f](float v) { return f(g(v)); };
                if (w.on_release) s.on_release = f(*w.on_release);
                return s;
            } else if constexpr (std::same_as<W, Row<M>> || std::same_as<W, Column<M>>) {
                using Out = std::conditional_t<std::same_as<W, Row<M>>, Row<N>, Column<N>>;
                Out o{{}, w.spacing, w.padding, w.align, w.width, w.height};
                o.children.reserve(w.children.size());
                for (const auto& child : w.children)
                    o.children.push_back(map<N>(child, f));
                return o;
            } else if constexpr (std::same_as<W, Container<M>>) {
                return Container<N>{
                    map<N>(*w.content, f), w.width, w.height, w.padding, w.align_x, w.align_y, w.style};
            } else {
                static_assert(std::same_as<W, Scrollable<M>>);
                return Scrollable<N>{map<N>(*w.content, f), w.width,         w.height, w.scrollbar_width,
                                     w.scrollbar_margin,    w.scroller_width};
            }
        },
        element.node);
    out.id = element.id;
    return out;
}

}  // namespace lattiro::ui
