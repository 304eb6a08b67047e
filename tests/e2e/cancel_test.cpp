// Esc during a drag of the demo program's window with lattiro.exe running: Wine's move loop puts the
// window back where it was, the selection goes from the screen and lattiro places nothing.

#include <gtest/gtest.h>

#include <thread>

#include <fmt/format.h>

#include "core/layout.hpp"
#include "tests/e2e/harness.hpp"

namespace lattiro::e2e {
namespace {

void settle() {
    std::this_thread::sleep_for(300ms);
}

TEST(CancelTest, EscPutsTheWindowBackAndPlacesNothing) {
    const Folder folder("drag-cancel");
    const std::unique_ptr<Lattiro> lattiro = Lattiro::start(folder);
    ASSERT_TRUE(lattiro) << "lattiro did not come up:\n" << folder.read(L"lattiro.log");
    const Rect area = work_area();
    const std::size_t log_from = lattiro->log().size();
    const std::unique_ptr<Demo> demo = Demo::start({{"Demo A", {700, 300, 600, 400}}});
    ASSERT_TRUE(demo);
    lattiro->settle_work_area(area, log_from);
    const Window window = demo->window(0);
    const Rect work = work_area();
    const Rect target = layout_cells(Grid{{12, 6}}, MonitorView{work, MonitorId{0}, 96})[14];
    const Point probe{target.x + target.w / 4, target.y + target.h / 4};
    const std::optional<Screenshot> plain = screenshot();
    ASSERT_TRUE(plain);
    const Rect before = frame(window);

    ASSERT_TRUE(lattiro->begin_title_drag(window));
    settle();
    ASSERT_TRUE(xdotool(move_to(centre(target))));
    ASSERT_TRUE(xdotool("mousedown 3"));
    // The selection is on screen before Esc; its fill is not the desktop's colour.
    EXPECT_TRUE(eventually(
        [&] {
            const std::optional<Screenshot> shot = screenshot();
            return shot && shot->pixel(probe.x, probe.y) != plain->pixel(probe.x, probe.y);
        },
        15s));
    save_screen_png(work, folder.file(L"during.png"));

    ASSERT_TRUE(xdotool("key Escape"));
    EXPECT_TRUE(eventually([&] { return frame(window) == before; }))
        << fmt::format("{} instead of {}", frame(window), before);
    EXPECT_TRUE(eventually(
        [&] {
            const std::optional<Screenshot> shot = screenshot();
            return shot && shot->pixel(probe.x, probe.y) == plain->pixel(probe.x, probe.y);
        },
        15s))
        << "the selection is gone while the right button is still held";
    save_screen_png(work, folder.file(L"after.png"));

    ASSERT_TRUE(xdotool("mouseup 3"));
    ASSERT_TRUE(xdotool("mouseup 1"));
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(frame(window), before) << "nothing was placed at the loop's end";
    EXPECT_EQ(title(window), "Demo A") << "the right button never reached the window";
}

}  // namespace
}  // namespace lattiro::e2e
