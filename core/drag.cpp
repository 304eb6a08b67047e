#include "core/drag.hpp"

#include <ostream>

namespace lattiro {
namespace {

const MonitorView* find_view(std::span<const MonitorView> views, MonitorId id) {
    for (const MonitorView& view : views) {
        if (view.id == id) return &view;
    }
    return nullptr;
}

// The machine picks the monitor itself when a drag becomes active: the first work area holding the
// pointer, else the first monitor, else id 0.
MonitorId activation_monitor(std::span<const MonitorView> views, Point pointer) {
    for (const MonitorView& view : views) {
        if (contains(view.work, pointer)) return view.id;
    }
    return views.empty() ? MonitorId{0} : views.front().id;
}

}  // namespace

std::optional<Rect> selection_target(const ActiveDrag& active, const MonitorView& view,
                                     const Layout& layout) {
    const std::optional<Rect> cell = layout_cell(layout, view, active.cell);
    if (active.move_mode) {
        if (!cell) return std::nullopt;
        return fit_rect({cell->x, cell->y, active.frame.w, active.frame.h}, view.work);
    }
    if (active.anchor) {
        // An anchor taken on the grid can lie beyond the zone list once the alternate layout is held.
        const std::optional<Rect> anchor = layout_cell(layout, view, *active.anchor);
        if (!anchor || !cell) return std::nullopt;
        return bounding_box(*anchor, *cell);
    }
    return cell;
}

DragActions refresh_highlight(DragMachine& machine, std::span<const MonitorView> views,
                              LayoutFor layout_for) {
    ActiveDrag* active = machine.phase.get_if<ActiveDrag>();
    if (!active) return {};
    const MonitorView* view = find_view(views, active->monitor);
    if (!view) return {};
    const Layout layout = layout_for(active->monitor, machine.alt_layout);
    const std::optional<CellIndex> cell = cell_at(layout, *view, machine.pointer.x, machine.pointer.y);
    if (!cell) return {};
    active->cell = *cell;
    const Rect target = selection_target(*active, *view, layout).value_or(Rect{});
    return {Highlight{active->anchor, active->cell, target, machine.alt_layout, active->monitor}};
}

DragActions DragMachine::step(const DragInput& input, std::span<const MonitorView> views,
                              LayoutFor layout_for) {
    const auto refresh = [&] { return refresh_highlight(*this, views, layout_for); };

    if (const auto* begin = std::get_if<DragInput::Begin>(&input.value)) {
        // A start while a selection is shown means the old drag's end was missed: it goes unplaced, and
        // its overlay with it, before the new drag is armed.
        const bool was_active = phase.is<ActiveDrag>();
        phase = DragPhase::Armed{begin->window, begin->frame};
        if (was_active) return {DragAction::Hide{}};
        return {};
    }
    if (std::holds_alternative<DragInput::Commit>(input.value)) {
        const ActiveDrag* active = phase.get_if<ActiveDrag>();
        if (!active) {
            phase = DragPhase::Idle{};
            return {};
        }
        const ActiveDrag done = *active;
        phase = DragPhase::Idle{};
        const MonitorView* view = find_view(views, done.monitor);
        if (!view) return {DragAction::Hide{}};
        // The stored cell is placed; the pointer is not looked up again.
        const std::optional<Rect> target =
            selection_target(done, *view, layout_for(done.monitor, alt_layout));
        if (!target || target->w <= 0 || target->h <= 0) return {DragAction::Hide{}};
        return {DragAction::Place{*target, done.window}, DragAction::Hide{}};
    }
    if (const auto* moved = std::get_if<DragInput::PointerMoved>(&input.value)) {
        pointer = moved->point;
        // Once anchored, the selection stays on its monitor.
        if (ActiveDrag* active = phase.get_if<ActiveDrag>(); active && !active->anchor) {
            active->monitor = moved->monitor;
        }
        return refresh();
    }
    if (const auto* down = std::get_if<DragInput::TriggerDown>(&input.value)) {
        if (const auto* armed = phase.get_if<DragPhase::Armed>()) {
            phase = ActiveDrag{std::nullopt,
                               armed->window,
                               armed->frame,
                               0,
                               activation_monitor(views, pointer),
                               down->mode == DragMode::Move};
            return refresh();
        }
        // Pressing the resize trigger again drops the anchor; anything else (auto-repeat of a held
        // key, a move trigger) changes nothing.
        if (ActiveDrag* active = phase.get_if<ActiveDrag>();
            active && active->anchor && down->mode == DragMode::Resize) {
            active->anchor.reset();
            return refresh();
        }
        return {};
    }
    if (const auto* up = std::get_if<DragInput::TriggerUp>(&input.value)) {
        if (ActiveDrag* active = phase.get_if<ActiveDrag>();
            active && !active->anchor && !active->move_mode && up->mode == DragMode::Resize) {
            active->anchor = active->cell;
        }
        return refresh();
    }
    if (const auto* alt = std::get_if<DragInput::AltLayout>(&input.value)) {
        alt_layout = alt->held;
        return refresh();
    }
    // Cancel.
    const bool was_active = phase.is<ActiveDrag>();
    phase = DragPhase::Idle{};
    if (was_active) return {DragAction::Hide{}};
    return {};
}

void PrintTo(const Highlight& h, std::ostream* os) {
    *os << fmt::format("Highlight {{ anchor: {}, cell: {}, target: {}, alt_layout: {}, monitor: {} }}",
                       h.anchor ? fmt::format("Some({})", *h.anchor) : std::string("None"), h.cell, h.target,
                       h.alt_layout, h.monitor);
}

void PrintTo(const DragAction& a, std::ostream* os) {
    if (const auto* h = a.get_if<Highlight>()) {
        PrintTo(*h, os);
    } else if (const auto* p = a.get_if<DragAction::Place>()) {
        *os << fmt::format("Place {{ rect: {}, window: {} }}", p->rect, p->window);
    } else {
        *os << "Hide";
    }
}

}  // namespace lattiro
