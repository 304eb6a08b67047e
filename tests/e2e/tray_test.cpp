// The notification-area icon of lattiro.exe, clicked with xdotool: its menu reloads the configuration and
// quits the program, which deletes the icon first.

#include <windows.h>

#include <shellapi.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <fmt/format.h>

#include "core/layout.hpp"
#include "tests/e2e/harness.hpp"
#include "ui/win32/tray.hpp"

namespace lattiro::e2e {
namespace {

// Whether the shell holds an icon of this window and id: a modify that changes nothing succeeds only for an
// icon the shell has.
bool shell_has_icon(HWND window, UINT id) {
    NOTIFYICONDATAW probe{};
    probe.cbSize = sizeof probe;
    probe.hWnd = window;
    probe.uID = id;
    return Shell_NotifyIconW(NIM_MODIFY, &probe) != FALSE;
}

// What the shell held at the moment a process began to end, seen as its debugger: a breakpoint on the
// process's exit holds every thread of it while the window still exists. Wine drops an icon as soon as its
// window is gone, so only then can the test tell a deleted icon from one the process left behind (which
// Windows keeps until the pointer passes over it).
class ExitWatch {
  public:
    struct Seen {
        bool reached = false;
        bool window_alive = false;
        bool icon_held = false;
    };

    ExitWatch(DWORD pid, HWND window, UINT id) : thread_([=, this] { run(pid, window, id); }) {}
    ~ExitWatch() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    // Once attached; false when attaching failed.
    bool wait_attached() {
        while (state_ == 0)
            std::this_thread::sleep_for(10ms);
        return state_ == 1;
    }
    // After the process ended.
    Seen finish() {
        thread_.join();
        return seen_;
    }

  private:
    void run(DWORD pid, HWND window, UINT id) {
        // Every process of a session maps ntdll at the same address.
        auto* exit = reinterpret_cast<std::uint8_t*>(
            GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlExitUserProcess"));
        if (!exit || !DebugActiveProcess(pid)) {
            state_ = 2;
            return;
        }
        DebugSetProcessKillOnExit(FALSE);
        HANDLE process = nullptr;
        std::uint8_t original = 0;
        bool armed = false;
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!stop_ && std::chrono::steady_clock::now() < deadline) {
            DEBUG_EVENT event{};
            if (!WaitForDebugEvent(&event, 100)) continue;
            DWORD status = DBG_CONTINUE;
            switch (event.dwDebugEventCode) {
                case CREATE_PROCESS_DEBUG_EVENT: {
                    if (event.u.CreateProcessInfo.hFile) CloseHandle(event.u.CreateProcessInfo.hFile);
                    process = event.u.CreateProcessInfo.hProcess;
                    const std::uint8_t trap = 0xCC;
                    SIZE_T moved = 0;
                    armed = ReadProcessMemory(process, exit, &original, 1, &moved) && moved == 1 &&
                            WriteProcessMemory(process, exit, &trap, 1, &moved) && moved == 1;
                    FlushInstructionCache(process, exit, 1);
                    state_ = armed ? 1 : 2;
                    break;
                }
                case LOAD_DLL_DEBUG_EVENT:
                    if (event.u.LoadDll.hFile) CloseHandle(event.u.LoadDll.hFile);
                    break;
                case EXCEPTION_DEBUG_EVENT: {
                    const EXCEPTION_RECORD& record = event.u.Exception.ExceptionRecord;
                    if (record.ExceptionCode != EXCEPTION_BREAKPOINT) {
                        status = DBG_EXCEPTION_NOT_HANDLED;
                    } else if (record.ExceptionAddress == exit && !seen_.reached) {
                        seen_.reached = true;
                        seen_.window_alive = IsWindow(window) != FALSE;
                        seen_.icon_held = shell_has_icon(window, id);
                        // Put the instruction back and run it.
                        SIZE_T moved = 0;
                        WriteProcessMemory(process, exit, &original, 1, &moved);
                        FlushInstructionCache(process, exit, 1);
                        armed = false;
                        if (HANDLE thread = OpenThread(THREAD_GET_CONTEXT | THREAD_SET_CONTEXT, FALSE,
                                                       event.dwThreadId)) {
                            CONTEXT context{};
                            context.ContextFlags = CONTEXT_CONTROL;
                            GetThreadContext(thread, &context);
                            context.Rip = reinterpret_cast<DWORD64>(exit);
                            SetThreadContext(thread, &context);
                            CloseHandle(thread);
                        }
                    }
                    break;
                }
                default:
                    break;
            }
            ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
            if (event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT) break;
        }
        if (state_ == 0) state_ = 2;
        // Given up before the exit: the process must not meet the breakpoint without its debugger.
        if (armed) {
            SIZE_T moved = 0;
            WriteProcessMemory(process, exit, &original, 1, &moved);
            FlushInstructionCache(process, exit, 1);
        }
        DebugActiveProcessStop(pid);
    }

    Seen seen_;
    std::atomic<int> state_{0};  // 0 attaching, 1 attached and armed, 2 failed
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class TrayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder.emplace("tray");
        lattiro = Lattiro::start(*folder);
        ASSERT_TRUE(lattiro) << "lattiro did not come up:\n" << folder->read(L"lattiro.log");
    }
    std::optional<Folder> folder;
    std::unique_ptr<Lattiro> lattiro;
};

TEST_F(TrayTest, TheMenuHasItsItemsAndReloadMakesTheNextDragUseTheEditedGrid) {
    auto demo = Demo::start({{"Demo A", {700, 300, 600, 400}}});
    ASSERT_TRUE(demo);
    const Window window = demo->window(0);
    std::string config = folder->read(L"config.toml");
    const std::string grid = "[grid]\ncols = 12\nrows = 6\n";
    ASSERT_NE(config.find(grid), std::string::npos) << config;
    config.replace(config.find(grid), grid.size(), "[grid]\ncols = 4\nrows = 2\n");
    folder->write(L"config.toml", config);

    const std::size_t log_size = lattiro->log().size();
    ASSERT_TRUE(choose_from_tray(L"Reload config"));
    ASSERT_TRUE(lattiro->wait_for_log("config reloaded", 10s, log_size));

    const std::vector<Rect> cells = layout_cells(Grid{{4, 2}}, MonitorView{work_area(), MonitorId{0}, 96});
    ASSERT_TRUE(lattiro->begin_title_drag(window));
    ASSERT_TRUE(xdotool(move_to(centre(cells[6]))));
    ASSERT_TRUE(xdotool("mousedown 3"));
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(xdotool("mouseup 3"));
    ASSERT_TRUE(xdotool("mouseup 1"));
    EXPECT_TRUE(eventually([&] { return frame(window) == cells[6]; }))
        << fmt::format("{} instead of {}", frame(window), cells[6]);
}

TEST_F(TrayTest, QuitEndsTheProgramWithStatusZeroAndTheNextStartRuns) {
    // The icon's hidden window, as the tray facility makes it.
    constexpr UINT icon_id = ui::win32::TrayFacility::icon_uid;
    HWND tray_window = FindWindowW(L"lattiro.tray", L"lattiro tray");
    ASSERT_NE(tray_window, nullptr);
    ASSERT_TRUE(shell_has_icon(tray_window, icon_id)) << "the probe does not see lattiro's icon";
    DWORD pid = 0;
    GetWindowThreadProcessId(tray_window, &pid);
    ExitWatch watch(pid, tray_window, icon_id);
    ASSERT_TRUE(watch.wait_attached());

    ASSERT_TRUE(choose_from_tray(L"Quit lattiro"));
    EXPECT_EQ(lattiro->process().wait(15s), 0);
    const std::string log = lattiro->log();
    const std::size_t quitting = log.find("] quitting");
    EXPECT_NE(quitting, std::string::npos);
    // The tray thread deleted its icon before the process ended, so that no dead icon stays behind.
    const std::size_t removed = log.find("] tray icon removed");
    EXPECT_NE(removed, std::string::npos) << log;
    EXPECT_GT(removed, quitting);
    // And the shell agrees: when the process began to end, its window was there and its icon was not.
    const ExitWatch::Seen seen = watch.finish();
    EXPECT_TRUE(seen.reached) << "the process ended without passing its exit";
    EXPECT_TRUE(seen.window_alive);
    EXPECT_FALSE(seen.icon_held) << "the icon was still there when the process began to end";
    EXPECT_EQ(lattiro->standard_error(), "");
    auto next = Lattiro::start(*folder);
    EXPECT_TRUE(next);
}

}  // namespace
}  // namespace lattiro::e2e
