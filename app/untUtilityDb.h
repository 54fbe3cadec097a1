#pragma once
// The print-record database: every printed bill is a row in its template's own table of
// Data.db, an SQLite file in the data folder. The meta table "TableStructure" lists the
// item columns of every template table.
//
// Safety rules every function here keeps: a name enters SQL text only through QuoteIdent,
// every value is bound, every table name is checked with IsValidFileId before any SQL
// runs, each exec runs one statement, and each change is one transaction.
#include "untKxWndHelper.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

struct TKxTemplate;

// The one error of the database functions. what() is UTF-8; database failures carry
// SQLite's own text.
class TDbError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One item column of a template table.
struct TMyField {
    enum : std::uint8_t { Text = 0, Number = 1, DateTime = 2 };
    QByteArray FieldName;      // code page 936, as the item's Name
    std::uint8_t DataType = 0; // Text "C", Number "N", DateTime "D"
    std::int32_t Width = 0;    // C and N
    std::int32_t Decimals = 0; // N
    std::uint8_t Keep = 0;     // working mark of the alter step

    friend bool operator==(const TMyField& a, const TMyField& b) {
        return a.FieldName == b.FieldName && a.DataType == b.DataType && a.Width == b.Width &&
               a.Decimals == b.Decimals;
    }
};
using TMyFieldList = std::vector<TMyField>;

// The shared connection "KxData" on <data folder>/Data.db. Opens it on first use and
// whenever it was closed: creates the data folder when missing and the meta table when
// missing. A file that is no database raises and is left as it is.
QSqlDatabase DataConnection();
// Closes the shared connection (at exit, and around backup and restore); the next
// DataConnection opens it again. No QSqlQuery on it may be alive.
void CloseDataConnection();

// "x" with every " doubled: the only way a name enters SQL text.
QString QuoteIdent(const QString& name);
// A template file id: "__", 32 upper-case hexadecimal digits, "__".
bool IsValidFileId(const QString& id);
// The table exists (compared without regard to case).
bool PrintRecordTableExists(const QString& id);

// The item columns of a template: of tpl's items when given, else of the template file
// read into a temporary template. Raises for a file that does not read, for a name that
// does not decode and for two names that would be one column.
void CollectRecordFields(const QString& templateFile, TMyFieldList& fields, const TKxTemplate* tpl = nullptr);
// The table's rows of "TableStructure", in stored order.
void LoadTableStructure(const QString& id, TMyFieldList& fields);
// Replaces the table's rows of "TableStructure" by fields, in list order.
void SaveTableStructure(const QString& id, const TMyFieldList& fields);
// Creates the table of a template and its structure rows. The file is read only when
// tpl is none.
void CreatePrintRecordTable(const QString& templateFile, const QString& id, const TKxTemplate* tpl);
// Brings the table in line with the template's items: changed columns are dropped and
// added again (their values are lost), every other column keeps its values. A missing
// table is created.
void AlterPrintRecordTable(const QString& templateFile, const QString& id, const TKxTemplate* tpl);
// Drops the table if it exists and deletes its structure rows.
void DropPrintRecordTable(const QString& id);
// One new row per record, all in one transaction, all with the same print time.
void AppendPrintRecords(const QString& id, const std::vector<TKxPrintRecord>& records);
// The records printed from day `from` up to, not including, day `to` (day counts as
// kx::ParseDate gives them), every column, in record order: an active forward-only query on
// the shared connection, to be destroyed before the table changes or the connection closes.
// Raises for a bad id, a missing table and a day count without a date.
QSqlQuery SearchPrintRecordsByDate(const QString& id, std::int32_t from, std::int32_t to);

// A transaction a caller may hold around several operations (the template library saves
// its file between the change and the commit). The operations join it; without Commit()
// the destructor rolls back. While none is held, each operation runs its own.
class TDbTransaction {
public:
    TDbTransaction();
    ~TDbTransaction();
    TDbTransaction(const TDbTransaction&) = delete;
    TDbTransaction& operator=(const TDbTransaction&) = delete;

    void Commit();
    void Rollback();

private:
    bool outer_ = false; // this guard began the transaction
    bool done_ = false;
};

// Called with the ordinal (from 1 within one operation) and the text of every statement
// before it runs. Tests fail statements with it; production never sets it.
using TStatementHook = std::function<void(int ordinal, const QString& sql)>;
void SetStatementHook(TStatementHook hook);
