#pragma once
// Finding, loading and saving the configuration file. Every system call goes through win::api().

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/config.hpp"
#include "win/error.hpp"

namespace lattiro {

// An input or output error of a file or folder.
struct IoError {
    enum class Kind { Os, InvalidData };
    Kind kind = Kind::Os;
    std::uint32_t os_code = 0;  // the Win32 error code, for Kind::Os
    // "Access is denied. (os error 5)", "stream did not contain valid UTF-8", or the writer's message.
    std::string text;
    // A failed save's whole status line when the file itself refused, naming it and why
    // ("config.toml is read-only; nothing was saved").
    std::optional<std::string> status;

    bool not_found() const;
};

// The error of a failed system call in the text form above.
IoError io_error(const win::WinError& error);

// The configuration file's path, recomputed at every call: beside the executable when an entry
// "lattiro.portable" exists there, else under the Roaming application-data folder (or ".") in "lattiro".
std::u16string config_path();

// The folder part of a path ("C:\a\b.toml" gives "C:\a", "C:\b.toml" gives "C:\"); empty when there is none.
std::u16string parent_folder(std::u16string_view path);

// `folder` joined with `name` by "\".
std::u16string join_path(std::u16string_view folder, std::u16string_view name);

// Creates the folder and every missing folder above it; an existing folder is no error.
win::Result<void, IoError> create_folders(std::u16string_view folder);

// Whether a load that cannot use the file, or values in it, also tells the user, beside its log lines.
// Start-up reads the file twice; only one of the two tells, and it tells the values with the hotkeys'
// report (WithHotkeys), so that the user hears of everything that start could not use at once.
enum class LoadNotice { TellUser, WithHotkeys, LogOnly };

// Never fails: on any problem the whole default configuration, with the outcome logged at
// target "lattiro::config_io". A missing file is created with the defaults; an unreadable or malformed
// file is left untouched and, unless LogOnly, named to the user with the reason. A file read whole gets
// one warning for each value that cannot be used as written, and with TellUser one notice listing them.
Config load_config(LoadNotice notice = LoadNotice::TellUser);

struct Saved {
    // Where the file that was replaced went: a file that cannot be read as a configuration is the user's
    // own work, so it is renamed beside it ("config.toml.bak", "config.toml.2.bak", ...) and never lost.
    std::optional<std::u16string> kept_as;
};

// Writes config.toml.tmp beside the file, flushes it to the disk and renames it over the file, so that
// neither a failure nor a power cut leaves less than the old file or the new one. A failed save removes
// the temporary file. Logs nothing.
win::Result<Saved, IoError> save_config(const Config& config);

// What the settings window's status line says of a failed save: the error's own status, else
// "could not save: " and the error's text.
std::string save_failure_status(const IoError& error);

// The last part of a path ("C:\a\config.toml" gives "config.toml").
std::u16string file_name(std::u16string_view path);

}  // namespace lattiro
