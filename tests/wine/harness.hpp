#pragma once
// What the Wine tests need beyond the seam: other processes, windows of their own, xdotool.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/geom.hpp"
#include "win/hooks.hpp"

namespace lattiro::wine_test {

using namespace std::chrono_literals;

// A running helper process; terminated when dropped.
class Helper {
  public:
    // Starts "lattiro_wine_helper window TITLE x y w h [min_width]" and waits for its window.
    static std::unique_ptr<Helper> window(const std::string& title, Rect raw, int min_width = 0);
    ~Helper();
    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;

    Window hwnd() const { return window_; }

  private:
    Helper(std::intptr_t process, Window window) : process_(process), window_(window) {}
    std::intptr_t process_;
    Window window_;
};

// Runs the helper with the arguments and gives its exit status; none when it could not run.
std::optional<int> run_helper(const std::string& arguments);

// Runs /usr/bin/xdotool with the arguments (Wine starts Unix programs directly, with its DISPLAY).
bool xdotool(const std::string& arguments);

// A popup window of this process, visible and topmost over the area, of a class that answers hit
// tests like any ordinary window.
Window create_popup(Rect area);
// An ordinary overlapped window of this process, shown at the raw rectangle.
Window create_top_level(const std::string& title, Rect raw);
void destroy_window(Window window);
// Gives a layered window its content (opaque), so that it is shown.
void show_layered(Window window);
std::intptr_t send_message(Window window, std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam);
// Dispatches what waits in this thread's queue.
void pump();

// Polls until the check holds or the time is up.
bool eventually(const std::function<bool()>& check, std::chrono::milliseconds timeout = 5s);

// The events a sink received, for the test thread to wait on.
class EventLog {
  public:
    void push(const win::Event& event);
    // Waits for an event that matches; it and everything before it are consumed.
    std::optional<win::Event> wait_for(const std::function<bool(const win::Event&)>& match,
                                       std::chrono::milliseconds timeout = 5s);
    // Drops what arrived so far.
    void clear();
    // Whether an event that matches arrives within the time (consuming nothing).
    bool arrives(const std::function<bool(const win::Event&)>& match, std::chrono::milliseconds within);

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<win::Event> events_;
};

}  // namespace lattiro::wine_test
