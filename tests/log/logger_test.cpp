#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "log/log.hpp"

namespace {

// Formatting it is observable: it counts.
struct Observed {
    std::atomic<int>* formatted;
};

}  // namespace

template <>
struct fmt::formatter<Observed> : fmt::formatter<std::string_view> {
    auto format(const Observed& value, fmt::format_context& context) const {
        ++*value.formatted;
        return fmt::formatter<std::string_view>::format("observed", context);
    }
};

namespace lattiro::log {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace std::chrono;

system_clock::time_point fixed_time() {
    return sys_days{year{2026} / 3 / 1} + hours{8} + minutes{15} + seconds{2};
}

// A sink that keeps the lines it is given and says whether it is a terminal.
class LineSink final : public Sink {
  public:
    LineSink(std::vector<std::string>* lines, bool terminal) : lines_(lines), terminal_(terminal) {}
    void write(const RecordView&, std::string_view line) override { lines_->emplace_back(line); }
    bool is_terminal() const override { return terminal_; }

  private:
    std::vector<std::string>* lines_;
    bool terminal_;
};

void set_environment(const char* name, const char* value) {
#ifdef _WIN32
    _putenv_s(name, value == nullptr ? "" : value);
#else
    if (value == nullptr) {
        unsetenv(name);
    } else {
        setenv(name, value, 1);
    }
#endif
}

TEST(Logger, NothingIsKeptOrFormattedWithoutALogger) {
    uninstall();
    std::atomic<int> formatted{0};
    EXPECT_FALSE(enabled(Level::Error, "lattiro"));
    error("lattiro", "{}", Observed{&formatted});
    write(Level::Error, "lattiro", "dropped");
    EXPECT_EQ(formatted, 0);

    // A capture started afterwards sees none of it.
    Capture capture;
    EXPECT_THAT(capture.records(), IsEmpty());
}

TEST(Logger, FilteredOutRecordsAreNeverFormatted) {
    Capture capture("warn,lattiro::tray=trace");
    std::atomic<int> formatted{0};
    info("lattiro", "{}", Observed{&formatted});
    trace("lattiro_win::hooks", "{}", Observed{&formatted});
    debug("lattiro", "{}", Observed{&formatted});
    EXPECT_EQ(formatted, 0);

    warn("lattiro", "{} and {}", Observed{&formatted}, 7);
    trace("lattiro::tray", "{}", Observed{&formatted});
    EXPECT_EQ(formatted, 2);
    EXPECT_THAT(capture.records(), ElementsAre(Record{Level::Warn, "lattiro", "observed and 7"},
                                               Record{Level::Trace, "lattiro::tray", "observed"}));
}

TEST(Logger, PatternDropsRecordsThatDoNotMatch) {
    Capture capture("info/^swapped");
    info("lattiro::app", "swapped {} <-> {}", "Notepad", "Paint");
    info("lattiro::app", "band {}", "left");
    info("lattiro::app", "not swapped");
    EXPECT_THAT(capture.records(),
                ElementsAre(Record{Level::Info, "lattiro::app", "swapped Notepad <-> Paint"}));
}

TEST(Logger, CaptureLinesAreTheFileLines) {
    Capture capture("", fixed_time);
    info("lattiro", "lattiro 1.1.0 starting");
    warn("lattiro::app", "binding {} is not a hotkey lattiro understands", "\"Ctrl+\"");
    error("lattiro::config_io", "first\nsecond");
    debug("lattiro", "below the default level");
    EXPECT_THAT(
        capture.lines(),
        ElementsAre("[2026-03-01T08:15:02Z INFO  lattiro] lattiro 1.1.0 starting",
                    "[2026-03-01T08:15:02Z WARN  lattiro::app] binding \"Ctrl+\" is not a hotkey lattiro "
                    "understands",
                    "[2026-03-01T08:15:02Z ERROR lattiro::config_io] first\n    second"));
    capture.clear();
    EXPECT_THAT(capture.lines(), IsEmpty());
    EXPECT_THAT(capture.records(), IsEmpty());
}

TEST(Logger, CapturesNestAndPutTheLoggerBack) {
    std::vector<std::string> lines;
    install(std::make_unique<LineSink>(&lines, false),
            Options{Filter::parse("info"), Style::Never, fixed_time});
    {
        Capture outer;
        {
            Capture inner("error");
            info("lattiro", "to nobody");
            error("lattiro", "to inner");
            EXPECT_THAT(inner.records(), ElementsAre(Record{Level::Error, "lattiro", "to inner"}));
        }
        trace("lattiro", "to outer");
        EXPECT_THAT(outer.records(), ElementsAre(Record{Level::Trace, "lattiro", "to outer"}));
    }
    info("lattiro", "to the sink");
    EXPECT_THAT(lines, ElementsAre("[2026-03-01T08:15:02Z INFO  lattiro] to the sink\n"));
    uninstall();
    info("lattiro", "dropped");
    EXPECT_EQ(lines.size(), 1u);
}

TEST(Logger, ColourFollowsTheStyleAndTheSink) {
    struct Case {
        Style style;
        bool terminal;
        bool coloured;
    };
    const Case cases[] = {
        {Style::Auto, false, false}, {Style::Auto, true, true},    {Style::Always, false, true},
        {Style::Never, true, false}, {Style::Never, false, false},
    };
    for (const auto& c : cases) {
        std::vector<std::string> lines;
        install(std::make_unique<LineSink>(&lines, c.terminal),
                Options{Filter::parse("info"), c.style, fixed_time});
        warn("lattiro", "w");
        uninstall();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].find("\x1b[33mWARN \x1b[0m") != std::string::npos, c.coloured)
            << static_cast<int>(c.style) << ' ' << c.terminal << ' ' << lines[0];
        EXPECT_EQ(lines[0].find('\x1b') != std::string::npos, c.coloured);
    }
}

TEST(Logger, OptionsComeFromTheEnvironment) {
    set_environment("LATTIRO_LOG", "warn,lattiro::tray=debug/menu");
    set_environment("LATTIRO_LOG_STYLE", "always");
    auto options = Options::from_environment();
    EXPECT_TRUE(options.filter.enabled(Level::Debug, "lattiro::tray"));
    EXPECT_FALSE(options.filter.enabled(Level::Info, "lattiro"));
    EXPECT_TRUE(options.filter.matches("menu opened"));
    EXPECT_FALSE(options.filter.matches("quitting"));
    EXPECT_EQ(options.style, Style::Always);

    set_environment("LATTIRO_LOG", nullptr);
    set_environment("LATTIRO_LOG_STYLE", nullptr);
    options = Options::from_environment();
    EXPECT_TRUE(options.filter.enabled(Level::Info, "lattiro"));
    EXPECT_FALSE(options.filter.enabled(Level::Debug, "lattiro"));
    EXPECT_EQ(options.style, Style::Auto);
}

TEST(Logger, ManyThreadsWriteWholeLines) {
    Capture capture("", fixed_time);
    constexpr int kThreads = 8;
    constexpr int kEach = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kEach; ++i)
                info("lattiro", "thread {} record {}", t, i);
        });
    }
    for (auto& thread : threads)
        thread.join();

    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kEach));
    std::vector<int> next(kThreads, 0);
    for (const auto& line : lines) {
        int t = -1;
        int i = -1;
        ASSERT_EQ(
            std::sscanf(line.c_str(), "[2026-03-01T08:15:02Z INFO  lattiro] thread %d record %d", &t, &i), 2)
            << line;
        ASSERT_TRUE(t >= 0 && t < kThreads);
        // Each thread's records keep their order.
        EXPECT_EQ(i, next[t]++);
    }
}

class FileSinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  fmt::format("lattiro-log-test-{}",
                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override {
        uninstall();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    static std::string read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::filesystem::path folder_;
};

TEST_F(FileSinkTest, AppendsAndFlushesEachLine) {
    // A path beyond ASCII: wide on Windows.
    const auto path = folder_ / std::filesystem::path(u8"l\u00e4ttiro \u65e5\u5fd7.log");
    {
        std::ofstream earlier(path, std::ios::binary);
        earlier << "from an earlier run\n";
    }
    for (const char* run : {"first", "second"}) {
        auto sink = FileSink::open(path);
        ASSERT_NE(sink, nullptr);
        install(std::move(sink), Options{Filter::parse("info"), Style::Auto, fixed_time});
        info("lattiro", "{} run", run);
        // Flushed: readable while the logger still holds the file.
        EXPECT_NE(read(path).find(fmt::format("{} run\n", run)), std::string::npos);
        uninstall();
    }
    EXPECT_EQ(read(path),
              "from an earlier run\n"
              "[2026-03-01T08:15:02Z INFO  lattiro] first run\n"
              "[2026-03-01T08:15:02Z INFO  lattiro] second run\n");
}

TEST_F(FileSinkTest, CreatesTheFileButNotItsFolder) {
    const auto path = folder_ / "lattiro.log";
    auto sink = FileSink::open(path);
    ASSERT_NE(sink, nullptr);
    EXPECT_FALSE(sink->is_terminal());
    sink.reset();
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(FileSink::open(folder_ / "missing" / "lattiro.log"), nullptr);
}

}  // namespace
}  // namespace lattiro::log
