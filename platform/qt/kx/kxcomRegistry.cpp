// The registry file on disk: its path, the checks made before trusting it, and locked atomic saves.
#include "kx/kxcomRegistry.h"

#include "kx/AtomicFile.h"
#include "kx/FailureReason.h"
#include "kx/FileLock.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kxcom {

namespace {

// $HOME wins when it is set and not empty; otherwise the passwd entry of the effective user is
// used. If both fail (including a buffer too small for the entry), the answer is empty and
// RegistryPath yields "/.config/kxcom/registry".
std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    std::string buf(16384, '\0');
    passwd pw{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return {};
}

// Makes the missing folders of the file's path, each with mode 0700.
bool MakeParentFolders(const std::string& file) {
    // A bare file name, or a file right under "/", needs no folder.
    const std::size_t slash = file.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return true;
    const std::string dir = file.substr(0, slash);
    // For "/a/b/registry", dir is "/a/b": mkdir runs on "/a" at pos 2, then on "/a/b" at pos 4
    // (pos == size). The root is never made because pos starts at 1. Existing folders keep their
    // mode.
    for (std::size_t pos = 1; pos <= dir.size(); ++pos) {
        if (pos != dir.size() && dir[pos] != '/')
            continue;
        const std::string part = dir.substr(0, pos);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    // EEXIST is also accepted for a non-folder, so this final stat checks that the last part
    // really is a folder.
    struct stat st {};
    return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// exists tells a missing file from one that was read. UpdateRegistry skips a write only when the
// file exists with the same bytes.
struct FileContent {
    bool exists = false;
    std::string bytes;
};

// The checks of a file we are about to trust: ours or root's, writable by nobody else.
HRESULT CheckOwnership(const struct stat& st, const std::string& path) {
    // The caller passes the fstat of the open descriptor, so the file checked is the very file
    // that is read.
    if (!S_ISREG(st.st_mode)) {
        detail::SetLastErrorText("注册表不是普通文件：" + path);
        return E_ACCESSDENIED;
    }
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 || (st.st_uid != geteuid() && st.st_uid != 0)) {
        detail::SetLastErrorText("注册表文件可被他人修改：" + path);
        return E_ACCESSDENIED;
    }
    return S_OK;
}

HRESULT ReadFile(const std::string& path, FileContent& out) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        // A missing file is not an error: out stays with exists false.
        if (error == ENOENT)
            return S_OK;
        detail::SetLastErrorText("无法读取注册表：" + path + "：" + kx::ErrnoReason(error));
        return error == EACCES ? E_ACCESSDENIED : REGDB_E_READREGDB;
    }
    struct stat st {};
    HRESULT hr = fstat(fd, &st) == 0 ? CheckOwnership(st, path) : REGDB_E_READREGDB;
    // Checking the size before reading refuses an oversized file early. The loop checks again
    // because the file can grow after fstat.
    if (hr == S_OK && st.st_size > static_cast<off_t>(kRegistryMaxBytes)) {
        detail::SetLastErrorText("注册表文件过大：" + path);
        hr = REGDB_E_READREGDB;
    }
    std::string bytes;
    while (hr == S_OK) {
        char buf[65536];
        const ssize_t n = read(fd, buf, sizeof buf);
        // A read interrupted by a signal is retried.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            detail::SetLastErrorText("无法读取注册表：" + path + "：" + kx::ErrnoReason(error));
            hr = REGDB_E_READREGDB;
        } else if (n == 0) {
            break;
        } else if (bytes.size() + static_cast<std::size_t>(n) > kRegistryMaxBytes) {
            detail::SetLastErrorText("注册表文件过大：" + path);
            hr = REGDB_E_READREGDB;
        } else {
            bytes.append(buf, static_cast<std::size_t>(n));
        }
    }
    close(fd);
    // out changes only on success, so a failed read never leaves half the bytes behind.
    if (hr == S_OK) {
        out.exists = true;
        out.bytes = std::move(bytes);
    }
    return hr;
}

HRESULT ReadAndParse(const std::string& path, FileContent& file, Registry& registry) {
    if (const HRESULT hr = ReadFile(path, file); hr != S_OK)
        return hr;
    // A missing file resets the registry to empty, dropping anything the caller had in it.
    if (!file.exists) {
        registry = Registry();
        return S_OK;
    }
    const HRESULT hr = Registry::Parse(file.bytes, registry);
    if (hr != S_OK)
        detail::SetLastErrorText("注册表文件格式错误：" + path);
    return hr;
}

} // namespace

std::string RegistryPath() {
    if (const char* path = std::getenv("KXCOM_REGISTRY"); path && *path)
        return path;
    // An XDG_CONFIG_HOME of "/cfg" gives "/cfg/kxcom/registry"; an unset or relative one gives
    // "$HOME/.config/kxcom/registry".
    std::string base;
    // The XDG rules ignore a relative XDG_CONFIG_HOME.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/')
        base = xdg;
    else
        base = HomeFolder() + "/.config";
    return base + "/kxcom/registry";
}

HRESULT ReadRegistry(Registry& out) {
    FileContent file;
    return ReadAndParse(RegistryPath(), file, out);
}

HRESULT UpdateRegistry(const std::function<HRESULT(Registry&)>& change, int lockTimeoutMs) {
    try {
        const std::string path = RegistryPath();
        if (!MakeParentFolders(path)) {
            detail::SetLastErrorText("无法创建注册表的文件夹：" + path);
            return E_ACCESSDENIED;
        }
        // The lock is held until this function returns, covering the read, the change and the
        // write. Reading only after the lock is taken means a concurrent update is not lost.
        const kx::FileLock lock(path, lockTimeoutMs);
        if (!lock.Held()) {
            detail::SetLastErrorText(lock.Error() == ETIMEDOUT
                                         ? "注册表正被占用：" + path
                                         : "无法写入注册表：" + path + "：" + kx::ErrnoReason(lock.Error()));
            return lock.Error() == ETIMEDOUT ? E_FAIL : E_ACCESSDENIED;
        }
        FileContent file;
        Registry registry;
        // A malformed or untrusted file stops the update before change runs, so such a file is
        // never overwritten.
        if (const HRESULT hr = ReadAndParse(path, file, registry); hr != S_OK)
            return hr;
        if (const HRESULT hr = change(registry); hr != S_OK)
            return hr;
        const std::string text = registry.Format();
        // Unchanged content skips the write entirely.
        if (file.exists && text == file.bytes)
            return S_OK;
        // A new file is private from the start, so it never shows with the umask's group bits
        // (which our own reader refuses); one that passed the reader keeps its mode.
        kx::AtomicFile out(path, kx::NewFileMode::Private);
        if (!out.Open()) {
            detail::SetLastErrorText("无法写入注册表：" + path + "：" + out.Reason());
            return E_ACCESSDENIED;
        }
        if (!out.Write(text) || !out.Commit()) {
            detail::SetLastErrorText("无法写入注册表：" + path + "：" + out.Reason());
            return E_FAIL;
        }
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

} // namespace kxcom
