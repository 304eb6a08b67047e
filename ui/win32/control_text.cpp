// The control host's static texts, and the captions that buttons and check boxes show the same way.

#include "ui/win32/control_kinds.hpp"
#include "ui/win32/system_error.hpp"

namespace lattiro::ui::win32 {

// A STATIC of the left, centre or right type wraps its text at word boundaries.
ControlClass text_class() {
    return {L"STATIC", SS_NOPREFIX};
}

bool update_caption(HostedControl& c, const ControlSpec& spec) {
    if (spec.text == c.text) return false;
    SetWindowTextW(c.hwnd, to_wide(spec.text).c_str());
    c.text = spec.text;
    return true;
}

void update_text_align(HostedControl& c, const ControlSpec& spec) {
    if (spec.align == c.align) return;
    LONG_PTR style = GetWindowLongPtrW(c.hwnd, GWL_STYLE) & ~LONG_PTR{SS_TYPEMASK};
    style |= spec.align == Align::Center ? SS_CENTER : spec.align == Align::End ? SS_RIGHT : SS_LEFT;
    SetWindowLongPtrW(c.hwnd, GWL_STYLE, style);
    InvalidateRect(c.hwnd, nullptr, TRUE);
    c.align = spec.align;
}

}  // namespace lattiro::ui::win32
