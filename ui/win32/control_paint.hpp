#pragma once
// What the control host paints itself: the window's and the scrolling surfaces' backgrounds and rules,
// and the parts of an input the system leaves undrawn. Device pixels throughout. Windows-only.

#include "ui/geometry.hpp"

#include <windows.h>

#include <map>
#include <string>
#include <vector>

namespace lattiro::ui::win32 {

COLORREF colorref(Colour c);
Colour system_colour(int index);

// A logical rectangle in device pixels. Edges are rounded in window coordinates, not sizes, so that
// neighbours stay flush wherever their parent window sits; `origin` is that parent's device corner.
RECT device(RectF r, float scale, POINT origin = {0, 0});
bool same_rect(const RECT& a, const RECT& b);

// One filled rectangle of a window's own painting.
struct Paint {
    RECT rect;
    COLORREF colour;
    friend bool operator==(const Paint& a, const Paint& b) {
        return same_rect(a.rect, b.rect) && a.colour == b.colour;
    }
};

// Solid brushes by colour, made once and kept for the host's life.
class Palette {
  public:
    Palette() = default;
    ~Palette();
    Palette(const Palette&) = delete;
    Palette& operator=(const Palette&) = delete;

    HBRUSH brush(COLORREF c);
    // The base colour, then the paints, over `area` of the DC.
    void fill(HDC dc, const RECT& area, COLORREF base, const std::vector<Paint>& paints);

  private:
    std::map<COLORREF, HBRUSH> brushes_;
};

// A single-line input's padding above and below its line, which its frame holds, in the field's colour.
void paint_edit_bands(HWND edit, bool enabled);
// The placeholder of an empty input that has no focus, for a system that shows no cue banner.
void paint_cue(HWND edit, HFONT font, const std::string& placeholder);

}  // namespace lattiro::ui::win32
