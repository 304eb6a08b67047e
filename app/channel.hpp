#pragma once
// The GUI channel: the one unbounded many-to-one channel of Message through which every other thread
// reaches the GUI thread, and the two process-wide slots its ends wait in.
//
// Start-up creates the channel, parks the receiving end in the receiver slot (the GUI subscription takes it
// out once, through event_stream) and a copy of the sending end in the set-once gui_sender slot (used by the
// flash timers and the self-test). A failed send is ignored everywhere: the message is lost.

#include <memory>
#include <utility>

#include "app/message.hpp"
#include "ui/channel.hpp"
#include "win/hooks.hpp"

namespace lattiro {

using GuiSender = ui::Sender<Message>;
using GuiReceiver = ui::Receiver<Message>;

std::pair<GuiSender, GuiReceiver> gui_channel();

// Stores the receiving end for event_stream, replacing one that waits there.
void park_receiver(GuiReceiver receiver);

// Takes the receiving end out of the receiver slot. Stops the program with "event channel" when the slot's
// lock was broken by a failed holder, and with "subscription started twice" when the slot is empty.
GuiReceiver event_stream();

// Sets the gui_sender slot; the first setting wins (false for a later one).
bool set_gui_sender(GuiSender sender);
// The sender in the slot; null while it is unset.
std::shared_ptr<const GuiSender> gui_sender();
// Sends through gui_sender when it is set; nothing otherwise. A failed send is ignored.
void send_through_gui_sender(Message message);

// `App`'s event-sink callback: wraps each Event as Message::Event and sends it through its own
// sending end. Calling it any number of times is the sink form; call_once sends the same way and then
// drops the sending end.
class SendInputEvent {
  public:
    explicit SendInputEvent(GuiSender sender)
        : sender_(std::make_shared<const GuiSender>(std::move(sender))) {}

    void operator()(const win::Event& event) const;
    void call_once(const win::Event& event) &&;

  private:
    // Shared, so that the sink stays copyable as the hooks' std::function needs it.
    std::shared_ptr<const GuiSender> sender_;
};

// The sink for start_input, holding its own copy of `sender`.
win::EventSink send_input_event(GuiSender sender);

namespace testing {
// Empties both slots so that a test can start the GUI program again in the same process. A flash timer
// that already took the old sender keeps its own reference. Only for tests.
void reset_channel_slots();
}  // namespace testing

}  // namespace lattiro
