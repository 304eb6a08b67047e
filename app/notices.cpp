#include "app/notices.hpp"

#include <mutex>
#include <utility>

namespace lattiro {

namespace {

struct Notices {
    std::mutex mutex;
    std::function<void(const std::string&)> sink;
    std::vector<std::string> held;
};

// Never destroyed: a worker thread may still tell something while the process ends.
Notices& notices() {
    static auto* instance = new Notices();
    return *instance;
}

}  // namespace

std::string as_sentences(std::span<const std::string> parts) {
    std::string text;
    for (const std::string& part : parts) {
        if (!text.empty()) text += ' ';
        text += part;
        text += '.';
    }
    return text;
}

void tell_user(std::string text) {
    Notices& n = notices();
    std::lock_guard lock(n.mutex);
    // Under the lock, so that two threads' texts cannot pass each other on the way to the sink.
    if (n.sink) {
        n.sink(text);
    } else {
        n.held.push_back(std::move(text));
    }
}

void set_user_notice_sink(std::function<void(const std::string&)> sink) {
    Notices& n = notices();
    std::lock_guard lock(n.mutex);
    n.sink = std::move(sink);
    if (!n.sink) return;
    for (const std::string& text : n.held)
        n.sink(text);
    n.held.clear();
}

std::vector<std::string> testing::held_user_notices() {
    Notices& n = notices();
    std::lock_guard lock(n.mutex);
    return n.held;
}

void testing::reset_user_notices() {
    Notices& n = notices();
    std::lock_guard lock(n.mutex);
    n.sink = nullptr;
    n.held.clear();
}

}  // namespace lattiro
