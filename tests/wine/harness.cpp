#include "tests/wine/harness.hpp"

#include <windows.h>

#include <thread>

#include "tests/support/text.hpp"
#include "tests/support/unix_command.hpp"

namespace lattiro::wine_test {

namespace {

using wine_support::wide;

std::wstring helper_path() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    folder.erase(folder.find_last_of(L"\\/") + 1);
    return folder + L"lattiro_wine_helper.exe";
}

std::optional<PROCESS_INFORMATION> start(std::wstring command_line) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &info)) {
        return std::nullopt;
    }
    CloseHandle(info.hThread);
    return info;
}

std::optional<int> wait_exit(HANDLE process, DWORD timeout_ms) {
    std::optional<int> status;
    if (WaitForSingleObject(process, timeout_ms) == WAIT_OBJECT_0) {
        DWORD code = 0;
        if (GetExitCodeProcess(process, &code)) status = static_cast<int>(code);
    } else {
        TerminateProcess(process, 99);
    }
    CloseHandle(process);
    return status;
}

LRESULT CALLBACK popup_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace

std::unique_ptr<Helper> Helper::window(const std::string& title, Rect raw, int min_width) {
    std::wstring command = L"\"" + helper_path() + L"\" window \"" + wide(title) + L"\" " +
                           std::to_wstring(raw.x) + L" " + std::to_wstring(raw.y) + L" " +
                           std::to_wstring(raw.w) + L" " + std::to_wstring(raw.h) + L" " +
                           std::to_wstring(min_width);
    const auto info = start(command);
    if (!info) return nullptr;
    HWND found = nullptr;
    const std::wstring wtitle = wide(title);
    eventually([&] {
        found = FindWindowW(L"LattiroHelper", wtitle.c_str());
        return found != nullptr && IsWindowVisible(found);
    });
    if (!found) {
        TerminateProcess(info->hProcess, 99);
        CloseHandle(info->hProcess);
        return nullptr;
    }
    return std::unique_ptr<Helper>(new Helper(reinterpret_cast<std::intptr_t>(info->hProcess),
                                              Window{reinterpret_cast<std::intptr_t>(found)}));
}

Helper::~Helper() {
    HANDLE process = reinterpret_cast<HANDLE>(process_);
    PostMessageW(reinterpret_cast<HWND>(window_.value), WM_CLOSE, 0, 0);
    if (WaitForSingleObject(process, 2000) != WAIT_OBJECT_0) TerminateProcess(process, 99);
    CloseHandle(process);
}

std::optional<int> run_helper(const std::string& arguments) {
    const auto info = start(L"\"" + helper_path() + L"\" " + wide(arguments));
    if (!info) return std::nullopt;
    return wait_exit(info->hProcess, 10000);
}

bool xdotool(const std::string& arguments) {
    return wine_support::run_unix("/usr/bin/xdotool " + arguments, 10s, pump);
}

Window create_popup(Rect area) {
    static const ATOM cls = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = popup_proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        wc.lpszClassName = L"LattiroTestPopup";
        return RegisterClassExW(&wc);
    }();
    HWND hwnd = CreateWindowExW(WS_EX_TOPMOST, reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(cls)),
                                L"popup", WS_POPUP | WS_VISIBLE, area.x, area.y, area.w, area.h, nullptr,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
    pump();
    return Window{reinterpret_cast<std::intptr_t>(hwnd)};
}

void show_layered(Window window) {
    SetLayeredWindowAttributes(reinterpret_cast<HWND>(window.value), 0, 255, LWA_ALPHA);
}

Window create_top_level(const std::string& title, Rect raw) {
    static const ATOM cls = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = popup_proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        wc.lpszClassName = L"LattiroTestWindow";
        return RegisterClassExW(&wc);
    }();
    HWND hwnd = CreateWindowExW(0, reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(cls)),
                                wide(title).c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, raw.x, raw.y, raw.w,
                                raw.h, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    pump();
    return Window{reinterpret_cast<std::intptr_t>(hwnd)};
}

void destroy_window(Window window) {
    DestroyWindow(reinterpret_cast<HWND>(window.value));
}

std::intptr_t send_message(Window window, std::uint32_t message, std::uintptr_t wparam,
                           std::intptr_t lparam) {
    return SendMessageW(reinterpret_cast<HWND>(window.value), message, wparam, lparam);
}

void pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

bool eventually(const std::function<bool()>& check, std::chrono::milliseconds timeout) {
    return wine_support::poll_until(check, timeout, pump);
}

void EventLog::push(const win::Event& event) {
    {
        std::lock_guard lock(mutex_);
        events_.push_back(event);
    }
    changed_.notify_all();
}

std::optional<win::Event> EventLog::wait_for(const std::function<bool(const win::Event&)>& match,
                                             std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        while (!events_.empty()) {
            const win::Event event = events_.front();
            events_.pop_front();
            if (match(event)) return event;
        }
        if (changed_.wait_until(lock, deadline) == std::cv_status::timeout && events_.empty())
            return std::nullopt;
    }
}

void EventLog::clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
}

bool EventLog::arrives(const std::function<bool(const win::Event&)>& match,
                       std::chrono::milliseconds within) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    std::unique_lock lock(mutex_);
    for (;;) {
        for (const win::Event& event : events_) {
            if (match(event)) return true;
        }
        if (changed_.wait_until(lock, deadline) == std::cv_status::timeout) {
            for (const win::Event& event : events_) {
                if (match(event)) return true;
            }
            return false;
        }
    }
}

}  // namespace lattiro::wine_test
