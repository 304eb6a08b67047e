// The settings window in the running program: opened from the tray, edited through its view, saved,
// reverted and closed, and its start-with-Windows switch, on the simulated desktop.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/config_io.hpp"
#include "app/config_write.hpp"
#include "app/settings.hpp"
#include "app/settings_view.hpp"
#include "tests/program/fixture.hpp"
#include "tests/settings/paths.hpp"
#include "win/overlay.hpp"

namespace lattiro::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using M = SettingsMessage;

// One refusal reused wherever a simulated system call is made to fail, so the expected status
// texts can be built from it.
const win::WinError access_denied = win::WinError::from_win32(win::error_access_denied);

std::string slurp(const std::filesystem::path& path) {
    // Binary mode so the bytes compare exactly, with no newline translation.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void put(const std::filesystem::path& path, std::string_view bytes) {
    // Truncates and writes the bytes as given, including embedded NUL bytes.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Drives the settings window as a user would, by captions and labels; each helper re-reads
// runtime.view(id) because the widget tree is rebuilt after every message.
class SettingsWindow : public ProgramTest {
  protected:
    void open() {
        // Opening goes through the tray command; the app then holds the window id paired with its
        // form.
        post(Message::Tray{TrayCommand::OpenSettings});
        // An ASSERT in a void helper ends only the helper, so callers continue even after it
        // fails.
        ASSERT_TRUE(app().settings.has_value());
        id = app().settings->first;
    }
    // Dereferences the optional without a check, so it is only used between open and Close.
    SettingsForm& form() { return app().settings->second; }

    void type(std::string_view section, std::string_view label, std::size_t k, std::string text) {
        ASSERT_TRUE(runtime.input(id, beside(runtime.view(id), section, label, k), std::move(text)));
    }
    void press(std::string_view caption) {
        const auto path = ui::find_button(runtime.view(id), caption);
        ASSERT_TRUE(path.has_value()) << caption;
        ASSERT_TRUE(runtime.press(id, *path));
    }
    // The keyboard on the button with this caption, as Tab would leave it.
    void focus_button(std::string_view caption) {
        const auto path = ui::find_button(runtime.view(id), caption);
        ASSERT_TRUE(path.has_value()) << caption;
        runtime.focus(id, *path);
    }
    void toggle(std::string_view caption) {
        const auto path = ui::find_checkbox(runtime.view(id), caption);
        ASSERT_TRUE(path.has_value()) << caption;
        ASSERT_TRUE(runtime.toggle(id, *path));
    }

    // The configuration file through the simulated desktop's path mapping, read as raw bytes.
    std::string file_text() const { return slurp(*desktop.native_path(config_path())); }
    std::optional<std::u16string> run_value() const {
        // The startup entry's text, or nullopt when no such value exists.
        return desktop.registry_string(win::run_key, win::run_value_name);
    }

    // Set by open; it is the value-initialized id until then.
    ui::WindowId id{};
};

TEST_F(SettingsWindow, TypedColumnsReachTheFileAndTheLiveConfigurationOnlyWithSave) {
    boot();
    // Snapshot before opening, so the file can be shown unchanged by typing alone.
    const std::string before = file_text();
    open();
    EXPECT_EQ(form(), SettingsForm::from_config(app().config));

    // Typing updates the form's text and its working configuration, while the live configuration
    // stays at 12 columns and the file is untouched.
    type("Grid", "Dimensions", 1, "8");
    EXPECT_EQ(form().cols_text, "8");
    EXPECT_EQ(form().working.grid.cols, 8u);
    EXPECT_EQ(app().config.grid.cols, 12u);
    EXPECT_EQ(file_text(), before);

    // Cleared just before Save, so only Save's log lines are compared.
    capture.clear();
    press("Save");
    Config expected = default_config();
    expected.grid.cols = 8;
    EXPECT_EQ(app().config, expected);
    // The file must be exactly the serializer's output for the expected configuration.
    EXPECT_EQ(file_text(), std::get<std::string>(config_to_toml(expected)));
    EXPECT_EQ(form().status, "saved");
    EXPECT_EQ(form().working, expected);
    EXPECT_EQ(form().cols_text, "8");
    EXPECT_THAT(messages("lattiro::settings"), ElementsAre("settings saved"));
}

TEST_F(SettingsWindow, SaveThatCannotWriteChangesOnlyTheStatusAndCanBePressedAgain) {
    boot();
    const std::string before = file_text();
    open();
    type("Grid", "Dimensions", 1, "8");
    type("Zones (hold Shift while dragging)", "Gap", 1, "20");
    // A copy of the edited form, kept to show that a failed save changes nothing but the status.
    const SettingsForm edited = form();

    capture.clear();
    // The file cannot be created, so Save must leave the live configuration and the file as they
    // were and log nothing.
    desktop.fail("CreateFileW", access_denied);
    press("Save");
    EXPECT_EQ(form().status, "could not save: Access is denied. (os error 5)");
    SettingsForm expected_form = edited;
    expected_form.status = form().status;
    EXPECT_EQ(form(), expected_form);
    EXPECT_EQ(app().config, default_config());
    EXPECT_EQ(file_text(), before);
    EXPECT_THAT(messages("lattiro::settings"), IsEmpty());

    // The retry succeeds, so the form kept everything it needs after the failure.
    press("Save");
    EXPECT_EQ(form().status, "saved");
    EXPECT_EQ(app().config, edited.working);
    EXPECT_EQ(load_config(), edited.working);
    EXPECT_THAT(messages("lattiro::settings"), ElementsAre("settings saved"));
}

TEST_F(SettingsWindow, SaveOverAFileThatCouldNotBeReadKeepsItAndTheStatusSaysWhere) {
    const std::filesystem::path file = *desktop.native_path(config_path());
    const std::filesystem::path folder = file.parent_path();
    std::filesystem::create_directories(folder);
    // A section header without its closing bracket, so the file does not parse and boot falls back
    // to the default configuration.
    const std::string typo = "[grid]\ncols = 8\nrows = 2\n[overlay\nopacity = 0.5\n";
    put(file, typo);
    boot();
    EXPECT_EQ(app().config, default_config());
    open();
    type("Grid", "Dimensions", 1, "8");

    capture.clear();
    press("Save");
    // The unusable file is kept under a backup name instead of being overwritten, both in the
    // status and in the log.
    EXPECT_EQ(form().status, "saved; old file kept as config.toml.bak");
    EXPECT_EQ(slurp(folder / "config.toml.bak"), typo);
    EXPECT_EQ(file_text(), std::get<std::string>(config_to_toml(form().working)));
    EXPECT_EQ(app().config, form().working);
    EXPECT_THAT(messages("lattiro::settings"),
                ElementsAre("settings saved",
                            "the old config could not be used and was kept as "
                            "C:\\Users\\user\\AppData\\Roaming\\lattiro\\config.toml.bak"));

    // The file is the program's own now: replaced, nothing kept.
    press("Save");
    EXPECT_EQ(form().status, "saved");
    EXPECT_FALSE(std::filesystem::exists(folder / "config.toml.2.bak"));

    // Saved again by hand as UTF-16 while the window is open: kept under the next name, the first keep
    // left as it was.
    const std::string utf16("\xff\xfe[\0g\0r\0i\0d\0]\0", 14);
    put(file, utf16);
    press("Save");
    EXPECT_EQ(form().status, "saved; old file kept as config.toml.2.bak");
    EXPECT_EQ(slurp(folder / "config.toml.2.bak"), utf16);
    EXPECT_EQ(slurp(folder / "config.toml.bak"), typo);
}

TEST_F(SettingsWindow, StartWithWindowsChangesTheRunValueAtOnceAndRevertLeavesIt) {
    boot();
    open();
    // The registry changes at once, but only the form's working flag flips; the live configuration
    // changes only with Save.
    toggle("Start with Windows");
    EXPECT_EQ(run_value(), u"\"C:\\Program Files\\lattiro\\lattiro.exe\"");
    EXPECT_EQ(form().status, "will start with Windows");
    EXPECT_TRUE(form().working.behaviour.start_with_windows);
    EXPECT_FALSE(app().config.behaviour.start_with_windows);

    type("Grid", "Dimensions", 3, "4");
    // Revert resets the form from the live configuration with status "reverted", but leaves the
    // startup entry as the toggle set it.
    press("Revert");
    SettingsForm expected = SettingsForm::from_config(app().config);
    expected.status = "reverted";
    EXPECT_EQ(form(), expected);
    EXPECT_FALSE(form().working.behaviour.start_with_windows);
    EXPECT_EQ(run_value(), u"\"C:\\Program Files\\lattiro\\lattiro.exe\"");

    // The box shows the reverted flag, so the next click switches it on again, then off.
    toggle("Start with Windows");
    toggle("Start with Windows");
    EXPECT_EQ(run_value(), std::nullopt);
    EXPECT_EQ(form().status, "startup entry removed");
    EXPECT_FALSE(form().working.behaviour.start_with_windows);
}

TEST_F(SettingsWindow, StartWithWindowsThatCannotChangeTheRegistryKeepsTheToggledFlag) {
    boot();
    open();
    // The registry key cannot be created, so the status reports the refusal and no value appears,
    // while the form keeps the toggled flag.
    desktop.fail("RegCreateKeyExW", access_denied);
    toggle("Start with Windows");
    EXPECT_EQ(form().status, "could not change startup: " + access_denied.text());
    EXPECT_TRUE(form().working.behaviour.start_with_windows);
    EXPECT_EQ(run_value(), std::nullopt);
}

TEST_F(SettingsWindow, CloseDropsTheFormAndClosesTheWindowWithoutSaving) {
    boot();
    const std::string before = file_text();
    open();
    type("Grid", "Dimensions", 1, "8");
    // Close drops the form without saving: the window is gone and the live configuration and file
    // keep their earlier state.
    press("Close");
    EXPECT_FALSE(app().settings.has_value());
    EXPECT_FALSE(runtime.is_open(id));
    EXPECT_EQ(app().config, default_config());
    EXPECT_EQ(file_text(), before);

    // Reopened, the form starts afresh from the live configuration.
    open();
    EXPECT_EQ(form(), SettingsForm::from_config(default_config()));
}

TEST_F(SettingsWindow, MessagesWithNoFormOpenChangeNothing) {
    boot();
    const std::string before = file_text();
    // Counts file creations so far, to show that none of the messages below writes the file.
    const std::size_t writes = desktop.count("CreateFileW");
    for (const SettingsMessage& message :
         {SettingsMessage{M::GridCols{"8"}}, SettingsMessage{M::StartWithWindows{true}},
          SettingsMessage{M::Save{}}, SettingsMessage{M::Revert{}}, SettingsMessage{M::Close{}}}) {
        // Each message is tried both directly, where it must return no command, and through the
        // program's message loop.
        EXPECT_TRUE(app().update_settings(message).is_none());
        post(Message::Settings{message});
    }
    EXPECT_FALSE(app().settings.has_value());
    EXPECT_EQ(app().config, default_config());
    EXPECT_EQ(run_value(), std::nullopt);
    EXPECT_EQ(desktop.count("CreateFileW"), writes);
    EXPECT_EQ(file_text(), before);
    // Only the overlay window exists, so no message opened a settings window.
    EXPECT_EQ(runtime.windows().size(), 1u);  // the overlay only
}

TEST_F(SettingsWindow, TheViewShowsWhatWasTypedUntilTheFormChangesIt) {
    boot();
    open();
    const ui::Path x = zone_input(runtime.view(id), 0, 0);
    // "4o" does not parse: the view keeps showing it while the working zones stay at the default
    // layout.
    ASSERT_TRUE(runtime.input(id, x, "4o"));
    EXPECT_EQ(text_input(runtime.view(id), x).value, "4o");
    EXPECT_EQ(form().working.zones, default_zone_layout());

    // The first "remove" button found is the first zone's; removing it rebuilds the texts, so the
    // same path now shows the next zone's x, 25.
    press("remove");  // the first zone's row
    EXPECT_EQ(form().working.zones.zones.size(), 2u);
    EXPECT_EQ(text_input(runtime.view(id), x).value, "25");
}

TEST_F(SettingsWindow, EnterSavesFromEveryControlAndOnAButtonPressesThatButton) {
    boot();
    open();
    const ui::Path cols = beside(runtime.view(id), "Grid", "Dimensions", 1);
    ASSERT_TRUE(runtime.input(id, cols, "8"));
    // Enter from a text input saves, because Save is the default button.
    runtime.focus(id, cols);
    ASSERT_TRUE(runtime.press_enter(id));
    EXPECT_EQ(form().status, "saved");
    EXPECT_EQ(app().config.grid.cols, 8u);
    EXPECT_EQ(load_config().grid.cols, 8u);

    // On a button Enter presses that one, not the default.
    type("Grid", "Dimensions", 3, "4");
    // With a button focused, Enter presses that button instead, so the typed rows are reverted,
    // not saved.
    focus_button("Revert");
    ASSERT_TRUE(runtime.press_enter(id));
    EXPECT_EQ(form().status, "reverted");
    EXPECT_EQ(form().working.grid.rows, app().config.grid.rows);

    // A check box, the slider, another input and the window itself all send Enter to Save.
    struct Case {
        const char* where;
        std::optional<ui::Path> focus;
    };
    const auto root = runtime.view(id);
    const std::vector<Case> cases{
        {"check box", ui::find_checkbox(root, "Show size readout")},
        {"slider", ui::find(root, [](const auto& e) { return e.kind() == ui::WidgetKind::Slider; })},
        {"zone input", zone_input(root, 1, 2)},
        {"the window itself", ui::Path{}},
    };
    for (const Case& c : cases) {
        // Each case first reverts, so the status reads "reverted" and only a real save can turn it
        // to "saved".
        press("Revert");
        ASSERT_TRUE(c.focus.has_value()) << c.where;
        runtime.focus(id, *c.focus);
        ASSERT_TRUE(runtime.press_enter(id)) << c.where;
        EXPECT_EQ(form().status, "saved") << c.where;
    }
}

TEST_F(SettingsWindow, TheNextEditAfterASaveClearsTheStatusAndOtherStatusesStay) {
    boot();
    open();
    using Edit = std::function<void()>;
    const std::vector<std::pair<const char*, Edit>> edits{
        {"typing", [&] { type("Grid", "Dimensions", 1, "9"); }},
        {"a check box", [&] { toggle("Show size readout"); }},
        {"the slider",
         [&] {
             const auto slider =
                 ui::find(runtime.view(id), [](const auto& e) { return e.kind() == ui::WidgetKind::Slider; });
             ASSERT_TRUE(runtime.slide(id, *slider, 0.5f));
         }},
        {"a preset", [&] { press("halves"); }},
        {"Add zone", [&] { press("Add zone"); }},
        {"a removed zone", [&] { press("remove"); }},
    };
    // Each round first saves so the status reads "saved", then makes one kind of edit, which must
    // clear it.
    for (const auto& [what, edit] : edits) {
        press("Save");
        ASSERT_EQ(form().status, "saved") << what;
        edit();
        EXPECT_EQ(form().status, "") << what;
    }

    // What no Save said stays until the next Save, Revert or switch, as before.
    press("Revert");
    type("Grid", "Dimensions", 1, "7");
    EXPECT_EQ(form().status, "reverted");
    desktop.fail("CreateFileW", access_denied);
    press("Save");
    const std::string refused = form().status;
    ASSERT_TRUE(refused.starts_with("could not save: ")) << refused;
    type("Grid", "Dimensions", 1, "6");
    EXPECT_EQ(form().status, refused);
}

// "Win32: A screen reader isn't announcing an update to a status string or error string": the status
// is a live region, and each new status is announced where it changed.
TEST_F(SettingsWindow, EveryNewStatusIsAnnouncedAndAClearedOneIsNot) {
    boot();
    open();
    // Exactly one live text, the status in the button row, is expected.
    const auto root = runtime.view(id);
    const std::optional<ui::Path> status = ui::find(
        root, [](const auto& e) { return e.template as<ui::Text>() && e.template as<ui::Text>()->live; });
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, (ui::Path{0, 1, 3})) << "only the status line is live";

    // Typing clears the status to an empty string, and that empty status is not announced; the
    // refused save and the retry that succeeds each are.
    press("Save");
    type("Grid", "Dimensions", 1, "9");  // clears it
    press("Revert");
    desktop.fail("CreateFileW", access_denied);
    press("Save");
    press("Save");  // saved after all
    toggle("Start with Windows");
    EXPECT_THAT(runtime.announcements(id), ElementsAre("saved", "reverted", StartsWith("could not save: "),
                                                       "saved", "will start with Windows"));
}

TEST_F(SettingsWindow, RemovingAZoneLeavesTheKeyboardInTheZoneList) {
    boot();
    open();
    ASSERT_EQ(form().working.zones.zones.size(), 3u);
    // Setting the last index to 5 turns a row's x-input path into the same row's remove button.
    const ui::Path remove_first = [&] {
        ui::Path p = zone_input(runtime.view(id), 0, 0);
        p.back() = 5;
        return p;
    }();
    // Zone 1 of 3 goes: the keyboard is on the x input of the zone that took its row.
    runtime.focus(id, remove_first);
    // Removing the first of three zones puts the keyboard on the x input of the zone that moved
    // into that row.
    ASSERT_TRUE(runtime.press_enter(id));
    ASSERT_EQ(form().working.zones.zones.size(), 2u);
    EXPECT_EQ(runtime.focused(id), zone_input(runtime.view(id), 0, 0));

    // The last row goes: no zone comes after it, so the keyboard is on "Add zone".
    ui::Path remove_last = zone_input(runtime.view(id), 1, 0);
    remove_last.back() = 5;
    runtime.focus(id, remove_last);
    // Removing the last row leaves no row after it, so the keyboard goes to "Add zone".
    ASSERT_TRUE(runtime.press_enter(id));
    ASSERT_EQ(form().working.zones.zones.size(), 1u);
    EXPECT_EQ(runtime.focused(id), ui::find_button(runtime.view(id), "Add zone"));

    // With one zone left, remove_first is that zone's button; removing it empties the list and the
    // keyboard again lands on "Add zone".
    runtime.focus(id, remove_first);
    ASSERT_TRUE(runtime.press_enter(id));
    EXPECT_TRUE(form().working.zones.zones.empty());
    EXPECT_EQ(runtime.focused(id), ui::find_button(runtime.view(id), "Add zone"));
}

TEST_F(SettingsWindow, SaveWritesAChordThatDoesNotParseAndSaysSo) {
    Config config = default_config();
    // A binding not shown in the form, set only in the file, so its unparsable chord can be
    // reported too.
    config.bindings.nudge_left = "Ctrl+Alt+Nope";  // only the file edits it
    write_config(config);
    boot();
    open();
    ASSERT_TRUE(runtime.input(id, beside(runtime.view(id), "Bindings", "Swap", 1), "Ctrl+Alt+Banana"));
    // An empty chord binds nothing, so it is saved and never reported.
    ASSERT_TRUE(runtime.input(id, beside(runtime.view(id), "Bindings", "Panic reset", 1), ""));
    // Save writes unparsable chords as typed and lists each one by its key name in the status, in
    // the order shown.
    press("Save");
    EXPECT_EQ(form().status,
              "saved; swap: \"Ctrl+Alt+Banana\" is not a hotkey lattiro understands; "
              "nudge_left: \"Ctrl+Alt+Nope\" is not a hotkey lattiro understands")
        << "an empty chord binds nothing and is no mistake";
    EXPECT_EQ(load_config().bindings.swap, "Ctrl+Alt+Banana");
    EXPECT_EQ(load_config().bindings.panic, "");
    EXPECT_EQ(app().config.bindings.swap, "Ctrl+Alt+Banana");

    // Correcting the chord clears the status; the next Save still reports the binding only the
    // file sets.
    ASSERT_TRUE(runtime.input(id, beside(runtime.view(id), "Bindings", "Swap", 1), "Ctrl+Alt+S"));
    EXPECT_EQ(form().status, "");
    press("Save");
    EXPECT_EQ(form().status, "saved; nudge_left: \"Ctrl+Alt+Nope\" is not a hotkey lattiro understands");
}

}  // namespace
}  // namespace lattiro::testing
