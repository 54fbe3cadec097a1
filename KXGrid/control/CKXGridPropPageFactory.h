#pragma once
// Makes a new property page per request (CLSID_KXGridPropPage).
#include "CKXGridPropPage.h"

#include "kx/kxcom.h"

class CKXGridPropPageFactory final : public kxcom::StaticClassFactory {
public:
    constexpr explicit CKXGridPropPageFactory(kxcom::ModuleUsage& usage) noexcept
        : StaticClassFactory(&CKXGridPropPage::Create, usage) {}
};
