#include "kx/KxIniFile.h"

#include "kx/AtomicSave.h"
#include "kx/Cp936.h"
#include "kx/Cp936Case.h"
#include "kx/FileLock.h"
#include "kx/QtBytes.h"

#include <QFile>
#include <QFileInfo>
#include <QList>

#include <cerrno>
#include <limits>
#include <optional>
#include <string>
#include <unordered_set>

namespace kx {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

QByteArrayView TrimBlanks(QByteArrayView s) {
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.sliced(b, e - b);
}

// Reading takes one pair of matching quotes off a (trimmed) value, as Windows does.
bool InQuotes(QByteArrayView v) {
    return v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front();
}

// The value as written to the file: in double quotes when it would otherwise read back as
// something else (blanks trimmed at an end, or a pair of quotes taken off).
QByteArray StoredValue(QByteArrayView v) {
    if ((!v.isEmpty() && (IsBlank(v.front()) || IsBlank(v.back()))) || InQuotes(v))
        return '"' + v.toByteArray() + '"';
    return v.toByteArray();
}

bool SameName(QByteArrayView a, QByteArrayView b) {
    return Cp936EqualsNoCase(View(a), View(b));
}

// What one line of the file is.
struct LineInfo {
    enum Kind { Other, Section, Key } kind = Other;
    QByteArrayView name;      // section name or key, trimmed
    QByteArrayView value;     // key lines: the value, trimmed and unquoted
    qsizetype valueStart = 0; // key lines: offset just after the "="
};

LineInfo Classify(QByteArrayView line) {
    LineInfo info;
    qsizetype first = 0;
    while (first < line.size() && IsBlank(line[first]))
        ++first;
    if (first == line.size())
        return info;
    if (line[first] == '[') {
        const qsizetype close = line.lastIndexOf(']');
        if (close > first) {
            info.kind = LineInfo::Section;
            info.name = TrimBlanks(line.sliced(first + 1, close - first - 1));
            return info;
        }
    }
    if (line[first] == ';')
        return info;
    const qsizetype eq = line.indexOf('=');
    if (eq < 0)
        return info;
    info.kind = LineInfo::Key;
    info.name = TrimBlanks(line.first(eq));
    QByteArrayView v = TrimBlanks(line.sliced(eq + 1));
    if (InQuotes(v))
        v = v.sliced(1, v.size() - 2);
    info.value = v;
    info.valueStart = eq + 1;
    return info;
}

// Lines of the file: each ends at LF, a CR just before it is dropped.
QList<QByteArrayView> SplitFileLines(QByteArrayView data) {
    QList<QByteArrayView> lines;
    qsizetype start = 0;
    while (start < data.size()) {
        qsizetype lf = data.indexOf('\n', start);
        const bool last = lf < 0;
        if (last)
            lf = data.size();
        qsizetype end = lf;
        if (end > start && data[end - 1] == '\r')
            --end;
        lines.append(data.sliced(start, end - start));
        start = lf + 1;
    }
    return lines;
}

enum class Load { Missing, Ok, Failed };

// Reads the whole file, never more than the size limit. Read in pieces: every setting read
// loads the file, and a buffer of the limit's size for a file of a few lines costs more than
// the rest of the read. A failure may say why.
Load LoadFile(const QString& path, QByteArray& data, QString* reason = nullptr) {
    QFile f(path);
    if (!f.exists())
        return Load::Missing;
    errno = 0;
    if (!f.open(QIODevice::ReadOnly)) {
        const int error = errno;
        // Gone since, or a link to a file not made yet: a new file.
        if (error == ENOENT && !QFileInfo(path).isDir())
            return Load::Missing;
        if (reason)
            *reason = FileErrorReason(f, error);
        return Load::Failed;
    }
    data.clear();
    char piece[16384];
    qint64 n = 0;
    errno = 0;
    while (data.size() <= KxIniFile::kMaxFileSize && (n = f.read(piece, sizeof piece)) > 0)
        data.append(piece, n);
    if (n < 0 || data.size() > KxIniFile::kMaxFileSize) {
        if (reason)
            *reason = n < 0 ? FileErrorReason(f, errno) : QStringLiteral("文件超过 4 MiB");
        return Load::Failed;
    }
    return Load::Ok;
}

// Position of the first matching key line within the first matching section, if any.
struct Found {
    qsizetype sectionLine = -1;
    qsizetype keyLine = -1;
    qsizetype lastKeyLine = -1; // last key line of the section (for inserting)
};

// Calls key(line index, info) for each key line of the first section matching `section`;
// returns the index of that section's header, or -1.
template <class KeyLine>
qsizetype WalkSection(const QList<QByteArrayView>& lines, QByteArrayView section, KeyLine key) {
    qsizetype header = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const LineInfo info = Classify(lines[i]);
        if (info.kind == LineInfo::Section) {
            if (header >= 0)
                break; // only the first matching section counts
            if (SameName(info.name, section))
                header = i;
        } else if (header >= 0 && info.kind == LineInfo::Key) {
            key(i, info);
        }
    }
    return header;
}

Found Find(const QList<QByteArrayView>& lines, QByteArrayView section, QByteArrayView key) {
    Found f;
    f.sectionLine = WalkSection(lines, section, [&](qsizetype i, const LineInfo& info) {
        f.lastKeyLine = i;
        if (f.keyLine < 0 && SameName(info.name, key))
            f.keyLine = i;
    });
    return f;
}

std::optional<int> ParseInt32(QByteArrayView text) {
    const QByteArrayView t = TrimBlanks(text);
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        negative = t[i] == '-';
        ++i;
    }
    if (i == t.size())
        return std::nullopt;
    long long v = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9')
            return std::nullopt;
        v = v * 10 + (t[i] - '0');
        if (v > static_cast<long long>(std::numeric_limits<int>::max()) + 1)
            return std::nullopt;
    }
    if (negative)
        v = -v;
    if (v > std::numeric_limits<int>::max() || v < std::numeric_limits<int>::min())
        return std::nullopt;
    return static_cast<int>(v);
}

std::string Utf8(QByteArrayView cp936) {
    return Cp936ToUtf8(View(cp936));
}

[[noreturn]] void RefuseName(QByteArrayView name) {
    throw KxIniError("设置项名称不正确：" + Utf8(name));
}

void CheckNames(QByteArrayView section, QByteArrayView key, QByteArrayView value) {
    auto hasBreak = [](QByteArrayView s) { return s.contains('\r') || s.contains('\n'); };
    if (section.isEmpty() || hasBreak(section))
        RefuseName(section);
    if (key.isEmpty() || hasBreak(key) || key.contains('=') || key.front() == '[' || key.front() == ';')
        RefuseName(key);
    if (hasBreak(value))
        RefuseName(key);
}

// Another writer may hold the file for a moment: it reads, changes one key and saves.
constexpr int kLockTimeoutMs = 5000;

[[noreturn]] void CannotWrite(const QString& path, const QString& reason) {
    throw KxIniError(
        (QStringLiteral("无法写入设置文件：") + path + QStringLiteral("\r\n") + reason).toStdString());
}

} // namespace

KxIniFile::KxIniFile(QString path)
    : path_(std::move(path)) {}

namespace {

// The value of the key, or nothing when the file, the section or the key is missing.
std::optional<QByteArray> Lookup(const QString& path, QByteArrayView section, QByteArrayView key) {
    const QByteArrayView s = TrimBlanks(section);
    const QByteArrayView k = TrimBlanks(key);
    if (s.isEmpty() || k.isEmpty())
        return std::nullopt;
    QByteArray data;
    if (LoadFile(path, data) != Load::Ok)
        return std::nullopt;
    const QList<QByteArrayView> lines = SplitFileLines(data);
    const Found f = Find(lines, s, k);
    if (f.keyLine < 0)
        return std::nullopt;
    return Classify(lines[f.keyLine]).value.toByteArray();
}

// Names in file order, each once: a later spelling of a name equal without case is dropped.
class NameList {
public:
    void Add(QByteArrayView name) {
        if (!name.isEmpty() && seen_.insert(Cp936AsciiUpper(View(name))).second)
            names_.append(name.toByteArray());
    }
    QList<QByteArray> Take() { return std::move(names_); }

private:
    QList<QByteArray> names_;
    std::unordered_set<std::string> seen_;
};

} // namespace

QList<QByteArray> KxIniFile::ReadSectionNames() const {
    NameList names;
    QByteArray data;
    if (LoadFile(path_, data) == Load::Ok)
        for (const QByteArrayView line : SplitFileLines(data)) {
            const LineInfo info = Classify(line);
            if (info.kind == LineInfo::Section)
                names.Add(info.name);
        }
    return names.Take();
}

QList<QByteArray> KxIniFile::ReadKeyNames(QByteArrayView section) const {
    NameList names;
    const QByteArrayView s = TrimBlanks(section);
    QByteArray data;
    if (!s.isEmpty() && LoadFile(path_, data) == Load::Ok)
        WalkSection(SplitFileLines(data), s, [&](qsizetype, const LineInfo& info) { names.Add(info.name); });
    return names.Take();
}

QByteArray KxIniFile::ReadString(QByteArrayView section, QByteArrayView key, const QByteArray& def) const {
    return Lookup(path_, section, key).value_or(def);
}

int KxIniFile::ReadInteger(QByteArrayView section, QByteArrayView key, int def) const {
    const std::optional<QByteArray> text = Lookup(path_, section, key);
    if (!text)
        return def;
    return ParseInt32(*text).value_or(def);
}

bool KxIniFile::ReadBool(QByteArrayView section, QByteArrayView key, bool def) const {
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

namespace {

// The file's content with one key set: only the value part of an existing key changes (the key
// keeps its spelling), a new key goes after the last key of its section, a new section at the end.
// Every line ends CR LF.
QByteArray WithValue(const QByteArray& data, QByteArrayView s, QByteArrayView k, QByteArrayView value) {
    const QList<QByteArrayView> lines = SplitFileLines(data);
    const Found f = Find(lines, s, k);
    const QByteArray stored = StoredValue(value);
    const QByteArray keyLine = k.toByteArray() + '=' + stored;
    QByteArray out;
    out.reserve(data.size() + keyLine.size() + s.size() + 8);
    auto put = [&out](QByteArrayView line) {
        out.append(line);
        out.append("\r\n");
    };
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i == f.keyLine) {
            put(lines[i].first(Classify(lines[i]).valueStart).toByteArray() + stored);
            continue;
        }
        put(lines[i]);
        if (f.keyLine < 0 && f.sectionLine >= 0 && i == (f.lastKeyLine >= 0 ? f.lastKeyLine : f.sectionLine))
            put(keyLine);
    }
    if (f.sectionLine < 0) {
        put('[' + s.toByteArray() + ']');
        put(keyLine);
    }
    return out;
}

} // namespace

void KxIniFile::WriteString(QByteArrayView section, QByteArrayView key, QByteArrayView value) {
    WriteValues({{section.toByteArray(), key.toByteArray(), value.toByteArray()}});
}

void KxIniFile::WriteValues(const QList<KxIniValue>& values) {
    for (const KxIniValue& v : values)
        CheckNames(TrimBlanks(v.section), TrimBlanks(v.key), v.value);

    // Read, change and save under the lock, so that no other writer's key is lost.
    const FileLock lock(NativePath(path_), kLockTimeoutMs);
    if (!lock.Held())
        CannotWrite(path_, lock.Error() == ETIMEDOUT ? QStringLiteral("另一个程序正在写入该文件")
                                                     : ErrnoReasonString(lock.Error()));
    QByteArray data;
    QString reason;
    if (LoadFile(path_, data, &reason) == Load::Failed)
        CannotWrite(path_, reason);
    for (const KxIniValue& v : values)
        data = WithValue(data, TrimBlanks(v.section), TrimBlanks(v.key), v.value);

    if (const std::optional<QString> failure = SaveWholeFile(path_, data, NewFileMode::Private))
        CannotWrite(path_, *failure);
}

void KxIniFile::WriteInteger(QByteArrayView section, QByteArrayView key, int value) {
    WriteString(section, key, QByteArray::number(value));
}

void KxIniFile::WriteBool(QByteArrayView section, QByteArrayView key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

} // namespace kx
