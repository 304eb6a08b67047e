#pragma once
// Windows of the headless backend as windows of the program's own process in the simulated desktop, so
// that the handles a program gets from the native-handle task are real simulation handles.

#include "sim/desktop.hpp"
#include "ui/headless/window_host.hpp"

namespace lattiro::ui::headless {

class SimHost final : public WindowHost {
  public:
    explicit SimHost(sim::Desktop& desktop) : desktop_(desktop) {}

    // Opens a window of the calling thread: undecorated windows are popups without invisible borders,
    // always-on-top ones topmost, transparent ones layered and those kept out of the taskbar tool windows.
    NativeHandle open(const WindowSettings& settings, std::string_view title) override;
    void close(NativeHandle window) override;
    void retitle(NativeHandle window, std::string_view title) override;

    // Where a window without a position opens, as the system's default placement would put it.
    static constexpr Point kDefaultOrigin{120, 80};

  private:
    sim::Desktop& desktop_;
};

}  // namespace lattiro::ui::headless
