#include "tests/app/fixture.hpp"

#include <ostream>

#include "win/monitor.hpp"

namespace lattiro {

void PrintTo(const Effect& effect, std::ostream* os) {
    std::visit(
        [os](const auto& e) {
            using T = std::remove_cvref_t<decltype(e)>;
            if constexpr (std::is_same_v<T, Effect::Highlight>) {
                *os << "Highlight { anchor: " << (e.anchor ? std::to_string(*e.anchor) : "none")
                    << ", cell: " << e.cell << ", target: " << fmt::format("{}", e.target)
                    << ", alt: " << e.alt_layout << ", monitor: " << e.monitor.value << " }";
            } else if constexpr (std::is_same_v<T, Effect::Hide>) {
                *os << "Hide";
            } else if constexpr (std::is_same_v<T, Effect::Flash>) {
                *os << "Flash [";
                for (const Rect& r : e.rects)
                    *os << fmt::format("{}; ", r);
                *os << "]";
            } else {
                *os << "Notice \"" << e.text << "\"";
            }
        },
        effect.value);
}

namespace testing {

sim::MonitorSpec primary_monitor() {
    sim::MonitorSpec m;
    m.device = u"\\\\.\\DISPLAY1";
    m.area = {0, 0, 1920, 1080};
    m.work = {0, 0, 1920, 1040};
    m.primary = true;
    return m;
}

sim::MonitorSpec right_monitor() {
    sim::MonitorSpec m;
    m.device = u"\\\\.\\DISPLAY2";
    m.area = {1920, 0, 1920, 1080};
    m.work = {1920, 0, 1920, 1040};
    return m;
}

sim::MonitorSpec wide_monitor() {
    sim::MonitorSpec m;
    m.device = u"\\\\.\\DISPLAY1";
    m.area = {0, 0, 2560, 1440};
    m.work = {0, 0, 2560, 1400};
    m.primary = true;
    return m;
}

AppTest::AppTest(std::vector<sim::MonitorSpec> monitors) : desktop(std::make_unique<sim::Desktop>(monitors)) {
    scope.emplace(*desktop);
    // The hook flags are process-wide and outlive each test.
    win::set_drag_active(false);
    win::testing::reset_held_triggers();
    app.config = default_config();
    app.monitors = win::enumerate_monitors();
    drag_trigger_flags(app.config);
}

Window AppTest::add_window(const std::string& title, Rect frame, std::u16string image) {
    sim::WindowSpec spec;
    spec.image = std::move(image);
    spec.title = std::u16string(title.begin(), title.end());
    spec.frame = frame;
    return desktop->add_window(spec);
}

Window AppTest::add_desktop_background() {
    sim::WindowSpec spec;
    spec.image = u"C:\\Windows\\explorer.exe";
    spec.class_name = u"Progman";
    spec.title = u"Program Manager";
    spec.frame = {0, 0, 3840, 1080};
    spec.borders = {0, 0, 0, 0};
    spec.style = win::ws_popup | win::ws_visible;
    return desktop->add_window(spec);
}

std::vector<std::string> AppTest::messages(std::string_view target) const {
    std::vector<std::string> out;
    for (const log::Record& r : capture.records()) {
        if (r.target == target) out.push_back(r.message);
    }
    return out;
}

Effects highlight(std::optional<CellIndex> anchor, CellIndex cell, Rect target, bool alt, MonitorId monitor) {
    return {Effect::Highlight{anchor, cell, target, alt, monitor}};
}
Effects hide() {
    return {Effect::Hide{}};
}
Effects flash(std::vector<Rect> rects) {
    return {Effect::Flash{std::move(rects)}};
}
Effects notice(std::string text) {
    return {Effect::Notice{std::move(text)}};
}

}  // namespace testing
}  // namespace lattiro
