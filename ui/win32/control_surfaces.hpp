#pragma once
// The scrolling surfaces of a window of controls: for each scrollable, a clipping viewport with a
// scrollbar and, inside it, a content window that holds the controls and moves by the scroll offset.
// Windows-only.

#include "ui/win32/control_paint.hpp"
#include "ui/win32/controls.hpp"

#include <windows.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace lattiro::ui::win32 {

// One scrollable as the host realises it: its windows, and where its content stands.
struct ScrollArea {
    HWND viewport = nullptr;
    HWND content = nullptr;
    HWND bar = nullptr;
    HWND parent = nullptr;
    RECT placed{};
    RECT content_placed{};
    RECT bar_placed{};
    std::array<int, 3> bar_state{-1, -1, -1};  // range, page and position last given to the bar
    float offset = 0;                          // logical pixels
    PointF at;                                 // the viewport's corner in window coordinates
    float viewport_h = 0;
    float content_h = 0;
    float bar_w = 0;
    POINT viewport_origin{};  // device corners in window coordinates
    POINT content_origin{};
    COLORREF base = 0;
    std::vector<Paint> paints;
};

class ScrollAreas {
  public:
    // What the controls on the surfaces tell their parent goes on to `top`, the window that owns them.
    ScrollAreas(HWND top, Palette& palette) : top_(top), palette_(palette) {}
    ~ScrollAreas();
    ScrollAreas(const ScrollAreas&) = delete;
    ScrollAreas& operator=(const ScrollAreas&) = delete;

    std::map<Path, ScrollArea>& all() { return surfaces_; }
    const ScrollArea* find(const Path& path) const;
    // The scrollable whose viewport or content `window` is.
    std::optional<Path> path_of(HWND window) const;

    // The surface of the scrollable at `path`, its windows made in `owner` when it is new.
    ScrollArea& open(const Path& path, HWND owner);
    void forget(const Path& path);

    // Device pixels per logical pixel; after a change every surface is placed again.
    void set_scale(float scale);
    void place(ScrollArea& s, const ControlSpec& spec, POINT origin);
    bool scroll_to(ScrollArea& s, float offset);
    // Keyboard focus moved into a scrolled-away control: bring it into view.
    void reveal(HWND control);

    std::optional<std::intptr_t> on_vscroll(WPARAM wparam, LPARAM lparam);
    std::optional<std::intptr_t> on_wheel(WPARAM wparam, LPARAM lparam);

  private:
    static LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
    HWND make_window(HWND owner);
    void paint(HWND hwnd);
    void place_content(ScrollArea& s);
    ScrollArea* under(POINT screen);

    HWND top_;
    Palette& palette_;
    float scale_ = 1;
    std::map<Path, ScrollArea> surfaces_;
    std::unordered_map<HWND, Path> path_of_;
};

}  // namespace lattiro::ui::win32
