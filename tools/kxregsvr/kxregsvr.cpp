// kxregsvr [-u] <module>: runs a control module's DllRegisterServer (or, with -u,
// DllUnregisterServer). Exit codes: 0 done, 1 usage, 2 the module cannot be loaded or lacks the
// entry, 3 the entry failed.
#include "kx/AtomicFile.h"
#include "kx/kxcom.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>

int main(int argc, char** argv) {
    kx::IgnoreFileSizeSignal(); // a write over the size limit fails and says so
    bool unregister = false;
    const char* module = nullptr;
    if (argc == 2 && std::strcmp(argv[1], "-u") != 0) {
        module = argv[1];
    } else if (argc == 3 && std::strcmp(argv[1], "-u") == 0) {
        unregister = true;
        module = argv[2];
    } else {
        std::fprintf(stderr, "usage: kxregsvr [-u] <module>\n");
        return 1;
    }

    // The module registers the path it is loaded from: always the absolute one.
    char resolved[PATH_MAX];
    if (!realpath(module, resolved)) {
        std::fprintf(stderr, "kxregsvr: cannot load %s: %s\n", module, std::strerror(errno));
        return 2;
    }
    const std::string path = resolved;
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        std::fprintf(stderr, "kxregsvr: cannot load %s: %s\n", path.c_str(), why ? why : "");
        return 2;
    }
    const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    dlerror();
    auto fn = reinterpret_cast<kxcom::DllEntryFn>(dlsym(handle, entry));
    if (!fn) {
        const char* why = dlerror();
        std::fprintf(stderr, "kxregsvr: %s has no %s: %s\n", path.c_str(), entry, why ? why : "");
        return 2;
    }
    const kxcom::HRESULT hr = fn();
    if (hr != kxcom::S_OK) {
        std::fprintf(stderr, "%s in %s failed: 0x%08X.\n", entry, path.c_str(), static_cast<unsigned>(hr));
        return 3;
    }
    std::printf("%s in %s succeeded.\n", entry, path.c_str());
    return 0;
}
