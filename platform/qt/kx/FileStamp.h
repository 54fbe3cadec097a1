#pragma once
// What a file held when this program read it, so that a later save can tell whether another
// program (a second copy on a shared root) has changed it since: whether it existed, its size and
// a SHA-256 of its bytes. Stamps compare by content: a file saved again with the same bytes is
// unchanged, one whose bytes could not be read is changed to every stamp, its own included.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>

namespace kx {

class FileStamp {
public:
    // A file that does not exist.
    FileStamp() = default;
    // A file holding exactly these bytes.
    static FileStamp OfBytes(QByteArrayView bytes);
    // The file at path as it is now, read whole (streamed, nothing kept) and hashed. A missing
    // path is Missing; a folder or a file that cannot be read is unreadable.
    static FileStamp Of(const QString& path);

    bool Exists() const { return state_ != State::Missing; }
    bool Readable() const { return state_ != State::Unreadable; }
    std::int64_t Size() const { return size_; }

    friend bool operator==(const FileStamp& a, const FileStamp& b);

private:
    enum class State : std::uint8_t { Missing, Present, Unreadable };
    State state_ = State::Missing;
    std::int64_t size_ = 0;
    QByteArray hash_;
};

} // namespace kx
