// libKXGrid.so: the grid control module and its four exports. Registration writes the control's
// class, its property page, its type library and its component categories into the kxcom
// registry file, each step one locked atomic write; the categories are inert data that nothing
// here reads or grants trust on.
#include "CKXGridApp.h"
#include "KXGridLib.h"

#include "kx/kxcomRegistry.h"

#include <filesystem>
#include <initializer_list>
#include <string>

using namespace kxcom;

namespace {

// Any object of this module, for finding the module's own file.
const char g_marker = 0;

// Braced string form of the library id. It is both part of the type library key and the value the
// class's TypeLib key points at.
const std::string kLibId = KXGridLib::LIBID_KXGridLib.ToString();
// Keys relative to the kxcom registry root. The class and page keys are removed whole on
// unregistration.
const std::string kCtrlKey = "CLSID\\" + KXGridLib::CLSID_KXGrid.ToString();
const std::string kPageKey = "CLSID\\" + KXGridLib::CLSID_KXGridPropPage.ToString();
const std::string kTypeLibKey = "TypeLib\\" + kLibId + "\\1.0";
// The ProgID serves as a key of its own, mapping back to the class id, and as the value under the
// class's ProgID key.
const std::string kProgId = KXGridLib::ProgID_KXGrid;

struct Category {
    std::string catid;
    std::string description;
};
// Each entry is written once under Component Categories with its description, and once as an empty
// key below the control's Implemented Categories.
const Category kCategories[] = {
    {"{7DD95801-9882-11CF-9FA9-00AA006C42C3}", "Controls that are safely scriptable"},
    {"{7DD95802-9882-11CF-9FA9-00AA006C42C3}", "Controls safely initializable from persistent data"},
};

std::string ImplementedCategoryKey(const Category& c) {
    return kCtrlKey + "\\Implemented Categories\\" + c.catid;
}

// Writes in list order and returns the first code other than S_OK; the values after it are not
// written.
HRESULT SetValues(Registry& r, std::initializer_list<RegistryValue> values) {
    for (const RegistryValue& v : values)
        if (const HRESULT hr = r.SetValue(v.key, v.name, v.value); hr != S_OK)
            return hr;
    return S_OK;
}

// One locked write; any failure, thrown or answered, is the step's own code.
HRESULT Step(HRESULT failure, const std::function<HRESULT(Registry&)>& change) {
    // Any answer other than S_OK from UpdateRegistry is replaced by failure, so callers see only
    // the step's SELFREG code, never the inner one.
    try {
        return UpdateRegistry(change) == S_OK ? S_OK : failure;
    } catch (...) {
        return failure;
    }
}

// Runs three locked writes in order: the type library, then the class with its ProgID and page,
// then the categories. The first failing write ends registration, and the steps before it stay
// written.
HRESULT RegisterServer() {
    const std::string path = ModuleFileOf(&g_marker);
    // Without the module's own path, nothing is written at all.
    if (path.empty())
        return SELFREG_E_TYPELIB;
    // The folder that holds the module becomes the type library's HELPDIR.
    const std::string folder = std::filesystem::path(path).parent_path().string();

    if (const HRESULT hr = Step(SELFREG_E_TYPELIB,
                                [&](Registry& r) {
                                    return SetValues(r, {{kTypeLibKey, "@", "KXGrid ActiveX Control"},
                                                         {kTypeLibKey + "\\409\\linux64", "@", path},
                                                         {kTypeLibKey + "\\HELPDIR", "@", folder}});
                                });
        hr != S_OK)
        return hr;

    if (const HRESULT hr = Step(SELFREG_E_CLASS,
                                [&](Registry& r) {
                                    const HRESULT set = SetValues(
                                        r, {{kCtrlKey, "@", "KXGrid Control"},
                                            {kCtrlKey + "\\InprocServer32", "@", path},
                                            {kCtrlKey + "\\InprocServer32", "ThreadingModel", "Apartment"},
                                            {kCtrlKey + "\\ProgID", "@", kProgId},
                                            {kCtrlKey + "\\TypeLib", "@", kLibId},
                                            {kCtrlKey + "\\Version", "@", "1.0"},
                                            {kCtrlKey + "\\MiscStatus", "@", "0"},
                                            {kCtrlKey + "\\MiscStatus\\1", "@", "131473"},
                                            {kProgId, "@", "KXGrid Control"},
                                            {kProgId + "\\CLSID", "@", KXGridLib::CLSID_KXGrid.ToString()},
                                            {kPageKey, "@", "KXGrid Property Page"},
                                            {kPageKey + "\\InprocServer32", "@", path},
                                            {kPageKey + "\\InprocServer32", "ThreadingModel", "Apartment"}});
                                    // The empty Control key is created only when every value above
                                    // was set.
                                    return set != S_OK ? set : r.CreateKey(kCtrlKey + "\\Control");
                                });
        hr != S_OK)
        return hr;

    // Each category is set up fully before the next, so a failure on the second leaves the first
    // registered.
    return Step(SELFREG_E_CLASS, [&](Registry& r) {
        for (const Category& c : kCategories) {
            if (const HRESULT hr = r.SetValue("Component Categories\\" + c.catid, "409", c.description);
                hr != S_OK)
                return hr;
            if (const HRESULT hr = r.CreateKey(ImplementedCategoryKey(c)); hr != S_OK)
                return hr;
        }
        return S_OK;
    });
}

// Every lambda below answers S_OK whatever RemoveTree returns, so a step fails only when
// UpdateRegistry itself fails or throws. The steps run in the same order as registration.
HRESULT UnregisterServer() {
    // The version's whole tree, whatever locale keys it holds.
    if (const HRESULT hr = Step(SELFREG_E_TYPELIB,
                                [](Registry& r) {
                                    r.RemoveTree(kTypeLibKey);
                                    return S_OK;
                                });
        hr != S_OK)
        return hr;
    if (const HRESULT hr = Step(SELFREG_E_CLASS,
                                [](Registry& r) {
                                    r.RemoveTree(kCtrlKey);
                                    r.RemoveTree(kPageKey);
                                    r.RemoveTree(kProgId);
                                    return S_OK;
                                });
        hr != S_OK)
        return hr;
    // The categories themselves stay registered.
    return Step(SELFREG_E_CLASS, [](Registry& r) {
        for (const Category& c : kCategories)
            r.RemoveTree(ImplementedCategoryKey(c));
        return S_OK;
    });
}

} // namespace

// Null pointers are refused before any of them is dereferenced.
KXCOM_EXPORT HRESULT DllGetClassObject(const Guid* clsid, const Guid* iid, void** out) {
    if (!clsid || !iid || !out)
        return E_POINTER;
    return CKXGridApp::GetClassObject(*clsid, *iid, out);
}

KXCOM_EXPORT HRESULT DllCanUnloadNow() {
    return CKXGridApp::CanUnloadNow();
}

// Anything thrown outside the steps, such as by ModuleFileOf or the path building, becomes
// SELFREG_E_CLASS, so no exception leaves the exported function.
KXCOM_EXPORT HRESULT DllRegisterServer() {
    try {
        return RegisterServer();
    } catch (...) {
        return SELFREG_E_CLASS;
    }
}

// Uses the same catch as registration, for the same reason.
KXCOM_EXPORT HRESULT DllUnregisterServer() {
    try {
        return UnregisterServer();
    } catch (...) {
        return SELFREG_E_CLASS;
    }
}
