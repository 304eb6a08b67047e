#pragma once
// The show command that lattiro's launcher gave, used up at start-up so that none of lattiro's windows
// takes it.

namespace lattiro::win {

// When the launcher's STARTUPINFO carries a show command, Windows carries it out at the process's first
// ShowWindow in place of the command given there: from a shortcut set to "Run: minimized" the first window
// lattiro shows would open minimized, and from a hidden start it would stay hidden. This hands that command
// to a throwaway window that shows nothing. Does nothing when the launcher gave no show command.
void consume_startup_show_command();

}  // namespace lattiro::win
