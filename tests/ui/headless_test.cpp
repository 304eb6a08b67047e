#include "ui/headless/runtime.hpp"
#include "ui/headless/window_host.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#ifdef LATTIRO_UI_HEADLESS_SIM
#include "sim/desktop.hpp"
#include "ui/headless/sim_host.hpp"
#include "win/api_constants.hpp"
#include "win/utf16.hpp"
#endif

namespace lattiro::ui {
namespace {

struct Increment {};
struct Tick {
    int n = 0;
};
struct Ready {
    WindowId id;
    NativeHandle native = 0;
};
struct CloseAsked {
    WindowId id;
};
struct OpenTwo {};
struct Clear {};
struct Quit {};
using Msg = std::variant<Increment, Tick, Ready, CloseAsked, OpenTwo, Clear, Quit>;

// Hands the receiving end to the stream once; a second take is an error the test can see.
struct ReceiverSlot {
    std::mutex mutex;
    std::optional<Receiver<Msg>> receiver;
    int takes = 0;
    Receiver<Msg> take() {
        std::lock_guard lock(mutex);
        ++takes;
        auto r = std::move(*receiver);
        receiver.reset();
        return r;
    }
};

// A tiny daemon: one window with a counter, a canvas drawn from the count, and a stream of outside messages.
class Counter {
  public:
    explicit Counter(ReceiverSlot& slot) : slot_(slot) {}

    Task<Msg> boot() { return open(window_settings()); }

    Task<Msg> update(Msg m) {
        log.push_back(m);
        return std::visit([this](auto& v) { return on(v); }, m);
    }

    Element<Msg> view(WindowId) const {
        return Column<Msg>{
            .children = {Text{.content = std::to_string(count)},
                         Button<Msg>{.content = Text{.content = "+"}, .on_press = Increment{}},
                         Canvas{.program =
                                    [this](Size bounds) {
                                        ++draws;
                                        return std::vector<canvas::Geometry>{canvas::Fill{
                                            {0, 0, bounds.w, static_cast<float>(count)}, colours::kWhite}};
                                    },
                                .cache = cache.handle()}}};
    }

    std::string title(WindowId) const { return "count " + std::to_string(count); }

    Subscription<Msg> subscription() const {
        return Subscription<Msg>::batch(
            {Subscription<Msg>::from_receiver("outside", [this] { return slot_.take(); }),
             Subscription<Msg>::close_requests([](WindowId id) { return Msg{CloseAsked{id}}; })});
    }

    static WindowSettings window_settings() {
        WindowSettings s;
        s.size = {300, 200};
        s.position = Position::specific(40, 30);
        s.exit_on_close_request = false;
        s.level = Level::AlwaysOnTop;
        s.decorations = false;
        s.show_in_taskbar = false;
        return s;
    }

    int count = 0;
    mutable int draws = 0;
    canvas::Cache cache;
    std::vector<Msg> log;
    std::vector<Ready> ready;
    std::vector<WindowId> opened;

  private:
    Task<Msg> open(WindowSettings s) {
        auto [id, task] = Task<Msg>::open_window(std::move(s));
        opened.push_back(id);
        task.append(Task<Msg>::native_handle(id, [id](NativeHandle h) { return Msg{Ready{id, h}}; }));
        return task;
    }

    Task<Msg> on(Increment) {
        ++count;
        return {};
    }
    Task<Msg> on(Tick t) {
        count += t.n;
        return {};
    }
    Task<Msg> on(Ready r) {
        ready.push_back(r);
        return {};
    }
    Task<Msg> on(CloseAsked c) { return Task<Msg>::close_window(c.id); }
    Task<Msg> on(OpenTwo) {
        WindowSettings second = window_settings();
        second.exit_on_close_request = true;
        return Task<Msg>::batch({open(window_settings()), open(second)});
    }
    Task<Msg> on(Clear) {
        cache.clear();
        return {};
    }
    Task<Msg> on(Quit) { return Task<Msg>::exit(); }

    ReceiverSlot& slot_;
};

static_assert(Program<Counter, Msg>);

class HeadlessTest : public ::testing::Test {
  protected:
    HeadlessTest() {
        auto [tx, rx] = channel<Msg>();
        outside.emplace(std::move(tx));
        slot.receiver.emplace(std::move(rx));
    }

    ReceiverSlot slot;
    std::optional<Sender<Msg>> outside;
    Counter program{slot};
    headless::MemoryHost host;
};

TEST_F(HeadlessTest, BootOpensTheWindowAndTheNativeHandleComesBackAsAMessage) {
    headless::Runtime<Msg> rt(program, host);
    rt.boot();
    ASSERT_EQ(rt.windows().size(), 1u);
    const WindowId id = rt.windows()[0];
    EXPECT_EQ(id, program.opened[0]);
    EXPECT_EQ(*rt.settings(id), Counter::window_settings());
    EXPECT_EQ(rt.size(id), (Size{300, 200}));
    EXPECT_TRUE(program.ready.empty());  // task results wait in the queue like every message

    ASSERT_TRUE(rt.run_until_idle());
    ASSERT_EQ(program.ready.size(), 1u);
    EXPECT_EQ(program.ready[0].id, id);
    EXPECT_EQ(program.ready[0].native, rt.native_handle(id));
    EXPECT_TRUE(host.is_open(program.ready[0].native));
    EXPECT_EQ(host.title(program.ready[0].native), "count 0");
}

TEST_F(HeadlessTest, WidgetActionsRunUpdateAndTheTitleFollows) {
    headless::Runtime<Msg> rt(program, host);
    rt.boot();
    const WindowId id = rt.windows()[0];
    const auto plus = find_button(rt.view(id), "+");
    ASSERT_TRUE(plus);
    EXPECT_TRUE(rt.press(id, *plus));
    EXPECT_TRUE(rt.press(id, *plus));
    EXPECT_FALSE(rt.press(id, {0}));  // the text is no button
    EXPECT_EQ(program.count, 2);
    EXPECT_EQ(rt.title(id), "count 2");
    EXPECT_EQ(host.title(*rt.native_handle(id)), "count 2");
    EXPECT_EQ(rt.layout(id).children[1].kind, WidgetKind::Button);
}

TEST_F(HeadlessTest, StreamStartsOnceByIdentityAndKeepsEachSendersOrder) {
    headless::Runtime<Msg> rt(program, host);
    rt.boot();
    ASSERT_TRUE(rt.run_until_idle());
    std::vector<std::jthread> senders;
    for (int s = 0; s < 4; ++s) {
        senders.emplace_back([tx = *outside, s] {
            for (int i = 0; i < 50; ++i)
                tx.send(Tick{s * 1000 + i});
        });
    }
    senders.clear();  // joined
    ASSERT_TRUE(rt.run_until_idle());

    std::vector<int> last(4, -1);
    int ticks = 0;
    for (const Msg& m : program.log) {
        if (const Tick* t = std::get_if<Tick>(&m)) {
            const int s = t->n / 1000;
            EXPECT_GT(t->n % 1000, last[s]);
            last[s] = t->n % 1000;
            ++ticks;
        }
    }
    EXPECT_EQ(ticks, 200);
    EXPECT_EQ(rt.stream_starts("outside"), 1u);  // asked for after every one of those updates
    EXPECT_EQ(slot.takes, 1);
    EXPECT_EQ(rt.running_streams(), (std::vector<std::string>{"outside"}));
}

TEST_F(HeadlessTest, CloseRequestsReachTheProgramOrCloseTheWindowByItself) {
    headless::Runtime<Msg> rt(program, host);
    rt.boot();
    rt.deliver(OpenTwo{});
    ASSERT_TRUE(rt.run_until_idle());
    const auto windows = rt.windows();
    ASSERT_EQ(windows.size(), 3u);
    // The batch opened both windows in order, and their handles came back in the same order.
    ASSERT_EQ(program.ready.size(), 3u);
    EXPECT_EQ(program.ready[1].id, windows[1]);
    EXPECT_EQ(program.ready[2].id, windows[2]);
    EXPECT_NE(program.ready[1].native, program.ready[2].native);

    // exit-on-close-request off: only a message; the program closes the window.
    const std::size_t before = program.log.size();
    EXPECT_TRUE(rt.request_close(windows[1]));
    EXPECT_TRUE(rt.is_open(windows[1]));
    ASSERT_TRUE(rt.run_until_idle());
    ASSERT_EQ(program.log.size(), before + 1);
    EXPECT_EQ(std::get<CloseAsked>(program.log.back()).id, windows[1]);
    EXPECT_FALSE(rt.is_open(windows[1]));
    EXPECT_FALSE(host.is_open(program.ready[1].native));

    // exit-on-close-request on: the window goes without a message.
    EXPECT_TRUE(rt.request_close(windows[2]));
    EXPECT_FALSE(rt.is_open(windows[2]));
    ASSERT_TRUE(rt.run_until_idle());
    EXPECT_EQ(program.log.size(), before + 1);
    EXPECT_FALSE(rt.request_close(windows[2]));
    EXPECT_EQ(rt.windows(), (std::vector<WindowId>{windows[0]}));
}

TEST_F(HeadlessTest, ExitEndsTheRunClosesWindowsAndStopsStreams) {
    headless::Runtime<Msg> rt(program, host);
    rt.boot();
    ASSERT_TRUE(rt.run_until_idle());
    outside->send(Quit{});
    ASSERT_TRUE(rt.run_until_idle());
    EXPECT_TRUE(rt.exited());
    EXPECT_TRUE(rt.windows().empty());
    EXPECT_EQ(host.open_count(), 0u);
    EXPECT_TRUE(rt.running_streams().empty());
    EXPECT_FALSE(outside->send(Tick{1}));  // the stream's receiver went with it
    rt.deliver(Increment{});
    EXPECT_EQ(program.count, 0);
}

TEST_F(HeadlessTest, CanvasGeometryIsRebuiltOnlyWhenTheProgramClearsTheCacheOrTheSizeChanges) {
    headless::Runtime<Msg> rt(program, host);
    rt.boot();
    const WindowId id = rt.windows()[0];
    EXPECT_EQ(program.draws, 1);  // the redraw after boot
    rt.deliver(Increment{});
    rt.deliver(Increment{});
    EXPECT_EQ(program.draws, 1);
    auto geometry = rt.canvas(id);
    ASSERT_TRUE(geometry);
    ASSERT_EQ(geometry->size(), 1u);
    EXPECT_EQ(std::get<canvas::Fill>((*geometry)[0]).rect.h, 0);  // still what was drawn at boot

    rt.deliver(Clear{});
    EXPECT_EQ(program.draws, 2);
    geometry = rt.canvas(id);
    EXPECT_EQ(std::get<canvas::Fill>((*geometry)[0]).rect.h, 2);

    rt.resize(id, {500, 400});
    EXPECT_EQ(program.draws, 3);
    // The canvas fills what the text and the button leave of the column's width.
    EXPECT_EQ(std::get<canvas::Fill>((*rt.canvas(id))[0]).rect.w, 500);
}

// A handle asked for before its window opens is answered when it opens, unless a close of that window
// came between: the close drops what waited for it.
TEST_F(HeadlessTest, HandleRequestedBeforeItsWindowIsAnsweredWhenItOpensUnlessClosedFirst) {
    for (const bool close_first : {false, true}) {
        SCOPED_TRACE(close_first ? "closed first" : "not closed");
        std::vector<Msg> seen;
        WindowId opened;
        Daemon<Msg> d{
            .boot_fn =
                [&] {
                    auto [id, open] = Task<Msg>::open_window(WindowSettings{});
                    opened = id;
                    auto task =
                        Task<Msg>::native_handle(id, [id](NativeHandle h) { return Msg{Ready{id, h}}; });
                    if (close_first) task.append(Task<Msg>::close_window(id));
                    return task.append(std::move(open));
                },
            .update_fn =
                [&](Msg m) {
                    seen.push_back(std::move(m));
                    return Task<Msg>{};
                }};
        headless::Runtime<Msg> rt(d, host);
        rt.boot();
        ASSERT_TRUE(rt.run_until_idle());
        EXPECT_TRUE(rt.is_open(opened)) << "the window opens after the close that came before it";
        if (close_first) {
            EXPECT_TRUE(seen.empty());
            continue;
        }
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(std::get<Ready>(seen[0]).id, opened);
        EXPECT_EQ(std::get<Ready>(seen[0]).native, rt.native_handle(opened));
    }
}

TEST_F(HeadlessTest, ScrollOffsetsMoveTheContentOfThatWindowOnly) {
    Column<Msg> rows;
    for (int i = 0; i < 20; ++i)
        rows.children.push_back(Space{Length::fill(), Length::fixed(40)});
    Daemon<Msg> d{.boot_fn =
                      [] {
                          return Task<Msg>::open_window(WindowSettings{.size = {200, 100}}).second;
                      },
                  .view_fn = [&](WindowId) { return Element<Msg>(Scrollable<Msg>{.content = rows}); }};
    headless::Runtime<Msg> rt(d, host);
    rt.boot();
    const WindowId id = rt.windows()[0];
    EXPECT_EQ(node_at(rt.layout(id), {0, 3})->rect.y, 120);
    rt.scroll(id, {}, 100);
    EXPECT_EQ(node_at(rt.layout(id), {0, 3})->rect.y, 20);
    rt.scroll(id, {}, 5000);  // 800 of content in a 100 high viewport
    EXPECT_EQ(node_at(rt.layout(id), {0})->rect.y, -700);
}

#ifdef LATTIRO_UI_HEADLESS_SIM
TEST_F(HeadlessTest, OnTheSimulatedDesktopNativeHandlesAreWindowsOfTheOwnProcess) {
    sim::Desktop desktop;
    headless::SimHost sim_host(desktop);
    {
        headless::Runtime<Msg> rt(program, sim_host);
        rt.boot();
        ASSERT_TRUE(rt.run_until_idle());
        ASSERT_EQ(program.ready.size(), 1u);
        const Window native{program.ready[0].native};
        const auto info = desktop.info(native);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->process, desktop.own_process());
        EXPECT_EQ(info->title, u"count 0");
        EXPECT_EQ(info->frame, (Rect{40, 30, 300, 200}));
        EXPECT_TRUE(info->visible);
        EXPECT_TRUE(info->ex_style & win::ws_ex_topmost);
        EXPECT_TRUE(info->ex_style & win::ws_ex_toolwindow);  // kept out of the taskbar
        EXPECT_TRUE(info->style & win::ws_popup);

        const WindowId id = rt.windows()[0];
        ASSERT_TRUE(rt.press(id, *find_button(rt.view(id), "+")));
        EXPECT_EQ(desktop.info(native)->title, u"count 1");

        ASSERT_TRUE(rt.request_close(id));
        ASSERT_TRUE(rt.run_until_idle());
        EXPECT_FALSE(desktop.exists(native));
    }
}
#endif

}  // namespace
}  // namespace lattiro::ui
