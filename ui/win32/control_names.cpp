#include "ui/win32/control_names.hpp"

#include "ui/win32/system_error.hpp"

namespace lattiro::ui::win32 {

namespace {

// UI Automation's LiveSetting property and its Polite value, which the toolchain's headers lack.
constexpr GUID live_setting_property{
    0xc12bcd8e, 0x2a8e, 0x4950, {0x8a, 0xe7, 0x36, 0x25, 0x11, 0x1d, 0x58, 0xeb}};
constexpr LONG live_setting_polite = 1;

}  // namespace

Apartment::Apartment() : joined_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}

Apartment::~Apartment() {
    if (joined_) CoUninitialize();
}

void Names::set(HWND control, const std::string& name) {
    IAccPropServices* s = service();
    if (!s) return;
    MSAAPROPID prop = PROPID_ACC_NAME;
    if (name.empty())
        s->ClearHwndProps(control, OBJID_CLIENT, CHILDID_SELF, &prop, 1);
    else
        s->SetHwndPropStr(control, OBJID_CLIENT, CHILDID_SELF, prop, to_wide(name).c_str());
}

void Names::set_live(HWND control, bool live) {
    IAccPropServices* s = service();
    if (!s) return;
    MSAAPROPID prop = live_setting_property;
    if (!live) {
        s->ClearHwndProps(control, OBJID_CLIENT, CHILDID_SELF, &prop, 1);
        return;
    }
    VARIANT polite{};
    polite.vt = VT_I4;
    polite.lVal = live_setting_polite;
    s->SetHwndProp(control, OBJID_CLIENT, CHILDID_SELF, prop, polite);
}

void Names::announce(HWND control) {
    NotifyWinEvent(EVENT_OBJECT_LIVEREGIONCHANGED, control, OBJID_CLIENT, CHILDID_SELF);
}

IAccPropServices* Names::service() {
    if (!service_ && !unavailable_) {
        unavailable_ =
            FAILED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IAccPropServices, reinterpret_cast<void**>(service_.put())));
    }
    return service_.get();
}

}  // namespace lattiro::ui::win32
