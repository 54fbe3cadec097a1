#pragma once
// The registry file: where class ids, ProgIDs and module paths are registered. UTF-8 text, first
// line "kxcom-registry 1", then one line per value "key<TAB>name<TAB>value" ("@" names the default
// value; a key without values is one line with "@" and an empty value), sorted by lower-cased key
// and then name, so equal registrations give equal files. Lookups ignore ASCII case.
#include "kx/kxcom.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kxcom {

inline constexpr std::string_view kRegistryHeader = "kxcom-registry 1";
inline constexpr std::size_t kRegistryMaxBytes = 4u << 20;

// $KXCOM_REGISTRY when not empty, else $XDG_CONFIG_HOME/kxcom/registry, else
// ~/.config/kxcom/registry; read from the environment at each use.
std::string RegistryPath();

struct RegistryValue {
    std::string key;
    std::string name;
    std::string value;
    friend bool operator==(const RegistryValue&, const RegistryValue&) = default;
};

// The content of a registry file, a value type.
class Registry {
public:
    // REGDB_E_READREGDB for more than kRegistryMaxBytes, a wrong first line, a line without
    // exactly two TABs, an empty or malformed key or name, or a NUL. A value named twice keeps the
    // first line.
    static HRESULT Parse(std::string_view text, Registry& out);
    std::string Format() const;

    std::optional<std::string> Value(std::string_view key, std::string_view name = "@") const;
    // The key has a value or a key below it.
    bool HasKey(std::string_view key) const;
    // E_INVALIDARG for a malformed key or name or a value holding TAB, CR, LF or NUL; E_ACCESSDENIED
    // for an InprocServer32 default value that is not an absolute path. Nothing changes then.
    HRESULT SetValue(std::string_view key, std::string_view name, std::string_view value);
    // A key without values (one "@" line with an empty value) unless the key has values already.
    HRESULT CreateKey(std::string_view key);
    // The key, its values and every key below it; nothing when absent.
    void RemoveTree(std::string_view key);

    // Sorted as the file has them.
    const std::vector<RegistryValue>& Values() const { return values_; }
    friend bool operator==(const Registry&, const Registry&) = default;

private:
    std::vector<RegistryValue> values_;
};

// A key is backslash-separated names: not empty, no empty name, no TAB, CR, LF or NUL.
bool IsValidRegistryKey(std::string_view key);
// "CLSID\{…}\InprocServer32" and the like, whose default value must be an absolute path.
bool IsInprocServerKey(std::string_view key);

// The file, checked: a missing file is an empty registry; E_ACCESSDENIED for a file that is not a
// regular file, is group- or world-writable or is owned by neither the user nor root;
// REGDB_E_READREGDB for an unreadable or malformed one.
HRESULT ReadRegistry(Registry& out);
// One locked change: takes "<file>.lock" (kx::FileLock; waits up to lockTimeoutMs, E_FAIL after),
// reads the file, lets `change` edit the content and, when it answers S_OK and the content differs,
// replaces the file atomically (kx::AtomicFile; a new file gets mode 0600, one the reader accepted
// keeps its mode). Any failure (the lock's, the reader's, the change's, the write's) leaves the
// file as it was. Missing folders of the default path are made with mode 0700.
HRESULT UpdateRegistry(const std::function<HRESULT(Registry&)>& change, int lockTimeoutMs = 5000);

namespace detail {
// What LastErrorText() answers next.
void SetLastErrorText(std::string text);
} // namespace detail

} // namespace kxcom
