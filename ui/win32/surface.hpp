#pragma once
// The pixels of one layered window: a premultiplied 32-bit top-down DIB, the scene painted into it, and
// its presentation with UpdateLayeredWindowIndirect. GUI thread only.

#include "ui/win32/error.hpp"
#include "ui/win32/raster.hpp"
#include "ui/win32/renderer.hpp"
#include "ui/win32/scene.hpp"

#include <cstdint>
#include <optional>
#include <variant>

namespace lattiro::ui::win32 {

// A premultiplied 32-bit top-down DIB section selected into a memory DC of its own.
class Dib {
  public:
    static std::variant<Dib, Error> create(std::int32_t width, std::int32_t height);
    Dib() = default;
    ~Dib();
    Dib(Dib&& other) noexcept;
    Dib& operator=(Dib&& other) noexcept;
    Dib(const Dib&) = delete;
    Dib& operator=(const Dib&) = delete;

    explicit operator bool() const { return dc_ != nullptr; }
    void* dc() const { return dc_; }  // HDC
    std::uint32_t* bits() const { return bits_; }
    std::int32_t width() const { return width_; }  // also the stride, in pixels
    std::int32_t height() const { return height_; }
    PixelBuffer buffer(std::int32_t w, std::int32_t h) const { return {bits_, width_, w, h}; }

  private:
    void release();
    void* dc_ = nullptr;
    void* bitmap_ = nullptr;
    void* old_bitmap_ = nullptr;
    std::uint32_t* bits_ = nullptr;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
};

// Shows the top-left `width` x `height` pixels of the DIB as the layered window's per-pixel-alpha
// content, at its position and without activating it. With `dirty`, only those pixels are updated,
// and the call fails when the window's size is not `width` x `height`.
std::optional<Error> present_layered(void* hwnd, const Dib& dib, std::int32_t width, std::int32_t height,
                                     const PixelRect* dirty = nullptr);

class Surface {
  public:
    Surface() = default;
    ~Surface() = default;
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    enum class Outcome : std::uint8_t { Unchanged, Partial, Full };

    // Shows `next` in the window: nothing when it is what the window shows; otherwise its damage is
    // repainted and presented (all of it after a size change or a failure). Keeps the window's position
    // and never activates it. A text that cannot be drawn leaves the rest shown and the failure
    // returned.
    std::variant<Outcome, Error> show(void* hwnd, Renderer& renderer, const Scene& next);

    // The two halves of show, for a caller that times them apart: paint repaints what `next` needs into
    // the DIB and tells what present will do (Unchanged: nothing); present shows it and tells what it
    // did. A paint left unpresented when the next one comes leaves the window's pixels unknown, so the
    // next one repaints everything. A paint whose texts failed returns that failure with its other
    // pixels ready to present.
    std::variant<Outcome, Error> paint(Renderer& renderer, const Scene& next);
    std::variant<Outcome, Error> present(void* hwnd, Renderer& renderer);

    // The next show repaints everything.
    void forget() {
        painted_.reset();
        pending_.reset();
    }

    // The premultiplied BGRA pixel at (x, y) of what was painted last; none outside it.
    std::optional<std::uint32_t> pixel(std::int32_t x, std::int32_t y) const;
    std::int32_t width() const { return shown_w_; }
    std::int32_t height() const { return shown_h_; }

  private:
    std::optional<Error> reserve(std::int32_t w, std::int32_t h);

    Dib dib_{};
    std::int32_t shown_w_ = 0;
    std::int32_t shown_h_ = 0;
    std::optional<Scene> painted_{};  // what the window shows, once presented
    struct Pending {
        Scene scene;
        PixelRect dirty;
        bool partial = false;
        bool complete = true;  // every text was drawn
    };
    std::optional<Pending> pending_{};  // painted into the DIB, not yet presented
};

}  // namespace lattiro::ui::win32
