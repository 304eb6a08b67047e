// The settings form on its own: the three readers, the ignore list, and what each editing message does to
// the working copy, its texts and the edit maps.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "app/settings.hpp"
#include "core/config.hpp"
#include "core/layout.hpp"

namespace lattiro {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using M = SettingsMessage;

constexpr float inf = std::numeric_limits<float>::infinity();

TEST(SettingsReaders, UnsignedTakesTheWholeTextWithAnOptionalPlus) {
    const struct {
        const char* text;
        std::optional<std::uint32_t> value;
    } cases[] = {
        {"0", 0},
        {"+8", 8},
        {"4294967295", 4294967295u},
        {"000000000000000000017", 17},
        {"4294967296", {}},
        {"", {}},
        {"+", {}},
        {"-0", {}},
        {" 8", {}},
        {"8 ", {}},
        {"++8", {}},
        {"8x", {}},
        {"99999999999", {}},
        {"\xEF\xBC\x98", {}},  // a full-width digit
    };
    for (const auto& c : cases)
        EXPECT_EQ(read_unsigned(c.text), c.value) << '"' << c.text << '"';
}

TEST(SettingsReaders, SignedTakesTheWholeTextWithinThe32BitRange) {
    const struct {
        const char* text;
        std::optional<std::int32_t> value;
    } cases[] = {
        {"-5", -5},
        {"+12", 12},
        {"-0", 0},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"2147483648", {}},
        {"-2147483649", {}},
        {"-", {}},
        {"+", {}},
        {"", {}},
        {"+-1", {}},
        {" 1", {}},
        {"12px", {}},
        {"1 2", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read_signed(c.text), c.value) << '"' << c.text << '"';
}

TEST(SettingsReaders, DecimalTrimsUnicodeWhiteSpaceAndGivesTheNearestFloat) {
    const struct {
        const char* text;
        std::optional<float> value;
    } cases[] = {
        {"25", 25.0f},
        {" 25\t", 25.0f},
        {"\xC2\xA0"
         "25\xE3\x80\x80",
         25.0f},  // no-break space before, ideographic space after
        {"1e1", 10.0f},
        {".5", 0.5f},
        {"5.", 5.0f},
        {"-.5E-1", -0.05f},
        {"+2.5e+2", 250.0f},
        {"0.1", 0.1f},
        {"16777217", 16777216.0f},  // a tie goes to the even neighbour
        // Just above the midpoint of 1 and the next float: rounding through a double would give 1.
        {"1.00000005960464477539062500001", 1.00000011920928955078125f},
        {"inf", inf},
        {"Infinity", inf},
        {"-INF", -inf},
        {"1e50", inf},
        {"-1e50", -inf},
        {"1e-50", 0.0f},
        {"0.000000000000000000000000000000000000000000000000001", 0.0f},
        {"", {}},
        {" ", {}},
        {".", {}},
        {"e5", {}},
        {"1e", {}},
        {"1e+", {}},
        {"0x10", {}},
        {"nan(1)", {}},
        {"infinit", {}},
        {"12px", {}},
        {"1_0", {}},
        {"1,5", {}},
        {"--1", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read_decimal(c.text), c.value) << '"' << c.text << '"';

    for (const char* text : {"nan", "NaN", "nAn", " -nan "}) {
        const std::optional<float> v = read_decimal(text);
        ASSERT_TRUE(v.has_value()) << text;
        EXPECT_TRUE(std::isnan(*v)) << text;
    }
}

TEST(SettingsReaders, IgnoreListKeepsTheNonEmptyPiecesTrimmedAndLowered) {
    EXPECT_THAT(parse_ignore_list("DISCORD.EXE, ,steam.exe,,"), ElementsAre("discord.exe", "steam.exe"));
    EXPECT_THAT(parse_ignore_list("a.exe,a.exe"), ElementsAre("a.exe", "a.exe"));
    EXPECT_THAT(parse_ignore_list(""), IsEmpty());
    EXPECT_THAT(parse_ignore_list(" , ,"), IsEmpty());
    // Only A to Z change; other white space than blanks is trimmed too.
    EXPECT_THAT(parse_ignore_list("\xC2\xA0\xC3\x84PP.EXE\xE2\x80\x83,\tx y.exe\n"),
                ElementsAre("\xC3\x84pp.exe", "x y.exe"));
}

TEST(SettingsForm, StartsWithTheConfigurationsValuesInPlainDecimal) {
    Config config;
    config.grid = {7, 3};
    config.zones.gap = -3;
    config.zones.margin = 0;
    config.bands.margin = 5;
    config.bands.gap = 40;
    config.bands.two_column_max_width = 2560;
    config.ignore = {"a.exe", "B.exe"};

    const SettingsForm form = SettingsForm::from_config(config);
    EXPECT_EQ(form.working, config);
    EXPECT_EQ(form.cols_text, "7");
    EXPECT_EQ(form.rows_text, "3");
    EXPECT_EQ(form.zone_gap_text, "-3");
    EXPECT_EQ(form.zone_margin_text, "0");
    EXPECT_EQ(form.band_margin_text, "5");
    EXPECT_EQ(form.band_gap_text, "40");
    EXPECT_EQ(form.two_column_max_width_text, "2560");
    EXPECT_EQ(form.ignore_text, "a.exe, B.exe");
    EXPECT_EQ(form.status, "");
    EXPECT_THAT(form.zone_edits, IsEmpty());
    EXPECT_THAT(form.width_edits, IsEmpty());
}

// The text always stays as typed; the value changes only when the text reads and is in range, and
// nothing else of the working copy changes.
TEST(SettingsForm, IntegerInputsStoreWhatReadsAndClampWhatTheyMay) {
    struct Case {
        SettingsMessage message;
        std::string typed;
        std::string SettingsForm::*text;
        std::function<void(Config&)> expect;
    };
    const auto none = [](Config&) {};
    const auto cols = [](std::uint32_t v) { return [v](Config& c) { c.grid.cols = v; }; };
    const auto band_margin = [](std::int32_t v) { return [v](Config& c) { c.bands.margin = v; }; };
    const std::vector<Case> cases = {
        {M::GridCols{"64"}, "64", &SettingsForm::cols_text, cols(64)},
        {M::GridCols{"65"}, "65", &SettingsForm::cols_text, none},
        {M::GridCols{"0"}, "0", &SettingsForm::cols_text, none},
        {M::GridCols{"-1"}, "-1", &SettingsForm::cols_text, none},
        {M::GridCols{""}, "", &SettingsForm::cols_text, none},
        {M::GridCols{" 8"}, " 8", &SettingsForm::cols_text, none},
        {M::GridCols{"+8"}, "+8", &SettingsForm::cols_text, cols(8)},
        {M::GridRows{"1"}, "1", &SettingsForm::rows_text, [](Config& c) { c.grid.rows = 1; }},
        {M::GridRows{"4294967297"}, "4294967297", &SettingsForm::rows_text, none},
        {M::BandMargin{"-5"}, "-5", &SettingsForm::band_margin_text, band_margin(0)},
        {M::BandMargin{"401"}, "401", &SettingsForm::band_margin_text, band_margin(400)},
        {M::BandMargin{"+12"}, "+12", &SettingsForm::band_margin_text, band_margin(12)},
        {M::BandMargin{"12px"}, "12px", &SettingsForm::band_margin_text, none},
        {M::BandGap{"-2147483648"}, "-2147483648", &SettingsForm::band_gap_text,
         [](Config& c) { c.bands.gap = 0; }},
        {M::TwoColumnMaxWidth{"20001"}, "20001", &SettingsForm::two_column_max_width_text,
         [](Config& c) { c.bands.two_column_max_width = 20000; }},
        {M::TwoColumnMaxWidth{"2147483648"}, "2147483648", &SettingsForm::two_column_max_width_text, none},
        {M::ZoneGap{"250"}, "250", &SettingsForm::zone_gap_text, [](Config& c) { c.zones.gap = 200; }},
        {M::ZoneMargin{"-1"}, "-1", &SettingsForm::zone_margin_text, [](Config& c) { c.zones.margin = 0; }},
        {M::ZoneMargin{"2 0"}, "2 0", &SettingsForm::zone_margin_text, none},
    };
    for (const Case& c : cases) {
        SettingsForm form = SettingsForm::from_config(default_config());
        form.apply(c.message);
        Config expected = default_config();
        c.expect(expected);
        EXPECT_EQ(form.*c.text, c.typed);
        EXPECT_EQ(form.working, expected) << '"' << c.typed << '"';
    }
}

TEST(SettingsForm, ZoneFieldsAreFractionsWithSizesAboveOnePercent) {
    const struct {
        ZoneField field;
        const char* text;
        float expected;  // NaN: stored as not-a-number
    } cases[] = {
        {ZoneField::X, "150", 1.0f},   {ZoneField::X, "-3", 0.0f},
        {ZoneField::X, " 25 ", 0.25f}, {ZoneField::Y, "1e1", 0.1f},
        {ZoneField::W, "0", 0.01f},    {ZoneField::H, "0.5", 0.01f},
        {ZoneField::W, "1.5", 0.015f}, {ZoneField::H, "inf", 1.0f},
        {ZoneField::W, "nan", 0.01f},  {ZoneField::X, "nan", std::numeric_limits<float>::quiet_NaN()},
    };
    for (const auto& c : cases) {
        SettingsForm form = SettingsForm::from_config(default_config());
        form.apply(M::ZoneField{1, c.field, c.text});
        const NormRect& zone = form.working.zones.zones[1];
        const float stored = c.field == ZoneField::X   ? zone.x
                             : c.field == ZoneField::Y ? zone.y
                             : c.field == ZoneField::W ? zone.w
                                                       : zone.h;
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(stored)) << c.text;
        } else {
            EXPECT_EQ(stored, c.expected) << c.text;
        }
        EXPECT_EQ(form.working.zones.name, "custom") << c.text;
        EXPECT_EQ(form.zone_edits.at({1, c.field}), c.text);
        // The other zones are untouched.
        EXPECT_EQ(form.working.zones.zones[0], default_zone_layout().zones[0]);
        EXPECT_EQ(form.working.zones.zones[2], default_zone_layout().zones[2]);
    }
}

TEST(SettingsForm, ZoneFieldThatDoesNotReadOrHasNoZoneOnlyKeepsItsText) {
    for (const M::ZoneField& edit :
         {M::ZoneField{0, ZoneField::X, "abc"}, M::ZoneField{3, ZoneField::W, "50"}}) {
        SettingsForm form = SettingsForm::from_config(default_config());
        form.apply(edit);
        EXPECT_EQ(form.working.zones, default_zone_layout()) << edit.text;
        EXPECT_EQ(form.zone_edits.at({edit.zone, edit.field}), edit.text);
    }
}

TEST(SettingsForm, WidthsTakeAnyPositivePercentage) {
    const struct {
        BandColumn column;
        const char* text;
        float left, center, right;
    } cases[] = {
        {BandColumn::Left, "0", 0.25f, 0.5f, 0.25f},
        {BandColumn::Left, "-10", 0.25f, 0.5f, 0.25f},
        {BandColumn::Centre, "nan", 0.25f, 0.5f, 0.25f},
        {BandColumn::Right, "x", 0.25f, 0.5f, 0.25f},
        {BandColumn::Centre, "250", 0.25f, 2.5f, 0.25f},
        {BandColumn::Right, "inf", 0.25f, 0.5f, inf},
        {BandColumn::Left, " 1e-3 ", 0.001f / 100.0f, 0.5f, 0.25f},
    };
    for (const auto& c : cases) {
        SettingsForm form = SettingsForm::from_config(default_config());
        form.apply(M::BandWidth{c.column, c.text});
        EXPECT_EQ(form.working.bands.left, c.left) << c.text;
        EXPECT_EQ(form.working.bands.center, c.center) << c.text;
        EXPECT_EQ(form.working.bands.right, c.right) << c.text;
        EXPECT_EQ(form.width_edits.at(c.column), c.text);
        EXPECT_EQ(form.width_edits.size(), 1u);
    }
}

TEST(SettingsForm, PresetReplacesTheZonesKeepingTheFormsGapAndMarginAndDropsTypedTexts) {
    SettingsForm form = SettingsForm::from_config(default_config());
    form.apply(M::ZoneGap{"12"});
    form.apply(M::ZoneField{1, ZoneField::X, "40"});
    form.apply(M::Preset{"halves"});
    EXPECT_EQ(form.working.zones, zone_preset("halves", 12, 8));
    EXPECT_EQ(form.working.zones.name, "halves");
    EXPECT_THAT(form.zone_edits, IsEmpty());

    // A name that is no preset changes nothing, typed texts included.
    form.apply(M::ZoneField{0, ZoneField::Y, "7"});
    const SettingsForm before = form;
    form.apply(M::Preset{"fifths"});
    EXPECT_EQ(form, before);
}

TEST(SettingsForm, RemovingAndAddingZones) {
    SettingsForm form = SettingsForm::from_config(default_config());
    form.apply(M::ZoneField{2, ZoneField::W, "30"});
    form.apply(M::RemoveZone{0});
    const std::vector<NormRect>& zones = form.working.zones.zones;
    ASSERT_EQ(zones.size(), 2u);
    EXPECT_EQ(zones[0], default_zone_layout().zones[1]);
    EXPECT_EQ(zones[1], (NormRect{0.75f, 0.0f, 0.3f, 1.0f}));
    EXPECT_EQ(form.working.zones.name, "custom");
    EXPECT_THAT(form.zone_edits, IsEmpty());

    // An index past the end removes nothing but still empties the typed texts.
    form.apply(M::ZoneField{0, ZoneField::X, "1"});
    form.working.zones.name = "kept";
    form.apply(M::RemoveZone{2});
    EXPECT_EQ(zones.size(), 2u);
    EXPECT_EQ(form.working.zones.name, "kept");
    EXPECT_THAT(form.zone_edits, IsEmpty());

    form.apply(M::RemoveZone{1});
    form.apply(M::RemoveZone{0});
    EXPECT_THAT(zones, IsEmpty());
    form.apply(M::AddZone{});
    EXPECT_THAT(zones, ElementsAre(NormRect{0.25f, 0.25f, 0.5f, 0.5f}));
    EXPECT_EQ(form.working.zones.name, "custom");
}

TEST(SettingsForm, PlainValuesAreStoredAsGiven) {
    SettingsForm form = SettingsForm::from_config(default_config());
    form.apply(M::Opacity{0.35f});
    form.apply(M::LineColour{"not a colour"});
    form.apply(M::FillColour{"#123456"});
    form.apply(M::ShowReadout{false});
    form.apply(M::FlashOnSwap{false});
    form.apply(M::CursorFollowsSwap{false});
    form.apply(M::FocusFollowsSwap{false});
    form.apply(M::Binding{BindingSlot::BandRight, "Ctrl+Alt+X"});
    form.apply(M::Binding{BindingSlot::Panic, "nonsense"});
    form.apply(M::IgnoreText{"Steam.exe, "});

    Config expected = default_config();
    expected.overlay.opacity = 0.35f;
    expected.overlay.line = "not a colour";
    expected.overlay.fill = "#123456";
    expected.overlay.show_readout = false;
    expected.behaviour.flash_on_swap = false;
    expected.behaviour.cursor_follows_swap = false;
    expected.behaviour.focus_follows_swap = false;
    expected.bindings.band_right = "Ctrl+Alt+X";
    expected.bindings.panic = "nonsense";
    expected.ignore = {"steam.exe"};
    EXPECT_EQ(form.working, expected);
    EXPECT_EQ(form.ignore_text, "Steam.exe, ");

    // A new ignore text replaces the list whole.
    form.apply(M::IgnoreText{"a.exe"});
    EXPECT_THAT(form.working.ignore, ElementsAre("a.exe"));
}

}  // namespace
}  // namespace lattiro
