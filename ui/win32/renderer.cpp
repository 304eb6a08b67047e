#include "ui/win32/renderer.hpp"

#include "ui/win32/com.hpp"
#include "ui/win32/raster.hpp"
#include "ui/win32/surface.hpp"
#include "ui/win32/system_error.hpp"

#include <windows.h>

#include <d2d1.h>
#include <dwrite.h>

#include <array>
#include <cmath>
#include <map>
#include <type_traits>

namespace lattiro::ui::win32 {

namespace {

// Faces tried for "sans-serif", in order: Windows' own, then what Wine finds among the Linux fonts.
constexpr std::array<const wchar_t*, 5> kSansSerif{L"Segoe UI", L"DejaVu Sans", L"Liberation Sans", L"Arial",
                                                   L"Tahoma"};

D2D1_COLOR_F colour_of(Colour c) {
    const Colour k = clamped(c);
    return D2D1::ColorF(k.r, k.g, k.b, k.a);
}

}  // namespace

struct Renderer::Impl {
    RunSettings settings;
    Com<ID2D1Factory> d2d;
    Com<IDWriteFactory> dwrite;
    Com<ID2D1DCRenderTarget> target;
    Com<ID2D1SolidColorBrush> brush;
    std::wstring face;
    mutable std::map<float, Com<IDWriteTextFormat>> formats;

    IDWriteTextFormat* format(float size) const {
        // A NaN key would break the map's order; a size that cannot be drawn takes the default.
        const float em = std::isfinite(size) && size > 0 ? size : settings.default_text_size;
        auto it = formats.find(em);
        if (it != formats.end()) return it->second.get();
        Com<IDWriteTextFormat> f;
        if (FAILED(dwrite->CreateTextFormat(face.c_str(), nullptr, DWRITE_FONT_WEIGHT_NORMAL,
                                            DWRITE_FONT_STYLE_NORMAL, DWRITE_FONT_STRETCH_NORMAL, em, L"",
                                            f.put())))
            return nullptr;
        f->SetWordWrapping(DWRITE_WORD_WRAPPING_NO_WRAP);
        return formats.emplace(em, std::move(f)).first->second.get();
    }

    // One unwrapped text laid out with uniform lines of `line_height` pixels.
    Com<IDWriteTextLayout> layout(std::string_view text, float size, float line_height) const {
        Com<IDWriteTextLayout> l;
        IDWriteTextFormat* f = format(size);
        if (!f) return l;
        const std::wstring wide = to_wide(text);
        if (FAILED(dwrite->CreateTextLayout(wide.c_str(), static_cast<UINT32>(wide.size()), f, 1.0e6f, 1.0e6f,
                                            l.put())))
            return l;
        if (std::isfinite(line_height) && line_height > 0)
            l->SetLineSpacing(DWRITE_LINE_SPACING_METHOD_UNIFORM, line_height, line_height * 0.8f);
        return l;
    }

    std::optional<Error> make_target() {
        target.reset();
        brush.reset();
        const D2D1_RENDER_TARGET_PROPERTIES props = D2D1::RenderTargetProperties(
            D2D1_RENDER_TARGET_TYPE_DEFAULT,
            D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED), 96.0f, 96.0f);
        if (HRESULT hr = d2d->CreateDCRenderTarget(&props, target.put()); FAILED(hr))
            return hresult_error("create Direct2D render target", hr);
        if (HRESULT hr = target->CreateSolidColorBrush(D2D1::ColorF(0, 0, 0, 1), brush.put()); FAILED(hr))
            return hresult_error("create Direct2D brush", hr);
        // ClearType needs an opaque background; a per-pixel-alpha surface takes greyscale.
        target->SetTextAntialiasMode(settings.antialiasing ? D2D1_TEXT_ANTIALIAS_MODE_GRAYSCALE
                                                           : D2D1_TEXT_ANTIALIAS_MODE_ALIASED);
        return std::nullopt;
    }

    // A DIB of its own for text: a DC render target does not keep what its DC held, so a text is drawn
    // on transparency there and composed over the canvas's pixels here.
    Dib scratch;

    std::optional<Error> reserve_scratch(std::int32_t w, std::int32_t h) {
        if (scratch && w <= scratch.width() && h <= scratch.height()) return std::nullopt;
        auto made = Dib::create(std::max(w, scratch.width()), std::max(h, scratch.height()));
        if (auto* e = std::get_if<Error>(&made)) return *e;
        scratch = std::move(std::get<Dib>(made));
        return std::nullopt;
    }

    std::optional<Error> paint_text(PixelBuffer& buffer, const canvas::Text& t, const Layer& layer, float s,
                                    const PixelRect& clip, const Scene& scene) {
        if (t.content.empty()) return std::nullopt;
        Com<IDWriteTextLayout> l = layout(t.content, t.size, t.size * t.line_height);
        if (!l) return std::nullopt;
        const RectF box = box_of(t, l.get());
        const float margin = t.size * 0.5f + 1.0f;
        const PixelRect r =
            to_pixels({box.x - margin, box.y - margin, box.w + 2 * margin, box.h + 2 * margin}, layer, scene)
                .intersected(clip)
                .intersected({0, 0, buffer.width, buffer.height});
        if (r.empty()) return std::nullopt;
        const std::int32_t w = r.right - r.left;
        const std::int32_t h = r.bottom - r.top;
        if (auto error = reserve_scratch(w, h)) return error;
        if (!target) {
            if (auto error = make_target()) return error;
        }
        const RECT bound{0, 0, w, h};
        if (HRESULT hr = target->BindDC(static_cast<HDC>(scratch.dc()), &bound); FAILED(hr))
            return hresult_error("bind Direct2D render target", hr);
        target->BeginDraw();
        target->SetTransform(D2D1::Matrix3x2F::Identity());
        target->Clear(D2D1::ColorF(0, 0, 0, 0));
        target->SetTransform(
            D2D1::Matrix3x2F::Translation(layer.rect.x, layer.rect.y) * D2D1::Matrix3x2F::Scale(s, s) *
            D2D1::Matrix3x2F::Translation(static_cast<float>(-r.left), static_cast<float>(-r.top)));
        brush->SetColor(colour_of(t.colour));
        target->DrawTextLayout(D2D1::Point2F(box.x, box.y), l.get(), brush.get());
        const HRESULT hr = target->EndDraw();
        if (hr == static_cast<HRESULT>(D2DERR_RECREATE_TARGET)) target.reset();
        if (FAILED(hr)) return hresult_error("draw text with Direct2D", hr);
        GdiFlush();
        compose(buffer, r);
        return std::nullopt;
    }

    // Source-over of the scratch's premultiplied pixels onto the buffer at r.
    void compose(PixelBuffer& buffer, const PixelRect& r) const {
        for (std::int32_t y = 0; y < r.bottom - r.top; ++y) {
            const std::uint32_t* src = scratch.bits() + static_cast<std::ptrdiff_t>(y) * scratch.width();
            std::uint32_t* dst =
                buffer.bits + static_cast<std::ptrdiff_t>(r.top + y) * buffer.stride + r.left;
            for (std::int32_t x = 0; x < r.right - r.left; ++x)
                dst[x] = over_pixel(src[x], dst[x]);
        }
    }

    static Size size_of(IDWriteTextLayout* l, float line_height) {
        DWRITE_TEXT_METRICS m{};
        if (FAILED(l->GetMetrics(&m))) return {};
        const float lines = static_cast<float>(std::max<UINT32>(1, m.lineCount));
        return {m.widthIncludingTrailingWhitespace, line_height * lines};
    }

    static RectF box_of(const canvas::Text& t, IDWriteTextLayout* l) {
        return aligned_box(t, size_of(l, t.size * t.line_height));
    }
};

Renderer::Renderer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Renderer::~Renderer() = default;

std::variant<std::unique_ptr<Renderer>, Error> Renderer::create(const RunSettings& settings) {
    auto impl = std::make_unique<Impl>();
    impl->settings = settings;
    if (HRESULT hr = D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory), nullptr,
                                       reinterpret_cast<void**>(impl->d2d.put()));
        FAILED(hr))
        return hresult_error("create Direct2D factory", hr);
    if (HRESULT hr = DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                                         reinterpret_cast<IUnknown**>(impl->dwrite.put()));
        FAILED(hr))
        return hresult_error("create DirectWrite factory", hr);

    Com<IDWriteFontCollection> fonts;
    impl->dwrite->GetSystemFontCollection(fonts.put(), FALSE);
    auto exists = [&](const std::wstring& name) {
        UINT32 index = 0;
        BOOL found = FALSE;
        return fonts && SUCCEEDED(fonts->FindFamilyName(name.c_str(), &index, &found)) && found;
    };
    const std::wstring asked = to_wide(settings.default_font_family);
    if (asked != L"sans-serif" && exists(asked)) {
        impl->face = asked;
    } else {
        for (const wchar_t* face : kSansSerif) {
            if (exists(face)) {
                impl->face = face;
                break;
            }
        }
        // DirectWrite falls back by itself when the name is unknown.
        if (impl->face.empty()) impl->face = kSansSerif[0];
    }
    if (auto error = impl->make_target()) return *error;
    return std::unique_ptr<Renderer>(new Renderer(std::move(impl)));
}

Size Renderer::measure(std::string_view text, float size, float line_height) const {
    Com<IDWriteTextLayout> l = impl_->layout(text, size, line_height);
    if (!l) return simple_measure(text, size, line_height);
    return Impl::size_of(l.get(), line_height);
}

Measure Renderer::metric() const {
    return [this](std::string_view text, float size, float line_height) {
        return measure(text, size, line_height);
    };
}

RectF Renderer::text_box(const canvas::Text& text) const {
    return aligned_box(text, measure(text.content, text.size, text.size * text.line_height));
}

TextBox Renderer::text_boxes() const {
    return [this](const canvas::Text& text) { return text_box(text); };
}

std::wstring Renderer::font_face() const {
    return impl_->face;
}

std::optional<Error> Renderer::paint(PixelBuffer& buffer, const PixelRect& target, const Scene& scene) {
    if (target.empty()) return std::nullopt;
    std::optional<Error> failure;
    const TextBox boxes = text_boxes();
    auto text = [&](const canvas::Text& t, const Layer& layer, float s, const PixelRect& clip) {
        if (failure) return;
        failure = impl_->paint_text(buffer, t, layer, s, clip, scene);
    };
    paint_scene(buffer, target, scene, boxes, text, impl_->settings.antialiasing);
    return failure;
}

}  // namespace lattiro::ui::win32
