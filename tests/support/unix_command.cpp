#include "tests/support/unix_command.hpp"

#include <windows.h>

#include <thread>

#include "tests/support/text.hpp"

namespace lattiro::wine_support {

namespace {

using namespace std::chrono_literals;

// The first line of the file, or none while it does not exist.
bool read_status(const std::wstring& path, std::string& status) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    char buffer[32] = {};
    DWORD read = 0;
    ReadFile(file, buffer, sizeof buffer - 1, &read, nullptr);
    CloseHandle(file);
    status.assign(buffer, read);
    status.erase(status.find_last_not_of(" \r\n") + 1);
    return true;
}

}  // namespace

bool poll_until(const std::function<bool()>& check, std::chrono::milliseconds timeout,
                const std::function<void()>& between) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (between) between();
        if (check()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
}

bool run_unix(const std::string& command, std::chrono::milliseconds timeout,
              const std::function<void()>& between) {
    static int calls = 0;
    // The status file is renamed into place, so that it is never read half written.
    const std::string marker =
        "/tmp/lattiro-unix-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++calls);
    wchar_t display[64] = {};
    GetEnvironmentVariableW(L"DISPLAY", display, 64);
    std::wstring line = L"/bin/sh -c \"DISPLAY=" + std::wstring(display) + L" " + wide(command) +
                        L"; echo $? > " + wide(marker) + L".tmp; mv " + wide(marker) + L".tmp " +
                        wide(marker) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        return false;
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);

    const std::wstring status_file = windows_path(marker);
    std::string status;
    const bool finished = poll_until([&] { return read_status(status_file, status); }, timeout, between);
    DeleteFileW(status_file.c_str());
    return finished && status == "0";
}

}  // namespace lattiro::wine_support
