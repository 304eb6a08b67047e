#pragma once
// What every backend does with a daemon program between its updates, written once.

#include "ui/canvas.hpp"
#include "ui/layout.hpp"
#include "ui/widget.hpp"

#include <cstddef>
#include <vector>

namespace lattiro::ui {

// Every canvas of a laid-out view in paint order, with its node and its geometry: what its cache holds
// for the laid-out size, otherwise what its program draws (kept in the cache when it has one).
template <class M, class F>
void draw_canvases(const Element<M>& e, const LayoutNode& node, F&& f) {
    if (const Canvas* c = e.template as<Canvas>()) {
        const Size bounds{node.rect.w, node.rect.h};
        if (c->cache.valid())
            f(node, c->cache.draw(bounds, c->program));
        else
            f(node, c->program ? c->program(bounds) : std::vector<canvas::Geometry>{});
        return;
    }
    for_each_child(e, [&](std::size_t i, const Element<M>& child) {
        if (i < node.children.size()) draw_canvases(child, node.children[i], f);
    });
}

}  // namespace lattiro::ui
