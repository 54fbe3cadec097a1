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
