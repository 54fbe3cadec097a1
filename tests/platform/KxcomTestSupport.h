#pragma once
// Test helpers of kxcom: a private registry file per test, environment variables for a scope,
// and the test module registered in this process.
#include "KxcomTestObj.h"
#include "ScopedEnv.h"

#include "kx/kxcomRegistry.h"

#include <QTemporaryDir>

#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>

namespace kxcomtest {

using kxtest::ScopedEnv;

// Tests never touch the user's registry: KXCOM_REGISTRY points at a file in a fresh folder.
class ScopedRegistry {
public:
    ScopedRegistry()
        : env_("KXCOM_REGISTRY", QByteArray::fromStdString(Dir() + "/registry")) {}
    std::string Dir() const { return dir_.path().toStdString(); }
    std::string Path() const { return Dir() + "/registry"; }

private:
    QTemporaryDir dir_;
    ScopedEnv env_;
};

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteBytes(const std::string& path, const std::string& bytes, mode_t mode = 0600) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    chmod(path.c_str(), mode);
}

inline mode_t FileMode(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Runs a module's entry point in this process; the module stays loaded, as kxcom leaves it.
inline kxcom::HRESULT RunModuleEntry(const char* module, const char* entry) {
    void* handle = dlopen(module, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle)
        return kxcom::CO_E_DLLNOTFOUND;
    auto fn = reinterpret_cast<kxcom::DllEntryFn>(dlsym(handle, entry));
    return fn ? fn() : kxcom::CO_E_ERRORINDLL;
}

// The test module's journal of what hosts did to its objects.
inline std::string Journal(const char* module = KXCOM_TESTOBJ) {
    void* handle = dlopen(module, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    auto fn = handle ? reinterpret_cast<const char* (*)()>(dlsym(handle, "KxcomTestJournal")) : nullptr;
    return fn ? fn() : std::string();
}

} // namespace kxcomtest
