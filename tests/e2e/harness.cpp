#include "tests/e2e/harness.hpp"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include <fmt/format.h>

#include "tests/support/taskbar.hpp"
#include "tests/support/unix_command.hpp"

namespace lattiro::e2e {

namespace {

std::wstring module_folder() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    folder.erase(folder.find_last_of(L"\\/"));
    return folder;
}

std::wstring quoted(const std::wstring& argument) {
    return L"\"" + argument + L"\"";
}

void remove_tree(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring path = folder + L"\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                remove_tree(path);
            } else {
                DeleteFileW(path.c_str());
            }
        } while (FindNextFileW(find, &found));
        FindClose(find);
    }
    RemoveDirectoryW(folder.c_str());
}

bool run_unix(const std::string& command) {
    return wine_support::run_unix(command, 20s);
}

}  // namespace

// ---- Folder ----

Folder::Folder(const std::string& name, const std::optional<std::string>& config, const std::string& exe_name)
    : path_(module_folder() + L"\\runs\\" + wide(name)), exe_name_(wide(exe_name)) {
    CreateDirectoryW((module_folder() + L"\\runs").c_str(), nullptr);
    remove_tree(path_);
    CreateDirectoryW(path_.c_str(), nullptr);
    CopyFileW(wine_support::windows_path(LATTIRO_EXE).c_str(), exe().c_str(), FALSE);
    write(L"lattiro.portable", "");
    if (config) write(L"config.toml", *config);
}

std::string Folder::read(std::wstring_view name) const {
    // Opened with every sharing mode, as lattiro opens its log.
    HANDLE handle =
        CreateFileW(file(name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return {};
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(handle, buffer, sizeof buffer, &got, nullptr) && got > 0)
        text.append(buffer, got);
    CloseHandle(handle);
    return text;
}

void Folder::write(std::wstring_view name, std::string_view text) const {
    std::ofstream out(std::filesystem::path(file(name)), std::ios::binary | std::ios::trunc);
    out << text;
}

bool Folder::exists(std::wstring_view name) const {
    return GetFileAttributesW(file(name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::wstring Folder::copy_demo(std::wstring_view exe_name) const {
    const std::wstring target = file(exe_name);
    CopyFileW((module_folder() + L"\\lattiro_e2e_demo.exe").c_str(), target.c_str(), FALSE);
    return target;
}

// ---- Process ----

std::unique_ptr<Process> Process::start(const std::wstring& exe, const std::vector<std::wstring>& arguments,
                                        const std::wstring& output, const std::wstring& directory) {
    std::wstring line = quoted(exe);
    for (const std::wstring& a : arguments)
        line += L" " + quoted(a);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    HANDLE out = INVALID_HANDLE_VALUE;
    if (!output.empty()) {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        out =
            CreateFileW(output.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (out == INVALID_HANDLE_VALUE) return nullptr;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = nullptr;
        startup.hStdOutput = out;
        startup.hStdError = out;
    }
    PROCESS_INFORMATION info{};
    const BOOL started =
        CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, out != INVALID_HANDLE_VALUE, 0, nullptr,
                       directory.empty() ? nullptr : directory.c_str(), &startup, &info);
    if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
    if (!started) return nullptr;
    CloseHandle(info.hThread);
    return std::unique_ptr<Process>(new Process(info.hProcess));
}

Process::~Process() {
    if (running()) {
        TerminateProcess(handle_, 99);
        WaitForSingleObject(handle_, 5000);
    }
    CloseHandle(handle_);
}

bool Process::running() const {
    return WaitForSingleObject(handle_, 0) == WAIT_TIMEOUT;
}

std::optional<int> Process::wait(std::chrono::milliseconds timeout) {
    if (WaitForSingleObject(handle_, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0)
        return std::nullopt;
    DWORD code = 0;
    if (!GetExitCodeProcess(handle_, &code)) return std::nullopt;
    return static_cast<int>(code);
}

// ---- Lattiro ----

std::unique_ptr<Lattiro> Lattiro::start(const Folder& folder, const std::vector<std::wstring>& arguments,
                                        bool wait_ready) {
    static int runs = 0;
    const std::wstring stderr_name = L"stderr-" + std::to_wstring(++runs) + L".txt";
    // Debug records at least: a drag waits for the debug line of its start, and a failing test shows what
    // lattiro saw. A caller's "trace" is kept.
    wchar_t level[16] = {};
    const DWORD length = GetEnvironmentVariableW(L"LATTIRO_LOG", level, 16);
    if (length == 0 || length >= 16 || std::wstring_view(level) != L"trace")
        SetEnvironmentVariableW(L"LATTIRO_LOG", L"debug");
    const std::size_t log_before = folder.read(L"lattiro.log").size();
    auto process = Process::start(folder.exe(), arguments, folder.file(stderr_name), folder.path());
    if (!process) return nullptr;
    std::unique_ptr<Lattiro> lattiro(new Lattiro(folder, stderr_name, std::move(process)));
    if (!wait_ready) return lattiro;
    // A run the previous test terminated may still hold the mutex for a moment.
    for (int attempt = 0; attempt < 10 && lattiro->process_->wait(1500ms) == 0 &&
                          lattiro->standard_error().find("already running") != std::string::npos;
         ++attempt) {
        lattiro->process_ = Process::start(folder.exe(), arguments, folder.file(stderr_name), folder.path());
        if (!lattiro->process_) return nullptr;
    }

    if (!lattiro->wait_for_log("overlay for MonitorId(0) ready over ", 20s, log_before)) return nullptr;
    // The tray icon brings up Wine's taskbar, which shrinks the work area: wait until lattiro has seen
    // the work area the test sees.
    const std::regex ready(
        R"(overlay for MonitorId\(0\) ready over Rect \{ x: (-?\d+), y: (-?\d+), w: (\d+), h: (\d+) \})");
    std::smatch m;
    const std::string log = lattiro->log().substr(log_before);
    if (!std::regex_search(log, m, ready)) return nullptr;
    const Rect seen{std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4])};
    lattiro->settle_work_area(seen, log_before);
    return lattiro;
}

void Lattiro::settle_work_area(const Rect& before, std::size_t log_from) const {
    using clock = std::chrono::steady_clock;
    Rect now = work_area();
    auto since = clock::now();
    const auto deadline = since + 12s;
    while (clock::now() < deadline && clock::now() - since < 2500ms) {
        std::this_thread::sleep_for(100ms);
        if (const Rect r = work_area(); r != now) {
            now = r;
            since = clock::now();
        }
    }
    // Best effort: a test that depends on the geometry fails on it with the frames to show.
    if (now != before) wait_for_log("display configuration changed", 8s, log_from);
}

bool Lattiro::begin_title_drag(Window window, Point grab) const {
    const std::size_t log_from = log().size();
    const Rect f = frame(window);
    const int x = f.x + grab.x;
    const int y = f.y + grab.y;
    return xdotool(move_to({x, y}) + " mousedown 1") && xdotool(move_to({x + 20, y + 15})) &&
           xdotool(move_to({x + 40, y + 30})) &&
           wait_for_log(fmt::format("DragStart({})", window), 10s, log_from);
}

bool Lattiro::wait_for_log(std::string_view text, std::chrono::milliseconds timeout, std::size_t from) const {
    return eventually(
        [&] {
            const std::string all = log();
            return all.size() > from && all.find(text, from) != std::string::npos;
        },
        timeout);
}

// ---- Demo ----

std::unique_ptr<Demo> Demo::start(const std::vector<Spec>& specs, const std::wstring& exe) {
    std::vector<std::wstring> arguments;
    for (const Spec& s : specs) {
        arguments.push_back(wide(s.title));
        for (int v : {s.frame.x, s.frame.y, s.frame.w, s.frame.h})
            arguments.push_back(std::to_wstring(v));
    }
    auto process = Process::start(exe.empty() ? module_folder() + L"\\lattiro_e2e_demo.exe" : exe, arguments);
    if (!process) return nullptr;
    std::vector<Window> windows;
    for (const Spec& s : specs) {
        HWND hwnd = nullptr;
        const std::wstring title = wide(s.title);
        if (!eventually([&] { return (hwnd = FindWindowW(L"LattiroDemo", title.c_str())) != nullptr; }, 10s))
            return nullptr;
        windows.push_back(Window{reinterpret_cast<std::intptr_t>(hwnd)});
    }
    return std::unique_ptr<Demo>(new Demo(std::move(process), std::move(windows)));
}

// ---- the desktop ----

Rect frame(Window window) {
    RECT r{};
    GetWindowRect(reinterpret_cast<HWND>(window.value), &r);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

std::string title(Window window) {
    wchar_t text[256] = {};
    GetWindowTextW(reinterpret_cast<HWND>(window.value), text, 256);
    return narrow(text);
}

bool is_zoomed(Window window) {
    return IsZoomed(reinterpret_cast<HWND>(window.value)) != FALSE;
}

Window foreground() {
    return Window{reinterpret_cast<std::intptr_t>(GetForegroundWindow())};
}

Point cursor() {
    POINT p{};
    GetCursorPos(&p);
    return {p.x, p.y};
}

Rect work_area() {
    RECT r{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

std::vector<Window> top_level_windows() {
    std::vector<Window> windows;
    for (HWND h = GetTopWindow(nullptr); h; h = GetWindow(h, GW_HWNDNEXT)) {
        if (IsWindowVisible(h)) windows.push_back(Window{reinterpret_cast<std::intptr_t>(h)});
    }
    return windows;
}

std::uint32_t ex_style(Window window) {
    return static_cast<std::uint32_t>(GetWindowLongPtrW(reinterpret_cast<HWND>(window.value), GWL_EXSTYLE));
}

bool xdotool(const std::string& arguments) {
    return run_unix("/usr/bin/xdotool " + arguments);
}

std::string move_to(Point p) {
    return "mousemove " + std::to_string(p.x) + " " + std::to_string(p.y);
}

Point centre(const Rect& r) {
    return {r.x + r.w / 2, r.y + r.h / 2};
}

bool eventually(const std::function<bool()>& check, std::chrono::milliseconds timeout) {
    return wine_support::poll_until(check, timeout);
}

namespace {

// Wine shows its taskbar a while after the first icon was added, later still on a loaded machine.
bool click_tray_icon() {
    std::optional<POINT> at;
    if (!eventually([&] { return (at = wine_support::find_tray_icon()).has_value(); }, 10s)) return false;
    return xdotool(move_to({at->x, at->y})) && xdotool("click 1");
}

}  // namespace

// Opens the icon's menu and chooses the item with this text.
::testing::AssertionResult choose_from_tray(const std::wstring& text) {
    if (!click_tray_icon()) return ::testing::AssertionFailure() << "no notification-area icon to click";
    HWND menu_window = nullptr;
    if (!eventually([&] {
            menu_window = FindWindowW(L"#32768", nullptr);
            return menu_window && IsWindowVisible(menu_window);
        }))
        return ::testing::AssertionFailure() << "no popup menu";
    const auto menu = reinterpret_cast<HMENU>(SendMessageW(menu_window, 0x01E1 /* MN_GETHMENU */, 0, 0));
    std::vector<std::wstring> items;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        wchar_t item[64] = {};
        GetMenuStringW(menu, static_cast<UINT>(i), item, 64, MF_BYPOSITION);
        items.push_back(item);
        if (text != item) continue;
        RECT r{};
        if (!GetMenuItemRect(nullptr, menu, static_cast<UINT>(i), &r))
            return ::testing::AssertionFailure() << "no rectangle for the item";
        if (!xdotool(move_to({(r.left + r.right) / 2, (r.top + r.bottom) / 2})) || !xdotool("click 1"))
            return ::testing::AssertionFailure() << "xdotool failed";
        return ::testing::AssertionSuccess();
    }
    if (items.empty()) {
        // The menu lives in lattiro's process, out of this one's reach: click by its fixed layout, three
        // items of one height and a separator before the last, between thin margins.
        const std::vector<std::wstring> order{L"Settings\u2026", L"Reload config", L"Quit lattiro"};
        const auto found = std::find(order.begin(), order.end(), text);
        if (found == order.end())
            return ::testing::AssertionFailure() << "no item \"" << narrow(text) << "\"";
        RECT r{};
        GetWindowRect(menu_window, &r);
        const LONG margin = 3;
        const LONG separator = 7;
        const LONG item = (r.bottom - r.top - 2 * margin - separator) / 3;
        const LONG index = static_cast<LONG>(found - order.begin());
        const LONG y = r.top + margin + item * index + (index == 2 ? separator : 0) + item / 2;
        if (!xdotool(move_to({(r.left + r.right) / 2, y})) || !xdotool("click 1"))
            return ::testing::AssertionFailure() << "xdotool failed";
        return ::testing::AssertionSuccess();
    }
    std::string listed;
    for (const std::wstring& item : items)
        listed += " \"" + narrow(item) + "\"";
    return ::testing::AssertionFailure() << "no item \"" << narrow(text) << "\" among" << listed;
}

std::uint32_t Screenshot::pixel(int x, int y) const {
    const std::size_t i =
        (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
    return (std::uint32_t{rgb[i]} << 16) | (std::uint32_t{rgb[i + 1]} << 8) | rgb[i + 2];
}

std::optional<Screenshot> screenshot() {
    const std::string file = "/tmp/lattiro-e2e-shot-" + std::to_string(GetCurrentProcessId()) + ".ppm";
    if (!run_unix("/usr/bin/import -window root -depth 8 ppm:" + file)) return std::nullopt;
    std::ifstream in(std::filesystem::path(wine_support::windows_path(file)), std::ios::binary);
    std::string magic;
    int max = 0;
    Screenshot shot;
    in >> magic >> shot.width >> shot.height >> max;
    in.get();
    if (magic != "P6" || max != 255 || shot.width <= 0 || shot.height <= 0) return std::nullopt;
    shot.rgb.resize(static_cast<std::size_t>(shot.width) * static_cast<std::size_t>(shot.height) * 3);
    in.read(reinterpret_cast<char*>(shot.rgb.data()), static_cast<std::streamsize>(shot.rgb.size()));
    in.close();
    DeleteFileW(wine_support::windows_path(file).c_str());
    if (!in && in.gcount() != static_cast<std::streamsize>(shot.rgb.size())) return std::nullopt;
    return shot;
}

bool save_screen_png(const Rect& area, const std::wstring& file) {
    DeleteFileW(file.c_str());
    return run_unix(fmt::format("/usr/bin/import -window root -crop {}x{}+{}+{} +repage png:'{}'", area.w,
                                area.h, area.x, area.y, unix_path(file))) &&
           GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::array<int, 3> channels(std::uint32_t pixel) {
    return {int(pixel >> 16 & 0xff), int(pixel >> 8 & 0xff), int(pixel & 0xff)};
}

std::uint32_t least_red_near(const Screenshot& shot, Point p, int reach) {
    std::uint32_t best = 0;
    int best_red = 256;
    for (int dx = -reach; dx <= reach; ++dx) {
        const std::uint32_t pixel = shot.pixel(p.x + dx, p.y);
        if (const int red = channels(pixel)[0]; red < best_red) best_red = red, best = pixel;
    }
    return best;
}

bool is_overlay_line(std::uint32_t pixel) {
    const auto c = channels(pixel);
    return c[0] < 0x10 && c[1] > 0x50 && c[2] > 0x60;
}

}  // namespace lattiro::e2e
