#pragma once
// A Windows-style INI file: code page 936 bytes, sections and keys compared without regard
// to case, the first match wins, a bad number reads as the default. Nothing is cached:
// each read loads the file, each write takes the file's lock (kx::FileLock), reads, changes
// and atomically replaces it (kx::AtomicFile), so two objects or two programs on one file
// always see each other's writes and lose none. A new file is made with mode 0600: it holds
// the program's own settings.
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <stdexcept>
#include <utility>

namespace kx {

// A refused or failed write. what() is UTF-8.
class KxIniError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One value for KxIniFile::WriteValues.
struct KxIniValue {
    QByteArray section;
    QByteArray key;
    QByteArray value;

    static KxIniValue Integer(QByteArray section, QByteArray key, int value) {
        return {std::move(section), std::move(key), QByteArray::number(value)};
    }
    static KxIniValue Bool(QByteArray section, QByteArray key, bool value) {
        return {std::move(section), std::move(key), value ? "1" : "0"};
    }
};

class KxIniFile {
public:
    // Files above this size read as defaults and are never rewritten.
    static constexpr qint64 kMaxFileSize = 4 * 1024 * 1024;

    explicit KxIniFile(QString path);
    const QString& FileName() const { return path_; }

    // The default when the file, the section or the key is missing; "" for a key with an empty value.
    QByteArray ReadString(QByteArrayView section, QByteArrayView key, const QByteArray& def) const;
    // Trimmed text of an optional sign and decimal digits within 32 bits; anything else gives def.
    int ReadInteger(QByteArrayView section, QByteArrayView key, int def) const;
    bool ReadBool(QByteArrayView section, QByteArrayView key, bool def) const;
    // The names reads can reach, in file order: each section once (its first spelling), and the
    // keys of the first matching section, each once. Empty for a missing or unreadable file.
    QList<QByteArray> ReadSectionNames() const;
    QList<QByteArray> ReadKeyNames(QByteArrayView section) const;

    // Change the value of the first matching key, or add the key (and its section). Lines end CR LF;
    // every other line is kept as it was. A value that would not read back as it is (a blank or
    // TAB at an end, or one pair of matching quotes around it) is written in double quotes. Raise
    // KxIniError on a bad name or value (file untouched) and when the file cannot be locked, read
    // or replaced (old file kept): "无法写入设置文件：" + path + CR LF + the reason.
    void WriteString(QByteArrayView section, QByteArrayView key, QByteArrayView value);
    void WriteInteger(QByteArrayView section, QByteArrayView key, int value);
    void WriteBool(QByteArrayView section, QByteArrayView key, bool value);
    // Several values in one write (one lock, one read, one save, so one sync of the disk rather
    // than one a value), applied in order as WriteString would. Every name is checked first: all
    // land, or none.
    void WriteValues(const QList<KxIniValue>& values);

private:
    QString path_;
};

} // namespace kx
