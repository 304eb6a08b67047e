// The file calls of the simulated desktop, passed through to the native file system.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "sim/desktop.hpp"
#include "sim/state.hpp"
#include "win/utf16.hpp"

namespace lattiro::sim {

using namespace lattiro::win;

namespace {

// Specific-rights bits that CreateFileW tests together with the generic ones, so asking for read
// or write in either form counts.
constexpr std::uint32_t file_read_data = 0x0001;
constexpr std::uint32_t file_write_data = 0x0002;
// GetModuleFileNameW answers with this for every module other than 0, the only one it knows.
constexpr std::uint32_t error_mod_not_found = 126;

// Turns a Windows path into a native one. Backslashes become slashes, a leading long-path prefix
// is dropped, and a drive letter is looked up by its upper case in the drive map. For example,
// with C mapped to "/tmp/c", "c:\a\b" becomes "c:/a/b", then "/tmp/c/a/b". It answers nullopt for
// an unmapped drive or a UNC path. The caller must hold s.m.
std::optional<std::string> to_native(const Desktop::State& s, std::u16string_view path) {
    std::string p = to_utf8(path);
    for (char& c : p) {
        if (c == '\\') c = '/';
    }
    // After the slash swap the long-path prefix reads "//?/". It must go before the UNC test, or
    // every prefixed path would be refused as UNC.
    if (p.rfind("//?/", 0) == 0) p.erase(0, 4);
    if (p.rfind("//", 0) == 0) return std::nullopt;  // UNC paths lead nowhere here
    if (p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':') {
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(p[0])));
        auto drive = s.drives.find(letter);
        if (drive == s.drives.end()) return std::nullopt;
        std::string rest = p.substr(2);
        // A drive-relative "C:foo" gets a slash and resolves from the drive's root, since no
        // per-drive current folder is kept. A bare "C:" yields the mapped folder itself.
        if (!rest.empty() && rest.front() != '/') rest.insert(rest.begin(), '/');
        return drive->second + rest;
    }
    // An absolute native path passes through. A relative one joins current_directory, or, when
    // that is empty, stays relative to the process's own working directory.
    if (!p.empty() && p.front() == '/') return p;
    if (s.current_directory.empty()) return p;
    return s.current_directory + "/" + p;
}

// Tells file-not-found from path-not-found after ENOENT. It is true when the folder holding the
// last component exists. A name without a slash, a name directly under "/" and the empty string
// count as having a parent.
bool parent_exists(const std::string& native) {
    const auto slash = native.find_last_of('/');
    if (slash == std::string::npos) return true;
    if (slash == 0) return true;
    struct stat st {};
    return ::stat(native.substr(0, slash).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Maps errno to a Win32 code, with error_gen_failure for anything unlisted. Callers without a path
// pass an empty string, for which ENOENT becomes error_file_not_found because parent_exists("") is
// true.
std::uint32_t from_errno(int error, const std::string& native) {
    switch (error) {
        case ENOENT:
            return parent_exists(native) ? error_file_not_found : error_path_not_found;
        case ENOTDIR:
            return error_path_not_found;
        case EACCES:
        case EPERM:
        // EISDIR comes from opening a folder for writing, which Win32 reports as access denied.
        case EISDIR:
            return error_access_denied;
        case EEXIST:
            return error_file_exists;
        case ENAMETOOLONG:
            return error_filename_exced_range;
        case ENOSPC:
            return error_disk_full;
        case EROFS:
            return error_write_protect;
        case EMFILE:
        case ENFILE:
            return error_too_many_open_files;
        case EXDEV:
            return error_not_same_device;
        case ENOTEMPTY:
            return error_dir_not_empty;
        case EBADF:
            return error_invalid_handle;
        default:
            return error_gen_failure;
    }
}

// An open with DELETE is treated as holding the file for deletion in the sharing checks.
constexpr std::uint32_t delete_access = 0x00010000;  // DELETE
constexpr std::uint32_t file_attribute_readonly = 0x0001;
// Passed as the share of the implied delete-open in MoveFileExW and DeleteFileW. Only one question
// is then left: whether existing handles share deleting.
constexpr std::uint32_t share_all = file_share_read | file_share_write | file_share_delete;

using FileKey = std::pair<std::uint64_t, std::uint64_t>;

// A file's identity is its device and inode. It survives renames and does not depend on how the
// path was spelled. It keys both the sharing checks and the unflushed journal.
FileKey key_of(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// The read-only attribute is the owner's write bit; tests run as any user, so the bit is read, not obeyed
// by the native system.
bool read_only(const struct stat& st) {
    return (st.st_mode & S_IWUSR) == 0;
}

// "Creating and Opening Files": an open fails with a sharing violation when it asks for an access that
// an open handle of the file does not share, or shares less than an open handle uses. An open for the
// attributes alone asks for nothing and is refused nothing.
bool sharing_conflict(const Desktop::State& s, FileKey file, bool read, bool write, bool remove,
                      std::uint32_t share) {
    // An open asking for neither read, write nor delete conflicts with nothing.
    if (!read && !write && !remove) return false;
    for (const auto& [handle, kernel] : s.handles) {
        const auto* open = std::get_if<FileObject>(&kernel.object);
        // Other kinds of handle, closed descriptors and other files are skipped.
        if (!open || open->fd < 0 || open->file != file) continue;
        // Existing attribute-only handles neither refuse a new open nor count against its share
        // mode.
        if (!open->read && !open->write && !open->remove) continue;
        // First test: the new access must be shared by the existing handle. For example, an
        // existing handle sharing only read refuses a new open that writes.
        if ((read && !(open->share & file_share_read)) || (write && !(open->share & file_share_write)) ||
            (remove && !(open->share & file_share_delete))) {
            return true;
        }
        // Second test: the new share must cover what the existing handle uses. For example, an
        // existing writer refuses a new reader that shares only read.
        if ((open->read && !(share & file_share_read)) || (open->write && !(share & file_share_write)) ||
            (open->remove && !(share & file_share_delete))) {
            return true;
        }
    }
    return false;
}

// True when any handle with real access (not attribute-only) is open on the file, whatever it
// shares.
bool is_open(const Desktop::State& s, FileKey file) {
    return std::any_of(s.handles.begin(), s.handles.end(), [&](const auto& entry) {
        const auto* open = std::get_if<FileObject>(&entry.second.object);
        return open && open->fd >= 0 && open->file == file && (open->read || open->write || open->remove);
    });
}

// Reads a whole file in 64 KiB chunks and retries on EINTR. A read error ends the loop with what
// was read so far. It returns nullopt only when the open fails.
std::optional<std::string> native_bytes(const std::string& native) {
    const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string bytes;
    char chunk[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return bytes;
}

// Starts keeping what the disk holds of a file before its first unflushed change.
Desktop::State::UnflushedFile* note_unflushed(Desktop::State& s, FileKey file, const std::string& native) {
    // Only the first change to a file takes the snapshot. Later calls return the same record, so
    // on_disk keeps the content from before any unflushed change, which power_cut restores.
    auto it = s.unflushed.find(file);
    if (it == s.unflushed.end()) {
        it = s.unflushed
                 .emplace(file, Desktop::State::UnflushedFile{native, native_bytes(native).value_or(""), {}})
                 .first;
    }
    return &it->second;
}

// The native path an open descriptor's file has now; none once it has no name.
std::optional<std::string> path_of(int fd) {
    // Reads the descriptor's procfs link. For an unlinked file the kernel adds " (deleted)" to the
    // target, which counts as having no name.
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n <= 0) return std::nullopt;
    // The string is built from the length n because readlink writes no terminator.
    std::string path(target, static_cast<std::size_t>(n));
    if (path.ends_with(" (deleted)")) return std::nullopt;
    return path;
}

// Answers nullptr for an unknown handle or a handle of another kind. The caller holds s.m while it
// uses the pointer.
FileObject* file_of(Desktop::State& s, Handle handle) {
    auto it = s.handles.find(handle);
    return it == s.handles.end() ? nullptr : std::get_if<FileObject>(&it->second.object);
}

enum class Access { Read, Write };

// The descriptor behind a file handle opened with the access a call needs.
Result<int> descriptor_for(Desktop::State& s, Handle handle, Access access) {
    std::lock_guard lock(s.m);
    const FileObject* object = file_of(s, handle);
    if (!object) return w32(error_invalid_handle);
    if (!(access == Access::Read ? object->read : object->write)) return w32(error_access_denied);
    // The lock ends on return, so ReadFile reads the descriptor without s.m held, and a blocking
    // read does not hold up other calls.
    return object->fd;
}

}  // namespace

// ---------------------------------------------------------------- controls

void Desktop::set_module_path(std::u16string path) {
    std::lock_guard lock(state_->m);
    state_->module_path = std::move(path);
}

void Desktop::set_known_folder(std::optional<std::u16string> path) {
    std::lock_guard lock(state_->m);
    state_->known_folder = std::move(path);
}

void Desktop::map_drive(char letter, std::string native_folder) {
    std::lock_guard lock(state_->m);
    // Trailing slashes are trimmed so to_native's join does not double them, but a lone "/" stays.
    // For example, "/tmp/c//" becomes "/tmp/c".
    while (native_folder.size() > 1 && native_folder.back() == '/')
        native_folder.pop_back();
    // The letter is stored upper case to match the lookup in to_native.
    state_->drives[static_cast<char>(std::toupper(static_cast<unsigned char>(letter)))] =
        std::move(native_folder);
}

void Desktop::set_current_directory(std::string native_folder) {
    std::lock_guard lock(state_->m);
    // Stored as given; to_native prefixes it to every relative path.
    state_->current_directory = std::move(native_folder);
}

std::optional<std::string> Desktop::native_path(std::u16string_view path) const {
    // Takes the lock itself, so calls that already hold s.m use to_native directly; std::mutex is
    // not recursive.
    std::lock_guard lock(state_->m);
    return to_native(*state_, path);
}

// ---------------------------------------------------------------- kernel32: files

Result<std::uint32_t> Desktop::GetModuleFileNameW(HModule module, char16_t* buffer, std::uint32_t size) {
    State& s = *state_;
    // When enter yields a result for this call, that result is returned and nothing else happens.
    if (auto f = s.enter(__func__)) return *f;
    std::lock_guard lock(s.m);
    if (module != 0) return w32(error_mod_not_found);
    if (!buffer || size == 0) return w32(error_insufficient_buffer);
    const std::u16string& path = s.module_path;
    // Example: a 10-unit path into size 5 copies 4 units, ends the string at index 4 and returns
    // 5. With size 11 it copies all 10 and returns 10.
    const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(path.size(), size - 1));
    std::copy_n(path.data(), n, buffer);
    buffer[n] = u'\0';
    // A path cut short reports the whole buffer, as the real call does.
    return path.size() >= size ? size : n;
}

Result<std::uint32_t> Desktop::GetFileAttributesW(const std::u16string& path) {
    State& s = *state_;
    if (auto f = s.enter(__func__)) return *f;
    const std::optional<std::string> native = native_path(path);
    if (!native) return w32(error_path_not_found);
    struct stat st {};
    // stat follows symbolic links, so the attributes are those of the target.
    if (::stat(native->c_str(), &st) != 0) return w32(from_errno(errno, *native));
    if (S_ISDIR(st.st_mode)) return file_attribute_directory;
    // Same owner-write-bit rule as read_only: with the bit clear, the file reports the read-only
    // attribute.
    return (st.st_mode & S_IWUSR) ? file_attribute_normal : std::uint32_t{0x0001};  // READONLY
}

Status Desktop::CreateDirectoryW(const std::u16string& path) {
    State& s = *state_;
    if (auto f = s.enter(__func__)) return *f;
    const std::optional<std::string> native = native_path(path);
    if (!native) return w32(error_path_not_found);
    // The 0777 mode is further narrowed by the process umask.
    if (::mkdir(native->c_str(), 0777) != 0) {
        // EEXIST gives error_already_exists here, not the error_file_exists that from_errno would
        // give. A missing parent always gives error_path_not_found.
        if (errno == EEXIST) return w32(error_already_exists);
        if (errno == ENOENT) return w32(error_path_not_found);
        return w32(from_errno(errno, *native));
    }
    return {};
}

Result<Handle> Desktop::CreateFileW(const std::u16string& path, std::uint32_t access, std::uint32_t share,
                                    std::uint32_t disposition, std::uint32_t) {
    State& s = *state_;
    if (auto f = s.enter(__func__)) return *f;
    const std::optional<std::string> native = native_path(path);
    if (!native) return w32(error_path_not_found);
    const bool read = (access & (generic_read | file_read_data)) != 0;
    // Append-data access counts as write access.
    const bool write = (access & (generic_write | file_write_data | file_append_data)) != 0;
    const bool remove = (access & delete_access) != 0;
    // Appending without write-data makes every write land at the end of the file, through
    // O_APPEND.
    const bool append_only = (access & file_append_data) && !(access & (generic_write | file_write_data));
    int flags = O_CLOEXEC;
    // An open with neither read nor write, such as attributes or delete only, still gets a
    // read-only descriptor so the handle has one.
    flags |= (read && write) ? O_RDWR : write ? O_WRONLY : O_RDONLY;
    if (append_only) flags |= O_APPEND;
    bool truncates = false;
    switch (disposition) {
        case create_new:
            flags |= O_CREAT | O_EXCL;
            break;
        case create_always:
            flags |= O_CREAT | O_TRUNC;
            truncates = true;
            break;
        case open_existing:
            break;
        case open_always:
            flags |= O_CREAT;
            break;
        case truncate_existing:
            // truncate_existing needs write access.
            if (!write) return w32(error_invalid_parameter);
            flags |= O_TRUNC;
            truncates = true;
            break;
        default:
            return w32(error_invalid_parameter);
    }
    // The lock is taken only after native_path, which takes it on its own.
    std::lock_guard lock(s.m);
    struct stat st {};
    // These checks run only when the file exists. For a missing file the open alone decides.
    if (::stat(native->c_str(), &st) == 0) {
        // A folder cannot be opened as a file.
        if (S_ISDIR(st.st_mode)) return w32(error_access_denied);
        // create_new is exempt because its open fails with EEXIST on an existing file anyway.
        if ((write || truncates) && disposition != create_new && read_only(st))
            return w32(error_access_denied);
        if (disposition != create_new && sharing_conflict(s, key_of(st), read, write, remove, share)) {
            return w32(error_sharing_violation);
        }
        // Truncation is an unflushed change, so the old content is snapshotted before the open
        // destroys it.
        if (truncates) note_unflushed(s, key_of(st), *native);
    }
    // Mode 0666, narrowed by umask, applies only when the open creates the file.
    const int fd = ::open(native->c_str(), flags, 0666);
    if (fd < 0) return w32(from_errno(errno, *native));
    struct stat opened {};
    (void)::fstat(fd, &opened);
    const Handle handle = s.next_handle;
    // Handle values step by 4 from wherever next_handle stands.
    s.next_handle += 4;
    // The handle belongs to the calling process.
    s.handles.emplace(handle, KernelHandle{s.self_locked().pid,
                                           FileObject{fd, read, write, remove, share, key_of(opened)}});
    return handle;
}

Result<std::uint32_t> Desktop::ReadFile(Handle file, void* buffer, std::uint32_t size) {
    State& s = *state_;
    if (auto f = s.enter(__func__)) return *f;
    const Result<int> descriptor = descriptor_for(s, file, Access::Read);
    if (!descriptor) return descriptor.error();
    const int fd = *descriptor;
    for (;;) {
        // Short reads are returned as they are; 0 means end of file.
        const ssize_t n = ::read(fd, buffer, size);
        if (n >= 0) return static_cast<std::uint32_t>(n);
        // There is no path here, so ENOENT would map to error_file_not_found.
        if (errno != EINTR) return w32(from_errno(errno, {}));
    }
}

Result<std::uint32_t> Desktop::WriteFile(Handle file, const void* buffer, std::uint32_t size) {
    State& s = *state_;
    if (auto f = s.enter(__func__)) return *f;
    std::lock_guard lock(s.m);
    const FileObject* object = file_of(s, file);
    if (!object) return w32(error_invalid_handle);
    if (!object->write) return w32(error_access_denied);
    const int fd = object->fd;
    // The cache takes the bytes; the disk has them only once they are flushed.
    struct stat st {};
    // The write lands at the current position, or at the end of the file when the descriptor
    // appends. For example, appending 20 bytes to a 100-byte file marks bytes 100 to 119.
    off_t offset = ::lseek(fd, 0, SEEK_CUR);
    if ((::fcntl(fd, F_GETFL) & O_APPEND) && ::fstat(fd, &st) == 0) offset = st.st_size;
    // Only a file that still has a name, and a known offset, is journaled.
    if (const auto native = path_of(fd); native && offset >= 0) {
        State::UnflushedFile* unflushed = note_unflushed(s, object->file, *native);
        const auto end = static_cast<std::size_t>(offset) + size;
        // The bitmap grows to cover the write, new entries starting false, then the written range
        // is marked. For example, offset 10 and size 5 resize it to 15 and mark 10 to 14.
        if (unflushed->written.size() < end) unflushed->written.resize(end, false);
        std::fill(unflushed->written.begin() + offset,
                  unflushed->written.begin() + static_cast<std::ptrdiff_t>(end), true);
    }
    std::uint32_t written = 0;
    const auto* bytes = static_cast<const char*>(buffer);
    // Loops until every byte is written, resuming after partial writes and retrying EINTR.
    while (written < size) {
        const ssize_t n = ::write(fd, bytes + written, size - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return w32(from_errno(errno, {}));
        }
        written += static_cast<std::uint32_t>(n);
    }
    return written;
}

Result<std::int64_t> Desktop::GetFileSizeEx(Handle file) {
    State& s = *state_;
    if (auto f = s.enter(__func__)) return *f;
    std::lock_guard lock(s.m);
    FileObject* object = file_of(s, file);
    if (!object) return w32(error_invalid_handle);
    struct stat st {};
    // The size comes from the descriptor, so it includes writes not yet flushed.
    if (::fstat(object->fd, &st) != 0) return w32(from_errno(errno, {}));
    return static_cast<std::int64_t>(st.st_size);
}

Status Desktop::FlushFileBuffers(Handle file) {
    State& s = *state_;
    if (auto f = s.enter(__func__)) return *f;
    std::lock_guard lock(s.m);
    FileObject* object = file_of(s, file);
    if (!object) return w32(error_invalid_handle);
    if (!object->write) return w32(error_access_denied);
    // Once fsync succeeds the journal entry is dropped, and power_cut leaves the file as it is.
    if (::fsync(object->fd) != 0) return w32(from_errno(errno, {}));
    s.unflushed.erase(object->file);
    return {};
}

Status Desktop::MoveFileExW(const std::u16string& from, const std::u16string& to, std::uint32_t flags) {
    State& s = *state_;
    if (auto f = s.enter(__func__)) return *f;
    std::lock_guard lock(s.m);
    // to_native is used directly because s.m is already held.
    const std::optional<std::string> source = to_native(s, from);
    const std::optional<std::string> target = to_native(s, to);
    if (!source || !target) return w32(error_path_not_found);
    struct stat from_st {};
    // lstat identifies a symbolic-link source as the link itself, which is what rename moves.
    if (::lstat(source->c_str(), &from_st) != 0) return w32(from_errno(errno, *source));
    // The rename opens the file for deleting, so a handle that does not share deleting stands in its way.
    if (sharing_conflict(s, key_of(from_st), false, false, true, share_all))
        return w32(error_sharing_violation);
    struct stat to_st {};
    // stat on the target follows links.
    const bool replaces = ::stat(target->c_str(), &to_st) == 0;
    if (replaces) {
        if (S_ISDIR(to_st.st_mode)) return w32(error_access_denied);
        if (!(flags & movefile_replace_existing)) return w32(error_already_exists);
        // When both keys match, source and target are one file under two names, and the replace
        // checks are skipped.
        if (key_of(to_st) != key_of(from_st)) {
            // A read-only file is not replaced, nor is one that any handle holds open, whatever it
            // shares (Wine answers the same).
            if (read_only(to_st) || is_open(s, key_of(to_st))) return w32(error_access_denied);
        }
    }
    // A failed rename maps its errno against the target path.
    if (::rename(source->c_str(), target->c_str()) != 0) return w32(from_errno(errno, *target));
    // The journal keeps the new name; the replaced file's data is gone with it.
    if (replaces && key_of(to_st) != key_of(from_st)) s.unflushed.erase(key_of(to_st));
    // power_cut writes by path, so a journaled file that moved must point at its new name.
    if (auto it = s.unflushed.find(key_of(from_st)); it != s.unflushed.end())
        it->second.native_path = *target;
    return {};
}

Status Desktop::DeleteFileW(const std::u16string& path) {
    State& s = *state_;
    if (auto f = s.enter(__func__)) return *f;
    std::lock_guard lock(s.m);
    const std::optional<std::string> native = to_native(s, path);
    if (!native) return w32(error_path_not_found);
    struct stat st {};
    // If lstat fails, these checks are skipped and the errno from unlink decides.
    if (::lstat(native->c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode) || read_only(st)) return w32(error_access_denied);
        if (sharing_conflict(s, key_of(st), false, false, true, share_all))
            return w32(error_sharing_violation);
    }
    if (::unlink(native->c_str()) != 0) return w32(from_errno(errno, *native));
    // The journal entry goes with the file, so power_cut does not bring it back.
    s.unflushed.erase(key_of(st));
    return {};
}

Result<FileInformation> Desktop::GetFileInformationByHandle(Handle file) {
    State& s = *state_;
    if (auto f = s.enter(__func__)) return *f;
    std::lock_guard lock(s.m);
    const FileObject* object = file_of(s, file);
    if (!object) return w32(error_invalid_handle);
    struct stat st {};
    if (::fstat(object->fd, &st) != 0) return w32(from_errno(errno, {}));
    // The device number is narrowed to 32 bits as the volume serial. The inode is the file index,
    // and the link count is kept.
    return FileInformation{static_cast<std::uint32_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                           static_cast<std::uint32_t>(st.st_nlink)};
}

// Acts out the loss of the write cache. For each journaled file, bytes never written since the
// snapshot take the snapshot's value, and all other bytes become zero, while the length stays what
// it is now. Example: snapshot "abc" and current file "abXYZ" with bytes 2 to 4 written gives "ab"
// followed by three zero bytes.
void Desktop::power_cut() {
    std::lock_guard lock(state_->m);
    for (const auto& [file, unflushed] : state_->unflushed) {
        struct stat st {};
        // The file is skipped when its recorded path is gone or now names another file.
        if (::stat(unflushed.native_path.c_str(), &st) != 0 || key_of(st) != file) continue;
        std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const bool written = i < unflushed.written.size() && unflushed.written[i];
            if (!written && i < unflushed.on_disk.size()) bytes[i] = unflushed.on_disk[i];
        }
        // The file is rewritten whole. A failed open skips it, and a failed write leaves it cut
        // short.
        const int fd = ::open(unflushed.native_path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd < 0) continue;
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        ::close(fd);
    }
    // The journal is cleared for every file, skipped ones included.
    state_->unflushed.clear();
}

// ---------------------------------------------------------------- shell32

Result<std::u16string> Desktop::SHGetKnownFolderPath(const KnownFolderId& folder, std::uint32_t, Handle) {
    State& s = *state_;
    if (auto f = s.enter(__func__)) return *f;
    std::lock_guard lock(s.m);
    const KnownFolderId& roaming = folderid_roaming_app_data;
    // All four fields of the id are compared; roaming app data is the only folder known.
    const bool is_roaming = folder.data1 == roaming.data1 && folder.data2 == roaming.data2 &&
                            folder.data3 == roaming.data3 &&
                            std::memcmp(folder.data4, roaming.data4, sizeof folder.data4) == 0;
    if (!is_roaming) return WinError::from_hresult(e_invalidarg);
    // Until set_known_folder gives a path, the call fails with E_FAIL.
    if (!s.known_folder) return WinError::from_hresult(e_fail);
    return *s.known_folder;
}

}  // namespace lattiro::sim
