#pragma once
// What an update asks the toolkit to do next. A task is an ordered list of actions, run one after another;
// a batch is the concatenation of its tasks. Results that the program wants to see come back as messages,
// queued in the order the actions ran.

#include "ui/window.hpp"

#include <functional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace lattiro::ui {

namespace action {

// Opens a window under an id chosen when the task was made; `on_open` maps the id into a message.
template <class M>
struct OpenWindow {
    WindowId id{};
    WindowSettings settings{};
    std::function<M(WindowId)> on_open{};
};

// Yields the native handle of a window once it exists, mapped into a message.
template <class M>
struct NativeHandleOf {
    WindowId id{};
    std::function<M(NativeHandle)> then{};
};

struct CloseWindow {
    WindowId id{};
};

// Gives the keyboard to the widget of the window's view whose id is `widget`, once the view is shown;
// nothing when no widget has that id.
struct Focus {
    WindowId window{};
    std::string widget{};
};

// Ends the toolkit's run.
struct Exit {};

}  // namespace action

template <class M>
using Action = std::variant<action::OpenWindow<M>, action::NativeHandleOf<M>, action::CloseWindow,
                            action::Focus, action::Exit>;

template <class M>
class Task {
  public:
    Task() = default;
    static Task none() { return {}; }

    static Task batch(std::vector<Task> tasks) {
        Task all{};
        for (auto& t : tasks)
            all.append(std::move(t));
        return all;
    }

    // `this` then `next`.
    Task& append(Task next) {
        for (auto& a : next.actions_)
            actions_.push_back(std::move(a));
        return *this;
    }

    // A window opened with `settings`; its id is known at once so the program can key its state by it.
    static std::pair<WindowId, Task> open_window(WindowSettings settings,
                                                 std::function<M(WindowId)> on_open = {}) {
        const WindowId id = WindowId::unique();
        return {id, Task(action::OpenWindow<M>{id, std::move(settings), std::move(on_open)})};
    }

    static Task native_handle(WindowId id, std::function<M(NativeHandle)> then) {
        return Task(action::NativeHandleOf<M>{id, std::move(then)});
    }

    static Task close_window(WindowId id) { return Task(action::CloseWindow{id}); }
    static Task focus(WindowId window, std::string widget) {
        return Task(action::Focus{window, std::move(widget)});
    }
    static Task exit() { return Task(action::Exit{}); }

    bool is_none() const { return actions_.empty(); }
    const std::vector<Action<M>>& actions() const { return actions_; }
    std::vector<Action<M>> take_actions() && { return std::move(actions_); }

  private:
    explicit Task(Action<M> a) { actions_.push_back(std::move(a)); }
    std::vector<Action<M>> actions_{};
};

}  // namespace lattiro::ui
