#pragma once
// The pixels of one layered window: a premultiplied 32-bit top-down DIB, the scene painted into it, and
// its presentation with UpdateLayeredWindowIndirect. GUI thread only.

#include "ui/win32/error.hpp"
#include "ui/win32/renderer.hpp"
#include "ui/win32/scene.hpp"

#include <cstdint>
#include <optional>
#include <variant>

namespace lattiro::ui::win32 {

class Surface {
  public:
    Surface() = default;
    ~Surface();
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    enum class Outcome : std::uint8_t { Unchanged, Partial, Full };

    // Shows `next` in the window: nothing when it is what the window shows; otherwise its damage is
    // repainted and presented (all of it after a size change or a failure). Keeps the window's position
    // and never activates it.
    std::variant<Outcome, Error> show(void* hwnd, Renderer& renderer, const Scene& next);

    // The next show repaints everything.
    void forget() { painted_.reset(); }

    // The premultiplied BGRA pixel at (x, y) of what was painted last; none outside it.
    std::optional<std::uint32_t> pixel(std::int32_t x, std::int32_t y) const;
    std::int32_t width() const { return shown_w_; }
    std::int32_t height() const { return shown_h_; }

  private:
    std::optional<Error> reserve(std::int32_t w, std::int32_t h);
    void release();

    void* dc_ = nullptr;
    void* bitmap_ = nullptr;
    void* old_bitmap_ = nullptr;
    std::uint32_t* bits_ = nullptr;
    std::int32_t cap_w_ = 0;
    std::int32_t cap_h_ = 0;
    std::int32_t shown_w_ = 0;
    std::int32_t shown_h_ = 0;
    std::optional<Scene> painted_{};
};

}  // namespace lattiro::ui::win32
