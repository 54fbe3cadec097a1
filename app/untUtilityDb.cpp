// The print-record database: the connection, its errors, the statement runner, names and
// transactions. The template tables are in untUtilityDbSchema.cpp, the records in
// untUtilityDbRecords.cpp.
#include "untUtilityDb.h"

#include "untUtility.h"
#include "untUtilityDbInternal.h"

#include "kx/AtomicSave.h"
#include "kx/Clock.h"
#include "kx/Cp936.h"
#include "kx/DateText.h"
#include "kx/FailureReason.h"
#include "kx/QtBytes.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

using namespace recdb_detail;

namespace {

const QString kConnectionName = QStringLiteral("KxData");
const QString kDataFile = QStringLiteral("Data.db");

TStatementHook& Hook() {
    static TStatementHook hook;
    return hook;
}
int g_ordinal = 0;
bool g_inTransaction = false;
// Damage SQLite reported on the connection, until the main window takes it.
std::optional<TDbDamaged> g_damage;

// Which file a path is: another program that set the database aside and made a new one leaves
// this program's connection on the old file under a new name.
struct TFileIdentity {
    dev_t dev = 0;
    ino_t ino = 0;
    bool valid = false;
    bool operator==(const TFileIdentity&) const = default;
};
TFileIdentity IdentityOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {st.st_dev, st.st_ino, true};
}
// The file the connection opened last.
TFileIdentity g_opened;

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

bool IsDamage(int code) {
    return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

bool IsBusy(int code) {
    return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

// The file the connection is on; the one it would open when it is closed.
QString ConnectedFile() {
    if (QSqlDatabase::contains(kConnectionName)) {
        const QString name = QSqlDatabase::database(kConnectionName, false).databaseName();
        if (!name.isEmpty())
            return name;
    }
    return DataFile();
}

// Damage found: worded with the file's path and kept for the main window's offer.
TDbDamaged NoteDamage(const QString& path, const QString& reason, int code) {
    TDbDamaged damage(path, reason, code);
    g_damage = damage;
    return damage;
}

const QString kCreateMeta = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS \"TableStructure\" (\"TableName\" TEXT NOT NULL, \"FieldName\" TEXT "
    "NOT NULL, \"FieldDataType\" TEXT NOT NULL, \"FieldWidth\" INTEGER, \"FieldDecimal\" INTEGER)");

} // namespace

namespace recdb_detail {

[[noreturn]] void Raise(const QString& message) {
    throw TDbError(message.toStdString());
}

// Messages that name a code page 936 text show it decoded.
QString Shown(const QByteArray& bytes) {
    return kx::FromCp936(bytes);
}

// ---- The statement runner -------------------------------------------------------------

// Each public operation numbers its statements from 1.
void StartOperation() {
    g_ordinal = 0;
}

void CallHook(const QString& sql) {
    ++g_ordinal;
    if (Hook())
        Hook()(g_ordinal, sql);
}

void Run(const QSqlDatabase& db, const QString& sql) {
    Statement s(db, sql);
    s.Exec();
}

sqlite3* SqliteHandle(const QSqlDatabase& db) {
    const QVariant handle = db.driver()->handle();
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
        return *static_cast<sqlite3* const*>(handle.constData());
    return nullptr;
}

QSqlDatabase WritableConnection() {
    QSqlDatabase db = DataConnection();
    // SQLite opens a file it may not write read-only and stays so: once the file or its folder
    // may be written again, a new connection can.
    sqlite3* h = SqliteHandle(db);
    if (h && !g_inTransaction &&
        (sqlite3_db_readonly(h, "main") == 1 || IdentityOf(ConnectedFile()) != g_opened)) {
        db = QSqlDatabase(); // no handle of the old connection may stay
        CloseDataConnection();
        db = DataConnection();
    }
    return db;
}

TrialChange::TrialChange(const QSqlDatabase& db)
    : db_(db) {
    Run(db_, QStringLiteral("SAVEPOINT kx_trial"));
}

TrialChange::~TrialChange() {
    // Outside the hook: a trial is always taken back.
    QSqlQuery q(db_);
    q.exec(QStringLiteral("ROLLBACK TO kx_trial"));
    q.exec(QStringLiteral("RELEASE kx_trial"));
}

TDbError CannotWrite(const TDbError& e) {
    if (e.Code() == 0 || IsDamage(e.Code()))
        return e;
    return TDbError((QStringLiteral("打印记录数据库无法写入：") + ConnectedFile() + QStringLiteral("\r\n"))
                            .toStdString() +
                        e.what(),
                    e.Code());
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

QVariant NullInt() {
    return QVariant(QMetaType::fromType<int>());
}

void CheckId(const QString& id) {
    if (!IsValidFileId(id))
        Raise(QStringLiteral("模板标识不正确：%1").arg(id));
}

} // namespace recdb_detail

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
        const QString reason = QString::fromStdString(kx::ErrnoReason(errno));
        throw TDbError((QStringLiteral("无法打开打印记录数据库：") + path + QStringLiteral("\r\n") + reason)
                           .toStdString());
    }
    ::fchmod(fd, 0600); // the umask may have taken bits of the owner's
    ::close(fd);
}

} // namespace

TDbDamaged::TDbDamaged(const QString& path, const QString& reason, int code)
    : TDbError(std::string(kx::SqliteSentence(code)) + "：" +
                   (path + QStringLiteral("\r\n") + reason).toStdString(),
               code)
    , path_(path)
    , reason_(reason) {}

TDbError DbErrorOf(const QSqlError& error) {
    const int code = PrimaryCode(error);
    if (IsDamage(code))
        return NoteDamage(ConnectedFile(), SqliteText(error), code);
    return TDbError(kx::SqliteReason(code, SqliteText(error).toStdString()), code);
}

std::optional<TDbDamaged> TakeDatabaseDamage() {
    return std::exchange(g_damage, std::nullopt);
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
        Raise(QStringLiteral("无法创建数据目录：%1\r\n%2").arg(dir, kx::ErrnoReasonString(errno)));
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
    g_opened = IdentityOf(path);
    // open() succeeds on any file. Reading the whole schema and checking every page makes SQLite
    // find a damaged header, schema or table now, at start and not at the first print. Such a
    // file is left as it is.
    QSqlError error;
    QString finding; // the check's first finding when it is not "ok"
    {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
            error = q.lastError();
        } else if (!q.exec(QStringLiteral("PRAGMA quick_check(1)"))) {
            // Another program writing past the busy time-out: the check waits for the next start.
            if (!IsBusy(PrimaryCode(q.lastError())))
                error = q.lastError();
        } else if (q.next() && q.value(0).toString() != QLatin1String("ok")) {
            // Its lines after the "*** in database main ***" heading say what is wrong where.
            QStringList lines = q.value(0).toString().split(QLatin1Char('\n'));
            lines.removeIf([](const QString& l) { return l.startsWith(QLatin1String("*** ")); });
            finding = lines.isEmpty() ? q.value(0).toString() : lines.join(QStringLiteral("\r\n"));
        } else if (q.lastError().isValid()) {
            error = q.lastError();
        }
        if (!error.isValid() && finding.isEmpty() && !q.exec(kCreateMeta))
            error = q.lastError();
    }
    if (!finding.isEmpty()) {
        db.close();
        throw NoteDamage(path, finding, SQLITE_CORRUPT);
    }
    if (error.isValid()) {
        db.close();
        const int code = PrimaryCode(error);
        if (IsDamage(code))
            throw NoteDamage(path, SqliteText(error), code);
        throw cannotOpen(error);
    }
    g_inTransaction = false;
    return db;
}

void CheckDatabaseWritable() {
    try {
        const QSqlDatabase db = WritableConnection();
        StartOperation();
        TDbTransaction tx;
        TrialChange trial(db);
        // A row, so that a page changes and its old content goes to the journal.
        Run(db, QStringLiteral("INSERT INTO \"TableStructure\" (\"TableName\", \"FieldName\", "
                               "\"FieldDataType\") VALUES ('', '', 'C')"));
    } catch (const TDbError& e) {
        // Kept busy by another program past the time-out: in use, not read-only.
        if (!IsBusy(e.Code()))
            throw CannotWrite(e);
    }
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
    g_damage.reset();
}

QString SetAsideDamagedDatabase() {
    const TFileIdentity damaged = g_opened;
    CloseDataConnection();
    const QString path = DataFile();
    // Another program set it aside first (and may have made a new one): nothing of ours to move.
    if (damaged.valid && IdentityOf(path) != damaged)
        return QString();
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
    // A rename in the folder, never a copy: the file is set aside whole or not at all.
    const auto rename = [](const QString& from, const QString& to) {
        return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
    };
    const auto move = [&moved, &rename](const QString& from, const QString& to) {
        if (rename(from, to)) {
            moved.emplace_back(from, to);
            return;
        }
        const int error = errno;
        for (auto it = moved.rbegin(); it != moved.rend(); ++it)
            rename(it->second, it->first);
        throw TDbError(
            (QStringLiteral("无法将打印记录数据库改名：") + from + QStringLiteral("\r\n")).toStdString() +
            kx::ErrnoReason(error));
    };
    // The journals go first: a journal left behind would be replayed into the new database.
    for (const QString& side : sides)
        if (present(path + side))
            move(path + side, target + side);
    move(path, target);
    return target;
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
