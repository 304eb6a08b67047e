#include "ui/canvas.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace lattiro::ui::canvas {
namespace {

// A program that counts its runs and draws one rectangle the size of the bounds.
struct Counting {
    int runs = 0;
    Program program() {
        return [this](Size bounds) {
            ++runs;
            return std::vector<Geometry>{Fill{{0, 0, bounds.w, bounds.h}, colours::kWhite},
                                         Stroke{{1, 1, 2, 2}, colours::kBlack, 2.5f}};
        };
    }
};

TEST(CanvasCache, GeometryIsRebuiltOnlyAfterAClearOrAResize) {
    Counting c;
    Cache cache;
    EXPECT_TRUE(cache.is_cleared());
    const auto& first = cache.draw({100, 50}, c.program());
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(std::get<Fill>(first[0]).rect, (RectF{0, 0, 100, 50}));
    cache.draw({100, 50}, c.program());
    cache.handle().draw({100, 50}, c.program());
    EXPECT_EQ(c.runs, 1);
    EXPECT_FALSE(cache.is_cleared());

    cache.clear();
    EXPECT_TRUE(cache.is_cleared());
    EXPECT_TRUE(cache.geometry().empty());
    cache.draw({100, 50}, c.program());
    EXPECT_EQ(c.runs, 2);

    cache.draw({200, 50}, c.program());
    EXPECT_EQ(c.runs, 3);
    EXPECT_EQ(std::get<Fill>(cache.geometry()[0]).rect, (RectF{0, 0, 200, 50}));
}

TEST(CanvasCache, HandlesShareTheCacheAndCopiesDoNot) {
    Counting c;
    Cache cache;
    const Cache::Handle handle = cache.handle();
    handle.draw({10, 10}, c.program());
    EXPECT_FALSE(cache.is_cleared());  // what the handle drew is in the cache

    Cache copy = cache;
    copy.clear();
    EXPECT_FALSE(cache.is_cleared());
    cache.clear();
    handle.draw({10, 10}, c.program());
    EXPECT_EQ(c.runs, 2);
    EXPECT_TRUE(copy.is_cleared());

    Cache moved = std::move(cache);  // a move carries the handles along
    moved.clear();
    handle.draw({10, 10}, c.program());
    EXPECT_FALSE(moved.is_cleared());
    EXPECT_EQ(c.runs, 3);
}

TEST(CanvasCache, AnInvalidHandleDrawsNothing) {
    Counting c;
    EXPECT_TRUE(Cache::Handle{}.draw({10, 10}, c.program()).empty());
    EXPECT_EQ(c.runs, 0);
}

// A view may hand the same program on at every redraw: its copies share the one callable.
TEST(CanvasProgram, CopiesShareOneCallableAndAnEmptyOneIsFalse) {
    struct Drawer {
        int* copies;
        int* runs;
        Drawer(int* c, int* r) : copies(c), runs(r) {}
        Drawer(const Drawer& other) : copies(other.copies), runs(other.runs) { ++*copies; }
        std::vector<Geometry> operator()(Size bounds) const {
            ++*runs;
            return {Fill{{0, 0, bounds.w, bounds.h}, colours::kWhite}};
        }
    };
    int copies = 0;
    int runs = 0;
    const Drawer drawer(&copies, &runs);
    const Program program = drawer;
    EXPECT_EQ(copies, 1);  // taken in once

    const Program copy = program;
    Program assigned;
    EXPECT_FALSE(assigned);
    assigned = copy;
    EXPECT_EQ(copies, 1);
    ASSERT_TRUE(assigned);
    EXPECT_EQ(assigned({4, 3}), (std::vector<Geometry>{Fill{{0, 0, 4, 3}, colours::kWhite}}));
    EXPECT_EQ(program({1, 1}).size(), 1u);
    EXPECT_EQ(runs, 2);

    Cache cache;
    cache.draw({4, 3}, Program{});
    EXPECT_TRUE(cache.geometry().empty()) << "an empty program draws nothing";
    EXPECT_FALSE(cache.is_cleared());
}

}  // namespace
}  // namespace lattiro::ui::canvas
