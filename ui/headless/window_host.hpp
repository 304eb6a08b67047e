#pragma once
// Where the headless backend puts the windows it opens: in memory, or in the simulated desktop.

#include "ui/window.hpp"

#include <map>
#include <string>
#include <string_view>

namespace lattiro::ui::headless {

class WindowHost {
  public:
    virtual ~WindowHost() = default;
    // A native window for the settings; its handle is what the native-handle task yields.
    virtual NativeHandle open(const WindowSettings& settings, std::string_view title) = 0;
    virtual void close(NativeHandle window) = 0;
    virtual void retitle(NativeHandle window, std::string_view title) = 0;
};

// Windows that exist only as records, with handles that look like a system's.
class MemoryHost final : public WindowHost {
  public:
    NativeHandle open(const WindowSettings& settings, std::string_view title) override;
    void close(NativeHandle window) override;
    void retitle(NativeHandle window, std::string_view title) override;

    bool is_open(NativeHandle window) const { return windows_.contains(window); }
    // Empty for a window that is not open.
    std::string title(NativeHandle window) const;
    std::size_t open_count() const { return windows_.size(); }

  private:
    struct Record {
        WindowSettings settings;
        std::string title;
    };
    std::map<NativeHandle, Record> windows_;
    NativeHandle next_ = 0x10010;
};

}  // namespace lattiro::ui::headless
