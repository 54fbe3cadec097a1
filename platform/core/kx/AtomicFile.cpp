#include "kx/AtomicFile.h"

#include "kx/FailureReason.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace kx {

namespace {

// The file a path names once its symbolic links are followed; the path itself when it does not
// exist (a new file) or the links go round in a circle (the rename then fails as it would).
std::string FollowLinks(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        std::string link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= link.size())
            return path;
        link.resize(static_cast<std::size_t>(n));
        if (link.front() != '/') {
            const std::size_t slash = path.rfind('/');
            if (slash != std::string::npos)
                link.insert(0, path, 0, slash + 1);
        }
        path = std::move(link);
    }
    return path;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The umask without changing it for a moment, which another thread creating a file could see.
mode_t CurrentUmask() {
    if (std::FILE* f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, f))
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(f);
        if (found)
            return static_cast<mode_t>(mask & 0777);
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

std::string RandomSuffix() {
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[6];
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        // No entropy yet: the clock and a counter still make clashes rare, and O_EXCL catches them.
        static unsigned counter = 0;
        unsigned long long v =
            static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
            (static_cast<unsigned long long>(::getpid()) << 20) ^ ++counter;
        for (unsigned char& b : bytes) {
            b = static_cast<unsigned char>(v);
            v = v * 6364136223846793005ull + 1442695040888963407ull;
        }
    }
    std::string s;
    for (const unsigned char b : bytes)
        s += kChars[b % (sizeof kChars - 1)];
    return s;
}

[[maybe_unused]] const char* ErrorTextOf(int rc, const char* buf) {
    return rc == 0 ? buf : nullptr;
}
[[maybe_unused]] const char* ErrorTextOf(const char* text, const char*) {
    return text;
}

} // namespace

AtomicFile::AtomicFile(std::string path, NewFileMode mode, LinkRule links)
    : target_(links == LinkRule::Follow ? FollowLinks(std::move(path)) : std::move(path))
    , mode_(mode) {}

AtomicFile::~AtomicFile() {
    Discard();
}

bool AtomicFile::Fail(int error) {
    if (error_ == 0)
        error_ = error != 0 ? error : EIO;
    Discard();
    return false;
}

bool AtomicFile::Open() {
    if (error_ != 0)
        return false;
    if (fd_ >= 0 || prepared_ || committed_)
        return Fail(EINVAL);
    const std::size_t slash = target_.rfind('/');
    const std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    if (base.empty())
        return Fail(target_.empty() ? ENOENT : EISDIR);

    // After FollowLinks a link is left only under LinkRule::Replace (or in a circle of links):
    // it is replaced as a new file.
    struct stat st {};
    const bool exists = ::lstat(target_.c_str(), &st) == 0;
    if (!exists && errno != ENOENT)
        return Fail(errno);
    if (exists && !S_ISLNK(st.st_mode)) {
        if (S_ISDIR(st.st_mode))
            return Fail(EISDIR);
        if (!S_ISREG(st.st_mode))
            return Fail(EINVAL);
        // A file the user may not change is not replaced, although the folder would allow it.
        if (::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0)
            return Fail(errno);
        finalMode_ = st.st_mode & 0777;
    } else {
        finalMode_ = mode_ == NewFileMode::Private ? 0600 : 0666 & ~CurrentUmask();
    }

    // Hidden, beside the target (a rename never crosses file systems), and short enough for
    // any name the target may have.
    const std::string stem =
        FolderOf(target_) + "/." + base.substr(0, std::min<std::size_t>(base.size(), 200)) + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = stem + RandomSuffix();
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            fd_ = fd;
            temp_ = std::move(name);
            return true;
        }
        if (errno != EEXIST)
            return Fail(errno);
    }
    return Fail(EEXIST);
}

bool AtomicFile::Write(std::span<const std::string_view> pieces) {
    if (error_ != 0)
        return false;
    if (fd_ < 0 || prepared_)
        return Fail(EBADF);
    std::vector<iovec> iov;
    iov.reserve(pieces.size());
    for (const std::string_view piece : pieces)
        if (!piece.empty())
            iov.push_back({const_cast<char*>(piece.data()), piece.size()});
    std::size_t first = 0;
    while (first < iov.size()) {
        const int count = static_cast<int>(std::min<std::size_t>(iov.size() - first, IOV_MAX));
        const ssize_t n = ::writev(fd_, iov.data() + first, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Fail(errno);
        if (n == 0)
            return Fail(EIO);
        // A short write: skip what went out and go on with the rest.
        auto left = static_cast<std::size_t>(n);
        while (first < iov.size() && left >= iov[first].iov_len)
            left -= iov[first++].iov_len;
        if (left > 0) {
            iov[first].iov_base = static_cast<char*>(iov[first].iov_base) + left;
            iov[first].iov_len -= left;
        }
    }
    return true;
}

bool AtomicFile::Write(std::string_view bytes) {
    return Write(std::span<const std::string_view>(&bytes, 1));
}

bool AtomicFile::Prepare() {
    if (error_ != 0)
        return false;
    if (prepared_)
        return true;
    if (fd_ < 0)
        return Fail(EBADF);
    int rc;
    do
        rc = ::fsync(fd_);
    while (rc != 0 && errno == EINTR);
    if (rc != 0)
        return Fail(errno);
    // File systems without Unix modes (a FAT stick) refuse this; the file is still whole.
    (void)::fchmod(fd_, static_cast<mode_t>(finalMode_));
    const int fd = fd_;
    fd_ = -1;
    // Linux frees the descriptor also when close reports EINTR.
    if (::close(fd) != 0 && errno != EINTR)
        return Fail(errno);
    prepared_ = true;
    return true;
}

bool AtomicFile::Commit() {
    if (!Prepare())
        return false;
    if (committed_)
        return true;
    if (::rename(temp_.c_str(), target_.c_str()) != 0)
        return Fail(errno);
    committed_ = true;
    temp_.clear();
    // The rename is done and cannot be taken back: a folder that cannot be synced (some file
    // systems refuse it) does not make the save a failure.
    const int dir = ::open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
    return true;
}

void AtomicFile::Discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temp_.empty() && !committed_) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
}

std::string AtomicFile::Reason() const {
    return ErrnoReason(error_);
}

int SaveFileAtomically(const std::string& path, std::span<const std::string_view> pieces, NewFileMode mode) {
    AtomicFile file(path, mode);
    if (file.Open() && file.Write(pieces) && file.Commit())
        return 0;
    return file.Error();
}

int SaveFileAtomically(const std::string& path, std::string_view bytes, NewFileMode mode) {
    return SaveFileAtomically(path, std::span<const std::string_view>(&bytes, 1), mode);
}

std::string SystemErrorText(int error) {
    char buf[256] = {};
    const char* text = ErrorTextOf(strerror_r(error, buf, sizeof buf), buf);
    return text ? std::string(text) : "error " + std::to_string(error);
}

void IgnoreFileSizeSignal() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, nullptr);
}

} // namespace kx
