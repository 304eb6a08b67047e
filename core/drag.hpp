#pragma once
// The drag state machine: turns a drag's start and end, pointer moves and trigger presses into
// highlight, hide and place actions. A plain value owned and stepped by the GUI thread.

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/geom.hpp"
#include "core/layout.hpp"

namespace lattiro {

// The selection being shown.
struct ActiveDrag {
    std::optional<CellIndex> anchor;  // set: the selection spans from the anchor to the current cell
    Window window;
    Rect frame;  // the window's visible frame when its drag started; its restored one if it was maximized
    CellIndex cell = 0;
    MonitorId monitor;
    bool move_mode = false;  // activated by a move trigger: the window keeps its size
    friend bool operator==(const ActiveDrag&, const ActiveDrag&) = default;
};

struct DragPhase {
    struct Idle {
        friend bool operator==(const Idle&, const Idle&) = default;
    };
    // A drag is under way but no trigger has been pressed.
    struct Armed {
        Window window;
        Rect frame;
        friend bool operator==(const Armed&, const Armed&) = default;
    };
    using Active = ActiveDrag;

    std::variant<Idle, Armed, Active> value;

    DragPhase() = default;
    template <class T>
    requires std::is_constructible_v<decltype(value), T&&> &&
        (!std::is_same_v<std::remove_cvref_t<T>, DragPhase>)DragPhase(T&& v)
        : value(std::forward<T>(v)) {}

    template <class T>
    bool is() const {
        return std::holds_alternative<T>(value);
    }
    template <class T>
    T* get_if() {
        return std::get_if<T>(&value);
    }
    template <class T>
    const T* get_if() const {
        return std::get_if<T>(&value);
    }
    friend bool operator==(const DragPhase&, const DragPhase&) = default;
};

struct DragInput {
    struct Begin {
        Window window;
        Rect frame;
    };
    struct Commit {};
    struct PointerMoved {
        MonitorId monitor;  // the monitor under the pointer, as `App` chose it
        Point point;
    };
    struct TriggerDown {
        DragMode mode;
    };
    struct TriggerUp {
        DragMode mode;
    };
    struct AltLayout {
        bool held;
    };
    struct Cancel {};

    std::variant<Begin, Commit, PointerMoved, TriggerDown, TriggerUp, AltLayout, Cancel> value;

    template <class T>
    requires std::is_constructible_v<decltype(value), T&&> &&
        (!std::is_same_v<std::remove_cvref_t<T>, DragInput>)DragInput(T&& v)
        : value(std::forward<T>(v)) {}
};

// What the overlay of one monitor shows.
struct Highlight {
    std::optional<CellIndex> anchor;
    CellIndex cell = 0;
    Rect target;  // {0, 0, 0, 0} when the selection gives no rectangle
    bool alt_layout = false;
    MonitorId monitor;
    friend bool operator==(const Highlight&, const Highlight&) = default;
};

struct DragAction {
    using Highlight = lattiro::Highlight;
    struct Hide {
        friend bool operator==(const Hide&, const Hide&) = default;
    };
    struct Place {
        Rect rect;
        Window window;
        friend bool operator==(const Place&, const Place&) = default;
    };

    std::variant<Highlight, Hide, Place> value;

    DragAction() = default;
    template <class T>
    requires std::is_constructible_v<decltype(value), T&&> &&
        (!std::is_same_v<std::remove_cvref_t<T>, DragAction>)DragAction(T&& v)
        : value(std::forward<T>(v)) {}

    template <class T>
    const T* get_if() const {
        return std::get_if<T>(&value);
    }
    friend bool operator==(const DragAction&, const DragAction&) = default;
};

// The actions of one step, in order: never more than two, so they live inline and the pointer path
// does not allocate.
class DragActions {
  public:
    static constexpr std::size_t capacity = 2;

    DragActions() = default;
    DragActions(std::initializer_list<DragAction> actions) {
        for (const DragAction& a : actions)
            push_back(a);
    }

    void push_back(const DragAction& action) {
        assert(size_ < capacity);
        items_[size_++] = action;
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const DragAction& operator[](std::size_t i) const { return items_[i]; }
    const DragAction* begin() const { return items_.data(); }
    const DragAction* end() const { return items_.data() + size_; }

    friend bool operator==(const DragActions& a, const DragActions& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

  private:
    std::array<DragAction, capacity> items_{};
    std::size_t size_ = 0;
};

// `App`'s rule for the layout of a monitor under the alternate-layout flag. A non-owning
// reference to any callable, so that a capturing lambda passed to step costs no allocation.
class LayoutFor {
  public:
    template <class F>
    requires std::is_invocable_r_v<Layout, F&, MonitorId, bool> &&
        (!std::is_same_v<std::remove_cvref_t<F>, LayoutFor>)&&(
            !std::is_function_v<std::remove_reference_t<F>>)LayoutFor(F&& f) noexcept
        : object_(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
          call_([](void* object, MonitorId id, bool alt) -> Layout {
              return std::invoke(*static_cast<std::remove_reference_t<F>*>(object), id, alt);
          }) {}

    Layout operator()(MonitorId id, bool alt_layout) const { return call_(object_, id, alt_layout); }

  private:
    void* object_;
    Layout (*call_)(void*, MonitorId, bool);
};

struct DragMachine {
    DragPhase phase;
    Point pointer;            // the last position reported; outlives a drag
    bool alt_layout = false;  // whether the alternate-layout trigger is held; outlives a drag

    // The actions for one input. `views` are the current monitors; `layout_for` is called at most once.
    DragActions step(const DragInput& input, std::span<const MonitorView> views, LayoutFor layout_for);
};

// Readable test failures.
void PrintTo(const Highlight& h, std::ostream* os);
void PrintTo(const DragAction& a, std::ostream* os);

// The highlight of the active selection on its monitor, or nothing when there is none to show.
DragActions refresh_highlight(DragMachine& machine, std::span<const MonitorView> views, LayoutFor layout_for);

// The rectangle the current selection gives on a layout: the window's own size at the cell in move
// mode, the span from the anchor, or the single cell.
std::optional<Rect> selection_target(const ActiveDrag& active, const MonitorView& view, const Layout& layout);

}  // namespace lattiro
