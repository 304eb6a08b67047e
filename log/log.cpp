#include "log/log.hpp"

#include "core/text.hpp"
#include "core/utf8.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <ostream>
#include <regex>

#ifdef _WIN32
#include <io.h>
#include <share.h>
#include <wchar.h>
#else
#include <unistd.h>
#endif

namespace lattiro::log {

namespace {

constexpr std::array<std::string_view, 5> kLevelNames = {"ERROR", "WARN", "INFO", "DEBUG", "TRACE"};

int rank(Level level) {
    return static_cast<int>(level);
}

std::string_view trim(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

// The rank of a level name, -1 for "off"; nullopt when the text is neither.
std::optional<int> parse_threshold(std::string_view text) {
    if (equals_ascii_ignoring_case(text, "off")) return -1;
    if (auto level = parse_level(text)) return rank(*level);
    return std::nullopt;
}

// `lattiro` covers `lattiro` and `lattiro::app`, not `lattiro_win::hooks`.
bool covers(std::string_view name, std::string_view target) {
    if (name.empty()) return true;
    if (!target.starts_with(name)) return false;
    const auto rest = target.substr(name.size());
    return rest.empty() || rest.starts_with("::");
}

std::string_view colour_of(Level level) {
    switch (level) {
        case Level::Error:
            return "\x1b[1;31m";
        case Level::Warn:
            return "\x1b[33m";
        case Level::Info:
            return "\x1b[32m";
        case Level::Debug:
            return "\x1b[34m";
        case Level::Trace:
            return "\x1b[36m";
    }
    return {};
}

#ifdef _WIN32
std::optional<std::string> environment(const wchar_t* name) {
    const wchar_t* value = _wgetenv(name);
    if (value == nullptr) return std::nullopt;
    return to_utf8(std::wstring_view(value));
}
#define LATTIRO_ENV_NAME(name) L##name
#else
std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}
#define LATTIRO_ENV_NAME(name) name
#endif

}  // namespace

std::string_view level_name(Level level) {
    return kLevelNames.at(static_cast<std::size_t>(rank(level)));
}

std::optional<Level> parse_level(std::string_view text) {
    for (std::size_t i = 0; i < kLevelNames.size(); ++i) {
        if (equals_ascii_ignoring_case(text, kLevelNames[i])) return static_cast<Level>(i);
    }
    return std::nullopt;
}

struct Filter::Pattern {
    std::regex regex;
};

Filter Filter::parse(std::string_view text) {
    Filter filter;
    // The pattern begins at the first '/', so that it may hold '/' itself.
    std::string_view list = text;
    if (const auto slash = text.find('/'); slash != std::string_view::npos) {
        list = text.substr(0, slash);
        const auto pattern = text.substr(slash + 1);
        if (!pattern.empty()) {
            try {
                filter.pattern_ = std::make_shared<const Pattern>(
                    Pattern{std::regex(pattern.begin(), pattern.end(), std::regex::ECMAScript)});
            } catch (const std::regex_error&) {
                // An invalid pattern filters nothing.
            }
        }
    }

    while (!list.empty()) {
        const auto comma = list.find(',');
        const auto item = trim(list.substr(0, comma));
        list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
        if (item.empty()) continue;

        const auto equals = item.find('=');
        if (equals == std::string_view::npos) {
            if (auto threshold = parse_threshold(item)) {
                filter.directives_.push_back({std::string(), *threshold});
            } else {
                filter.directives_.push_back({std::string(item), rank(Level::Trace)});
            }
            continue;
        }
        const auto name = trim(item.substr(0, equals));
        const auto level_text = trim(item.substr(equals + 1));
        if (name.empty() || level_text.find('=') != std::string_view::npos) continue;
        if (level_text.empty()) {
            filter.directives_.push_back({std::string(name), rank(Level::Trace)});
        } else if (auto threshold = parse_threshold(level_text)) {
            filter.directives_.push_back({std::string(name), *threshold});
        }
    }

    if (filter.directives_.empty()) filter.directives_.push_back({std::string(), rank(Level::Info)});
    return filter;
}

Filter Filter::everything() {
    Filter filter;
    filter.directives_.push_back({std::string(), rank(Level::Trace)});
    return filter;
}

bool Filter::enabled(Level level, std::string_view target) const {
    const Directive* best = nullptr;
    for (const auto& directive : directives_) {
        // `>=`: of two directives for the same target the later one wins.
        if (covers(directive.target, target) &&
            (best == nullptr || directive.target.size() >= best->target.size())) {
            best = &directive;
        }
    }
    return best != nullptr && rank(level) <= best->threshold;
}

bool Filter::matches(std::string_view message) const {
    if (!pattern_) return true;
    return std::regex_search(message.data(), message.data() + message.size(), pattern_->regex);
}

std::optional<Level> Filter::max_level() const {
    int most = -1;
    for (const auto& directive : directives_)
        most = std::max(most, directive.threshold);
    if (most < 0) return std::nullopt;
    return static_cast<Level>(most);
}

Style parse_style(std::string_view text) {
    text = trim(text);
    if (equals_ascii_ignoring_case(text, "always")) return Style::Always;
    if (equals_ascii_ignoring_case(text, "never")) return Style::Never;
    return Style::Auto;
}

std::string format_timestamp(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto seconds = floor<std::chrono::seconds>(time);
    const auto day = floor<days>(seconds);
    const year_month_day date{day};
    const hh_mm_ss clock{seconds - day};
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", static_cast<int>(date.year()),
                       static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                       clock.hours().count(), clock.minutes().count(), clock.seconds().count());
}

std::string format_line(const RecordView& record, std::chrono::system_clock::time_point time, bool colour) {
    std::string line;
    line.reserve(32 + record.target.size() + record.message.size());
    line += '[';
    line += format_timestamp(time);
    line += ' ';
    if (colour) line += colour_of(record.level);
    const auto name = level_name(record.level);
    line += name;
    line.append(5 - name.size(), ' ');
    if (colour) line += "\x1b[0m";
    line += ' ';
    line += record.target;
    line += "] ";
    const auto& message = record.message;
    // Only a line feed breaks a line; every other byte, a carriage return included, is the message's own.
    for (const char c : message) {
        if (c == '\n') {
            line += "\n    ";
        } else {
            line += c;
        }
    }
    line += '\n';
    return line;
}

std::unique_ptr<FileSink> FileSink::open(const std::filesystem::path& path) {
#ifdef _WIN32
    // Binary: lines end in a line feed alone, as everywhere else in lattiro's files.
    std::FILE* stream = _wfsopen(path.c_str(), L"ab", _SH_DENYNO);
#else
    std::FILE* stream = std::fopen(path.c_str(), "ab");
#endif
    if (stream == nullptr) return nullptr;
    return std::make_unique<FileSink>(stream);
}

FileSink::FileSink(std::FILE* stream) : stream_(stream) {}

FileSink::~FileSink() {
    if (stream_ != nullptr) std::fclose(stream_);
}

void FileSink::write(const RecordView&, std::string_view line) {
    if (stream_ == nullptr) return;
    std::fwrite(line.data(), 1, line.size(), stream_);
    std::fflush(stream_);
}

bool FileSink::is_terminal() const {
    if (stream_ == nullptr) return false;
#ifdef _WIN32
    return _isatty(_fileno(stream_)) != 0;
#else
    return isatty(fileno(stream_)) != 0;
#endif
}

Options Options::from_environment() {
    Options options;
    if (auto text = environment(LATTIRO_ENV_NAME("LATTIRO_LOG"))) options.filter = Filter::parse(*text);
    if (auto text = environment(LATTIRO_ENV_NAME("LATTIRO_LOG_STYLE"))) options.style = parse_style(*text);
    return options;
}

namespace detail {

class Logger {
  public:
    Logger(std::unique_ptr<Sink> sink, Options options)
        : filter(std::move(options.filter)),
          colour(options.style == Style::Always || (options.style == Style::Auto && sink->is_terminal())),
          clock_(std::move(options.clock)),
          sink_(std::move(sink)) {}

    void write(Level level, std::string_view target, std::string_view message) {
        const RecordView record{level, target, message};
        // Time and order are taken under the lock, so the file's lines never go back in time.
        std::lock_guard lock(mutex_);
        sink_->write(record, format_line(record, clock_(), colour));
    }

    const Filter filter;
    const bool colour;

  private:
    Clock clock_;
    std::mutex mutex_;
    std::unique_ptr<Sink> sink_;
};

struct CaptureStore {
    mutable std::mutex mutex;
    std::vector<Record> records;
    std::vector<std::string> lines;
};

}  // namespace detail

namespace {

std::atomic<std::shared_ptr<detail::Logger>> g_logger;
// The most verbose level the installed logger lets through, -1 without one: a filtered-out level costs
// one relaxed load.
std::atomic<int> g_most_verbose{-1};
std::mutex g_install_mutex;

std::shared_ptr<detail::Logger> exchange(std::shared_ptr<detail::Logger> logger) {
    std::lock_guard lock(g_install_mutex);
    int most_verbose = -1;
    if (logger) {
        if (const auto level = logger->filter.max_level()) most_verbose = rank(*level);
    }
    auto previous = g_logger.exchange(std::move(logger));
    g_most_verbose.store(most_verbose, std::memory_order_relaxed);
    return previous;
}

class CaptureSink final : public Sink {
  public:
    explicit CaptureSink(std::shared_ptr<detail::CaptureStore> store) : store_(std::move(store)) {}

    void write(const RecordView& record, std::string_view line) override {
        std::lock_guard lock(store_->mutex);
        store_->records.push_back({record.level, std::string(record.target), std::string(record.message)});
        if (line.ends_with('\n')) line.remove_suffix(1);
        store_->lines.emplace_back(line);
    }

  private:
    std::shared_ptr<detail::CaptureStore> store_;
};

}  // namespace

void install(std::unique_ptr<Sink> sink, Options options) {
    if (!sink) return;
    exchange(std::make_shared<detail::Logger>(std::move(sink), std::move(options)));
}

void install(std::unique_ptr<Sink> sink) {
    install(std::move(sink), Options::from_environment());
}

void uninstall() {
    exchange(nullptr);
}

bool enabled(Level level, std::string_view target) {
    if (rank(level) > g_most_verbose.load(std::memory_order_relaxed)) return false;
    const auto logger = g_logger.load();
    return logger && logger->filter.enabled(level, target);
}

void write(Level level, std::string_view target, std::string_view message) {
    // Logging never throws into its caller, which may be a hook procedure.
    try {
        const auto logger = g_logger.load();
        if (!logger || !logger->filter.enabled(level, target) || !logger->filter.matches(message)) return;
        logger->write(level, target, message);
    } catch (...) {
    }
}

std::ostream& operator<<(std::ostream& out, Level level) {
    return out << level_name(level);
}

std::ostream& operator<<(std::ostream& out, const Record& record) {
    return out << fmt::format("Record {{ level: {}, target: {:?}, message: {:?} }}", level_name(record.level),
                              record.target, record.message);
}

Capture::Capture() : Capture(Filter::everything(), Options{}.clock) {}

Capture::Capture(std::string_view filter) : Capture(Filter::parse(filter), Options{}.clock) {}

Capture::Capture(std::string_view filter, Clock clock) : Capture(Filter::parse(filter), std::move(clock)) {}

Capture::Capture(Filter filter, Clock clock) : store_(std::make_shared<detail::CaptureStore>()) {
    previous_ = exchange(std::make_shared<detail::Logger>(
        std::make_unique<CaptureSink>(store_), Options{std::move(filter), Style::Never, std::move(clock)}));
}

Capture::~Capture() {
    exchange(std::move(previous_));
}

std::vector<Record> Capture::records() const {
    std::lock_guard lock(store_->mutex);
    return store_->records;
}

std::vector<std::string> Capture::lines() const {
    std::lock_guard lock(store_->mutex);
    return store_->lines;
}

void Capture::clear() {
    std::lock_guard lock(store_->mutex);
    store_->records.clear();
    store_->lines.clear();
}

}  // namespace lattiro::log
