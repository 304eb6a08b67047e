// lattiro.exe: a GUI-subsystem program with no console. Its standard-error texts are seen only when
// standard error is redirected.

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "app/channel.hpp"
#include "app/message.hpp"
#include "app/program.hpp"
#include "app/selftest.hpp"
#include "app/startup.hpp"
#include "app/tray.hpp"
#include "ui/program.hpp"
#include "ui/win32/runtime.hpp"

int main(int argc, char** argv) {
    using namespace lattiro;

    set_program_arguments(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));

    StartupParts parts;
    parts.spawn_tray = [](GuiSender sender) { spawn_tray(tray_callback(std::move(sender))); };
    parts.run_gui = [](GuiProgram& program) -> std::optional<std::string> {
        ui::win32::RunSettings settings;
        settings.default_font_family = "sans-serif";
        settings.default_text_size = 16;
        settings.antialiasing = true;
        settings.vsync = true;
        if (auto error = ui::win32::run(ui::refer_to<Message>(program), settings))
            return fmt::format("{}", *error);
        return std::nullopt;
    };
    parts.remove_tray_icon = [] { (void)remove_tray_icon(); };

    const int status = run_lattiro(parts);
    // The input, display and tray threads still run: end at once rather than run static destructors
    // under them. Everything logged is already in the file.
    std::fflush(nullptr);
    std::_Exit(status);
}
