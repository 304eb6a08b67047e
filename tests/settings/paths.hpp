#pragma once
// Finding the settings view's widgets as a user does: by a section's title and the label of a row.

#include <gtest/gtest.h>

#include <cstddef>
#include <string_view>

#include "ui/events.hpp"
#include "ui/widget.hpp"

namespace lattiro::testing {

// The column of the section whose heading reads `title`.
template <class M>
ui::Path section_path(const ui::Element<M>& root, std::string_view title) {
    std::optional<ui::Path> heading = ui::find_text(root, title);
    if (!heading) {
        ADD_FAILURE() << "no section " << title;
        return {};
    }
    heading->pop_back();
    return *heading;
}

// The child `k` of the row in section `title` whose first child is the text `label`.
template <class M>
ui::Path beside(const ui::Element<M>& root, std::string_view title, std::string_view label, std::size_t k) {
    ui::Path path = section_path(root, title);
    const ui::Element<M>* section = ui::at(root, path);
    const std::optional<ui::Path> found = section ? ui::find_text(*section, label) : std::nullopt;
    if (!found) {
        ADD_FAILURE() << "no row " << label << " in " << title;
        return {};
    }
    path.insert(path.end(), found->begin(), found->end());
    path.back() = k;
    return path;
}

// The input `k` (0 for x, then y, w, h) of the zone row `index`.
template <class M>
ui::Path zone_input(const ui::Element<M>& root, std::size_t index, std::size_t k) {
    ui::Path path = section_path(root, "Zones (hold Shift while dragging)");
    path.insert(path.end(), {2, 3, index, 1 + k});
    return path;
}

template <class M>
const ui::TextInput<M>& text_input(const ui::Element<M>& root, const ui::Path& path) {
    static const ui::TextInput<M> none{};
    const ui::Element<M>* e = ui::at(root, path);
    const ui::TextInput<M>* input = e ? e->template as<ui::TextInput<M>>() : nullptr;
    if (!input) {
        ADD_FAILURE() << "no text input there";
        return none;
    }
    return *input;
}

}  // namespace lattiro::testing
