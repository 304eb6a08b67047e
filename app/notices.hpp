#pragma once
// What failed that the user must hear of, beyond the log: a hotkey that is not in force, a configuration
// file that could not be used. The tray thread shows each text once, as a balloon from lattiro's icon;
// a text told before the tray is ready waits for it.

#include <functional>
#include <span>
#include <string>
#include <vector>

namespace lattiro {

// From any thread; never blocks on the tray. Texts reach the sink in the order they were told.
void tell_user(std::string text);

// The parts as one text of sentences: each ends with a point, one space between.
std::string as_sentences(std::span<const std::string> parts);

// Sets the receiver of every text: those held so far at once, in order, then each new one as it is told.
// The sink runs on the telling thread and must not block. A later call replaces the sink.
void set_user_notice_sink(std::function<void(const std::string&)> sink);

namespace testing {
// The texts told while no sink was set, oldest first.
std::vector<std::string> held_user_notices();
// Drops the sink and the held texts.
void reset_user_notices();
}  // namespace testing

}  // namespace lattiro
