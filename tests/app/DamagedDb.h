#pragma once
// A print-record database damaged inside a table, as a bad sector or a torn write leaves it: the
// header and the schema read, one table's page does not.
#include <QFile>
#include <QProcess>
#include <QString>
#include <QtEndian>
#include <gtest/gtest.h>

namespace dbtest {

inline QString SqliteShell(const QString& db, const QString& sql) {
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {db, sql});
    EXPECT_TRUE(p.waitForFinished(60000));
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The root page of the table gets the page type 0, which no page has. The file's change counter
// moves on, so that a connection that has it open reads the page again and not its cached copy.
inline void DamageTablePage(const QString& db, const QString& table) {
    const int page =
        SqliteShell(db, QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = '%1'").arg(table))
            .toInt();
    const int pageSize = SqliteShell(db, QStringLiteral("PRAGMA page_size")).toInt();
    ASSERT_GT(page, 1);
    ASSERT_GT(pageSize, 0);
    QFile f(db);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek(qint64{page - 1} * pageSize));
    ASSERT_EQ(f.write(QByteArray(1, '\0')), 1);
    ASSERT_TRUE(f.seek(24));
    const QByteArray counter = f.read(4);
    ASSERT_EQ(counter.size(), 4);
    uchar next[4];
    qToBigEndian(qFromBigEndian<quint32>(counter.constData()) + 1, next);
    ASSERT_TRUE(f.seek(24));
    ASSERT_EQ(f.write(reinterpret_cast<const char*>(next), 4), 4);
}

} // namespace dbtest
