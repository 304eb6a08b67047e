#include "ui/layout.hpp"

#include <algorithm>
#include <cmath>

namespace lattiro::ui {

Size simple_measure(std::string_view text, float size, float line_height) {
    std::size_t widest = 0;
    std::size_t current = 0;
    std::size_t lines = 1;
    for (unsigned char c : text) {
        if (c == '\n') {
            widest = std::max(widest, current);
            current = 0;
            ++lines;
        } else if ((c & 0xC0) != 0x80) {  // continuation bytes belong to the code point before
            ++current;
        }
    }
    widest = std::max(widest, current);
    return {0.6f * size * static_cast<float>(widest), line_height * static_cast<float>(lines)};
}

const LayoutNode* node_at(const LayoutNode& root, const Path& path) {
    const LayoutNode* here = &root;
    for (std::size_t index : path) {
        if (index >= here->children.size()) return nullptr;
        here = &here->children[index];
    }
    return here;
}

namespace detail {

float resolve(Length length, float max, float content) {
    switch (length.kind) {
        case Length::Kind::Fixed:
            return std::max(0.0f, std::min(length.value, max));
        case Length::Kind::Fill:
            if (std::isfinite(max)) return std::max(0.0f, max);
            break;
        case Length::Kind::Natural:
            break;
    }
    return std::max(0.0f, std::min(content, max));
}

float align_offset(float free, Align align) {
    if (free <= 0) return 0;
    switch (align) {
        case Align::Start:
            return 0;
        case Align::Center:
            return free / 2;
        case Align::End:
            return free;
    }
    return 0;
}

void make_absolute(LayoutNode& node, float dx, float dy) {
    node.rect.x += dx;
    node.rect.y += dy;
    for (auto& child : node.children)
        make_absolute(child, node.rect.x, node.rect.y);
}

}  // namespace detail

}  // namespace lattiro::ui
