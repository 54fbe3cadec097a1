/*
 * Adapts the errno-based AtomicFile to Qt. SaveWholeFile hands a whole buffer to
 * SaveFileAtomically and turns a nonzero errno into a reason string, while AtomicSaveFile lets
 * writers stream through QIODevice. Writes to the device collect in pending_ and reach file_ in
 * one Write call when 64 KiB would be reached, or on prepare(). The order is open, writes, then
 * commit() (with or without prepare() first); commit() and cancelWriting() both close the device,
 * so a later commit fails with EBADF.
 */
#include "kx/AtomicSave.h"

#include "kx/FailureReason.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace kx {

namespace {
constexpr qsizetype kPendingBytes = 64 * 1024;
}

std::string NativePath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

QString ErrnoReasonString(int error) {
    return QString::fromStdString(ErrnoReason(error));
}

QString FileErrorReason(const QFileDevice& file, int error) {
    const QFileInfo info(file.fileName());
    // A folder wins over whatever errno says; an errno of 0 becomes EIO when the file is there and
    // ENOENT when it is not.
    if (info.isDir())
        error = EISDIR;
    else if (error == 0)
        error = info.exists() ? EIO : ENOENT;
    return ErrnoReasonString(error);
}

std::optional<QString> SaveWholeFile(const QString& path, QByteArrayView bytes, NewFileMode mode) {
    const int error = SaveFileAtomically(
        NativePath(path), std::string_view(bytes.data(), static_cast<std::size_t>(bytes.size())), mode);
    if (error == 0)
        return std::nullopt;
    return ErrnoReasonString(error);
}

AtomicSaveFile::AtomicSaveFile(const QString& path, NewFileMode mode)
    : file_(NativePath(path), mode) {}

AtomicSaveFile::~AtomicSaveFile() = default;

// Returns false so that callers can write ok || Failed().
bool AtomicSaveFile::Failed() {
    setErrorString(ErrnoReasonString(file_.Error()));
    return false;
}

bool AtomicSaveFile::open(OpenMode mode) {
    if ((mode & ReadOnly) || !(mode & WriteOnly) || isOpen()) {
        setErrorString(ErrnoReasonString(EINVAL));
        return false;
    }
    if (!file_.Open())
        return Failed();
    // Unbuffered makes QIODevice pass each write straight to writeData, so pending_ is the only
    // buffer.
    return QIODevice::open(mode | Unbuffered);
}

bool AtomicSaveFile::Flush(std::string_view more) {
    const std::string_view pieces[] = {
        std::string_view(pending_.constData(), static_cast<std::size_t>(pending_.size())), more};
    const bool ok = file_.Write(pieces);
    // Cleared even on failure; file_ keeps its error, and that makes every later write fail.
    pending_.clear();
    return ok || Failed();
}

qint64 AtomicSaveFile::writeData(const char* data, qint64 len) {
    if (file_.Error() != 0) {
        Failed();
        return -1;
    }
    // E.g. with 60000 bytes pending, a 5536-byte write reaches 65536 and both are flushed
    // together; a 1000-byte write on an empty buffer is only kept.
    if (pending_.size() + len < kPendingBytes) {
        pending_.append(data, static_cast<qsizetype>(len));
        return len;
    }
    return Flush(std::string_view(data, static_cast<std::size_t>(len))) ? len : -1;
}

bool AtomicSaveFile::prepare() {
    if (!isOpen()) {
        setErrorString(ErrnoReasonString(EBADF));
        return false;
    }
    if (!pending_.isEmpty() && !Flush())
        return false;
    return file_.Prepare() || Failed();
}

bool AtomicSaveFile::commit() {
    const bool ok = prepare() && (file_.Commit() || Failed());
    // Closed after a failure too, so the device cannot be committed twice.
    if (isOpen())
        QIODevice::close();
    return ok;
}

void AtomicSaveFile::cancelWriting() {
    pending_.clear();
    file_.Discard();
    if (isOpen())
        QIODevice::close();
}

} // namespace kx
