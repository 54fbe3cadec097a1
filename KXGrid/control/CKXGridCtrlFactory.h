#pragma once
// Makes a new grid control per request (CLSID_KXGrid).
#include "CKXGridCtrl.h"

#include "kx/kxcom.h"

class CKXGridCtrlFactory final : public kxcom::StaticClassFactory {
public:
    constexpr explicit CKXGridCtrlFactory(kxcom::ModuleUsage& usage) noexcept
        : StaticClassFactory(&CKXGridCtrl::Create, usage) {}
};
