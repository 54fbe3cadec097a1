#include "untUtilityDb.h"

#include "kx/Clock.h"
#include "kx/Cp936.h"
#include "kx/DateText.h"
#include "kx/NumberText.h"
#include "kx/QtBytes.h"
#include "untKxTemplate.h"
#include "untUtility.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

namespace {

const QString kConnectionName = QStringLiteral("KxData");
// SQLite's compiled column limit unless its build says otherwise; asked of the connection.
constexpr int kDefaultColumnLimit = 2000;
const QString kDataFile = QStringLiteral("Data.db");

[[noreturn]] void Raise(const QString& message) {
    throw TDbError(message.toStdString());
}

// Messages that name a code page 936 text show it decoded.
QString Shown(const QByteArray& bytes) {
    return kx::FromCp936(bytes);
}

// ---- The statement runner -------------------------------------------------------------

TStatementHook& Hook() {
    static TStatementHook hook;
    return hook;
}
int g_ordinal = 0;
bool g_inTransaction = false;

// Each public operation numbers its statements from 1.
void StartOperation() {
    g_ordinal = 0;
}

void CallHook(const QString& sql) {
    ++g_ordinal;
    if (Hook())
        Hook()(g_ordinal, sql);
}

// SQLite's own text of a failure; Qt's when SQLite gave none.
QString SqliteText(const QSqlError& e) {
    const QString db = e.databaseText();
    return db.isEmpty() ? e.text() : db;
}

// Qt passes SQLite's (extended) result code as the native code.
int PrimaryCode(const QSqlError& e) {
    bool ok = false;
    const int code = e.nativeErrorCode().toInt(&ok);
    return ok ? code & 0xFF : 0;
}

// What a user is told first about a failure SQLite reports.
QString SentenceOf(int code) {
    switch (code) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("打印记录数据库正被其他程序使用，请稍后再试。");
    case SQLITE_FULL:
        return QStringLiteral("磁盘空间不足，无法写入打印记录数据库。");
    case SQLITE_READONLY:
        return QStringLiteral("打印记录数据库是只读的，无法写入。");
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return QStringLiteral("没有访问打印记录数据库的权限。");
    case SQLITE_CANTOPEN:
        return QStringLiteral("无法打开打印记录数据库。");
    case SQLITE_IOERR:
        return QStringLiteral("读写打印记录数据库时出错。");
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return QStringLiteral("打印记录数据库已损坏。");
    case SQLITE_NOMEM:
        return QStringLiteral("内存不足。");
    case SQLITE_TOOBIG:
        return QStringLiteral("数据太长，打印记录数据库无法保存。");
    default:
        return QStringLiteral("打印记录数据库操作失败。");
    }
}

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

void Run(const QSqlDatabase& db, const QString& sql) {
    Statement s(db, sql);
    s.Exec();
}

// ---- Names and values -----------------------------------------------------------------

// SQLite takes two names as one column when they differ only in the case of ASCII letters.
QString ColumnKey(const QString& name) {
    QString key = name;
    for (QChar& c : key)
        if (c.unicode() >= u'A' && c.unicode() <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    return key;
}

const char* const kInvalidName = "打印项名称含有无效字符";

QString DecodeName(const QByteArray& name) {
    const QString s = kx::FromCp936(name);
    if (s.contains(QChar(0xFFFD)) || s.contains(QChar(0)))
        throw TDbError(kInvalidName);
    return s;
}

QByteArray EncodeName(const QString& name) {
    auto bytes = kx::ToCp936(name);
    if (!bytes || name.contains(QChar(0)))
        throw TDbError(kInvalidName);
    return *bytes;
}

// Code page 936 to QString over one decoder for a whole append. Bytes that do not decode
// become U+FFFD, as kx::FromCp936 does.
class Cp936Decoder {
public:
    // Never null: an empty text binds as '' and not as NULL.
    QString Decode(const QByteArray& bytes) {
        if (bytes.isEmpty())
            return QString(QLatin1String(""));
        decoder_.decode(kx::View(bytes), buffer_);
        return QString::fromUtf16(buffer_.data(), static_cast<qsizetype>(buffer_.size()));
    }

private:
    kx::Cp936Decoder decoder_;
    std::u16string buffer_;
};

QVariant NullInt() {
    return QVariant(QMetaType::fromType<int>());
}
QVariant NullText() {
    return QVariant(QMetaType::fromType<QString>());
}

bool IsBlank(const QByteArray& v) {
    return std::all_of(v.begin(), v.end(), [](char c) { return c == ' ' || c == '\t'; });
}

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

void CheckId(const QString& id) {
    if (!IsValidFileId(id))
        Raise(QStringLiteral("模板标识不正确：%1").arg(id));
}

// ---- Statements ------------------------------------------------------------------------

const QString kCreateMeta = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS \"TableStructure\" (\"TableName\" TEXT NOT NULL, \"FieldName\" TEXT "
    "NOT NULL, \"FieldDataType\" TEXT NOT NULL, \"FieldWidth\" INTEGER, \"FieldDecimal\" INTEGER)");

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
            q.finish();
            Raise(QStringLiteral("打印记录表%1的列%2类型不正确：%3").arg(id, name, type));
        }
        fields.push_back(std::move(f));
    }
    q.finish();
    return fields;
}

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

// "yyyy-mm-dd hh:mm:00" of the clock, read once.
QString PrintTime() {
    const kx::DateTimeSplit t = kx::SplitDateTime(kx::Now()).value_or(kx::DateTimeSplit{});
    return QString::fromStdString(kx::FormatDate(t.dayCount)) + QStringLiteral(" %1:%2:00")
                                                                    .arg(t.hour, 2, 10, QLatin1Char('0'))
                                                                    .arg(t.minute, 2, 10, QLatin1Char('0'));
}

} // namespace

// ---- Connection -----------------------------------------------------------------------

namespace {

// A missing database file is made here, private to its owner whatever the umask; SQLite gives
// its journal the database file's mode. An existing file keeps its mode.
void CreatePrivateFile(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (errno == EEXIST)
            return;
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        throw TDbError((QStringLiteral("无法打开打印记录数据库：") + path + QStringLiteral("\r\n") + reason)
                           .toStdString());
    }
    ::fchmod(fd, 0600); // the umask may have taken bits of the owner's
    ::close(fd);
}

} // namespace

TDbDamaged::TDbDamaged(const QString& path, const QString& reason, int code)
    : TDbError(
          (QStringLiteral("打印记录数据库已损坏：") + path + QStringLiteral("\r\n") + reason).toStdString(),
          code)
    , path_(path)
    , reason_(reason) {}

TDbError DbErrorOf(const QSqlError& error) {
    const int code = PrimaryCode(error);
    return TDbError((SentenceOf(code) + QStringLiteral("\r\n") + SqliteText(error)).toStdString(), code);
}

QString DataFile() {
    return GetDataDir() + kDataFile;
}

QSqlDatabase DataConnection() {
    QSqlDatabase db = QSqlDatabase::contains(kConnectionName)
                          ? QSqlDatabase::database(kConnectionName, false)
                          : QSqlDatabase::addDatabase("QSQLITE", kConnectionName);
    if (db.isOpen())
        return db;
    const QString dir = GetDataDir();
    if (!MakePrivateFolder(dir))
        Raise(QStringLiteral("无法创建数据目录：%1").arg(dir));
    const QString path = DataFile();
    CreatePrivateFile(path);
    const auto cannotOpen = [&path](const QSqlError& e) {
        return TDbError(
            (QStringLiteral("无法打开打印记录数据库：") + path + QStringLiteral("\r\n") + SqliteText(e))
                .toStdString(),
            PrimaryCode(e));
    };
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open())
        throw cannotOpen(db.lastError());
    // open() succeeds on any file. Reading the whole schema makes SQLite read the header and
    // every schema page now, so a damaged file is found at start and not at the first print.
    // Such a file is left as it is.
    QSqlError error;
    {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")))
            error = q.lastError();
        else if (!q.exec(kCreateMeta))
            error = q.lastError();
    }
    if (error.isValid()) {
        db.close();
        const int code = PrimaryCode(error);
        if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB)
            throw TDbDamaged(path, SqliteText(error), code);
        throw cannotOpen(error);
    }
    g_inTransaction = false;
    return db;
}

void CloseDataConnection() {
    if (!QSqlDatabase::contains(kConnectionName))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(kConnectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(kConnectionName);
    g_inTransaction = false;
}

QString SetAsideDamagedDatabase() {
    CloseDataConnection();
    const QString path = DataFile();
    const kx::DateTimeSplit t = kx::SplitDateTime(kx::Now()).value_or(kx::DateTimeSplit{});
    const QString stamp = QString::fromStdString(kx::FormatDate(t.dayCount)).remove(QLatin1Char('-')) +
                          QStringLiteral("-%1%2%3")
                              .arg(t.hour, 2, 10, QLatin1Char('0'))
                              .arg(t.minute, 2, 10, QLatin1Char('0'))
                              .arg(t.second, 2, 10, QLatin1Char('0'));
    const QStringList sides = {QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")};
    const auto present = [](const QString& p) {
        struct stat st;
        return ::lstat(QFile::encodeName(p).constData(), &st) == 0;
    };
    // A second set-aside within the same second takes the next free number.
    QString target = path + QStringLiteral(".damaged-") + stamp;
    for (int n = 2;
         present(target) ||
         std::any_of(sides.begin(), sides.end(), [&](const QString& side) { return present(target + side); });
         ++n)
        target = path + QStringLiteral(".damaged-") + stamp + QStringLiteral("-%1").arg(n);

    std::vector<std::pair<QString, QString>> moved;
    const auto move = [&moved](const QString& from, const QString& to) {
        QFile f(from);
        if (f.rename(to)) {
            moved.emplace_back(from, to);
            return;
        }
        for (auto it = moved.rbegin(); it != moved.rend(); ++it)
            QFile::rename(it->second, it->first);
        throw TDbError(
            (QStringLiteral("无法将打印记录数据库改名：") + from + QStringLiteral("\r\n") + f.errorString())
                .toStdString());
    };
    // The journals go first: a journal left behind would be replayed into the new database.
    for (const QString& side : sides)
        if (present(path + side))
            move(path + side, target + side);
    move(path, target);
    return target;
}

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

QString QuoteIdent(const QString& name) {
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

bool IsValidFileId(const QString& id) {
    static const QRegularExpression re(QStringLiteral("\\A__[0-9A-F]{32}__\\z"));
    return re.match(id).hasMatch();
}

bool PrintRecordTableExists(const QString& id) {
    CheckId(id);
    const QSqlDatabase db = DataConnection();
    StartOperation();
    return TableExists(db, id);
}

// ---- Transactions ---------------------------------------------------------------------

TDbTransaction::TDbTransaction() {
    if (g_inTransaction)
        return; // joins the caller's transaction
    const QSqlDatabase db = DataConnection();
    StartOperation();
    // IMMEDIATE takes the write lock now, so a second program waits for the busy timeout
    // instead of failing halfway through a change.
    Run(db, QStringLiteral("BEGIN IMMEDIATE"));
    g_inTransaction = true;
    outer_ = true;
}

TDbTransaction::~TDbTransaction() {
    Rollback();
}

void TDbTransaction::Commit() {
    if (!outer_ || done_)
        return;
    Run(DataConnection(), QStringLiteral("COMMIT"));
    done_ = true;
    g_inTransaction = false;
}

void TDbTransaction::Rollback() {
    if (!outer_ || done_)
        return;
    done_ = true;
    g_inTransaction = false;
    if (!QSqlDatabase::contains(kConnectionName))
        return;
    QSqlDatabase db = QSqlDatabase::database(kConnectionName, false);
    if (!db.isOpen())
        return;
    const QString sql = QStringLiteral("ROLLBACK");
    try {
        CallHook(sql);
    } catch (...) {
        // The rollback runs whatever the hook says.
    }
    QSqlQuery q(db);
    q.exec(sql);
}

void SetStatementHook(TStatementHook hook) {
    Hook() = std::move(hook);
}

// ---- Operations -----------------------------------------------------------------------

void CollectRecordFields(const QString& templateFile, TMyFieldList& fields, const TKxTemplate* tpl) {
    TKxTemplate read;
    if (!tpl) {
        QFile file(templateFile);
        if (!file.open(QIODevice::ReadOnly))
            Raise(QStringLiteral("打开文件失败：%1").arg(templateFile));
        const QByteArray data = file.readAll();
        const TKxReadResult r = ReadTemplateStream(data, read);
        if (!r.ok)
            Raise(r.message);
        tpl = &read;
    }
    TMyFieldList found;
    // The fixed columns take their names first.
    QHash<QString, bool> taken;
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
    for (const TMyField& f : fields)
        DecodeName(f.FieldName);
    const QSqlDatabase db = DataConnection();
    StartOperation();
    TDbTransaction tx;
    WriteStructure(db, id, fields);
    tx.Commit();
}

void CreatePrintRecordTable(const QString& templateFile, const QString& id, const TKxTemplate* tpl) {
    CheckId(id);
    TMyFieldList fields;
    CollectRecordFields(templateFile, fields, tpl);
    CheckFieldCount(fields);
    const QSqlDatabase db = DataConnection();
    StartOperation();
    TDbTransaction tx;
    CreateTable(db, id, fields);
    WriteStructure(db, id, fields);
    tx.Commit();
}

void AlterPrintRecordTable(const QString& templateFile, const QString& id, const TKxTemplate* tpl) {
    CheckId(id);
    TMyFieldList fresh;
    CollectRecordFields(templateFile, fresh, tpl);
    CheckFieldCount(fresh);
    const QSqlDatabase db = DataConnection();
    StartOperation();
    TDbTransaction tx;
    if (!TableExists(db, id)) {
        CreateTable(db, id, fresh);
        WriteStructure(db, id, fresh);
        tx.Commit();
        return;
    }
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
    for (const TMyField& o : old)
        if (!o.Keep)
            Run(db, QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" DROP COLUMN ") +
                        QuoteIdent(DecodeName(o.FieldName)));
    for (const TMyField& n : added)
        Run(db, QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ADD COLUMN ") +
                    QuoteIdent(DecodeName(n.FieldName)) + QLatin1Char(' ') + Declaration(n));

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
    Run(db, QStringLiteral("DROP TABLE IF EXISTS ") + QuoteIdent(id));
    {
        Statement del(db, QStringLiteral("DELETE FROM \"TableStructure\" WHERE \"TableName\" = ?"));
        del.Bind(0, id);
        del.Exec();
    }
    tx.Commit();
}

void AppendPrintRecords(const QString& id, const std::vector<TKxPrintRecord>& records) {
    CheckId(id);
    const QString printTime = PrintTime();
    const QSqlDatabase db = DataConnection();
    StartOperation();
    TDbTransaction tx;
    if (!TableExists(db, id))
        Raise(QStringLiteral("打印记录表%1不存在").arg(id));
    // Values reach the item columns only, never the four fixed ones.
    const TMyFieldList columns = ReadStructure(db, id);
    QHash<QString, int> columnByKey;
    QString sql =
        QStringLiteral("INSERT INTO ") + QuoteIdent(id) + QStringLiteral(" (\"__fld1__\", \"__fld2__\"");
    QString marks = QStringLiteral("?, ?");
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const QString name = DecodeName(columns[i].FieldName);
        columnByKey.insert(ColumnKey(name), static_cast<int>(i));
        sql += QStringLiteral(", ") + QuoteIdent(name);
        marks += QStringLiteral(", ?");
    }
    sql += QStringLiteral(") VALUES (") + marks + QLatin1Char(')');

    Statement insert(db, sql);
    Cp936Decoder decoder;
    QHash<QByteArray, int> columnOfName; // value names seen so far, -1 for none
    std::vector<const TKxItemValue*> chosen(columns.size());
    const QString normal = QStringLiteral("N");
    for (const TKxPrintRecord& record : records) {
        std::fill(chosen.begin(), chosen.end(), nullptr);
        for (const TKxItemValue& v : record) {
            auto it = columnOfName.constFind(v.Name);
            if (it == columnOfName.constEnd()) {
                const QString name = kx::FromCp936(v.Name);
                it = columnOfName.insert(v.Name, columnByKey.value(ColumnKey(name), -1));
            }
            if (*it >= 0)
                chosen[static_cast<std::size_t>(*it)] = &v; // the last value of a column wins
        }
        insert.Bind(0, printTime);
        insert.Bind(1, normal);
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const TMyField& f = columns[i];
            const TKxItemValue* v = chosen[i];
            QVariant bound = f.DataType == TMyField::Text ? NullText() : NullInt();
            if (v) {
                QByteArray value = v->Value;
                if (v->ItemKind == ikPassword) // payment passwords never stored in the clear
                    value = QByteArray(static_cast<qsizetype>(kx::Cp936CharCount(kx::View(value))), '*');
                switch (f.DataType) {
                case TMyField::Number:
                    if (!IsBlank(value)) {
                        const auto n = kx::ParseNumber(kx::View(value));
                        if (!n)
                            Raise(QStringLiteral("打印项%1的值不是有效的数字：%2")
                                      .arg(Shown(f.FieldName), Shown(value)));
                        bound = *n;
                    }
                    break;
                case TMyField::DateTime:
                    if (!IsBlank(value)) {
                        const auto d = kx::ParseDate(kx::View(value));
                        if (!d)
                            Raise(QStringLiteral("打印项%1的值不是有效的日期：%2")
                                      .arg(Shown(f.FieldName), Shown(value)));
                        bound = QString::fromStdString(kx::FormatDate(*d)) + QStringLiteral(" 00:00:00");
                    }
                    break;
                default:
                    bound = decoder.Decode(value);
                    break;
                }
            }
            insert.Bind(static_cast<int>(i) + 2, bound);
        }
        insert.Exec();
    }
    tx.Commit();
}

// ---- The print-record browser's queries -----------------------------------------------

namespace {

// A LIKE pattern that finds the value literally anywhere in the text.
QString ContainsPattern(const QString& value) {
    QString pattern = QStringLiteral("%");
    for (const QChar c : value) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            pattern += QLatin1Char('\\');
        pattern += c;
    }
    return pattern + QLatin1Char('%');
}

// Stored dates are "yyyy-mm-dd …" texts, so bounds are zero-padded texts too.
QString DayText(std::int64_t day) {
    const std::string text = kx::FormatDate(day);
    if (text.empty())
        Raise(QStringLiteral("查询的日期超出范围"));
    return QString::fromStdString(text);
}

} // namespace

TRecordQuery BuildRecordQuery(const TMyFieldList& structure, const QString& id, const TRecordFilter& filter) {
    CheckId(id);
    // Names reach the SQL text only from the structure, exactly as the database keeps them.
    auto column = [&structure](const QByteArray& field) {
        const bool known = std::any_of(structure.begin(), structure.end(),
                                       [&field](const TMyField& f) { return f.FieldName == field; });
        if (!known)
            Raise(QStringLiteral("打印记录表中没有此列：%1").arg(Shown(field)));
        return QuoteIdent(DecodeName(field));
    };
    QStringList parts;
    TRecordQuery query;
    if (filter.PrintDate) {
        // The print time is text, "yyyy-mm-dd hh:mm:00", and so are the bounds. The unary +
        // makes SQLite compare them as the texts they are: on the bare column its declared type
        // (datetime, numeric affinity) has SQLite try to read both sides as numbers for every
        // row, which costs more than the scan itself. The + also keeps any index out of use,
        // so an index on "__fld1__" would need the bare column here.
        parts << QStringLiteral("+\"__fld1__\" >= ? AND +\"__fld1__\" < ?");
        query.Values << DayText(filter.PrintDate->First) << DayText(std::int64_t{filter.PrintDate->Last} + 1);
    }
    if (filter.NoCancelled) {
        parts << QStringLiteral("\"__fld2__\" = ?");
        query.Values << QStringLiteral("N");
    }
    for (const TTextCondition& c : filter.Texts) {
        const QString q = column(c.Field);
        switch (c.Op) {
        case TTextCondition::Equal:
            parts << q + QStringLiteral(" = ? COLLATE NOCASE");
            // A null text would bind as NULL and match nothing.
            query.Values << (c.Value.isNull() ? QString(QLatin1String("")) : c.Value);
            break;
        case TTextCondition::Contains:
            parts << q + QStringLiteral(" LIKE ? ESCAPE '\\'");
            query.Values << ContainsPattern(c.Value);
            break;
        default:
            parts << q + QStringLiteral(" NOT LIKE ? ESCAPE '\\'");
            query.Values << ContainsPattern(c.Value);
            break;
        }
    }
    for (const TNumberCondition& c : filter.Numbers) {
        const QString q = column(c.Field);
        parts << q + QStringLiteral(" >= ? AND ") + q + QStringLiteral(" <= ?");
        query.Values << c.Min << c.Max;
    }
    for (const TDateCondition& c : filter.Dates) {
        const QString q = QLatin1Char('+') + column(c.Field);
        if (c.From) {
            parts << q + QStringLiteral(" >= ?");
            query.Values << DayText(*c.From);
        }
        if (c.To) {
            parts << q + QStringLiteral(" < ?");
            query.Values << DayText(std::int64_t{*c.To} + 1);
        }
    }
    query.Sql = QStringLiteral("SELECT * FROM ") + QuoteIdent(id);
    if (!parts.isEmpty())
        query.Sql += QStringLiteral(" WHERE ") + parts.join(QStringLiteral(" AND "));
    query.Sql += QStringLiteral(" ORDER BY \"__fld0__\"");
    return query;
}

QSqlQuery QueryPrintRecords(const QString& id, const TRecordFilter& filter) {
    CheckId(id);
    const QSqlDatabase db = DataConnection();
    StartOperation();
    if (!TableExists(db, id))
        Raise(QStringLiteral("打印记录表%1不存在").arg(id));
    const TRecordQuery query = BuildRecordQuery(ReadStructure(db, id), id, filter);
    Statement s(db, query.Sql);
    for (qsizetype i = 0; i < query.Values.size(); ++i)
        s.Bind(static_cast<int>(i), query.Values[i]);
    s.Exec();
    return s.Take();
}

void SetPrintRecordCancelled(const QString& id, std::int64_t record, bool cancelled) {
    CheckId(id);
    const QSqlDatabase db = DataConnection();
    StartOperation();
    TDbTransaction tx;
    Statement s(db, QStringLiteral("UPDATE ") + QuoteIdent(id) +
                        QStringLiteral(" SET \"__fld2__\" = ? WHERE \"__fld0__\" = ?"));
    s.Bind(0, cancelled ? QStringLiteral("Y") : QStringLiteral("N"));
    s.Bind(1, static_cast<qlonglong>(record));
    s.Exec();
    // A record another program deleted must not look marked.
    if (s.Query().numRowsAffected() < 1)
        Raise(QStringLiteral("打印记录%1不存在").arg(record));
    tx.Commit();
}

void DeletePrintRecords(const QString& id, const std::vector<std::int64_t>& records) {
    CheckId(id);
    const QSqlDatabase db = DataConnection();
    StartOperation();
    TDbTransaction tx;
    Statement s(db,
                QStringLiteral("DELETE FROM ") + QuoteIdent(id) + QStringLiteral(" WHERE \"__fld0__\" = ?"));
    for (const std::int64_t record : records) {
        s.Bind(0, static_cast<qlonglong>(record));
        s.Exec();
    }
    tx.Commit();
}
