#pragma once
// A folder or a file that this process may not write, while alive. As root (CI), where the mode
// bits stop no write, it is a read-only bind mount over the path (EROFS); elsewhere the write
// bits are taken away (EACCES). Works() is false when neither stops a write (root without the
// right to mount): the test then skips with Why().
#include <cerrno>
#include <cstring>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kxtest {

class ReadOnlyPath {
public:
    explicit ReadOnlyPath(std::string path)
        : path_(std::move(path)) {
        if (::geteuid() == 0) {
            if (::mount(path_.c_str(), path_.c_str(), nullptr, MS_BIND, nullptr) != 0) {
                why_ = std::string("cannot bind-mount as root: ") + std::strerror(errno);
                return;
            }
            mounted_ = true;
            if (::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
                why_ = std::string("cannot make the bind mount read-only: ") + std::strerror(errno);
        } else {
            struct stat st {};
            if (::stat(path_.c_str(), &st) == 0 && ::chmod(path_.c_str(), st.st_mode & 0555) == 0) {
                mode_ = st.st_mode & 07777;
                chmoded_ = true;
            }
        }
        if (why_.empty() && ::access(path_.c_str(), W_OK) == 0)
            why_ = "the path is still writable";
    }
    ~ReadOnlyPath() { Release(); }
    ReadOnlyPath(const ReadOnlyPath&) = delete;
    ReadOnlyPath& operator=(const ReadOnlyPath&) = delete;

    bool Works() const { return why_.empty(); }
    const std::string& Why() const { return why_; }
    // Writable again, before the end of the scope.
    void Release() {
        if (mounted_)
            ::umount2(path_.c_str(), MNT_DETACH);
        if (chmoded_)
            ::chmod(path_.c_str(), mode_);
        mounted_ = chmoded_ = false;
    }

private:
    std::string path_;
    std::string why_;
    bool mounted_ = false;
    bool chmoded_ = false;
    mode_t mode_ = 0;
};

} // namespace kxtest
