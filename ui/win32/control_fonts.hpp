#pragma once
// The controls' fonts: the system's message font at the window's DPI, made at each size the widgets ask
// for, and texts measured with them as a label draws them. Windows-only.

#include <windows.h>

#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

namespace lattiro::ui::win32 {

class Fonts {
  public:
    Fonts() = default;
    ~Fonts();
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;

    // The message font's face for `dpi`; measurements of another DPI are forgotten.
    void load(UINT dpi);
    // Drops the fonts made so far (after a change of scale).
    void drop_sizes();
    // The face at `px` device pixels, made at the first use.
    HFONT font(int px);
    // A widget's text size in device pixels at a scale.
    static int px(float size, float scale);
    // The height of one line of the font at `px`.
    int line_height(int px);

    struct Extent {
        float width;  // logical pixels
        int lines;
    };
    // A text as a label of the font draws it within `max_width` logical pixels (unbounded: breaking only
    // at line breaks): the STATIC control's own line breaking, so the layout leaves room for every line.
    Extent measure(std::string_view text, float size, float max_width, float scale);

  private:
    HDC dc();

    LOGFONTW message_{};
    UINT dpi_ = 0;
    std::map<int, HFONT> fonts_;
    HDC dc_ = nullptr;

    struct Key {
        std::string text;
        int px;
        int max_px;  // the width to wrap within; 0 when unbounded
        friend bool operator==(const Key&, const Key&) = default;
    };
    struct Hash {
        std::size_t operator()(const Key& k) const {
            return std::hash<std::string>{}(k.text) ^
                   (static_cast<std::size_t>(k.px) * 0x9e3779b97f4a7c15ull) ^
                   (static_cast<std::size_t>(k.max_px) << 20);
        }
    };
    std::unordered_map<Key, Extent, Hash> measured_;
};

}  // namespace lattiro::ui::win32
