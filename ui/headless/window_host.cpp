#include "ui/headless/window_host.hpp"

namespace lattiro::ui::headless {

NativeHandle MemoryHost::open(const WindowSettings& settings, std::string_view title) {
    const NativeHandle handle = next_;
    next_ += 0x10;
    windows_.emplace(handle, Record{settings, std::string(title)});
    return handle;
}

void MemoryHost::close(NativeHandle window) {
    windows_.erase(window);
}

void MemoryHost::retitle(NativeHandle window, std::string_view title) {
    if (auto it = windows_.find(window); it != windows_.end()) it->second.title = title;
}

std::string MemoryHost::title(NativeHandle window) const {
    auto it = windows_.find(window);
    return it == windows_.end() ? std::string{} : it->second.title;
}

}  // namespace lattiro::ui::headless
