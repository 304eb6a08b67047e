#pragma once
// DirectWrite for every window of the GUI thread: the text metric of the layout pass and the painting
// of a scene into a premultiplied 32-bit DIB. One per run; GUI thread only.

#include "ui/layout.hpp"
#include "ui/win32/error.hpp"
#include "ui/win32/raster.hpp"
#include "ui/win32/run_settings.hpp"
#include "ui/win32/scene.hpp"

#include <memory>
#include <string_view>
#include <variant>

namespace lattiro::ui::win32 {

class Renderer {
  public:
    static std::variant<std::unique_ptr<Renderer>, Error> create(const RunSettings& settings);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // The size of one unwrapped text in the default font, as painted: its widest line and one
    // `line_height` (pixels) per line.
    Size measure(std::string_view text, float size, float line_height) const;
    // The layout pass's metric, referring to this renderer.
    Measure metric() const;
    // Where a canvas text is laid out, in its canvas's logical pixels.
    RectF text_box(const canvas::Text& text) const;
    TextBox text_boxes() const;
    // The face the default family maps to.
    std::wstring font_face() const;

    // Paints the device pixels `target` of `scene` into the buffer: they are cleared to transparent and
    // every element that reaches into them is drawn again, in order, clipped to its canvas; rectangles
    // directly, texts with DirectWrite's GDI interop. A text that cannot be drawn is left out and the
    // first such failure returned: every other element is painted even then.
    std::optional<Error> paint(PixelBuffer& buffer, const PixelRect& target, const Scene& scene);

  private:
    struct Impl;
    explicit Renderer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace lattiro::ui::win32
