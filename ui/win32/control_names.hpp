#pragma once
// Accessible names of controls through the system's annotation service: what a screen reader reads for
// a control instead of its guess from the text before it; and live regions, texts whose every change
// a screen reader reads out. Windows-only.

#include "ui/win32/com.hpp"

#include <windows.h>

#include <oleacc.h>

#include <string>

namespace lattiro::ui::win32 {

// The calling thread in a single-threaded COM apartment for as long as this lives, unless the thread
// already chose one.
class Apartment {
  public:
    Apartment();
    ~Apartment();
    Apartment(const Apartment&) = delete;
    Apartment& operator=(const Apartment&) = delete;

  private:
    bool joined_;
};

class Names {
  public:
    // Sets, or with an empty name clears, the name of a control's client object. The system keeps an
    // annotation until it is cleared, so a control's is cleared before the control goes.
    void set(HWND control, const std::string& name);
    // Makes the control a polite live region (UI Automation's LiveSetting), or an ordinary one again.
    void set_live(HWND control, bool live);
    // Tells screen readers that a live region's content changed (EVENT_OBJECT_LIVEREGIONCHANGED).
    static void announce(HWND control);

  private:
    IAccPropServices* service();

    Apartment apartment_;  // first, so that it outlives the service
    Com<IAccPropServices> service_;
    bool unavailable_ = false;
};

}  // namespace lattiro::ui::win32
