#pragma once
// A folder on a full disk, for the tests of saves that must fail whole. Where this process may
// mount (root, as in CI) it is a 64 KiB tmpfs: Fill() writes a filler file until the file system
// says ENOSPC. Elsewhere it is a plain temporary folder and Fill() lowers the process's file-size
// limit to 0 with SIGXFSZ ignored, so every write to a regular file fails with EFBIG instead;
// that limit reaches every file of the process, a database elsewhere included.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kxtest {

class FullFolder {
public:
    static constexpr const char* kFiller = "filler";

    FullFolder() {
        char pattern[] = "/tmp/kxfull-XXXXXX";
        if (!::mkdtemp(pattern)) {
            ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
            return;
        }
        path_ = pattern;
        mounted_ = ::mount("kxfull", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0700") == 0;
    }
    ~FullFolder() {
        Empty();
        if (mounted_)
            ::umount2(path_.c_str(), MNT_DETACH);
        if (!path_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(path_, ignored);
        }
    }
    FullFolder(const FullFolder&) = delete;
    FullFolder& operator=(const FullFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + '/' + name; }
    // A real ENOSPC file system, not the file-size limit.
    bool Mounted() const { return mounted_; }
    // The errno a save meets while full.
    int Errno() const { return mounted_ ? ENOSPC : EFBIG; }

    // While alive, no file can grow.
    class Full {
    public:
        explicit Full(FullFolder& folder)
            : folder_(folder) {
            folder_.Fill();
        }
        ~Full() { folder_.Empty(); }
        Full(const Full&) = delete;
        Full& operator=(const Full&) = delete;

    private:
        FullFolder& folder_;
    };

    // The names in the folder, the filler left out: what a failed save must not have changed.
    std::set<std::string> Entries() const {
        std::set<std::string> names;
        if (DIR* d = ::opendir(path_.c_str())) {
            while (const dirent* e = ::readdir(d)) {
                const std::string n = e->d_name;
                if (n != "." && n != ".." && n != kFiller)
                    names.insert(n);
            }
            ::closedir(d);
        }
        return names;
    }

private:
    void Fill() {
        if (!mounted_) {
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            ::sigaction(SIGXFSZ, &ignore, &oldSignal_);
            ::getrlimit(RLIMIT_FSIZE, &oldLimit_);
            rlimit none = oldLimit_;
            none.rlim_cur = 0;
            limited_ = ::setrlimit(RLIMIT_FSIZE, &none) == 0;
            return;
        }
        const int fd = ::open(File(kFiller).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        static const char block[4096] = {};
        while (::write(fd, block, sizeof block) > 0) {
        }
        // The last page may hold a few bytes more.
        while (::write(fd, block, 1) > 0) {
        }
        ::close(fd);
    }
    void Empty() {
        if (limited_) {
            ::setrlimit(RLIMIT_FSIZE, &oldLimit_);
            ::sigaction(SIGXFSZ, &oldSignal_, nullptr);
            limited_ = false;
        }
        if (mounted_)
            ::unlink(File(kFiller).c_str());
    }

    std::string path_;
    bool mounted_ = false;
    bool limited_ = false;
    rlimit oldLimit_{};
    struct sigaction oldSignal_ {};
};

} // namespace kxtest
