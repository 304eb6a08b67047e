// Canvas painting under Wine: a known overlay geometry on the screen and in the backend's own DIB,
// click-through hit tests, and a damaged-region repaint against a full one.

#include "tests/win32/screen.hpp"
#include "ui/win32/gui.hpp"
#include "win/overlay.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <utility>

// GCC 12 sees a false overlap in std::string's move inside the geometry variant (its bug 105329).
#pragma GCC diagnostic ignored "-Wrestrict"

namespace lattiro::ui::win32 {
namespace {

constexpr int kW = 1920;
constexpr int kH = 1040;
constexpr RectF kTarget{333, 271, 470, 250};
constexpr RectF kAnchor{480, 390, 160, 130};
const Colour kLine = Colour::rgb8(0x00, 0xbc, 0xd4, 0.75f);
const Colour kFill = Colour::rgb8(0x00, 0x97, 0xa7, 0.4125f);
const Colour kAnchorColour = Colour::rgb8(0xff, 0xff, 0xff, 0.75f);

// Cell outlines at 1.0 over a 12 x 8 grid, a filled and 2.5-stroked target off the grid, an anchor
// outline and a centred readout: what an overlay draws in the middle of a drag.
std::vector<canvas::Geometry> overlay_geometry(RectF target) {
    std::vector<canvas::Geometry> g;
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 12; ++c)
            g.push_back(canvas::Stroke{{c * 160.0f, r * 130.0f, 160, 130}, kLine, 1.0f});
    g.push_back(canvas::Fill{target, kFill});
    g.push_back(canvas::Stroke{target, kLine, 2.5f});
    g.push_back(canvas::Stroke{kAnchor, kAnchorColour, 2.0f});
    g.push_back(canvas::Text{"470x250",
                             {target.x + target.w / 2, target.y + target.h / 2},
                             18,
                             1.2f,
                             colours::kWhite,
                             Align::Center,
                             Align::Center});
    return g;
}

Scene scene_of(std::vector<canvas::Geometry> g, int w = kW, int h = kH) {
    return Scene{w, h, 1, {Layer{{0, 0, static_cast<float>(w), static_cast<float>(h)}, std::move(g)}}};
}

WindowSettings overlay_settings() {
    WindowSettings s;
    s.size = {kW, kH};
    s.position = Position::specific(0, 0);
    s.decorations = false;
    s.transparent = true;
    s.resizable = false;
    s.level = Level::AlwaysOnTop;
    s.show_in_taskbar = false;
    s.drag_and_drop = false;
    s.exit_on_close_request = false;
    return s;
}

using Rgb = std::array<int, 3>;

Rgb rgb(Bgra p) {
    return {p.r, p.g, p.b};
}

Bgra over(Bgra top, Bgra below) {
    auto mix = [&](int t, int b) {
        return static_cast<std::uint8_t>(std::lround(t + b * (255 - top.a) / 255.0));
    };
    return {mix(top.b, below.b), mix(top.g, below.g), mix(top.r, below.r), mix(top.a, below.a)};
}

bool close_to(Rgb a, Rgb b, int tolerance = 3) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > tolerance) return false;
    return true;
}

Rgb dib_rgb(const Surface& s, int x, int y) {
    const std::uint32_t p = s.pixel(x, y).value_or(0);
    return {static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff),
            static_cast<int>(p & 0xff)};
}

struct GuiFixture : ::testing::Test {
    void SetUp() override {
        auto started = Gui::start({});
        if (auto* e = std::get_if<Error>(&started)) FAIL() << fmt::format("{}", *e);
        gui = std::move(std::get<0>(started));
    }
    HWND open(WindowId id, const WindowSettings& s) {
        const auto error = gui->open(id, s, "overlay");
        EXPECT_FALSE(error);
        gui->wait(false);
        return reinterpret_cast<HWND>(gui->native_handle(id).value_or(0));
    }
    // Shows the scene as the runtime does, at the window's current client size.
    Surface::Outcome show(WindowId id, std::vector<canvas::Geometry> g) {
        gui->wait(false);
        const PixelRect c = gui->client_pixels(id);
        auto outcome = gui->show(id, scene_of(std::move(g), c.right, c.bottom));
        if (auto* e = std::get_if<Error>(&outcome)) ADD_FAILURE() << fmt::format("{}", *e);
        gui->wait(false);
        return std::get_if<Surface::Outcome>(&outcome) ? std::get<Surface::Outcome>(outcome)
                                                       : Surface::Outcome{};
    }
    std::unique_ptr<Gui> gui;
};

using Win32Paint = GuiFixture;

TEST_F(Win32Paint, KnownOverlayGeometryMatchesTheScreenAndStaysClickThrough) {
    const WindowId id = WindowId::unique();
    const HWND foreground = GetForegroundWindow();
    const HWND overlay = open(id, overlay_settings());
    ASSERT_TRUE(overlay);
    ASSERT_EQ(show(id, overlay_geometry(kTarget)), Surface::Outcome::Full);
    EXPECT_EQ(GetForegroundWindow(), foreground) << "opening and painting an overlay takes no activation";

    const Bgra line = premultiplied(kLine);
    const Bgra fill = premultiplied(kFill);
    const Bgra anchor = premultiplied(kAnchorColour);
    // A 1.0 outline on an integer edge covers half of the pixels on either side, and neighbouring cells
    // outline their common edge twice.
    const Bgra half_line = premultiplied({kLine.r, kLine.g, kLine.b, kLine.a / 2});
    const Bgra shared_line = over(half_line, half_line);
    struct Sample {
        const char* what;
        int x, y;
        Bgra expected;
    };
    const Sample samples[] = {
        {"cell line, left column", 159, 65, shared_line},
        {"cell line, right column", 160, 65, shared_line},
        {"target fill", 400, 330, fill},
        {"target fill beside the readout", 528, 410, fill},
        {"cell line under the fill", 479, 330, over(fill, shared_line)},
        {"target stroke outside the fill", 332, 330, line},
        {"target stroke over the fill", 333, 330, over(line, fill)},
        {"anchor outline, left column", 479, 455, over(anchor, over(fill, shared_line))},
        {"anchor outline, right column", 480, 455, over(anchor, over(fill, shared_line))},
        {"empty cell", 1000, 700, Bgra{}},
    };
    const Surface* surface = gui->surface(id);
    ASSERT_TRUE(surface);
    const auto shot = test::screenshot();
    ASSERT_TRUE(shot);
    ASSERT_GE(shot->width, kW);
    for (const Sample& s : samples) {
        const Rgb in_dib = dib_rgb(*surface, s.x, s.y);
        EXPECT_TRUE(close_to(in_dib, rgb(s.expected)))
            << s.what << " in the DIB: " << in_dib[0] << "," << in_dib[1] << "," << in_dib[2];
        if (s.expected.a == 0) continue;  // the screen shows the desktop through transparent pixels
        const Rgb seen = shot->at(s.x, s.y);
        EXPECT_TRUE(close_to(seen, rgb(s.expected)))
            << s.what << " on the screen: " << seen[0] << "," << seen[1] << "," << seen[2];
    }

    // The readout: opaque white ink centred on the target's centre; nothing else is that white.
    int left = kW, right = 0, top = kH, bottom = 0, count = 0;
    for (int y = static_cast<int>(kTarget.y); y < kTarget.y + kTarget.h; ++y) {
        for (int x = static_cast<int>(kTarget.x); x < kTarget.x + kTarget.w; ++x) {
            const Rgb p = shot->at(x, y);
            if (p[0] < 254 || p[1] < 254 || p[2] < 254) continue;
            ++count;
            left = std::min(left, x);
            right = std::max(right, x + 1);
            top = std::min(top, y);
            bottom = std::max(bottom, y + 1);
        }
    }
    ASSERT_GT(count, 30) << "the readout is on the screen";
    EXPECT_NEAR((left + right) / 2.0, kTarget.x + kTarget.w / 2, 3.0);
    EXPECT_NEAR((top + bottom) / 2.0, kTarget.y + kTarget.h / 2, 4.0);
    EXPECT_GT(right - left, 40) << "seven glyphs of 18 pixels";
    EXPECT_LT(right - left, 90);

    // Made click-through and parked by the desktop layer, then shown again over its area.
    ASSERT_TRUE(win::make_click_through(Window{reinterpret_cast<std::intptr_t>(overlay)}, {0, 0}));
    EXPECT_EQ(gui->client_pixels(id), (PixelRect{0, 0, 1, 1}));
    EXPECT_EQ(show(id, {}), Surface::Outcome::Full) << "a parked overlay presents one transparent pixel";
    ASSERT_TRUE(
        win::set_overlay_visible(Window{reinterpret_cast<std::intptr_t>(overlay)}, true, {0, 0, kW, kH}));
    EXPECT_EQ(show(id, overlay_geometry(kTarget)), Surface::Outcome::Full);
    RECT frame{};
    GetWindowRect(overlay, &frame);
    EXPECT_EQ(frame.right - frame.left, kW) << "presenting never resizes what the desktop layer placed";
    EXPECT_EQ(frame.bottom - frame.top, kH);

    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"LattiroBeneath";
    RegisterClassW(&wc);
    HWND beneath = CreateWindowExW(0, L"LattiroBeneath", L"beneath", WS_POPUP | WS_VISIBLE, 350, 300, 200,
                                   150, nullptr, nullptr, wc.hInstance, nullptr);
    gui->wait(false);
    const HWND hit = WindowFromPoint(POINT{400, 330});
    EXPECT_NE(hit, overlay) << "clicks pass through the overlay's painted pixels";
    EXPECT_EQ(hit, beneath);
    DestroyWindow(beneath);
    gui->close(id);
}

// Where the ink of a text lies: its bounding box, and how far below the box's middle the centre of the
// ink of its left and of its right part lies (a fraction of the box's height, negative above). The parts
// meet at the emptiest column of the box's middle third, the gap between two glyphs.
struct InkShape {
    int count = 0;
    int left = 0, top = 0, right = 0, bottom = 0;
    double left_drop = 0, right_drop = 0;
};

InkShape ink_shape(const std::function<int(int, int)>& coverage, const PixelRect& area) {
    InkShape s{0, area.right, area.bottom, area.left, area.top};
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) {
            if (coverage(x, y) < 64) continue;
            ++s.count;
            s.left = std::min(s.left, x);
            s.right = std::max(s.right, x + 1);
            s.top = std::min(s.top, y);
            s.bottom = std::max(s.bottom, y + 1);
        }
    }
    if (s.count == 0) return s;
    auto column = [&](int x) {
        long sum = 0;
        for (int y = s.top; y < s.bottom; ++y)
            sum += coverage(x, y);
        return sum;
    };
    const int third = (s.right - s.left) / 3;
    int split = s.left + third;
    for (int x = split; x < s.right - third; ++x)
        if (column(x) < column(split)) split = x;
    const double middle = (s.top + s.bottom) / 2.0;
    auto drop = [&](int from, int to) {
        double weight = 0, moment = 0;
        for (int y = s.top; y < s.bottom; ++y) {
            for (int x = from; x < to; ++x) {
                weight += coverage(x, y);
                moment += coverage(x, y) * (y + 0.5 - middle);
            }
        }
        return weight > 0 ? moment / weight / (s.bottom - s.top) : 0.0;
    };
    s.left_drop = drop(s.left, split);
    s.right_drop = drop(split, s.right);
    return s;
}

TEST_F(Win32Paint, TextInkIsUprightAlsoAfterTheTextBitmapGrows) {
    const WindowId id = WindowId::unique();
    ASSERT_TRUE(open(id, overlay_settings()));
    // "7L": the 7 carries its ink at the top, the L at the bottom; rows in reverse order swap both. The
    // second size needs a larger text bitmap than the first made.
    for (const float size : {24.0f, 80.0f}) {
        SCOPED_TRACE(fmt::format("{} pixels", size));
        const RectF box{400, 300, size * 4, size * 2};
        // On opaque black the screen shows the ink's coverage as it is.
        show(id, {canvas::Fill{box, colours::kBlack}, canvas::Text{"7L",
                                                                   {box.x + box.w / 2, box.y + box.h / 2},
                                                                   size,
                                                                   1.2f,
                                                                   colours::kWhite,
                                                                   Align::Center,
                                                                   Align::Center}});
        const PixelRect area{static_cast<int>(box.x), static_cast<int>(box.y),
                             static_cast<int>(box.x + box.w), static_cast<int>(box.y + box.h)};
        const Surface& surface = *gui->surface(id);
        const InkShape in_dib = ink_shape([&](int x, int y) { return dib_rgb(surface, x, y)[1]; }, area);
        const auto shot = test::screenshot();
        ASSERT_TRUE(shot);
        const InkShape on_screen = ink_shape([&](int x, int y) { return shot->at(x, y)[1]; }, area);
        for (const auto& [where, ink] :
             {std::pair{"in the DIB", in_dib}, std::pair{"on the screen", on_screen}}) {
            SCOPED_TRACE(where);
            ASSERT_GT(ink.count, 20);
            EXPECT_GT(ink.bottom - ink.top, size * 0.5) << "the glyphs' height";
            EXPECT_LT(ink.bottom - ink.top, size * 1.0);
            EXPECT_LT(ink.left_drop, -0.05) << "the 7's ink lies in its upper half";
            EXPECT_GT(ink.right_drop, 0.05) << "the L's ink lies in its lower half";
        }
    }
    gui->close(id);
}

TEST_F(Win32Paint, DamagedRepaintTouchesOnlyItsRegionAndEqualsAFullRepaint) {
    const WindowId partial_id = WindowId::unique();
    const WindowId full_id = WindowId::unique();
    ASSERT_TRUE(open(partial_id, overlay_settings()));
    WindowSettings hidden = overlay_settings();
    hidden.visible = false;
    ASSERT_TRUE(open(full_id, hidden));

    const RectF moved{kTarget.x + 160, kTarget.y, kTarget.w, kTarget.h};
    ASSERT_EQ(show(partial_id, overlay_geometry(kTarget)), Surface::Outcome::Full);
    const Surface& partial = *gui->surface(partial_id);
    std::vector<std::uint32_t> before(static_cast<std::size_t>(kW) * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            before[static_cast<std::size_t>(y) * kW + x] = *partial.pixel(x, y);

    const Damage d = damage(scene_of(overlay_geometry(kTarget)), scene_of(overlay_geometry(moved)),
                            gui->renderer().text_boxes());
    ASSERT_EQ(d.kind, Damage::Kind::Part);
    ASSERT_EQ(show(partial_id, overlay_geometry(moved)), Surface::Outcome::Partial);
    ASSERT_EQ(show(full_id, overlay_geometry(moved)), Surface::Outcome::Full);
    const Surface& full = *gui->surface(full_id);

    std::size_t outside_changed = 0, differing = 0, inside_changed = 0;
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const std::uint32_t now = *partial.pixel(x, y);
            const bool inside = x >= d.rect.left && x < d.rect.right && y >= d.rect.top && y < d.rect.bottom;
            const bool changed = now != before[static_cast<std::size_t>(y) * kW + x];
            if (changed && !inside) ++outside_changed;
            if (changed && inside) ++inside_changed;
            if (now != *full.pixel(x, y)) ++differing;
        }
    }
    EXPECT_EQ(outside_changed, 0u);
    EXPECT_GT(inside_changed, 1000u) << "the target moved";
    EXPECT_EQ(differing, 0u) << "a damaged repaint gives a full repaint's pixels";

    // What was presented is the new picture: the old target's left part is an empty cell again.
    const auto shot = test::screenshot();
    ASSERT_TRUE(shot);
    EXPECT_TRUE(close_to(shot->at(400, 330), shot->at(1000, 700)))
        << "the old target's fill is gone: desktop shows";
    EXPECT_TRUE(close_to(shot->at(600, 330), rgb(premultiplied(kFill)))) << "the new target is filled";
    gui->close(partial_id);
    gui->close(full_id);
}

}  // namespace
}  // namespace lattiro::ui::win32
