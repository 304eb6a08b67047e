#pragma once
// The update step: the only code that changes App. It runs on the GUI thread, one message at a time in
// arrival order, and returns one task for the toolkit to run.

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "app/app.hpp"
#include "app/message.hpp"
#include "app/overlay.hpp"
#include "core/geom.hpp"
#include "win/api.hpp"

namespace lattiro {

Task update(App& app, Message message);

// Applies the effects of one event to the overlays, in list order, each finished before the next.
void apply_effects(App& app, std::span<const Effect> effects);

// A display change: monitors enumerated again, any drag cancelled, then follow_monitors.
Task sync_overlays(App& app, const win::Event& event);
// The overlays made to follow the monitor list as it is now: those of vanished monitors closed, the
// remaining ones hidden and parked at their work areas (with `keep_unmoved`, one already over its
// monitor's work area stays as it is), new monitors given an overlay. Returns the closes, then the opens.
Task follow_monitors(App& app, bool keep_unmoved);

// The keys of `overlays` that no (id, work area) pair of the current monitors names, in map order.
std::vector<MonitorId> stale_overlay_keys(const OverlayMap& overlays,
                                          std::span<const std::pair<MonitorId, Rect>> current);

// The body of a flash timer thread: sleeps `ms` through `api` (the seam of the thread that started the
// timer), then sends FlashDone through gui_sender.
void flash_timer(std::uint32_t ms, win::Api& api);

}  // namespace lattiro
