#include "ui/win32/tray.hpp"

#include "ui/win32/icon.hpp"
#include "ui/win32/scene.hpp"
#include "ui/win32/system_error.hpp"

#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cwchar>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace lattiro::ui::win32 {

namespace {

constexpr wchar_t window_class[] = L"lattiro.tray";
constexpr UINT callback_message = WM_APP + 1;
// Sent by the thread that ends the process: delete the icon for good.
constexpr UINT remove_message = WM_APP + 2;
// Posted by a thread that told a balloon: take the told balloons.
constexpr UINT balloon_message = WM_APP + 3;
constexpr UINT_PTR retry_timer_id = 1;

static_assert(tray::notification::context_menu == WM_CONTEXTMENU);
static_assert(tray::notification::left_button_up == WM_LBUTTONUP);
static_assert(tray::notification::right_button_up == WM_RBUTTONUP);
static_assert(tray::notification::select == NIN_SELECT);
static_assert(tray::notification::key_select == NIN_KEYSELECT);
static_assert(tray::icon_flag::message == NIF_MESSAGE && tray::icon_flag::icon == NIF_ICON &&
              tray::icon_flag::tip == NIF_TIP && tray::icon_flag::info == NIF_INFO &&
              tray::icon_flag::show_tip == NIF_SHOWTIP);
static_assert(tray::balloon_title_units == std::size(NOTIFYICONDATAW{}.szInfoTitle) &&
              tray::balloon_text_units == std::size(NOTIFYICONDATAW{}.szInfo));

// Copies as much of the text as the field holds, with its NUL.
template <std::size_t N>
void copy_field(wchar_t (&field)[N], const std::string& utf8) {
    const std::wstring text = to_wide(utf8);
    std::wcsncpy(field, text.c_str(), N - 1);
    field[N - 1] = L'\0';
}

// "what failed: the system's message (0x80070005)", the message left out when the system has none. A
// failure without a code is still one: 0x80070000.
tray::Error tray_error(const Error& error) {
    std::string message = error.message;
    while (!message.empty() && message.back() == '.')
        message.pop_back();
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lx",
                  static_cast<unsigned long>(0x80070000u | (error.code & 0xFFFFu)));
    return tray::Error{error.what + (message.empty() ? "" : ": " + message) + " (" + code + ")"};
}

// Menu command numbers are the identifiers this facility gave out, as text.
std::optional<UINT_PTR> command_number(const tray::MenuId& id) {
    UINT_PTR value = 0;
    const char* end = id.value.data() + id.value.size();
    const auto [ptr, ec] = std::from_chars(id.value.data(), end, value);
    if (ec != std::errc() || ptr != end || value == 0) return std::nullopt;
    return value;
}

// The taskbar's DPI: that of the monitor it is on, or the system's where there is no taskbar.
UINT taskbar_dpi() {
    if (HWND taskbar = FindWindowW(L"Shell_TrayWnd", nullptr)) {
        if (const UINT dpi = GetDpiForWindow(taskbar); dpi != 0) return dpi;
    }
    return GetDpiForSystem();
}

// The side of a small icon at `dpi`, which is what the notification area shows.
int small_icon_side(UINT dpi) {
    const int side = GetSystemMetricsForDpi(SM_CXSMICON, dpi);
    return side > 0 ? side : 16;
}

}  // namespace

// Balloons on their way from other threads to the tray thread; the window is set once it exists.
struct BalloonInbox {
    std::mutex mutex;
    std::deque<tray::Balloon> balloons;
    HWND window = nullptr;
    bool posted = false;  // a wake-up is on its way
};

struct TrayFacility::State final : tray::Shell {
    explicit State(std::function<std::uint32_t()> dpi_source) : dpi(std::move(dpi_source)) {
        if (!dpi) dpi = [] { return static_cast<std::uint32_t>(taskbar_dpi()); };
    }

    std::function<std::uint32_t()> dpi;
    HWND window = nullptr;
    std::shared_ptr<BalloonInbox> inbox = std::make_shared<BalloonInbox>();
    UINT taskbar_created = 0;
    std::vector<HMENU> menus;
    // The pixels of each icon handed out, kept to make the icon again at a new taskbar's size.
    struct Source {
        std::vector<std::uint8_t> rgba;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        HICON icon = nullptr;
        int side = 0;
    };
    std::vector<Source> sources;  // an icon's handle is its index + 1
    std::optional<std::size_t> shown_source;
    HICON retired = nullptr;              // replaced, but the shell may use it until it has the new one
    std::optional<NOTIFYICONDATAW> data;  // what is added, for adding it again
    HMENU popup = nullptr;
    std::size_t adds = 0;
    bool in_menu = false;
    bool timer = false;
    tray::IconKeeper keeper;
    std::deque<tray::MenuEvent> events;

    ~State() override {
        for (const Source& source : sources)
            if (source.icon) DestroyIcon(source.icon);
        drop_retired();
    }

    void drop_retired() {
        if (retired) DestroyIcon(std::exchange(retired, nullptr));
    }

    NOTIFYICONDATAW identity() const {
        NOTIFYICONDATAW id{};
        id.cbSize = sizeof id;
        id.hWnd = window;
        id.uID = icon_uid;
        return id;
    }

    // -- tray::Shell --
    std::optional<tray::Error> add() override {
        if (!data) return tray::Error{"the icon has not been built"};
        if (!Shell_NotifyIconW(NIM_ADD, &*data))
            return tray_error(last_error("could not add the notification-area icon"));
        ++adds;
        return std::nullopt;
    }
    bool modify() override { return data && Shell_NotifyIconW(NIM_MODIFY, &*data); }
    bool set_version() override {
        NOTIFYICONDATAW version = identity();
        version.uVersion = NOTIFYICON_VERSION_4;
        return Shell_NotifyIconW(NIM_SETVERSION, &version);
    }
    bool remove() override {
        NOTIFYICONDATAW id = identity();
        return Shell_NotifyIconW(NIM_DELETE, &id);
    }
    bool refit_icon() override {
        if (!data || !shown_source) return false;
        Source& source = sources[*shown_source];
        HICON replaced = fit(source);
        if (!replaced) return false;
        data->hIcon = source.icon;
        drop_retired();
        retired = replaced;
        return true;
    }
    bool balloon(const tray::Balloon& balloon) override {
        if (!data) return false;
        // The icon's own data goes too, so that the tooltip keeps NIF_SHOWTIP; `data` itself stays without
        // the balloon, so that a later add shows none.
        NOTIFYICONDATAW info = *data;
        info.uFlags |= NIF_INFO;
        copy_field(info.szInfoTitle, balloon.title);
        copy_field(info.szInfo, balloon.text);
        // No NIF_REALTIME: a balloon the shell cannot show now (a full-screen program) waits there. Quiet
        // time drops a balloon for good, which a failure the user must hear of cannot afford.
        info.dwInfoFlags = balloon.icon == tray::BalloonIcon::Warning ? NIIF_WARNING
                                                                      : NIIF_INFO | NIIF_RESPECT_QUIET_TIME;
        return Shell_NotifyIconW(NIM_MODIFY, &info);
    }
    void take_balloons() {
        std::deque<tray::Balloon> told;
        {
            std::lock_guard lock(inbox->mutex);
            told.swap(inbox->balloons);
            inbox->posted = false;
        }
        for (tray::Balloon& balloon : told)
            keeper.tell(*this, std::move(balloon));
    }
    void retry_timer(bool running) override {
        if (running) {
            timer = SetTimer(window, retry_timer_id,
                             static_cast<UINT>(tray::IconKeeper::retry_interval.count()), nullptr) != 0;
        } else {
            KillTimer(window, retry_timer_id);
            timer = false;
        }
    }

    // Makes the icon of `source` at the small-icon size of the taskbar's DPI when that size changed. Gives
    // the icon it replaced, which the shell may still use until it has the new one.
    HICON fit(Source& source) const {
        const int side = small_icon_side(dpi());
        if (source.icon && source.side == side) return nullptr;
        const auto s = static_cast<std::uint32_t>(side);
        HICON icon = icon_from_bgra(icon_bgra(source.rgba, source.width, source.height, s), side, side);
        if (!icon) return nullptr;
        HICON replaced = source.icon;
        source.icon = icon;
        source.side = side;
        return replaced;
    }

    void show_menu(POINT at) {
        // A notification that arrives while the menu runs its loop opens no second menu.
        if (!popup || in_menu) return;
        in_menu = true;
        // A popup menu closes on a click elsewhere only while its owner is in the foreground; the
        // posted message afterwards lets a second opening stay open.
        SetForegroundWindow(window);
        const UINT align = GetSystemMetrics(SM_MENUDROPALIGNMENT) ? TPM_RIGHTALIGN : TPM_LEFTALIGN;
        const UINT chosen = static_cast<UINT>(
            TrackPopupMenuEx(popup, align | TPM_BOTTOMALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY,
                             at.x, at.y, window, nullptr));
        const bool in_front = GetForegroundWindow() == window;
        PostMessageW(window, WM_NULL, 0, 0);
        in_menu = false;
        if (chosen != 0) events.push_back(tray::MenuEvent{tray::MenuId{std::to_string(chosen)}});
        if (tray::returns_focus(chosen != 0, in_front) && keeper.status().state == tray::IconState::Shown) {
            NOTIFYICONDATAW id = identity();
            Shell_NotifyIconW(NIM_SETFOCUS, &id);
        }
    }

    LRESULT on_message(UINT message, WPARAM wparam, LPARAM lparam) {
        if (message == callback_message) {
            POINT cursor{};
            GetCursorPos(&cursor);
            if (const auto at = tray::menu_point(keeper.status().version_4, LOWORD(lparam), wparam,
                                                 tray::ScreenPoint{cursor.x, cursor.y}))
                show_menu(POINT{at->x, at->y});
            return 0;
        }
        if (taskbar_created != 0 && message == taskbar_created) {
            // The shell restarted and forgot every icon.
            keeper.taskbar_created(*this);
            drop_retired();
            return 0;
        }
        switch (message) {
            case WM_DPICHANGED:
            case WM_DISPLAYCHANGE:
            case WM_SETTINGCHANGE:
                keeper.scale_changed(*this);
                drop_retired();
                if (message == WM_DPICHANGED) return 0;
                break;
            case WM_TIMER:
                if (wparam != retry_timer_id) break;
                keeper.retry(*this);
                return 0;
            case remove_message:
                keeper.remove(*this);
                return 1;
            case balloon_message:
                take_balloons();
                return 0;
            case WM_QUERYENDSESSION:
                return TRUE;
            case WM_ENDSESSION:
                // The process may be ended at any time after this returns.
                if (wparam) keeper.remove(*this);
                return 0;
            case WM_COMMAND:
                if (HIWORD(wparam) != 0 || lparam != 0) break;
                events.push_back(tray::MenuEvent{tray::MenuId{std::to_string(LOWORD(wparam))}});
                return 0;
            default:
                break;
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
            return tray_error(last_error("could not register the tray window class"));
        // Top-level, not message-only: "TaskbarCreated" and the end of the session reach top-level
        // windows only.
        if (!CreateWindowExW(WS_EX_TOOLWINDOW, window_class, L"lattiro tray", WS_POPUP, 0, 0, 0, 0, nullptr,
                             nullptr, wc.hInstance, this))
            return tray_error(last_error("could not create the tray window"));
        {
            std::lock_guard lock(inbox->mutex);
            inbox->window = window;
        }
        taskbar_created = RegisterWindowMessageW(L"TaskbarCreated");
        // An elevated process would otherwise never hear from a restarted, unelevated shell.
        if (taskbar_created != 0) ChangeWindowMessageFilterEx(window, taskbar_created, MSGFLT_ALLOW, nullptr);
        return std::nullopt;
    }
};

TrayFacility::TrayFacility(std::function<std::uint32_t()> taskbar_dpi)
    : state_(std::make_unique<State>(std::move(taskbar_dpi))) {}

TrayFacility::~TrayFacility() {
    if (state_->window) {
        state_->keeper.remove(*state_);
        DestroyWindow(state_->window);
    }
    for (HMENU menu : state_->menus)
        DestroyMenu(menu);
}

tray::Menu TrayFacility::create_menu() {
    HMENU menu = CreatePopupMenu();
    if (menu) state_->menus.push_back(menu);
    return tray::Menu{reinterpret_cast<std::uintptr_t>(menu), {}};
}

std::optional<tray::Error> TrayFacility::append_items(tray::Menu& menu,
                                                      std::span<const tray::MenuEntry> entries) {
    auto* handle = reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(menu.handle));
    if (!handle) return tray::Error{"the menu could not be created"};
    const int before = GetMenuItemCount(handle);
    if (before < 0) return tray_error(last_error("could not read the menu"));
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
            tray::Error error =
                number ? tray_error(last_error("could not append to the menu"))
                       : tray::Error{"menu entry " + id.value + " has no identifier of this menu"};
            // All or nothing: take back what this call appended.
            while (GetMenuItemCount(handle) > before)
                DeleteMenu(handle, static_cast<UINT>(before), MF_BYPOSITION);
            return error;
        }
    }
    menu.entries.insert(menu.entries.end(), entries.begin(), entries.end());
    return std::nullopt;
}

std::optional<tray::Icon> TrayFacility::icon_from_rgba(std::span<const std::uint8_t> rgba,
                                                       std::uint32_t width, std::uint32_t height) {
    if (!tray::rgba_fits(rgba, width, height) || width > 0x7FFF || height > 0x7FFF) return std::nullopt;
    State::Source source{{rgba.begin(), rgba.end()}, width, height, nullptr, 0};
    state_->fit(source);
    if (!source.icon) return std::nullopt;
    state_->sources.push_back(std::move(source));
    return tray::Icon{state_->sources.size(), width, height};
}

std::optional<tray::Error> TrayFacility::build(const tray::IconBuilder& builder) {
    if (state_->data) return tray::Error{"the notification-area icon already exists"};
    std::optional<std::size_t> source;
    if (builder.icon) {
        if (builder.icon->handle == 0 || builder.icon->handle > state_->sources.size())
            return tray::Error{"not an icon of this facility"};
        source = static_cast<std::size_t>(builder.icon->handle - 1);
    }
    if (auto error = state_->create_window()) return error;

    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = state_->window;
    data.uID = icon_uid;
    // NIF_SHOWTIP among them: a version-4 icon shows the tooltip only then.
    data.uFlags = tray::icon_flags(source.has_value());
    data.uCallbackMessage = callback_message;
    if (source) data.hIcon = state_->sources[*source].icon;
    // The tooltip holds 127 characters and its NUL.
    copy_field(data.szTip, builder.tooltip);

    state_->data = data;
    state_->shown_source = source;
    state_->popup =
        builder.menu ? reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(builder.menu->handle)) : nullptr;
    // A refused add keeps everything: the keeper tries again.
    state_->keeper.show(*state_);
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

tray::IconStatus TrayFacility::icon_status() const {
    return state_->keeper.status();
}

std::function<bool(std::chrono::milliseconds)> TrayFacility::icon_remover() {
    HWND window = state_->window;
    return [window](std::chrono::milliseconds wait) {
        if (!window) return false;
        DWORD_PTR answer = 0;
        const auto timeout = static_cast<UINT>(std::clamp<std::int64_t>(wait.count(), 0, 60'000));
        // A hung tray thread gives no answer at once rather than after the whole wait.
        return SendMessageTimeoutW(window, remove_message, 0, 0, SMTO_ABORTIFHUNG, timeout, &answer) != 0 &&
               answer == 1;
    };
}

std::function<void(tray::Balloon)> TrayFacility::balloon_teller() {
    std::shared_ptr<BalloonInbox> inbox = state_->inbox;
    return [inbox](tray::Balloon balloon) {
        std::lock_guard lock(inbox->mutex);
        if (!inbox->window) return;
        inbox->balloons.push_back(std::move(balloon));
        // One wake-up for a burst; after a failed post the next balloon tries again.
        if (!inbox->posted) inbox->posted = PostMessageW(inbox->window, balloon_message, 0, 0) != 0;
    };
}

std::intptr_t TrayFacility::icon() const {
    return state_->data ? reinterpret_cast<std::intptr_t>(state_->data->hIcon) : 0;
}

bool TrayFacility::retrying() const {
    return state_->timer;
}

}  // namespace lattiro::ui::win32
