#include "ui/win32/control_names.hpp"

#include "ui/win32/system_error.hpp"

namespace lattiro::ui::win32 {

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

IAccPropServices* Names::service() {
    if (!service_ && !unavailable_) {
        unavailable_ =
            FAILED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IAccPropServices, reinterpret_cast<void**>(service_.put())));
    }
    return service_.get();
}

}  // namespace lattiro::ui::win32
