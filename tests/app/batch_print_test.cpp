// Batch printing: the column letters, the markers that replace the template's input items, the
// records a batch prints, and the wizard over the real grid control printing to PDF, over
// batch_slip.tpl and the workbooks of make_batch_fixtures.py.
#include "GridRig.h"
#include "untBathPrt.h"
#include "untKXItem.h"
#include "untKxFillInDoc.h"
#include "untKxTemplate.h"
#include "untKxWnd.h"
#include "untPrint.h"

#include "Shots.h"
#include "kx/Clock.h"
#include "kx/QtBytes.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>

#include "../PdfProbe.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace {

// The slip template that SetUp, Wizard, BuildBatchRecords and the marker tests all read.
const QString kSlip = QStringLiteral(KX_FIXTURE_DIR "/batch_slip.tpl");

// Sheet cells and field names are code page 936 bytes, made here from UTF-8 literals.
QByteArray Gbk(const char* utf8) {
    return kx::ToCp936(QString::fromUtf8(utf8)).value();
}

QString Text(const QByteArray& cp936) {
    return kx::FromCp936(cp936);
}

// name -> value of a record (the first of each name).
std::map<QString, QString> Values(const TKxPrintRecord& record) {
    std::map<QString, QString> out;
    for (const TKxItemValue& v : record)
        out.emplace(Text(v.Name), Text(v.Value));
    return out;
}

const QString kId = QStringLiteral("__42415443485052494E54000000000001__");

class BatchPrint : public gridrig::GridTest {
protected:
    // Fixed before SetUp runs. The template's date item comes out as this day, which the tests
    // without a mapping expect.
    kx::FixedClock today_{kx::EncodeDateTime(2008, 12, 15, 9, 30)};
    // Rows of the marker order: 账号, 日期, 户名, 金额, 加急.
    std::vector<std::vector<QByteArray>> sheet_ = {
        {"6222001", "2008-12-01", Gbk("客户0001"), "12.34", "Y"},
        {"6222002", "2008-12-02", Gbk("客户0002"), "1234567.5", "N"},
        {"6222003", "2008-12-03", Gbk("客户0003"), "0", "Y"},
    };

    // The cell callback BuildBatchRecords reads. A column past the row's end gives empty bytes; a
    // row outside sheet_ makes at() throw std::out_of_range.
    TBatchCellText Cells() const {
        return [this](int col, int row) {
            const auto& r = sheet_.at(static_cast<std::size_t>(row));
            return col < static_cast<int>(r.size()) ? r[static_cast<std::size_t>(col)] : QByteArray();
        };
    }
    // Each marker name is paired with the index of its column in sheet_.
    static std::vector<TBatchField> AllFields() {
        return {{Gbk("账号"), 0}, {Gbk("日期"), 1}, {Gbk("户名"), 2}, {Gbk("金额"), 3}, {Gbk("加急"), 4}};
    }

    // The wizard over the real grid prints on a PDF printer into the root, records into kId's
    // table.
    void SetUp() override {
        // GridTest::SetUp may stop on an assertion. Without this check the template would be read
        // in a rig that is not ready.
        GridTest::SetUp();
        if (HasFatalFailure())
            return;
        QFile tpl(kSlip);
        ASSERT_TRUE(tpl.open(QIODevice::ReadOnly));
        TKxTemplate t;
        ASSERT_TRUE(ReadTemplateStream(tpl.readAll(), t).ok);
        // The record table is created from the same template the wizard prints, so its columns
        // match the stored records.
        CreatePrintRecordTable(QString(), kId, &t);
    }
    std::unique_ptr<TfrmBathPrt> Wizard(const char* xls, bool mapAll = true) {
        // The wizard gets printers_, so its print dialog lists only the PDF printer that writes
        // pdf_.
        auto frm = std::make_unique<TfrmBathPrt>(nullptr, printers_);
        frm->TempName = QStringLiteral("批量测试");
        frm->FileId = kId;
        frm->TempFile = kSlip;
        frm->show();
        // With a workbook name, the open-file dialog is scripted to return that fixture and Browse
        // loads it.
        if (xls) {
            dialogs_.ExpectOpenFile(QStringLiteral(KX_FIXTURE_DIR "/") + QLatin1String(xls));
            frm->btnBrowseClick();
        }
        // Marker k is bound to data column k for the first five markers, capped by how many
        // columns loaded. A three-column sheet, for example, binds only markers 0 to 2.
        if (mapAll)
            for (int k = 0; k < 5 && k < frm->DataCols().size(); ++k)
                frm->SetChosenColumn(k, frm->DataCols()[k]);
        return frm;
    }
    // Answers the question, then records what reaches the print dialog and closes it with 2.
    void ExpectPrintDialog(QMessageBox::StandardButton answer) {
        // The message answers the question of all rows or the selection. The exec then catches the
        // print dialog, copies what it was given, and ends it with 2 without printing.
        dialogs_.ExpectMessage(answer);
        dialogs_.ExpectExec([this](QDialog& dlg) {
            auto& frm = static_cast<TfrmPrint&>(dlg);
            printed_ = frm.Records;
            job_ = frm.JobName;
            templateFile_ = frm.TemplateFile;
            // isVisibleTo asks whether the tip button would show inside the dialog, even though
            // the dialog itself is never shown here.
            tip_ = frm.btnTip->isVisibleTo(&frm);
            return 2;
        });
    }
    // Answers Yes, then prints through the dialog on the PDF printer.
    void ExpectPrint() {
        dialogs_.ExpectMessage(QMessageBox::Yes);
        dialogs_.ExpectExec([](QDialog& dlg) {
            auto& frm = static_cast<TfrmPrint&>(dlg);
            // The dialog is shown and filled: the first printer (the PDF one), the first paper
            // entry mode, extent choice 2, portrait and zero margins. Clicking print writes pdf_,
            // and the exec returns whatever result the dialog ended with.
            frm.show();
            frm.cboxPrinter->setCurrentIndex(0);
            frm.cboxPaperEntryMode->setCurrentIndex(0);
            frm.cboxPrintExtent->setCurrentIndex(2);
            frm.rbPortrait->setChecked(true);
            frm.edtLeftMargin->setText(QStringLiteral("0"));
            frm.edtTopMargin->setText(QStringLiteral("0"));
            frm.btnPrt->click();
            return frm.result();
        });
    }
    // at() throws when a printed record lacks the name, which fails the test.
    QStringList Column(const char* name) const {
        QStringList out;
        for (const TKxPrintRecord& r : printed_)
            out << Values(r).at(QString::fromUtf8(name));
        return out;
    }
    // Reads the database from outside the program; trimming drops sqlite3's trailing newline.
    QString Sql(const QString& sql) const {
        return kxtest::RunTool(QStringLiteral("sqlite3"), {Root(QStringLiteral("Data/Data.db")), sql})
            .trimmed();
    }

    // Declared before printers_, whose initializer reads it, so the path is set first. Root works
    // here because root_ belongs to the base class and is already built.
    QString pdf_ = Root(QStringLiteral("out.pdf"));
    // The printer list is produced by the lambda, so the one PDF printer always writes to this
    // test's root.
    TKxPrinter printers_{std::make_unique<kx::PdfPrinterSystem>([this] {
        kx::PdfPrinter p;
        p.name = QStringLiteral("PDF");
        p.outputPath = pdf_;
        return std::vector<kx::PdfPrinter>{p};
    }())};
    // Filled by ExpectPrintDialog. tip_ starts true, so a false value can only come from the
    // dialog.
    std::vector<TKxPrintRecord> printed_;
    QString job_, templateFile_;
    bool tip_ = true;
};

TEST_F(BatchPrint, ColumnLetters) {
    // Letters count in bijective base 26: 0 is A, 25 is Z, 26 is AA, 701 (26+676−1) is ZZ, 18277
    // (26+676+17576−1) is ZZZ, and 18278 is AAAA. A negative index gives an empty string.
    const std::pair<int, const char*> cases[] = {{0, "A"},        {25, "Z"},   {26, "AA"},   {51, "AZ"},
                                                 {52, "BA"},      {701, "ZZ"}, {702, "AAA"}, {18277, "ZZZ"},
                                                 {18278, "AAAA"}, {-1, ""}};
    for (const auto& [n, letters] : cases)
        EXPECT_EQ(ColumnLetters(n), QLatin1String(letters)) << n;
    // Each choice is "列 " plus the letters, so index 26 is 列 AA and the last of 30, index 29, is 列
    // AD.
    const QStringList choices = ColumnChoices(30);
    ASSERT_EQ(choices.size(), 30);
    EXPECT_EQ(choices.front(), QStringLiteral("列 A"));
    EXPECT_EQ(choices[26], QStringLiteral("列 AA"));
    EXPECT_EQ(choices.back(), QStringLiteral("列 AD"));
    EXPECT_TRUE(ColumnChoices(0).isEmpty());
}

TEST_F(BatchPrint, MarkersReplaceTheInputItemsInInputOrder) {
    TKxWnd canvas;
    ASSERT_TRUE(canvas.LoadFromFile(kSlip));
    std::vector<std::pair<QString, kx::LRect>> rects;
    for (const auto& item : canvas.ItemList())
        if (const QByteArray* name = ItemName(*item))
            rects.emplace_back(Text(*name), item->GetRect());

    // TakeInputItems removes the input items from the canvas and returns them in input order. Only
    // the label, the line and the picture stay behind.
    std::vector<TItemNamePos> entries = TakeInputItems(canvas);
    // Read-only 开户行 and the formula's target 大写 are not listed; the picture is no input here.
    QStringList names;
    for (const TItemNamePos& e : entries)
        names << Text(e.Name);
    EXPECT_EQ(names, QStringList({"账号", "日期", "户名", "金额", "加急"}));
    EXPECT_EQ(entries[2].InputOrder, 2);
    QList<TKxItemKind> left;
    for (const auto& item : canvas.ItemList())
        left << item->Kind();
    EXPECT_EQ(left, QList<TKxItemKind>({ikLabel, ikLine, ikPicture}));

    // PlaceMarkers adds one edit per entry after the three items that stayed, so the markers sit
    // at indexes 3 to 7 of 8. Each marker shows its column letter and keeps the name and rectangle
    // of the item it replaces.
    PlaceMarkers(canvas, entries);
    ASSERT_EQ(canvas.ItemCount(), 8);
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const TKxEdit* m = entries[k].Marker;
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(canvas.Items(static_cast<int>(3 + k)), m);
        EXPECT_EQ(m->Value, ColumnLetters(static_cast<int>(k)).toLatin1());
        EXPECT_EQ(m->Name, entries[k].Name);
        EXPECT_EQ(m->FontSize.toDouble(), 12.0);
        // The styling is compared in one go: bold, not digits-only, horizontal 2, vertical 1,
        // opaque, and the plain marker colour.
        EXPECT_EQ(std::tuple(m->Bold, m->OnlyDigit, m->HorzAlign, m->VertAlign, m->Transparent, m->BGColor),
                  std::tuple(1, 0, 2, 1, 0, kMarkerPlain));
        const auto it =
            std::find_if(rects.begin(), rects.end(), [&](const auto& r) { return r.first == Text(m->Name); });
        ASSERT_NE(it, rects.end());
        EXPECT_EQ(m->GetRect(), it->second) << Text(m->Name).toStdString();
        EXPECT_EQ(m->Owner, &canvas);
    }
}

TEST_F(BatchPrint, EqualInputOrdersKeepTheirSequence) {
    // Three edits of orders 1, 0, 1 (paint order) and a check mark without order.
    TKxWnd canvas;
    // Added in paint order P, Q, R, and then the check mark K.
    const std::pair<const char*, int> items[] = {{"P", 1}, {"Q", 0}, {"R", 1}};
    for (const auto& [name, order] : items) {
        auto e = std::make_unique<TKxEdit>();
        e->Name = name;
        e->InputOrder = order;
        canvas.AddItem(std::move(e));
    }
    auto c = std::make_unique<TKxCheck>();
    c->Name = "K";
    c->InputOrder = -1;
    canvas.AddItem(std::move(c));
    QStringList names;
    for (const TItemNamePos& e : TakeInputItems(canvas))
        names << Text(e.Name);
    // Walked from the last: K, R, Q, P; then sorted, equal orders keeping that sequence.
    EXPECT_EQ(names, QStringList({"K", "Q", "R", "P"}));
    // All four are taken, the check mark included. Its order of −1 puts it before Q's 0.
    EXPECT_EQ(canvas.ItemCount(), 0);
}

TEST_F(BatchPrint, RowsOverTheTemplatesOwnValues) {
    // Rows 0, 1 and 2 of sheet_ each pass through all five fields by way of Cells.
    const auto records = BuildBatchRecords(kSlip, AllFields(), {0, 1, 2}, Cells());
    ASSERT_EQ(records.size(), 3u);
    const auto first = Values(records[0]);
    EXPECT_EQ(first.at("户名"), QStringLiteral("客户0001"));
    EXPECT_EQ(first.at("账号"), QStringLiteral("6222001"));
    EXPECT_EQ(first.at("日期"), QStringLiteral("2008-12-01"));
    EXPECT_EQ(first.at("金额"), QStringLiteral("12.34"));
    EXPECT_EQ(first.at("加急"), QStringLiteral("Y"));
    // Fixed text, picture and formula result are part of what prints and is stored.
    EXPECT_EQ(first.at("开户行"), QStringLiteral("工商银行"));
    EXPECT_FALSE(first.at("徽标").isEmpty());
    EXPECT_EQ(first.at("大写"), QStringLiteral("12.34"));
    // The formula result carries two decimals: 1234567.5 becomes 1234567.50, and 0 becomes 0.00.
    EXPECT_EQ(Values(records[1]).at("大写"), QStringLiteral("1234567.50"));
    EXPECT_EQ(Values(records[2]).at("加急"), QStringLiteral("Y"));
    EXPECT_EQ(Values(records[2]).at("大写"), QStringLiteral("0.00"));
    // Kinds come from the template, as the print dialog reads them.
    for (const TKxItemValue& v : records[0]) {
        if (Text(v.Name) == QStringLiteral("日期")) {
            EXPECT_EQ(v.ItemKind, ikDate);
        }
    }
}

TEST_F(BatchPrint, NoMappingPrintsTheTemplateAsDesigned) {
    // An empty field list leaves each record with the template's own values. The row list {0, 2}
    // only sets how many records there are.
    const auto records = BuildBatchRecords(kSlip, {}, {0, 2}, Cells());
    ASSERT_EQ(records.size(), 2u);
    const auto v = Values(records[1]);
    EXPECT_EQ(v.at("户名"), QString());
    EXPECT_EQ(v.at("日期"), QStringLiteral("2008-12-15"));
    EXPECT_EQ(v.at("开户行"), QStringLiteral("工商银行"));
    EXPECT_EQ(v.at("加急"), QStringLiteral("N"));
}

TEST_F(BatchPrint, RefusedValueNamesItsRowAndBuildsNothing) {
    // Each case puts one bad value into the second row: an impossible month and day, a negative
    // amount, an amount too long, and text where a number belongs.
    const std::pair<const char*, const char*> cases[] = {
        {"日期", "2008-13-45"}, {"金额", "-1"}, {"金额", "12345678901"}, {"金额", "abc"}};
    for (const auto& [name, value] : cases) {
        // Column 1 holds 日期 and column 3 holds 金额 in sheet_.
        sheet_[1][name == std::string("日期") ? 1 : 3] = value;
        try {
            BuildBatchRecords(kSlip, AllFields(), {0, 1, 2}, Cells());
            ADD_FAILURE() << name << " " << value;
        } catch (const TBatchRowError& e) {
            // Row is counted from 0, while the text counts from 1: Row 1 is shown as 第2行.
            EXPECT_EQ(e.Row, 1);
            EXPECT_TRUE(BatchRowErrorText(e).startsWith(
                QStringLiteral("打印失败，可能是输入数据格式错误！\r\n第2行：")))
                << BatchRowErrorText(e).toStdString();
            EXPECT_GT(std::string(e.what()).size(), 0u);
        }
        // The row is reset so that each case carries only its own bad value.
        sheet_[1] = {"6222002", "2008-12-02", Gbk("客户0002"), "1234567.5", "N"};
    }
    // A template file that cannot be read throws instead of yielding records.
    EXPECT_THROW(BuildBatchRecords(QStringLiteral("/nonexistent/x.tpl"), {}, {0}, Cells()),
                 std::runtime_error);
}

} // namespace

namespace {

TEST_F(BatchPrint, WizardMarksTheChosenRowsMarker) {
    // Built without a workbook or printers; setting TempFile and showing the wizard is enough to
    // list the template's five markers.
    TfrmBathPrt frm;
    frm.TempFile = kSlip;
    frm.show();
    ASSERT_EQ(frm.ItemList().size(), 5u);
    EXPECT_EQ(frm.vlePrtPartDataCol->rowCount(), 5);
    EXPECT_EQ(frm.vlePrtPartDataCol->item(4, 0)->text(), QStringLiteral("打印项E"));
    EXPECT_EQ(frm.ChosenColumn(4), QString());
    const auto colours = [&frm] {
        std::vector<std::uint32_t> c;
        for (const TItemNamePos& e : frm.ItemList())
            c.push_back(e.Marker->BGColor);
        return c;
    };
    // The current row decides which marker takes the chosen colour, whatever column the current
    // cell is in; the others turn plain again.
    frm.vlePrtPartDataCol->setCurrentCell(2, 1);
    EXPECT_EQ(colours(), (std::vector<std::uint32_t>{kMarkerPlain, kMarkerPlain, kMarkerChosen, kMarkerPlain,
                                                     kMarkerPlain}));
    frm.vlePrtPartDataCol->setCurrentCell(0, 0);
    EXPECT_EQ(colours(), (std::vector<std::uint32_t>{kMarkerChosen, kMarkerPlain, kMarkerPlain, kMarkerPlain,
                                                     kMarkerPlain}));
    // The banner follows the page, whether a step button or a tab moved it.
    const std::pair<QPushButton*, int> steps[] = {
        {frm.btnNext1, 1}, {frm.btnNext2, 2}, {frm.btnPrev2, 1}, {frm.btnPrev1, 0}};
    for (const auto& [button, page] : steps) {
        // btnNext1 stays disabled until a workbook loads, as the Browse test shows, so each button
        // is enabled by hand before its click.
        button->setEnabled(true);
        button->click();
        EXPECT_EQ(frm.pcBathPrt->currentIndex(), page);
    }
    EXPECT_EQ(frm.mmTip->toPlainText(), QStringLiteral(" 第一步、导入需要批量打印的数据（共三步）；"));
    // The tab bar's signal is emitted directly, just as a click on the third tab would emit it.
    emit frm.pcBathPrt->tabBar()->tabBarClicked(2);
    EXPECT_EQ(frm.mmTip->toPlainText(), QStringLiteral(" 第三步、开始批量打印（共三步）。"));
    frm.btnClose2->click();
    EXPECT_EQ(frm.result(), 2);
}

TEST_F(BatchPrint, BrowseLoadsTheWorkbookOrSaysWhy) {
    const auto frm = Wizard(nullptr);
    const QString notXls = QStringLiteral(KX_FIXTURE_DIR "/notxls.xls");
    dialogs_.ExpectOpenFile(notXls);
    dialogs_.ExpectExec(1);
    frm->btnBrowseClick();
    // The second-to-last call is the open-file dialog; the last is the error form.
    EXPECT_EQ(dialogs_.Calls()[dialogs_.Calls().size() - 2].filter, QStringLiteral("Excel文件|*.xls"));
    EXPECT_EQ(LastShown(),
              QStringLiteral("读取Excel文件失败！\n") + notXls + QStringLiteral("\n不是Excel 97-2003工作簿"));
    EXPECT_FALSE(frm->btnNext1->isEnabled());
    EXPECT_TRUE(frm->DataCols().isEmpty());
    EXPECT_TRUE(frm->edtFileName->text().isEmpty());

    const QString wide = QStringLiteral(KX_FIXTURE_DIR "/wide.xls");
    dialogs_.ExpectOpenFile(wide);
    frm->btnBrowseClick();
    EXPECT_TRUE(frm->btnNext1->isEnabled());
    EXPECT_EQ(frm->edtFileName->text(), wide);
    // wide.xls has 30 columns, labelled just as ColumnChoices(30) labels them.
    EXPECT_EQ(frm->DataCols(), ColumnChoices(30));

    // A later failure keeps what was loaded.
    dialogs_.ExpectOpenFile(notXls);
    dialogs_.ExpectExec(1);
    frm->btnBrowseClick();
    EXPECT_TRUE(frm->btnNext1->isEnabled());
    EXPECT_EQ(frm->DataCols().size(), 30);
    EXPECT_EQ(frm->edtFileName->text(), wide);
    // The grid is read-only and selects whole rows.
    EXPECT_TRUE(frm->Grid().ReadOnly());
    EXPECT_EQ(frm->Grid().SelectMode(), KXGridLib::smRow);
}

TEST_F(BatchPrint, YesTakesEveryRowNoTheSelectionCancelNothing) {
    const auto frm = Wizard("rows.xls");
    ExpectPrintDialog(QMessageBox::Yes);
    frm->btnBeginPrtClick();
    // The second-to-last call is the question; the last is the print dialog's exec.
    const auto& question = dialogs_.Calls()[dialogs_.Calls().size() - 2];
    EXPECT_EQ(question.caption, QStringLiteral("提示"));
    EXPECT_EQ(question.text,
              QStringLiteral(
                  "打印全部数据还是仅打印选择区域数据？\r\n按[是]打印全部数据，按[否]打印选择区域数据。"));
    EXPECT_EQ(question.buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    EXPECT_EQ(Column("户名"), QStringList({"客户0001", "客户0002", "客户0003"}));
    // Account numbers come from rows.xls, not from sheet_.
    EXPECT_EQ(Column("账号"), QStringList({"6222020000000001", "6222020000000002", "6222020000000003"}));
    EXPECT_EQ(Column("加急"), QStringList({"Y", "N", "Y"}));
    EXPECT_EQ(Column("开户行"), QStringList({"工商银行", "工商银行", "工商银行"}));
    EXPECT_EQ(Column("大写"), Column("金额"));
    EXPECT_EQ(job_, QStringLiteral("批量测试"));
    EXPECT_EQ(templateFile_, kSlip);
    EXPECT_FALSE(tip_);

    // This selection covers the second and third rows, which are what No then prints.
    frm->Grid().GetCurSheet().SelectCellRange(0, 1, 4, 2);
    ExpectPrintDialog(QMessageBox::No);
    frm->btnBeginPrtClick();
    EXPECT_EQ(Column("户名"), QStringList({"客户0002", "客户0003"}));

    // No exec is queued after Cancel, so no print dialog may open. Since ExpectPrintDialog never
    // printed either, the table is still empty after all three runs.
    dialogs_.ExpectMessage(QMessageBox::Cancel);
    frm->btnBeginPrtClick();
    EXPECT_EQ(Sql(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(kId)), QStringLiteral("0"));
}

TEST_F(BatchPrint, RowsWithoutMappingPrintTheTemplatesOwnValues) {
    const auto frm = Wizard("rows.xls", false);
    ExpectPrintDialog(QMessageBox::Yes);
    frm->btnBeginPrtClick();
    EXPECT_EQ(Column("户名"), QStringList({"", "", ""}));
    EXPECT_EQ(Column("日期"), QStringList({"2008-12-15", "2008-12-15", "2008-12-15"}));
    EXPECT_EQ(Column("开户行"), QStringList({"工商银行", "工商银行", "工商银行"}));
}

TEST_F(BatchPrint, AColumnTheCurrentSheetLacksGivesEmptyTexts) {
    const auto frm = Wizard("twosheets.xls");
    // The data columns were read from the first sheet. The second sheet lacks the 户名 column, so
    // that field comes out empty.
    ASSERT_EQ(frm->DataCols().size(), 5); // from the first sheet
    frm->Grid().SetCurSheet(1);
    ExpectPrintDialog(QMessageBox::Yes);
    frm->btnBeginPrtClick();
    EXPECT_EQ(Column("账号"), QStringList({"7001", "7002"}));
    EXPECT_EQ(Column("日期"), QStringList({"2008-11-01", "2008-11-02"}));
    EXPECT_EQ(Column("户名"), QStringList({"", ""}));
}

TEST_F(BatchPrint, NothingToPrintAndRefusedRowsSaySo) {
    // A workbook's empty sheet loads as one empty row, which prints, and a grid sheet keeps one
    // row: only a grid left without sheets has nothing to print.
    const auto empty = Wizard("empty.xls");
    ASSERT_EQ(empty->Grid().GetCurSheet().GetRowCnt(), 1);
    // With every sheet deleted, Yes is answered and then the notice is closed with Ok.
    empty->Grid().DeleteAllSheet();
    dialogs_.ExpectMessage(QMessageBox::Yes);
    dialogs_.ExpectMessage(QMessageBox::Ok);
    empty->btnBeginPrtClick();
    EXPECT_EQ(LastShown(), QStringLiteral("未发现需要打印的数据！"));

    const auto bad = Wizard("baddate.xls");
    dialogs_.ExpectMessage(QMessageBox::Yes);
    // The error form is answered with 1. The bad date must be named in the message.
    dialogs_.ExpectExec(1);
    bad->btnBeginPrtClick();
    EXPECT_TRUE(LastShown().startsWith(QStringLiteral("打印失败，可能是输入数据格式错误！\n第2行：")))
        << LastShown().toStdString();
    EXPECT_TRUE(LastShown().contains(QStringLiteral("2008-13-45")));
    // The row was refused before printing, so no PDF was written and nothing was stored.
    EXPECT_FALSE(QFile::exists(pdf_));
    EXPECT_EQ(Sql(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(kId)), QStringLiteral("0"));
}

TEST_F(BatchPrint, PrintsEveryBillAndStoresWhatWasPrinted) {
    const auto frm = Wizard("rows.xls");
    ExpectPrint();
    frm->btnBeginPrtClick();
    const QMap<QString, QString> info = kxtest::PdfInfo(pdf_);
    // One page per row, titled with the wizard's job name.
    EXPECT_EQ(info.value(QStringLiteral("Pages")), QStringLiteral("3"));
    EXPECT_EQ(info.value(QStringLiteral("Title")), QStringLiteral("批量测试"));
    // pdftotext ends each page with a form feed.
    const QStringList pages =
        kxtest::RunTool(QStringLiteral("pdftotext"), {pdf_, QStringLiteral("-")}).split(QLatin1Char('\f'));
    ASSERT_GE(pages.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(pages[i].contains(QStringLiteral("客户000%1").arg(i + 1))) << i;
        EXPECT_TRUE(pages[i].contains(QStringLiteral("工商银行"))) << i;
    }
    const QStringList images = kxtest::RunTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf_})
                                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(images.size(), 2 + 3); // two title lines, the logo on each page

    // group_concat joins fields with '|' and records with ';', giving one text for all stored
    // rows.
    EXPECT_EQ(
        Sql(QStringLiteral(
                "SELECT group_concat(\"户名\" || '|' || \"开户行\" || '|' || \"大写\", ';') FROM \"%1\"")
                .arg(kId)),
        QStringLiteral("客户0001|工商银行|12.34;客户0002|工商银行|24.68;客户0003|工商银行|37.02"));
}

// Fails the rows of the check before printing (they follow its savepoint), or those of the store
// after it.
void FailInserts(bool ofTheCheck) {
    // The hook sees every statement. BEGIN clears the trial flag and SAVEPOINT sets it, so an
    // INSERT is thrown when the flag equals ofTheCheck. With false, for example, the trial inserts
    // pass and the store's inserts after BEGIN fail.
    SetStatementHook([ofTheCheck, trial = false](int, const QString& sql) mutable {
        if (sql.startsWith(QLatin1String("BEGIN")))
            trial = false;
        if (sql.startsWith(QLatin1String("SAVEPOINT")))
            trial = true;
        if (sql.startsWith(QLatin1String("INSERT")) && trial == ofTheCheck)
            throw TDbError("磁盘已满");
    });
}

TEST_F(BatchPrint, AFailedStoreSaysSoAndStoresNothing) {
    const auto frm = Wizard("rows.xls");
    // The store fails after printing: the PDF still has its three pages, the error form is
    // answered with 1, and no row stays in the table.
    FailInserts(false);
    ExpectPrint();
    dialogs_.ExpectExec(1);
    frm->btnBeginPrtClick();
    // The hook is cleared straight after the click, so nothing later in the test passes through
    // it.
    SetStatementHook(nullptr);
    EXPECT_TRUE(LastShown().startsWith(QStringLiteral("保存打印记录失败！\n"))) << LastShown().toStdString();
    EXPECT_EQ(kxtest::PdfInfo(pdf_).value(QStringLiteral("Pages")), QStringLiteral("3"));
    EXPECT_EQ(Sql(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(kId)), QStringLiteral("0"));
}

// No print without its record: rows the store would refuse are refused before the print dialog.
TEST_F(BatchPrint, RowsTheStoreWouldRefuseAreNotPrinted) {
    const auto frm = Wizard("rows.xls");
    // The trial check fails, so the refusal is shown and no print dialog is queued.
    FailInserts(true);
    dialogs_.ExpectMessage(QMessageBox::Yes); // all rows
    dialogs_.ExpectExec(1);                   // the refusal, and no print dialog
    frm->btnBeginPrtClick();
    SetStatementHook(nullptr);
    EXPECT_EQ(LastShown(), QStringLiteral("无法保存打印记录，票据没有打印：\n磁盘已满"));
    EXPECT_FALSE(QFile::exists(pdf_));
    EXPECT_EQ(Sql(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(kId)), QStringLiteral("0"));
}

TEST_F(BatchPrint, PickListCommitsEveryChange) {
    const auto frm = Wizard("rows.xls", false);
    // Editing row 1, column 1 opens the combo named PickList as that cell's editor.
    frm->vlePrtPartDataCol->setCurrentCell(1, 1);
    frm->vlePrtPartDataCol->edit(frm->vlePrtPartDataCol->model()->index(1, 1));
    auto* box = frm->vlePrtPartDataCol->findChild<QComboBox*>(QStringLiteral("PickList"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->count(), 6); // none, then 列 A … 列 E
    EXPECT_EQ(box->itemText(5), QStringLiteral("列 E"));
    // Entry 0 means no column, so entry k picks column k−1: 3 gives 列 C. Each change is committed
    // at once, while the editor is still open.
    box->setCurrentIndex(3);
    EXPECT_EQ(frm->ChosenColumn(1), QStringLiteral("列 C"));
    box->setCurrentIndex(0);
    EXPECT_EQ(frm->ChosenColumn(1), QString());
}

TEST_F(BatchPrint, PagesShot) {
    const auto frm = Wizard("rows.xls");
    frm->vlePrtPartDataCol->setCurrentCell(2, 1);
    // pcBathPrtChange is called after each page change, so the banner in every shot matches its
    // page; the files are named batch-page1 to batch-page3.
    for (int page = 0; page < 3; ++page) {
        frm->pcBathPrt->setCurrentIndex(page);
        frm->pcBathPrtChange();
        kxtest::SaveShot(*frm, ("batch-page" + std::to_string(page + 1)).c_str());
    }
}

} // namespace
