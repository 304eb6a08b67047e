#include "ui/win32/tray.hpp"

#include "ui/win32/icon.hpp"

#include <windows.h>
#include <shellapi.h>

#include <charconv>
#include <cstdio>
#include <cwchar>
#include <string>
#include <utility>

namespace lattiro::ui::win32 {

namespace {

constexpr wchar_t window_class[] = L"lattiro.tray";
constexpr UINT callback_message = WM_APP + 1;

std::wstring to_wide(std::string_view text) {
    if (text.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

std::string to_utf8(std::wstring_view text) {
    if (text.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// "what failed: the system's message (0x80070005)", the message left out when the system has none. A
// failure without a code is still one: 0x80070000.
tray::Error system_error(std::string_view what, DWORD code = GetLastError()) {
    const DWORD hresult = 0x80070000u | (code & 0xFFFFu);
    wchar_t* buffer = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring message = n && buffer ? std::wstring(buffer, n) : std::wstring();
    if (buffer) LocalFree(buffer);
    while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' ' ||
                                message.back() == L'.'))
        message.pop_back();
    char code_text[16];
    std::snprintf(code_text, sizeof code_text, "0x%08lx", static_cast<unsigned long>(hresult));
    std::string text(what);
    text += message.empty() ? std::string(" (") + code_text + ")" : ": " + to_utf8(message) + " (" + code_text + ")";
    return tray::Error{std::move(text)};
}

// Menu command numbers are the identifiers this facility gave out, as text.
std::optional<UINT_PTR> command_number(const tray::MenuId& id) {
    UINT_PTR value = 0;
    const char* end = id.value.data() + id.value.size();
    const auto [ptr, ec] = std::from_chars(id.value.data(), end, value);
    if (ec != std::errc() || ptr != end || value == 0) return std::nullopt;
    return value;
}

}  // namespace

struct TrayFacility::State {
    HWND window = nullptr;
    UINT taskbar_created = 0;
    std::vector<HMENU> menus;
    std::vector<HICON> icons;
    std::optional<NOTIFYICONDATAW> icon;  // what was added, for adding it again
    HMENU popup = nullptr;
    std::size_t adds = 0;
    std::deque<tray::MenuEvent> events;

    bool add_icon() {
        if (!icon || !Shell_NotifyIconW(NIM_ADD, &*icon)) return false;
        ++adds;
        return true;
    }

    void show_menu() {
        if (!popup) return;
        POINT at{};
        GetCursorPos(&at);
        // A popup menu closes on a click elsewhere only while its owner is in the foreground; the
        // posted message afterwards lets a second opening stay open.
        SetForegroundWindow(window);
        const UINT align = GetSystemMetrics(SM_MENUDROPALIGNMENT) ? TPM_RIGHTALIGN : TPM_LEFTALIGN;
        const UINT chosen = static_cast<UINT>(TrackPopupMenuEx(
            popup, align | TPM_BOTTOMALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY, at.x, at.y, window,
            nullptr));
        PostMessageW(window, WM_NULL, 0, 0);
        if (chosen != 0) events.push_back(tray::MenuEvent{tray::MenuId{std::to_string(chosen)}});
    }

    LRESULT on_message(UINT message, WPARAM wparam, LPARAM lparam) {
        if (message == callback_message) {
            const UINT mouse = LOWORD(lparam);
            if (mouse == WM_LBUTTONUP || mouse == WM_RBUTTONUP) show_menu();
            return 0;
        }
        if (taskbar_created != 0 && message == taskbar_created) {
            // The shell restarted and forgot every icon.
            add_icon();
            return 0;
        }
        if (message == WM_COMMAND && HIWORD(wparam) == 0 && lparam == 0) {
            events.push_back(tray::MenuEvent{tray::MenuId{std::to_string(LOWORD(wparam))}});
            return 0;
        }
        return DefWindowProcW(window, message, wparam, lparam);
    }

    static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
        if (message == WM_NCCREATE) {
            auto* created = reinterpret_cast<CREATESTRUCTW*>(lparam);
            auto* self = static_cast<State*>(created->lpCreateParams);
            self->window = hwnd;
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        }
        auto* self = reinterpret_cast<State*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (!self) return DefWindowProcW(hwnd, message, wparam, lparam);
        return self->on_message(message, wparam, lparam);
    }

    std::optional<tray::Error> create_window() {
        if (window) return std::nullopt;
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &State::procedure;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = window_class;
        if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
            return system_error("could not register the tray window class");
        // Top-level, not message-only: "TaskbarCreated" is broadcast to top-level windows only.
        if (!CreateWindowExW(WS_EX_TOOLWINDOW, window_class, L"lattiro tray", WS_POPUP, 0, 0, 0, 0, nullptr,
                             nullptr, wc.hInstance, this))
            return system_error("could not create the tray window");
        taskbar_created = RegisterWindowMessageW(L"TaskbarCreated");
        // An elevated process would otherwise never hear from a restarted, unelevated shell.
        if (taskbar_created != 0) ChangeWindowMessageFilterEx(window, taskbar_created, MSGFLT_ALLOW, nullptr);
        return std::nullopt;
    }
};

TrayFacility::TrayFacility() : state_(std::make_unique<State>()) {}

TrayFacility::~TrayFacility() {
    if (state_->icon && state_->window) Shell_NotifyIconW(NIM_DELETE, &*state_->icon);
    if (state_->window) DestroyWindow(state_->window);
    for (HMENU menu : state_->menus) DestroyMenu(menu);
    for (HICON icon : state_->icons) DestroyIcon(icon);
}

tray::Menu TrayFacility::create_menu() {
    HMENU menu = CreatePopupMenu();
    if (menu) state_->menus.push_back(menu);
    return tray::Menu{reinterpret_cast<std::uintptr_t>(menu), {}};
}

std::optional<tray::Error> TrayFacility::append_items(tray::Menu& menu, std::span<const tray::MenuEntry> entries) {
    auto* handle = reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(menu.handle));
    if (!handle) return tray::Error{"the menu could not be created"};
    const int before = GetMenuItemCount(handle);
    if (before < 0) return system_error("could not read the menu");
    for (const tray::MenuEntry& entry : entries) {
        const tray::MenuId& id = std::visit([](const auto& e) -> const tray::MenuId& { return e.id; }, entry);
        const std::optional<UINT_PTR> number = command_number(id);
        BOOL appended = FALSE;
        if (const auto* item = std::get_if<tray::MenuItem>(&entry)) {
            std::wstring text = to_wide(item->text);
            if (item->accelerator) text += L"\t" + to_wide(item->accelerator->text);
            const UINT flags = MF_STRING | (item->enabled ? MF_ENABLED : MF_GRAYED);
            if (number) appended = AppendMenuW(handle, flags, *number, text.c_str());
        } else if (number) {
            appended = AppendMenuW(handle, MF_SEPARATOR, *number, nullptr);
        }
        if (!appended) {
            tray::Error error = number ? system_error("could not append to the menu")
                                       : tray::Error{"menu entry " + id.value + " has no identifier of this menu"};
            // All or nothing: take back what this call appended.
            while (GetMenuItemCount(handle) > before) DeleteMenu(handle, static_cast<UINT>(before), MF_BYPOSITION);
            return error;
        }
    }
    menu.entries.insert(menu.entries.end(), entries.begin(), entries.end());
    return std::nullopt;
}

std::optional<tray::Icon> TrayFacility::icon_from_rgba(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                                       std::uint32_t height) {
    if (!tray::rgba_fits(rgba, width, height) || width > 0x7FFF || height > 0x7FFF) return std::nullopt;

    // Icons take straight alpha in BGRA order.
    std::vector<std::uint8_t> bgra(rgba.size());
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        bgra[i + 0] = rgba[i + 2];
        bgra[i + 1] = rgba[i + 1];
        bgra[i + 2] = rgba[i + 0];
        bgra[i + 3] = rgba[i + 3];
    }
    HICON icon = icon_from_bgra(bgra, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height));
    if (!icon) return std::nullopt;
    state_->icons.push_back(icon);
    return tray::Icon{reinterpret_cast<std::uintptr_t>(icon), width, height};
}

std::optional<tray::Error> TrayFacility::build(const tray::IconBuilder& builder) {
    if (state_->icon) return tray::Error{"the notification-area icon already exists"};
    if (auto error = state_->create_window()) return error;

    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = state_->window;
    data.uID = icon_uid;
    data.uFlags = NIF_MESSAGE | NIF_TIP | (builder.icon ? NIF_ICON : 0u);
    data.uCallbackMessage = callback_message;
    if (builder.icon) data.hIcon = reinterpret_cast<HICON>(static_cast<std::uintptr_t>(builder.icon->handle));
    const std::wstring tip = to_wide(builder.tooltip);
    // The tooltip holds 127 characters and its NUL.
    std::wcsncpy(data.szTip, tip.c_str(), std::size(data.szTip) - 1);

    state_->icon = data;
    state_->popup = builder.menu ? reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(builder.menu->handle))
                                 : nullptr;
    if (!state_->add_icon()) {
        tray::Error error = system_error("could not add the notification-area icon");
        state_->icon.reset();
        state_->popup = nullptr;
        return error;
    }
    return std::nullopt;
}

std::optional<tray::MenuEvent> TrayFacility::try_next_event() {
    if (state_->events.empty()) return std::nullopt;
    tray::MenuEvent event = std::move(state_->events.front());
    state_->events.pop_front();
    return event;
}

std::intptr_t TrayFacility::window() const {
    return reinterpret_cast<std::intptr_t>(state_->window);
}

std::size_t TrayFacility::adds() const {
    return state_->adds;
}

}  // namespace lattiro::ui::win32
