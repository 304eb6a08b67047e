#include "ui/win32/renderer.hpp"

#include "ui/win32/com.hpp"
#include "ui/win32/system_error.hpp"

#include <windows.h>

#include <dwrite_1.h>

#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <type_traits>

namespace lattiro::ui::win32 {

namespace {

// Faces tried for "sans-serif", in order: Windows' own, then what Wine finds among the Linux fonts.
constexpr std::array<const wchar_t*, 5> kSansSerif{L"Segoe UI", L"DejaVu Sans", L"Liberation Sans", L"Arial",
                                                   L"Tahoma"};

// Hands the glyph runs of one IDWriteTextLayout::Draw to the GDI-interop bitmap: white ink, whose grey
// level is the coverage the caller composes in the text's colour. Lives on the stack for that one call,
// so its reference count is a formality.
class InkRenderer final : public IDWriteTextRenderer {
  public:
    InkRenderer(IDWriteBitmapRenderTarget* target, IDWriteRenderingParams* params)
        : target_(target), params_(params) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        if (riid == __uuidof(IUnknown) || riid == __uuidof(IDWritePixelSnapping) ||
            riid == __uuidof(IDWriteTextRenderer)) {
            *out = static_cast<IDWriteTextRenderer*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE IsPixelSnappingDisabled(void*, WINBOOL* disabled) override {
        *disabled = FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCurrentTransform(void*, DWRITE_MATRIX* transform) override {
        return target_->GetCurrentTransform(transform);
    }
    HRESULT STDMETHODCALLTYPE GetPixelsPerDip(void*, FLOAT* pixels_per_dip) override {
        *pixels_per_dip = target_->GetPixelsPerDip();
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE DrawGlyphRun(void*, FLOAT x, FLOAT y, DWRITE_MEASURING_MODE mode,
                                           const DWRITE_GLYPH_RUN* run, const DWRITE_GLYPH_RUN_DESCRIPTION*,
                                           IUnknown*) override {
        return target_->DrawGlyphRun(x, y, mode, run, params_, RGB(255, 255, 255), nullptr);
    }
    // Canvas texts have no decorations or inline objects.
    HRESULT STDMETHODCALLTYPE DrawUnderline(void*, FLOAT, FLOAT, const DWRITE_UNDERLINE*,
                                            IUnknown*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE DrawStrikethrough(void*, FLOAT, FLOAT, const DWRITE_STRIKETHROUGH*,
                                                IUnknown*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE DrawInlineObject(void*, FLOAT, FLOAT, IDWriteInlineObject*, WINBOOL, WINBOOL,
                                               IUnknown*) override {
        return E_NOTIMPL;
    }

  private:
    IDWriteBitmapRenderTarget* target_;
    IDWriteRenderingParams* params_;
};

}  // namespace

struct Renderer::Impl {
    RunSettings settings;
    Com<IDWriteFactory> dwrite;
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

    // Text is drawn white on black into the DIB of a GDI-interop bitmap target and composed from there:
    // the bitmap's pixels have no alpha of their own, so their grey level serves as coverage. Made at
    // the first text, and again after a failure.
    Com<IDWriteBitmapRenderTarget> target;
    Com<IDWriteRenderingParams> params;
    // The target's DIB, top row first; read again whenever the target is made or resized.
    std::optional<PixelBuffer> ink;

    std::optional<Error> reserve_target(std::int32_t w, std::int32_t h) {
        if (!target) {
            Com<IDWriteGdiInterop> interop;
            if (HRESULT hr = dwrite->GetGdiInterop(interop.put()); FAILED(hr))
                return hresult_error("get DirectWrite GDI interop", hr);
            Com<IDWriteBitmapRenderTarget> made;
            if (HRESULT hr = interop->CreateBitmapRenderTarget(nullptr, static_cast<UINT32>(w),
                                                               static_cast<UINT32>(h), made.put());
                FAILED(hr))
                return hresult_error("create DirectWrite bitmap render target", hr);
            // Device pixels throughout: the scene's scale is in the transform.
            if (HRESULT hr = made->SetPixelsPerDip(1.0f); FAILED(hr))
                return hresult_error("set DirectWrite pixels per DIP", hr);
            // ClearType would colour the edges, which a per-pixel-alpha surface cannot show: grey, so
            // that R = G = B, by the target's own mode where it has one and by flat, level-0 ClearType
            // parameters in any case. Gamma 1 and no extra contrast keep the grey level the coverage.
            Com<IDWriteBitmapRenderTarget1> with_mode;
            if (settings.antialiasing &&
                SUCCEEDED(made->QueryInterface(__uuidof(IDWriteBitmapRenderTarget1),
                                               reinterpret_cast<void**>(with_mode.put())))) {
                if (HRESULT hr = with_mode->SetTextAntialiasMode(DWRITE_TEXT_ANTIALIAS_MODE_GRAYSCALE);
                    FAILED(hr))
                    return hresult_error("set DirectWrite text antialias mode", hr);
            }
            Com<IDWriteRenderingParams> p;
            if (HRESULT hr = dwrite->CreateCustomRenderingParams(
                    1.0f, 0.0f, 0.0f, DWRITE_PIXEL_GEOMETRY_FLAT,
                    settings.antialiasing ? DWRITE_RENDERING_MODE_DEFAULT : DWRITE_RENDERING_MODE_ALIASED,
                    p.put());
                FAILED(hr))
                return hresult_error("create DirectWrite rendering parameters", hr);
            target = std::move(made);
            params = std::move(p);
            return read_target();
        }
        SIZE size{};
        if (HRESULT hr = target->GetSize(&size); FAILED(hr)) return hresult_error("get text bitmap size", hr);
        if (w <= size.cx && h <= size.cy) return std::nullopt;
        // It only grows, like the windows' own DIBs.
        if (HRESULT hr = target->Resize(static_cast<UINT32>(std::max<LONG>(w, size.cx)),
                                        static_cast<UINT32>(std::max<LONG>(h, size.cy)));
            FAILED(hr))
            return hresult_error("resize DirectWrite bitmap render target", hr);
        return read_target();
    }

    // The bitmap is documented as always a top-down DIB, yet Wine's DIBSECTION reports it bottom-up: its
    // rows are found from one pixel set through the memory DC instead (DirectWrite's transform is not
    // the DC's, so the DC's top-left corner is its pixel 0, 0).
    std::optional<Error> read_target() {
        ink.reset();
        const HDC dc = target->GetMemoryDC();
        const auto bitmap = static_cast<HBITMAP>(GetCurrentObject(dc, OBJ_BITMAP));
        DIBSECTION dib{};
        if (!bitmap || GetObjectW(bitmap, sizeof dib, &dib) != sizeof dib || !dib.dsBm.bmBits ||
            dib.dsBm.bmBitsPixel != 32 || dib.dsBm.bmWidth <= 0 || dib.dsBm.bmHeight <= 0)
            return Error{"read DirectWrite bitmap render target", 0, "not a 32-bit DIB section"};
        const PixelBuffer stored{static_cast<std::uint32_t*>(dib.dsBm.bmBits), dib.dsBm.bmWidthBytes / 4,
                                 dib.dsBm.bmWidth, dib.dsBm.bmHeight};
        // White reads the same as a COLORREF and as a DIB pixel.
        constexpr std::uint32_t kMark = 0x00ffffffu;
        GdiFlush();
        stored.bits[0] = 0;
        stored.bits[static_cast<std::ptrdiff_t>(stored.height - 1) * stored.stride] = 0;
        if (!SetPixelV(dc, 0, 0, kMark)) return last_error("mark the text bitmap's top-left pixel");
        GdiFlush();
        ink = rows_by_mark(stored, kMark);
        if (!ink)
            return Error{"read DirectWrite bitmap render target", 0,
                         "its top-left pixel is at neither end of its rows"};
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
        if (auto error = reserve_target(w, h)) {
            target.reset();
            ink.reset();
            return error;
        }
        if (!ink || ink->width < w || ink->height < h)
            return Error{"read DirectWrite bitmap render target", 0, "not of the size asked"};
        // Whatever earlier texts left there goes: only this text's ink is read back.
        GdiFlush();
        for (std::int32_t y = 0; y < h; ++y)
            std::memset(ink->bits + static_cast<std::ptrdiff_t>(y) * ink->stride, 0,
                        sizeof(std::uint32_t) * w);
        const DWRITE_MATRIX transform{s,
                                      0,
                                      0,
                                      s,
                                      layer.rect.x * s - static_cast<float>(r.left),
                                      layer.rect.y * s - static_cast<float>(r.top)};
        if (HRESULT hr = target->SetCurrentTransform(&transform); FAILED(hr))
            return hresult_error("set text transform", hr);
        InkRenderer renderer(target.get(), params.get());
        if (HRESULT hr = l->Draw(nullptr, &renderer, box.x, box.y); FAILED(hr))
            return hresult_error("draw text with DirectWrite", hr);
        GdiFlush();
        cover_pixels(buffer, r, r.left, r.top, PixelBuffer{ink->bits, ink->stride, w, h}, t.colour);
        return std::nullopt;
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
    return std::unique_ptr<Renderer>(new Renderer(std::move(impl)));
}

Size Renderer::measure(std::string_view text, float size, float line_height) const {
    Com<IDWriteTextLayout> l = impl_->layout(text, size, line_height);
    if (!l) return simple_measure(text, size, line_height);
    return Impl::size_of(l.get(), line_height);
}

Measure Renderer::metric() const {
    return [this](std::string_view text, float size, float line_height, float max_width) {
        return wrap_text(text, line_height, max_width,
                         [&](std::string_view line) { return measure(line, size, line_height).w; });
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
