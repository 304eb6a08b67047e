#include "ui/canvas.hpp"

namespace lattiro::ui::canvas {

const std::vector<Geometry>& Cache::Handle::draw(Size bounds, const Program& program) const {
    static const std::vector<Geometry> kNothing;
    if (!state_) return kNothing;
    if (!state_->filled || !(state_->bounds == bounds)) {
        state_->geometry = program ? program(bounds) : std::vector<Geometry>{};
        state_->bounds = bounds;
        state_->filled = true;
    }
    return state_->geometry;
}

void Cache::clear() {
    state_->geometry.clear();
    state_->filled = false;
}

}  // namespace lattiro::ui::canvas
