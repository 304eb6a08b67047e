// Processes, handles, mutexes, the registry, system messages, and the fault and call controls of the
// simulated desktop.

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "sim/desktop.hpp"
#include "sim/state.hpp"

namespace lattiro::sim {

using namespace lattiro::win;

namespace {

// Gives the simulated desktop its kernel32 and advapi32 calls and the controls that drive and
// inspect them. Processes, tokens, mutexes and files share one handle table, where each handle
// records its owning pid and an object variant. Registry keys live in a separate table of paths
// with their open access, and values are stored under lowercased path and name. Each Win32 call
// first lets enter answer for it and returns any failure it hands back, then works under the state
// mutex. The control methods take the same mutex to add faults and triggers, read the call log, or
// seed and read registry values and mutexes.
constexpr HKey hkey_classes_root = static_cast<std::int32_t>(0x80000000u);
constexpr HKey hkey_local_machine = static_cast<std::int32_t>(0x80000002u);
constexpr HKey hkey_users = static_cast<std::int32_t>(0x80000003u);
constexpr std::uint32_t process_name_native = 1;

// Folds only ASCII A–Z, so registry paths and value names compare case-insensitively for ASCII
// letters alone; any other letter keeps its case.
std::u16string lower(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out) {
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    }
    return out;
}

// "Software\\X\\" and "software\\x" name the same key.
std::u16string normal_key_path(std::u16string_view path) {
    // Lowercases the whole path first, then drops each backslash that starts the path or follows
    // another one. For example, "\\A\\\\B\\" becomes "a\\b".
    std::u16string out;
    for (char16_t c : lower(path)) {
        if (c == u'\\' && (out.empty() || out.back() == u'\\')) continue;
        out.push_back(c);
    }
    // A trailing separator is removed, so "x\\" and "x" end up as one registry entry.
    while (!out.empty() && out.back() == u'\\')
        out.pop_back();
    return out;
}

// Works on a root that is already normalized, and normalizes only the sub-key. With root "hklm"
// and sub-key "Software\\X\\", the result is "hklm\\software\\x". An empty or all-separator
// sub-key gives back the root itself, so a key can be opened again by its own path.
std::u16string join_key(const std::u16string& base, std::u16string_view sub) {
    const std::u16string tail = normal_key_path(sub);
    if (tail.empty()) return base;
    return base + u"\\" + tail;
}

// Win32 messages of the codes the simulation itself produces, with the system's line break.
struct Message {
    // This is compared directly with FormatMessageW's message_id, so HRESULT codes sit in the same
    // list as plain Win32 codes.
    std::uint32_t code;
    const char16_t* text;
};
// The list is searched linearly for the first match, so codes must not repeat. e_invalidarg shares
// the text of code 87.
constexpr Message messages[] = {
    {0, u"The operation completed successfully.\r\n"},
    {1, u"Incorrect function.\r\n"},
    {2, u"The system cannot find the file specified.\r\n"},
    {3, u"The system cannot find the path specified.\r\n"},
    {4, u"The system cannot open the file.\r\n"},
    {5, u"Access is denied.\r\n"},
    {6, u"The handle is invalid.\r\n"},
    {8, u"Not enough memory resources are available to process this command.\r\n"},
    {17, u"The system cannot move the file to a different disk drive.\r\n"},
    {19, u"The media is write protected.\r\n"},
    {31, u"A device attached to the system is not functioning.\r\n"},
    {32, u"The process cannot access the file because it is being used by another process.\r\n"},
    {80, u"The file exists.\r\n"},
    {87, u"The parameter is incorrect.\r\n"},
    {112, u"There is not enough space on the disk.\r\n"},
    {122, u"The data area passed to a system call is too small.\r\n"},
    {127, u"The specified procedure could not be found.\r\n"},
    {145, u"The directory is not empty.\r\n"},
    {183, u"Cannot create a file when that file already exists.\r\n"},
    {206, u"The filename or extension is too long.\r\n"},
    {234, u"More data is available.\r\n"},
    {1400, u"Invalid window handle.\r\n"},
    {1408, u"Invalid window; it belongs to other thread.\r\n"},
    {1409, u"Hot key is already registered.\r\n"},
    {1413, u"Invalid index.\r\n"},
    {1419, u"Hot key is not registered.\r\n"},
    {1426, u"Invalid hook procedure type.\r\n"},
    {1427, u"Invalid hook procedure.\r\n"},
    {1428, u"Cannot set nonlocal hook without a module handle.\r\n"},
    {1429, u"This hook procedure can only be set globally.\r\n"},
    {1444, u"Invalid thread identifier.\r\n"},
    {1461, u"Invalid monitor handle.\r\n"},
    {e_notimpl, u"Not implemented\r\n"},
    {e_fail, u"Unspecified error\r\n"},
    {e_invalidarg, u"The parameter is incorrect.\r\n"},
};

}  // namespace

// Handles the per-type cleanup that CloseHandle runs before it erases the handle. A mutex entry is
// a reference count that is removed when it reaches zero, so mutex_exists turns false once the
// last handle is closed. A file descriptor is closed once and set to -1. Process and token objects
// need nothing here.
void Desktop::State::close_kernel_object_locked(KernelHandle& handle) {
    if (auto* mutex = std::get_if<MutexObject>(&handle.object)) {
        auto it = mutexes.find(mutex->key);
        if (it != mutexes.end() && --it->second == 0) mutexes.erase(it);
    } else if (auto* file = std::get_if<FileObject>(&handle.object)) {
        if (file->fd >= 0) ::close(file->fd);
        file->fd = -1;
    }
}

// ---------------------------------------------------------------- kernel32: processes and threads

std::uint32_t Desktop::GetCurrentThreadId() {
    // The ids come from the thread record of the calling thread, not from its process record.
    state_->enter(__func__);
    std::lock_guard lock(state_->m);
    return state_->self_locked().tid;
}

std::uint32_t Desktop::GetCurrentProcessId() {
    state_->enter(__func__);
    std::lock_guard lock(state_->m);
    return state_->self_locked().pid;
}

void Desktop::GetStartupInfoW(StartupInfo& info) {
    state_->enter(__func__);
    std::lock_guard lock(state_->m);
    // The structure is reset first, so a process with no startup_show value reports no flags and a
    // zero show state.
    info = StartupInfo{};
    const ProcessRec* process = state_->process_locked(state_->self_locked().pid);
    if (process && process->startup_show) {
        info.flags = startf_useshowwindow;
        info.show_window = static_cast<std::uint16_t>(*process->startup_show);
    }
}

// Unlike the other calls, this one never passes through enter, so it cannot be made to fail and
// cannot trigger an action.
std::uint32_t Desktop::GetLastError() {
    std::lock_guard lock(state_->m);
    return state_->self_locked().last_error;
}

// The inherit flag is ignored. Pid 0 and unknown pids are both answered with
// ERROR_INVALID_PARAMETER rather than an invalid-handle error.
Result<Handle> Desktop::OpenProcess(std::uint32_t access, bool, std::uint32_t process_id) {
    State& s = *state_;
    if (auto f = s.enter(__func__)) return *f;
    std::lock_guard lock(s.m);
    const ProcessRec* p = s.process_locked(process_id);
    if (process_id == 0 || !p) return w32(error_invalid_parameter);
    // A protected process refuses even the limited query right, and this check runs before any
    // integrity comparison.
    if (p->spec.protected_process) return w32(error_access_denied);
    // Beyond the limited query right, a higher integrity level keeps a lower caller out.
    if ((access & ~process_query_limited_information) != 0) {
        // If the caller has no process record, the integrity check is skipped and the open
        // succeeds.
        const ProcessRec* caller = s.process_locked(s.self_locked().pid);
        if (caller && static_cast<int>(p->spec.integrity) > static_cast<int>(caller->spec.integrity)) {
            return w32(error_access_denied);
        }
    }
    // Handles step by 4 from next_handle and are never reused. The new handle is owned by the
    // caller's pid and refers to the target process by its pid.
    const Handle handle = s.next_handle;
    s.next_handle += 4;
    s.handles.emplace(handle, KernelHandle{s.self_locked().pid, ProcessObject{process_id}});
    return handle;
}

Status Desktop::QueryFullProcessImageNameW(Handle process, std::uint32_t flags, char16_t* buffer,
                                           std::uint32_t& size) {
    State& s = *state_;
    if (auto f = s.enter(__func__)) return *f;
    std::lock_guard lock(s.m);
    auto it = s.handles.find(process);
    const auto* object = it == s.handles.end() ? nullptr : std::get_if<ProcessObject>(&it->second.object);
    // A token handle holds a ProcessObject too, so the token flag is what keeps it from being
    // accepted as a process handle here.
    if (!object || object->token) return w32(error_invalid_handle);
    const ProcessRec* p = s.process_locked(object->pid);
    if (!p) return w32(error_invalid_handle);
    std::u16string path = p->spec.image;
    // The native form swaps only a leading drive prefix. "C:\\a.exe" becomes
    // "\\Device\\HarddiskVolume3\\a.exe", while a path without a drive letter is left unchanged.
    if (flags & process_name_native) {
        if (path.size() >= 2 && path[1] == u':') path = u"\\Device\\HarddiskVolume3" + path.substr(2);
    }
    // On input, size counts the characters of the buffer including the terminator; on success it
    // returns the length without it. An 8-character path therefore needs size 9 and returns 8. On
    // failure, size is left as it was.
    if (!buffer || path.size() + 1 > size) return w32(error_insufficient_buffer);
    std::copy(path.begin(), path.end(), buffer);
    buffer[path.size()] = u'\0';
    size = static_cast<std::uint32_t>(path.size());
    return {};
}

// "GetCurrentProcess function": a pseudo-handle, (HANDLE)-1, that stands for the calling process.
Handle Desktop::GetCurrentProcess() {
    // The pseudo-handle is never entered in the handle table, so CloseHandle on it fails.
    // OpenProcessToken recognises it directly.
    state_->enter(__func__);
    return invalid_handle_value;
}

namespace {

// Maps each integrity level to its mandatory-label RID, which GetTokenInformation writes into the
// SID.
std::uint32_t mandatory_rid(Integrity level) {
    switch (level) {
        case Integrity::Low:
            return security_mandatory_low_rid;
        case Integrity::Medium:
            return security_mandatory_medium_rid;
        case Integrity::High:
            return security_mandatory_high_rid;
        case Integrity::System:
            break;
    }
    return security_mandatory_system_rid;
}

}  // namespace

// "OpenProcessToken function": the process handle needs PROCESS_QUERY_LIMITED_INFORMATION, which every
// handle here has; the token's DACL lets in the account that started the process, so a process of the
// same user opens the token of an elevated one, while another account's (a service's, at System level)
// or another session's stays closed without SE_DEBUG_NAME.
Result<Handle> Desktop::OpenProcessToken(Handle process, std::uint32_t access) {
    State& s = *state_;
    if (auto f = s.enter(__func__)) return *f;
    std::lock_guard lock(s.m);
    const std::uint32_t self = s.self_locked().pid;
    std::uint32_t pid = 0;
    // The pseudo-handle resolves to the caller's own pid. Any other handle must be a process
    // handle, not a token.
    if (process == invalid_handle_value) {
        pid = self;
    } else {
        auto it = s.handles.find(process);
        const auto* object = it == s.handles.end() ? nullptr : std::get_if<ProcessObject>(&it->second.object);
        if (!object || object->token) return w32(error_invalid_handle);
        pid = object->pid;
    }
    const ProcessRec* target = s.process_locked(pid);
    if (!target) return w32(error_invalid_handle);
    // A process can always open its own token. For another process, a System-level target is
    // refused unless the caller is also at System level, and any difference in session is refused
    // too.
    if (pid != self) {
        const ProcessRec* caller = s.process_locked(self);
        const bool other_account = target->spec.integrity == Integrity::System &&
                                   (!caller || caller->spec.integrity != Integrity::System);
        if (other_account || (caller && caller->spec.session != target->spec.session))
            return w32(error_access_denied);
    }
    const Handle handle = s.next_handle;
    s.next_handle += 4;
    // The token is stored as a ProcessObject with the token flag set and the requested access,
    // which GetTokenInformation later checks for TOKEN_QUERY.
    s.handles.emplace(handle, KernelHandle{self, ProcessObject{pid, true, access}});
    return handle;
}

// "GetTokenInformation function": TokenIntegrityLevel needs TOKEN_QUERY and answers a
// TOKEN_MANDATORY_LABEL whose SID (S-1-16-RID, "Well-known SIDs") follows it in the buffer; a buffer too
// small gets ERROR_INSUFFICIENT_BUFFER with the size needed. Only that class is modelled.
Status Desktop::GetTokenInformation(Handle token, int information_class, void* buffer, std::uint32_t size,
                                    std::uint32_t& needed) {
    State& s = *state_;
    if (auto f = s.enter(__func__)) return *f;
    std::lock_guard lock(s.m);
    auto it = s.handles.find(token);
    const auto* object = it == s.handles.end() ? nullptr : std::get_if<ProcessObject>(&it->second.object);
    if (!object || !object->token) return w32(error_invalid_handle);
    if ((object->token_access & token_query) == 0) return w32(error_access_denied);
    if (information_class != token_integrity_level) return w32(error_invalid_parameter);
    const ProcessRec* p = s.process_locked(object->pid);
    if (!p) return w32(error_invalid_handle);

    constexpr std::uint32_t sid_size = 12;  // revision, count, 6-byte authority, one sub-authority
    // needed is set before the buffer check, so a call with a null buffer learns the size to pass
    // next time.
    needed = static_cast<std::uint32_t>(sizeof(win::TokenMandatoryLabel)) + sid_size;
    if (!buffer || size < needed) return w32(error_insufficient_buffer);
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    // The SID is written into the caller's buffer right after the label, and the label's SID
    // pointer points into that same buffer. Both must stay together if the buffer is copied.
    std::uint8_t* sid = bytes + sizeof(win::TokenMandatoryLabel);
    const std::uint8_t head[8] = {1, 1, 0, 0, 0, 0, 0, 16};  // SECURITY_MANDATORY_LABEL_AUTHORITY
    std::memcpy(sid, head, sizeof head);
    const std::uint32_t rid = mandatory_rid(p->spec.integrity);
    // The RID is copied in host byte order.
    std::memcpy(sid + 8, &rid, sizeof rid);
    const win::TokenMandatoryLabel label{sid, se_group_integrity};
    std::memcpy(bytes, &label, sizeof label);
    return {};
}

Status Desktop::CloseHandle(Handle handle) {
    State& s = *state_;
    if (auto f = s.enter(__func__)) return *f;
    std::lock_guard lock(s.m);
    auto it = s.handles.find(handle);
    if (it == s.handles.end()) return w32(error_invalid_handle);
    // Cleanup runs before erase because close_kernel_object_locked works on the entry still held
    // in the map.
    s.close_kernel_object_locked(it->second);
    s.handles.erase(it);
    return {};
}

CreatedMutex Desktop::CreateMutexW(bool, const std::u16string& name) {
    State& s = *state_;
    if (auto f = s.enter(__func__)) {
        const std::uint32_t code = f->code();
        // A failure from enter yields a zero handle, not a Status. A code whose top 16 bits are
        // 0x8007 is cut down to its low 16 bits, so 0x80070005 gives 5; any other code passes
        // through unchanged.
        return CreatedMutex{0, (code & 0xFFFF0000u) == 0x80070000u ? code & 0xFFFFu : code};
    }
    std::lock_guard lock(s.m);
    const ThreadRec& self = s.self_locked();
    const ProcessRec* process = s.process_locked(self.pid);
    // A caller without a process record is treated as being in session 1.
    const std::uint32_t session = process ? process->spec.session : 1;
    std::pair<std::uint32_t, std::u16string> key;
    if (name.empty()) {
        // Unnamed: a fresh object every time, in a namespace no name reaches.
        std::u16string unique = u"#";
        // A counter that only ever increases keeps every unnamed mutex distinct, such as "#0" and
        // then "#1".
        for (char c : std::to_string(s.next_unnamed++))
            unique.push_back(static_cast<char16_t>(c));
        key = {0xFFFFFFFFu, unique};
    } else if (name.rfind(u"Global\\", 0) == 0) {
        // "Global\\" names are placed in session 0, and "Local\\" names in the caller's session.
        // In session 1, "Local\\app" and "app" therefore name the same mutex. The remaining name
        // is compared with its case kept.
        key = {0, name.substr(7)};
    } else if (name.rfind(u"Local\\", 0) == 0) {
        key = {session, name.substr(6)};
    } else if (name.find(u'\\') != std::u16string::npos) {
        return CreatedMutex{0, error_path_not_found};
    } else {
        key = {session, name};
    }
    // Whether the name existed is read before the count is raised. A second create of one name
    // returns a fresh handle with ERROR_ALREADY_EXISTS and adds one more reference.
    const bool existed = s.mutexes.count(key) != 0;
    ++s.mutexes[key];
    const Handle handle = s.next_handle;
    s.next_handle += 4;
    s.handles.emplace(handle, KernelHandle{self.pid, MutexObject{key}});
    return CreatedMutex{handle, existed ? error_already_exists : error_success};
}

Status Desktop::SetThreadDescription(const std::u16string& description) {
    if (auto f = state_->enter(__func__)) return *f;
    std::lock_guard lock(state_->m);
    // The description is stored on the calling thread's record with no length check.
    state_->self_locked().name = description;
    return {};
}

std::optional<std::u16string> Desktop::FormatMessageW(std::uint32_t, std::uint32_t message_id,
                                                      std::uint32_t) {
    // Flags and language are ignored; only message_id selects the text. Both a failure from enter
    // and an unknown code give nullopt.
    if (state_->enter(__func__)) return std::nullopt;
    for (const Message& m : messages) {
        if (m.code == message_id) return std::u16string(m.text);
    }
    return std::nullopt;
}

std::optional<std::string> Desktop::wine_get_version() {
    if (state_->enter(__func__)) return std::nullopt;
    std::lock_guard lock(state_->m);
    // This returns whatever set_wine_version last stored, including nullopt.
    return state_->wine_version;
}

Status Desktop::SetProcessDpiAwarenessContext(DpiContext context) {
    State& s = *state_;
    if (auto f = s.enter(__func__)) return *f;
    std::lock_guard lock(s.m);
    // Only context values from -5 to -1 are accepted.
    if (context > -1 || context < -5) return w32(error_invalid_parameter);
    // The awareness of a process is set once.
    if (s.dpi_awareness) return w32(error_access_denied);
    s.dpi_awareness = context;
    return {};
}

Result<std::uint32_t> Desktop::GetProcessDpiAwareness(Handle process) {
    State& s = *state_;
    if (auto f = s.enter(__func__)) return *f;
    std::lock_guard lock(s.m);
    // Only handle 0 is accepted; any other value fails with an E_INVALIDARG HRESULT rather than a
    // Win32 code.
    if (process != 0) return WinError::from_hresult(e_invalidarg);
    // Without a manifest or a call that set it, a process is DPI unaware.
    if (!s.dpi_awareness) return process_dpi_unaware;
    // Contexts -3 and the per-monitor v2 context report per-monitor awareness, and -2 reports
    // system awareness. Any other stored context, such as -1 or -5, reports unaware.
    switch (*s.dpi_awareness) {
        case dpi_awareness_context_per_monitor_aware_v2:
        case -3:  // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE
            return process_per_monitor_dpi_aware;
        case -2:  // DPI_AWARENESS_CONTEXT_SYSTEM_AWARE
            return process_system_dpi_aware;
        default:
            return process_dpi_unaware;
    }
}

// ---------------------------------------------------------------- advapi32

namespace {

std::optional<std::u16string> root_path(const Desktop::State& s, HKey key, std::uint32_t session) {
    // HKCU is stored per session, using one digit of the session number, so session 1 reads and
    // writes under "hkcu:1".
    if (key == hkey_current_user)
        return u"hkcu:" + std::u16string(1, static_cast<char16_t>(u'0' + session % 10));
    if (key == hkey_local_machine) return std::u16string(u"hklm");
    if (key == hkey_classes_root) return std::u16string(u"hkcr");
    if (key == hkey_users) return std::u16string(u"hku");
    // Any other HKey must be an open key handle, whose stored path then becomes the base. The
    // access it was opened with is not checked here, which lets a handle opened only for querying
    // still create or open sub-keys.
    auto it = s.registry_handles.find(key);
    if (it == s.registry_handles.end()) return std::nullopt;
    return it->second.path;
}

// The path of an open key that was opened with the access a call needs; the caller holds the lock.
Result<std::u16string> key_path_with(const Desktop::State& s, HKey key, std::uint32_t access) {
    // Predefined roots are not in this table, so value calls made on a root itself fail with
    // ERROR_INVALID_HANDLE.
    auto it = s.registry_handles.find(key);
    if (it == s.registry_handles.end()) return w32(error_invalid_handle);
    // The check passes if any bit of the needed access was granted at open time.
    if (!(it->second.access & access)) return w32(error_access_denied);
    return it->second.path;
}

std::uint32_t own_session(const Desktop::State& s, std::uint32_t pid) {
    const ProcessRec* p = s.process_locked(pid);
    // This uses the same session-1 default as CreateMutexW when the process record is missing.
    return p ? p->spec.session : 1;
}

}  // namespace

Result<HKey> Desktop::RegCreateKeyExW(HKey key, const std::u16string& sub_key, std::uint32_t,
                                      std::uint32_t access) {
    State& s = *state_;
    if (auto f = s.enter(__func__)) return *f;
    std::lock_guard lock(s.m);
    const ThreadRec& self = s.self_locked();
    const auto root = root_path(s, key, own_session(s, self.pid));
    if (!root) return w32(error_invalid_handle);
    const std::u16string path = join_key(*root, sub_key);
    // Only a new key under HKLM needs High integrity or above. Opening an existing HKLM key
    // through this call succeeds at any level.
    if (path.rfind(u"hklm", 0) == 0 && !s.registry.count(path)) {
        const ProcessRec* p = s.process_locked(self.pid);
        if (!p || static_cast<int>(p->spec.integrity) < static_cast<int>(Integrity::High)) {
            return w32(error_access_denied);
        }
    }
    // Only the full path is added. Intermediate keys are not created, so RegOpenKeyExW on a parent
    // still fails unless that parent was created itself.
    s.registry[path];
    // Registry handles are counted separately from kernel handles, also stepping by 4, and the
    // stored access is what key_path_with checks later.
    const HKey handle = s.next_hkey;
    s.next_hkey += 4;
    s.registry_handles.emplace(handle, RegistryHandle{path, access});
    return handle;
}

Result<HKey> Desktop::RegOpenKeyExW(HKey key, const std::u16string& sub_key, std::uint32_t,
                                    std::uint32_t access) {
    State& s = *state_;
    if (auto f = s.enter(__func__)) return *f;
    std::lock_guard lock(s.m);
    const auto root = root_path(s, key, own_session(s, s.self_locked().pid));
    if (!root) return w32(error_invalid_handle);
    const std::u16string path = join_key(*root, sub_key);
    // The lookup uses the exact normalized path, so an existing key opens whatever the case or
    // extra separators of the sub-key. No integrity check applies to opening.
    if (!s.registry.count(path)) return w32(error_file_not_found);
    const HKey handle = s.next_hkey;
    s.next_hkey += 4;
    s.registry_handles.emplace(handle, RegistryHandle{path, access});
    return handle;
}

Status Desktop::RegSetValueExW(HKey key, const std::u16string& value_name, std::uint32_t type,
                               const void* data, std::uint32_t size) {
    State& s = *state_;
    if (auto f = s.enter(__func__)) return *f;
    std::lock_guard lock(s.m);
    const Result<std::u16string> path = key_path_with(s, key, key_set_value);
    if (!path) return path.error();
    // A zero size with null data stores an empty value.
    if (size != 0 && !data) return w32(error_invalid_parameter);
    RegistryValue value;
    value.type = type;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    value.data.assign(bytes, bytes + size);
    // The map key is the lowercased name, while the spelling given is kept alongside it. Setting
    // "Foo" after "foo" replaces the value and keeps "Foo" as its name.
    s.registry[*path].values[lower(value_name)] = {value_name, std::move(value)};
    return {};
}

Status Desktop::RegQueryValueExW(HKey key, const std::u16string& value_name, std::uint32_t& type, void* data,
                                 std::uint32_t& size) {
    State& s = *state_;
    if (auto f = s.enter(__func__)) return *f;
    std::lock_guard lock(s.m);
    const Result<std::u16string> path = key_path_with(s, key, key_query_value);
    if (!path) return path.error();
    // operator[] adds an empty record if the path has no entry, so the lookup below finds nothing
    // and reports ERROR_FILE_NOT_FOUND.
    const RegistryKeyRec& rec = s.registry[*path];
    auto value = rec.values.find(lower(value_name));
    if (value == rec.values.end()) return w32(error_file_not_found);
    const RegistryValue& v = value->second.second;
    // The type is written as soon as the value is found, even when the data does not fit.
    type = v.type;
    const auto needed = static_cast<std::uint32_t>(v.data.size());
    // A null data pointer is a size query: it succeeds and only reports the byte count.
    if (!data) {
        size = needed;
        return {};
    }
    // When the buffer is too small, size is set to the needed count and nothing is copied, so a
    // caller can grow its buffer and call again.
    if (size < needed) {
        size = needed;
        return w32(error_more_data);
    }
    std::memcpy(data, v.data.data(), needed);
    size = needed;
    return {};
}

Status Desktop::RegDeleteValueW(HKey key, const std::u16string& value_name) {
    State& s = *state_;
    if (auto f = s.enter(__func__)) return *f;
    std::lock_guard lock(s.m);
    const Result<std::u16string> path = key_path_with(s, key, key_set_value);
    if (!path) return path.error();
    if (s.registry[*path].values.erase(lower(value_name)) == 0) return w32(error_file_not_found);
    return {};
}

Status Desktop::RegCloseKey(HKey key) {
    State& s = *state_;
    if (auto f = s.enter(__func__)) return *f;
    std::lock_guard lock(s.m);
    // Closing a predefined root succeeds and changes nothing.
    if (key == hkey_current_user || key == hkey_local_machine || key == hkey_classes_root ||
        key == hkey_users) {
        return {};
    }
    if (s.registry_handles.erase(key) == 0) return w32(error_invalid_handle);
    return {};
}

// ---------------------------------------------------------------- controls: kernel and registry

std::optional<RegistryValue> Desktop::registry_value(std::u16string_view key,
                                                     std::u16string_view name) const {
    // These controls read HKCU for the session of own_pid, not of the calling thread, and they
    // skip enter, so they are neither logged nor open to faults.
    const State& s = *state_;
    std::lock_guard lock(s.m);
    const auto root = root_path(s, hkey_current_user, own_session(s, s.own_pid));
    auto k = s.registry.find(join_key(*root, key));
    if (k == s.registry.end()) return std::nullopt;
    auto v = k->second.values.find(lower(name));
    if (v == k->second.values.end()) return std::nullopt;
    return v->second.second;
}

std::optional<std::u16string> Desktop::registry_string(std::u16string_view key,
                                                       std::u16string_view name) const {
    auto value = registry_value(key, name);
    if (!value || value->type != reg_sz) return std::nullopt;
    // The byte count is halved, so an odd trailing byte is dropped. Only one trailing terminator
    // is removed: the 6 bytes of "h", "i", NUL give "hi".
    std::u16string text(value->data.size() / 2, u'\0');
    std::memcpy(text.data(), value->data.data(), text.size() * 2);
    if (!text.empty() && text.back() == u'\0') text.pop_back();
    return text;
}

void Desktop::set_registry_value(std::u16string_view key, std::u16string_view name, RegistryValue value) {
    State& s = *state_;
    std::lock_guard lock(s.m);
    const auto root = root_path(s, hkey_current_user, own_session(s, s.own_pid));
    // As with RegSetValueExW, the key is created if absent and the value is stored under its
    // lowercased name.
    s.registry[join_key(*root, key)].values[lower(name)] = {std::u16string(name), std::move(value)};
}

std::size_t Desktop::registry_values(std::u16string_view key) const {
    const State& s = *state_;
    std::lock_guard lock(s.m);
    const auto root = root_path(s, hkey_current_user, own_session(s, s.own_pid));
    auto k = s.registry.find(join_key(*root, key));
    return k == s.registry.end() ? 0 : k->second.values.size();
}

bool Desktop::mutex_exists(std::u16string_view name, std::uint32_t session) const {
    std::lock_guard lock(state_->m);
    // The name is compared exactly as created after any prefix was removed, and session 0 holds
    // the "Global\\" names.
    return state_->mutexes.count({session, std::u16string(name)}) != 0;
}

std::size_t Desktop::open_handles() const {
    std::lock_guard lock(state_->m);
    // This counts process, token, mutex and file handles, but not registry handles.
    return state_->handles.size();
}

std::optional<DpiContext> Desktop::dpi_awareness() const {
    std::lock_guard lock(state_->m);
    return state_->dpi_awareness;
}

void Desktop::set_wine_version(std::optional<std::string> version) {
    std::lock_guard lock(state_->m);
    state_->wine_version = std::move(version);
}

// ---------------------------------------------------------------- controls: faults and calls

void Desktop::fail(std::string_view call, WinError error, int times, Window window) {
    std::lock_guard lock(state_->m);
    // A count of zero or less is stored as -1, and fail_always relies on this by passing 0. The
    // window is stored as its raw value.
    state_->faults.push_back(Fault{std::string(call), error, times <= 0 ? -1 : times, window.value});
}

void Desktop::fail_always(std::string_view call, WinError error, Window window) {
    fail(call, error, 0, window);
}

void Desktop::clear_faults() {
    std::lock_guard lock(state_->m);
    state_->faults.clear();
}

void Desktop::on_call(std::string_view call, int nth, std::function<void()> action) {
    std::lock_guard lock(state_->m);
    // nth is raised to at least 1, so passing 0 or a negative number means the first call.
    state_->triggers.push_back(Trigger{std::string(call), std::max(nth, 1), std::move(action)});
}

std::vector<CallRecord> Desktop::calls() const {
    std::lock_guard lock(state_->m);
    // The log is returned as a copy taken under the lock, so later calls do not change it.
    return {state_->call_log.begin(), state_->call_log.end()};
}

std::size_t Desktop::count(std::string_view call) const {
    std::lock_guard lock(state_->m);
    // A call that was never counted reports 0 rather than being added to the map.
    auto it = state_->call_counts.find(call);
    return it == state_->call_counts.end() ? 0 : it->second;
}

void Desktop::clear_calls() {
    std::lock_guard lock(state_->m);
    // Both the ordered log and the per-name counts are cleared, so count and calls stay consistent
    // afterwards.
    state_->call_log.clear();
    state_->call_counts.clear();
}

void Desktop::record_calls(bool on) {
    std::lock_guard lock(state_->m);
    // Only the record flag is stored here; nothing already in the log is cleared.
    state_->record = on;
}

}  // namespace lattiro::sim
