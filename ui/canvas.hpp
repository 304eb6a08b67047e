#pragma once
// Canvas geometry and the cache that keeps it between redraws.
//
// A canvas program turns the canvas bounds into a list of geometry, painted in list order. The geometry
// lives in a `Cache` that only the program's owner clears: a redraw reuses what the cache holds as long as
// it was built for the same bounds, so a redraw between two clears costs no geometry work.

#include "ui/geometry.hpp"

#include <concepts>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace lattiro::ui::canvas {

// An axis-aligned rectangle filled with one colour.
struct Fill {
    RectF rect{};
    Colour colour{};
    friend bool operator==(const Fill&, const Fill&) = default;
};

// An axis-aligned rectangle outlined with a solid line of `width` centred on its edges.
struct Stroke {
    RectF rect{};
    Colour colour{};
    float width = 1;
    friend bool operator==(const Stroke&, const Stroke&) = default;
};

// One unwrapped run of text in the default font. `position` is the anchor the alignments refer to: with
// Center both ways the text's box is centred on it, with Start both ways it is the box's top-left corner.
struct Text {
    std::string content{};
    PointF position{};
    float size = 16;
    float line_height = 1.3f;  // a multiple of `size`
    Colour colour = colours::kBlack;
    Align horizontal = Align::Start;
    Align vertical = Align::Start;
    friend bool operator==(const Text&, const Text&) = default;
};

using Geometry = std::variant<Fill, Stroke, Text>;

// What a canvas asks its program for: the geometry for the given bounds. Copies share one callable,
// called const: a view that hands on a program it kept allocates nothing and copies one pointer.
class Program {
  public:
    Program() = default;
    template <class F>
    requires(!std::same_as<std::remove_cvref_t<F>, Program> &&
             std::is_invocable_r_v<std::vector<Geometry>, const std::decay_t<F>&, Size>)
    Program(F&& f) : callable_(std::make_shared<const Callable<std::decay_t<F>>>(std::forward<F>(f))) {}

    // Only on a program that holds a callable.
    std::vector<Geometry> operator()(Size bounds) const { return callable_->draw(bounds); }
    explicit operator bool() const { return callable_ != nullptr; }

  private:
    struct Base {
        virtual ~Base() = default;
        virtual std::vector<Geometry> draw(Size bounds) const = 0;
    };
    template <class F>
    struct Callable final : Base {
        template <class G>
        explicit Callable(G&& g) : f(std::forward<G>(g)) {}
        std::vector<Geometry> draw(Size bounds) const override { return f(bounds); }
        F f;
    };
    std::shared_ptr<const Base> callable_{};
};

// Geometry kept until cleared. Copies are independent; `handle()` gives a view that shares this cache.
class Cache {
    struct State {
        std::vector<Geometry> geometry{};
        Size bounds{};
        bool filled = false;
    };

  public:
    class Handle {
      public:
        Handle() = default;
        // The cached geometry when it was built for `bounds`, otherwise the program's new geometry, kept.
        const std::vector<Geometry>& draw(Size bounds, const Program& program) const;
        bool valid() const { return state_ != nullptr; }

      private:
        explicit Handle(std::shared_ptr<State> state) : state_(std::move(state)) {}
        std::shared_ptr<State> state_{};
        friend class Cache;
    };

    Cache() : state_(std::make_shared<State>()) {}
    Cache(const Cache& other) : state_(std::make_shared<State>(*other.state_)) {}
    Cache& operator=(const Cache& other) {
        if (this != &other) *state_ = *other.state_;
        return *this;
    }
    // A move hands the geometry and every handle over; the source is left cleared.
    Cache(Cache&& other) : state_(std::exchange(other.state_, std::make_shared<State>())) {}
    Cache& operator=(Cache&& other) {
        if (this != &other) state_ = std::exchange(other.state_, std::make_shared<State>());
        return *this;
    }

    // Drops the geometry: the next redraw rebuilds it.
    void clear();
    bool is_cleared() const { return !state_->filled; }
    // The geometry held, empty when cleared.
    const std::vector<Geometry>& geometry() const { return state_->geometry; }

    const std::vector<Geometry>& draw(Size bounds, const Program& program) {
        return handle().draw(bounds, program);
    }
    Handle handle() const { return Handle(state_); }

  private:
    std::shared_ptr<State> state_{};
};

}  // namespace lattiro::ui::canvas
