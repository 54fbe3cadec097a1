// The print-record database, checked where it matters through the sqlite3 shell: an outside
// reader proves more about what is stored than our own code reading it back.
#include "DamagedDb.h"
#include "FullFolder.h"
#include "ReadOnlyPath.h"

#include "kx/Clock.h"
#include "kx/DateText.h"
#include "kx/QtBytes.h"
#include "untKxTemplate.h"
#include "untUtility.h"
#include "untUtilityDb.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

// Two ids of the valid form; kId2 serves wherever a second table, or a missing one, is needed.
const QString kId = QStringLiteral("__0123456789ABCDEF0123456789ABCDEF__");
const QString kId2 = QStringLiteral("__FEDCBA9876543210FEDCBA9876543210__");

// Item names and values travel as CP936 bytes, so UTF-8 test text is converted before it reaches
// the code under test.
QByteArray Cp(const char* utf8) {
    return kx::ToCp936(QString::fromUtf8(utf8)).value();
}

// Runs the sqlite3 shell on the file and fails the test unless it ends within 60 s with exit code
// 0. The shell separates columns with '|' and rows with '\n' and prints NULL as nothing, so
// "B|D||" means two empty columns. One trailing newline is cut so that single results compare as
// plain strings.
QString Shell(const QString& db, const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("sqlite3"), QStringList{db} + args);
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QString out = QString::fromUtf8(p.readAllStandardOutput());
    if (out.endsWith(QLatin1Char('\n')))
        out.chop(1);
    return out;
}

// An item list: kind, UTF-8 name, save flag (-1 keeps the kind's default), digits, decimals.
struct ItemSpec {
    // A value from TKxItemKind, cast in AddItems.
    int kind;
    const char* name;
    // Copied into SaveToPrtRec unless negative; 1 makes an item saveable by default in these
    // specs.
    int save = 1;
    // Only edit items get this and decimal; every other kind ignores both.
    int onlyDigit = 0;
    int decimal = 0;
};

// Creates each item from its kind. Only item types that satisfy KxRecordedItem get the name and
// save flag; for any other kind the spec's name is dropped. The edit-only number settings are
// applied afterwards through a dynamic_cast.
void AddItems(TKxTemplate& tpl, const std::vector<ItemSpec>& specs) {
    for (const ItemSpec& s : specs) {
        auto item = CreateItem(static_cast<TKxItemKind>(s.kind));
        auto set = [&](auto& it) {
            it.Name = Cp(s.name);
            if (s.save >= 0)
                it.SaveToPrtRec = static_cast<std::uint8_t>(s.save);
        };
        VisitItem(*item, [&](auto& it) {
            if constexpr (KxRecordedItem<decltype(it)>)
                set(it);
        });
        if (auto* edit = dynamic_cast<TKxEdit*>(item.get())) {
            edit->OnlyDigit = static_cast<std::uint8_t>(s.onlyDigit);
            edit->Decimal = s.decimal;
        }
        tpl.ItemList.push_back(std::move(item));
    }
}

// Builds a template holding just the given items, in the given order.
TKxTemplate Items(const std::vector<ItemSpec>& specs) {
    TKxTemplate tpl;
    AddItems(tpl, specs);
    return tpl;
}

// Two items: A, a number edit with two decimals that gives N 12 2, and B, a date.
const std::vector<ItemSpec> kPartExample = {{ikEdit, "A", 1, 1, 2}, {ikDate, "B"}};

// One string per field as "name|type|width|decimals". DataType indexes "CND" directly, so its
// value has to be 0, 1 or 2.
std::vector<std::string> Describe(const TMyFieldList& fields) {
    std::vector<std::string> out;
    for (const TMyField& f : fields)
        out.push_back(kx::FromCp936(f.FieldName).toStdString() + "|" + "CND"[f.DataType] + "|" +
                      std::to_string(f.Width) + "|" + std::to_string(f.Decimals));
    return out;
}

// Returns the message of any std::exception the call throws, or "<no error>" when it succeeds.
std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "<no error>";
}

// Only the name is converted to CP936. The value bytes are taken as they are, so callers pass
// Cp(...) for non-ASCII values.
TKxItemValue Value(const char* name, const QByteArray& value, int kind = ikEdit) {
    TKxItemValue v;
    v.ItemKind = static_cast<std::uint8_t>(kind);
    v.Name = Cp(name);
    v.Value = value;
    return v;
}

// Each test runs on a fresh temporary root, so none sees another's database.
class RecDb : public ::testing::Test {
protected:
    // Setting the root does not by itself create the database file; a test below checks that a
    // refusal leaves no file behind.
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        UseRoot(root_.path());
    }
    // Clears the hook, closes the connection and unsets the root, so nothing the test set survives
    // into the next one.
    void TearDown() override {
        SetStatementHook(nullptr);
        CloseDataConnection();
        SetAppRoot({});
    }
    // Closes first so that the next DataConnection opens the file under the new root and not the
    // one still open.
    void UseRoot(const QString& root) {
        CloseDataConnection();
        SetAppRoot(root);
        SetDataDir();
        db_ = root + QStringLiteral("/Data/Data.db");
    }
    QString Sql(const QString& sql) { return Shell(db_, {sql}); }
    QString Dump() { return Sql(QStringLiteral(".dump")); }
    // Each item column as "name|type", read from the table's schema and not from TableStructure.
    QString Columns(const QString& id = kId) {
        return Sql(QStringLiteral("SELECT name, type FROM pragma_table_info('%1')").arg(id));
    }
    // The structure rows in rowid order, i.e. the order they were inserted in.
    QString Structure(const QString& id = kId) {
        return Sql(
            QStringLiteral("SELECT FieldName, FieldDataType, FieldWidth, FieldDecimal FROM TableStructure "
                           "WHERE TableName = '%1' ORDER BY rowid")
                .arg(id));
    }
    // The id goes into the SQL text unquoted inside double quotes; only test ids are passed.
    QString Rows(const QString& id = kId) { return Sql(QStringLiteral("SELECT * FROM \"%1\"").arg(id)); }

    QTemporaryDir root_;
    QString db_;
    // Every print time below comes from this clock. Rows show 09:07:00, so print times are stored
    // to the minute, while names made from the time, such as the set-aside file, keep the seconds.
    kx::FixedClock clock_{kx::EncodeDateTime(2008, 3, 5, 9, 7, 41)};
};

// ---- Item columns ---------------------------------------------------------------------

TEST_F(RecDb, RecordFieldsOfItemsAndOfTheTemplateFile) {
    // Number edits have width 10 plus decimals: 2 decimals give 12, 0 give 10. Currency and upper
    // currency are N 12 2, dates D 0 0, a saved check is C 1, and every other saveable kind is C
    // 255.
    const std::vector<std::string> expected = {
        "A|N|12|2",    "E0|N|10|0",   "文本|C|255|0", "Combo|C|255|0", "Code|C|255|0", "Pic|C|255|0",
        "Pwd|C|255|0", "Zip|C|255|0", "Day|D|0|0",    "金额|N|12|2",   "Cap|N|12|2",   "Ok|C|1|0",
    };
    // Check and picture at their defaults are not saveable; lines, rectangles, labels and
    // an empty name give nothing; neither does an item that is not saveable.
    const TKxTemplate tpl = Items({{ikEdit, "A", 1, 1, 2},
                                   {ikEdit, "E0", 1, 1, 0},
                                   {ikEdit, "文本"},
                                   {ikComboBox, "Combo"},
                                   {ikBarcode, "Code"},
                                   {ikPicture, "Pic"},
                                   {ikPassword, "Pwd"},
                                   {ikPostalCode, "Zip"},
                                   {ikDate, "Day"},
                                   {ikCurrency, "金额"},
                                   {ikUpperCurrency, "Cap"},
                                   {ikCheck, "Ok"},
                                   {ikCheck, "Ck0", -1},
                                   {ikPicture, "Pic0", -1},
                                   {ikLine, ""},
                                   {ikRect, ""},
                                   {ikLabel, "L"},
                                   {ikEdit, ""},
                                   {ikEdit, "NoSave", 0, 1, 2}});
    TMyFieldList fields;
    // With an empty path the given template is used. The file read below has to give the same
    // list, so the fixture file has to describe the same items.
    CollectRecordFields(QString(), fields, &tpl);
    EXPECT_EQ(Describe(fields), expected);

    TMyFieldList fromFile;
    CollectRecordFields(QStringLiteral(KX_FIXTURE_DIR "/recdb-items.tpl"), fromFile);
    EXPECT_EQ(Describe(fromFile), expected);
}

// Two names that SQLite would take as one column must be refused: ASCII letters that differ only
// in case, or a name equal to one of the fixed columns in any case.
TEST_F(RecDb, RecordFieldsRefuseNamesThatWouldBeOneColumn) {
    struct Case {
        std::vector<ItemSpec> items;
        std::string error; // empty: the fields below
        std::vector<std::string> fields;
    };
    // The message names the second of the two clashing items. An item that is not saved takes no
    // column, so its name cannot clash.
    const std::vector<Case> cases = {
        {{{ikEdit, "A"}, {ikDate, "a"}}, "打印项名称重复：a", {}},
        {{{ikEdit, "__FLD1__"}}, "打印项名称重复：__FLD1__", {}},
        {{{ikEdit, "X"}, {ikCheck, "__fld3__"}}, "打印项名称重复：__fld3__", {}},
        {{{ikEdit, "A"}, {ikEdit, "a", 0}}, "", {"A|C|255|0"}},
        // Only ASCII letters fold: full-width letters are two columns for SQLite too.
        {{{ikEdit, "Ａ"}, {ikEdit, "ａ"}}, "", {"Ａ|C|255|0", "ａ|C|255|0"}},
        // A crafted Decimal is limited before the width is computed.
        {{{ikEdit, "D", 1, 1, 1000}, {ikEdit, "E", 1, 1, -7}}, "", {"D|N|38|28", "E|N|10|0"}},
    };
    for (const Case& c : cases) {
        const TKxTemplate tpl = Items(c.items);
        TMyFieldList fields;
        if (c.error.empty()) {
            CollectRecordFields(QString(), fields, &tpl);
            EXPECT_EQ(Describe(fields), c.fields);
        } else {
            // The same refusal comes from the create, and it comes before the database is even
            // opened, since the file is still missing afterwards.
            EXPECT_EQ(ErrorOf([&] { CollectRecordFields(QString(), fields, &tpl); }), c.error);
            // Refused before any SQL: not even the database file appears.
            EXPECT_EQ(ErrorOf([&] { CreatePrintRecordTable(QString(), kId, &tpl); }), c.error);
            EXPECT_FALSE(QFile::exists(db_));
        }
    }

    // A name whose bytes do not convert, and one with a NUL inside; the NUL is kept by giving the
    // length explicitly.
    TKxTemplate bad = Items({{ikEdit, "x"}});
    static_cast<TKxEdit&>(*bad.ItemList[0]).Name = QByteArray("a\xFF", 2);
    TMyFieldList fields;
    EXPECT_EQ(ErrorOf([&] { CollectRecordFields(QString(), fields, &bad); }), "打印项名称含有无效字符");
    static_cast<TKxEdit&>(*bad.ItemList[0]).Name = QByteArray("a\0b", 3);
    EXPECT_EQ(ErrorOf([&] { CollectRecordFields(QString(), fields, &bad); }), "打印项名称含有无效字符");
}

TEST_F(RecDb, RecordFieldsOfAFileThatDoesNotRead) {
    const QString garbage = root_.filePath(QStringLiteral("garbage.tpl"));
    QFile f(garbage);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a template");
    f.close();
    // A list that already holds an entry shows that a failed read leaves the caller's list
    // untouched.
    TMyFieldList fields{{"keep", TMyField::Text, 255, 0, 0}};
    EXPECT_EQ(ErrorOf([&] { CollectRecordFields(garbage, fields); }), "文件格式不正确!");
    EXPECT_EQ(fields.size(), 1u); // the out list is kept on failure
    EXPECT_EQ(ErrorOf([&] { CreatePrintRecordTable(garbage, kId, nullptr); }), "文件格式不正确!");
    // rfind(prefix, 0) == 0 checks only that the message starts with the prefix; the rest depends
    // on the system's error text.
    EXPECT_EQ(ErrorOf([&] {
                  CollectRecordFields(root_.filePath("missing.tpl"), fields);
              }).rfind("打开文件失败：", 0),
              0u);
}

// ---- Create, structure, drop ----------------------------------------------------------

TEST_F(RecDb, CreateGivesTheFixedColumnsAndOneColumnPerItem) {
    // After the table's own columns come four fixed ones: __fld0__ is the INTEGER primary key,
    // __fld1__ the print time, __fld2__ one character, and __fld3__ up to 100 characters.
    const TKxTemplate tpl = Items(kPartExample);
    CreatePrintRecordTable(QString(), kId, &tpl);
    EXPECT_EQ(Sql(QStringLiteral("PRAGMA table_info('%1')").arg(kId)),
              "0|__fld0__|INTEGER|0||1\n1|__fld1__|datetime|0||0\n2|__fld2__|char(1)|0||0\n"
              "3|__fld3__|char(100)|0||0\n4|A|decimal(12, 2)|0||0\n5|B|datetime|0||0");
    // B's width and decimals are stored empty, and loading reads them back as 0 0.
    EXPECT_EQ(Structure(), "A|N|12|2\nB|D||");
    TMyFieldList loaded;
    LoadTableStructure(kId, loaded);
    EXPECT_EQ(Describe(loaded), (std::vector<std::string>{"A|N|12|2", "B|D|0|0"}));
    EXPECT_TRUE(PrintRecordTableExists(kId));

    // Neither item is saveable, so the table gets only the fixed columns and the structure gets no
    // rows.
    const TKxTemplate none = Items({{ikLabel, "L"}, {ikCheck, "C", -1}});
    CreatePrintRecordTable(QString(), kId2, &none);
    EXPECT_EQ(Columns(kId2), "__fld0__|INTEGER\n__fld1__|datetime\n__fld2__|char(1)\n__fld3__|char(100)");
    EXPECT_EQ(Structure(kId2), "");

    // An existing table: an error, and nothing changes.
    const QString before = Dump();
    const TKxTemplate other = Items({{ikEdit, "Z"}});
    // The text comes from SQLite itself. The dump taken before and after shows that the structure
    // rows were not touched either.
    EXPECT_NE(ErrorOf([&] { CreatePrintRecordTable(QString(), kId, &other); }).find("already exists"),
              std::string::npos);
    EXPECT_EQ(Dump(), before);
}

// Names keep blanks at their edges and quotes inside through a save and a load. Text rows leave
// the decimals empty, and date rows leave both width and decimals empty.
TEST_F(RecDb, NamesWithEdgeBlanksSurviveTheStructureRows) {
    const TMyFieldList fields = {{" A ", TMyField::Text, 255, 0, 0},
                                 {Cp("名 "), TMyField::Number, 12, 2, 0},
                                 {"it's", TMyField::DateTime, 0, 0, 0}};
    SaveTableStructure(kId, fields);
    TMyFieldList loaded;
    LoadTableStructure(kId, loaded);
    EXPECT_EQ(loaded, fields);
    EXPECT_EQ(Structure(), " A |C|255|\n名 |N|12|2\nit's|D||");

    const TKxTemplate tpl = Items({{ikEdit, " A "}});
    CreatePrintRecordTable(QString(), kId2, &tpl);
    // Value trims nothing from the name either, so " A " finds its column on append.
    AppendPrintRecords(kId2, {{Value(" A ", "x")}});
    EXPECT_EQ(Sql(QStringLiteral("SELECT \" A \" FROM \"%1\"").arg(kId2)), "x");
}

// Dropping one table removes its table and its structure rows and leaves the other table's alone.
TEST_F(RecDb, DropRemovesTheTableAndItsRowsOnly) {
    const TKxTemplate tpl = Items(kPartExample);
    CreatePrintRecordTable(QString(), kId, &tpl);
    CreatePrintRecordTable(QString(), kId2, &tpl);
    AppendPrintRecords(kId, {{Value("A", "1")}});
    DropPrintRecordTable(kId);
    EXPECT_EQ(Sql(QStringLiteral("SELECT name FROM sqlite_master ORDER BY name")),
              "TableStructure\n" + kId2 + "\nsqlite_sequence");
    EXPECT_EQ(Structure(), "");
    EXPECT_EQ(Structure(kId2), "A|N|12|2\nB|D||");
    EXPECT_FALSE(PrintRecordTableExists(kId));

    // Structure rows without a table: deleted, no error.
    SaveTableStructure(kId, {{"A", TMyField::Text, 255, 0, 0}});
    DropPrintRecordTable(kId);
    EXPECT_EQ(Structure(), "");
}

// Each bad id is refused with the same message by all seven operations. The statement count of
// zero shows that the id is checked before any SQL runs, and the dump shows nothing changed.
TEST_F(RecDb, BadIdsRunNoStatement) {
    const TKxTemplate tpl = Items(kPartExample);
    CreatePrintRecordTable(QString(), kId, &tpl);
    const QString before = Dump();
    int statements = 0;
    SetStatementHook([&](int, const QString&) { ++statements; });
    // A lower-case copy of a valid id is refused, so case matters in the id, unlike in table
    // names.
    for (const QString& id : {QStringLiteral("TableStructure"), kId.toLower(), kId + QStringLiteral("\"; --"),
                              QStringLiteral("sqlite_sequence"), QStringLiteral("__0123__"), QString()}) {
        const std::string expected = "模板标识不正确：" + id.toStdString();
        TMyFieldList fields;
        EXPECT_EQ(ErrorOf([&] { DropPrintRecordTable(id); }), expected);
        EXPECT_EQ(ErrorOf([&] { CreatePrintRecordTable(QString(), id, &tpl); }), expected);
        EXPECT_EQ(ErrorOf([&] { AlterPrintRecordTable(QString(), id, &tpl); }), expected);
        EXPECT_EQ(ErrorOf([&] { AppendPrintRecords(id, {{Value("A", "1")}}); }), expected);
        EXPECT_EQ(ErrorOf([&] { LoadTableStructure(id, fields); }), expected);
        EXPECT_EQ(ErrorOf([&] { SaveTableStructure(id, fields); }), expected);
        EXPECT_EQ(ErrorOf([&] { PrintRecordTableExists(id); }), expected);
    }
    EXPECT_EQ(statements, 0);
    SetStatementHook(nullptr);
    EXPECT_EQ(Dump(), before);
}

TEST_F(RecDb, QuoteIdentDoublesInnerQuotesOnly) {
    // QuoteIdent wraps the name in double quotes and doubles the quotes inside; brackets get no
    // special treatment.
    EXPECT_EQ(QuoteIdent(QStringLiteral("a\" int, \"b")), QStringLiteral("\"a\"\" int, \"\"b\""));
    EXPECT_EQ(QuoteIdent(QStringLiteral("[x]")), QStringLiteral("\"[x]\""));
    EXPECT_EQ(QuoteIdent(QString()), QStringLiteral("\"\""));
    EXPECT_TRUE(IsValidFileId(QStringLiteral("__00000000000000000000000000000000__")));
    // A trailing newline is refused, so the id has to match as a whole and not just as a prefix.
    EXPECT_FALSE(IsValidFileId(kId + QStringLiteral("\n")));
}

// ---- Alter ----------------------------------------------------------------------------

TEST_F(RecDb, AlterKeepsEveryUnchangedColumnAndItsValues) {
    // Each case builds the table from before, stores one row, alters to after, and then compares
    // the columns, the structure rows and the row's item values.
    struct Case {
        const char* what;
        std::vector<ItemSpec> before; // empty: no table
        std::vector<ItemSpec> after;
        const char* columns; // item columns after the fixed ones
        const char* structure;
        const char* row; // the item columns of the one row
    };
    // A and B are the example's items; the cases change them one way at a time.
    const ItemSpec a{ikEdit, "A", 1, 1, 2}, b{ikDate, "B"};
    // A changed column is dropped and added again at the end, so its value is lost: after the
    // decimals change the row reads "2008-03-05 00:00:00|", with B kept and A empty. Structure
    // rows list new and changed fields first, then the unchanged ones.
    const std::vector<Case> cases = {
        {"decimals changed",
         {a, b},
         {{ikEdit, "A", 1, 1, 3}, b},
         "B|datetime\nA|decimal(13, 3)",
         "A|N|13|3\nB|D||",
         "2008-03-05 00:00:00|"},
        {"renamed", {a, b}, {a, {ikDate, "C"}}, "A|decimal(12, 2)\nC|datetime", "C|D||\nA|N|12|2", "1.25|"},
        {"added", {a}, {a, {ikEdit, "C"}}, "A|decimal(12, 2)\nC|varchar(255)", "C|C|255|\nA|N|12|2", "1.25|"},
        {"removed", {a, b}, {a}, "A|decimal(12, 2)", "A|N|12|2", "1.25"},
        {"retyped",
         {{ikEdit, "T"}, a},
         {{ikEdit, "T", 1, 1, 2}, a},
         "A|decimal(12, 2)\nT|decimal(12, 2)",
         "T|N|12|2\nA|N|12|2",
         "1.25|"},
        {"case only", {{ikEdit, "m"}}, {{ikEdit, "M"}}, "M|varchar(255)", "M|C|255|", ""},
        {"unchanged",
         {a, b},
         {a, b},
         "A|decimal(12, 2)\nB|datetime",
         "A|N|12|2\nB|D||",
         "1.25|2008-03-05 00:00:00"},
        {"no table", {}, {a, b}, "A|decimal(12, 2)\nB|datetime", "A|N|12|2\nB|D||", ""},
    };
    const QString fixed =
        QStringLiteral("__fld0__|INTEGER\n__fld1__|datetime\n__fld2__|char(1)\n__fld3__|char(100)\n");
    // The drop at the start of each case also clears the previous case's structure rows, so every
    // case starts with no table.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DropPrintRecordTable(kId);
        if (!c.before.empty()) {
            const TKxTemplate before = Items(c.before);
            CreatePrintRecordTable(QString(), kId, &before);
            // Values for names that are not columns are ignored, so one record fits every before
            // list.
            AppendPrintRecords(
                kId, {{Value("A", "1.25"), Value("B", "2008-03-05"), Value("T", "abc"), Value("m", "x")}});
        }
        const TKxTemplate after = Items(c.after);
        AlterPrintRecordTable(QString(), kId, &after);
        EXPECT_EQ(Columns(), fixed + QString::fromUtf8(c.columns));
        EXPECT_EQ(Structure(), QString::fromUtf8(c.structure));
        QString items;
        if (!c.before.empty()) {
            const QString row = Rows();
            // section from index 4 skips the four fixed columns. This works only because no stored
            // value contains '|'.
            items = row.section(QLatin1Char('|'), 4);
            // Row id 1, the print time to the minute, 'N' for not cancelled, and an empty
            // __fld3__.
            EXPECT_TRUE(row.startsWith(QStringLiteral("1|2008-03-05 09:07:00|N||"))) << row.toStdString();
        } else {
            EXPECT_EQ(Rows(), "");
        }
        EXPECT_EQ(items, QString::fromUtf8(c.row));
    }
}

// Two drops and two adds: A's decimals change, B is renamed E, K stays.
const std::vector<ItemSpec> kAlterBefore = {{ikEdit, "A", 1, 1, 2}, {ikDate, "B"}, {ikEdit, "K"}};
// A and B have to go and A and E come in; K is kept where it is.
const std::vector<ItemSpec> kAlterAfter = {{ikEdit, "A", 1, 1, 3}, {ikEdit, "K"}, {ikDate, "E"}};

// The alter runs as one transaction, started with BEGIN IMMEDIATE, which takes SQLite's write lock
// at once. It checks that the table exists (case-insensitively, as SQLite table names are), reads
// the old structure, drops before it adds, and rewrites every structure row.
TEST_F(RecDb, AlterRunsOneStatementPerStepInOneTransaction) {
    const TKxTemplate before = Items(kAlterBefore), after = Items(kAlterAfter);
    CreatePrintRecordTable(QString(), kId, &before);
    QStringList run;
    SetStatementHook([&](int ordinal, const QString& sql) {
        // Ordinals must start at 1 and rise by one with each statement, so none runs unseen.
        EXPECT_EQ(ordinal, run.size() + 1);
        run << sql;
    });
    AlterPrintRecordTable(QString(), kId, &after);
    const QString t = QuoteIdent(kId);
    const QString ins =
        QStringLiteral("INSERT INTO \"TableStructure\" (\"TableName\", \"FieldName\", "
                       "\"FieldDataType\", \"FieldWidth\", \"FieldDecimal\") VALUES (?, ?, ?, ?, ?)");
    EXPECT_EQ(
        run,
        (QStringList{
            QStringLiteral("BEGIN IMMEDIATE"),
            QStringLiteral("SELECT \"name\" FROM sqlite_master WHERE \"type\" = 'table' AND \"name\" = ? "
                           "COLLATE NOCASE"),
            QStringLiteral("SELECT \"FieldName\", \"FieldDataType\", \"FieldWidth\", \"FieldDecimal\" "
                           "FROM \"TableStructure\" WHERE \"TableName\" = ? ORDER BY rowid"),
            "ALTER TABLE " + t + " DROP COLUMN \"A\"",
            "ALTER TABLE " + t + " DROP COLUMN \"B\"",
            "ALTER TABLE " + t + " ADD COLUMN \"A\" decimal(13, 3)",
            "ALTER TABLE " + t + " ADD COLUMN \"E\" datetime",
            QStringLiteral("DELETE FROM \"TableStructure\" WHERE \"TableName\" = ?"),
            ins,
            ins,
            ins,
            QStringLiteral("COMMIT"),
        }));
    // A and E come first as new, and K follows as unchanged.
    EXPECT_EQ(Structure(), "A|N|13|3\nE|D||\nK|C|255|");
}

// A statement that fails at any point of a change leaves the database as it was; the
// same change then succeeds.
TEST_F(RecDb, AFailureAtAnyStatementLeavesTheDatabaseAsBefore) {
    const TKxTemplate before = Items(kAlterBefore), after = Items(kAlterAfter);
    const std::vector<TKxPrintRecord> three = {
        {Value("A", "1")}, {Value("A", "2"), Value("K", "k")}, {Value("A", "3"), Value("B", "2008-1-2")}};
    struct Op {
        const char* what;
        std::function<void()> run;
    };
    const std::vector<Op> ops = {
        {"alter", [&] { AlterPrintRecordTable(QString(), kId, &after); }},
        {"create", [&] { CreatePrintRecordTable(QString(), kId2, &after); }},
        {"append", [&] { AppendPrintRecords(kId, three); }},
        {"drop", [&] { DropPrintRecordTable(kId); }},
        {"structure",
         [&] {
             SaveTableStructure(kId, {{"Q", TMyField::Text, 9, 0, 0}});
         }},
    };
    for (const Op& op : ops) {
        SCOPED_TRACE(op.what);
        DropPrintRecordTable(kId);
        DropPrintRecordTable(kId2);
        CreatePrintRecordTable(QString(), kId, &before);
        AppendPrintRecords(kId, {{Value("A", "9.5"), Value("B", "2008-03-05"), Value("K", "kept")}});
        const QString state = Dump();
        int k = 1;
        for (;; ++k) {
            // The hook throws std::runtime_error and not TDbError, so the error that comes out
            // shows the operation lets a foreign exception through as it is.
            SetStatementHook([k](int ordinal, const QString&) {
                if (ordinal == k)
                    throw std::runtime_error("hook");
            });
            const std::string error = ErrorOf(op.run);
            SetStatementHook(nullptr);
            if (error == "<no error>")
                break;
            EXPECT_EQ(error, "hook") << "k=" << k;
            EXPECT_EQ(Dump(), state) << "k=" << k;
        }
        // A run first got through at k, so the operation has k - 1 statements, and each one failed
        // once. At least three statements each had a failing run.
        EXPECT_GE(k, 4);
        // The successful run really changed something, so the identical dumps above were not
        // comparing a no-op.
        EXPECT_NE(Dump(), state);
    }
}

// Inside a caller's TDbTransaction the operations open none of their own. Without Commit, leaving
// the scope undoes the create and the append, and only TableStructure stays in sqlite_master.
TEST_F(RecDb, ACallersTransactionHoldsTheOperations) {
    const TKxTemplate tpl = Items(kPartExample);
    {
        TDbTransaction tx;
        CreatePrintRecordTable(QString(), kId, &tpl);
        AppendPrintRecords(kId, {{Value("A", "1")}});
    }
    EXPECT_EQ(Sql(QStringLiteral("SELECT count(*) FROM sqlite_master")), "1");
    {
        TDbTransaction tx;
        CreatePrintRecordTable(QString(), kId, &tpl);
        AppendPrintRecords(kId, {{Value("A", "1")}});
        tx.Commit();
    }
    // Committed this time. The id is 1 again because the first row was undone.
    EXPECT_EQ(Rows(), "1|2008-03-05 09:07:00|N||1|");
}

// ---- Append ---------------------------------------------------------------------------

TEST_F(RecDb, TwoRecordsOfOneCallShareTheirPrintTime) {
    // Both records get one print time from a single clock reading.
    const TKxTemplate tpl = Items(kPartExample);
    CreatePrintRecordTable(QString(), kId, &tpl);
    const TKxPrintRecord r = {Value("A", "1.50"), Value("B", "2008-03-05", ikDate)};
    AppendPrintRecords(kId, {r, r});
    // "1.50" is stored as the number 1.5, and the date as "2008-03-05 00:00:00".
    EXPECT_EQ(Rows(), "1|2008-03-05 09:07:00|N||1.5|2008-03-05 00:00:00\n"
                      "2|2008-03-05 09:07:00|N||1.5|2008-03-05 00:00:00");
    // __fld3__ stays NULL, and A is stored as a real and not as text.
    EXPECT_EQ(Sql(QStringLiteral("SELECT typeof(\"__fld3__\"), typeof(\"A\") FROM \"%1\"").arg(kId)),
              "null|real\nnull|real");
    // Appending to a table that does not exist is refused with a message naming the id.
    EXPECT_EQ(ErrorOf([&] { AppendPrintRecords(kId2, {r}); }), "打印记录表" + kId2.toStdString() + "不存在");
}

TEST_F(RecDb, ValuesAreStoredByTheirColumnsType) {
    // A picture's base64 text: 10 000 characters with CR LF every 76.
    QByteArray picture;
    // i counts characters from the 64-character alphabet. After every 76th one "\r\n" is added,
    // and the truncate cuts the text to exactly 10 000 bytes.
    for (int i = 0; picture.size() < 10000; ++i) {
        picture +=
            static_cast<char>("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"[i % 64]);
        if (i % 76 == 75)
            picture += "\r\n";
    }
    picture.truncate(10000);
    const TKxTemplate tpl = Items({{ikEdit, "N", 1, 1, 2},
                                   {ikCurrency, "N2"},
                                   {ikDate, "D"},
                                   {ikDate, "D2"},
                                   {ikEdit, "C"},
                                   {ikEdit, "C2"},
                                   {ikPicture, "P"},
                                   {ikEdit, "A"},
                                   {ikEdit, "Dup"},
                                   {ikPassword, "Pwd"},
                                   {ikPassword, "Pwd2"},
                                   {ikCheck, "Ok"}});
    CreatePrintRecordTable(QString(), kId, &tpl);
    // Blank text in a number or date column is stored as NULL, while empty text in a text column
    // stays ''. "a" reaches column A regardless of case. For Dup the later value wins. Ghost
    // matches no column and is dropped.
    AppendPrintRecords(
        kId, {{Value("N", "1.50"), Value("N2", "  "), Value("D", ""), Value("D2", "2008-3-5"),
               Value("C", "007"), Value("C2", ""), Value("P", picture, ikPicture), Value("a", "v"),
               Value("Dup", "1"), Value("Dup", "2"), Value("Ghost", "x"), Value("Pwd", "123456", ikPassword),
               Value("Pwd2", Cp("密码1"), ikPassword), Value("Ok", "Y", ikCheck),
               // Values never reach the fixed columns.
               Value("__fld0__", "99"), Value("__FLD2__", "Y"), Value("__fld3__", "r")}});
    // A password is stored as one star per character: "123456" gives six, and "密码1" gives three,
    // not one per CP936 byte. The fixed columns keep their own values despite the values named
    // after them.
    EXPECT_EQ(
        Sql(QStringLiteral("SELECT quote(__fld0__), quote(__fld2__), quote(__fld3__), quote(N), quote(N2), "
                           "quote(D), quote(D2), quote(C), quote(C2), quote(A), quote(Dup), quote(Pwd), "
                           "quote(Pwd2), quote(Ok), length(P) FROM \"%1\"")
                .arg(kId)),
        "1|'N'|NULL|1.5|NULL|NULL|'2008-03-05 00:00:00'|'007'|''|'v'|'2'|'******'|'***'|'Y'|10000");
    // The picture is stored byte for byte, CR LF included.
    EXPECT_EQ(Sql(QStringLiteral("SELECT hex(P) FROM \"%1\"").arg(kId)),
              QString::fromLatin1(picture.toHex().toUpper()));

    // A bad value refuses the whole call.
    const struct {
        const char* name;
        const char* value;
        const char* error;
    } bad[] = {{"N", "12abc", "打印项N的值不是有效的数字：12abc"},
               {"N2", "1,5", "打印项N2的值不是有效的数字：1,5"},
               {"D", "2008-13-01", "打印项D的值不是有效的日期：2008-13-01"},
               {"D2", "2008-02-30", "打印项D2的值不是有效的日期：2008-02-30"}};
    for (const auto& b : bad) {
        EXPECT_EQ(ErrorOf([&] {
                      AppendPrintRecords(kId, {{Value("N", "2")}, {Value(b.name, b.value)}});
                  }),
                  b.error);
        EXPECT_EQ(Sql(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(kId)), "1");
    }
}

// Names and values that look like SQL or quoting are stored as plain column names and plain text.
TEST_F(RecDb, HostileNamesAndValuesRoundTripAsData) {
    const std::vector<std::pair<const char*, const char*>> pairs = {
        {"a'b", "x'); DROP TABLE \"TableStructure\"; --"},
        {"a\"b", "\"; DELETE FROM \"TableStructure\"; --"},
        {"a\" int, \"b", "a\" int, \"b"},
        {"[x]", "[x]"},
        {"x]", "]"},
        {"a;b", ";"},
        {"金额 小写", "中文€"},
        {"--c", "/* */"},
        {"select", "%_\\"},
        {"1.5", "0012"},
        {"TableStructure", "TableStructure"},
    };
    std::vector<ItemSpec> items;
    TKxPrintRecord record;
    for (const auto& [name, value] : pairs) {
        items.push_back({ikEdit, name});
        record.push_back(Value(name, Cp(value)));
    }
    // Checks the CP936 bytes that Cp gives for the seventh value, so the test really sends that
    // encoding.
    EXPECT_EQ(record[6].Value, QByteArray("\xD6\xD0\xCE\xC4\x80"));
    const TKxTemplate tpl = Items(items);
    CreatePrintRecordTable(QString(), kId, &tpl);
    AppendPrintRecords(kId, {record});

    QStringList names;
    for (const auto& p : pairs)
        names << QString::fromUtf8(p.first);
    // Every name becomes its own column, in order and as written.
    EXPECT_EQ(
        Sql(QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(kId)).split(QLatin1Char('\n')),
        QStringList({"__fld0__", "__fld1__", "__fld2__", "__fld3__"}) + names);
    // The shell's JSON output keeps each value exactly as text, quotes and separators included.
    const QJsonArray rows =
        QJsonDocument::fromJson(
            Shell(db_, {"-json", QStringLiteral("SELECT * FROM \"%1\"").arg(kId)}).toUtf8())
            .array();
    ASSERT_EQ(rows.size(), 1);
    for (const auto& [name, value] : pairs)
        EXPECT_EQ(rows[0].toObject().value(QString::fromUtf8(name)).toString(), QString::fromUtf8(value))
            << name;
    // Only TableStructure, the table and sqlite_sequence exist, so no statement was made out of a
    // name or a value.
    EXPECT_EQ(Sql(QStringLiteral("SELECT count(*) FROM sqlite_master")), "3");
    EXPECT_EQ(Sql(QStringLiteral("PRAGMA integrity_check")), "ok");

    TMyFieldList loaded;
    LoadTableStructure(kId, loaded);
    ASSERT_EQ(loaded.size(), pairs.size());
    // The loaded name is the same CP936 bytes that went in.
    EXPECT_EQ(loaded[6].FieldName, Cp("金额 小写"));
}

// ---- Search by print date -------------------------------------------------------------

TEST_F(RecDb, SearchByPrintDateTakesFromTheFirstDayUpToTheLast) {
    const TKxTemplate tpl = Items(kPartExample);
    CreatePrintRecordTable(QString(), kId, &tpl);
    // Print times at the edges of March 2008 and of the year.
    const double times[] = {
        kx::EncodeDateTime(2008, 2, 29, 23, 59),     kx::EncodeDateTime(2008, 3, 1, 0, 0),
        kx::EncodeDateTime(2008, 3, 31, 23, 59, 59), kx::EncodeDateTime(2008, 4, 1, 0, 0),
        kx::EncodeDateTime(2008, 12, 31, 9, 0),      kx::EncodeDateTime(2009, 1, 1, 0, 0)};
    int n = 0;
    // Each record is appended while its own FixedClock is set, which gives records 1 to 6 the six
    // times above.
    for (const double t : times) {
        kx::FixedClock at(t);
        AppendPrintRecords(kId, {{Value("A", QByteArray::number(++n))}});
    }
    auto day = [](int y, int m, int d) { return *kx::DayCountFromDate(y, m, d); };
    // The record browser's search by print date, both days included.
    auto byDate = [](std::int32_t first, std::int32_t last) {
        TRecordFilter filter;
        filter.PrintDate = TDayRange{first, last};
        return filter;
    };
    // Reads every row, with its columns joined by '|'. The query must be forward-only, so the rows
    // cannot be read twice.
    auto found = [&](std::int32_t first, std::int32_t last) {
        QSqlQuery q = QueryPrintRecords(kId, byDate(first, last));
        EXPECT_TRUE(q.isForwardOnly());
        QStringList rows;
        while (q.next()) {
            QStringList row;
            for (int c = 0; c < q.record().count(); ++c)
                row << q.value(c).toString();
            rows << row.join(QLatin1Char('|'));
        }
        return rows.join(QLatin1Char('\n'));
    };
    // Unpadded bounds ("2008-3-1") would sort after every March time and find nothing.
    EXPECT_EQ(found(day(2008, 3, 1), day(2008, 3, 31)),
              "2|2008-03-01 00:00:00|N||2|\n3|2008-03-31 23:59:00|N||3|");
    // 2009-01-01 00:00 falls on the day after the last one and is not found.
    EXPECT_EQ(found(day(2008, 12, 1), day(2008, 12, 31)), "5|2008-12-31 09:00:00|N||5|");
    EXPECT_EQ(found(day(2008, 4, 1), day(2008, 4, 1)), "4|2008-04-01 00:00:00|N||4|");
    // A first day after the last one finds nothing and is not an error.
    EXPECT_EQ(found(day(2008, 4, 1), day(2008, 3, 31)), "");
    // The last day is kMaxDayCount, and the exclusive bound the day after it lies beyond the
    // calendar.
    EXPECT_EQ(ErrorOf([&] { QueryPrintRecords(kId, byDate(day(2008, 3, 1), kx::kMaxDayCount)); }),
              "查询的日期超出范围");

    // The query is gone, so the table can change again.
    DropPrintRecordTable(kId);
    // After the drop the query reports the missing table by its id.
    EXPECT_EQ(ErrorOf([&] { QueryPrintRecords(kId, byDate(day(2008, 3, 1), day(2008, 3, 31))); }),
              "打印记录表" + kId.toStdString() + "不存在");
    EXPECT_EQ(ErrorOf([&] { QueryPrintRecords(kId + "\"; --", byDate(day(2008, 3, 1), day(2008, 3, 31))); }),
              "模板标识不正确：" + kId.toStdString() + "\"; --");
}

// ---- Connection -----------------------------------------------------------------------

TEST_F(RecDb, TheConnectionOpensCreatesAndRefusesAFileThatIsNoDatabase) {
    // Opening the connection creates the file with TableStructure; closing and reopening works.
    EXPECT_TRUE(DataConnection().isOpen());
    EXPECT_EQ(Sql(QStringLiteral(".tables")), "TableStructure");
    CloseDataConnection();
    EXPECT_TRUE(DataConnection().isOpen());

    QTemporaryDir other;
    ASSERT_TRUE(QDir(other.path()).mkpath(QStringLiteral("Data")));
    const QString file = other.path() + QStringLiteral("/Data/Data.db");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A file that exists but is not a database.
        f.write("hello\n");
    }
    UseRoot(other.path());
    // Both the plain open and an operation that needs the connection report SQLite's "not a
    // database".
    EXPECT_NE(ErrorOf([] { DataConnection(); }).find("not a database"), std::string::npos);
    const TKxTemplate tpl = Items(kPartExample);
    EXPECT_NE(ErrorOf([&] { CreatePrintRecordTable(QString(), kId, &tpl); }).find("not a database"),
              std::string::npos);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The refused file keeps its bytes, and no journal is left next to it.
    EXPECT_EQ(f.readAll(), QByteArray("hello\n"));
    EXPECT_FALSE(QFile::exists(file + QStringLiteral("-journal")));

    // Back on the sound root, the failed open has left nothing that stops the connection.
    UseRoot(root_.path());
    CreatePrintRecordTable(QString(), kId, &tpl);
    EXPECT_TRUE(PrintRecordTableExists(kId));
}

// ---- Damage, failures and limits --------------------------------------------------------

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Opened for reading and writing, so only the bytes at the offset change and the rest of the file
// stays.
void Overwrite(const QString& path, qint64 at, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek(at));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Each damage is applied to a fresh copy of the sound file. The open has to refuse it as damaged,
// naming the path and the reason, and leave its bytes alone.
TEST_F(RecDb, ADamagedFileIsFoundAtOpenAndSetAsideWhole) {
    // A sound database first, damaged afterwards in three ways.
    const TKxTemplate tpl = Items(kPartExample);
    CreatePrintRecordTable(QString(), kId, &tpl);
    CloseDataConnection();
    const QByteArray sound = ReadAll(db_);
    struct Case {
        const char* what;
        qint64 at;
        QByteArray bytes;
        const char* reason;
    };
    for (const Case& c : {Case{"random bytes", 0, QByteArray(4096, '\x5a'), "file is not a database"},
                          Case{"bad header", 0, "SQLite format 4", "file is not a database"},
                          Case{"damaged schema page", 100, QByteArray(1, '\0'), "malformed"}}) {
        SCOPED_TRACE(c.what);
        {
            QFile f(db_);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(sound);
        }
        Overwrite(db_, c.at, c.bytes);
        const QByteArray damaged = ReadAll(db_);
        try {
            DataConnection();
            ADD_FAILURE() << "opened";
        } catch (const TDbDamaged& e) {
            EXPECT_EQ(e.Path(), db_);
            EXPECT_TRUE(e.Reason().contains(QLatin1String(c.reason))) << e.Reason().toStdString();
            // The message is the sentence, the path, CR LF and SQLite's reason.
            EXPECT_EQ(QString::fromUtf8(e.what()),
                      QStringLiteral("打印记录数据库已损坏：") + db_ + QStringLiteral("\r\n") + e.Reason());
        }
        EXPECT_EQ(ReadAll(db_), damaged);
    }

    // Set aside with its journal: nothing is lost, and the next open starts an empty database.
    const QByteArray damaged = ReadAll(db_);
    Overwrite(db_ + QStringLiteral("-journal"), 0, "journal bytes");
    // The set-aside name adds the clock's date and time to the second: 2008-03-05 09:07:41.
    const QString aside = db_ + QStringLiteral(".damaged-20080305-090741");
    EXPECT_EQ(SetAsideDamagedDatabase(), aside);
    EXPECT_EQ(ReadAll(aside), damaged);
    EXPECT_EQ(ReadAll(aside + QStringLiteral("-journal")), QByteArray("journal bytes"));
    // The journal moves with the file, so the next open finds neither and starts an empty
    // database.
    EXPECT_FALSE(QFile::exists(db_ + QStringLiteral("-journal")));
    EXPECT_FALSE(QFile::exists(db_));
    EXPECT_TRUE(DataConnection().isOpen());
    EXPECT_EQ(Sql(QStringLiteral(".tables")), "TableStructure");
    // A second one within the same second takes the next free name.
    CloseDataConnection();
    Overwrite(db_, 0, "x");
    // The name taken in the same second is used already, so "-2" is added and the first file is
    // kept.
    EXPECT_EQ(SetAsideDamagedDatabase(), aside + QStringLiteral("-2"));
    EXPECT_EQ(ReadAll(aside), damaged);
}

TEST_F(RecDb, OtherOpenFailuresNameTheFile) {
    // A folder where the file should be makes the open fail for a reason other than damage, which
    // has to be reported as a plain TDbError.
    ASSERT_TRUE(QDir().mkpath(db_)); // a folder where the file belongs
    try {
        DataConnection();
        ADD_FAILURE() << "opened";
    } catch (const TDbDamaged&) {
        ADD_FAILURE() << "not damaged";
    } catch (const TDbError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QStringLiteral("无法打开打印记录数据库：") + db_ +
                                                           QStringLiteral("\r\n")))
            << e.what();
    }
}

TEST_F(RecDb, TheDataFolderAndTheDatabaseArePrivateWhateverTheUmask) {
    // Returns the permission bits, or 0xFFFF when stat fails, so a missing path never equals an
    // expected mode.
    const auto modeOf = [](const QString& path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0xFFFFu;
    };
    for (const mode_t mask : {mode_t{0}, mode_t{022}}) {
        SCOPED_TRACE(mask);
        QTemporaryDir other;
        // umask is process-wide, so it is set again to the old value at the end of each pass.
        const mode_t old = ::umask(mask);
        UseRoot(other.path());
        const QString data = other.path() + QStringLiteral("/Data");
        EXPECT_EQ(modeOf(data), 0700u);
        mode_t journal = 0;
        // The journal exists only during a write, so its mode is read from inside the statements.
        // If it is never seen, journal stays 0 and the check fails.
        SetStatementHook([&](int, const QString&) {
            if (QFile::exists(db_ + QStringLiteral("-journal")))
                journal = modeOf(db_ + QStringLiteral("-journal"));
        });
        const TKxTemplate tpl = Items(kPartExample);
        CreatePrintRecordTable(QString(), kId, &tpl);
        SetStatementHook(nullptr);
        EXPECT_EQ(modeOf(db_), 0600u);
        EXPECT_EQ(journal, 0600u) << "the journal takes the database's mode";

        // What exists keeps its mode.
        CloseDataConnection();
        // Modes widened by hand show that an existing folder and file are opened as they are and
        // not narrowed.
        ASSERT_EQ(::chmod(QFile::encodeName(data).constData(), 0755), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(db_).constData(), 0644), 0);
        UseRoot(other.path());
        DataConnection();
        EXPECT_EQ(modeOf(data), 0755u);
        EXPECT_EQ(modeOf(db_), 0644u);
        CloseDataConnection();
        ::umask(old);
    }
}

TEST_F(RecDb, MoreItemColumnsThanATableHoldsAreRefusedBeforeAnyStatement) {
    // A table holds at most 2000 columns, and four are fixed.
    const int most = MaxRecordFields();
    EXPECT_EQ(most, 1996); // SQLite's 2000 columns less the four fixed ones
    const QString refusal = QStringLiteral("模板中需要保存的打印项太多（最多 1996 个）！");
    EXPECT_EQ(TooManyRecordFieldsText(), refusal);
    // All the names are built before any spec takes c_str(), because ItemSpec keeps the pointer
    // and a growing vector would move the strings.
    std::vector<std::string> names;
    std::vector<ItemSpec> specs;
    for (int i = 0; i <= most; ++i)
        names.push_back("I" + std::to_string(i));
    for (const std::string& n : names)
        specs.push_back({ikEdit, n.c_str()});
    // tooMany has 1997 items; after pop_back full has 1996.
    const TKxTemplate tooMany = Items(specs);
    specs.pop_back();
    const TKxTemplate full = Items(specs);

    int statements = 0;
    SetStatementHook([&](int, const QString&) { ++statements; });
    EXPECT_EQ(ErrorOf([&] { CreatePrintRecordTable(QString(), kId, &tooMany); }), refusal.toStdString());
    EXPECT_EQ(statements, 0);
    EXPECT_FALSE(PrintRecordTableExists(kId));
    // The most there can be is what the table really takes; one more is refused by the alter too.
    CreatePrintRecordTable(QString(), kId, &full);
    // 1996 item columns plus the four fixed ones fill the table exactly, so the limit matches what
    // SQLite accepts.
    EXPECT_EQ(Sql(QStringLiteral("SELECT count(*) FROM pragma_table_info('%1')").arg(kId)), "2000");
    statements = 0;
    EXPECT_EQ(ErrorOf([&] { AlterPrintRecordTable(QString(), kId, &tooMany); }), refusal.toStdString());
    EXPECT_EQ(statements, 0);
    EXPECT_EQ(Sql(QStringLiteral("SELECT count(*) FROM pragma_table_info('%1')").arg(kId)), "2000");
}

TEST_F(RecDb, SqliteFailuresReadAsAChineseSentenceThenSqlitesTextInBrackets) {
    // By SQLite's primary result code; Qt hands over the extended one.
    for (const auto& [code, sentence] : {std::pair{"5", "打印记录数据库正被其他程序使用，请稍后再试"},
                                         {"13", "磁盘空间不足，无法写入打印记录数据库"},
                                         {"778", "读写打印记录数据库时出错"},
                                         {"8", "打印记录数据库是只读的，无法写入"},
                                         {"1", "打印记录数据库操作失败"}}) {
        // The sentence follows code & 0xFF. 778 is 3·256 + 10, so it counts as SQLite's I/O error
        // code 10. SQLite's own text follows in full-width brackets.
        const TDbError e = DbErrorOf(QSqlError(QStringLiteral("driver"), QStringLiteral("sqlite says"),
                                               QSqlError::StatementError, QString::fromLatin1(code)));
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  QString::fromUtf8(sentence) + QStringLiteral("（sqlite says）"));
        EXPECT_EQ(e.Code(), QString::fromLatin1(code).toInt() & 0xFF);
    }
    // Damage names the file, and is kept for the offer to set it aside.
    for (const char* code : {"11", "26"}) {
        const TDbError e = DbErrorOf(QSqlError(QStringLiteral("driver"), QStringLiteral("sqlite says"),
                                               QSqlError::StatementError, QString::fromLatin1(code)));
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  QStringLiteral("打印记录数据库已损坏：") + db_ + QStringLiteral("\r\nsqlite says"));
        EXPECT_TRUE(TakeDatabaseDamage());
    }
}

// A table page that does not read: found when the database opens, and named with the file by
// any statement that meets it later, which also keeps it for the offer to set the file aside.
TEST_F(RecDb, ADamagedTablePageIsFoundAtOpenAndWheneverAStatementMeetsIt) {
    const TKxTemplate tpl = Items(kPartExample);
    CreatePrintRecordTable(QString(), kId, &tpl);
    CreatePrintRecordTable(QString(), kId2, &tpl);
    AppendPrintRecords(kId, {{Value("A", "1")}});
    // A sound database records no damage.
    EXPECT_FALSE(TakeDatabaseDamage());

    // Met later: the connection was opened on a sound file. (The designer's alter that drops a
    // column reads the table's rows.)
    const TKxTemplate withoutB = Items({kPartExample[0]});
    // Damages a page of kId's table after the connection has opened, so only statements that read
    // that page meet the damage.
    dbtest::DamageTablePage(db_, kId);
    const QString damaged = QStringLiteral("打印记录数据库已损坏：") + db_ +
                            QStringLiteral("\r\ndatabase disk image is malformed");
    for (const auto& operation :
         std::vector<std::function<void()>>{[] { AppendPrintRecords(kId, {{Value("A", "2")}}); },
                                            [] { CheckPrintRecordsCanBeStored(kId, {{Value("A", "2")}}); },
                                            [] {
                                                // As the record window reads: the failure comes with the
                                                // rows.
                                                QSqlQuery q = QueryPrintRecords(kId, {});
                                                while (q.next()) {
                                                }
                                                // A query meets the damage while stepping, not when
                                                // it starts, so the error is read after the loop.
                                                if (q.lastError().isValid())
                                                    throw DbErrorOf(q.lastError());
                                            },
                                            [&] { AlterPrintRecordTable(QString(), kId, &withoutB); }}) {
        EXPECT_EQ(QString::fromStdString(ErrorOf(operation)), damaged);
        const std::optional<TDbDamaged> found = TakeDatabaseDamage();
        ASSERT_TRUE(found);
        EXPECT_EQ(found->Path(), db_);
        // Taking the damage clears it, so one damage prompts one offer.
        EXPECT_FALSE(TakeDatabaseDamage()) << "taken once";
    }
    // The other table is sound and works on.
    AppendPrintRecords(kId2, {{Value("A", "3")}});
    EXPECT_FALSE(TakeDatabaseDamage());

    // Found when the database opens, the file left as it is.
    CloseDataConnection();
    const QByteArray bytes = ReadAll(db_);
    try {
        DataConnection();
        ADD_FAILURE() << "opened";
    } catch (const TDbDamaged& e) {
        EXPECT_EQ(e.Path(), db_);
        // The check at open reports the damaged page; its text contains "Page".
        EXPECT_TRUE(e.Reason().contains(QLatin1String("Page"))) << e.Reason().toStdString();
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QStringLiteral("打印记录数据库已损坏：") + db_));
    }
    EXPECT_EQ(ReadAll(db_), bytes);
}

// No print without its record: whatever would refuse the rows after the print refuses them
// before it, and a sound check leaves nothing behind.
TEST_F(RecDb, TheCheckBeforePrintingWritesNothingAndRefusesWhatTheAppendWould) {
    const TKxTemplate tpl = Items(kPartExample);
    CreatePrintRecordTable(QString(), kId, &tpl);
    AppendPrintRecords(kId, {{Value("A", "1")}});
    const QString state = Dump();
    // Both checks open a write and undo it. The unchanged dump and the missing journal show that
    // neither leaves anything behind.
    CheckDatabaseWritable();
    CheckPrintRecordsCanBeStored(kId, {{Value("A", "2")}, {Value("B", "2008-03-05", ikDate)}});
    EXPECT_EQ(Dump(), state);
    EXPECT_FALSE(QFile::exists(db_ + QStringLiteral("-journal")));
    // Inside a caller's transaction the check's rows go too, and the caller's stay.
    {
        TDbTransaction tx;
        AppendPrintRecords(kId, {{Value("A", "3")}});
        // Inside the caller's transaction the check undoes only its own row: 3 stays and 4 goes.
        CheckPrintRecordsCanBeStored(kId, {{Value("A", "4")}});
        tx.Commit();
    }
    EXPECT_EQ(Sql(QStringLiteral("SELECT group_concat(\"A\") FROM \"%1\"").arg(kId)), "1,3");

    // A missing table and a bad number are refused with exactly the texts an append would give.
    EXPECT_EQ(ErrorOf([] { CheckPrintRecordsCanBeStored(kId2, {{Value("A", "1")}}); }),
              "打印记录表" + kId2.toStdString() + "不存在");
    EXPECT_EQ(ErrorOf([] { CheckPrintRecordsCanBeStored(kId, {{Value("A", "12abc")}}); }),
              "打印项A的值不是有效的数字：12abc");
}

// A database that cannot be written (a read-only folder or file, no room for the journal) is
// found by the checks, which name the file and say why; nothing is written.
TEST_F(RecDb, ADatabaseThatCannotBeWrittenIsFoundByTheChecks) {
    const TKxTemplate tpl = Items(kPartExample);
    // Both checks have to refuse with "无法写入：", the path, CR LF and the given sentence. An empty
    // sentence checks only the prefix.
    const auto expectRefused = [&](const QString& db, const char* sentence) {
        for (const auto& check : std::vector<std::function<void()>>{
                 [] { CheckDatabaseWritable(); },
                 [] { CheckPrintRecordsCanBeStored(kId, {{Value("A", "2")}}); }}) {
            const QString error = QString::fromStdString(ErrorOf(check));
            EXPECT_TRUE(error.startsWith(QStringLiteral("打印记录数据库无法写入：") + db +
                                         QStringLiteral("\r\n") + QString::fromUtf8(sentence)))
                << error.toStdString();
        }
    };
    CreatePrintRecordTable(QString(), kId, &tpl);
    AppendPrintRecords(kId, {{Value("A", "1")}});
    const QString state = Dump();
    for (const bool folder : {true, false}) {
        SCOPED_TRACE(folder ? "read-only folder" : "read-only file");
        CloseDataConnection();
        kxtest::ReadOnlyPath readOnly(
            QFile::encodeName(folder ? root_.path() + QStringLiteral("/Data") : db_).toStdString());
        // Some systems cannot take write access away, for example for a privileged user; the test
        // is skipped there rather than failed.
        if (!readOnly.Works())
            GTEST_SKIP() << readOnly.Why();
        // A read-only database still opens and reads; only writing is refused.
        DataConnection(); // it opens and reads
        expectRefused(db_, "打印记录数据库是只读的，无法写入");
        if (folder) { // nor can it be set aside: said, and nothing moved
            // Moving the file needs a writable folder, so the set-aside is refused with a message
            // naming the file, and the file stays.
            EXPECT_EQ(ErrorOf([] { SetAsideDamagedDatabase(); })
                          .rfind((QStringLiteral("无法将打印记录数据库改名：") + db_ + QStringLiteral("\r\n"))
                                     .toStdString(),
                                 0),
                      0u);
            EXPECT_TRUE(QFile::exists(db_));
            DataConnection();
        }
        // Writable again: the checks pass on the open connection.
        readOnly.Release();
        CheckDatabaseWritable();
        CheckPrintRecordsCanBeStored(kId, {{Value("A", "2")}});
        CloseDataConnection();
    }
    // No check in either pass wrote anything.
    EXPECT_EQ(Dump(), state);

    // No room for the journal.
    kxtest::FullFolder full;
    ASSERT_FALSE(full.Path().empty());
    // A root in a folder that can be filled, so the journal finds no room.
    UseRoot(QString::fromStdString(full.Path()));
    CreatePrintRecordTable(QString(), kId, &tpl);
    AppendPrintRecords(kId, {{Value("A", "1")}});
    const QString fullState = Dump();
    {
        const kxtest::FullFolder::Full filled(full);
        // The disk-full sentence is expected only when the filled folder is really a separate
        // mount; otherwise just the prefix is checked.
        expectRefused(db_, full.Mounted() ? "磁盘空间不足，无法写入打印记录数据库" : "");
    }
    CloseDataConnection();
    EXPECT_EQ(Dump(), fullState);
}

// Two programs on one root: the other set the damaged file aside and made a new one while this
// one had the old file open. This one's records go to the new file, and its own set-aside then
// moves nothing.
TEST_F(RecDb, AnotherProgramsSetAsideIsFollowedAndNotRepeated) {
    const TKxTemplate tpl = Items(kPartExample);
    CreatePrintRecordTable(QString(), kId, &tpl);
    AppendPrintRecords(kId, {{Value("A", "1")}});
    // Plays the other program: renames the file aside, then runs the driver on the same root to
    // create a new file with the table.
    const auto otherProgramSetsAside = [&](const char* suffix) {
        ASSERT_TRUE(QFile::rename(db_, db_ + QString::fromLatin1(suffix)));
        QTemporaryDir items;
        const QString json = items.filePath(QStringLiteral("ab.json"));
        QFile f(json);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"([{"kind":3,"name":"A","save":1,"onlyDigit":1,"decimal":2}])");
        f.close();
        QProcess p;
        p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/recdb-driver"),
                {QStringLiteral("--root"), root_.path(), QStringLiteral("create"), kId, json});
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    };
    otherProgramSetsAside(".damaged-1");
    // This process still had the old file open, yet the check and the append reach the new file:
    // it holds only "2", and the renamed file keeps its one row.
    CheckPrintRecordsCanBeStored(kId, {{Value("A", "2")}});
    AppendPrintRecords(kId, {{Value("A", "2")}});
    EXPECT_EQ(Sql(QStringLiteral("SELECT group_concat(\"A\") FROM \"%1\"").arg(kId)), "2");
    EXPECT_EQ(
        Shell(db_ + QStringLiteral(".damaged-1"), {QStringLiteral("SELECT count(*) FROM \"%1\"").arg(kId)}),
        "1");

    otherProgramSetsAside(".damaged-2");
    const QByteArray newest = ReadAll(db_);
    // The file now at the path is not the one this process found damaged, so nothing is moved and
    // an empty name is returned.
    EXPECT_EQ(SetAsideDamagedDatabase(), QString());
    EXPECT_EQ(ReadAll(db_), newest);
    EXPECT_TRUE(PrintRecordTableExists(kId));
}

// ---- The driver killed at every statement ---------------------------------------------

class RecDbKill : public RecDb {
protected:
    // The driver program built next to the test binary; it runs one operation in a process of its
    // own.
    QString Driver() const {
        return QCoreApplication::applicationDirPath() + QStringLiteral("/recdb-driver");
    }
    QString Write(const QString& name, const QByteArray& text) {
        const QString path = root_.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return path;
    }
    // Runs the driver on a copy of root `from`; gives true when it ended on its own.
    bool RunCopy(const QString& from, const QString& to, const QStringList& args, int& exitCode) {
        QDir(to).removeRecursively();
        QDir().mkpath(to + QStringLiteral("/Data"));
        EXPECT_TRUE(
            QFile::copy(from + QStringLiteral("/Data/Data.db"), to + QStringLiteral("/Data/Data.db")));
        QProcess p;
        p.start(Driver(), QStringList{QStringLiteral("--root"), to} + args);
        EXPECT_TRUE(p.waitForFinished(60000));
        exitCode = p.exitCode();
        return p.exitStatus() == QProcess::NormalExit;
    }
};

TEST_F(RecDbKill, AKillLeavesNothingHalfDone) {
    ASSERT_TRUE(QFile::exists(Driver()));
    const QString ab =
        Write("ab.json",
              R"([{"kind":3,"name":"A","save":1,"onlyDigit":1,"decimal":2},{"kind":5,"name":"B","save":1}])");
    const QString ab3 =
        Write("ab3.json",
              R"([{"kind":3,"name":"A","save":1,"onlyDigit":1,"decimal":3},{"kind":5,"name":"C","save":1}])");
    // Three records; the third gives only B, with an unpadded date.
    const QString three = Write("three.json", R"([[{"kind":3,"name":"A","value":"1"}],
        [{"kind":3,"name":"A","value":"2"}],[{"kind":5,"name":"B","value":"2008-3-1"}]])");
    const QString start = root_.filePath("start"), copy = root_.filePath("copy");
    int rc = -1;
    // The state of the acceptance steps: the Part's example with three records.
    QProcess p;
    p.start(Driver(), {"--root", start, "create", kId, ab});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // --now fixes the driver's print time, so the start state does not depend on when the test
    // runs.
    p.start(Driver(), {"--root", start, "--now", "2008-03-05 09:07:41", "append", kId, three});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QString state = Shell(start + "/Data/Data.db", {".dump"});

    // Both the alter and the append are killed at the first statement, then the second, and so on,
    // until a run gets through.
    for (const QStringList& command : {QStringList{"alter", kId, ab3}, QStringList{"append", kId, three}}) {
        int n = 1;
        for (;; ++n) {
            // Keeps a driver that never gets through from looping forever.
            ASSERT_LT(n, 40);
            const bool ended =
                RunCopy(start, copy, QStringList{"--kill-at", QString::number(n)} + command, rc);
            if (ended) {
                EXPECT_EQ(rc, 0) << command.join(' ').toStdString();
                break;
            }
            const QString db = copy + "/Data/Data.db";
            // Every killed run has to leave the copy exactly in the start state and with sound
            // integrity.
            EXPECT_EQ(Shell(db, {".dump"}), state) << command[0].toStdString() << " n=" << n;
            EXPECT_EQ(Shell(db, {"PRAGMA integrity_check"}), "ok");
        }
        // At least four kill points left the copy as it started before a run got through.
        EXPECT_GE(n, 5);
        // The completed run really changed the copy.
        EXPECT_NE(Shell(copy + "/Data/Data.db", {".dump"}), state);
    }
}

} // namespace
