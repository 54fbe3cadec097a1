#pragma once
// The one whole-file save of the system. The content goes to a new temporary file beside the
// target; only when every byte is written and on disk does one rename make it the target. Until
// then, and after any failure, the target is exactly as it was and no temporary file is left.
// Errors are errno values; Reason() words them for the user (kx/FailureReason.h).
//
// A temporary file is hidden and named after the target and its writer:
// ".<target's name>.<6 random characters>.<pid>.<host>-<space>" (12 hexadecimal digits each for
// the machine and for the boot and process-id namespace it ran in). A writer killed before it
// could remove its file leaves it behind; the next save of that target, and RemoveStaleTemporaryFiles
// at a program's start, remove those whose writer is gone: a process of this machine that no longer
// runs, or one from before the machine last started. Another running program's file, another
// machine's (a shared folder) and any file whose name tells no writer are never touched.
#include <span>
#include <string>
#include <string_view>

namespace kx {

// The mode a file gets when the save creates it. A file that exists keeps its own mode.
enum class NewFileMode {
    Shared,  // 0666 less the umask, as any new file of the user
    Private, // 0600 whatever the umask: the program's own files (settings, library, templates)
};

// What a symbolic link at the path means.
enum class LinkRule {
    Follow,  // the file it leads to is replaced, as every editor does
    Replace, // the link itself is replaced by the new file: nothing is written through it
};

class AtomicFile {
public:
    explicit AtomicFile(std::string path, NewFileMode mode = NewFileMode::Shared,
                        LinkRule links = LinkRule::Follow);
    // A file not committed is removed.
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the temporary file (mode 0600, close-on-exec), after removing the stale ones of
    // earlier saves of the target. Refuses an existing target that is not a regular file or that
    // the user may not write (EISDIR, EINVAL, EACCES).
    bool Open();
    // Appends the pieces in one gather write, retried after signals and short writes. After a
    // failure every further call fails with the first error.
    bool Write(std::span<const std::string_view> pieces);
    bool Write(std::string_view bytes);
    // Puts the content on disk and gives the file its final mode; the target is still the old
    // one. Lets a caller make another change (a database commit) before Commit.
    bool Prepare();
    // Prepare when not done, then the rename over the target and the folder's sync.
    bool Commit();
    // Removes the temporary file; the target stays as it was.
    void Discard();

    int Error() const { return error_; } // errno of the first failure; 0 while none
    std::string Reason() const;          // its reason for the user (ErrnoReason)
    const std::string& Target() const { return target_; }

private:
    bool Fail(int error);

    std::string target_;
    std::string temp_;
    NewFileMode mode_;
    unsigned finalMode_ = 0600;
    int fd_ = -1;
    int error_ = 0;
    bool prepared_ = false;
    bool committed_ = false;
};

// The whole file in one call. Answers 0 when it was saved, else the errno of the failure.
int SaveFileAtomically(const std::string& path, std::span<const std::string_view> pieces,
                       NewFileMode mode = NewFileMode::Shared);
int SaveFileAtomically(const std::string& path, std::string_view bytes,
                       NewFileMode mode = NewFileMode::Shared);

// Removes the temporary files of saves in folder whose writers are gone (see above). Answers how
// many were removed; a folder that cannot be read is left as it is.
int RemoveStaleTemporaryFiles(const std::string& folder);

// strerror in the user's language, thread-safe.
std::string SystemErrorText(int error);

// A write over the file-size limit then fails with EFBIG (and takes the failure path above)
// instead of killing the process with SIGXFSZ. Called at the start of every program that writes.
void IgnoreFileSizeSignal();

} // namespace kx
