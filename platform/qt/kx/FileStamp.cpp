/*
 * Builds stamps either from bytes in memory (OfBytes) or by streaming a file through SHA-256 (Of).
 * Both fill the same state, size and hash, so a stamp of bytes just saved equals one read back
 * from disk.
 */
#include "kx/FileStamp.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

namespace kx {

namespace {

constexpr auto kHash = QCryptographicHash::Sha256;

} // namespace

FileStamp FileStamp::OfBytes(QByteArrayView bytes) {
    FileStamp s;
    s.state_ = State::Present;
    s.size_ = bytes.size();
    s.hash_ = QCryptographicHash::hash(bytes, kHash);
    return s;
}

FileStamp FileStamp::Of(const QString& path) {
    FileStamp s;
    const QFileInfo info(path);
    // A broken symbolic link is not Missing: exists() follows the link, isSymLink() does not, so
    // it falls through to Unreadable.
    if (!info.exists() && !info.isSymLink())
        return s;
    // Unreadable until the last block is read, so every early return gives an unreadable stamp.
    s.state_ = State::Unreadable;
    QFile file(path);
    if (info.isDir() || !file.open(QIODevice::ReadOnly))
        return s;
    QCryptographicHash hash(kHash);
    // Streamed in blocks: what counts is the bytes, not their size in memory.
    char block[64 * 1024];
    std::int64_t size = 0;
    for (;;) {
        const qint64 n = file.read(block, sizeof block);
        if (n < 0)
            return s;
        if (n == 0)
            break;
        hash.addData(QByteArrayView(block, n));
        size += n;
    }
    s.state_ = State::Present;
    s.size_ = size;
    s.hash_ = hash.result();
    return s;
}

bool operator==(const FileStamp& a, const FileStamp& b) {
    // Two Missing stamps are equal, since both keep size 0 and an empty hash.
    if (a.state_ == FileStamp::State::Unreadable || b.state_ == FileStamp::State::Unreadable)
        return false;
    return a.state_ == b.state_ && a.size_ == b.size_ && a.hash_ == b.hash_;
}

} // namespace kx
