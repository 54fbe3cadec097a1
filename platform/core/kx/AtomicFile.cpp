#include "kx/AtomicFile.h"

#include "kx/FailureReason.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <signal.h>
#include <string_view>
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

// ---- Who wrote a temporary file

// A temporary file is named ".<target's name>.<6 random characters>.<pid>.<host>-<space>": the
// writer's process id, and two 12-digit hexadecimal tokens that tell where that id means
// something. <space> is of the running kernel and the process-id namespace (boot id and namespace),
// so a file of the same <space> belongs to a process this one can look up. <host> is of the machine
// (its machine id, its name and the process-id namespace), the same after a reboot: a file of this
// <host> but another <space> was written before the machine last started, and its writer is gone.
// A file of any other <host> is another machine's (a shared folder) and is left alone.
constexpr std::size_t kRandomChars = 6;
constexpr std::size_t kTokenDigits = 12;
constexpr std::size_t kMaxNameChars = 200; // of the target's name kept in the temporary's

std::string FirstLine(const char* path) {
    std::string line;
    if (std::FILE* f = std::fopen(path, "re")) {
        char buf[256];
        if (std::fgets(buf, sizeof buf, f))
            line = buf;
        std::fclose(f);
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == ' '))
        line.pop_back();
    return line;
}

std::string Token(std::string_view text) {
    // FNV-1a, 64 bits, of which the low 48 are written.
    std::uint64_t h = 14695981039346656037ull;
    for (const char c : text) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out(kTokenDigits, '0');
    for (std::size_t i = kTokenDigits; i-- > 0; h >>= 4)
        out[i] = kHex[h & 0xF];
    return out;
}

struct WriterIdentity {
    std::string host;  // empty: unknown, the files get no writer in their names
    std::string space; // equal to host when the machine cannot be told apart across boots
};

const WriterIdentity& Self() {
    static const WriterIdentity self = [] {
        WriterIdentity id;
        const std::string boot = FirstLine("/proc/sys/kernel/random/boot_id");
        char ns[64] = {};
        const ssize_t n = ::readlink("/proc/self/ns/pid", ns, sizeof ns - 1);
        if (boot.empty() || n <= 0)
            return id;
        const std::string pidSpace(ns, static_cast<std::size_t>(n));
        id.space = Token(boot + '\n' + pidSpace);
        std::string machine = FirstLine("/etc/machine-id");
        if (machine.empty())
            machine = FirstLine("/var/lib/dbus/machine-id");
        char name[256] = {};
        if (machine.empty() || ::gethostname(name, sizeof name - 1) != 0)
            id.host = id.space; // no reboot can be told: only this boot's files are judged
        else
            id.host = Token(machine + '\n' + name + '\n' + pidSpace);
        return id;
    }();
    return self;
}

bool IsHex(std::string_view s) {
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool IsAlnum(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    });
}

struct TempWriter {
    std::string_view stem; // "." + the target's name, as far as it was kept
    long pid = 0;
    std::string_view host;
    std::string_view space;
};

// The writer a temporary file's name tells; none for any other name (and for the names of
// earlier versions, which tell no writer).
std::optional<TempWriter> WriterOf(std::string_view name) {
    // ".<stem>.<random>.<pid>.<host>-<space>"
    const std::size_t tokens = 2 * kTokenDigits + 1;
    if (name.size() < 2 + 1 + kRandomChars + 2 + 1 + tokens || name.front() != '.')
        return std::nullopt;
    TempWriter w;
    std::string_view rest = name;
    const std::string_view tail = rest.substr(rest.size() - tokens);
    rest.remove_suffix(tokens);
    if (tail[kTokenDigits] != '-' || rest.back() != '.')
        return std::nullopt;
    w.host = tail.substr(0, kTokenDigits);
    w.space = tail.substr(kTokenDigits + 1);
    if (!IsHex(w.host) || !IsHex(w.space))
        return std::nullopt;
    rest.remove_suffix(1);
    const std::size_t dot = rest.rfind('.');
    if (dot == std::string_view::npos)
        return std::nullopt;
    const std::string_view pid = rest.substr(dot + 1);
    if (pid.empty() || pid.size() > 9 || pid.front() == '0' ||
        !std::all_of(pid.begin(), pid.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    for (const char c : pid)
        w.pid = w.pid * 10 + (c - '0');
    rest = rest.substr(0, dot);
    if (rest.size() < 2 + 1 + kRandomChars || rest[rest.size() - kRandomChars - 1] != '.' ||
        !IsAlnum(rest.substr(rest.size() - kRandomChars)))
        return std::nullopt;
    w.stem = rest.substr(0, rest.size() - kRandomChars - 1);
    return w;
}

// Whether the writer of a temporary file is gone: it ran on this machine, and either in an earlier
// boot or as a process that no longer exists. In doubt, it is not.
bool WriterGone(const TempWriter& w) {
    const WriterIdentity& self = Self();
    if (self.host.empty())
        return false;
    if (w.space == self.space) {
        if (w.pid == static_cast<long>(::getpid()))
            return false; // another save of this process, still running
        return ::kill(static_cast<pid_t>(w.pid), 0) != 0 && errno == ESRCH;
    }
    return w.host == self.host && self.host != self.space;
}

// The part of a temporary file's name before the random characters: "." + the target's name.
std::string StemOf(std::string_view base) {
    return "." + std::string(base.substr(0, std::min(base.size(), kMaxNameChars)));
}

// Removes the stale temporary files in folder; stem, when given, limits it to one target's.
int RemoveStale(const std::string& folder, const std::string* stem) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return 0;
    int removed = 0;
    while (const dirent* e = ::readdir(dir)) {
        const std::string_view name = e->d_name;
        const std::optional<TempWriter> w = WriterOf(name);
        if (!w || (stem && w->stem != *stem) || !WriterGone(*w))
            continue;
        const std::string path = folder + '/' + std::string(name);
        struct stat st {};
        // Only a plain file: nothing is followed, no folder is touched.
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(path.c_str()) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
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

    // Those left by earlier saves of this file whose writers are gone.
    const std::string folder = FolderOf(target_);
    const std::string stem = StemOf(base);
    RemoveStale(folder, &stem);

    // Hidden, beside the target (a rename never crosses file systems), short enough for any
    // name the target may have, and naming its writer.
    const WriterIdentity& self = Self();
    const std::string writer = self.host.empty()
                                   ? std::string()
                                   : "." + std::to_string(::getpid()) + "." + self.host + "-" + self.space;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = folder + "/" + stem + "." + RandomSuffix() + writer;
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

int RemoveStaleTemporaryFiles(const std::string& folder) {
    return RemoveStale(folder, nullptr);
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
