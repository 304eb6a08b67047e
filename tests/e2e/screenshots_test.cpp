// The README's pictures, made from the real lattiro.exe as a user sees it: a drag with a span of cells
// selected and its size readout, then the settings window opened from the notification area. Each picture
// is checked for what it must show before it is kept in the run's folder, where scripts/screenshots
// takes it from.

#include <gtest/gtest.h>

#include <windows.h>

#include <array>
#include <iostream>
#include <thread>

#include <fmt/format.h>

#include "core/layout.hpp"
#include "tests/e2e/harness.hpp"

namespace lattiro::e2e {
namespace {

std::array<int, 3> channels(std::uint32_t p) {
    return {int(p >> 16 & 0xff), int(p >> 8 & 0xff), int(p & 0xff)};
}

// The selection's fill, 0097a7 at the overlay's opacity: no red, some green and more blue. Xvfb has no
// compositor, so it shows premultiplied over black.
bool is_fill(std::uint32_t p) {
    const auto c = channels(p);
    return c[0] < 0x10 && c[1] > 0x20 && c[2] > c[1];
}

// The readout's white ink: its brightest pixel in the middle of the selection.
int brightest(const Screenshot& shot, const Rect& r) {
    int best = 0;
    for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x) best = std::max(best, channels(shot.pixel(x, y))[0]);
    return best;
}

void keep(const Rect& area, const Folder& folder, std::wstring_view name) {
    const std::wstring png = folder.file(name);
    ASSERT_TRUE(save_screen_png(area, png));
    std::cout << "picture: " << unix_path(png) << "\n";
}

TEST(Screenshots, ASpanSelectedDuringADragAndTheSettingsWindow) {
    const Folder folder("screenshots");
    const std::unique_ptr<Lattiro> lattiro = Lattiro::start(folder);
    ASSERT_TRUE(lattiro) << folder.read(L"lattiro.log");
    const Rect before = work_area();
    const std::size_t log_from = lattiro->log().size();
    const std::unique_ptr<Demo> demo = Demo::start({{"Notes", {760, 300, 560, 380}}});
    ASSERT_TRUE(demo);
    lattiro->settle_work_area(before, log_from);
    const Rect work = work_area();
    const std::vector<Rect> cells = layout_cells(Grid{{12, 6}}, MonitorView{work, MonitorId{0}, 96});
    const Window window = demo->window(0);

    // The right button fixes an anchor; the selection spans from it to the cell under the pointer.
    ASSERT_TRUE(lattiro->begin_title_drag(window));
    ASSERT_TRUE(xdotool(move_to(centre(cells[14]))));
    ASSERT_TRUE(xdotool("mousedown 3"));
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(xdotool("mouseup 3"));
    ASSERT_TRUE(xdotool(move_to(centre(cells[40]))));
    const Rect span = bounding_box(cells[14], cells[40]);
    const Rect middle{span.x + span.w / 2 - 80, span.y + span.h / 2 - 20, 160, 40};
    std::optional<Screenshot> shot;
    const bool shown = eventually(
        [&] {
            shot = screenshot();
            // Spanned, not one cell: the fill reaches into both corner cells.
            return shot && is_fill(shot->pixel(span.x + 8, span.y + span.h - 8)) &&
                   is_fill(shot->pixel(span.x + span.w - 8, span.y + 8)) && brightest(*shot, middle) > 0xc0;
        },
        15s);
    if (shown) keep({0, 0, shot->width, shot->height}, folder, L"overlay.png");
    ASSERT_TRUE(xdotool("mouseup 1"));
    ASSERT_TRUE(shown) << "no span with its readout on screen";
    EXPECT_TRUE(eventually([&] { return frame(window) == span; }));

    ASSERT_TRUE(choose_from_tray(L"Settings\u2026"));
    HWND settings = nullptr;
    ASSERT_TRUE(eventually(
        [&] {
            settings = FindWindowW(nullptr, L"lattiro \u2014 settings");
            return settings && IsWindowVisible(settings);
        },
        10s));
    // Drawn once its controls have painted: give it a moment, then take the frame.
    std::this_thread::sleep_for(1s);
    RECT r{};
    ASSERT_TRUE(GetWindowRect(settings, &r));
    keep({r.left, r.top, r.right - r.left, r.bottom - r.top}, folder, L"settings.png");
}

}  // namespace
}  // namespace lattiro::e2e
