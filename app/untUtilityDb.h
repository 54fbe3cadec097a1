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
#include <QVariantList>

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct TKxTemplate;

class QSqlError;

// The one error of the database functions. what() is UTF-8. A failure SQLite reports reads as a
// Chinese sentence, a line break and SQLite's own text (DbErrorOf), and keeps SQLite's primary
// result code.
class TDbError : public std::runtime_error {
public:
    explicit TDbError(const std::string& what, int code = 0)
        : std::runtime_error(what)
        , code_(code) {}
    // SQLite's primary result code (SQLITE_BUSY, SQLITE_CORRUPT, …); 0 when SQLite said nothing.
    int Code() const { return code_; }

private:
    int code_;
};

// The Data.db in the data folder is no database or is damaged: found by opening it (its header,
// its schema, the check of every page) or by any statement later. what() = "打印记录数据库已损坏："
// + path + CR LF + SQLite's text (or the check's first finding).
class TDbDamaged : public TDbError {
public:
    TDbDamaged(const QString& path, const QString& reason, int code);
    const QString& Path() const { return path_; }
    const QString& Reason() const { return reason_; }

private:
    QString path_;
    QString reason_;
};

// A failure SQLite reported, worded for the user by kx::SqliteReason: a Chinese sentence chosen by
// the primary result code ("打印记录数据库正被其他程序使用，请稍后再试", "磁盘空间不足，…", …), then
// SQLite's text in brackets. Callers put their own prefix before it. Damage ("corrupt", "not a
// database") reads as TDbDamaged's text, naming the file, and is kept for TakeDatabaseDamage.
TDbError DbErrorOf(const QSqlError& error);
// The damage SQLite reported since the connection was opened or this was last asked, once: the
// main window offers the set-aside after the command that met it.
std::optional<TDbDamaged> TakeDatabaseDamage();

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

// GetDataDir() + "Data.db".
QString DataFile();
// The shared connection "KxData" on DataFile(). Opens it on first use and whenever it was
// closed: creates the data folder (0700) when missing, a missing Data.db as an empty file of
// mode 0600 (SQLite gives its journal the same mode), reads the schema and checks every page
// (PRAGMA quick_check; skipped while another program keeps it busy), so that a damaged file is
// found now, and creates the meta table when missing. A file that is no database or is damaged
// raises TDbDamaged and is left as it is; any other failure raises TDbError
// "无法打开打印记录数据库：" + path + CR LF + the reason.
QSqlDatabase DataConnection();
// Whether a print record can be written now: a change is made, its journal written, and taken
// back. A database that is read-only (the file, its folder, the file system) or whose disk has
// no room for the journal raises TDbError "打印记录数据库无法写入：" + path + CR LF + the reason,
// with SQLite's code. A database another program keeps busy past the time-out passes.
void CheckDatabaseWritable();
// Closes the shared connection (at exit, and around backup and restore); the next
// DataConnection opens it again. No QSqlQuery on it may be alive.
void CloseDataConnection();
// Closes the connection and renames the damaged Data.db to "Data.db.damaged-yyyyMMdd-HHmmss"
// (kx::Now()) in its folder, with "-journal", "-wal" and "-shm" files beside it renamed after it
// first (so that SQLite never replays an old journal into a new database, and the set-aside file
// opens with its journal). Nothing is deleted. Answers the new path; raises TDbError naming the
// file when a rename fails, with whatever it had renamed put back. When the file at the path is
// no longer the one the connection opened (another program set it aside first), nothing is
// renamed and the answer is empty.
QString SetAsideDamagedDatabase();

// The most item columns a template table can have: SQLite's column limit on the shared
// connection less the four fixed columns (1996 with SQLite's default of 2000).
int MaxRecordFields();
// "模板中需要保存的打印项太多（最多 N 个）！" with N = MaxRecordFields().
QString TooManyRecordFieldsText();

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
// tpl is none. More item columns than MaxRecordFields() raise TooManyRecordFieldsText()
// before any statement runs (here and in the alter).
void CreatePrintRecordTable(const QString& templateFile, const QString& id, const TKxTemplate* tpl);
// Brings the table in line with the template's items: changed columns are dropped and
// added again (their values are lost), every other column keeps its values. A missing
// table is created.
void AlterPrintRecordTable(const QString& templateFile, const QString& id, const TKxTemplate* tpl);
// Drops the table if it exists and deletes its structure rows.
void DropPrintRecordTable(const QString& id);
// One new row per record, all in one transaction, all with the same print time.
void AppendPrintRecords(const QString& id, const std::vector<TKxPrintRecord>& records);
// Asked before printing: the rows AppendPrintRecords would write are written and taken back, so
// that whatever would refuse them after the print (a missing table, a value of the wrong type, a
// database that cannot be written, damage) refuses them now. Failures of SQLite's read as
// CheckDatabaseWritable's; the others as AppendPrintRecords's.
void CheckPrintRecordsCanBeStored(const QString& id, const std::vector<TKxPrintRecord>& records);

// ---- The print-record browser's queries ----------------------------------------------

// A text condition of the search: "=" folds case; "包含" and "不包含" take the value literally
// (its % and _ are no wildcards).
struct TTextCondition {
    enum TOp : std::uint8_t { Equal = 0, Contains = 1, NotContains = 2 };
    QByteArray Field; // code page 936, as the structure keeps it
    TOp Op = Equal;
    QString Value;
};
// Both bounds included.
struct TNumberCondition {
    QByteArray Field;
    double Min = 0;
    double Max = 0;
};
// Day counts (kx::ParseDate's), both included; none: that side is open.
struct TDateCondition {
    QByteArray Field;
    std::optional<std::int32_t> From;
    std::optional<std::int32_t> To;
};
struct TDayRange {
    std::int32_t First = 0; // day counts, both included
    std::int32_t Last = 0;
};
// What the search dialog asks for. Empty: every record.
struct TRecordFilter {
    std::optional<TDayRange> PrintDate; // none: any print date
    bool NoCancelled = false;           // leave out the cancelled records
    std::vector<TTextCondition> Texts;
    std::vector<TNumberCondition> Numbers;
    std::vector<TDateCondition> Dates;
};
// The SQL text of a search and the values it binds, in order.
struct TRecordQuery {
    QString Sql;
    QVariantList Values;
};
// The search over the table `id` whose item columns are `structure`: every condition of the
// filter joined by AND, records in record order. Pure. Raises for a bad id, a field the
// structure does not have and a date outside the calendar.
TRecordQuery BuildRecordQuery(const TMyFieldList& structure, const QString& id, const TRecordFilter& filter);
// Runs that search on the table's own structure: an active forward-only query on the shared
// connection, every column, to be destroyed before the table changes or the connection closes.
// Raises for a bad id, a missing table and what BuildRecordQuery refuses.
QSqlQuery QueryPrintRecords(const QString& id, const TRecordFilter& filter);
// Marks one record cancelled ("Y") or normal ("N"). Raises when the record is gone.
void SetPrintRecordCancelled(const QString& id, std::int64_t record, bool cancelled);
// Deletes the records in one transaction: all of them or, on any failure, none.
void DeletePrintRecords(const QString& id, const std::vector<std::int64_t>& records);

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
