#include "tests/win32/screen.hpp"

#include <windows.h>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace lattiro::ui::win32::test {

namespace {

std::wstring windows_path(const std::wstring& unix_path) {
    std::wstring p = L"Z:" + unix_path;
    for (wchar_t& c : p)
        if (c == L'/') c = L'\\';
    return p;
}

}  // namespace

// The handle Wine gives for a Unix program cannot be waited on, so the shell leaves its status in a
// file that appears only once the picture is complete.
std::optional<Screenshot> screenshot() {
    static int calls = 0;
    const std::wstring base = L"/tmp/lattiro-shot-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(++calls);
    wchar_t display[64] = {};
    GetEnvironmentVariableW(L"DISPLAY", display, 64);
    std::wstring command = L"/bin/sh -c \"DISPLAY=" + std::wstring(display) + L" /usr/bin/import -window root " +
                           base + L".png; echo $? > " + base + L".tmp; mv " + base + L".tmp " + base + L".done\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        return std::nullopt;
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);

    const std::wstring done = windows_path(base + L".done");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (GetFileAttributesW(done.c_str()) == INVALID_FILE_ATTRIBUTES) {
        if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    DeleteFileW(done.c_str());
    const std::wstring png = windows_path(base + L".png");
    FILE* file = _wfopen(png.c_str(), L"rb");
    if (!file) return std::nullopt;
    int w = 0, h = 0, channels = 0;
    stbi_uc* pixels = stbi_load_from_file(file, &w, &h, &channels, 3);
    fclose(file);
    DeleteFileW(png.c_str());
    if (!pixels) return std::nullopt;
    Screenshot shot{w, h, std::vector<std::uint8_t>(pixels, pixels + static_cast<std::size_t>(w) * h * 3)};
    stbi_image_free(pixels);
    return shot;
}

}  // namespace lattiro::ui::win32::test
