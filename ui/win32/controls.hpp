#pragma once
// Native controls for a window whose view is a widget tree: EDIT, BUTTON, TRACKBAR and STATIC children
// placed at the layout's rectangles and kept in step with the tree at every view.
//
// The template part walks the tree beside its layout and turns it into plain descriptions; everything
// that touches the system lives in controls.cpp. A control keeps its window as long as its path and kind
// stay the same, so typing, the caret and the focus survive every redraw.

#include "ui/layout.hpp"
#include "ui/widget.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace lattiro::ui::win32 {

// What the user did to one control; the runtime turns it into the widget's message with ui::press,
// ui::input, ui::toggle or ui::slide on the tree the control was made from.
struct ControlEvent {
    enum class Kind { Press, Input, Toggle, Slide } kind;
    Path path;
    std::string text;  // Input: the whole new text
    float value = 0;   // Slide: the value the slider was dragged to
};

// One widget as the host realises it. Rectangles are logical pixels in window coordinates.
struct ControlSpec {
    enum class Kind : std::uint8_t {
        Edit,
        Button,
        Checkbox,
        Slider,
        Text,
        Scroll,      // a clipping viewport of its own with a scrollbar
        Background,  // a container's background, painted
        Rule,        // a horizontal line, painted
    };
    Kind kind = Kind::Text;
    Path path;
    RectF rect;
    RectF content;  // Scroll: the whole content, moved up by the scroll offset
    std::string text;
    std::string placeholder;
    std::string name;  // the accessible name; empty: the system's own
    float value = 0;   // Slider: the value shown; Checkbox: 1 when ticked
    float min = 0;
    float max = 1;
    float step = 0;
    bool enabled = true;
    float font_size = 16;
    Align align = Align::Start;
    Padding padding;
    float bar_width = 0;          // Scroll
    Colour background;            // what shows behind the control
    Colour colour;                // its text, or the fill of a background or rule
    std::size_t surface = kRoot;  // index of the enclosing Scroll spec
    bool live = false;            // Text: a live region, announced at each change
    bool is_default = false;      // Button: the window's default button

    static constexpr std::size_t kRoot = static_cast<std::size_t>(-1);
};

class ControlHost {
  public:
    // Controls become children of `parent_hwnd`, which must outlive the host.
    explicit ControlHost(void* parent_hwnd);
    ~ControlHost();
    ControlHost(const ControlHost&) = delete;
    ControlHost& operator=(const ControlHost&) = delete;

    // The message font's metric at the window's DPI and the scroll offsets, for ui::layout.
    LayoutOptions options() const;
    // The system's colours as the toolkit theme that container styles are given.
    Theme theme() const;

    // Creates, updates, moves and destroys controls so that they show `root` as laid out in `tree`
    // (logical pixels; the window's DPI over 96 in `dpi_scale`).
    template <class M>
    void reconcile(const Element<M>& root, const LayoutNode& tree, float dpi_scale) {
        std::vector<ControlSpec> specs;
        Describer<M> describe{specs, theme()};
        Path path;
        describe.walk(root, tree, path, Context{theme().background, theme().text, ControlSpec::kRoot});
        apply(std::move(specs), dpi_scale);
    }
    void apply(std::vector<ControlSpec> specs, float dpi_scale);

    // Offered each message of the parent window first; the result when the host handled it. A change of
    // the system's colours reaches the controls here; the window's owner draws the view again for them.
    std::optional<std::intptr_t> handle(unsigned msg, std::uintptr_t wparam, std::intptr_t lparam);
    // What the user did since the last call, in order.
    std::vector<ControlEvent> take_events();
    // The keyboard goes to the control at `path` at the next reconcile, which may be the one that makes
    // it; while the window is not active it goes there when the window is next activated.
    void focus(const Path& path);

    // -- reading, for tests and the benchmark --
    // The native window of the control at `path`, or null.
    void* control_at(const Path& path) const;
    // The path of a native control of this host.
    std::optional<Path> path_of(void* hwnd) const;
    // The scroll offset of the scrollable at `path`, in logical pixels.
    float scroll_offset(const Path& path) const;
    void* scrollbar_of(const Path& path) const;
    std::size_t control_count() const;

    struct State;

  private:
    struct Context {
        Colour background;
        Colour text;
        std::size_t surface;
    };

    template <class M>
    struct Describer {
        std::vector<ControlSpec>& out;
        Theme theme;

        ControlSpec& add(ControlSpec::Kind kind, const Path& path, const LayoutNode& node,
                         const Context& ctx) {
            ControlSpec& s = out.emplace_back();
            s.kind = kind;
            s.path = path;
            s.rect = node.rect;
            s.background = ctx.background;
            s.colour = ctx.text;
            s.surface = ctx.surface;
            return s;
        }

        // The first text inside a button's content gives its label and size.
        static const Text* label_of(const Element<M>& e) {
            if (const Text* t = e.template as<Text>()) return t;
            const Text* found = nullptr;
            for_each_child(e, [&](std::size_t, const Element<M>& child) {
                if (!found) found = label_of(child);
            });
            return found;
        }

        void walk(const Element<M>& e, const LayoutNode& node, Path& path, Context ctx) {
            using K = ControlSpec::Kind;
            if (const auto* t = e.template as<Text>()) {
                auto& s = add(K::Text, path, node, ctx);
                s.text = t->content;
                s.font_size = t->size;
                s.align = t->align_x;
                s.live = t->live;
                if (t->colour) s.colour = *t->colour;
            } else if (const auto* in = e.template as<TextInput<M>>()) {
                auto& s = add(K::Edit, path, node, ctx);
                s.text = in->value;
                s.placeholder = in->placeholder;
                s.enabled = static_cast<bool>(in->on_input);
                s.font_size = in->size;
                s.padding = in->padding;
                s.name = in->accessible_name;
            } else if (const auto* b = e.template as<Button<M>>()) {
                auto& s = add(K::Button, path, node, ctx);
                if (const Text* label = label_of(*b->content)) {
                    s.text = label->content;
                    s.font_size = label->size;
                }
                s.enabled = b->on_press.has_value();
                s.name = b->accessible_name;
                s.is_default = b->is_default;
                // The button shows its caption itself: no control for its content, which a screen
                // reader would read as a text of its own.
                return;
            } else if (const auto* box = e.template as<Checkbox<M>>()) {
                auto& s = add(K::Checkbox, path, node, ctx);
                s.text = box->label;
                s.value = box->checked ? 1.0f : 0.0f;
                s.enabled = static_cast<bool>(box->on_toggle);
                s.font_size = box->text_size;
            } else if (const auto* sl = e.template as<Slider<M>>()) {
                auto& s = add(K::Slider, path, node, ctx);
                s.value = sl->value;
                s.min = sl->min;
                s.max = sl->max;
                s.step = sl->step;
                s.enabled = static_cast<bool>(sl->on_change);
                s.name = sl->accessible_name;
            } else if (e.template as<Rule>()) {
                add(K::Rule, path, node, ctx);
            } else if (const auto* c = e.template as<Container<M>>()) {
                if (c->style) {
                    const ContainerStyle style = c->style(theme);
                    if (style.background) {
                        add(K::Background, path, node, ctx).colour = *style.background;
                        ctx.background = *style.background;
                    }
                    if (style.text) ctx.text = *style.text;
                }
            } else if (const auto* sc = e.template as<Scrollable<M>>()) {
                auto& s = add(K::Scroll, path, node, ctx);
                s.bar_width = sc->scrollbar_width;
                if (!node.children.empty()) s.content = node.children[0].rect;
                ctx.surface = out.size() - 1;
            }
            for_each_child(e, [&](std::size_t i, const Element<M>& child) {
                if (i >= node.children.size()) return;
                path.push_back(i);
                walk(child, node.children[i], path, ctx);
                path.pop_back();
            });
        }
    };

    std::unique_ptr<State> state_;
};

}  // namespace lattiro::ui::win32
