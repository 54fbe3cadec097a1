// Export of the print-record list, read back by tools of their own: xlrd for the workbook,
// xmllint for the page, read_rtf_table.py for the RTF file.
#include "FullFolder.h"
#include "PrtRecRig.h"

#include "kx/AtomicSave.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTableView>

namespace {

using namespace prtrec;

// Runs xmllint in HTML mode and returns what it prints for the XPath expression, so string() and
// count() results come back as plain text.
QString XPath(const QString& file, const QString& expr) {
    return Shell(QStringLiteral("xmllint"),
                 {QStringLiteral("--html"), QStringLiteral("--xpath"), expr, file});
}

// read_rtf_table.py prints the table as JSON; output that is not a JSON object gives an empty
// object, and the row-count assertions then fail.
QJsonObject ReadRtf(const QString& file) {
    const QString out =
        Shell(QStringLiteral(KX_PYTHON3), {QStringLiteral(KX_APP_TEST_DIR "/read_rtf_table.py"), file});
    return QJsonDocument::fromJson(out.toUtf8()).object();
}

// xlrd's view (read_xls_table.py, with the system Python that has xlrd): {"sheets": [{"name", "rows",
// "types", "bold", "sides", "widths"}]}.
QJsonArray ReadXls(const QString& file) {
    const QString out = Shell(QStringLiteral("/usr/bin/python3"),
                              {QStringLiteral(KX_APP_TEST_DIR "/read_xls_table.py"), file});
    // Only the "sheets" array is returned; if the key is missing, the array is empty.
    return QJsonDocument::fromJson(out.toUtf8()).object()[QStringLiteral("sheets")].toArray();
}

// QJsonValue::toString gives an empty string for a number, so this helper is used only on rows
// that hold text.
QStringList Strings(const QJsonValue& row) {
    QStringList out;
    for (const QJsonValue& v : row.toArray())
        out << v.toString();
    return out;
}

// The six visible columns in model order; the hidden ID column is not exported.
const QStringList kHeader = {"打印时间", "已作废", "备注", "户名", "金额", "日期"};

class RecordExport : public PrtRecTest {
protected:
    // "导出" with path as the chosen name; the message shown after it.
    QString Export(const QString& path, bool fails = false) {
        // Queues the save dialog's answer, then either the error dialog's answer or the success
        // message's, in the order the window asks for them.
        dialogs_.ExpectSaveFile(path);
        if (fails)
            dialogs_.ExpectExec(1);
        else
            dialogs_.ExpectMessage(QMessageBox::Ok);
        frm_->biExportClick();
        // The save dialog is the call just before the last one, which is the success message or
        // the error dialog.
        const auto& save = dialogs_.Calls()[dialogs_.Calls().size() - 2];
        // Each label is followed by its patterns, all separated by "|"; xls is the default
        // extension.
        EXPECT_EQ(save.filter, QStringLiteral("excel 工作簿|*.xls|网页文件|*.htm;*.html|RTF 文件|*.rtf"));
        EXPECT_EQ(save.defaultExt, QStringLiteral("xls"));
        // On failure the text comes from LastError, because the error goes through the exec dialog
        // rather than a message box.
        return fails ? LastError() : dialogs_.Calls().back().text;
    }
    // Every output goes under root_, which the cancel check in FailuresSayDoAndWriteNothing
    // expects to hold no files.
    QString Out(const char* name) const { return QDir(root_.path()).filePath(QString::fromUtf8(name)); }
};

TEST_F(RecordExport, PageHoldsTheListAsShown) {
    const QString page = Out("rec.html");
    EXPECT_EQ(Export(page), QStringLiteral("导出成功！"));
    EXPECT_EQ(XPath(page, QStringLiteral("string(//title)")), QStringLiteral("打印记录"));
    EXPECT_EQ(XPath(page, QStringLiteral("count(//table)")), "1");
    QStringList header;
    for (int c = 1; c <= 6; ++c)
        header << XPath(page, QStringLiteral("string((//tr)[1]/th[%1])").arg(c));
    EXPECT_EQ(header, kHeader);
    // One header row plus eight records; 48 cells is 8 rows of 6 columns, so no ID cell was
    // written.
    EXPECT_EQ(XPath(page, QStringLiteral("count(//tr)")), "9");
    EXPECT_EQ(XPath(page, QStringLiteral("count(//tr[position() > 1]/td)")), "48");
    // Print times and dates as days, numbers as shown, NULL blank; the ID is not exported.
    QStringList second;
    for (int c = 1; c <= 6; ++c)
        second << XPath(page, QStringLiteral("string((//tr)[3]/td[%1])").arg(c));
    // tr[3] is the second record: its print time is cut to the day and its amount appears as the
    // list shows it.
    EXPECT_EQ(second, QStringList({"2008-03-01", "N", "", "a'b", "1.232", "2008-03-31"}));
    // Record 4's NULL date.
    EXPECT_EQ(XPath(page, QStringLiteral("string((//tr)[5]/td[6])")), QString());
    // The last row is record 8.
    EXPECT_EQ(XPath(page, QStringLiteral("string((//tr)[9]/td[4])")), QStringLiteral("乙"));
}

TEST_F(RecordExport, WorkbookHoldsTheListAsShown) {
    // Any case of the extension; the name has no other effect.
    const QString file = Out("A.XLS");
    // The upper-case extension still picks the workbook.
    EXPECT_EQ(Export(file), QStringLiteral("导出成功！"));
    const QJsonArray sheets = ReadXls(file);
    ASSERT_EQ(sheets.size(), 1);
    const QJsonObject s = sheets[0].toObject();
    EXPECT_EQ(s[QStringLiteral("name")].toString(), QStringLiteral("打印记录"));
    const QJsonArray rows = s[QStringLiteral("rows")].toArray();
    ASSERT_EQ(rows.size(), 9);
    EXPECT_EQ(Strings(rows[0]), kHeader);
    // 金额 a number; 打印时间 and 日期 date cells shown "yyyy-mm-dd", the print time with its time of
    // day; NULL (an empty date too) a blank (bordered) cell.
    EXPECT_EQ(rows[2].toArray(),
              QJsonArray({"2008-03-01 00:00:00", "N", "", "a'b", 1.232, "2008-03-31 00:00:00"}));
    EXPECT_EQ(rows[3].toArray()[0].toString(), QStringLiteral("2008-03-31 23:59:00"));
    // A name made of digits stays the text "1000", while the amount is a number.
    EXPECT_EQ(rows[4].toArray(), QJsonArray({"2008-04-01 00:00:00", "N", "", "1000", 2.5, ""}));
    EXPECT_EQ(rows[8].toArray(),
              QJsonArray({"2009-01-01 00:00:00", "N", "", "乙", 100, "2008-12-31 00:00:00"}));
    const QJsonArray types = s[QStringLiteral("types")].toArray();
    // xlrd cell types: 3 for a date, 1 for text, 6 for blank, 2 for a number; the empty remark
    // becomes a blank cell.
    EXPECT_EQ(types[1].toArray(), QJsonArray({3, 1, 6, 1, 2, 3}));
    // Record 4's missing date is a blank cell too.
    EXPECT_EQ(types[4].toArray()[5].toInt(), 6);
    const QJsonArray formats = s[QStringLiteral("formats")].toArray();
    EXPECT_EQ(formats[1].toArray()[0].toString(), QStringLiteral("yyyy-mm-dd"));
    EXPECT_EQ(formats[1].toArray()[5].toString(), QStringLiteral("yyyy-mm-dd"));
    EXPECT_EQ(formats[1].toArray()[4].toString(), QStringLiteral("General"));
    const QJsonArray bold = s[QStringLiteral("bold")].toArray();
    // Only the header row, r == 0, is bold.
    for (qsizetype r = 0; r < bold.size(); ++r)
        for (const QJsonValue& b : bold[r].toArray())
            EXPECT_EQ(b.toBool(), r == 0) << r;
    // Every cell, header included, is bordered on all four sides.
    for (const QJsonValue& row : s[QStringLiteral("sides")].toArray())
        for (const QJsonValue& sides : row.toArray())
            EXPECT_EQ(sides.toInt(), 4);
    // xls widths are in units of 1/256 of a character, so 3072 gives each column 12 characters.
    EXPECT_EQ(s[QStringLiteral("widths")].toArray(), QJsonArray({3072, 3072, 3072, 3072, 3072, 3072}));
}

TEST_F(RecordExport, WorkbookContinuesOnNewSheetsPast65535Rows) {
    TExportTable t;
    t.Columns = {{QStringLiteral("n"), TExportColumn::Number}, {QStringLiteral("t"), TExportColumn::Text}};
    // 65535 * 2 + 1 = 131071 rows: two full sheets of records plus one more.
    for (int i = 0; i < 65535 * 2 + 1; ++i)
        t.Rows.push_back(
            {QString::number(i), i % 2 ? std::optional<QString>() : QString::fromUtf8("甲\xF0\x9F\x98\x80")});
    const QString file = Out("long.xls");
    // The folder passed here is the one the window's XlsLibraryDir is reset to in
    // FailuresSayDoAndWriteNothing; the HTML and RTF tests pass an empty string.
    ExportTable(t, file, QCoreApplication::applicationDirPath());
    const QJsonArray sheets = ReadXls(file);
    ASSERT_EQ(sheets.size(), 3);
    // Each sheet repeats the header row, so 65535 records plus the header make 65536 rows, and the
    // last sheet holds the header and one record.
    const int expected[] = {65536, 65536, 2};
    for (int i = 0; i < 3; ++i) {
        const QJsonObject s = sheets[i].toObject();
        EXPECT_EQ(s[QStringLiteral("name")].toString(),
                  i ? QStringLiteral("打印记录 (%1)").arg(i + 1) : QStringLiteral("打印记录"));
        const QJsonArray rows = s[QStringLiteral("rows")].toArray();
        ASSERT_EQ(rows.size(), expected[i]) << i;
        EXPECT_EQ(Strings(rows[0]), QStringList({"n", "t"}));
        // The first record on sheet i is number i * 65535; on the second sheet that is 65535.
        EXPECT_EQ(rows[1].toArray()[0].toInt(), i * 65535);
        EXPECT_TRUE(s[QStringLiteral("bold")].toArray()[0].toArray()[1].toBool());
    }
    // What code page 936 cannot hold becomes "?".
    EXPECT_EQ(sheets[2].toObject()[QStringLiteral("rows")].toArray()[1].toArray(),
              QJsonArray({131070, "甲?"}));
}

TEST_F(RecordExport, PageEscapesMarkup) {
    TExportTable t;
    // The header and cell texts contain markup characters that must come out as text.
    t.Columns = {{QStringLiteral("<名>&\""), TExportColumn::Text},
                 {QStringLiteral("n"), TExportColumn::Number}};
    t.Rows = {{QStringLiteral("<b>x</b> & \"y\" 'z'"), QStringLiteral("1.5")}, {std::nullopt, std::nullopt}};
    const QString page = Out("crafted.htm");
    ExportTable(t, page, QString());
    EXPECT_EQ(XPath(page, QStringLiteral("string(//th[1])")), QStringLiteral("<名>&\""));
    EXPECT_EQ(XPath(page, QStringLiteral("string((//tr)[2]/td[1])")), QStringLiteral("<b>x</b> & \"y\" 'z'"));
    // Finding no <b> element shows that the cell's tags were escaped rather than parsed.
    EXPECT_EQ(XPath(page, QStringLiteral("count(//b)")), "0");
    // The row of NULLs gives empty cells.
    EXPECT_EQ(XPath(page, QStringLiteral("string((//tr)[3]/td[2])")), QString());
    EXPECT_TRUE(HtmlOfTable(t).contains("<meta charset=\"utf-8\">"));
}

TEST_F(RecordExport, RtfFileHoldsTheListInViewAndSortOrder) {
    // The export follows what the list shows: 金额 moved first, rows sorted by it.
    QHeaderView* header = frm_->dbgPrtRec->horizontalHeader();
    // 金额 goes to visual position 1, the first visible one since the ID column is hidden.
    header->moveSection(header->visualIndex(5), 1);
    frm_->dbgPrtRec->sortByColumn(5, Qt::DescendingOrder);
    const QString file = Out("rec.RTF");
    EXPECT_EQ(Export(file), QStringLiteral("导出成功！"));
    ASSERT_TRUE(QFile(file).open(QIODevice::ReadOnly));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The file declares code page 936 and a font of charset 134.
    EXPECT_TRUE(bytes.startsWith("{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 "
                                 "\\'cb\\'ce\\'cc\\'e5;}}\\uc1"));
    // Every byte is ASCII, so all Chinese text has to be written as escapes.
    for (const char c : bytes)
        ASSERT_LT(static_cast<unsigned char>(c), 0x80u);

    const QJsonObject t = ReadRtf(file);
    const QJsonArray rows = t[QStringLiteral("rows")].toArray();
    ASSERT_EQ(rows.size(), 9);
    EXPECT_EQ(Strings(rows[0]), QStringList({"金额", "打印时间", "已作废", "备注", "户名", "日期"}));
    // Sorted by amount, descending, so record 8 with 100.000 comes first; print times are cut to
    // the day as on the page.
    EXPECT_EQ(Strings(rows[1]), QStringList({"100.000", "2009-01-01", "N", "", "乙", "2008-12-31"}));
    // Record 7, at -1.000, comes last.
    EXPECT_EQ(Strings(rows[8]), QStringList({"-1.000", "2008-12-31", "N", "", "a_c", "2009-01-01"}));
    // Record 4's NULL date stays blank.
    EXPECT_EQ(Strings(rows[3]), QStringList({"2.500", "2008-04-01", "N", "", "1000", ""}));
    const QJsonArray bold = t[QStringLiteral("bold")].toArray();
    for (qsizetype r = 0; r < bold.size(); ++r)
        for (const QJsonValue& b : bold[r].toArray())
            EXPECT_EQ(b.toBool(), r == 0) << r;
    for (const QJsonValue& row : t[QStringLiteral("sides")].toArray())
        for (const QJsonValue& s : row.toArray())
            EXPECT_EQ(s.toInt(), 4);
    // Right cell edges in twips, 1800 apart: six equal columns of 1800 twips each.
    EXPECT_EQ(t[QStringLiteral("cellx")].toArray()[0].toArray(),
              QJsonArray({1800, 3600, 5400, 7200, 9000, 10800}));
}

TEST_F(RecordExport, RtfTextKeepsEveryCharacter) {
    TExportTable t;
    t.Columns = {{QStringLiteral("a{b}\\"), TExportColumn::Text},
                 {QStringLiteral("宽"), TExportColumn::Text}};
    // Beyond U+FFFF (a surrogate pair), a negative \uN, braces, a tab and line breaks.
    const QString odd = QString::fromUtf8("\xF0\xA0\x80\x80 \xEE\x80\x80 {x}\\y\tz\r\nw\nv ?é");
    t.Rows = {{odd, QStringLiteral("乙")}, {QStringLiteral(" "), std::nullopt}};
    const QString file = Out("crafted.rtf");
    ExportTable(t, file, QString());
    const QJsonArray rows = ReadRtf(file)[QStringLiteral("rows")].toArray();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(Strings(rows[0]), QStringList({"a{b}\\", "宽"}));
    // The reader returns \r\n as a single line break, so the expected text is changed to match.
    EXPECT_EQ(Strings(rows[1]),
              QStringList({QString(odd).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), "乙"}));
    // A lone space survives, and NULL becomes an empty cell.
    EXPECT_EQ(Strings(rows[2]), QStringList({" ", ""}));
    EXPECT_TRUE(RtfOfTable(t).contains("\\u-10176?\\u-9216?")); // U+20000
}

TEST_F(RecordExport, FormatFollowsTheExtensionWhateverItsCase) {
    const std::pair<const char*, TExportFormat> cases[] = {
        {"/t/a.htm", TExportFormat::Html},     {"/t/A.HTML", TExportFormat::Html},
        {"/t/b.Rtf", TExportFormat::Rtf},      {"/t/A.XLS", TExportFormat::Workbook},
        {"/t/a.xls", TExportFormat::Workbook}, {"/t/noext", TExportFormat::Workbook},
        {"/t/c.csv", TExportFormat::Workbook}, {"/t.html/d", TExportFormat::Workbook},
    };
    // Only the extension of the last path part counts, in any case: .htm and .html give the page,
    // .rtf the RTF file, and anything else, no extension and .csv included, gives the workbook; in
    // "/t.html/d" the dot belongs to a folder name.
    for (const auto& [path, format] : cases)
        EXPECT_EQ(ExportFormatOf(QString::fromUtf8(path)), format) << path;
}

TEST_F(RecordExport, FailuresSaySoAndWriteNothing) {
    // No exchange library where the window looks for it.
    const QString empty = Out("empty");
    ASSERT_TRUE(QDir().mkpath(empty));
    // An empty folder holds no exchange library.
    frm_->XlsLibraryDir = empty;
    // Both names lead to a workbook, the second because it has no extension.
    for (const char* name : {"A.XLS", "noext"}) {
        const QString path = Out(name);
        const QString message = Export(path, true);
        EXPECT_TRUE(message.startsWith(QStringLiteral("导出失败！\n无法加载 Excel 交换库：")))
            << message.toStdString();
        EXPECT_FALSE(QFile::exists(path)) << name;
    }
    // Restores the folder so the later exports find the library.
    frm_->XlsLibraryDir = QCoreApplication::applicationDirPath();
    // A folder that does not exist.
    for (const char* name : {"missing/rec.html", "missing/rec.rtf", "missing/rec.xls"}) {
        const QString path = Out(name);
        const QString message = Export(path, true);
        EXPECT_TRUE(message.startsWith(QStringLiteral("导出失败！\n无法写入文件"))) << message.toStdString();
        EXPECT_FALSE(QFile::exists(path)) << name;
    }
    // Cancelling the save dialog does nothing.
    dialogs_.ExpectSaveFile(QString());
    frm_->biExportClick();
    EXPECT_EQ(dialogs_.Pending(), 0u);
    EXPECT_EQ(QDir(root_.path()).entryList(QDir::Files).size(), 0);
}

} // namespace

namespace {

// On a full disk every format fails with its reason; the old file stays byte for byte, no
// temporary file is left, and "导出成功！" is never said.
TEST_F(RecordExport, AFullDiskKeepsTheOldFileAndSaysWhy) {
    kxtest::FullFolder full;
    for (const char* name : {"rec.html", "rec.rtf", "rec.xls"}) {
        SCOPED_TRACE(name);
        const QString path = QString::fromStdString(full.File(name));
        {
            // An earlier export that the failed one must leave intact.
            QFile old(path);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("old export");
        }
        // The folder's names before the export, compared afterwards to show that no temporary file
        // remains.
        const std::set<std::string> entries = full.Entries();
        QString message;
        {
            // While filled is in scope the folder has no room; leaving the scope frees it again
            // for the final export below.
            const kxtest::FullFolder::Full filled(full);
            message = Export(path, true);
        }
        EXPECT_TRUE(
            message.startsWith(QStringLiteral("导出失败！\n无法写入文件") + path + QStringLiteral("：")))
            << message.toStdString();
        // The whole message ends with the reason text for the errno the full folder produces.
        EXPECT_EQ(message, QStringLiteral("导出失败！\n无法写入文件") + path + QStringLiteral("：") +
                               kx::ErrnoReasonString(full.Errno()));
        EXPECT_EQ(full.Entries(), entries);
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), QByteArray("old export"));
    }
    // With room again the same export lands.
    EXPECT_EQ(Export(QString::fromStdString(full.File("rec.html"))), QStringLiteral("导出成功！"));
}

} // namespace
