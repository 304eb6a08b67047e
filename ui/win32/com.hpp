#pragma once
// An owning reference to a COM object. Windows-only; included by ui/win32 sources only.

#include <unknwn.h>

#include <utility>

namespace lattiro::ui::win32 {

template <class T>
class Com {
  public:
    Com() = default;
    Com(const Com& o) : p_(o.p_) {
        if (p_) p_->AddRef();
    }
    Com(Com&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    Com& operator=(Com o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    ~Com() { reset(); }

    void reset() {
        if (p_) std::exchange(p_, nullptr)->Release();
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // For the out-parameter of a creating call; drops what was held.
    T** put() {
        reset();
        return &p_;
    }

  private:
    T* p_ = nullptr;
};

}  // namespace lattiro::ui::win32
