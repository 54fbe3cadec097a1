// The settings fuzz target's round. libFuzzer runs it through fuzz_settings_main.cpp
// (scripts/fuzz-template.sh); the test build replays the seeds and the findings through it.
#include "fuzz_settings.h"

#include "kx/KxIniFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <vector>

namespace {

// Pairs checked per input: each in-place write reads every pair again.
constexpr std::size_t kMaxPairs = 16;

struct Pair {
    QByteArray section, key, value;
};

bool Put(const QString& path, QByteArrayView bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           f.write(bytes.data(), bytes.size()) == bytes.size();
}

// Every pair a read can reach, in file order.
std::vector<Pair> ReadPairs(const kx::KxIniFile& ini, std::string& problem) {
    std::vector<Pair> pairs;
    for (const QByteArray& section : ini.ReadSectionNames())
        for (const QByteArray& key : ini.ReadKeyNames(section)) {
            // No value holds a line break, so "\n" cannot be one.
            const QByteArray value = ini.ReadString(section, key, "\n");
            if (value == "\n")
                problem = "a listed key does not read: [" + section.toStdString() + "] " + key.toStdString();
            (void)ini.ReadInteger(section, key, 0);
            pairs.push_back({section, key, value});
        }
    return pairs;
}

// The writer refuses a name or value with a line break (a lone CR reads as part of a line) and
// a key that would read as a section header; it must take everything else.
bool MayRefuse(const Pair& p) {
    const auto hasBreak = [](const QByteArray& s) { return s.contains('\r') || s.contains('\n'); };
    return hasBreak(p.section) || hasBreak(p.key) || hasBreak(p.value) || p.key.startsWith('[');
}

std::string Describe(const char* what, const Pair& p, const QByteArray& got) {
    return std::string(what) + ": [" + p.section.toStdString() + "] " + p.key.toStdString() + " = \"" +
           p.value.toStdString() + "\" read back as \"" + got.toStdString() + "\"";
}

} // namespace

std::string FuzzSettingsOne(QByteArrayView data) {
    static const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    const QString freshPath = dir.filePath(QStringLiteral("fresh.ini"));
    if (!dir.isValid() || !Put(path, data))
        return "cannot write the scratch file";
    kx::KxIniFile ini(path);
    std::string problem;
    std::vector<Pair> pairs = ReadPairs(ini, problem);
    if (!problem.empty())
        return problem;
    if (pairs.size() > kMaxPairs)
        pairs.resize(kMaxPairs);

    for (const Pair& p : pairs) {
        QFile::remove(freshPath);
        kx::KxIniFile fresh(freshPath);
        try {
            fresh.WriteString(p.section, p.key, p.value);
        } catch (const kx::KxIniError& e) {
            if (!MayRefuse(p))
                return std::string("a value was refused: ") + e.what();
            continue;
        }
        const QByteArray got = fresh.ReadString(p.section, p.key, "\n");
        if (got != p.value)
            return Describe("fresh file", p, got);

        try {
            ini.WriteString(p.section, p.key, p.value);
        } catch (const kx::KxIniError& e) {
            return std::string("a value the fresh file took was refused in place: ") + e.what();
        }
        for (const Pair& q : pairs) {
            const QByteArray now = ini.ReadString(q.section, q.key, "\n");
            if (now != q.value)
                return Describe(&q == &p ? "in place" : "in place, another key", q, now);
        }
    }
    return {};
}
