/*
 * Holds the module's usage count and its two class factories as constinit statics, initialised
 * before any code runs. GetClassObject routes each class ID to the host hooks or to one of the
 * factories.
 */
#include "CKXGridApp.h"

#include "CKXGridCtrlFactory.h"
#include "CKXGridPropPageFactory.h"
#include "KXGridLib.h"

namespace {

constinit kxcom::ModuleUsage g_usage;
// Both factories report to g_usage, so a live factory object counts toward keeping the module
// loaded.
constinit CKXGridCtrlFactory g_ctrlFactory(g_usage);
constinit CKXGridPropPageFactory g_pageFactory(g_usage);

} // namespace

kxcom::ModuleUsage& CKXGridApp::Usage() noexcept {
    return g_usage;
}

kxcom::HRESULT CKXGridApp::GetClassObject(const kxcom::Guid& clsid, const kxcom::Guid& iid,
                                          void** out) noexcept {
    if (!out)
        return kxcom::E_POINTER;
    *out = nullptr;
    if (clsid == kxcom::CLSID_KxHostHooks)
        return kxcom::ServeHostHooks(iid, out);
    if (clsid == KXGridLib::CLSID_KXGrid)
        return g_ctrlFactory.QueryInterface(iid, out);
    if (clsid == KXGridLib::CLSID_KXGridPropPage)
        return g_pageFactory.QueryInterface(iid, out);
    return kxcom::CLASS_E_CLASSNOTAVAILABLE;
}
