#include "core/config.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace lattiro {
namespace {

using Strings = std::vector<std::string>;

TEST(DefaultConfig, EverySection) {
    const Config c = default_config();
    EXPECT_EQ(c.grid, (GridSpec{12, 6}));
    EXPECT_TRUE(c.monitor_grid.empty());
    EXPECT_EQ(c.zones, default_zone_layout());
    EXPECT_EQ(c.bands, (Bands{16, 16, 0.25f, 0.5f, 0.25f, 1920}));
    EXPECT_EQ(c.bindings, default_bindings());
    EXPECT_EQ(c.overlay, default_overlay_style());
    EXPECT_EQ(c.behaviour, (Behaviour{false, true, 180, true, true}));
    EXPECT_TRUE(c.ignore.empty());
}

TEST(DefaultConfig, ZoneLayoutIsQuarterHalfQuarter) {
    const ZoneLayout z = default_zone_layout();
    EXPECT_EQ(z.name, "thirds");
    ASSERT_EQ(z.zones.size(), 3u);
    EXPECT_EQ(z.zones[0], (NormRect{0.0f, 0.0f, 0.25f, 1.0f}));
    EXPECT_EQ(z.zones[1], (NormRect{0.25f, 0.0f, 0.5f, 1.0f}));
    EXPECT_EQ(z.zones[2], (NormRect{0.75f, 0.0f, 0.25f, 1.0f}));
    EXPECT_EQ(z.gap, 8);
    EXPECT_EQ(z.margin, 8);
    // Equal thirds would be the preset of the same name, which this layout is not.
    EXPECT_NE(z.zones[0].w, z.zones[1].w);
}

TEST(DefaultConfig, ZonesTableWithoutGapOrMarginIsZero) {
    // A present zones section that omits gap and margin starts from a value-initialised layout.
    const ZoneLayout z{};
    EXPECT_EQ(z.gap, 0);
    EXPECT_EQ(z.margin, 0);
}

TEST(DefaultConfig, Bindings) {
    const Bindings b = default_bindings();
    EXPECT_EQ(b.resize, (Strings{"MOUSE_RBUTTON", "KEY_SPACE"}));
    EXPECT_EQ(b.move_, (Strings{"MOUSE_MBUTTON", "KEY_LCONTROL"}));
    EXPECT_EQ(b.alt_layout, (Strings{"KEY_SHIFT"}));

    // The chords in declaration order, which is the order they are paired with command ids.
    const std::vector<std::pair<const std::string*, const char*>> chords = {
        {&b.swap, "Ctrl+Alt+S"},
        {&b.band_left, "Ctrl+Alt+A"},
        {&b.band_center, "Ctrl+Alt+C"},
        {&b.band_right, "Ctrl+Alt+D"},
        {&b.fullscreen, "Ctrl+Alt+F"},
        {&b.panic, "Ctrl+Alt+Shift+Q"},
        {&b.nudge_left, "Ctrl+Alt+Left"},
        {&b.nudge_right, "Ctrl+Alt+Right"},
        {&b.nudge_up, "Ctrl+Alt+Up"},
        {&b.nudge_down, "Ctrl+Alt+Down"},
        {&b.grow_right, "Ctrl+Alt+Shift+Right"},
        {&b.grow_down, "Ctrl+Alt+Shift+Down"},
        {&b.shrink_right, "Ctrl+Alt+Shift+Left"},
        {&b.shrink_down, "Ctrl+Alt+Shift+Up"},
    };
    for (std::size_t i = 0; i < chords.size(); ++i) {
        EXPECT_EQ(*chords[i].first, chords[i].second) << "chord " << i;
        if (i > 0) {
            EXPECT_LT(chords[i - 1].first, chords[i].first) << "declaration order at chord " << i;
        }
    }
    EXPECT_EQ(b.shrink_down.size(), 17u);
}

TEST(DefaultConfig, OverlayStyle) {
    const OverlayStyle o = default_overlay_style();
    EXPECT_EQ(o.opacity, 0.75f);
    EXPECT_EQ(o.line, "#00bcd4");
    EXPECT_EQ(o.fill, "#0097a7");
    EXPECT_EQ(o.anchor, "#ffffff");
    EXPECT_TRUE(o.show_readout);
}

TEST(DefaultConfig, EachCallBuildsFreshValues) {
    Config a = default_config();
    a.bindings.resize.clear();
    a.zones.zones.pop_back();
    a.overlay.line = "red";
    const Config b = default_config();
    EXPECT_EQ(b.bindings.resize.size(), 2u);
    EXPECT_EQ(b.zones.zones.size(), 3u);
    EXPECT_EQ(b.overlay.line, "#00bcd4");
    EXPECT_EQ(default_bindings(), b.bindings);
}

Config sample_config() {
    Config c = default_config();
    c.monitor_grid["\\\\.\\DISPLAY1"] = GridSpec{8, 4};
    c.monitor_grid["\\\\.\\DISPLAY2"] = GridSpec{6, 3};
    c.zones = ZoneLayout{
        "mine",
        {{0, 0, 0.5f, 0.5f}, {0.5f, 0, 0.5f, 0.5f}, {0, 0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f, 0.5f}},
        4,
        2};
    c.ignore = {"vlc.exe", "mstsc.exe", "Game.EXE"};
    return c;
}

TEST(CloneConfig, CopyIsEqualAndIndependent) {
    const Config source = sample_config();
    Config copy = clone_config(source);
    EXPECT_EQ(copy, source);

    copy.zones.zones[2].w = 0.9f;
    copy.bindings.swap = "Ctrl+Alt+W";
    copy.bindings.resize.push_back("KEY_ALT");
    copy.ignore[1] = "notepad.exe";
    copy.monitor_grid["\\\\.\\DISPLAY1"].cols = 99;
    copy.overlay.fill = "#000000";

    EXPECT_NE(copy, source);
    EXPECT_EQ(source, sample_config());
}

TEST(ConfigRecord, HoldsOutOfRangeValuesUnchanged) {
    Config c = default_config();
    c.grid = GridSpec{0, 6};
    c.zones.gap = -5;
    c.zones.zones[0].w = 1.5f;
    c.overlay.opacity = 3.0f;
    c.overlay.line = "teal";
    const Config copy = clone_config(c);
    EXPECT_EQ(copy.grid.cols, 0u);
    EXPECT_EQ(copy.zones.gap, -5);
    EXPECT_EQ(copy.zones.zones[0].w, 1.5f);
    EXPECT_EQ(copy.overlay.opacity, 3.0f);
    EXPECT_EQ(copy.overlay.line, "teal");
}

TEST(ConfigRecord, EqualityLooksAtEveryField) {
    const Config base = default_config();
    std::vector<Config> changed(9, base);
    changed[0].grid.rows = 7;
    changed[1].monitor_grid["A"] = GridSpec{1, 1};
    changed[2].zones.margin = 9;
    changed[3].bands.two_column_max_width = 1919;
    changed[4].bindings.alt_layout.clear();
    changed[5].overlay.show_readout = false;
    changed[6].behaviour.flash_ms = 181;
    changed[7].ignore.push_back("x.exe");
    changed[8].bands.center = std::numeric_limits<float>::quiet_NaN();
    for (std::size_t i = 0; i < changed.size(); ++i)
        EXPECT_NE(changed[i], base) << "change " << i;
}

TEST(ConfigRecord, MonitorGridKeysSortByBytes) {
    Config c;
    c.monitor_grid["b"] = {};
    c.monitor_grid["\xC3\xA9"] = {};  // é: a lead byte above 0x7F sorts after every ASCII key
    c.monitor_grid["B"] = {};
    c.monitor_grid["a"] = {};
    Strings keys;
    for (const auto& [key, grid] : c.monitor_grid)
        keys.push_back(key);
    EXPECT_EQ(keys, (Strings{"B", "a", "b", "\xC3\xA9"}));
}

}  // namespace
}  // namespace lattiro
