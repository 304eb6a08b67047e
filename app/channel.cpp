#include "app/channel.hpp"

#include <exception>
#include <mutex>
#include <optional>
#include <string>

#include "win/thread.hpp"

namespace lattiro {

namespace {

// A lock-guarded optional receiver. A holder that leaves by an exception breaks the lock for good, so that
// a receiver left half-moved is never handed out.
struct ReceiverSlot {
    std::mutex mutex;
    std::optional<GuiReceiver> receiver;
    bool broken = false;
};

ReceiverSlot& receiver_slot() {
    static ReceiverSlot slot;
    return slot;
}

class HolderGuard {
  public:
    explicit HolderGuard(ReceiverSlot& slot) : slot_(slot), exceptions_(std::uncaught_exceptions()) {}
    ~HolderGuard() {
        if (std::uncaught_exceptions() > exceptions_) slot_.broken = true;
    }
    HolderGuard(const HolderGuard&) = delete;
    HolderGuard& operator=(const HolderGuard&) = delete;

  private:
    ReceiverSlot& slot_;
    int exceptions_;
};

struct SenderSlot {
    std::mutex mutex;
    std::shared_ptr<const GuiSender> sender;
};

SenderSlot& sender_slot() {
    static SenderSlot slot;
    return slot;
}

}  // namespace

std::pair<GuiSender, GuiReceiver> gui_channel() {
    return ui::channel<Message>();
}

void park_receiver(GuiReceiver receiver) {
    ReceiverSlot& slot = receiver_slot();
    std::lock_guard lock(slot.mutex);
    HolderGuard guard(slot);
    slot.receiver.emplace(std::move(receiver));
}

GuiReceiver event_stream() {
    ReceiverSlot& slot = receiver_slot();
    std::unique_lock lock(slot.mutex);
    if (slot.broken) win::stop_program("event channel");
    HolderGuard guard(slot);
    std::optional<GuiReceiver> taken = std::exchange(slot.receiver, std::nullopt);
    if (!taken) win::stop_program("subscription started twice");
    return std::move(*taken);
}

bool set_gui_sender(GuiSender sender) {
    SenderSlot& slot = sender_slot();
    std::lock_guard lock(slot.mutex);
    if (slot.sender) return false;
    slot.sender = std::make_shared<const GuiSender>(std::move(sender));
    return true;
}

std::shared_ptr<const GuiSender> gui_sender() {
    SenderSlot& slot = sender_slot();
    std::lock_guard lock(slot.mutex);
    return slot.sender;
}

void send_through_gui_sender(Message message) {
    if (auto sender = gui_sender()) (void)sender->send(std::move(message));
}

void SendInputEvent::operator()(const win::Event& event) const {
    if (sender_) (void)sender_->send(Message::Event{event});
}

void SendInputEvent::call_once(const win::Event& event) && {
    (*this)(event);
    sender_.reset();
}

win::EventSink send_input_event(GuiSender sender) {
    return SendInputEvent(std::move(sender));
}

namespace testing {

void reset_channel_slots() {
    {
        ReceiverSlot& slot = receiver_slot();
        std::lock_guard lock(slot.mutex);
        slot.receiver.reset();
        slot.broken = false;
    }
    SenderSlot& slot = sender_slot();
    std::lock_guard lock(slot.mutex);
    slot.sender.reset();
}

}  // namespace testing

}  // namespace lattiro
