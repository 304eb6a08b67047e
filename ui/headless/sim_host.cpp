#include "ui/headless/sim_host.hpp"

#include "win/api_constants.hpp"
#include "win/utf16.hpp"

#include <cmath>

namespace lattiro::ui::headless {

namespace {

std::int32_t pixels(float v) {
    return static_cast<std::int32_t>(std::lround(v));
}

}  // namespace

NativeHandle SimHost::open(const WindowSettings& settings, std::string_view title) {
    sim::WindowSpec spec;
    spec.process = desktop_.own_process();
    spec.class_name = u"HeadlessWindow";
    spec.title = win::to_utf16(title);
    const Point origin = settings.position.kind == Position::Kind::Specific
                             ? Point{pixels(settings.position.at.x), pixels(settings.position.at.y)}
                             : kDefaultOrigin;
    spec.frame = Rect{origin.x, origin.y, pixels(settings.size.w), pixels(settings.size.h)};
    spec.style = settings.decorations ? win::ws_overlappedwindow : win::ws_popup;
    if (settings.visible) spec.style |= win::ws_visible;
    if (!settings.decorations) spec.borders = sim::InvisibleBorders{};
    spec.ex_style = 0;
    if (settings.level == Level::AlwaysOnTop) spec.ex_style |= win::ws_ex_topmost;
    if (settings.transparent) spec.ex_style |= win::ws_ex_layered;
    spec.ex_style |= settings.show_in_taskbar ? win::ws_ex_appwindow : win::ws_ex_toolwindow;
    spec.maximized = settings.maximized;
    if (settings.min_size) spec.min_frame = {pixels(settings.min_size->w), pixels(settings.min_size->h)};
    if (settings.max_size)
        spec.max_frame = sim::Size{pixels(settings.max_size->w), pixels(settings.max_size->h)};
    return desktop_.create_window(std::move(spec)).value;
}

void SimHost::close(NativeHandle window) {
    if (desktop_.exists(Window{window})) desktop_.close_window(Window{window});
}

void SimHost::retitle(NativeHandle window, std::string_view title) {
    if (desktop_.exists(Window{window})) desktop_.set_title(Window{window}, win::to_utf16(title));
}

}  // namespace lattiro::ui::headless
