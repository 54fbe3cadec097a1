// Creation by class id: the registry names the module, the module is checked, loaded once and
// handed this program's hooks, and its class factory makes the object.
#include "kx/kxcomRegistry.h"

#include "kx/Clock.h"
#include "kx/KxDialogService.h"
#include "kx/KxPrinterSystem.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace kxcom {

namespace {

// One lock shared by SetLastErrorText and LastErrorText; it guards only the error text, not the
// module cache.
std::mutex& StateMutex() {
    static std::mutex m;
    return m;
}

// Process-wide rather than per thread, so a failure on another thread can overwrite the text
// before this thread reads it.
std::string& LastError() {
    static std::string text;
    return text;
}

// Created only once the module has passed the checks, loaded and exported DllGetClassObject;
// hooksGiven stays false while the module refuses the hooks, so each later creation asks again.
struct LoadedModule {
    DllGetClassObjectFn getClassObject = nullptr;
    bool hooksGiven = false;
};

// Modules stay loaded for the life of the process (they may have made widgets): handles are
// cached per path and never closed.
std::map<std::string, LoadedModule>& Modules() {
    // Keyed by the exact path string from the registry; the only shown user is LoadModule, under
    // the loading mutex in CoCreateInstance.
    static std::map<std::string, LoadedModule> modules;
    return modules;
}

// Records the text and returns hr unchanged, so callers can write return Fail(...).
HRESULT Fail(HRESULT hr, std::string text) {
    detail::SetLastErrorText(std::move(text));
    return hr;
}

// A module we are about to run: a regular file, owned by us or root, not world-writable.
HRESULT CheckModuleFile(const std::string& path) {
    // stat follows symbolic links, so these checks apply to the file a link points at.
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        return errno == ENOENT || errno == ENOTDIR ? Fail(CO_E_DLLNOTFOUND, "找不到模块文件：" + path)
                                                   : Fail(E_ACCESSDENIED, "无法访问模块文件：" + path);
    }
    if (!S_ISREG(st.st_mode))
        return Fail(E_ACCESSDENIED, "模块不是普通文件：" + path);
    // The owner must be the effective user or root; a file owned by any third user is refused even
    // if readable.
    if (st.st_uid != geteuid() && st.st_uid != 0)
        return Fail(E_ACCESSDENIED, "模块文件属于其他用户：" + path);
    // Only the write bit for others is checked; a group-writable file passes.
    if (st.st_mode & S_IWOTH)
        return Fail(E_ACCESSDENIED, "模块文件可被任何人修改：" + path);
    return S_OK;
}

// This program's hooks, handed to a module the first time it is used.
HRESULT GiveHooks(const std::string& path, LoadedModule& module) {
    void* v = nullptr;
    // A module that answers CLASS_E_CLASSNOTAVAILABLE does not take hooks; it is marked done so it
    // is not asked again.
    const HRESULT hr = module.getClassObject(&CLSID_KxHostHooks, &IKxHostHooks::kIid, &v);
    if (hr == CLASS_E_CLASSNOTAVAILABLE) {
        module.hooksGiven = true;
        return S_OK;
    }
    // S_OK with a null pointer is reported as E_POINTER; hooksGiven stays false either way.
    if (hr != S_OK || !v)
        return Fail(hr != S_OK ? hr : E_POINTER, "模块拒绝了宿主的钩子：" + path);
    const auto hooks = ComPtr<IKxHostHooks>::Adopt(static_cast<IKxHostHooks*>(v));
    // The leading size lets SetHostHooks on the module side take only the fields that fit inside
    // it.
    const KxHostHooks mine{sizeof(KxHostHooks), &kx::Now, &kx::Dialogs, &kx::Printers};
    if (const HRESULT set = hooks->SetHostHooks(&mine); set != S_OK)
        return Fail(set, "模块拒绝了宿主的钩子：" + path);
    module.hooksGiven = true;
    return S_OK;
}

HRESULT LoadModule(const std::string& path, LoadedModule*& out) {
    auto& modules = Modules();
    auto it = modules.find(path);
    if (it == modules.end()) {
        if (const HRESULT hr = CheckModuleFile(path); hr != S_OK)
            return hr;
        // Clears any earlier loader message, so the one read after a failed dlopen belongs to this
        // call.
        dlerror();
        // RTLD_NOW makes unresolved symbols fail here rather than at first use; RTLD_LOCAL keeps
        // the module's symbols out of later lookups; RTLD_NODELETE keeps it mapped even if closed.
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (!handle) {
            const char* why = dlerror();
            return Fail(CO_E_DLLNOTFOUND, "无法加载模块 " + path + "：" + (why ? why : ""));
        }
        // Without the export no cache entry is made, so the next call checks and loads the file
        // again.
        auto fn = reinterpret_cast<DllGetClassObjectFn>(dlsym(handle, "DllGetClassObject"));
        if (!fn)
            return Fail(CO_E_ERRORINDLL, "模块没有 DllGetClassObject：" + path);
        it = modules.emplace(path, LoadedModule{fn, false}).first;
    }
    if (!it->second.hooksGiven) {
        if (const HRESULT hr = GiveHooks(path, it->second); hr != S_OK)
            return hr;
    }
    // The pointer stays valid because map nodes do not move on insertion and entries are never
    // erased.
    out = &it->second;
    return S_OK;
}

} // namespace

namespace detail {
void SetLastErrorText(std::string text) {
    const std::lock_guard lock(StateMutex());
    LastError() = std::move(text);
}
} // namespace detail

std::string LastErrorText() {
    const std::lock_guard lock(StateMutex());
    return LastError();
}

// Steps: registry lookup of the module path, load and hook-up under one lock, the module's class
// factory, then CreateInstance; every failure but E_POINTER also sets the last error text.
HRESULT CoCreateInstance(const Guid& clsid, const Guid& iid, void** out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    try {
        Registry registry;
        // The registry is read again on each call, so a change in registration is seen without
        // restarting.
        if (const HRESULT hr = ReadRegistry(registry); hr != S_OK)
            return hr;
        // The key is CLSID\, the class id's text form, then \InprocServer32.
        const std::string key = "CLSID\\" + clsid.ToString() + "\\InprocServer32";
        const std::optional<std::string> path = registry.Value(key);
        if (!path || path->empty())
            return Fail(REGDB_E_CLASSNOTREG, "类没有注册：" + clsid.ToString());
        // Only absolute paths pass, so neither the working directory nor the loader's search path
        // decides which file is checked and loaded.
        if (path->front() != '/')
            return Fail(E_ACCESSDENIED, "模块路径不是绝对路径：" + *path);

        // Loading runs the module's static constructors: one module load at a time.
        static std::recursive_mutex loading;
        // Recursive, so a module whose load or factory creates another object on the same thread
        // does not deadlock; held until CreateInstance returns.
        const std::lock_guard lock(loading);
        LoadedModule* module = nullptr;
        if (const HRESULT hr = LoadModule(*path, module); hr != S_OK)
            return hr;
        void* v = nullptr;
        if (const HRESULT hr = module->getClassObject(&clsid, &IClassFactory::kIid, &v); hr != S_OK || !v)
            return Fail(hr != S_OK ? hr : E_POINTER, "模块不提供这个类：" + clsid.ToString() + " " + *path);
        const auto factory = ComPtr<IClassFactory>::Adopt(static_cast<IClassFactory*>(v));
        const HRESULT hr = factory->CreateInstance(nullptr, iid, out);
        if (hr != S_OK)
            return Fail(hr, "创建对象失败：" + clsid.ToString() + " " + HresultText(hr));
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// *clsid is zeroed first, so every failure leaves an empty Guid; a progId that is not a valid key
// name, is missing or holds an unparsable value all give CO_E_CLASSSTRING.
HRESULT CLSIDFromProgID(std::string_view progId, Guid* clsid) {
    if (!clsid)
        return E_POINTER;
    *clsid = Guid{};
    try {
        Registry registry;
        if (const HRESULT hr = ReadRegistry(registry); hr != S_OK)
            return hr;
        std::optional<std::string> text;
        if (IsValidRegistryKey(progId))
            text = registry.Value(std::string(progId) + "\\CLSID");
        const std::optional<Guid> g = text ? Guid::Parse(*text) : std::nullopt;
        if (!g)
            return Fail(CO_E_CLASSSTRING, "未知的 ProgID：" + std::string(progId));
        *clsid = *g;
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// ---------------------------------------------------------------------------------------------
// The module side

namespace {

class HostHooksObject final : public IKxHostHooks {
public:
    // No reference is added and AddRef and Release return fixed numbers: the one instance is
    // static and lives as long as the process.
    HRESULT QueryInterface(const Guid& iid, void** out) noexcept override {
        if (!out)
            return E_POINTER;
        *out = InterfaceMatches<IKxHostHooks>(iid) ? static_cast<IKxHostHooks*>(this) : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    std::uint32_t AddRef() noexcept override { return 2; }
    std::uint32_t Release() noexcept override { return 1; }
    HRESULT SetHostHooks(const KxHostHooks* hooks) noexcept override {
        if (!hooks)
            return E_POINTER;
        // A field is used only if size reaches its end; a caller whose size ends right after now
        // sets only the clock, leaving dialogs and printers as they were.
        const auto has = [&](std::size_t end) { return hooks->size >= end; };
        if (has(offsetof(KxHostHooks, now) + sizeof hooks->now))
            kx::SetClockSource(hooks->now);
        if (has(offsetof(KxHostHooks, dialogs) + sizeof hooks->dialogs))
            kx::SetDialogServiceSource(hooks->dialogs);
        if (has(offsetof(KxHostHooks, printers) + sizeof hooks->printers))
            kx::SetPrinterSystemSource(hooks->printers);
        return S_OK;
    }
};

} // namespace

// Every request gets the same static object.
HRESULT ServeHostHooks(const Guid& iid, void** out) noexcept {
    static HostHooksObject hooks;
    return hooks.QueryInterface(iid, out);
}

// Returns an empty string when the address lies in no loaded object or the path cannot be
// resolved.
std::string ModuleFileOf(const void* address) {
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fname)
        return {};
    // dladdr gives the path as it was handed to dlopen, possibly relative.
    char resolved[PATH_MAX];
    // realpath gives an absolute path with links resolved.
    return realpath(info.dli_fname, resolved) ? std::string(resolved) : std::string();
}

} // namespace kxcom
