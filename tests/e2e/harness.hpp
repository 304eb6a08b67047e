#pragma once
// Runs of the real lattiro.exe under Wine, for tests that use it as a user does: each run in a folder of
// its own (a copy of the executable beside the portable marker, so its configuration and log stay there),
// with standard error redirected into a file; the demo program's windows to drag; the pointer and keys
// through xdotool; screenshots of the virtual desktop.

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/geom.hpp"
#include "tests/support/text.hpp"

namespace lattiro::e2e {

using namespace std::chrono_literals;

// A folder beside the test binary holding lattiro.exe (under `exe_name`), "lattiro.portable" and,
// when given, config.toml. Emptied when made; left behind for a look after a failure.
class Folder {
  public:
    Folder(const std::string& name, const std::optional<std::string>& config = std::nullopt,
           const std::string& exe_name = "lattiro.exe");

    const std::wstring& path() const { return path_; }
    std::wstring exe() const { return path_ + L"\\" + exe_name_; }
    std::wstring file(std::wstring_view name) const { return path_ + L"\\" + std::wstring(name); }

    std::string read(std::wstring_view name) const;  // empty when missing
    void write(std::wstring_view name, std::string_view text) const;
    bool exists(std::wstring_view name) const;
    // Copies the demo program into the folder under this name.
    std::wstring copy_demo(std::wstring_view exe_name) const;

  private:
    std::wstring path_;
    std::wstring exe_name_;
};

// One running process; terminated when dropped while it still runs.
class Process {
  public:
    // Starts the program with the arguments; standard error (and output) go to `output`.
    static std::unique_ptr<Process> start(const std::wstring& exe, const std::vector<std::wstring>& arguments,
                                          const std::wstring& output = L"",
                                          const std::wstring& directory = L"");
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool running() const;
    // The exit status once it ended within the time; none otherwise (it keeps running).
    std::optional<int> wait(std::chrono::milliseconds timeout);

  private:
    explicit Process(void* handle) : handle_(handle) {}
    void* handle_;
};

// lattiro.exe running in a folder.
class Lattiro {
  public:
    // Starts it and, unless `wait_ready` is false, waits until every overlay reported ready and the work
    // area it sees is the one the test sees.
    static std::unique_ptr<Lattiro> start(const Folder& folder,
                                          const std::vector<std::wstring>& arguments = {},
                                          bool wait_ready = true);

    std::string log() const { return folder_.read(L"lattiro.log"); }
    std::string standard_error() const { return folder_.read(stderr_name_); }
    // Waits until the log holds the text (at or after `from`, a byte offset).
    bool wait_for_log(std::string_view text, std::chrono::milliseconds timeout = 10s,
                      std::size_t from = 0) const;
    // Wine shows its taskbar with the first notification-area icon, a moment after start-up and later still
    // on a loaded machine, and the work area shrinks. Waits until the work area has held for longer than
    // the display watcher's poll and, when it is no longer `before`, until lattiro has logged the change
    // after `log_from` (a byte offset), so that no display change cancels a test's drag.
    void settle_work_area(const Rect& before, std::size_t log_from) const;
    // Presses the left button on the window's title bar (at `grab` from the frame's top-left corner), then
    // moves the pointer a little, so that the move loop begins. Returns whether it began and lattiro took
    // it up: on a loaded machine a trigger pressed before then would reach the window.
    bool begin_title_drag(Window window, Point grab = {60, 10}) const;
    Process& process() { return *process_; }

  private:
    Lattiro(const Folder& folder, std::wstring stderr_name, std::unique_ptr<Process> process)
        : folder_(folder), stderr_name_(std::move(stderr_name)), process_(std::move(process)) {}
    const Folder& folder_;
    std::wstring stderr_name_;
    std::unique_ptr<Process> process_;
};

// Windows of the demo program, one process.
class Demo {
  public:
    struct Spec {
        std::string title;
        Rect frame;
    };
    // Starts the program (the built one, or `exe`) and waits for its windows.
    static std::unique_ptr<Demo> start(const std::vector<Spec>& windows, const std::wstring& exe = L"");
    Window window(std::size_t i) const { return windows_.at(i); }

  private:
    Demo(std::unique_ptr<Process> process, std::vector<Window> windows)
        : process_(std::move(process)), windows_(std::move(windows)) {}
    std::unique_ptr<Process> process_;
    std::vector<Window> windows_;
};

// The window's rectangle (its visible frame under Wine, which has no invisible borders).
Rect frame(Window window);
std::string title(Window window);
bool is_zoomed(Window window);
Window foreground();
Point cursor();
// The primary monitor's work area as the system gives it now.
Rect work_area();

// The visible top-level windows, first the one on top, in the system's z-order.
std::vector<Window> top_level_windows();
std::uint32_t ex_style(Window window);

// xdotool with the arguments; false when it failed.
bool xdotool(const std::string& arguments);
// The xdotool arguments that move the pointer to `p`.
std::string move_to(Point p);
Point centre(const Rect& r);

// Clicks lattiro's icon in the notification area of Wine's taskbar and chooses the menu item with this
// text ("Settings…", "Reload config", "Quit lattiro").
::testing::AssertionResult choose_from_tray(const std::wstring& text);

// Polls until the check holds or the time is up.
bool eventually(const std::function<bool()>& check, std::chrono::milliseconds timeout = 5s);

// The screen as 8-bit RGB rows; none when the screenshot failed.
struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
    std::uint32_t pixel(int x, int y) const;  // 0xRRGGBB
};
std::optional<Screenshot> screenshot();
// The red, green and blue bytes of a 0xRRGGBB pixel.
std::array<int, 3> channels(std::uint32_t pixel);
// The least red of the pixels on row p.y within `reach` of p.x: where a cell edge of the overlay lies,
// its line (which has no red) against the desktop behind (which has some).
std::uint32_t least_red_near(const Screenshot& shot, Point p, int reach = 2);
// The overlay's default line colour 00bcd4 at its opacity, as Xvfb shows it (premultiplied over black). A
// 1-pixel stroke centred on a cell edge covers the two pixels beside it by half each, so each shows at
// least half the line's colour.
bool is_overlay_line(std::uint32_t pixel);

// Writes the area of the screen as a PNG file (a Windows path); false when that failed.
bool save_screen_png(const Rect& area, const std::wstring& file);

using wine_support::narrow;
using wine_support::unix_path;
using wine_support::wide;

}  // namespace lattiro::e2e
