// The print-record database's template tables: one table per template, its rows of the meta
// table "TableStructure", and the column limit; created, brought in line with the template's
// items and dropped.
#include "untUtilityDb.h"

#include "untKxTemplate.h"
#include "untUtilityDbInternal.h"

#include "kx/AtomicSave.h"

#include <QFile>
#include <QHash>
#include <QSqlDriver>
#include <QSqlQuery>

#include <sqlite3.h>

#include <algorithm>
#include <optional>
#include <utility>

using namespace recdb_detail;

namespace {

// SQLite's compiled column limit unless its build says otherwise; asked of the connection.
constexpr int kDefaultColumnLimit = 2000;

// Gives the one-letter code kept in FieldDataType. ReadStructure maps C, N and D back and raises
// on any other code, and every type that is neither Number nor DateTime is stored as C.
QString TypeCode(std::uint8_t type) {
    switch (type) {
    case TMyField::Number:
        return QStringLiteral("N");
    case TMyField::DateTime:
        return QStringLiteral("D");
    default:
        return QStringLiteral("C");
    }
}

// The column declaration after the name; the numbers come from integers only.
QString Declaration(const TMyField& f) {
    switch (f.DataType) {
    case TMyField::Number:
        return QStringLiteral("decimal(%1, %2)").arg(f.Width).arg(f.Decimals);
    case TMyField::DateTime:
        return QStringLiteral("datetime");
    default:
        return QStringLiteral("varchar(%1)").arg(f.Width);
    }
}

// Replaces every TableStructure row of id, deleting first and then inserting in list order.
// ReadStructure orders by rowid, so the list reads back in this order. An empty list leaves id
// with no rows. Callers run it inside their own TDbTransaction, so the delete and the inserts
// commit together.
void WriteStructure(const QSqlDatabase& db, const QString& id, const TMyFieldList& fields) {
    {
        Statement del(db, QStringLiteral("DELETE FROM \"TableStructure\" WHERE \"TableName\" = ?"));
        del.Bind(0, id);
        del.Exec();
    }
    if (fields.empty())
        return;
    Statement ins(
        db, QStringLiteral("INSERT INTO \"TableStructure\" (\"TableName\", \"FieldName\", "
                           "\"FieldDataType\", \"FieldWidth\", \"FieldDecimal\") VALUES (?, ?, ?, ?, ?)"));
    for (const TMyField& f : fields) {
        ins.Bind(0, id);
        ins.Bind(1, DecodeName(f.FieldName));
        ins.Bind(2, TypeCode(f.DataType));
        // Only C and N keep a width and only N keeps decimals; the others are stored as NULL,
        // which matches what ReadStructure reads for each code.
        ins.Bind(3, f.DataType == TMyField::DateTime ? NullInt() : QVariant(f.Width));
        ins.Bind(4, f.DataType == TMyField::Number ? QVariant(f.Decimals) : NullInt());
        ins.Exec();
    }
}

// Every path that makes or changes a template table comes here first, before any statement.
void CheckFieldCount(const TMyFieldList& fields) {
    if (fields.size() > static_cast<std::size_t>(MaxRecordFields()))
        Raise(TooManyRecordFieldsText());
}

void CreateTable(const QSqlDatabase& db, const QString& id, const TMyFieldList& fields) {
    // Four fixed columns come before the items: __fld0__ is the record key the browser orders,
    // cancels and deletes by, __fld1__ holds the print time and __fld2__ holds the 'Y'/'N'
    // cancelled flag. MaxRecordFields subtracts these four from the column limit.
    QString sql = QStringLiteral("CREATE TABLE ") + QuoteIdent(id) +
                  QStringLiteral(" (\"__fld0__\" INTEGER PRIMARY KEY AUTOINCREMENT, \"__fld1__\" datetime, "
                                 "\"__fld2__\" char(1), \"__fld3__\" char(100)");
    for (const TMyField& f : fields)
        sql += QStringLiteral(", ") + QuoteIdent(DecodeName(f.FieldName)) + QLatin1Char(' ') + Declaration(f);
    sql += QLatin1Char(')');
    Run(db, sql);
}

// Template items: the saveable ones with a name give a column each, of the type the item keeps
// its value in.
std::optional<TMyField> FieldOfItem(const TKxItem& item) {
    const TKxRecordFields* record = item.RecordFields();
    if (!record || !record->SaveToPrtRec || record->Name.isEmpty())
        return std::nullopt; // lines, rectangles and labels have none
    const TKxValueColumn column = item.ValueColumn();
    TMyField f;
    f.FieldName = record->Name;
    switch (column.Type) {
    case TKxValueColumn::Text:
        f.DataType = TMyField::Text;
        break;
    case TKxValueColumn::Number:
        f.DataType = TMyField::Number;
        break;
    case TKxValueColumn::DateTime:
        f.DataType = TMyField::DateTime;
        break;
    }
    f.Width = column.Width;
    f.Decimals = column.Decimals;
    return f;
}

} // namespace

namespace recdb_detail {

// Matches with NOCASE, so an id that differs from an existing table only in letter case counts as
// existing. finish() ends the read before the Statement goes out of scope.
bool TableExists(const QSqlDatabase& db, const QString& id) {
    Statement s(db,
                QStringLiteral("SELECT \"name\" FROM sqlite_master WHERE \"type\" = 'table' AND \"name\" = ? "
                               "COLLATE NOCASE"));
    s.Bind(0, id);
    s.Exec();
    const bool found = s.Query().next();
    s.Query().finish();
    return found;
}

// A type code other than C, N or D raises and names the column. A table with no structure rows
// gives an empty list and no error.
TMyFieldList ReadStructure(const QSqlDatabase& db, const QString& id) {
    Statement s(
        db, QStringLiteral("SELECT \"FieldName\", \"FieldDataType\", \"FieldWidth\", \"FieldDecimal\" FROM "
                           "\"TableStructure\" WHERE \"TableName\" = ? ORDER BY rowid"));
    s.Bind(0, id);
    s.Exec();
    TMyFieldList fields;
    QSqlQuery& q = s.Query();
    while (q.next()) {
        TMyField f;
        // Untrimmed: a name with an edge blank must still match its column.
        f.FieldName = EncodeName(q.value(0).toString());
        const QString type = q.value(1).toString();
        if (type == QLatin1String("C")) {
            f.DataType = TMyField::Text;
            f.Width = q.value(2).toInt();
        } else if (type == QLatin1String("N")) {
            f.DataType = TMyField::Number;
            f.Width = q.value(2).toInt();
            f.Decimals = q.value(3).toInt();
        } else if (type == QLatin1String("D")) {
            f.DataType = TMyField::DateTime;
        } else {
            const QString name = q.value(0).toString();
            // Finishes the query before raising, so the active read does not outlive the error.
            q.finish();
            Raise(QStringLiteral("打印记录表%1的列%2类型不正确：%3").arg(id, name, type));
        }
        fields.push_back(std::move(f));
    }
    q.finish();
    return fields;
}

} // namespace recdb_detail

// Reads the live SQLITE_LIMIT_COLUMN from the connection's sqlite3 handle; a value of -1 only
// queries the limit and does not change it. With any other driver handle it uses 2000. Example: a
// limit of 2000 leaves 1996 item columns after the four fixed ones.
int MaxRecordFields() {
    const QSqlDatabase db = DataConnection();
    const QVariant handle = db.driver()->handle();
    int limit = kDefaultColumnLimit;
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
        if (sqlite3* h = *static_cast<sqlite3* const*>(handle.constData()))
            limit = sqlite3_limit(h, SQLITE_LIMIT_COLUMN, -1);
    return limit - 4;
}

QString TooManyRecordFieldsText() {
    return QStringLiteral("模板中需要保存的打印项太多（最多 %1 个）！").arg(MaxRecordFields());
}

bool PrintRecordTableExists(const QString& id) {
    CheckId(id);
    const QSqlDatabase db = DataConnection();
    StartOperation();
    return TableExists(db, id);
}

// ---- Operations -----------------------------------------------------------------------

void CollectRecordFields(const QString& templateFile, TMyFieldList& fields, const TKxTemplate* tpl) {
    // read is declared outside the if so that tpl can point at it through the loop below.
    TKxTemplate read;
    if (!tpl) {
        QFile file(templateFile);
        if (!file.open(QIODevice::ReadOnly))
            Raise(
                QStringLiteral("打开文件失败：%1\r\n%2").arg(templateFile, kx::FileErrorReason(file, errno)));
        const QByteArray data = file.readAll();
        const TKxReadResult r = ReadTemplateStream(data, read);
        if (!r.ok)
            Raise(r.message);
        tpl = &read;
    }
    TMyFieldList found;
    // The fixed columns take their names first.
    QHash<QString, bool> taken;
    // The fixed names are taken before any item, so an item whose name is equal to one of them
    // under ColumnKey raises as a duplicate, the same as two items that clash.
    for (const char* fixed : {"__fld0__", "__fld1__", "__fld2__", "__fld3__"})
        taken.insert(QString::fromLatin1(fixed), true);
    for (const auto& item : tpl->ItemList) {
        std::optional<TMyField> f = FieldOfItem(*item);
        if (!f)
            continue;
        const QString name = DecodeName(f->FieldName);
        const QString key = ColumnKey(name);
        if (taken.contains(key))
            Raise(QStringLiteral("打印项名称重复：%1").arg(name));
        taken.insert(key, true);
        found.push_back(std::move(*f));
    }
    // fields is assigned only once every item has passed, so a raise leaves the caller's list as
    // it was.
    fields = std::move(found);
}

void LoadTableStructure(const QString& id, TMyFieldList& fields) {
    CheckId(id);
    const QSqlDatabase db = DataConnection();
    StartOperation();
    fields = ReadStructure(db, id);
}

void SaveTableStructure(const QString& id, const TMyFieldList& fields) {
    CheckId(id);
    // Each name goes through DecodeName before the transaction opens, so anything DecodeName
    // raises for a name happens before the old rows are deleted.
    for (const TMyField& f : fields)
        DecodeName(f.FieldName);
    const QSqlDatabase db = DataConnection();
    StartOperation();
    TDbTransaction tx;
    WriteStructure(db, id, fields);
    tx.Commit();
}

namespace {

// The template's record fields, checked before any statement: the id and the column limit.
TMyFieldList CheckedRecordFields(const QString& templateFile, const QString& id, const TKxTemplate* tpl) {
    CheckId(id);
    TMyFieldList fields;
    CollectRecordFields(templateFile, fields, tpl);
    CheckFieldCount(fields);
    return fields;
}

void CreateTableWithStructure(const QSqlDatabase& db, const QString& id, const TMyFieldList& fields) {
    CreateTable(db, id, fields);
    WriteStructure(db, id, fields);
}

} // namespace

// The table and its structure rows are made in one transaction. Commit is reached only when both
// have succeeded.
void CreatePrintRecordTable(const QString& templateFile, const QString& id, const TKxTemplate* tpl) {
    const TMyFieldList fields = CheckedRecordFields(templateFile, id, tpl);
    const QSqlDatabase db = DataConnection();
    StartOperation();
    TDbTransaction tx;
    CreateTableWithStructure(db, id, fields);
    tx.Commit();
}

void AlterPrintRecordTable(const QString& templateFile, const QString& id, const TKxTemplate* tpl) {
    const TMyFieldList fresh = CheckedRecordFields(templateFile, id, tpl);
    const QSqlDatabase db = DataConnection();
    StartOperation();
    TDbTransaction tx;
    // A missing table is made from the fresh fields, just as CreatePrintRecordTable would make it.
    if (!TableExists(db, id)) {
        CreateTableWithStructure(db, id, fresh);
        tx.Commit();
        return;
    }
    // Example: old holds A text(20) and B number(10,2), and fresh holds A text(30), B number(10,2)
    // and C. B is kept; A, whose width changed, is dropped, and then A(30) and C are added.
    TMyFieldList old = ReadStructure(db, id);
    // A column stays only when name (exactly), type, width and decimals are all unchanged;
    // anything else is dropped and added again, and its values are lost.
    for (TMyField& o : old)
        o.Keep = std::any_of(fresh.begin(), fresh.end(), [&](const TMyField& n) { return n == o; });
    TMyFieldList added;
    for (const TMyField& n : fresh)
        if (std::none_of(old.begin(), old.end(), [&](const TMyField& o) { return o.Keep && o == n; }))
            added.push_back(n);

    const QString table = QuoteIdent(id);
    // Drops run before adds, so a changed column can be dropped and added again under the same
    // name.
    for (const TMyField& o : old)
        if (!o.Keep)
            Run(db, QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" DROP COLUMN ") +
                        QuoteIdent(DecodeName(o.FieldName)));
    for (const TMyField& n : added)
        Run(db, QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ADD COLUMN ") +
                    QuoteIdent(DecodeName(n.FieldName)) + QLatin1Char(' ') + Declaration(n));

    // Added fields come first and kept ones follow, so in the example the stored order is A, C, B
    // while the table's physical order is B, A, C. InsertRecords names every column, so this
    // mismatch does no harm.
    TMyFieldList structure = added;
    for (const TMyField& o : old)
        if (o.Keep)
            structure.push_back(o);
    for (TMyField& f : structure)
        f.Keep = 0;
    WriteStructure(db, id, structure);
    tx.Commit();
}

void DropPrintRecordTable(const QString& id) {
    CheckId(id);
    const QSqlDatabase db = DataConnection();
    StartOperation();
    TDbTransaction tx;
    // IF EXISTS lets the structure rows of a table that is already gone still be deleted in the
    // same transaction.
    Run(db, QStringLiteral("DROP TABLE IF EXISTS ") + QuoteIdent(id));
    {
        Statement del(db, QStringLiteral("DELETE FROM \"TableStructure\" WHERE \"TableName\" = ?"));
        del.Bind(0, id);
        del.Exec();
    }
    tx.Commit();
}
