#pragma once
// The module object of libKXGrid.so: what keeps the module loaded (live controls, property pages
// and automation objects, LockServer locks) and the two class factories. Plain statics that touch
// no Qt when the module loads: kxregsvr loads it without an application object.
#include "kx/kxcom.h"

class CKXGridApp {
public:
    static kxcom::ModuleUsage& Usage() noexcept;
    // The module's DllGetClassObject: the host hooks, the control's and the page's factories;
    // CLASS_E_CLASSNOTAVAILABLE for any other class.
    static kxcom::HRESULT GetClassObject(const kxcom::Guid& clsid, const kxcom::Guid& iid,
                                         void** out) noexcept;
    // DllCanUnloadNow: S_OK when nothing of the module lives and nothing is locked.
    static kxcom::HRESULT CanUnloadNow() noexcept { return Usage().CanUnloadNow(); }
};
