#include "tests/program/fixture.hpp"

#include <unistd.h>
#include <atomic>
#include <memory>
#include <thread>

#include <fmt/format.h>

#include "app/config_io.hpp"

namespace lattiro::testing {

sim::MonitorSpec primary_monitor() {
    return {u"\\\\.\\DISPLAY1", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96, true};
}

sim::MonitorSpec right_monitor() {
    return {u"\\\\.\\DISPLAY2", {1920, 0, 1920, 1080}, {1920, 0, 1920, 1040}, 96, false};
}

sim::MonitorSpec portrait_monitor() {
    return {u"\\\\.\\DISPLAY2", {1920, 0, 1080, 1920}, {1920, 0, 1080, 1880}, 96, false};
}

sim::Desktop& lasting_desktop(const std::vector<sim::MonitorSpec>& monitors) {
    static auto* kept = new std::vector<std::unique_ptr<sim::Desktop>>();
    kept->push_back(std::make_unique<sim::Desktop>(monitors));
    return *kept->back();
}

TempFolder::TempFolder() {
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            fmt::format("lattiro-program-{}-{}", ::getpid(), counter.fetch_add(1));
    std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void map_config_folder(sim::Desktop& desktop, const std::filesystem::path& folder) {
    desktop.map_drive('C', folder.string());
    desktop.set_known_folder(u"C:\\Users\\user\\AppData\\Roaming");
}

ProgramTest::Channel ProgramTest::fresh_channel() {
    reset_channel_slots();
    auto [tx, rx] = gui_channel();
    park_receiver(std::move(rx));
    set_gui_sender(tx);
    win::EventSink sink = send_input_event(tx);
    return {std::move(tx), std::move(sink)};
}

ProgramTest::ProgramTest(std::vector<sim::MonitorSpec> monitors)
    : desktop(lasting_desktop(monitors)), scope(desktop), host(desktop), runtime(program, host) {
    map_config_folder(desktop, folder.path());
    win::set_drag_active(false);
    win::set_drag_triggers(0, false);
}

ProgramTest::~ProgramTest() = default;

void ProgramTest::write_config(const Config& config) {
    ASSERT_TRUE(save_config(config));
}

void ProgramTest::boot() {
    runtime.boot();
    ASSERT_TRUE(runtime.run_until_idle());
}

void ProgramTest::send(win::Event event) {
    sink(event);
    ASSERT_TRUE(runtime.run_until_idle());
}

void ProgramTest::post(Message message) {
    ASSERT_TRUE(sender.send(std::move(message)));
    ASSERT_TRUE(runtime.run_until_idle());
}

bool ProgramTest::run_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        runtime.run_until_idle();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

Window ProgramTest::add_window(const std::string& title, Rect frame, std::u16string image) {
    sim::WindowSpec spec;
    spec.title = std::u16string(title.begin(), title.end());
    spec.frame = frame;
    spec.image = std::move(image);
    return desktop.add_window(spec);
}

sim::WindowInfo ProgramTest::overlay_window(std::uint32_t monitor) const {
    const OverlayEntry& entry = overlay(monitor);
    const auto native = runtime.native_handle(entry.window_id);
    EXPECT_TRUE(native.has_value());
    const auto info = desktop.info(Window{native.value_or(0)});
    EXPECT_TRUE(info.has_value());
    return info.value_or(sim::WindowInfo{});
}

std::vector<std::string> ProgramTest::messages(std::string_view target) const {
    std::vector<std::string> out;
    for (const log::Record& r : capture.records()) {
        if (r.target == target) out.push_back(r.message);
    }
    return out;
}

}  // namespace lattiro::testing
