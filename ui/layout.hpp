#pragma once
// The layout pass: every widget's rectangle for a window size, without any platform.
//
// Sizes follow the widgets' lengths: Fixed takes its pixels, Fill a share (by weight) of what its row or
// column has left after the other children, or all of the cross axis, and Natural its content's size. A
// Fill on an axis without bound (inside a scrollable's height) falls back to Natural. Nothing grows past
// the space its parent offers; a row, column or container of natural size with a filling child fills on
// that axis too. Rows and columns place their children one after another with `spacing`
// between them, inside `padding`, and align them on the cross axis.
//
// Text is measured by a pluggable function; the default metric needs no font (see `simple_measure`). A
// text wraps at word boundaries within the width it is given (its fixed width, or what its parent
// offers), and its height is that of all its lines, so no line is cut off.

#include "ui/geometry.hpp"
#include "ui/widget.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string_view>
#include <vector>

namespace lattiro::ui {

// The size of a text broken into lines as a word-wrapping label breaks it within `max_width` (unbounded:
// only at '\n'): its widest line, and `line_height` pixels per line.
using Measure = std::function<Size(std::string_view text, float size, float line_height, float max_width)>;

// The width of one line of text, drawn unbroken.
using LineWidth = std::function<float(std::string_view line)>;

// Word wrapping for a metric of single lines: lines end at '\n', and at a blank where the next word would
// pass `max_width`; a word wider than that stands on a line of its own. An empty text is one empty line.
Size wrap_text(std::string_view text, float line_height, float max_width, const LineWidth& width_of);

// A font-free metric: every code point is 0.6 times the size wide, wrapped as `wrap_text` does.
Size simple_measure(std::string_view text, float size, float line_height, float max_width = kUnbounded);

struct LayoutOptions {
    Measure measure{};  // empty: `simple_measure`, without a function to build and drop at every layout
    // How far the scrollable at a path is scrolled down, in pixels; clamped to its content. None: 0.
    std::function<float(const Path&)> scroll_offset;
};

// One widget's place in window coordinates, with its children's in path order. A scrollable's rectangle
// is its viewport and its child's rectangle the whole content, moved up by the scroll offset.
struct LayoutNode {
    WidgetKind kind = WidgetKind::Space;
    RectF rect;
    std::vector<LayoutNode> children;
};

// The node at `path`, or null.
const LayoutNode* node_at(const LayoutNode& root, const Path& path);

namespace detail {

struct Limits {
    float w = kUnbounded;
    float h = kUnbounded;
};

float resolve(Length length, float max, float content);
float align_offset(float free, Align align);
void make_absolute(LayoutNode& node, float dx, float dy);

template <class M>
class Layouter {
  public:
    explicit Layouter(const LayoutOptions& options) : options_(options) {}

    LayoutNode run(const Element<M>& e, Limits lim) {
        return std::visit([&](const auto& w) { return place(w, lim); }, e.node);
    }

  private:
    // A widget's length on an axis. A row, column or container of natural size whose child fills that
    // axis fills it too, so that a space filling a row pushes what follows it to the far edge.
    static Length length_of(const Element<M>& e, bool horizontal) {
        const Length own = declared_length(e, horizontal);
        if (own.kind != Length::Kind::Natural) return own;
        const WidgetKind k = e.kind();
        if (k != WidgetKind::Row && k != WidgetKind::Column && k != WidgetKind::Container) return own;
        bool fills = false;
        for_each_child(e, [&](std::size_t, const Element<M>& child) {
            fills = fills || length_of(child, horizontal).is_fill();
        });
        return fills ? Length::fill() : own;
    }

    static Length declared_length(const Element<M>& e, bool horizontal) {
        return std::visit(
            [&](const auto& w) -> Length {
                using W = std::remove_cvref_t<decltype(w)>;
                if constexpr (std::same_as<W, Rule>) {
                    return horizontal ? Length::fill() : Length::fixed(w.thickness);
                } else if constexpr (std::same_as<W, Slider<M>>) {
                    return horizontal ? w.width : Length::fixed(w.height);
                } else if constexpr (std::same_as<W, TextInput<M>> || std::same_as<W, Checkbox<M>>) {
                    return horizontal ? w.width : Length::natural();
                } else {
                    return horizontal ? w.width : w.height;
                }
            },
            e.node);
    }

    float line(float size, float factor) const { return size * factor; }
    Size measure(std::string_view text, float size, float line_height, float max_width = kUnbounded) const {
        return options_.measure ? options_.measure(text, size, line_height, max_width)
                                : simple_measure(text, size, line_height, max_width);
    }

    LayoutNode leaf(WidgetKind kind, float w, float h) { return LayoutNode{kind, {0, 0, w, h}, {}}; }

    LayoutNode place(const Text& t, Limits lim) {
        const Size c = measure(t.content, t.size, line(t.size, t.line_height), inner_max(t.width, lim.w, 0));
        return leaf(WidgetKind::Text, resolve(t.width, lim.w, c.w), resolve(t.height, lim.h, c.h));
    }

    // An input holds one line, scrolled sideways when it is longer than the field.
    LayoutNode place(const TextInput<M>& t, Limits lim) {
        const float lh = line(t.size, t.line_height);
        const float wv = measure(t.value, t.size, lh).w;
        const float wp = measure(t.placeholder, t.size, lh).w;
        return leaf(WidgetKind::TextInput, resolve(t.width, lim.w, std::max(wv, wp) + t.padding.horizontal()),
                    resolve(Length::natural(), lim.h, lh + t.padding.vertical()));
    }

    LayoutNode place(const Checkbox<M>& c, Limits lim) {
        const float lh = line(c.text_size, c.line_height);
        const Size label = measure(c.label, c.text_size, lh, inner_max(c.width, lim.w, c.size + c.spacing));
        return leaf(WidgetKind::Checkbox, resolve(c.width, lim.w, c.size + c.spacing + label.w),
                    resolve(Length::natural(), lim.h, std::max(c.size, label.h)));
    }

    LayoutNode place(const Slider<M>& s, Limits lim) {
        return leaf(WidgetKind::Slider, resolve(s.width, lim.w, 0),
                    resolve(Length::fixed(s.height), lim.h, 0));
    }

    LayoutNode place(const Rule& r, Limits lim) {
        return leaf(WidgetKind::Rule, resolve(Length::fill(), lim.w, 0),
                    resolve(Length::fixed(r.thickness), lim.h, 0));
    }

    LayoutNode place(const Space& s, Limits lim) {
        return leaf(WidgetKind::Space, resolve(s.width, lim.w, 0), resolve(s.height, lim.h, 0));
    }

    LayoutNode place(const Canvas& c, Limits lim) {
        return leaf(WidgetKind::Canvas, resolve(c.width, lim.w, 0), resolve(c.height, lim.h, 0));
    }

    // The most a widget of this length may span on an axis offering `max`, minus its padding.
    static float inner_max(Length length, float max, float padding) {
        const float outer = length.kind == Length::Kind::Fixed ? std::min(length.value, max) : max;
        return std::max(0.0f, outer - padding);
    }

    LayoutNode child(const Element<M>& e, std::size_t index, Limits lim) {
        path_.push_back(index);
        LayoutNode node = run(e, lim);
        path_.pop_back();
        return node;
    }

    LayoutNode boxed(WidgetKind kind, const Element<M>& content, Length width, Length height, Padding pad,
                     Align ax, Align ay, Limits lim) {
        LayoutNode inner =
            child(content, 0,
                  {inner_max(width, lim.w, pad.horizontal()), inner_max(height, lim.h, pad.vertical())});
        const float w = resolve(width, lim.w, inner.rect.w + pad.horizontal());
        const float h = resolve(height, lim.h, inner.rect.h + pad.vertical());
        inner.rect.x = pad.left + align_offset(w - pad.horizontal() - inner.rect.w, ax);
        inner.rect.y = pad.top + align_offset(h - pad.vertical() - inner.rect.h, ay);
        LayoutNode node = leaf(kind, w, h);
        node.children.push_back(std::move(inner));
        return node;
    }

    LayoutNode place(const Button<M>& b, Limits lim) {
        return boxed(WidgetKind::Button, *b.content, b.width, b.height, b.padding, Align::Start, Align::Start,
                     lim);
    }

    LayoutNode place(const Container<M>& c, Limits lim) {
        const Length width = enclose(c.width, *c.content, true);
        const Length height = enclose(c.height, *c.content, false);
        return boxed(WidgetKind::Container, *c.content, width, height, c.padding, c.align_x, c.align_y, lim);
    }

    static Length enclose(Length own, const Element<M>& child, bool horizontal) {
        return own.kind == Length::Kind::Natural && length_of(child, horizontal).is_fill() ? Length::fill()
                                                                                           : own;
    }

    template <class W>
    static Length enclose_all(Length own, const W& w, bool horizontal) {
        if (own.kind != Length::Kind::Natural) return own;
        for (const auto& child : w.children)
            if (length_of(child, horizontal).is_fill()) return Length::fill();
        return own;
    }

    LayoutNode place(const Scrollable<M>& s, Limits lim) {
        const float bar = s.scrollbar_width + s.scrollbar_margin;
        LayoutNode content = child(*s.content, 0, {inner_max(s.width, lim.w, bar), kUnbounded});
        const float w = resolve(s.width, lim.w, content.rect.w + bar);
        const float h = resolve(s.height, lim.h, content.rect.h);
        float offset = options_.scroll_offset ? options_.scroll_offset(path_) : 0.0f;
        offset = std::clamp(offset, 0.0f, std::max(0.0f, content.rect.h - h));
        content.rect.x = 0;
        content.rect.y = -offset;
        LayoutNode node = leaf(WidgetKind::Scrollable, w, h);
        node.children.push_back(std::move(content));
        return node;
    }

    LayoutNode place(const Row<M>& r, Limits lim) { return flex<true>(WidgetKind::Row, r, lim); }
    LayoutNode place(const Column<M>& c, Limits lim) { return flex<false>(WidgetKind::Column, c, lim); }

    template <bool Horizontal, class W>
    LayoutNode flex(WidgetKind kind, const W& w, Limits lim) {
        auto main_of = [](const RectF& r) { return Horizontal ? r.w : r.h; };
        auto cross_of = [](const RectF& r) { return Horizontal ? r.h : r.w; };
        auto limits = [](float main, float cross) {
            return Horizontal ? Limits{main, cross} : Limits{cross, main};
        };
        const Length width = enclose_all(w.width, w, true);
        const Length height = enclose_all(w.height, w, false);
        const Length self_main = Horizontal ? width : height;
        const Length self_cross = Horizontal ? height : width;
        const float lim_main = Horizontal ? lim.w : lim.h;
        const float lim_cross = Horizontal ? lim.h : lim.w;
        const float pad_main = Horizontal ? w.padding.horizontal() : w.padding.vertical();
        const float pad_cross = Horizontal ? w.padding.vertical() : w.padding.horizontal();

        const std::size_t n = w.children.size();
        const float gaps = n > 1 ? w.spacing * static_cast<float>(n - 1) : 0.0f;
        const float max_cross = inner_max(self_cross, lim_cross, pad_cross);
        // The cross extent is known before the children when the widget does not size to them.
        const bool cross_known = self_cross.kind != Length::Kind::Natural && std::isfinite(max_cross);

        std::vector<LayoutNode> nodes(n);
        std::vector<float> main_limit(n, 0.0f);
        float remaining = inner_max(self_main, lim_main, pad_main) - gaps;
        float weights = 0;
        const bool bounded = std::isfinite(remaining);
        for (std::size_t i = 0; i < n; ++i) {
            const Length l = length_of(w.children[i], Horizontal);
            if (l.is_fill() && bounded) {
                weights += l.value;
                continue;
            }
            main_limit[i] = std::max(0.0f, remaining);
            nodes[i] = child(w.children[i], i, limits(main_limit[i], max_cross));
            remaining -= main_of(nodes[i].rect);
        }
        if (weights > 0) {
            const float free = std::max(0.0f, remaining);
            for (std::size_t i = 0; i < n; ++i) {
                const Length l = length_of(w.children[i], Horizontal);
                if (!l.is_fill()) continue;
                main_limit[i] = free * l.value / weights;
                nodes[i] = child(w.children[i], i, limits(main_limit[i], max_cross));
            }
        }

        float content_cross = 0;
        float content_main = gaps;
        for (std::size_t i = 0; i < n; ++i) {
            content_main += main_of(nodes[i].rect);
            if (cross_known || !length_of(w.children[i], !Horizontal).is_fill())
                content_cross = std::max(content_cross, cross_of(nodes[i].rect));
        }
        const float own_cross = resolve(self_cross, lim_cross, content_cross + pad_cross);
        const float inner_cross = std::max(0.0f, own_cross - pad_cross);
        if (!cross_known) {
            // Children filling the cross axis take the extent their siblings gave the widget.
            for (std::size_t i = 0; i < n; ++i) {
                if (length_of(w.children[i], !Horizontal).is_fill())
                    nodes[i] = child(w.children[i], i, limits(main_limit[i], inner_cross));
            }
        }
        const float own_main = resolve(self_main, lim_main, content_main + pad_main);

        float cursor = Horizontal ? w.padding.left : w.padding.top;
        const float cross_start = Horizontal ? w.padding.top : w.padding.left;
        for (auto& node : nodes) {
            const float across = cross_start + align_offset(inner_cross - cross_of(node.rect), w.align);
            if (Horizontal) {
                node.rect.x = cursor;
                node.rect.y = across;
            } else {
                node.rect.x = across;
                node.rect.y = cursor;
            }
            cursor += main_of(node.rect) + w.spacing;
        }
        LayoutNode node = Horizontal ? leaf(kind, own_main, own_cross) : leaf(kind, own_cross, own_main);
        node.children = std::move(nodes);
        return node;
    }

    const LayoutOptions& options_;
    Path path_;
};

}  // namespace detail

// Lays the tree out in a window of `size`, the root at the window's top-left corner.
template <class M>
LayoutNode layout(const Element<M>& root, Size size, const LayoutOptions& options = {}) {
    detail::Layouter<M> layouter(options);
    LayoutNode node = layouter.run(root, {size.w, size.h});
    // The root stands at 0, 0 already; a leaf, such as a window's one canvas, needs no further pass.
    for (LayoutNode& child : node.children)
        detail::make_absolute(child, node.rect.x, node.rect.y);
    return node;
}

}  // namespace lattiro::ui
