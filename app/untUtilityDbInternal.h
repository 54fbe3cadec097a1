#pragma once
// Internal to the print-record database's sources: untUtilityDb.cpp (the connection, errors,
// the statement runner, names and transactions), untUtilityDbSchema.cpp (the template tables,
// their structure rows and the limits) and untUtilityDbRecords.cpp (the records: append,
// search, mark, delete). What they share.
#include "untUtilityDb.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <utility>

struct sqlite3;

namespace recdb_detail {

[[noreturn]] void Raise(const QString& message);
QString Shown(const QByteArray& bytes);

// ---- The statement runner (untUtilityDb.cpp)

void StartOperation();
// Numbers a statement within its operation and hands it to the hook.
void CallHook(const QString& sql);

// One statement: prepared once, run once or (the insert of an append) once per record.
// Every run goes through the hook first.
class Statement {
public:
    Statement(const QSqlDatabase& db, QString sql)
        : query_(db)
        , sql_(std::move(sql)) {
        query_.setForwardOnly(true);
        if (!query_.prepare(sql_))
            throw DbErrorOf(query_.lastError());
    }
    void Bind(int pos, const QVariant& v) { query_.bindValue(pos, v); }
    void Exec() {
        CallHook(sql_);
        if (!query_.exec())
            throw DbErrorOf(query_.lastError());
    }
    QSqlQuery& Query() { return query_; }
    // Hands the query to the caller; the statement is done with it.
    QSqlQuery Take() { return std::move(query_); }

private:
    QSqlQuery query_;
    QString sql_;
};

void Run(const QSqlDatabase& db, const QString& sql);
// SQLite's own handle of the connection; null when the driver gives none.
sqlite3* SqliteHandle(const QSqlDatabase& db);
// The shared connection, opened again when no transaction is held and SQLite had opened it
// read-only (the file or its folder could not be written then) or the file at the path is no
// longer the one it opened (another program set it aside): the checks before a write.
QSqlDatabase WritableConnection();

// A change made only to see that it can be made: whatever ran after it is taken back when it
// goes, inside a caller's transaction too (a savepoint).
class TrialChange {
public:
    explicit TrialChange(const QSqlDatabase& db);
    ~TrialChange();
    TrialChange(const TrialChange&) = delete;
    TrialChange& operator=(const TrialChange&) = delete;

private:
    QSqlDatabase db_;
};

// A failure of SQLite's (it has a code) that is not damage, as "打印记录数据库无法写入：" + the
// file + CR LF + the reason; anything else as it is.
TDbError CannotWrite(const TDbError& e);

// ---- Names and values (untUtilityDb.cpp)

QString ColumnKey(const QString& name);
// A column name as SQL takes it, and back; a name that does not convert raises.
QString DecodeName(const QByteArray& name);
QByteArray EncodeName(const QString& name);
// A NULL of an integer column.
QVariant NullInt();
// Raises for an id that IsValidFileId refuses, before any SQL runs.
void CheckId(const QString& id);

// ---- Tables (untUtilityDbSchema.cpp)

bool TableExists(const QSqlDatabase& db, const QString& id);
// The table's rows of "TableStructure", in stored order; raises for an unknown type.
TMyFieldList ReadStructure(const QSqlDatabase& db, const QString& id);

} // namespace recdb_detail
