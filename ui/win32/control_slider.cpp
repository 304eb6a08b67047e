// The control host's sliders: trackbars whose integer positions stand for the slider's steps.

#include "ui/win32/control_kinds.hpp"

#include <commctrl.h>

namespace lattiro::ui::win32 {

ControlClass slider_class() {
    return {TRACKBAR_CLASSW, WS_TABSTOP | TBS_HORZ | TBS_NOTICKS | TBS_BOTH};
}

void update_slider(HostedControl& c, const ControlSpec& spec) {
    const SliderScale range{spec.min, spec.max, spec.step};
    if (range.min != c.range.min || range.max != c.range.max || range.step != c.range.step) {
        SendMessageW(c.hwnd, TBM_SETRANGEMIN, FALSE, 0);
        SendMessageW(c.hwnd, TBM_SETRANGEMAX, FALSE, range.steps());
        SendMessageW(c.hwnd, TBM_SETLINESIZE, 0, 1);
        SendMessageW(c.hwnd, TBM_SETPAGESIZE, 0, range.page());
        c.range = range;
        c.position = -1;
    }
    const int position = range.position(spec.value);
    if (position != c.position) {
        SendMessageW(c.hwnd, TBM_SETPOS, TRUE, position);
        c.position = position;
    }
}

std::optional<float> slider_moved(HostedControl& c) {
    const int position = static_cast<int>(SendMessageW(c.hwnd, TBM_GETPOS, 0, 0));
    if (position == c.position) return std::nullopt;
    c.position = position;
    return c.range.value(position);
}

}  // namespace lattiro::ui::win32
