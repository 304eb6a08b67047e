#include "app/startup.hpp"

#include <algorithm>
#include <cstdio>
#include <limits>

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/config_io.hpp"
#include "app/config_read.hpp"
#include "app/notices.hpp"
#include "win/hooks.hpp"
#include "win/monitor.hpp"
#include "win/overlay.hpp"
#include "win/startup_show.hpp"
#include "win/utf16.hpp"

namespace lattiro {

namespace {

constexpr std::string_view log_target = "lattiro";

}  // namespace

std::vector<std::pair<std::int32_t, std::string>> hotkey_pairs(const Bindings& bindings) {
    std::vector<std::pair<std::int32_t, std::string>> pairs;
    pairs.reserve(chord_bindings.size());
    for (const ChordBinding& binding : chord_bindings)
        pairs.emplace_back(binding.hotkey_id, bindings.*binding.member);
    return pairs;
}

std::vector<win::HotkeySpec> hotkeys_from_bindings(
    std::span<const std::pair<std::int32_t, std::string>> pairs) {
    std::vector<win::HotkeySpec> hotkeys;
    for (const auto& [command, text] : pairs) {
        if (const std::optional<win::Chord> chord = win::parse_chord(text)) {
            hotkeys.push_back({command, chord->mods, chord->vk});
        } else if (!text.empty()) {
            log::warn("lattiro::app", "binding {:?} is not a hotkey lattiro understands", text);
        }
    }
    return hotkeys;
}

namespace {

std::size_t utf16_units(std::string_view text) {
    return win::to_utf16(text).size();
}

// The chord as the user wrote it, its binding's key, and why it is not in force.
struct Unavailable {
    std::string item;
    std::string reason;
};

Unavailable unavailable(const win::HotkeyOutcome& outcome, const Bindings& bindings) {
    const ChordBinding* binding = chord_binding_of(outcome.spec.id);
    const std::string chord = binding ? bindings.*binding->member : fmt::format("hotkey {}", outcome.spec.id);
    const std::string_view key = binding ? binding->key : std::string_view{"?"};
    if (outcome.types) {
        return {fmt::format("{} ({}, types {} on {})", chord, key, outcome.types->character,
                            outcome.types->layout),
                fmt::format("{} ({}) is not available: with AltGr it types {:?} on {}", chord, key,
                            outcome.types->character, outcome.types->layout)};
    }
    const win::WinError error = outcome.refused.value_or(win::WinError::from_win32(0));
    const std::string why = error == win::WinError::from_win32(win::error_hotkey_already_registered)
                                ? std::string("another program uses it")
                                : error.text();
    return {fmt::format("{} ({})", chord, key), fmt::format("{} ({}) is not available: {}", chord, key, why)};
}

}  // namespace

std::string unavailable_hotkeys_text(std::span<const std::string> items, std::string_view log_path,
                                     std::span<const std::string> sentences) {
    std::string text;
    if (!items.empty()) {
        text = fmt::format("{} {} not available: {}.", items.size(),
                           items.size() == 1 ? "hotkey is" : "hotkeys are", fmt::join(items, ", "));
    }
    if (!sentences.empty()) text += (text.empty() ? "" : " ") + as_sentences(sentences);
    if (!log_path.empty()) {
        std::string with_log = fmt::format("{} Details in {}", text, log_path);
        if (utf16_units(with_log) <= balloon_text_units) return with_log;
    }
    return ui::tray::fit_utf16_units(text, ui::tray::balloon_text_units);
}

void report_hotkeys(std::span<const win::HotkeyOutcome> outcomes, const Bindings& bindings,
                    std::string_view log_path, std::span<const std::string> unusable) {
    const auto in_force = std::count_if(outcomes.begin(), outcomes.end(),
                                        [](const win::HotkeyOutcome& o) { return o.in_force(); });
    log::info(log_target, "{} global hotkey(s) in force", in_force);
    std::vector<std::string> items;
    for (const win::HotkeyOutcome& outcome : outcomes) {
        if (outcome.in_force()) continue;
        Unavailable u = unavailable(outcome, bindings);
        log::warn(log_target, "{}", u.reason);
        items.push_back(std::move(u.item));
    }
    std::vector<std::string> sentences = unparsed_chords(bindings);
    sentences.insert(sentences.end(), unusable.begin(), unusable.end());
    if (!items.empty() || !sentences.empty()) tell_user(unavailable_hotkeys_text(items, log_path, sentences));
}

std::unique_ptr<LogFileSink> LogFileSink::open(const std::u16string& path,
                                               std::chrono::milliseconds look_every) {
    std::unique_ptr<LogFileSink> sink(new LogFileSink(path, look_every));
    if (!sink->open_path()) return nullptr;
    sink->next_look_ = std::chrono::steady_clock::now() + look_every;
    return sink;
}

LogFileSink::~LogFileSink() {
    close();
}

bool LogFileSink::open_path() {
    const win::Result<win::Handle> handle = win::api().CreateFileW(
        path_, win::file_append_data, win::file_share_read | win::file_share_write | win::file_share_delete,
        win::open_always, win::file_attribute_normal);
    if (!handle) return false;
    close();
    handle_ = *handle;
    const win::Result<win::FileInformation> info = win::api().GetFileInformationByHandle(*handle);
    file_ = info ? std::optional(*info) : std::nullopt;
    return true;
}

void LogFileSink::close() {
    if (handle_) (void)win::api().CloseHandle(*handle_);
    handle_.reset();
    file_.reset();
}

void LogFileSink::follow_path() {
    if (handle_) {
        // A look asks for no access, so it stands in the way of no other program.
        const win::Result<win::Handle> probe = win::api().CreateFileW(
            path_, 0, win::file_share_read | win::file_share_write | win::file_share_delete,
            win::open_existing, win::file_attribute_normal);
        if (probe) {
            const win::Result<win::FileInformation> there = win::api().GetFileInformationByHandle(*probe);
            (void)win::api().CloseHandle(*probe);
            // Only the volume and the file index tell a file; a link count changes under a hard link.
            if (!there || !file_ ||
                (there->volume_serial_number == file_->volume_serial_number &&
                 there->file_index == file_->file_index)) {
                return;
            }
        } else {
            const std::uint32_t code = probe.error().code() & 0xFFFFu;
            // "DeleteFile function": a file deleted while handles are open stays until the last one closes
            // and refuses every open meanwhile; this sink's handle may be that last one.
            if (code == win::error_access_denied) {
                close();
            } else if (code != win::error_file_not_found && code != win::error_path_not_found) {
                return;
            }
        }
    }
    (void)open_path();
}

void LogFileSink::write(const log::RecordView&, std::string_view line) {
    // A clock read is no system call; the look at the path is, so it comes at most once per interval.
    if (const auto now = std::chrono::steady_clock::now(); now >= next_look_) {
        next_look_ = now + look_every_;
        follow_path();
    }
    if (!handle_) return;
    // A record longer than one call can take goes in pieces; a failed write loses the rest of the line.
    while (!line.empty()) {
        const auto size = static_cast<std::uint32_t>(
            std::min<std::size_t>(line.size(), std::numeric_limits<std::uint32_t>::max()));
        const win::Result<std::uint32_t> written = win::api().WriteFile(*handle_, line.data(), size);
        if (!written || *written == 0) return;
        line.remove_prefix(*written);
    }
}

int run_lattiro(const StartupParts& parts) {
    const std::optional<win::Handle> mutex = win::acquire_single_instance();
    if (!mutex) {
        std::fputs(already_running_text.data(), stderr);
        std::fflush(stderr);
        return 0;
    }

    const std::u16string folder = parent_folder(config_path());
    (void)create_folders(folder);
    const std::u16string log_path = join_path(folder, log_file_name);
    std::unique_ptr<LogFileSink> sink = LogFileSink::open(log_path);
    const bool logging = sink != nullptr;
    // Without a log file there is no logger, and every record anywhere is dropped.
    if (logging) log::install(std::move(sink));
    log::info(log_target, "lattiro {} starting", version);
    if (logging) log::info(log_target, "logging to {}", win::to_utf8(log_path));

    (void)win::enable_per_monitor_dpi();
    win::consume_startup_show_command();

    auto [sender, receiver] = gui_channel();
    park_receiver(std::move(receiver));
    set_gui_sender(sender);

    std::optional<Config> config = load_config(LoadNotice::WithHotkeys);
    drag_trigger_flags(*config);
    std::vector<win::HotkeySpec> hotkeys = hotkeys_from_bindings(hotkey_pairs(config->bindings));
    log::info(log_target, "{} global hotkey(s) registered", hotkeys.size());
    win::set_hotkey_report([bindings = config->bindings, unusable = unusable_values(*config),
                            log_text = logging ? win::to_utf8(log_path) : std::string()](
                               std::span<const win::HotkeyOutcome> outcomes) {
        report_hotkeys(outcomes, bindings, log_text, unusable);
    });

    win::start_input(send_input_event(sender), std::move(hotkeys));
    win::spawn_display_watcher();
    parts.spawn_tray(std::move(sender));

    std::optional<std::string> error;
    {
        GuiProgram program;
        error = parts.run_gui(program);
    }
    // The process ends without the tray thread; an icon left behind would stay until the pointer passes.
    if (parts.remove_tray_icon) parts.remove_tray_icon();

    config.reset();
    // Closing the last handle frees the name for the next instance; the mutex is never released.
    (void)win::close_handle(*mutex);

    if (!error) return 0;
    const std::string report = "Error: " + *error + "\n";
    std::fputs(report.c_str(), stderr);
    std::fflush(stderr);
    return 1;
}

}  // namespace lattiro
