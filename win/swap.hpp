#pragma once
// Two windows trade places: checked, captured, probed, then moved.

#include <span>
#include <string>
#include <variant>

#include <fmt/format.h>

#include "core/geom.hpp"
#include "core/steps.hpp"
#include "win/api.hpp"
#include "win/monitor.hpp"

namespace lattiro::win {

struct SwapError {
    struct SameWindow {
        friend bool operator==(const SameWindow&, const SameWindow&) = default;
    };
    struct NotManageable {
        Window window;
        friend bool operator==(const NotManageable&, const NotManageable&) = default;
    };
    struct Refused {
        Window window;
        friend bool operator==(const Refused&, const Refused&) = default;
    };
    struct NoGeometry {
        Window window;
        friend bool operator==(const NoGeometry&, const NoGeometry&) = default;
    };
    struct Ignored {
        Window window;
        friend bool operator==(const Ignored&, const Ignored&) = default;
    };

    using Value = std::variant<SameWindow, NotManageable, Refused, NoGeometry, Ignored>;
    Value value;

    template <class T>
    requires std::is_constructible_v<Value, T> SwapError(T v) : value(std::move(v)) {}

    template <class T>
    const T* get_if() const {
        return std::get_if<T>(&value);
    }
    friend bool operator==(const SwapError&, const SwapError&) = default;
};

// The visible frames of the source and the target after the swap.
struct SwapFrames {
    Rect a;
    Rect b;
    friend bool operator==(const SwapFrames&, const SwapFrames&) = default;
};

// a, the source, takes b's place and b takes a's. Nothing moves unless every check and both probes
// pass; after that, failures of the moves are not reported and the frames are read back. A monitor list
// that predates a display change is enumerated again (monitor_for_window).
Result<SwapFrames, SwapError> swap_windows(Window a, Window b, std::vector<Monitor>& monitors,
                                           std::span<const std::string> ignore);

// The steps of a swap.
void move_pair_batched(Window a, const Placement& pa, Window b, const Placement& pb);
void restore_and_place(Window window, const Placement& placement);
Hdwp defer_move(Hdwp batch, Window window, const Rect& target);
bool probe_window(Window window);

// Whether the window's executable is on the list (entries lowered in ASCII, compared exactly).
bool exe_is_ignored(Window window, std::span<const std::string> ignore);

}  // namespace lattiro::win

template <>
struct fmt::formatter<lattiro::win::SwapError> : lattiro::detail::PlainFormatter {
    auto format(const lattiro::win::SwapError& error, format_context& ctx) const {
        using S = lattiro::win::SwapError;
        auto out = ctx.out();
        return std::visit(
            [&](const auto& e) {
                using T = std::decay_t<decltype(e)>;
                if constexpr (std::is_same_v<T, S::SameWindow>) {
                    return fmt::format_to(out, "SameWindow");
                } else if constexpr (std::is_same_v<T, S::NotManageable>) {
                    return fmt::format_to(out, "NotManageable({})", e.window);
                } else if constexpr (std::is_same_v<T, S::Refused>) {
                    return fmt::format_to(out, "Refused({})", e.window);
                } else if constexpr (std::is_same_v<T, S::NoGeometry>) {
                    return fmt::format_to(out, "NoGeometry({})", e.window);
                } else {
                    return fmt::format_to(out, "Ignored({})", e.window);
                }
            },
            error.value);
    }
};
