#include "app/config_io.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "app/config_read.hpp"
#include "app/config_write.hpp"
#include "app/notices.hpp"
#include "log/log.hpp"
#include "toml/write.hpp"
#include "win/api.hpp"
#include "win/utf16.hpp"

namespace lattiro {

namespace {

constexpr std::string_view target = "lattiro::config_io";

// Not among the seam's shared constants: only the portable-marker look-up needs them.
constexpr std::uint32_t file_attribute_reparse_point = 0x0400;
constexpr std::uint32_t file_flag_backup_semantics = 0x02000000u;
// Not among them either: only a refused save names these causes.
constexpr std::uint32_t file_attribute_readonly = 0x0001;
constexpr std::uint32_t error_sharing_violation = 32;

constexpr std::uint32_t share_all = win::file_share_read | win::file_share_write | win::file_share_delete;

// Closes a file handle when it goes out of scope.
class File {
  public:
    explicit File(win::Handle handle) : handle_(handle) {}
    ~File() { win::api().CloseHandle(handle_); }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    win::Handle get() const { return handle_; }

  private:
    win::Handle handle_;
};

bool is_separator(char16_t c) {
    return c == u'\\' || c == u'/';
}

std::string path_text(std::u16string_view path) {
    return win::to_utf8(path);
}

std::optional<std::u16string> executable_path() {
    std::vector<char16_t> buffer(260);
    for (;;) {
        const auto size = static_cast<std::uint32_t>(buffer.size());
        const auto written = win::api().GetModuleFileNameW(0, buffer.data(), size);
        if (!written) return std::nullopt;
        if (*written < size) return std::u16string(buffer.data(), *written);
        if (buffer.size() >= 32768) return std::nullopt;  // longer than any Windows path
        buffer.resize(buffer.size() * 2);
    }
}

// Whether an entry exists, following a link to its target.
bool entry_exists(const std::u16string& path) {
    const auto attributes = win::api().GetFileAttributesW(path);
    if (!attributes || *attributes == win::invalid_file_attributes) return false;
    if ((*attributes & file_attribute_reparse_point) == 0) return true;
    auto handle = win::api().CreateFileW(path, 0, share_all, win::open_existing, file_flag_backup_semantics);
    if (!handle || *handle == win::invalid_handle_value) return false;
    File close(*handle);
    return true;
}

bool is_folder(std::u16string_view path) {
    const auto attributes = win::api().GetFileAttributesW(std::u16string(path));
    return attributes && *attributes != win::invalid_file_attributes &&
           (*attributes & win::file_attribute_directory) != 0;
}

win::Result<std::string, IoError> read_text_file(const std::u16string& path) {
    auto handle = win::api().CreateFileW(path, win::generic_read, share_all, win::open_existing,
                                         win::file_attribute_normal);
    if (!handle) return io_error(handle.error());
    File file(*handle);
    std::string bytes;
    if (const auto size = win::api().GetFileSizeEx(file.get()); size && *size > 0) {
        bytes.reserve(static_cast<std::size_t>(*size));
    }
    char chunk[64 * 1024];
    for (;;) {
        const auto read = win::api().ReadFile(file.get(), chunk, sizeof chunk);
        if (!read) return io_error(read.error());
        if (*read == 0) break;
        bytes.append(chunk, *read);
    }
    if (!toml::is_utf8(bytes)) {
        return IoError{IoError::Kind::InvalidData, 0, "stream did not contain valid UTF-8", {}};
    }
    return bytes;
}

win::Result<void, IoError> write_file(const std::u16string& path, std::string_view bytes) {
    auto handle = win::api().CreateFileW(path, win::generic_write, share_all, win::create_always,
                                         win::file_attribute_normal);
    if (!handle) return io_error(handle.error());
    File file(*handle);
    while (!bytes.empty()) {
        const auto size = static_cast<std::uint32_t>(std::min<std::size_t>(bytes.size(), 1u << 30));
        const auto written = win::api().WriteFile(file.get(), bytes.data(), size);
        if (!written) return io_error(written.error());
        if (*written == 0) return io_error(win::WinError::from_win32(0));
        bytes.remove_prefix(*written);
    }
    // The volume journals the rename but not the data: unflushed, a power cut soon after the rename
    // would leave the new name over bytes that never reached the disk ("FlushFileBuffers function").
    if (auto flushed = win::api().FlushFileBuffers(file.get()); !flushed) return io_error(flushed.error());
    return {};
}

// "config.toml" becomes "config.toml.tmp": the extension replaced by "toml.tmp".
std::u16string temporary_path(const std::u16string& path) {
    std::size_t name = path.size();
    while (name > 0 && !is_separator(path[name - 1]))
        --name;
    const auto dot = path.rfind(u'.');
    if (dot == std::u16string::npos || dot <= name) return path + u".toml.tmp";
    return path.substr(0, dot) + u".toml.tmp";
}

std::string without_final_line_feed(std::string text) {
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

std::string first_line(std::string_view text) {
    return std::string(text.substr(0, text.find('\n')));
}

std::uint32_t win32_code(const win::WinError& error) {
    return (error.code() & 0xFFFF0000u) == 0x80070000u ? error.code() & 0xFFFFu : error.code();
}

// Whether the entry at `path` holds bytes that the user wrote and a load could not use, and which a
// replacing rename would therefore destroy. Nothing there, or a folder (which no rename replaces), has
// nothing to keep; a file that cannot even be opened is kept, since nothing says it is not the user's.
bool holds_unusable_file(const std::u16string& path) {
    auto text = read_text_file(path);
    if (!text) return !text.error().not_found() && !is_folder(path);
    return std::holds_alternative<ReadError>(read_config(*text));
}

constexpr unsigned keep_names = 1000;

// "config.toml" is kept as "config.toml.bak", then "config.toml.2.bak" and on.
std::u16string keep_path(const std::u16string& path, unsigned n) {
    if (n == 1) return path + u".bak";
    return path + u"." + win::to_utf16(fmt::format("{}", n)) + u".bak";
}

IoError keep_error(IoError why) {
    why.text = "could not keep the old file: " + why.text;
    return why;
}

// Renames the file to the first keep name that nothing holds. The rename never replaces, so an earlier
// keep, even one made between the look and the rename, is never lost.
win::Result<std::u16string, IoError> keep_file(const std::u16string& path) {
    for (unsigned n = 1; n <= keep_names; ++n) {
        std::u16string keep = keep_path(path, n);
        if (const auto attributes = win::api().GetFileAttributesW(keep);
            attributes && *attributes != win::invalid_file_attributes) {
            continue;
        }
        const win::Status moved = win::api().MoveFileExW(path, keep, 0);
        if (moved) return keep;
        const std::uint32_t code = win32_code(moved.error());
        if (code != win::error_already_exists && code != win::error_file_exists) {
            return keep_error(io_error(moved.error()));
        }
    }
    return keep_error(
        IoError{IoError::Kind::Os,
                win::error_already_exists,
                fmt::format("every name from {} to {} is taken", path_text(file_name(keep_path(path, 1))),
                            path_text(file_name(keep_path(path, keep_names)))),
                {}});
}

}  // namespace

bool IoError::not_found() const {
    return kind == Kind::Os && (os_code == win::error_file_not_found || os_code == win::error_path_not_found);
}

IoError io_error(const win::WinError& error) {
    const std::uint32_t code = win32_code(error);
    constexpr std::uint32_t flags = win::format_message_from_system | win::format_message_ignore_inserts;
    std::string message;
    if (const auto text = win::api().FormatMessageW(flags, code, 0)) message = win::to_utf8(*text);
    while (!message.empty() && (message.back() == ' ' || message.back() == '\r' || message.back() == '\n' ||
                                message.back() == '\t')) {
        message.pop_back();
    }
    if (message.empty()) message = "Unknown error";
    return IoError{IoError::Kind::Os, code, fmt::format("{} (os error {})", message, code), {}};
}

std::u16string parent_folder(std::u16string_view path) {
    std::size_t end = path.size();
    while (end > 0 && !is_separator(path[end - 1]))
        --end;
    if (end == 0) return {};
    std::size_t folder_end = end - 1;
    while (folder_end > 0 && is_separator(path[folder_end - 1]))
        --folder_end;
    // A drive root keeps its separator ("C:\").
    if (folder_end == 2 && path[1] == u':') return std::u16string(path.substr(0, 3));
    if (folder_end == 0) return std::u16string(path.substr(0, 1));
    return std::u16string(path.substr(0, folder_end));
}

std::u16string file_name(std::u16string_view path) {
    std::size_t start = path.size();
    while (start > 0 && !is_separator(path[start - 1]))
        --start;
    return std::u16string(path.substr(start));
}

std::u16string join_path(std::u16string_view folder, std::u16string_view name) {
    std::u16string out(folder);
    if (!out.empty() && !is_separator(out.back())) out += u'\\';
    out += name;
    return out;
}

std::u16string config_path() {
    if (const auto exe = executable_path()) {
        const auto folder = parent_folder(*exe);
        if (!folder.empty() && entry_exists(join_path(folder, u"lattiro.portable"))) {
            return join_path(folder, u"config.toml");
        }
    }
    auto roaming = win::api().SHGetKnownFolderPath(win::folderid_roaming_app_data, 0, 0);
    const std::u16string base = roaming ? std::move(*roaming) : std::u16string(u".");
    return join_path(join_path(base, u"lattiro"), u"config.toml");
}

win::Result<void, IoError> create_folders(std::u16string_view folder) {
    if (folder.empty() || is_folder(folder)) return {};
    const auto parent = parent_folder(folder);
    if (!parent.empty() && parent.size() < folder.size()) {
        if (auto made = create_folders(parent); !made) return made;
    }
    const auto created = win::api().CreateDirectoryW(std::u16string(folder));
    if (!created) {
        // Someone else may have made it meanwhile.
        if (is_folder(folder)) return {};
        return io_error(created.error());
    }
    return {};
}

Config load_config(LoadNotice notice) {
    const auto path = config_path();
    const std::string name = path_text(file_name(path));
    auto text = read_text_file(path);
    if (!text) {
        if (text.error().not_found()) {
            log::info(target, "no config at {}, writing defaults", path_text(path));
            Config defaults = default_config();
            (void)save_config(defaults);  // a failure here is dropped: the next load tries again
            return defaults;
        }
        log::error(target, "could not read {}: {}", path_text(path), text.error().text);
        if (notice != LoadNotice::LogOnly) {
            tell_user(fmt::format("{} could not be read, using defaults: {}", name, text.error().text));
        }
        return default_config();
    }
    auto read = read_config(*text);
    if (auto* error = std::get_if<ReadError>(&read)) {
        const std::string reason = error_text(*error);
        log::error(target, "{} is malformed, using defaults: {}", path_text(path),
                   without_final_line_feed(reason));
        if (notice != LoadNotice::LogOnly) {
            tell_user(fmt::format("{} is malformed, using defaults: {}", name, first_line(reason)));
        }
        return default_config();
    }
    log::info(target, "config loaded from {}", path_text(path));
    Config config = std::get<Config>(std::move(read));
    const std::vector<std::string> unusable = unusable_values(config);
    for (const std::string& line : unusable)
        log::warn(target, "{}", line);
    if (notice == LoadNotice::TellUser && !unusable.empty()) tell_user(as_sentences(unusable));
    return config;
}

namespace {

// A refusal of the file itself gets a status that names it and why; other errors keep their text.
IoError refused(IoError error, const std::u16string& path) {
    const std::string name = path_text(file_name(path));
    if (error.kind != IoError::Kind::Os) return error;
    const std::string in_use = fmt::format("{} is open in another program; nothing was saved", name);
    if (error.os_code == error_sharing_violation) {
        error.status = in_use;
    } else if (error.os_code == win::error_access_denied) {
        // Windows replaces no file that is read-only or open anywhere, and says "access denied" to both.
        const auto attributes = win::api().GetFileAttributesW(path);
        if (attributes && *attributes != win::invalid_file_attributes &&
            (*attributes & file_attribute_readonly)) {
            error.status = fmt::format("{} is read-only; nothing was saved", name);
        } else if (auto alone = win::api().CreateFileW(path, win::generic_read, 0, win::open_existing,
                                                       win::file_attribute_normal)) {
            File close(*alone);  // nobody else has it open: the refusal has some other cause
        } else if (win32_code(alone.error()) == error_sharing_violation) {
            error.status = in_use;
        }
    }
    return error;
}

win::Result<Saved, IoError> replace_config(const Config& config, const std::u16string& path,
                                           const std::u16string& temporary) {
    if (auto made = create_folders(parent_folder(path)); !made) return made.error();
    auto text = config_to_toml(config);
    if (auto* error = std::get_if<WriteError>(&text)) {
        return IoError{IoError::Kind::InvalidData, 0, error->message, {}};
    }
    if (auto written = write_file(temporary, std::get<std::string>(text)); !written) return written.error();

    // Looked at on disk, just before the rename, rather than taken from the last load: a file spoiled by
    // hand after that load is kept as well, and a file mended since is simply replaced.
    Saved saved;
    if (holds_unusable_file(path)) {
        auto kept = keep_file(path);
        if (!kept) return refused(kept.error(), path);
        saved.kept_as = std::move(*kept);
    }
    // With the old file kept the name is free; a file that appeared there since is not replaced either.
    const std::uint32_t flags = saved.kept_as ? 0 : win::movefile_replace_existing;
    if (auto moved = win::api().MoveFileExW(temporary, path, flags); !moved) {
        IoError error = refused(io_error(moved.error()), path);
        if (saved.kept_as && !win::api().MoveFileExW(*saved.kept_as, path, 0)) {
            error.text += fmt::format("; the old file is now {}", path_text(file_name(*saved.kept_as)));
            error.status.reset();  // the user must hear where the old file went
        }
        return error;
    }
    return saved;
}

}  // namespace

win::Result<Saved, IoError> save_config(const Config& config) {
    const auto path = config_path();
    const auto temporary = temporary_path(path);
    auto saved = replace_config(config, path, temporary);
    // Whatever failed, nothing of this save stays behind; where no temporary file was made, there is
    // nothing to remove and the call's failure says nothing.
    if (!saved) (void)win::api().DeleteFileW(temporary);
    return saved;
}

std::string save_failure_status(const IoError& error) {
    return error.status.value_or("could not save: " + error.text);
}

}  // namespace lattiro
