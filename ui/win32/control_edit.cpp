// The control host's inputs: single-line EDIT controls whose padding is a band of their frame, so that
// the text line sits in the middle of the box.

#include "ui/win32/control_kinds.hpp"
#include "ui/win32/control_paint.hpp"
#include "ui/win32/system_error.hpp"

#include <commctrl.h>

namespace lattiro::ui::win32 {

ControlClass edit_class() {
    return {L"EDIT", WS_TABSTOP | ES_AUTOHSCROLL | ES_LEFT, WS_EX_CLIENTEDGE};
}

void update_edit(HostedControl& c, const ControlSpec& spec, float scale) {
    if (spec.text != c.text) {
        // The program changed the text: keep the selection where it can stay.
        DWORD from = 0, to = 0;
        SendMessageW(c.hwnd, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
        const std::wstring w = to_wide(spec.text);
        SetWindowTextW(c.hwnd, w.c_str());
        const auto n = static_cast<DWORD>(w.size());
        SendMessageW(c.hwnd, EM_SETSEL, std::min(from, n), std::min(to, n));
        c.text = spec.text;
    }
    if (spec.placeholder != c.placeholder) {
        const std::wstring w = to_wide(spec.placeholder);
        c.own_cue = !SendMessageW(c.hwnd, EM_SETCUEBANNER, FALSE, reinterpret_cast<LPARAM>(w.c_str())) &&
                    !spec.placeholder.empty();
        c.placeholder = spec.placeholder;
        InvalidateRect(c.hwnd, nullptr, TRUE);
    }
    if (spec.padding != c.padding) {
        // The client edge already takes two pixels of the padding.
        const int left = std::max(0, static_cast<int>(std::lround(spec.padding.left * scale)) - 2);
        const int right = std::max(0, static_cast<int>(std::lround(spec.padding.right * scale)) - 2);
        SendMessageW(c.hwnd, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(left, right));
        c.padding = spec.padding;
    }
    if (spec.enabled != c.enabled) {
        // An input without a message is read-only, not greyed out.
        SendMessageW(c.hwnd, EM_SETREADONLY, !spec.enabled, 0);
        c.enabled = spec.enabled;
    }
}

std::string edit_text(HWND edit) {
    const int n = GetWindowTextLengthW(edit);
    std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
    const int got = GetWindowTextW(edit, text.data(), n + 1);
    text.resize(static_cast<std::size_t>(std::max(0, got)));
    return to_utf8(text);
}

std::optional<LRESULT> edit_message(const HostedControl& c, HFONT font, HWND hwnd, UINT msg, WPARAM wparam,
                                    LPARAM lparam) {
    switch (msg) {
        case WM_PAINT:
            if (c.own_cue) {
                const LRESULT r = DefSubclassProc(hwnd, msg, wparam, lparam);
                paint_cue(hwnd, font, c.placeholder);
                return r;
            }
            break;
        case WM_KILLFOCUS:
            if (c.own_cue) InvalidateRect(hwnd, nullptr, TRUE);
            break;
        // A single-line edit draws its line at the top of its client area: the padding above and below
        // becomes a band of the frame, so the line sits in the middle of the box.
        case WM_NCCALCSIZE:
            if (c.line_px > 0) {
                const LRESULT r = DefSubclassProc(hwnd, msg, wparam, lparam);
                RECT* rc = wparam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lparam)->rgrc[0]
                                  : reinterpret_cast<RECT*>(lparam);
                const int free = (rc->bottom - rc->top) - c.line_px;
                if (free > 1) {
                    rc->top += free / 2;
                    rc->bottom -= free - free / 2;
                }
                return r;
            }
            break;
        case WM_NCPAINT: {
            const LRESULT r = DefSubclassProc(hwnd, msg, wparam, lparam);
            paint_edit_bands(hwnd, c.enabled);
            return r;
        }
        case WM_NCHITTEST:
            // The bands are part of the field for the pointer, too.
            return HTCLIENT;
        default:
            break;
    }
    return std::nullopt;
}

}  // namespace lattiro::ui::win32
