// Processes and threads of the simulated desktop: the program's own process, the OS threads that call in
// and the simulated ones, the call counter with its faults, and the desktop's construction.

#include "sim/desktop.hpp"

#include <atomic>

#include "sim/state.hpp"

namespace lattiro::sim {

using namespace lattiro::win;

// ---------------------------------------------------------------- State helpers

std::uint64_t os_thread_serial() {
    static std::atomic<std::uint64_t> next{1};
    thread_local const std::uint64_t serial = next.fetch_add(1, std::memory_order_relaxed);
    return serial;
}

namespace {

// The desktops alive now, so that a thread ending after its desktop is gone touches nothing. Never
// destroyed: threads may end during static destruction.
struct LiveStates {
    std::mutex m;
    std::map<std::uint64_t, Desktop::State*> states;
    std::uint64_t next = 1;
};

LiveStates& live_states() {
    static auto* live = new LiveStates;
    return *live;
}

// Tells each desktop the calling thread has used that the thread has ended. Only ever touched by its
// own thread, so registering needs no lock beyond the desktop's own.
struct ThreadEndWatch {
    std::uint64_t thread = 0;
    std::vector<std::uint64_t> desktops;

    ~ThreadEndWatch() {
        LiveStates& live = live_states();
        std::lock_guard live_lock(live.m);
        for (const std::uint64_t serial : desktops) {
            const auto it = live.states.find(serial);
            if (it == live.states.end()) continue;
            std::lock_guard lock(it->second->m);
            it->second->thread_ended_locked(thread);
        }
    }
};

thread_local ThreadEndWatch end_watch;

}  // namespace

Desktop::State::State()
    : serial([] {
          LiveStates& live = live_states();
          std::lock_guard lock(live.m);
          return live.next++;
      }()) {
    LiveStates& live = live_states();
    std::lock_guard lock(live.m);
    live.states.emplace(serial, this);
}

Desktop::State::~State() {
    LiveStates& live = live_states();
    std::lock_guard lock(live.m);
    live.states.erase(serial);
}

void Desktop::State::thread_ended_locked(std::uint64_t os_serial) {
    const auto it = os_threads.find(os_serial);
    if (it == os_threads.end()) return;
    ThreadRec& t = thread_locked(it->second);
    os_threads.erase(it);
    t.pumping = false;
    t.idle = false;
    t.sleeping = false;
    woken.erase(t.tid);
    // Calls queued for it never run; their callers see the input passed on.
    for (const std::shared_ptr<PendingCall>& call : t.calls) {
        call->done = true;
    }
    t.calls.clear();
    idle_cv.notify_all();
    done_cv.notify_all();
    time_cv.notify_all();
}

std::optional<WinError> Desktop::State::enter(std::string_view name, Hwnd window) {
    std::vector<std::function<void()>> due;
    std::optional<WinError> fault;
    {
        std::lock_guard lock(m);
        ++call_number;
        auto count = call_counts.find(name);
        if (count == call_counts.end()) count = call_counts.emplace(std::string(name), 0).first;
        ++count->second;
        if (record) call_log.push_back(CallRecord{call_number, name, window});
        for (auto it = triggers.begin(); it != triggers.end();) {
            if (it->name == name && --it->countdown == 0) {
                due.push_back(std::move(it->action));
                it = triggers.erase(it);
            } else {
                ++it;
            }
        }
        for (auto it = faults.begin(); it != faults.end(); ++it) {
            if (it->name != name || (it->window != 0 && it->window != window)) continue;
            fault = it->error;
            // What GetLastError reports after a call that says only that it failed.
            const std::uint32_t code = it->error.code();
            self_locked().last_error = (code & 0xFFFF0000u) == 0x80070000u ? code & 0xFFFFu : code;
            if (it->remaining > 0 && --it->remaining == 0) faults.erase(it);
            break;
        }
    }
    for (auto& action : due)
        action();
    return fault;
}

ThreadRec& Desktop::State::thread_locked(std::uint32_t tid) {
    return *threads.at(tid);
}

std::uint32_t Desktop::State::new_thread_locked(std::uint32_t pid, bool os_thread) {
    const std::uint32_t tid = next_tid;
    next_tid += 4;
    auto rec = std::make_unique<ThreadRec>();
    rec->tid = tid;
    rec->pid = pid;
    rec->os_thread = os_thread;
    threads.emplace(tid, std::move(rec));
    return tid;
}

ThreadRec& Desktop::State::self_locked() {
    const std::uint64_t id = os_thread_serial();
    auto it = os_threads.find(id);
    if (it == os_threads.end()) {
        it = os_threads.emplace(id, new_thread_locked(own_pid, true)).first;
        end_watch.thread = id;
        end_watch.desktops.push_back(serial);
    }
    return *threads.at(it->second);
}

std::uint32_t Desktop::State::new_process_locked(const ProcessSpec& spec) {
    const std::uint32_t pid = next_pid;
    next_pid += 4;
    ProcessRec rec;
    rec.pid = pid;
    rec.spec = spec;
    rec.main_thread = new_thread_locked(pid, false);
    processes.emplace(pid, std::move(rec));
    return pid;
}

const ProcessRec* Desktop::State::process_locked(std::uint32_t pid) const {
    auto it = processes.find(pid);
    return it == processes.end() || !it->second.alive ? nullptr : &it->second;
}

// ---------------------------------------------------------------- construction

Desktop::Desktop() : Desktop(std::vector<MonitorSpec>{MonitorSpec{}}) {}

Desktop::Desktop(const std::vector<MonitorSpec>& monitors) : state_(std::make_unique<State>()) {
    State& s = *state_;
    ProcessSpec own;
    own.image = u"C:\\Program Files\\lattiro\\lattiro.exe";
    s.own_pid = s.new_process_locked(own);
    for (const MonitorSpec& spec : monitors)
        add_monitor(spec);
}

Desktop::~Desktop() = default;

Desktop::ProcessScope::ProcessScope(Desktop& desktop, std::uint32_t process) : desktop_(desktop) {
    State& s = *desktop.state_;
    std::lock_guard lock(s.m);
    previous_ = s.self_locked().tid;
    s.os_threads[os_thread_serial()] = s.new_thread_locked(process, true);
}

Desktop::ProcessScope::~ProcessScope() {
    State& s = *desktop_.state_;
    std::lock_guard lock(s.m);
    s.os_threads[os_thread_serial()] = previous_;
}

// ---------------------------------------------------------------- controls: processes and windows

std::uint32_t Desktop::own_process() const {
    return state_->own_pid;
}

std::uint32_t Desktop::add_process(const ProcessSpec& spec) {
    std::lock_guard lock(state_->m);
    return state_->new_process_locked(spec);
}

void Desktop::set_startup_show(std::uint32_t process, std::optional<int> command) {
    std::lock_guard lock(state_->m);
    auto it = state_->processes.find(process);
    if (it == state_->processes.end()) return;
    it->second.startup_show = command;
    it->second.shown_once = false;
}

std::uint32_t Desktop::add_thread(std::uint32_t process) {
    std::lock_guard lock(state_->m);
    return state_->new_thread_locked(process, false);
}

void Desktop::end_process(std::uint32_t process) {
    State& s = *state_;
    std::lock_guard lock(s.m);
    std::vector<Hwnd> doomed;
    for (const auto& [handle, w] : s.windows) {
        if (w.pid == process) doomed.push_back(handle);
    }
    for (Hwnd h : doomed) {
        if (s.window_locked(h)) s.destroy_locked(h);
    }
    for (auto it = s.handles.begin(); it != s.handles.end();) {
        if (it->second.owner_pid == process) {
            s.close_kernel_object_locked(it->second);
            it = s.handles.erase(it);
        } else {
            ++it;
        }
    }
    std::erase_if(s.hotkeys, [&](const HotkeyRec& h) { return h.pid == process; });
    if (auto it = s.processes.find(process); it != s.processes.end() && process != s.own_pid) {
        it->second.alive = false;
    }
}

std::uint32_t Desktop::current_thread() {
    std::lock_guard lock(state_->m);
    return state_->self_locked().tid;
}

std::optional<std::u16string> Desktop::thread_name(std::uint32_t thread) const {
    std::lock_guard lock(state_->m);
    auto it = state_->threads.find(thread);
    if (it == state_->threads.end()) return std::nullopt;
    return it->second->name;
}

std::optional<std::uint32_t> Desktop::thread_named(std::u16string_view name) const {
    std::lock_guard lock(state_->m);
    for (const auto& [tid, t] : state_->threads) {
        if (t->name && *t->name == name) return tid;
    }
    return std::nullopt;
}

}  // namespace lattiro::sim
