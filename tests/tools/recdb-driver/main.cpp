// recdb-driver: a command-line front to the print-record database for acceptance scripts.
//
//   recdb-driver --root DIR [--now "yyyy-mm-dd hh:mm:ss"] [--kill-at N]
//                create|alter ID ITEMS | drop ID | append ID RECORDS | check
//
// ITEMS is a .tpl file or a UTF-8 .json list of items such as
//   [{"kind":3,"name":"A","save":1,"onlyDigit":1,"decimal":2}]
// RECORDS is a .json list of records, each a list of {"kind":..,"name":..,"value":..}; any
// other file is read as "kind TAB name TAB value TAB extra" lines in code page 936 (\\, \t,
// \r and \n escaped), records separated by an empty line.
// check opens the database as the program's start does (every page checked, a trial write).
// Exit 0 on success; 1 with the message on stderr (UTF-8) on an error. --kill-at N raises
// SIGKILL before the N-th statement of the operation.
#include "kx/AtomicFile.h"
#include "kx/Clock.h"
#include "kx/QtBytes.h"
#include "untKxTemplate.h"
#include "untUtility.h"
#include "untUtilityDb.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

// Throws rather than exiting, so main's catch prints the message, returns 1 and still reaches
// CloseDataConnection.
[[noreturn]] void Fail(const QString& message) {
    throw std::runtime_error(message.toStdString());
}

// The whole file comes back as raw bytes with no text decoding; a file that cannot be opened
// aborts the operation through Fail.
QByteArray ReadFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        Fail(QStringLiteral("打开文件失败：%1").arg(path));
    return f.readAll();
}

QJsonArray ReadJsonList(const QString& path) {
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(ReadFile(path), &err);
    // Both a parse error and a valid document whose top level is not a list are rejected; for an
    // empty file the parser itself reports an error.
    if (err.error != QJsonParseError::NoError || !doc.isArray())
        Fail(QStringLiteral("%1: not a JSON list (%2)").arg(path, err.errorString()));
    return doc.array();
}

// A character with no code page 936 form aborts the whole operation instead of being stored as a
// substitute.
QByteArray Cp936(const QString& text) {
    auto bytes = kx::ToCp936(text);
    if (!bytes)
        Fail(QStringLiteral("text has no code page 936 form: %1").arg(text));
    return *bytes;
}

// Each JSON entry becomes one item appended to tpl.ItemList in list order, so item order in the
// template follows the file.
void BuildItems(const QJsonArray& list, TKxTemplate& tpl) {
    for (const QJsonValue& entry : list) {
        const QJsonObject o = entry.toObject();
        // A missing or non-numeric "kind" reads as -1, so it fails the range check below instead
        // of picking kind 0.
        const int kind = o.value(QStringLiteral("kind")).toInt(-1);
        if (kind < 0 || kind >= kKxItemKindCount)
            Fail(QStringLiteral("bad item kind %1").arg(kind));
        std::unique_ptr<TKxItem> item = CreateItem(static_cast<TKxItemKind>(kind));
        const QByteArray name = Cp936(o.value(QStringLiteral("name")).toString());
        // "save" is applied only when the key is present, because toInt on a missing key gives 0
        // and would overwrite the item's own SaveToPrtRec.
        const bool hasSave = o.contains(QStringLiteral("save"));
        const auto save = static_cast<std::uint8_t>(o.value(QStringLiteral("save")).toInt());
        auto set = [&](auto& it) {
            it.Name = name;
            if (hasSave)
                it.SaveToPrtRec = save;
        };
        // VisitItem dispatches on the concrete item type; only types meeting KxRecordedItem
        // receive the name and save flag, and any other kind is appended unnamed.
        VisitItem(*item, [&](auto& it) {
            if constexpr (KxRecordedItem<decltype(it)>)
                set(it);
        });
        // Only edit items take "onlyDigit" and "decimal"; an absent key reads as 0 for both.
        if (auto* edit = dynamic_cast<TKxEdit*>(item.get())) {
            edit->OnlyDigit = static_cast<std::uint8_t>(o.value(QStringLiteral("onlyDigit")).toInt());
            edit->Decimal = o.value(QStringLiteral("decimal")).toInt();
        }
        tpl.ItemList.push_back(std::move(item));
    }
}

QByteArray Unescape(const QByteArray& field) {
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field[i];
        // A backslash in the last position has no following byte, so it is copied as it stands.
        if (c != '\\' || i + 1 == field.size()) {
            out += c;
            continue;
        }
        const char n = field[++i];
        switch (n) {
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        case 'n':
            out += '\n';
            break;
        case '\\':
            out += '\\';
            break;
        default:
            out += '\\';
            out += n;
            break;
        }
    }
    return out;
}

std::vector<TKxPrintRecord> ReadRecords(const QString& path) {
    std::vector<TKxPrintRecord> records;
    // The format is chosen only by a case-insensitive ".json" suffix; every other name is read as
    // the tab-separated dump.
    if (path.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive)) {
        for (const QJsonValue& rec : ReadJsonList(path)) {
            TKxPrintRecord record;
            for (const QJsonValue& entry : rec.toArray()) {
                const QJsonObject o = entry.toObject();
                TKxItemValue v;
                // Missing keys read as 0 or an empty text, so "extra" is optional; the kind is cut
                // to its low 8 bits.
                v.ItemKind = static_cast<std::uint8_t>(o.value(QStringLiteral("kind")).toInt());
                v.Name = Cp936(o.value(QStringLiteral("name")).toString());
                v.Value = Cp936(o.value(QStringLiteral("value")).toString());
                v.Extra = Cp936(o.value(QStringLiteral("extra")).toString());
                record.push_back(std::move(v));
            }
            records.push_back(std::move(record));
        }
        return records;
    }
    // The fill-in dump: one value per line, an empty line between records.
    TKxPrintRecord record;
    // Splitting on LF and then dropping a trailing CR accepts both LF and CRLF files. Fields are
    // split on TAB before unescaping, so a TAB inside a value has to be written escaped.
    for (QByteArray line : ReadFile(path).split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        // An empty line closes the current record; a leading empty line or several in a row add no
        // empty record.
        if (line.isEmpty()) {
            if (!record.empty())
                records.push_back(std::move(record));
            record.clear();
            continue;
        }
        const QList<QByteArray> fields = line.split('\t');
        bool ok = false;
        TKxItemValue v;
        // fields[0] always exists because split returns at least one piece; the kind must be an
        // unsigned decimal and at least three fields must be present, and fields after the fourth
        // are ignored.
        v.ItemKind = static_cast<std::uint8_t>(fields[0].toUInt(&ok));
        if (!ok || fields.size() < 3)
            Fail(QStringLiteral("%1: bad line: %2").arg(path, kx::FromCp936(line)));
        v.Name = Unescape(fields[1]);
        v.Value = Unescape(fields[2]);
        if (fields.size() > 3)
            v.Extra = Unescape(fields[3]);
        record.push_back(std::move(v));
    }
    // The last record needs no empty line after it.
    if (!record.empty())
        records.push_back(std::move(record));
    return records;
}

std::optional<double> ParseNow(const QString& text) {
    // The pattern checks only the shape, four-digit year then two digits for each other part with
    // single separators; whether the numbers make a real date and time is left to EncodeDateTime.
    static const QRegularExpression re(
        QStringLiteral("\\A(\\d{4})-(\\d{2})-(\\d{2}) (\\d{2}):(\\d{2}):(\\d{2})\\z"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    return kx::EncodeDateTime(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(),
                              m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
}

int Usage() {
    std::fputs("usage: recdb-driver --root DIR [--now \"yyyy-mm-dd hh:mm:ss\"] [--kill-at N]\n"
               "                    create|alter ID ITEMS | drop ID | append ID RECORDS | check\n",
               stderr);
    return 2;
}

// Options may come before or between the positional words; every other word is collected in order
// into rest. An option given as the last word, with no value after it, is a usage error.
int Run(const QStringList& args) {
    QString root;
    std::optional<kx::FixedClock> clock;
    int killAt = 0;
    QStringList rest;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if ((a == QLatin1String("--root") || a == QLatin1String("--now") ||
             a == QLatin1String("--kill-at")) &&
            i + 1 >= args.size())
            return Usage();
        if (a == QLatin1String("--root")) {
            root = args[++i];
        } else if (a == QLatin1String("--now")) {
            // A malformed --now throws and exits with 1, unlike a bad --kill-at, which prints
            // usage and exits with 2. The fixed time is held in clock until Run returns.
            const auto now = ParseNow(args[++i]);
            if (!now)
                Fail(QStringLiteral("bad --now: %1").arg(args[i]));
            clock.emplace(*now);
        } else if (a == QLatin1String("--kill-at")) {
            bool ok = false;
            // --kill-at must be an integer of at least 1; 0 means no hook.
            killAt = args[++i].toInt(&ok);
            if (!ok || killAt < 1)
                return Usage();
        } else {
            rest << a;
        }
    }
    // check is the only command that takes no ID, so any other command needs at least two words;
    // rest is non-empty here, so rest[0] is valid.
    if (root.isEmpty() || rest.isEmpty() || (rest.size() < 2 && rest[0] != QLatin1String("check")))
        return Usage();
    SetAppRoot(root);
    SetDataDir();
    // The hook is installed after the data directory is set and before any statement runs. SIGKILL
    // cannot be caught, so the process ends with no cleanup and CloseDataConnection never runs,
    // leaving whatever state the interrupted operation left behind.
    if (killAt > 0)
        SetStatementHook([killAt](int ordinal, const QString&) {
            if (ordinal == killAt)
                std::raise(SIGKILL);
        });

    const QString& command = rest[0];
    // A "check" followed by extra words falls through to the ID branches, matches none of them and
    // gets the usage text.
    if (command == QLatin1String("check") && rest.size() == 1) {
        DataConnection();
        CheckDatabaseWritable();
        return 0;
    }
    const QString& id = rest[1];
    if ((command == QLatin1String("create") || command == QLatin1String("alter")) && rest.size() == 3) {
        const QString& items = rest[2];
        TKxTemplate tpl;
        // Only a .json list is turned into an in-memory template; for any other file only the path
        // is passed, with a null template.
        const bool json = items.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive);
        if (json)
            BuildItems(ReadJsonList(items), tpl);
        if (command == QLatin1String("create"))
            CreatePrintRecordTable(items, id, json ? &tpl : nullptr);
        else
            AlterPrintRecordTable(items, id, json ? &tpl : nullptr);
    } else if (command == QLatin1String("drop") && rest.size() == 2) {
        DropPrintRecordTable(id);
    } else if (command == QLatin1String("append") && rest.size() == 3) {
        AppendPrintRecords(id, ReadRecords(rest[2]));
    } else {
        return Usage();
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    kx::IgnoreFileSizeSignal();       // a write over the size limit fails and says so
    QCoreApplication app(argc, argv); // the SQL driver plugin needs it
    int rc = 1;
    try {
        rc = Run(QCoreApplication::arguments());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        rc = 1;
    }
    // Runs after success and after any caught exception, but not after a --kill-at kill.
    CloseDataConnection();
    return rc;
}
