#pragma once
// The daemon program contract: what a runtime asks of the program it drives, all on the GUI thread.
//
// boot once, then update for every message; view and title of each open window whenever it redraws;
// subscription after boot and after every update. The program has no main window: closing a window never
// ends the run, only the exit task does.

#include "ui/subscription.hpp"
#include "ui/task.hpp"
#include "ui/widget.hpp"
#include "ui/window.hpp"

#include <concepts>
#include <functional>
#include <string>

namespace lattiro::ui {

template <class P, class M>
concept Program = requires(P& p, const P& cp, M message, WindowId id) {
    { p.boot() } -> std::convertible_to<Task<M>>;
    { p.update(std::move(message)) } -> std::convertible_to<Task<M>>;
    { cp.view(id) } -> std::convertible_to<Element<M>>;
    { cp.title(id) } -> std::convertible_to<std::string>;
    { cp.subscription() } -> std::convertible_to<Subscription<M>>;
};

// A program made of functions, for a state kept elsewhere or for adapting a differently shaped one.
template <class M>
struct Daemon {
    std::function<Task<M>()> boot_fn{};
    std::function<Task<M>(M)> update_fn{};
    std::function<Element<M>(WindowId)> view_fn{};
    std::function<std::string(WindowId)> title_fn{};
    std::function<Subscription<M>()> subscription_fn{};

    Task<M> boot() { return boot_fn ? boot_fn() : Task<M>{}; }
    Task<M> update(M message) { return update_fn ? update_fn(std::move(message)) : Task<M>{}; }
    Element<M> view(WindowId id) const { return view_fn ? view_fn(id) : Element<M>{Text{}}; }
    std::string title(WindowId id) const { return title_fn ? title_fn(id) : std::string{}; }
    Subscription<M> subscription() const { return subscription_fn ? subscription_fn() : Subscription<M>{}; }
};

// Drives `program` through a `Daemon` that refers to it; the program must outlive the daemon.
template <class M, class P>
requires Program<P, M> Daemon<M> refer_to(P& program) {
    return Daemon<M>{
        [&program] { return Task<M>(program.boot()); },
        [&program](M m) { return Task<M>(program.update(std::move(m))); },
        [&program](WindowId id) { return Element<M>(program.view(id)); },
        [&program](WindowId id) { return std::string(program.title(id)); },
        [&program] { return Subscription<M>(program.subscription()); },
    };
}

}  // namespace lattiro::ui
