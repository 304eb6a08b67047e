#pragma once
// The process-wide logger.
//
// One record is one line:
//   [2026-03-01T08:15:02Z INFO  lattiro::app] message
// with every further line of a multi-line message indented by 4 blanks.
//
// Filter text (LATTIRO_LOG, default "info"): comma-separated directives, optionally followed by "/" and a
// pattern:
//   info                 every target at info and above
//   lattiro::tray        everything of that target (and of the targets below it)
//   lattiro=debug        that target and the targets below it at debug and above
//   warn,lattiro_win=off warnings everywhere, nothing of lattiro_win::*
//   debug/swap           debug and above, only messages that match the pattern "swap"
// Levels are error, warn, info, debug, trace and off, in any case. A target covers itself and the targets
// below it in "::" steps: `lattiro` covers `lattiro::app` but not `lattiro_win::hooks`. The most specific
// directive for a target decides; of two for the same target the later one. A target no directive covers
// logs nothing. The pattern is an ECMAScript regular expression searched anywhere in the message; it starts
// at the first "/" and applies to every directive. Directives that do not parse, and a pattern that is not
// a valid regular expression, are ignored; a text that leaves no directive at all means "info".
//
// Colour style (LATTIRO_LOG_STYLE): "auto" (default, also for any other value) colours the level only when
// the sink is a terminal, so a log file gets none; "always" colours it everywhere; "never" nowhere.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace lattiro::log {

enum class Level { Error, Warn, Info, Debug, Trace };

// "ERROR", "WARN", "INFO", "DEBUG", "TRACE".
std::string_view level_name(Level level);

// Level names in any case; "off" is not a level and gives nullopt like any other text.
std::optional<Level> parse_level(std::string_view text);

class Filter {
  public:
    // Never fails: what does not parse is ignored (see the top of this file).
    static Filter parse(std::string_view text);
    // Everything at every level.
    static Filter everything();

    // Whether records of this level and target pass; the pattern is not consulted.
    bool enabled(Level level, std::string_view target) const;
    // Whether the message matches the pattern; true without one.
    bool matches(std::string_view message) const;
    // The most verbose level any directive lets through; nullopt when none lets anything through.
    std::optional<Level> max_level() const;

  private:
    struct Directive {
        std::string target;  // empty: every target
        int threshold;       // the most verbose level's rank; -1: off
    };
    struct Pattern;
    std::vector<Directive> directives_;  // in text order, later ones win
    std::shared_ptr<const Pattern> pattern_;
};

enum class Style { Auto, Always, Never };

// "auto", "always", "never" in any case; anything else is Auto.
Style parse_style(std::string_view text);

using Clock = std::function<std::chrono::system_clock::time_point()>;

// RFC 3339 in UTC to whole seconds: 2026-03-01T08:15:02Z.
std::string format_timestamp(std::chrono::system_clock::time_point time);

struct RecordView {
    Level level;
    std::string_view target;
    std::string_view message;
};

// The whole line of a record including its final line break.
std::string format_line(const RecordView& record, std::chrono::system_clock::time_point time, bool colour);

// Where formatted records go. Called under the logger's lock, one record at a time.
class Sink {
  public:
    virtual ~Sink() = default;
    // `line` is the formatted record, ending in a line break.
    virtual void write(const RecordView& record, std::string_view line) = 0;
    // Style::Auto colours only terminals.
    virtual bool is_terminal() const { return false; }
};

// Appends each line to a C stream and flushes it, so that a crash loses nothing already logged.
class FileSink final : public Sink {
  public:
    // Opens (creating) the file for appending; null when it cannot be opened.
    static std::unique_ptr<FileSink> open(const std::filesystem::path& path);
    // Adopts a stream opened elsewhere (for sharing modes only the platform layer can ask for); closes it.
    explicit FileSink(std::FILE* stream);
    ~FileSink() override;
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;

    void write(const RecordView& record, std::string_view line) override;
    bool is_terminal() const override;

  private:
    std::FILE* stream_;
};

struct Options {
    Filter filter = Filter::parse("info");
    Style style = Style::Auto;
    Clock clock = [] { return std::chrono::system_clock::now(); };

    // Filter from LATTIRO_LOG (unset or blank: "info"), style from LATTIRO_LOG_STYLE.
    static Options from_environment();
};

// Makes `sink` the process-wide logger, replacing any other. Until a logger is installed, and after
// uninstall(), every record is dropped.
void install(std::unique_ptr<Sink> sink, Options options);
void install(std::unique_ptr<Sink> sink);  // options from the environment
void uninstall();

// Cheap when false: one atomic load when the level is above every directive.
bool enabled(Level level, std::string_view target);
// Writes a record when a logger is installed, the filter lets it through and it matches the pattern.
void write(Level level, std::string_view target, std::string_view message);

namespace detail {
template <typename... Args>
void log(Level level, std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    // Test first: a filtered-out record formats nothing.
    if (!enabled(level, target)) return;
    write(level, target, fmt::vformat(format, fmt::make_format_args(args...)));
}
}  // namespace detail

template <typename... Args>
void error(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    detail::log(Level::Error, target, format, std::forward<Args>(args)...);
}
template <typename... Args>
void warn(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    detail::log(Level::Warn, target, format, std::forward<Args>(args)...);
}
template <typename... Args>
void info(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    detail::log(Level::Info, target, format, std::forward<Args>(args)...);
}
template <typename... Args>
void debug(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    detail::log(Level::Debug, target, format, std::forward<Args>(args)...);
}
template <typename... Args>
void trace(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    detail::log(Level::Trace, target, format, std::forward<Args>(args)...);
}

struct Record {
    Level level;
    std::string target;
    std::string message;
    friend bool operator==(const Record&, const Record&) = default;
};
std::ostream& operator<<(std::ostream& out, const Record& record);
std::ostream& operator<<(std::ostream& out, Level level);

namespace detail {
class Logger;
struct CaptureStore;
}  // namespace detail

// For tests of every area: while it lives, records go to memory instead of the installed logger, which
// is put back when it ends. Captures nest.
class Capture {
  public:
    Capture();                                  // every record
    explicit Capture(std::string_view filter);  // a filter text as LATTIRO_LOG takes it
    Capture(std::string_view filter, Clock clock);
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    std::vector<Record> records() const;
    // Each record as the file would hold it, without the final line break.
    std::vector<std::string> lines() const;
    void clear();

  private:
    Capture(Filter filter, Clock clock);
    std::shared_ptr<detail::CaptureStore> store_;
    std::shared_ptr<detail::Logger> previous_;
};

}  // namespace lattiro::log
