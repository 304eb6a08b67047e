#pragma once
// The toolkit's run settings; the defaults are what lattiro asks for.

#include <string>

namespace lattiro::ui::win32 {

struct RunSettings {
    // "sans-serif" is Segoe UI, or the first of a few common faces that exists (Wine has no Segoe UI).
    std::string default_font_family = "sans-serif";
    float default_text_size = 16;
    bool antialiasing = true;
    // Layered and ordinary windows alike are composed by the system at the display's refresh, so every
    // presented frame is already in step with it; false asks for nothing different.
    bool vsync = true;
};

}  // namespace lattiro::ui::win32
