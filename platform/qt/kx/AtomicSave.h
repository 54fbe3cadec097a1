#pragma once
// The Qt face of the one whole-file save (kxcore's AtomicFile.h) for callers that hold a QString
// path and QByteArray content or write through a QIODevice. Nothing reaches the target before
// the whole content is on disk; a failed save leaves the target as it was, removes its temporary
// file and gives the system's reason for the caller's own message.
#include "kx/AtomicFile.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFileDevice>
#include <QIODevice>
#include <QString>

#include <optional>

namespace kx {

// nullopt when the file was saved; else the reason.
std::optional<QString> SaveWholeFile(const QString& path, QByteArrayView bytes,
                                     NewFileMode mode = NewFileMode::Shared);

// QString paths in the file system's encoding, and the user's reason for an errno (ErrnoReason).
std::string NativePath(const QString& path);
QString ErrnoReasonString(int error);
// The reason for a QFile (or other file device) call that has just failed: `error` is errno as
// its system call left it, read before anything else runs. A folder opened as a file is EISDIR
// whatever errno says (Qt refuses it by itself); without an errno, a file that is not there is
// ENOENT, anything else EIO.
QString FileErrorReason(const QFileDevice& file, int error);

// A write-only device for writers that stream. open(WriteOnly) creates the temporary file;
// commit() puts everything on disk and replaces the target. After a failed write every later
// write and commit() fail too, with errorString() the reason. Destroyed without a commit, the
// device removes its temporary file.
class AtomicSaveFile : public QIODevice {
public:
    explicit AtomicSaveFile(const QString& path, NewFileMode mode = NewFileMode::Shared);
    ~AtomicSaveFile() override;

    bool open(OpenMode mode) override;
    bool isSequential() const override { return true; }
    // Everything written is on disk with its final mode; the target is still the old file.
    bool prepare();
    // prepare() when not done, then the rename over the target.
    bool commit();
    // Drops what was written; the target stays as it was.
    void cancelWriting();

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 len) override;

private:
    bool Flush(std::string_view more = {});
    bool Failed();

    AtomicFile file_;
    QByteArray pending_; // small writes collected into one system call
};

} // namespace kx
