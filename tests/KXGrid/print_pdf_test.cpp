// Printing through PrintWin as a user does it: the options dialog answered, the job printed on
// PDF printers (and a real CUPS queue), the PDFs read back with poppler.
#include "CKXUpDown.h"
#include "KXGridDialogs.h"
#include "KXGridMessage.h"
#include "KXGridPrinting.h"
#include "PrintRig.h"

#include "../CupsTestQueues.h"
#include "Shots.h"
#include "kx/KxPrinterSystem.h"

#include <QComboBox>
#include <QFileInfo>
#include <QToolButton>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using gridtest::ChangePrt;
using gridtest::PrintRig;

namespace {

// Drives PrintWin end to end on grid sheets and checks what comes out. A PrintRig installs PDF
// printers and scripted dialog answers, PrintWin runs, and the written PDF is read back through
// PdfInfo and PdfWords. The checks cover the page count, the paper size, which R<r>C<c> cell names
// each page carries and where text lands. OutFile puts every output under GridPrintOutputDir so it
// can be inspected after the run. The CPrintOption dialog is also tested on its own through
// OptionsRig, which installs a printer list and a scripted message service before building the
// dialog. The last test prints on a live CUPS queue and skips, or fails when a server is required,
// if none is found.
QString OutFile(const char* name) {
    return gridtest::GridPrintOutputDir() + "/" + name;
}

// Prints `sheet` on a PDF printer writing `file`, all pages or from..to as typed.
struct PdfPrint {
    // The rig is built from a lambda that captures `path` by reference, so `path` must stay
    // declared before `rig`: members initialise in declaration order, and swapping them would hand
    // the printer an empty path.
    PdfPrint(const char* file, QMarginsF margins = {})
        : path(OutFile(file))
        , rig({[&] {
            kx::PdfPrinter p = PrintRig::Pdf("pdf0", path);
            p.margins = margins;
            return p;
        }()}) {}

    QString path;
    PrintRig rig;
};

// Which cells R<r>C<c> a page of the PDF holds.
std::set<std::pair<int, int>> CellsOn(const QString& pdf, int page) {
    // Only words that are exactly a cell name count; header, footer and date words on the same
    // page never match.
    static const QRegularExpression name("^R(\\d+)C(\\d+)$");
    std::set<std::pair<int, int>> cells;
    for (const QString& w : kxtest::PdfWords(pdf, page).keys())
        if (const auto m = name.match(w); m.hasMatch())
            cells.insert({m.captured(1).toInt(), m.captured(2).toInt()});
    return cells;
}

// Builds the cell set a page should hold for a column span and a row span. Rows 0 and 121 and
// column 0 are added on every page. For example cols {1,2} and rows {1,47} give rows 0, 1..47 and
// 121, each in columns 0, 1 and 2.
std::set<std::pair<int, int>> Expected(std::pair<int, int> cols, std::pair<int, int> rows) {
    std::set<std::pair<int, int>> cells;
    for (int r : {0, 121})
        for (int c = cols.first; c <= cols.second; ++c)
            cells.insert({r, c});
    for (int r = rows.first; r <= rows.second; ++r)
        for (int c = cols.first; c <= cols.second; ++c)
            cells.insert({r, c});
    for (int r : {0, 121})
        cells.insert({r, 0});
    for (int r = rows.first; r <= rows.second; ++r)
        cells.insert({r, 0});
    return cells;
}

} // namespace

// ---- PDF

TEST(GridPrintPdf, AcrossThenDownAndDownThenAcross) {
    // Order 0 prints across then down and order 1 down then across; each writes its own file so
    // both PDFs are kept.
    for (const int order : {0, 1}) {
        PdfPrint print(order == 0 ? "wide-long-across.pdf" : "wide-long-down.pdf");
        auto sheet = gridtest::WideLong();
        ChangePrt(*sheet, [order](PRTPARA& p) { p.PrintOrder = order; });
        // With no arguments the options dialog is answered with all pages.
        print.rig.AnswerOptions();
        PrintWin(*sheet, nullptr);
        // Shown() lists the message boxes raised, so an empty list means the job went through
        // without any warning.
        EXPECT_TRUE(print.rig.Shown().isEmpty()) << print.rig.Shown().join('|').toStdString();
        const auto info = kxtest::PdfInfo(print.path);
        EXPECT_EQ(info.value("Title"), QStringLiteral("KXGrid Document - 工资表"));
        EXPECT_EQ(info.value("Pages"), "6");
        EXPECT_EQ(info.value("Page size"), "595 x 842 pts (A4)");
        // The sheet splits into 2 column spans times 3 row spans, hence 6 pages.
        const std::vector<std::pair<int, int>> cols = {{1, 2}, {3, 4}}, rows = {{1, 47}, {48, 94}, {95, 120}};
        for (int k = 1; k <= 6; ++k) {
            const int i = k - 1;
            // Page k maps to a span pair through i = k - 1. Across: k = 3 gives i = 2, columns
            // {1,2} from i % 2 and rows {48,94} from i / 2. Down: the same page takes columns
            // {1,2} from i / 3 and rows {95,120} from i % 3.
            const auto c = order == 0 ? cols[std::size_t(i % 2)] : cols[std::size_t(i / 3)];
            const auto r = order == 0 ? rows[std::size_t(i / 2)] : rows[std::size_t(i % 3)];
            EXPECT_EQ(CellsOn(print.path, k), Expected(c, r)) << "page " << k << " of order " << order;
            const auto words = kxtest::PdfWords(print.path, k);
            // The page-number word sits at the same height (y about 51 pts) on every page, and the
            // total shown is always 6.
            EXPECT_NEAR(words.value(QStringLiteral("第%1页").arg(k)).y(), 51, 1);
            EXPECT_TRUE(words.contains(QStringLiteral("共6页")));
            EXPECT_TRUE(words.contains("2026-12-12") && words.contains("09:05:07"));
            // The first body cell of each page lands at the same spot whatever span it starts.
            const QPointF first = words.value(QStringLiteral("R%1C%2").arg(r.first).arg(c.first));
            EXPECT_NEAR(first.x(), 129.75, 1);
            EXPECT_NEAR(first.y(), 88.7, 1.5);
        }
        // A finished job must leave no file behind in the spool folder.
        EXPECT_EQ(gridtest::FileCount(print.rig.spool.path()), 0);
    }
}

TEST(GridPrintPdf, PagesPapersAndMargins) {
    {
        PdfPrint print("range.pdf");
        auto sheet = gridtest::WideLong();
        // The range is typed as "2" to "3". The PDF then has two pages numbered 2 and 3, while the
        // total still counts all 6.
        print.rig.AnswerOptions("2", "3");
        PrintWin(*sheet, nullptr);
        EXPECT_EQ(kxtest::PdfInfo(print.path).value("Pages"), "2");
        EXPECT_TRUE(kxtest::PdfWords(print.path, 1).contains(QStringLiteral("第2页")));
        EXPECT_TRUE(kxtest::PdfWords(print.path, 2).contains(QStringLiteral("第3页")));
        EXPECT_TRUE(kxtest::PdfWords(print.path, 2).contains(QStringLiteral("共6页")));
    }
    struct Case {
        const char* file;
        std::function<void(PRTPARA&)> change;
        const char* size;
        const char* pages;
    };
    // Each case changes the sheet's print settings and checks the paper size poppler reports. A
    // null `pages` skips the page-count check.
    for (const Case& c : std::vector<Case>{
             {"landscape.pdf", [](PRTPARA& p) { p.PaperOrientation = 0; }, "842 x 595 pts (A4)", "10"},
             {"letter.pdf",
              [](PRTPARA& p) {
                  // Width and Height are tenths of a millimetre, as the "5 m x 5 m" trace for
                  // 50000 below shows: 2159 x 2794 gives 612 x 792 pts.
                  p.PaperCode = 1;
                  p.Width = 2159;
                  p.Height = 2794;
              },
              "612 x 792 pts (letter)", "6"},
             // A code Qt does not know prints on the stored size.
             {"custom.pdf",
              [](PRTPARA& p) {
                  // 1000 x 1500 tenths of a millimetre is 100 x 150 mm, which comes out as 283 x
                  // 425 pts.
                  p.PaperCode = 0;
                  p.Width = 1000;
                  p.Height = 1500;
              },
              "283 x 425 pts", nullptr},
         }) {
        PdfPrint print(c.file);
        auto sheet = gridtest::WideLong();
        ChangePrt(*sheet, c.change);
        print.rig.AnswerOptions();
        PrintWin(*sheet, nullptr);
        const auto info = kxtest::PdfInfo(print.path);
        EXPECT_EQ(info.value("Page size"), c.size) << c.file;
        if (c.pages) {
            EXPECT_EQ(info.value("Pages"), c.pages) << c.file;
        }
    }
    {
        // The origin is the printable area's corner.
        PdfPrint print("margins.pdf", QMarginsF(18, 36, 0, 0));
        auto sheet = gridtest::WideLong();
        print.rig.AnswerOptions();
        PrintWin(*sheet, nullptr);
        const auto words = kxtest::PdfWords(print.path, 1);
        EXPECT_NEAR(words.value("R1C1").x(), 147.75, 1);
        EXPECT_NEAR(words.value(QStringLiteral("第1页")).y(), 87, 1);
    }
}

TEST(GridPrintPdf, OverWideSheetAndBuiltInHeader) {
    {
        PdfPrint print("over-wide.pdf");
        auto sheet = gridtest::OverWide();
        print.rig.AnswerOptions();
        PrintWin(*sheet, nullptr);
        EXPECT_EQ(kxtest::PdfInfo(print.path).value("Pages"), "3");
        // Page 2 of the over-wide sheet holds only column 1, with row 0 above it.
        EXPECT_EQ(CellsOn(print.path, 2), (std::set<std::pair<int, int>>{{0, 1}, {1, 1}}));
    }
    {
        // A new sheet's header is its name, centred.
        PdfPrint print("fresh.pdf");
        // A fresh sheet with only default print settings; the name is converted to Cp936 before
        // the sheet gets it.
        CKXGridSheet sheet(gridtest::Cp936("月报"), 3, 5, 80, 19, 0);
        sheet.SetCellText(0, 0, "X");
        print.rig.AnswerOptions();
        PrintWin(sheet, nullptr);
        const QString xml = kxtest::RunTool("pdftotext", {"-bbox", print.path, "-"});
        static const QRegularExpression box(
            R"re(xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)"[^>]*>月报<)re");
        const auto m = box.match(xml);
        ASSERT_TRUE(m.hasMatch()) << xml.toStdString();
        // The header's box centre must be (72 + 722) / 2 * 0.75 = 397 * 0.75 = 297.75 pts. The
        // division is on integers, which is exact here.
        EXPECT_NEAR((m.captured(1).toDouble() + m.captured(3).toDouble()) / 2, (72 + 722) / 2 * 0.75, 1);
        EXPECT_NEAR(m.captured(2).toDouble(), 51, 1);
    }
}

// A page on a paper larger than the printer's (the paper code is A4) prints what lands on the
// printer's paper, and only that: the file is about as large as the A4 page's.
TEST(GridPrintPdf, ALargerPaperPrintsWhatLandsOnThePrintersPaper) {
    // 40 columns of 80 and 1000 rows of 19, with borders on every cell, so each page is full of
    // drawn content.
    auto sheet = gridtest::SheetOf(std::vector<std::int32_t>(40, 80), std::vector<std::int32_t>(1000, 19));
    gridtest::FillNames(*sheet);
    sheet->SetBorderAll(0, 0, 39, 999, 1);
    qint64 a4Size = 0;
    // The A4 run goes first so a4Size holds its file size when the huge-paper run compares against
    // it.
    for (const bool largest : {false, true}) {
        SCOPED_TRACE(largest ? "5 m x 5 m" : "A4");
        PdfPrint print(largest ? "largest-paper.pdf" : "largest-paper-a4.pdf");
        ChangePrt(*sheet, [&](PRTPARA& p) {
            p.Width = largest ? 50000 : 2100;
            p.Height = largest ? 50000 : 2970;
        });
        print.rig.AnswerOptions("1", "1");
        PrintWin(*sheet, nullptr);
        EXPECT_EQ(kxtest::PdfInfo(print.path).value("Page size"), "595 x 842 pts (A4)");
        const auto cells = CellsOn(print.path, 1);
        // Cell (40,7) must be present and nothing at row 57 or column 10 and beyond. The huge
        // paper still prints only what fits on the A4 sheet.
        EXPECT_TRUE(cells.count({0, 0}) && cells.count({40, 7})) << cells.size();
        for (const auto& [row, col] : cells)
            EXPECT_TRUE(row < 57 && col < 10) << row << "," << col;
        const qint64 size = QFileInfo(print.path).size();
        if (largest) {
            // Content beyond the printer's paper would swell the file. Staying under twice the A4
            // run's size shows it was left out.
            EXPECT_LT(size, 2 * a4Size);
        }
        a4Size = size;
    }
}

TEST(GridPrintPdf, NothingToPrintGivesAMessageAndNoJob) {
    // Two ways to leave no printable area: margins that eat the page width, and more top title
    // rows than the sheet prints. Each must raise one warning and write no file.
    for (const auto& [change, message] : std::vector<std::pair<std::function<void(PRTPARA&)>, const char*>>{
             {[](PRTPARA& p) { p.Left = p.Right = 105; }, "页边距过大, 纸张上没有可打印的区域!"},
             {[](PRTPARA& p) { p.TopTitleRowCount = 500; }, "工作表没有可打印的内容!"}}) {
        PdfPrint print("nothing.pdf");
        auto sheet = gridtest::WideLong();
        ChangePrt(*sheet, change);
        // The scripted service answers the message box with Ok; without this expectation the call
        // would not be scripted.
        print.rig.dialogs.ExpectMessage(QMessageBox::Ok);
        PrintWin(*sheet, nullptr);
        EXPECT_EQ(print.rig.Shown(), QStringList{QString::fromUtf8(message)});
        const auto& call = print.rig.dialogs.Calls().back();
        EXPECT_EQ(call.icon, QMessageBox::Warning);
        EXPECT_EQ(call.buttons, QMessageBox::Ok);
        EXPECT_FALSE(QFile::exists(print.path));
    }
}

TEST(GridPrintPdf, FailedJobsLeaveNothing) {
    {
        // The output folder is missing: the hand-over fails.
        PrintRig rig({PrintRig::Pdf("pdf0", OutFile("missing-folder/out.pdf"))});
        auto sheet = gridtest::WideLong();
        rig.AnswerOptions();
        rig.dialogs.ExpectMessage(QMessageBox::Ok);
        PrintWin(*sheet, nullptr);
        ASSERT_EQ(rig.Shown().size(), 1);
        // The message starts with a fixed failure prefix followed by the write error; only the
        // prefix is checked.
        EXPECT_TRUE(rig.Shown()[0].startsWith(QStringLiteral("打印失败！\r\n无法写入")))
            << rig.Shown()[0].toStdString();
        EXPECT_FALSE(QFile::exists(OutFile("missing-folder/out.pdf")));
        // Even a failed job must clear its spool file.
        EXPECT_EQ(gridtest::FileCount(rig.spool.path()), 0);
    }
    {
        // The printer goes away after the options dialog chose it.
        const QString path = OutFile("removed.pdf");
        PrintRig rig({PrintRig::Pdf("pdf0", path)});
        auto sheet = gridtest::WideLong();
        // Clicks Ok first so the dialog records pdf0, then removes that printer. PrintWin's lookup
        // after the dialog closes then finds no such printer.
        rig.dialogs.ExpectExec([&rig](QDialog& dlg) {
            auto& options = dynamic_cast<CPrintOption&>(dlg);
            options.btnOk->click();
            rig.printers.RemovePrinter("pdf0");
            return options.result();
        });
        rig.dialogs.ExpectMessage(QMessageBox::Ok);
        PrintWin(*sheet, nullptr);
        EXPECT_EQ(rig.Shown(), QStringList{QStringLiteral(
                                   "打印失败！\r\n找不到这台打印机，可能已被删除（Invalid printer name）")});
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_EQ(gridtest::FileCount(rig.spool.path()), 0);
    }
}

// ---- The options dialog

namespace {

// Printers in a given order with a chosen default (empty: none).
class ListedPrinters : public kx::PdfPrinterSystem {
public:
    // Every printer writes to the same unused file; only the names and their order matter to the
    // dialog tests.
    ListedPrinters(const QStringList& names, QString defaultName)
        : defaultName_(std::move(defaultName)) {
        for (const QString& n : names)
            AddPrinter(PrintRig::Pdf(n, OutFile("unused.pdf")));
    }
    // May return a name not among the printers, or an empty one, to test how the dialog handles
    // that.
    QString DefaultPrinterName() override { return defaultName_; }

private:
    QString defaultName_;
};

// Member order matters. The printers exist before the scope that installs them, and the dialog
// service before its scope. The dialog is built last, so it reads the installed printers and
// messages go to the scripted service.
struct OptionsRig {
    OptionsRig(const QStringList& names, const QString& defaultName, int pages)
        : printers(names, defaultName)
        , scope(printers)
        , dialogScope(dialogs)
        , dlg(pages) {}
    // Checks on teardown that every scripted dialog answer was used.
    ~OptionsRig() { dialogs.VerifyAllUsed(); }

    QStringList Listed() const {
        QStringList names;
        for (int i = 0; i < dlg.cboxPrinter->count(); ++i)
            names << dlg.cboxPrinter->itemText(i);
        return names;
    }

    ListedPrinters printers;
    kx::ScopedPrinterSystem scope;
    kxtest::ScriptedDialogService dialogs;
    kx::ScopedDialogService dialogScope;
    CPrintOption dlg;
};

} // namespace

TEST(GridPrintOptions, PagesChosen) {
    {
        OptionsRig rig({"pdf0"}, "pdf0", 5);
        EXPECT_TRUE(rig.dlg.rbAll->isChecked());
        EXPECT_EQ(rig.dlg.edtFrom->text(), "1");
        EXPECT_EQ(rig.dlg.edtTo->text(), "5");
        rig.dlg.btnOk->click();
        EXPECT_EQ(rig.dlg.result(), 1);
        // From and To come back zero-based: all 5 pages give 0..4, and the typed range 2..3 gives
        // 1..2.
        EXPECT_EQ(std::pair(rig.dlg.From(), rig.dlg.To()), std::pair(0, 4));
        EXPECT_EQ(rig.dlg.Printer().DisplayName, "pdf0");
        EXPECT_EQ(rig.dlg.Printer().DeviceName, "pdf0");
    }
    {
        OptionsRig rig({"pdf0"}, "pdf0", 5);
        rig.dlg.rbRange->setChecked(true);
        rig.dlg.edtFrom->setText("2");
        rig.dlg.edtTo->setText("3");
        rig.dlg.btnOk->click();
        EXPECT_EQ(std::pair(rig.dlg.From(), rig.dlg.To()), std::pair(1, 2));
    }
}

TEST(GridPrintOptions, ArrowsStayWithinThePages) {
    OptionsRig rig({"pdf0"}, "pdf0", 3);
    // Four up clicks from 1 on a 3-page sheet stop at 3, not 5.
    for (int i = 0; i < 4; ++i)
        rig.dlg.udFrom->UpButton()->click();
    EXPECT_EQ(rig.dlg.edtFrom->text(), "3");
    rig.dlg.edtTo->setText("1");
    rig.dlg.udTo->DownButton()->click();
    EXPECT_EQ(rig.dlg.edtTo->text(), "1");
    // Empty text counts as 0, so one up click yields 1. A down click from 1 also stays at 1.
    rig.dlg.edtTo->clear(); // empty counts as 0
    rig.dlg.udTo->UpButton()->click();
    EXPECT_EQ(rig.dlg.edtTo->text(), "1");
}

TEST(GridPrintOptions, Refusals) {
    struct Case {
        QStringList printers;
        QString defaultName;
        const char* from;
        const char* to;
        const char* message;
    };
    // One case per refusal: no printer installed; no default, so none chosen; from below 1; from
    // above 6; an empty to; and from after to.
    for (const Case& c : std::vector<Case>{
             {{}, "", nullptr, nullptr, "系统中尚未安装打印机!"},
             {{"pdf0"}, "", nullptr, nullptr, "请选择打印机!"},
             {{"pdf0"}, "pdf0", "0", "3", "起始页在1~6之间!"},
             {{"pdf0"}, "pdf0", "7", "6", "起始页在1~6之间!"},
             {{"pdf0"}, "pdf0", "1", "", "结束页在1~6之间!"},
             {{"pdf0"}, "pdf0", "4", "2", "起始页不能大于结束页!"},
         }) {
        OptionsRig rig(c.printers, c.defaultName, 6);
        if (c.from) {
            rig.dlg.rbRange->setChecked(true);
            rig.dlg.edtFrom->setText(c.from);
            rig.dlg.edtTo->setText(c.to);
        }
        rig.dlg.show();
        rig.dialogs.ExpectMessage(QMessageBox::Ok);
        rig.dlg.btnOk->click();
        ASSERT_EQ(rig.dialogs.Calls().size(), 1u) << c.message;
        EXPECT_EQ(rig.dialogs.Calls()[0].text, QString::fromUtf8(c.message));
        EXPECT_EQ(rig.dialogs.Calls()[0].caption, KXGridMessageCaption());
        // A refused Ok keeps the dialog open with result 0, so the user can correct the entry.
        EXPECT_TRUE(rig.dlg.isVisible()) << "the dialog stays open";
        EXPECT_EQ(rig.dlg.result(), 0);
    }
}

TEST(GridPrintOptions, PrintersSortedWithTheDefaultChosen) {
    OptionsRig rig({"zeta", "Beta", "alpha", "Gamma"}, "Gamma", 2);
    // Names are sorted without regard to case, and the default is preselected.
    EXPECT_EQ(rig.Listed(), (QStringList{"alpha", "Beta", "Gamma", "zeta"}));
    EXPECT_EQ(rig.dlg.cboxPrinter->currentText(), "Gamma");
    rig.dlg.show();
    kxtest::SaveShot(rig.dlg, "grid-print-options");
    // Index 3 in the sorted list is "zeta", which Printer() must then report.
    rig.dlg.cboxPrinter->setCurrentIndex(3);
    rig.dlg.btnOk->click();
    EXPECT_EQ(rig.dlg.Printer().DeviceName, "zeta");

    OptionsRig unlisted({"a", "b"}, "c", 2);
    // A default not in the list leaves nothing selected.
    EXPECT_EQ(unlisted.dlg.cboxPrinter->currentIndex(), -1);
}

// ---- A real CUPS queue (the private cupsd of scripts/test.sh)

TEST(GridPrintCups, FirstPageOfTheWideSheet) {
    const QByteArray server = kxtest::CupsTestQueues::Server();
    // No server: fail if the run requires CUPS, otherwise skip the test.
    if (server.isEmpty()) {
        if (kxtest::CupsTestQueues::Required())
            FAIL() << "no CUPS daemon for the real-printer tests";
        GTEST_SKIP() << "no CUPS daemon: run through scripts/test.sh (it starts a private cupsd)";
    }
    kxtest::CupsTestQueues queues(server);
    // The queues are locked so that only one test uses them at a time.
    ASSERT_TRUE(queues.Locked());
    kx::CupsPrinterSystem cups;
    QTemporaryDir spool;
    cups.SetSpoolDir(spool.path());
    kx::ScopedPrinterSystem scope(cups);
    kxtest::ScriptedDialogService dialogs;
    kx::ScopedDialogService dialogScope(dialogs);
    // The fixed clock pins the date and time printed on the page, as in the PDF tests.
    const kx::FixedClock clock(gridtest::FixtureNow());

    // The CUPS queue writes its PDF here. The size before the job lets the poll below tell a new
    // result from an old file.
    const QString device = queues.out + "/" + queues.test + ".pdf";
    const qint64 before = QFileInfo(device).size();
    auto sheet = gridtest::WideLong();
    dialogs.ExpectExec([&](QDialog& dlg) {
        auto& options = dynamic_cast<CPrintOption&>(dlg);
        options.cboxPrinter->setCurrentIndex(options.cboxPrinter->findText(queues.test));
        options.rbRange->setChecked(true);
        options.edtFrom->setText("1");
        options.edtTo->setText("1");
        options.btnOk->click();
        return options.result();
    });
    PrintWin(*sheet, nullptr);
    ASSERT_TRUE(dialogs.Calls().size() == 1) << dialogs.Calls().back().text.toStdString();
    EXPECT_EQ(gridtest::FileCount(spool.path()), 0);

    bool printed = false;
    // Polls up to 300 times at 100 ms, 30 s in all. The job counts as printed once the file
    // changed, poppler can read it, and lpstat shows no pending job on the queue.
    for (int i = 0; i < 300 && !printed; ++i) {
        printed = QFileInfo(device).size() != before && !kxtest::PdfInfo(device).isEmpty() &&
                  kxtest::RunTool("lpstat", {"-o", queues.test}).trimmed().isEmpty();
        if (!printed)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(printed) << "CUPS did not print the job within 30 s";
    const auto info = kxtest::PdfInfo(device);
    EXPECT_EQ(info.value("Pages"), "1");
    EXPECT_EQ(info.value("Page size"), "595 x 842 pts (A4)");
    EXPECT_EQ(info.value("Title"), QStringLiteral("KXGrid Document - 工资表"));
    // Only page 1 was sent, and it must hold R47C2, the bottom-right body cell of the first page.
    EXPECT_TRUE(kxtest::PdfWords(device).contains("R47C2"));
    // The result is copied into the output folder so it can be looked at after the run.
    const QString kept = gridtest::GridPrintOutputDir() + "/cups-kxtest.pdf";
    QFile::remove(kept);
    EXPECT_TRUE(QFile::copy(device, kept));
}
