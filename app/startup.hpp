#pragma once
// Start-up and shutdown of lattiro.exe, apart from the toolkit and the tray, which `main` hands in: one
// instance per session, the log file, the GUI channel, the hook flags and hotkeys, the worker threads, the
// GUI run, and the exit status with its standard-error text.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/channel.hpp"
#include "app/program.hpp"
#include "core/config.hpp"
#include "log/log.hpp"
#include "ui/tray.hpp"
#include "win/api.hpp"
#include "win/hotkey.hpp"

namespace lattiro {

inline constexpr std::string_view version = "1.1.0";
inline constexpr std::u16string_view log_file_name = u"lattiro.log";
inline constexpr std::string_view already_running_text = "lattiro is already running\n";

// The (command id, chord text) pairs of the bindings, in the order of `chord_bindings`.
std::vector<std::pair<std::int32_t, std::string>> hotkey_pairs(const Bindings& bindings);

// The chords that parse, in pair order. A non-empty chord that does not parse is skipped with a warning
// naming it in its debug form; an empty one silently.
std::vector<win::HotkeySpec> hotkeys_from_bindings(
    std::span<const std::pair<std::int32_t, std::string>> pairs);

// The longest text a notification balloon shows, in UTF-16 units (the shell's field holds its NUL too).
inline constexpr std::size_t balloon_text_units = ui::tray::balloon_text_units - 1;

// Tells what came of the registration: the number of hotkeys in force (info), a warning for each chord
// that is not, naming it as the user wrote it and its binding, and, when any is not or what the file
// holds cannot all be used (a chord that does not parse, the values of `unusable`), one notice for the
// user listing them all, with where the log is when that fits.
void report_hotkeys(std::span<const win::HotkeyOutcome> outcomes, const Bindings& bindings,
                    std::string_view log_path, std::span<const std::string> unusable = {});

// The notice's text: the hotkeys after a count, ended by a point, then each sentence with its point and,
// when it fits, where the log is; a text past `balloon_text_units` is cut and ends with an ellipsis.
std::string unavailable_hotkeys_text(std::span<const std::string> items, std::string_view log_path,
                                     std::span<const std::string> sentences = {});

// Appends every record to a file handle of the seam. Each line is one WriteFile on a handle opened for
// appending only, so the system puts it at the end even after another program wrote there.
class LogFileSink final : public log::Sink {
  public:
    // How often, at most, a line looks whether the file is still the one at the path.
    static constexpr std::chrono::milliseconds look_interval{1000};

    // Opens (creating) the file for appending, shared for reading, writing and deleting, so that another
    // program may read, rotate or delete it while lattiro runs; null when it cannot be opened. Once the
    // file is no longer at its path (deleted, renamed, or another file put there), the next line that
    // looks opens the path again.
    static std::unique_ptr<LogFileSink> open(const std::u16string& path,
                                             std::chrono::milliseconds look_every = look_interval);
    ~LogFileSink() override;
    LogFileSink(const LogFileSink&) = delete;
    LogFileSink& operator=(const LogFileSink&) = delete;

    void write(const log::RecordView& record, std::string_view line) override;

  private:
    LogFileSink(std::u16string path, std::chrono::milliseconds look_every)
        : path_(std::move(path)), look_every_(look_every) {}
    bool open_path();
    void close();
    // Opens the path again when the file there is not the one this sink writes to.
    void follow_path();

    std::u16string path_;
    std::chrono::milliseconds look_every_;
    std::optional<win::Handle> handle_;
    std::optional<win::FileInformation> file_;
    std::chrono::steady_clock::time_point next_look_{};
};

// What start-up asks of the parts that only the real program has.
struct StartupParts {
    // Starts the tray thread with a callback holding this sending end.
    std::function<void(GuiSender)> spawn_tray;
    // Runs the GUI program until its exit task; the toolkit error's debug form when the run failed.
    std::function<std::optional<std::string>(GuiProgram&)> run_gui;
    // After the GUI run, before the process ends: takes the tray's icon out of the notification area.
    std::function<void()> remove_tray_icon;
};

// The whole life of the program; gives its exit status. A thread that cannot start ends the process
// from inside (status 101).
int run_lattiro(const StartupParts& parts);

}  // namespace lattiro
