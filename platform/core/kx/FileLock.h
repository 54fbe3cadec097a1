#pragma once
// One writer at a time across processes: an exclusive advisory lock (flock) on "<file>.lock"
// beside the file a read-change-save cycle works on. The lock file is made with mode 0600 and
// removed again when the lock is given up. Readers take no lock: every save is atomic.
#include <string>

namespace kx {

class FileLock {
public:
    // Waits up to timeoutMs for the lock. Error() tells the outcome.
    FileLock(const std::string& file, int timeoutMs);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool Held() const { return fd_ >= 0; }
    // 0 when held; ETIMEDOUT when another writer kept it past the time-out; else why the lock
    // file could not be made (a missing or read-only folder).
    int Error() const { return error_; }
    const std::string& LockPath() const { return path_; }

private:
    std::string path_;
    int fd_ = -1;
    int error_ = 0;
};

} // namespace kx
