// The control host's push buttons and check boxes. Their captions wrap as the layout wrapped them.

#include "ui/win32/control_kinds.hpp"

namespace lattiro::ui::win32 {

ControlClass button_class() {
    return {L"BUTTON", WS_TABSTOP | BS_PUSHBUTTON | BS_MULTILINE};
}

// Not an automatic one: the tick follows the program's state.
void draw_as_default(HWND button, bool is_default) {
    // The style's low word is the button's type; BM_SETSTYLE redraws it.
    SendMessageW(button, BM_SETSTYLE, (is_default ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | BS_MULTILINE, TRUE);
}

ControlClass checkbox_class() {
    return {L"BUTTON", WS_TABSTOP | BS_CHECKBOX | BS_MULTILINE};
}

void update_checkbox(HostedControl& c, const ControlSpec& spec) {
    if ((spec.value != 0) != c.checked) {
        c.checked = spec.value != 0;
        SendMessageW(c.hwnd, BM_SETCHECK, c.checked ? BST_CHECKED : BST_UNCHECKED, 0);
    }
}

}  // namespace lattiro::ui::win32
