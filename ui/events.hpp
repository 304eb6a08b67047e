#pragma once
// User actions on a widget tree, addressed by path: each gives the message the widget sends, if any.
// Backends call these when a native control reports an action; tests call them to act as the user.

#include "ui/widget.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

namespace lattiro::ui {

// Clicking the button at `path`; empty when it is no enabled button.
template <class M>
std::optional<M> press(const Element<M>& root, const Path& path) {
    const Element<M>* e = at(root, path);
    const Button<M>* b = e ? e->template as<Button<M>>() : nullptr;
    if (!b || !b->on_press) return std::nullopt;
    return b->on_press;
}

// Enter in a control that is no button, as in a dialog: the message of the window's default button;
// empty when it has none or it is disabled.
template <class M>
std::optional<M> submit(const Element<M>& root);

// The text input at `path` now holding `text` (the whole new content).
template <class M>
std::optional<M> input(const Element<M>& root, const Path& path, std::string text) {
    const Element<M>* e = at(root, path);
    const TextInput<M>* t = e ? e->template as<TextInput<M>>() : nullptr;
    if (!t || !t->on_input) return std::nullopt;
    return t->on_input(std::move(text));
}

// Clicking the checkbox at `path`: it sends the opposite of its state.
template <class M>
std::optional<M> toggle(const Element<M>& root, const Path& path) {
    const Element<M>* e = at(root, path);
    const Checkbox<M>* c = e ? e->template as<Checkbox<M>>() : nullptr;
    if (!c || !c->on_toggle) return std::nullopt;
    return c->on_toggle(!c->checked);
}

// The value a slider takes when dragged to `value`: the nearest step from `min`, kept in range.
inline float slider_value(float min, float max, float step, float value) {
    if (std::isnan(value)) value = min;
    float v = std::clamp(value, min, max);
    if (step > 0) v = min + std::round((v - min) / step) * step;
    return std::clamp(v, min, max);
}

// Dragging the slider at `path` to `value`.
template <class M>
std::optional<M> slide(const Element<M>& root, const Path& path, float value) {
    const Element<M>* e = at(root, path);
    const Slider<M>* s = e ? e->template as<Slider<M>>() : nullptr;
    if (!s || !s->on_change) return std::nullopt;
    return s->on_change(slider_value(s->min, s->max, s->step, value));
}

// Letting go of the slider at `path`.
template <class M>
std::optional<M> release(const Element<M>& root, const Path& path) {
    const Element<M>* e = at(root, path);
    const Slider<M>* s = e ? e->template as<Slider<M>>() : nullptr;
    if (!s || !s->on_release) return std::nullopt;
    return s->on_release;
}

// The path of the first widget, in pre-order, for which `pred` holds.
template <class M, class Pred>
std::optional<Path> find(const Element<M>& root, Pred&& pred) {
    Path path;
    std::optional<Path> found;
    auto visit = [&](auto& self, const Element<M>& e) -> void {
        if (found) return;
        if (pred(e)) {
            found = path;
            return;
        }
        for_each_child(e, [&](std::size_t i, const Element<M>& child) {
            path.push_back(i);
            self(self, child);
            path.pop_back();
        });
    };
    visit(visit, root);
    return found;
}

template <class M>
std::optional<M> submit(const Element<M>& root) {
    const std::optional<Path> path = find(root, [](const Element<M>& e) {
        const Button<M>* b = e.template as<Button<M>>();
        return b && b->is_default;
    });
    return path ? press(root, *path) : std::nullopt;
}

template <class M>
std::optional<Path> find_id(const Element<M>& root, std::string_view id) {
    return find(root, [&](const Element<M>& e) { return e.id == id; });
}

template <class M>
std::optional<Path> find_text(const Element<M>& root, std::string_view content) {
    return find(root, [&](const Element<M>& e) {
        const Text* t = e.template as<Text>();
        return t && t->content == content;
    });
}

// The button whose content holds a text reading `label`.
template <class M>
std::optional<Path> find_button(const Element<M>& root, std::string_view label) {
    return find(root, [&](const Element<M>& e) {
        const Button<M>* b = e.template as<Button<M>>();
        return b && find_text(*b->content, label).has_value();
    });
}

template <class M>
std::optional<Path> find_checkbox(const Element<M>& root, std::string_view label) {
    return find(root, [&](const Element<M>& e) {
        const Checkbox<M>* c = e.template as<Checkbox<M>>();
        return c && c->label == label;
    });
}

}  // namespace lattiro::ui
