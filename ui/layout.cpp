#include "ui/layout.hpp"

#include <algorithm>
#include <cmath>

namespace lattiro::ui {

Size wrap_text(std::string_view text, float line_height, float max_width, const LineWidth& width_of) {
    float widest = 0;
    std::size_t lines = 0;
    auto emit = [&](std::string_view line) {
        widest = std::max(widest, width_of(line));
        ++lines;
    };
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view paragraph = text.substr(start, end - start);
        // Greedy, as a label breaks its lines: the line grows word by word while it fits.
        std::size_t line_start = 0;
        std::size_t line_end = 0;  // the end of the line's last word
        std::size_t at = 0;
        while (at < paragraph.size()) {
            const std::size_t word = paragraph.find_first_not_of(' ', at);
            if (word == std::string_view::npos) break;
            std::size_t word_end = paragraph.find(' ', word);
            if (word_end == std::string_view::npos) word_end = paragraph.size();
            if (line_end > line_start &&
                width_of(paragraph.substr(line_start, word_end - line_start)) > max_width) {
                emit(paragraph.substr(line_start, line_end - line_start));
                line_start = word;
            }
            line_end = word_end;
            at = word_end;
        }
        // Blanks end a broken line unseen, but a line that ends the paragraph keeps its own.
        emit(paragraph.substr(line_start));
        if (end == text.size()) break;
        start = end + 1;
    }
    return {widest, line_height * static_cast<float>(lines)};
}

Size simple_measure(std::string_view text, float size, float line_height, float max_width) {
    return wrap_text(text, line_height, max_width, [size](std::string_view line) {
        std::size_t points = 0;
        for (unsigned char c : line)
            points += (c & 0xC0) != 0x80 ? 1 : 0;  // continuation bytes belong to the code point before
        return 0.6f * size * static_cast<float>(points);
    });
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
