// The settings window opened from the tray takes the logo as its icon, decoded at each opening.

#include <gtest/gtest.h>

#include <cstdint>
#include <variant>

#include "app/logo.hpp"
#include "app/program.hpp"

namespace lattiro {
namespace {

std::optional<ui::Icon> icon_of_opened_settings_window() {
    GuiProgram program;
    const Task task = program.update(Message::Tray{TrayCommand::OpenSettings});
    if (task.actions().empty()) return std::nullopt;
    const auto* open = std::get_if<ui::action::OpenWindow<Message>>(&task.actions().front());
    EXPECT_TRUE(open) << "the first action opens the window";
    return open ? open->settings.icon : std::nullopt;
}

TEST(SettingsWindow, OpensWithTheLogoAsItsIconOrWithoutOneWhenItIsUnusable) {
    const auto icon = icon_of_opened_settings_window();
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->width(), 64u);
    EXPECT_EQ(icon->height(), 64u);
    EXPECT_EQ(icon->rgba(), decode_logo()->rgba);

    const std::uint8_t damaged[] = {0x89, 'P', 'N', 'G'};
    testing::LogoOverride unusable(damaged);
    EXPECT_FALSE(icon_of_opened_settings_window());
}

}  // namespace
}  // namespace lattiro
