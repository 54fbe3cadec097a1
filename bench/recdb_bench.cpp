// recdb_bench: how fast the print-record database appends and searches.
//
//   recdb_bench --dir DIR
//
// Append: one AppendPrintRecords call with 100 000 records into a fresh root DIR/append; the
// same rows are written to DIR/rows.sql (table, BEGIN, one INSERT per row, COMMIT) so that
// recdb_vs_sqlite3.sh can time the sqlite3 shell on them.
// Search: 365 calls of 274 records into DIR/search, the clock at 09:00 of each day of 2008;
// then the record browser's search by print date (QueryPrintRecords) for June 2008 and for
// 2008-06-15, every column of every row fetched, best of 5; the same with the plain SELECT on
// the bare column ("-bare") for comparison.
// Start check: the start's opening of the append's database (100 000 records): the schema read,
// the check of every page (PRAGMA quick_check) and the trial write, from a closed connection to
// an open one, best of 5, with the file in the page cache ("startcheck") and dropped from it first
// ("startcheck-cold", as after a reboot); the file's size in bytes ("startcheck-bytes").
// Output: "name seconds rows" lines, for the script to read.
#include "kx/Clock.h"
#include "kx/DateText.h"
#include "kx/QtBytes.h"
#include "untKxTemplate.h"
#include "untUtility.h"
#include "untUtilityDb.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const QString kId = QStringLiteral("__0123456789ABCDEF0123456789ABCDEF__");

QByteArray Cp(const QString& s) {
    return kx::ToCp936(s).value();
}

template <class T>
void Add(TKxTemplate& tpl, TKxItemKind kind, const char* name, std::uint8_t onlyDigit = 0,
         std::int32_t decimal = 0) {
    auto item = CreateItem(kind);
    auto& it = static_cast<T&>(*item);
    it.Name = Cp(QString::fromUtf8(name));
    it.SaveToPrtRec = 1;
    if constexpr (std::is_same_v<T, TKxEdit>) {
        it.OnlyDigit = onlyDigit;
        it.Decimal = decimal;
    }
    tpl.ItemList.push_back(std::move(item));
}

// Ten item columns: four C, two N, two D, one password, one check.
TKxTemplate BenchTemplate() {
    TKxTemplate tpl;
    Add<TKxEdit>(tpl, ikEdit, "收款人");
    Add<TKxEdit>(tpl, ikEdit, "账号");
    Add<TKxComboBox>(tpl, ikComboBox, "开户行");
    Add<TKxEdit>(tpl, ikEdit, "用途");
    Add<TKxCurrency>(tpl, ikCurrency, "金额");
    Add<TKxEdit>(tpl, ikEdit, "数量", 1, 0);
    Add<TKxDate>(tpl, ikDate, "出票日期");
    Add<TKxDate>(tpl, ikDate, "到期日");
    Add<TKxPassword>(tpl, ikPassword, "密码");
    Add<TKxCheck>(tpl, ikCheck, "加急");
    return tpl;
}

TKxItemValue V(std::uint8_t kind, const char* name, const QByteArray& value) {
    TKxItemValue v;
    v.ItemKind = kind;
    v.Name = Cp(QString::fromUtf8(name));
    v.Value = value;
    return v;
}

// Record i, and the same row as SQL values in column order for the shell's script.
TKxPrintRecord Record(int i, QString* sqlValues) {
    const QByteArray payee = Cp(QStringLiteral("客户%1有限公司").arg(i));
    const QByteArray account = "6222" + QByteArray::number(10000000 + i);
    const QByteArray bank = Cp(QStringLiteral("工商银行北京分行"));
    const QByteArray purpose = i % 3 ? QByteArray("goods") : Cp(QStringLiteral("货款"));
    const QByteArray amount = QByteArray::number(i % 100000) + "." + QByteArray::number(10 + i % 90);
    const QByteArray count = QByteArray::number(i % 500);
    const QByteArray day = "2008-" + QByteArray::number(1 + i % 12) + "-" + QByteArray::number(1 + i % 28);
    const QByteArray due = "2009-01-" + QByteArray::number(10 + i % 20);
    if (sqlValues) {
        auto text = [](const QByteArray& cp) { return "'" + kx::FromCp936(cp).replace("'", "''") + "'"; };
        auto date = [](const QByteArray& d) {
            const QList<QByteArray> p = d.split('-');
            return QStringLiteral("'%1-%2-%3 00:00:00'")
                .arg(QString::fromLatin1(p[0]))
                .arg(p[1].toInt(), 2, 10, QLatin1Char('0'))
                .arg(p[2].toInt(), 2, 10, QLatin1Char('0'));
        };
        *sqlValues = QStringList{text(payee),
                                 text(account),
                                 text(bank),
                                 text(purpose),
                                 QString::fromLatin1(amount),
                                 QString::fromLatin1(count),
                                 date(day),
                                 date(due),
                                 QStringLiteral("'******'"),
                                 i % 2 ? QStringLiteral("'Y'") : QStringLiteral("'N'")}
                         .join(QStringLiteral(", "));
    }
    return {V(ikEdit, "收款人", payee),      V(ikEdit, "账号", account),
            V(ikComboBox, "开户行", bank),   V(ikEdit, "用途", purpose),
            V(ikCurrency, "金额", amount),   V(ikEdit, "数量", count),
            V(ikDate, "出票日期", day),      V(ikDate, "到期日", due),
            V(ikPassword, "密码", "123456"), V(ikCheck, "加急", i % 2 ? "Y" : "N")};
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void UseRoot(const QString& root) {
    CloseDataConnection();
    QDir(root).removeRecursively();
    SetAppRoot(root);
    SetDataDir();
    DataConnection();
}

void Append(const QString& dir) {
    const int n = 100000;
    const TKxTemplate tpl = BenchTemplate();
    UseRoot(dir + QStringLiteral("/append"));
    CreatePrintRecordTable(QString(), kId, &tpl);
    std::vector<TKxPrintRecord> records;
    records.reserve(n);
    QFile sql(dir + QStringLiteral("/rows.sql"));
    if (!sql.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write rows.sql");
    // The same table as CreatePrintRecordTable made, read back from it.
    {
        QSqlQuery q(DataConnection());
        q.exec(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = '%1'").arg(kId));
        q.next();
        sql.write(q.value(0).toString().toUtf8() + ";\nBEGIN;\n");
    }
    TMyFieldList fields;
    LoadTableStructure(kId, fields);
    QStringList columns{QStringLiteral("\"__fld1__\""), QStringLiteral("\"__fld2__\"")};
    for (const TMyField& f : fields)
        columns << QuoteIdent(kx::FromCp936(f.FieldName));
    const QByteArray head = (QStringLiteral("INSERT INTO ") + QuoteIdent(kId) + " (" + columns.join(", ") +
                             ") VALUES ('2008-03-05 09:07:00', 'N', ")
                                .toUtf8();
    for (int i = 0; i < n; ++i) {
        QString values;
        records.push_back(Record(i, &values));
        sql.write(head + values.toUtf8() + ");\n");
    }
    sql.write("COMMIT;\n");
    sql.close();

    kx::FixedClock clock(kx::EncodeDateTime(2008, 3, 5, 9, 7, 41));
    const auto start = std::chrono::steady_clock::now();
    AppendPrintRecords(kId, records);
    const double s = Seconds(start);
    std::printf("append %.6f %d\n", s, n);
}

// Drops the file's pages from the page cache, as after a reboot.
void Evict(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot open the database to evict it");
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

void StartCheck(const QString& dir) {
    const QString file = dir + QStringLiteral("/append/Data/Data.db");
    for (const bool cold : {false, true}) {
        double best = 1e9;
        for (int rep = 0; rep < 5; ++rep) {
            CloseDataConnection();
            if (cold)
                Evict(file);
            const auto start = std::chrono::steady_clock::now();
            DataConnection();
            CheckDatabaseWritable();
            best = std::min(best, Seconds(start));
        }
        std::printf("startcheck%s %.6f %d\n", cold ? "-cold" : "", best, 100000);
    }
    std::printf("startcheck-bytes %lld %d\n", static_cast<long long>(QFile(file).size()), 100000);
}

void Search(const QString& dir) {
    const TKxTemplate tpl = BenchTemplate();
    UseRoot(dir + QStringLiteral("/search"));
    CreatePrintRecordTable(QString(), kId, &tpl);
    std::vector<TKxPrintRecord> day;
    for (int i = 0; i < 274; ++i)
        day.push_back(Record(i, nullptr));
    const auto fill = std::chrono::steady_clock::now();
    const double jan1 = kx::EncodeDateTime(2008, 1, 1, 9, 0, 0);
    for (int d = 0; d < 365; ++d) {
        kx::FixedClock clock(jan1 + d);
        AppendPrintRecords(kId, day);
    }
    std::printf("fill %.6f %d\n", Seconds(fill), 365 * 274);

    // The search the record browser runs, and for comparison the plain SELECT of the bare
    // column ("-bare"), whose per-row number parsing the browser's search avoids.
    const QString bare = QStringLiteral("SELECT * FROM ") + QuoteIdent(kId) +
                         QStringLiteral(" WHERE \"__fld1__\" >= ? AND \"__fld1__\" < ?");
    const struct {
        const char* name;
        int from[3];
        int to[3];
    } ranges[] = {{"search-june", {2008, 6, 1}, {2008, 7, 1}}, {"search-day", {2008, 6, 15}, {2008, 6, 16}}};
    for (const auto& r : ranges) {
        const std::int32_t from = *kx::DayCountFromDate(r.from[0], r.from[1], r.from[2]);
        const std::int32_t to = *kx::DayCountFromDate(r.to[0], r.to[1], r.to[2]);
        for (const bool plain : {false, true}) {
            double best = 1e9;
            int rows = 0;
            for (int rep = 0; rep < 5; ++rep) {
                const auto start = std::chrono::steady_clock::now();
                TRecordFilter filter;
                filter.PrintDate = TDayRange{from, to - 1};
                QSqlQuery q = plain ? QSqlQuery(DataConnection()) : QueryPrintRecords(kId, filter);
                if (plain) {
                    q.setForwardOnly(true);
                    q.prepare(bare);
                    q.addBindValue(QString::fromStdString(kx::FormatDate(from)));
                    q.addBindValue(QString::fromStdString(kx::FormatDate(to)));
                    if (!q.exec())
                        throw std::runtime_error("search failed");
                }
                rows = 0;
                const int n = q.record().count();
                while (q.next()) {
                    for (int c = 0; c < n; ++c)
                        (void)q.value(c);
                    ++rows;
                }
                best = std::min(best, Seconds(start));
            }
            std::printf("%s%s %.6f %d\n", r.name, plain ? "-bare" : "", best, rows);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3 || args[1] != QLatin1String("--dir")) {
        std::fputs("usage: recdb_bench --dir DIR\n", stderr);
        return 2;
    }
    try {
        QDir().mkpath(args[2]);
        const QString dir = QDir(args[2]).absolutePath();
        Append(dir);
        StartCheck(dir);
        Search(dir);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        CloseDataConnection();
        return 1;
    }
    CloseDataConnection();
    return 0;
}
