#include "core/steps.hpp"

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <vector>

namespace lattiro {
namespace {

constexpr std::int32_t narrow(std::int64_t v) {
    return static_cast<std::int32_t>(v);
}

// The candidate nearest to `target` by absolute difference; the first one wins a tie.
template <class Edge>
std::int64_t nearest_edge(const std::vector<Rect>& cells, std::int64_t target, Edge edge) {
    std::int64_t best = edge(cells.front());
    std::int64_t best_distance = std::llabs(best - target);
    for (const Rect& cell : cells) {
        const std::int64_t candidate = edge(cell);
        const std::int64_t distance = std::llabs(candidate - target);
        if (distance < best_distance) {
            best = candidate;
            best_distance = distance;
        }
    }
    return best;
}

// The smallest gap between consecutive distinct starts; 1 when there is none worth using.
std::int64_t pitch(std::vector<std::int32_t> starts) {
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    if (starts.size() < 2) return 1;
    std::int64_t smallest = std::int64_t{starts[1]} - starts[0];
    for (std::size_t i = 2; i < starts.size(); ++i)
        smallest = std::min<std::int64_t>(smallest, std::int64_t{starts[i]} - starts[i - 1]);
    return smallest > 0 ? smallest : 1;
}

Placement take_place_of(const WindowState& other, const Rect& other_work) {
    const Rect& source = other.maximized ? other.restore : other.visible;
    return {fit_rect(source, other_work), other.maximized};
}

}  // namespace

std::pair<Placement, Placement> swap_placements(const WindowState& a, const Rect& work_a,
                                                const WindowState& b, const Rect& work_b) {
    return {take_place_of(b, work_b), take_place_of(a, work_a)};
}

std::optional<Rect> grid_step(const Rect& rect, const MonitorView& view, const Layout& layout, StepOp op,
                              StepDir dir) {
    const std::vector<Rect> cells = layout_cells(layout, view);
    if (cells.empty()) return std::nullopt;

    const std::int64_t l = nearest_edge(cells, rect.x, [](const Rect& c) { return std::int64_t{c.x}; });
    const std::int64_t t = nearest_edge(cells, rect.y, [](const Rect& c) { return std::int64_t{c.y}; });
    const std::int64_t r = nearest_edge(cells, std::int64_t{rect.x} + rect.w,
                                        [](const Rect& c) { return std::int64_t{c.x} + c.w; });
    const std::int64_t b = nearest_edge(cells, std::int64_t{rect.y} + rect.h,
                                        [](const Rect& c) { return std::int64_t{c.y} + c.h; });
    const std::int64_t w = r - l;
    const std::int64_t h = b - t;

    std::vector<std::int32_t> starts(cells.size());
    std::transform(cells.begin(), cells.end(), starts.begin(), [](const Rect& c) { return c.x; });
    const std::int64_t cp = pitch(starts);
    std::transform(cells.begin(), cells.end(), starts.begin(), [](const Rect& c) { return c.y; });
    const std::int64_t rp = pitch(std::move(starts));

    struct Step {
        std::int64_t x, y, w, h;
    };
    const bool horizontal = dir == StepDir::Left || dir == StepDir::Right;
    const bool forward = dir == StepDir::Right || dir == StepDir::Down;
    const std::int64_t d = horizontal ? cp : rp;
    Step s{l, t, w, h};
    std::int64_t& pos = horizontal ? s.x : s.y;
    std::int64_t& size = horizontal ? s.w : s.h;
    switch (op) {
        case StepOp::Grow:
            // The edge on the side of the direction moves out.
            if (!forward) pos -= d;
            size += d;
            break;
        case StepOp::Shrink:
            // The edge opposite the direction moves toward it.
            if (forward) pos += d;
            size -= d;
            break;
        case StepOp::Nudge:
        default:
            pos += forward ? d : -d;
            break;
    }
    if (s.w <= 0 || s.h <= 0) return std::nullopt;
    return fit_rect({narrow(s.x), narrow(s.y), narrow(s.w), narrow(s.h)}, view.work);
}

void PrintTo(const Placement& p, std::ostream* os) {
    *os << fmt::format("{}", p);
}

}  // namespace lattiro
