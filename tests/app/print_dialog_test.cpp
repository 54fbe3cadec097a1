// The print dialog driven as a clerk drives it: settings chosen in its widgets, 打印 clicked,
// every message answered by the scripted dialog service, the printed PDFs read back.
#include "KxPrinters.h"
#include "ScriptedDialogService.h"
#include "untConfig.h"
#include "untKXItem.h"
#include "untKxFillInDoc.h"
#include "untKxWnd_RT.h"
#include "untPrint.h"
#include "untUtility.h"
#include "untUtilityDb.h"

#include "../CupsTestQueues.h"
#include "../PdfProbe.h"
#include "FullFolder.h"
#include "kx/AtomicSave.h"
#include "kx/Clock.h"
#include "kx/QtBytes.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <sys/stat.h>
#include <thread>

using kxtest::ScriptedDialogService;

namespace {

// Job name for every dialog and bill. The template file is this name plus ".tpl", and the printed
// PDF's Title must equal it. Because it ends in "__", the a4-centre check can match its margin
// keys by the tail "__.tpl_LeftMargin".
const QString kJob = QStringLiteral("__0123456789ABCDEF0123456789ABCDEF__");

QByteArray Gbk(const char* utf8) {
    // `.value()` takes the converted bytes as given, so every literal passed in must be text that
    // CP936 can hold.
    return kx::ToCp936(QString::fromUtf8(utf8)).value();
}

TKxItemValue Value(const char* name, const QByteArray& value) {
    // Every value built here has ItemKind 3. BadDateInTheSecondRecord builds its date values with
    // kind 5 directly instead.
    TKxItemValue v;
    v.ItemKind = 3;
    v.Name = name;
    v.Value = value;
    return v;
}

TKxPrintRecord SlipRecord() {
    // The three items of the slip templates. B is stored as GBK bytes, but the PDF checks look for
    // it as the Unicode word 中文票据, beside ABC123 and 2026-12-12.
    return {Value("A", "ABC123"), Value("B", Gbk("中文票据")), Value("C", "2026-12-12")};
}

std::vector<TKxPrintRecord> RecordsOfA(int count) {
    // One record per number, each with only item A set, so that every page of a batch can be told
    // apart. For example, a count of 3 gives R1, R2 and R3, and a count of 0 gives an empty batch.
    std::vector<TKxPrintRecord> records;
    for (int i = 1; i <= count; ++i)
        records.push_back({Value("A", "R" + QByteArray::number(i))});
    return records;
}

kx::PdfPrinter PdfPrinterNamed(const QString& name, const QString& output) {
    // Only the name and output file are set; sizes, margins and orientation keep the PdfPrinter
    // defaults.
    kx::PdfPrinter p;
    p.name = name;
    p.outputPath = output;
    return p;
}

// pdf0 plain, pdfm with printable margins of 18 pt left and 36 pt top, pdf270 turning landscape the
// other way; all print to one file.
std::vector<kx::PdfPrinter> TestPrinters(const QString& output) {
    kx::PdfPrinter pdfm = PdfPrinterNamed("pdfm", output);
    // Margins run left, top, right, bottom, so only the left and top grow. This is why the
    // a4-printable-margins positions are the a4-centre ones moved by 18 and 36 pt, for example
    // ABC123 at 108.75 + 18 = 126.75 and 21.75 + 36 = 57.75.
    pdfm.margins = QMarginsF(18, 36, 0, 0);
    kx::PdfPrinter pdf270 = PdfPrinterNamed("pdf270", output);
    pdf270.orientationCaps = 270;
    // The list order matters: index 0 is pdf0, which the validation test picks with
    // setCurrentIndex(0). The settings test also expects exactly these 3 entries in the printer
    // box.
    return {PdfPrinterNamed("pdf0", output), pdfm, pdf270};
}

QByteArray ReadAll(const QString& file) {
    QFile f(file);
    // A file that cannot be opened reads as empty, so a missing config.ini compares equal to an
    // empty byte array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString& file, const QByteArray& bytes) {
    QFile f(file);
    // The ASSERT only leaves this helper, not the calling test. A failed open therefore shows up
    // as a failure and the test goes on with no file written.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

int FileCount(const QString& dir) {
    // Hidden files count too, so a leftover dot file in the spool folder still fails the "spool
    // left empty" checks.
    return static_cast<int>(QDir(dir).entryList(QDir::Files | QDir::Hidden).size());
}

// Sets an environment variable for a while and puts the old value back.
// A program folder with config.ini and the data folder holding the template of kJob, the printers,
// and a scripted dialog service.
class Rig {
public:
    // An empty root is a temporary folder; a given one is emptied first.
    explicit Rig(std::unique_ptr<kx::PrinterSystem> system, QString root = {},
                 const char* fixture = "print-slip.tpl")
        : root_(root.isEmpty() ? tmp_.path() : std::move(root))
        , printers(std::move(system)) {
        // A given root is a per-case folder under the test output that survives between runs. It
        // is removed and made again so that no config.ini from an earlier run is read back. The
        // temporary root is emptied the same way.
        QDir(root_).removeRecursively();
        QDir().mkpath(root_);
        // TemplateFile() is built from GetDataDir(), so the fixture can only be copied once both
        // the app root and the data folder are set.
        SetAppRoot(root_);
        SetDataDir();
        QFile::copy(QStringLiteral(KX_FIXTURE_DIR "/") + fixture, TemplateFile());
        // Each rig spools into its own temporary folder, which the tests check is empty after a
        // job, whether it printed, was cancelled or failed.
        printers.System().SetSpoolDir(spool_.path());
    }
    explicit Rig(std::vector<kx::PdfPrinter> pdf, QString root = {}, const char* fixture = "print-slip.tpl")
        : Rig(std::make_unique<kx::PdfPrinterSystem>(std::move(pdf)), std::move(root), fixture) {}
    ~Rig() {
        // The destructor body runs before the members are destroyed, so the scripted service is
        // still installed here. Every answer queued by ExpectMessage or ExpectExec must have been
        // taken by then, or the test fails.
        dialogs.VerifyAllUsed();
        SetAppRoot({});
    }

    QString TemplateFile() const { return GetDataDir() + kJob + ".tpl"; }
    QString Config() const { return GetConfigFile(); }
    QString SpoolDir() const { return spool_.path(); }
    // This is a reference dynamic_cast, so calling it on a rig built over CUPS throws
    // std::bad_cast; it is meant only for the PDF rigs.
    kx::PdfPrinterSystem& Pdf() { return dynamic_cast<kx::PdfPrinterSystem&>(printers.System()); }

    std::unique_ptr<TfrmPrint> Dialog(std::vector<TKxPrintRecord> records = {SlipRecord()}) {
        // Each call builds a new form over the rig's shared printer list. Settings a test stores
        // through one form are seen by the next one, through the config file.
        auto frm = std::make_unique<TfrmPrint>(nullptr, printers);
        frm->JobName = kJob;
        frm->TemplateFile = TemplateFile();
        // The default is a batch of one slip record. Passing {} gives an empty batch, as
        // EmptyBatchStartsNoJob uses.
        frm->Records = std::move(records);
        return frm;
    }

    // The messages shown so far: caption and text of boxes, the text of the error form.
    QStringList Shown() const {
        QStringList shown;
        // Exec calls are the error form run by the service, whose text sits in memoText. Every
        // other call is a message box with its own text.
        for (const auto& c : dialogs.Calls())
            shown << (c.kind == ScriptedDialogService::Kind::Exec ? c.memoText : c.text);
        return shown;
    }

private:
    // tmp_ is declared before root_, and members are initialised in declaration order, so
    // tmp_.path() is already valid when the constructor uses it for an empty root.
    QTemporaryDir tmp_;
    QTemporaryDir spool_;
    QString root_;

public:
    ScriptedDialogService dialogs;
    // scope installs dialogs as the dialog service and must follow it in declaration order. Being
    // destroyed in reverse order, printers goes first, then scope, and dialogs last.
    kx::ScopedDialogService scope{dialogs};
    TKxPrinter printers;
};

struct Settings {
    // An empty printer name is not in the box, so findText gives -1 and no printer is selected.
    QString printer;
    int mode = 0;
    int extent = 0;
    bool portrait = true;
    // Margins are kept as text because the dialog reads the line edits. The defaults of 10 and 5
    // are the margins the slip cases print with.
    QString left = "10";
    QString top = "5";
};

void Choose(TfrmPrint& frm, const Settings& s) {
    // The printer is set first. The settings test shows that choosing a printer loads its stored
    // mode, extent and orientation into the other widgets, which would overwrite any values set
    // before it.
    frm.cboxPrinter->setCurrentIndex(frm.cboxPrinter->findText(s.printer));
    frm.cboxPaperEntryMode->setCurrentIndex(s.mode);
    frm.cboxPrintExtent->setCurrentIndex(s.extent);
    (s.portrait ? frm.rbPortrait : frm.rbLandscape)->setChecked(true);
    frm.edtLeftMargin->setText(s.left);
    frm.edtTopMargin->setText(s.top);
}

void Print(TfrmPrint& frm) {
    // The tests read result() right after the click returns. The whole job, every message box and
    // every Sampler callback therefore runs inside this one call.
    QTest::mouseClick(frm.btnPrt, Qt::LeftButton);
}

// Calls f from a zero-interval timer, that is from every event processing of the job.
class Sampler {
public:
    explicit Sampler(std::function<void()> f) {
        // No context object is given, so the functor runs until the timer is destroyed with the
        // Sampler. A Sampler must be declared before the Print it watches and live past it.
        QObject::connect(&timer_, &QTimer::timeout, std::move(f));
        // An interval of 0 fires only when the event loop processes events. Each callback
        // therefore sees the dialog at a point where the job let events through.
        timer_.start(0);
    }

private:
    QTimer timer_;
};

void ExpectWordsAt(const QString& pdf, const std::vector<std::pair<QString, QPointF>>& want) {
    // Words are looked up by text, so each word in want must occur once on the page for its
    // position to mean anything.
    const auto words = kxtest::PdfWords(pdf);
    for (const auto& [word, at] : want) {
        ASSERT_TRUE(words.contains(word)) << word.toStdString() << " in " << pdf.toStdString();
        // A tolerance of 1 pt allows for rounding between template units and points.
        EXPECT_NEAR(words[word].x(), at.x(), 1.0) << word.toStdString();
        EXPECT_NEAR(words[word].y(), at.y(), 1.0) << word.toStdString();
    }
    EXPECT_FALSE(words.contains(QStringLiteral("户名"))) << "a label that is not printed";
}

} // namespace

// ---- The dialog's settings

class PrintDialog : public testing::Test {
protected:
    // out is declared before rig, so its path already exists when TestPrinters sends every fixture
    // printer to out.pdf.
    PrintDialog()
        : rig(TestPrinters(out.filePath("out.pdf"))) {}
    QTemporaryDir out;
    Rig rig;
};

TEST_F(PrintDialog, RestoresThePrintersSettings) {
    // The per-printer margin keys are "<template path>_LeftMargin" and "_TopMargin", so the rows
    // build them from the rig's own template path.
    const QByteArray tpl = rig.TemplateFile().toUtf8();
    const struct {
        const char* name;
        QByteArray ini;
        // In the split list below, the last printer is the one whose values are checked. For
        // example, "pdfm,pdf0" shows what stays from pdfm when pdf0's own values are bad.
        const char* choose; // printers chosen in turn after showing; none: the remembered one
        // -1 means no entry selected. Modes 3 and -2, and text that is not a number, are expected
        // to leave pdfm's 2 and 1 in place.
        int mode, extent;
        bool portrait;
        const char* left;
        const char* top;
    } rows[] = {
        {"nothing stored", "", "pdf0", -1, -1, false, "0.0", "0.0"},
        {"remembered printer",
         "[RecentlyPrinter]\r\nName=pdf0\r\n[pdf0]\r\nPaperEntryMode=1\r\nPrintExtent=2\r\nOrientation=1\r\n",
         "", 1, 2, true, "0.0", "0.0"},
        {"orientation 2", "[pdf0]\r\nOrientation=2\r\n", "pdf0", -1, -1, false, "0.0", "0.0"},
        {"orientation 0", "[pdfm]\r\nOrientation=1\r\n[pdf0]\r\nOrientation=0\r\n", "pdfm,pdf0", -1, -1,
         false, "0.0", "0.0"},
        {"orientation x", "[pdfm]\r\nOrientation=1\r\n[pdf0]\r\nOrientation=x\r\n", "pdfm,pdf0", -1, -1,
         false, "0.0", "0.0"},
        {"modes out of range",
         "[pdfm]\r\nPaperEntryMode=2\r\nPrintExtent=1\r\n[pdf0]\r\nPaperEntryMode=3\r\nPrintExtent=-2\r\n",
         "pdfm,pdf0", 2, 1, false, "0.0", "0.0"},
        {"modes not numbers",
         "[pdfm]\r\nPaperEntryMode=2\r\nPrintExtent=1\r\n[pdf0]\r\nPaperEntryMode=abc\r\nPrintExtent=x\r\n",
         "pdfm,pdf0", 2, 1, false, "0.0", "0.0"},
        {"margins per printer and template",
         "[pdf0]\r\n" + tpl + "_LeftMargin=1.5\r\n" + tpl + "_TopMargin=-2\r\nother.tpl_LeftMargin=9\r\n",
         "pdf0", -1, -1, false, "1.5", "-2"},
        {"remembered printer not listed", "[RecentlyPrinter]\r\nName=gone\r\n[gone]\r\nPaperEntryMode=1\r\n",
         "", -1, -1, false, "0.0", "0.0"},
    };
    // Every row starts from its own config.ini, or none, and its own new form, so no row inherits
    // another's settings.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        QFile::remove(rig.Config());
        if (!r.ini.isEmpty())
            WriteAll(rig.Config(), r.ini);
        auto frm = rig.Dialog();
        frm->show();
        // With no printer to choose, the row relies on RecentlyPrinter. A remembered printer that
        // is listed shows pdf0, while "gone" is not in the list and leaves the box empty.
        if (*r.choose == '\0')
            EXPECT_EQ(frm->cboxPrinter->currentText(), r.mode < 0 ? QString() : QStringLiteral("pdf0"));
        else
            EXPECT_EQ(frm->cboxPrinter->currentIndex(), -1);
        for (const QString& name : QString(r.choose).split(',', Qt::SkipEmptyParts))
            frm->cboxPrinter->setCurrentIndex(frm->cboxPrinter->findText(name));
        EXPECT_EQ(frm->cboxPaperEntryMode->currentIndex(), r.mode);
        EXPECT_EQ(frm->cboxPrintExtent->currentIndex(), r.extent);
        // The radios are only checked when some printer was selected. Every such row expects
        // landscape unless the stored Orientation is 1, even after pdfm had loaded portrait.
        if (*r.choose != '\0' || r.mode >= 0) {
            EXPECT_EQ(frm->rbPortrait->isChecked(), r.portrait);
            EXPECT_EQ(frm->rbLandscape->isChecked(), !r.portrait);
        }
        // Margins are expected exactly as stored ("-2" stays "-2"), with "0.0" when this printer
        // and template have none. The key for other.tpl is ignored.
        EXPECT_EQ(frm->edtLeftMargin->text(), r.left);
        EXPECT_EQ(frm->edtTopMargin->text(), r.top);
        EXPECT_EQ(frm->cboxPrinter->count(), 3);
        EXPECT_FALSE(frm->pnlPrintProgress->isVisible());
        EXPECT_FALSE(frm->btnTip->isVisible()) << "hidden unless the caller shows it";
        EXPECT_TRUE(frm->btnPrt->isEnabled());
    }
    // Loading settings, valid or not, never raised a message.
    EXPECT_TRUE(rig.dialogs.Calls().empty());
}

TEST_F(PrintDialog, ValidationStopsAtTheFirstMissingSetting) {
    const struct {
        const char* message;
        // Each step adds one more setting, so every row expects the first setting still missing to
        // be the one reported.
        int step; // how much is set: 0 nothing, 1 printer, 2 + mode, 3 + extent, 4 + portrait
        const char* left;
        const char* top;
        const char* focus;
    } rows[] = {
        {"请选择打印机！", 0, "0.0", "0.0", "cboxPrinter"},
        {"请选择进纸方式！", 1, "0.0", "0.0", "cboxPaperEntryMode"},
        {"请选择打印范围！", 2, "0.0", "0.0", "cboxPrintExtent"},
        {"请选择打印方向！", 3, "0.0", "0.0", nullptr},
        {"请输入左边距！", 4, "1,5", "0.0", "edtLeftMargin"},
        {"请输入左边距！", 4, "", "0.0", "edtLeftMargin"},
        {"请输入左边距！", 4, "1001", "0.0", "edtLeftMargin"},
        {"请输入上边距！", 4, "1.5", "abc", "edtTopMargin"},
        {"请输入上边距！", 4, "1.5", "1e400", "edtTopMargin"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.message) + " " + r.left + " " + r.top);
        auto frm = rig.Dialog();
        frm->show();
        frm->activateWindow();
        // QApplication::focusWidget() only names a widget inside the active window, so the focus
        // checks below need the form active first.
        ASSERT_TRUE(QTest::qWaitForWindowActive(frm.get()));
        if (r.step >= 1)
            frm->cboxPrinter->setCurrentIndex(0);
        if (r.step >= 2)
            frm->cboxPaperEntryMode->setCurrentIndex(0);
        if (r.step >= 3)
            frm->cboxPrintExtent->setCurrentIndex(0);
        // Both radios cleared, as the test alone can do.
        for (QRadioButton* rb : {frm->rbPortrait, frm->rbLandscape}) {
            // Qt ignores unchecking the checked button of an auto-exclusive group. Exclusivity is
            // therefore turned off for the moment so that both radios end up clear.
            rb->setAutoExclusive(false);
            rb->setChecked(false);
            rb->setAutoExclusive(true);
        }
        if (r.step >= 4)
            frm->rbPortrait->setChecked(true);
        frm->edtLeftMargin->setText(r.left);
        frm->edtTopMargin->setText(r.top);
        // Focus starts on 关闭, so a focus widget named after the refused setting shows that the
        // dialog moved it there. The orientation row sets no focus target and is not checked.
        frm->btnClose->setFocus();

        // Exactly one answer is queued. A second box in the same row would find no answer, and a
        // row with none would leave it unused for the rig's destructor to report.
        rig.dialogs.ExpectMessage(QMessageBox::Ok);
        Print(*frm);
        const auto& call = rig.dialogs.Calls().back();
        EXPECT_EQ(call.caption, "提示");
        EXPECT_EQ(call.icon, QMessageBox::Information);
        EXPECT_EQ(call.text, QString::fromUtf8(r.message));
        if (r.focus) {
            ASSERT_NE(QApplication::focusWidget(), nullptr);
            EXPECT_EQ(QApplication::focusWidget()->objectName(), r.focus);
        }
        EXPECT_TRUE(frm->isVisible());
        // A result of 0 means done() was never called, so the refusal kept the dialog running.
        EXPECT_EQ(frm->result(), 0);
        EXPECT_FALSE(QFile::exists(rig.Config())) << "a refusal writes nothing";
        EXPECT_FALSE(QFile::exists(out.filePath("out.pdf")));
    }
}

TEST_F(PrintDialog, PrintingRemembersTheSettings) {
    // The settings file's own example: printer P, 正向, A4纸, 居左, left margin 1.5.
    rig.Pdf().AddPrinter(PdfPrinterNamed("P", out.filePath("p.pdf")));
    auto frm = rig.Dialog();
    frm->show();
    Choose(*frm, {"P", 1, 0, true, "1.5", "0.0"});
    Print(*frm);
    EXPECT_EQ(frm->result(), 1);
    EXPECT_TRUE(QFile::exists(out.filePath("p.pdf")));
    // The stored values read back are mode 1, extent 0, Orientation 1 for portrait, and margins as
    // the typed text "1.5" and "0.0".
    const TPrinterSettings s = ReadPrinterSettings("P", rig.TemplateFile());
    EXPECT_EQ(s.PaperEntryMode, 1);
    EXPECT_EQ(s.PrintExtent, 0);
    EXPECT_EQ(s.Orientation, 1);
    EXPECT_EQ(s.LeftMargin, "1.5");
    EXPECT_EQ(s.TopMargin, "0.0");
    EXPECT_EQ(ReadRecentPrinter(), "P");
    const QByteArray ini = ReadAll(rig.Config());
    // The margin line is keyed by the full template path and written with CRLF line ends, just as
    // the settings rows above feed it.
    EXPECT_TRUE(ini.contains("\r\n" + rig.TemplateFile().toUtf8() + "_LeftMargin=1.5\r\n"))
        << ini.constData();

    // Landscape is stored as 2, and shown again for the next print.
    auto again = rig.Dialog();
    again->show();
    // The second form restores P from RecentlyPrinter and P's section, including portrait.
    // Switching to landscape and printing then stores Orientation 2.
    EXPECT_EQ(again->cboxPrinter->currentText(), "P");
    EXPECT_EQ(again->cboxPaperEntryMode->currentIndex(), 1);
    EXPECT_TRUE(again->rbPortrait->isChecked());
    again->rbLandscape->setChecked(true);
    Print(*again);
    EXPECT_EQ(ReadPrinterSettings("P", rig.TemplateFile()).Orientation, 2);
}

TEST_F(PrintDialog, CalibrationHintAndClosing) {
    const QString hint = QStringLiteral("如果您的套打结果是所有打印内容向某个方向出现了一致的误差("
                                        "比如全部向右偏移了8毫米)，您可以通过调整页边距解决。"
                                        "点击按钮[否]，在页边距内输入一个合适的数值即可。\r\n\r\n"
                                        "如果您的套打结果不是有规律的出现误差("
                                        "比如有的向上移动了、有的向下移动了)，您只有调整模板才能套打精确。"
                                        "点击按钮[是]，调整模板上打印项的位置。\r\n\r\n"
                                        "只要您能耐心细致的调整模板，您一定会套打出精美的票据！\r\n\r\n"
                                        "现在就要调整模板吗？");
    auto frm = rig.Dialog();
    // btnTip stays hidden unless set visible before show, as the settings test checks.
    frm->btnTip->setVisible(true);
    frm->show();
    EXPECT_TRUE(frm->btnTip->isVisible());

    rig.dialogs.ExpectMessage(QMessageBox::No);
    QTest::mouseClick(frm->btnTip, Qt::LeftButton);
    EXPECT_TRUE(frm->isVisible());
    // Answering No leaves the form open with result 0.
    EXPECT_EQ(frm->result(), 0);
    const auto& call = rig.dialogs.Calls().back();
    EXPECT_EQ(call.caption, "提示");
    EXPECT_EQ(call.icon, QMessageBox::Information);
    EXPECT_EQ(call.buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(call.text, hint);

    rig.dialogs.ExpectMessage(QMessageBox::Yes);
    QTest::mouseClick(frm->btnTip, Qt::LeftButton);
    EXPECT_FALSE(frm->isVisible());
    // Answering Yes ends the form with 4, which PrintCurrentBill hands back unchanged, as its own
    // test shows.
    EXPECT_EQ(frm->result(), 4);

    // 关闭, Esc and the close box all answer 2.
    for (int how = 0; how < 3; ++how) {
        auto other = rig.Dialog();
        other->show();
        if (how == 0)
            QTest::mouseClick(other->btnClose, Qt::LeftButton);
        else if (how == 1)
            QTest::keyClick(other.get(), Qt::Key_Escape);
        else
            other->close();
        EXPECT_FALSE(other->isVisible()) << how;
        EXPECT_EQ(other->result(), 2) << how;
    }
    // Closing without printing, or after the hint, never creates config.ini.
    EXPECT_FALSE(QFile::exists(rig.Config()));
}

TEST_F(PrintDialog, PaperThePrinterCannotTake) {
    kx::PdfPrinter fixed = PdfPrinterNamed("fixed", out.filePath("fixed.pdf"));
    // A single listed size with no custom sizes makes A4 the only paper fixed can take.
    fixed.sizes = {QPageSize(QPageSize::A4)};
    fixed.customSizes = false;
    rig.Pdf().AddPrinter(fixed);
    // Let go on, the job is on the printer's own paper (A4 here) in the orientation chosen, never on
    // a page of the size it cannot take.
    const struct {
        // The template's 159×99 and A3's 297×420 both draw the question. The answer No must keep
        // the dialog open with nothing printed, and Yes must print on A4 in the chosen
        // orientation.
        int extent;
        bool portrait;
        const char* size;
        QMessageBox::StandardButton answer;
        const char* page;
    } rows[] = {
        {peTemplate, true, "159×99", QMessageBox::No, nullptr},
        {peTemplate, false, "159×99", QMessageBox::No, nullptr},
        {peA3, true, "297×420", QMessageBox::No, nullptr},
        {peA3, true, "297×420", QMessageBox::Yes, "595 x 842 pts (A4)"},
        {peTemplate, true, "159×99", QMessageBox::Yes, "595 x 842 pts (A4)"},
        {peTemplate, false, "159×99", QMessageBox::Yes, "842 x 595 pts (A4)"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.size) + (r.portrait ? " portrait" : " landscape"));
        // Each row deletes the output first, so the exists checks only see this row's job.
        QFile::remove(out.filePath("fixed.pdf"));
        auto frm = rig.Dialog();
        frm->show();
        // Mode 0 with the default margins "10" and "5", as in the slip cases whose positions are
        // reused below.
        Choose(*frm, {"fixed", 0, r.extent, r.portrait});
        rig.dialogs.ExpectMessage(r.answer);
        Print(*frm);
        const auto& call = rig.dialogs.Calls().back();
        EXPECT_EQ(call.caption, "提示");
        EXPECT_EQ(call.icon, QMessageBox::Question);
        EXPECT_EQ(call.buttons, QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(call.text,
                  QStringLiteral("当前打印机不支持%1毫米的纸张，打印结果的位置和大小可能不正确。\r\n\r\n"
                                 "确实要继续打印吗？")
                      .arg(QString::fromUtf8(r.size)));
        // No prints nothing and keeps the form open for another choice.
        if (r.answer == QMessageBox::No) {
            EXPECT_TRUE(frm->isVisible());
            EXPECT_FALSE(QFile::exists(out.filePath("fixed.pdf")));
        } else {
            EXPECT_EQ(frm->result(), 1);
            // The page size is read as pdfinfo words it, so portrait is "595 x 842" and landscape
            // "842 x 595".
            EXPECT_EQ(kxtest::PdfInfo(out.filePath("fixed.pdf")).value("Page size"), r.page);
            // Where extent A4 puts the slip (SlipThroughTheDialog's a4-centre and landscape-90).
            if (r.extent == peTemplate)
                ExpectWordsAt(out.filePath("fixed.pdf"),
                              {{"ABC123", r.portrait ? QPointF(108.75, 21.75) : QPointF(428.25, 179.25)}});
        }
    }
    // A4 on it needs no question.
    auto frm = rig.Dialog();
    frm->show();
    Choose(*frm, {"fixed", 0, peA4});
    Print(*frm);
    EXPECT_EQ(frm->result(), 1);
}

// ---- Printed through the dialog onto PDF printers

TEST(PrintToPdf, SlipThroughTheDialog) {
    // These PDFs and screenshots go to a lasting output folder, so each case deletes its file
    // before printing.
    const QString outDir = kxtest::PrintOutputDir();
    const struct {
        const char* file;
        const char* printer;
        int extent;
        bool portrait;
        const char* pageSize;
        // Reading the table, template-size is a4-centre moved 72.75 pt left with the same heights.
        // landscape-270 is landscape-90 moved 392.25 pt left, and a4-printable-margins is
        // a4-centre plus pdfm's 18 and 36 pt.
        QPointF at[3]; // ABC123, 中文票据, 2026-12-12 in pt
    } cases[] = {
        {"a4-centre",
         "pdf0",
         peA4,
         true,
         "595 x 842 pts (A4)",
         {{108.75, 21.75}, {326.25, 164.25}, {176.25, 239.25}}},
        {"a4-printable-margins",
         "pdfm",
         peA4,
         true,
         "595 x 842 pts (A4)",
         {{126.75, 57.75}, {344.25, 200.25}, {194.25, 275.25}}},
        {"landscape-90",
         "pdf0",
         peA4,
         false,
         "842 x 595 pts (A4)",
         {{428.25, 179.25}, {645.75, 321.75}, {495.75, 396.75}}},
        {"landscape-270",
         "pdf270",
         peA4,
         false,
         "842 x 595 pts (A4)",
         {{36, 179.25}, {253.5, 321.75}, {103.5, 396.75}}},
        {"template-size",
         "pdf0",
         peTemplate,
         true,
         "451 x 281 pts",
         {{36, 21.75}, {253.5, 164.25}, {103.5, 239.25}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString pdf = outDir + "/" + c.file + ".pdf";
        QFile::remove(pdf);
        // Each case keeps its program folder (config.ini) under test-output/print/<case>/.
        Rig rig(TestPrinters(pdf), outDir + "/" + c.file);
        // The clock is fixed, so every case runs at the same moment whatever the wall clock says.
        kx::FixedClock clock(kx::EncodeDateTime(2008, 1, 5, 9, 7, 3) + 4 / 86400000.0);
        auto frm = rig.Dialog();
        frm->btnTip->setVisible(true);
        frm->show();
        Choose(*frm, {c.printer, pemCentre, c.extent, c.portrait, "10", "5"});
        if (QString(c.file) == "a4-centre") {
            // Only the first case saves a picture of the dialog with its settings filled in.
            EXPECT_TRUE(frm->grab().save(outDir + "/print-dialog.png"));
        }
        Print(*frm);
        EXPECT_EQ(frm->result(), 1);
        EXPECT_FALSE(frm->Aborted);
        // A good print shows no message. Any message texts are joined into the failure output.
        EXPECT_TRUE(rig.dialogs.Calls().empty()) << rig.Shown().join('|').toStdString();
        // The job must leave nothing behind in the spool folder.
        EXPECT_EQ(FileCount(rig.SpoolDir()), 0);

        const auto info = kxtest::PdfInfo(pdf);
        EXPECT_EQ(info.value("Pages"), "1");
        EXPECT_EQ(info.value("Page size"), c.pageSize);
        EXPECT_EQ(info.value("Title"), kJob);
        ExpectWordsAt(pdf, {{"ABC123", c.at[0]}, {"中文票据", c.at[1]}, {"2026-12-12", c.at[2]}});
        if (QString(c.file) == "a4-centre") {
            const QByteArray ini = ReadAll(rig.Config());
            // These are the lines a first good print writes for pdf0 with mode 0, extent 0,
            // portrait and margins 10 and 5. The margin keys are matched by the template file's
            // tail.
            for (const char* line :
                 {"[RecentlyPrinter]\r\nName=pdf0\r\n", "PaperEntryMode=0\r\n", "PrintExtent=0\r\n",
                  "Orientation=1\r\n", "__.tpl_LeftMargin=10\r\n", "__.tpl_TopMargin=5\r\n"})
                EXPECT_TRUE(ini.contains(line)) << line << "\n" << ini.constData();
        }
    }
}

// Paper of the template's own size takes the template whole in either orientation: the page has
// the template's shape, and every corner's text stands where the template puts it.
TEST(PrintToPdf, TemplateSizePaperInEitherOrientation) {
    const QString outDir = kxtest::PrintOutputDir();
    const TKxPrintRecord corners = {Value("TL", "NW"), Value("TR", "NE"), Value("BL", "SW"),
                                    Value("BR", "SE")};
    // All four pairs of printer and orientation are expected to give the same page and the same
    // word positions.
    for (const char* printer : {"pdf0", "pdf270"}) {
        for (const bool portrait : {true, false}) {
            const QString name =
                QStringLiteral("wide-%1-%2").arg(printer, portrait ? "portrait" : "landscape");
            SCOPED_TRACE(name.toStdString());
            const QString pdf = outDir + "/" + name + ".pdf";
            QFile::remove(pdf);
            // Each pair has its own folder and the wide template, whose items TL, TR, BL and BR
            // sit at its corners.
            Rig rig(TestPrinters(pdf), outDir + "/" + name, "print-wide.tpl");
            auto frm = rig.Dialog({corners});
            frm->show();
            // Margins of 0 put the template's top-left corner at the page origin, so NW is
            // expected at 0, 0.
            Choose(*frm, {printer, pemCentre, peTemplate, portrait, "0", "0"});
            Print(*frm);
            ASSERT_EQ(frm->result(), 1) << rig.Shown().join('|').toStdString();
            // The page keeps the template's landscape shape for both printers and both radio
            // choices.
            EXPECT_EQ(kxtest::PdfInfo(pdf).value("Page size"), "567 x 283 pts");
            // 606 and 348 units are 454.5 and 261 pt.
            ExpectWordsAt(pdf, {{"NW", {0, 0}}, {"NE", {454.5, 0}}, {"SW", {0, 261}}, {"SE", {454.5, 261}}});
        }
    }
}

TEST(PrintToPdf, ThreeRecordsShowTheirProgress) {
    const QString pdf = kxtest::PrintOutputDir() + "/three-records.pdf";
    QFile::remove(pdf);
    Rig rig(TestPrinters(pdf));
    auto frm = rig.Dialog(RecordsOfA(3));
    frm->show();
    Choose(*frm, {"pdf0", pemLeft, peA4, true, "0", "0"});
    QStringList seen;
    // This starts true and is cleared for good by any sample where the settings panel shows or the
    // progress panel hides.
    bool settingsHidden = true;
    Sampler sampler([&] {
        // Between events outside the job, the timer still fires; those samples are skipped.
        if (!frm->Printing())
            return;
        const QString text = frm->pnlInfo->text();
        // Only changes of the text are recorded, so the list shows each record's progress once, in
        // order.
        if (seen.isEmpty() || seen.back() != text) {
            seen << text;
            // The last record's progress is always painted (the others at most once a frame).
            if (text == "3 / 3") {
                EXPECT_TRUE(frm->grab().save(kxtest::PrintOutputDir() + "/print-progress.png"));
            }
        }
        settingsHidden = settingsHidden && !frm->pnlPrint->isVisible() && frm->pnlPrintProgress->isVisible();
        // left(1) reads the record number from "k / 3", which holds while the counts stay below
        // 10.
        EXPECT_EQ(frm->pgsbarPrintProgress->value(), text.left(1).toInt());
        EXPECT_EQ(frm->pgsbarPrintProgress->maximum(), 3);
    });
    Print(*frm);
    EXPECT_EQ(seen, QStringList({"1 / 3", "2 / 3", "3 / 3"}));
    EXPECT_TRUE(settingsHidden);
    EXPECT_EQ(frm->result(), 1);
    // isVisibleTo is used because the finished dialog is hidden. It tells whether the panels are
    // set to show within the form, and the settings panel is back.
    EXPECT_TRUE(frm->pnlPrint->isVisibleTo(frm.get()));
    EXPECT_FALSE(frm->pnlPrintProgress->isVisibleTo(frm.get()));

    EXPECT_EQ(kxtest::PdfInfo(pdf).value("Pages"), "3");
    // Each page must hold exactly one word, R1 to R3 in record order, so no record is lost,
    // doubled or mixed with another.
    for (int page = 1; page <= 3; ++page) {
        const auto words = kxtest::PdfWords(pdf, page);
        EXPECT_EQ(words.keys(), QStringList({"R" + QString::number(page)})) << page;
    }
}

TEST(PrintToPdf, OneRecordKeepsTheSettingsPanelButLocksIt) {
    QTemporaryDir out;
    Rig rig(TestPrinters(out.filePath("one.pdf")));
    auto frm = rig.Dialog();
    frm->btnTip->setVisible(true);
    frm->show();
    Choose(*frm, {"pdf0", pemCentre, peA4, true});
    int samples = 0;
    Sampler sampler([&] {
        if (!frm->Printing())
            return;
        ++samples;
        EXPECT_FALSE(frm->pnlPrintProgress->isVisible());
        EXPECT_TRUE(frm->pnlPrint->isVisible());
        // Every input the clerk could use is disabled while the single record prints.
        for (QWidget* w : std::initializer_list<QWidget*>{
                 frm->btnPrt, frm->btnClose, frm->btnTip, frm->cboxPrinter, frm->cboxPaperEntryMode,
                 frm->cboxPrintExtent, frm->rbPortrait, frm->edtLeftMargin})
            EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
        // A second 打印 or 关闭 during the job does nothing.
        QTest::mouseClick(frm->btnPrt, Qt::LeftButton);
        QTest::mouseClick(frm->btnClose, Qt::LeftButton);
        EXPECT_TRUE(frm->isVisible());
    });
    Print(*frm);
    // At least one sample must have run during the job, or the checks inside the sampler proved
    // nothing.
    EXPECT_GE(samples, 1);
    EXPECT_EQ(frm->result(), 1);
    EXPECT_EQ(kxtest::PdfInfo(out.filePath("one.pdf")).value("Pages"), "1");
    EXPECT_TRUE(frm->btnPrt->isEnabled());
}

TEST(PrintToPdf, CancelledBatchPrintsNothing) {
    QTemporaryDir out;
    const QString pdf = out.filePath("five.pdf");
    Rig rig(TestPrinters(pdf));
    auto frm = rig.Dialog(RecordsOfA(5));
    frm->show();
    Choose(*frm, {"pdf0", pemCentre, peA4, true});
    QString last;
    Sampler sampler([&] {
        if (!frm->Printing())
            return;
        last = frm->pnlInfo->text();
        // Cancel is clicked while the second of five records is showing.
        if (last == "2 / 5")
            QTest::mouseClick(frm->btnCancel, Qt::LeftButton);
    });
    Print(*frm);
    // The last text seen is the cancel point, so no record after it was shown.
    EXPECT_EQ(last, "2 / 5");
    EXPECT_TRUE(frm->Aborted);
    EXPECT_EQ(frm->result(), 2);
    // A cancelled batch leaves neither a partial PDF nor spool files.
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_EQ(FileCount(rig.SpoolDir()), 0);
    EXPECT_TRUE(frm->pnlPrint->isVisibleTo(frm.get()));
    EXPECT_FALSE(frm->pnlPrintProgress->isVisibleTo(frm.get()));
    EXPECT_TRUE(rig.dialogs.Calls().empty());

    // Esc during a job cancels it too; the close box is refused while it runs.
    auto again = rig.Dialog(RecordsOfA(3));
    again->show();
    Choose(*again, {"pdf0", pemCentre, peA4, true});
    // This runs on every sample during the second job. close() must leave the dialog visible, and
    // the following Esc ends the job with result 2.
    Sampler esc([&] {
        if (!again->Printing())
            return;
        again->close();
        EXPECT_TRUE(again->isVisible());
        QTest::keyClick(again.get(), Qt::Key_Escape);
    });
    Print(*again);
    EXPECT_EQ(again->result(), 2);
    EXPECT_FALSE(QFile::exists(pdf));
}

// An empty batch still counts as a print: result 1 and the printer remembered, but no output file.
TEST(PrintToPdf, EmptyBatchStartsNoJob) {
    QTemporaryDir out;
    Rig rig(TestPrinters(out.filePath("none.pdf")));
    auto frm = rig.Dialog({});
    frm->show();
    Choose(*frm, {"pdf0", pemCentre, peA4, true});
    Print(*frm);
    EXPECT_EQ(frm->result(), 1);
    EXPECT_FALSE(QFile::exists(out.filePath("none.pdf")));
    EXPECT_EQ(ReadRecentPrinter(), "pdf0");
}

// ---- Print (the main window's command)

namespace {

// A canvas with the template of kJob open, and a store that keeps what it was given.
struct Bill {
    explicit Bill(Rig& rig) {
        // The canvas is sized before loading, as a window holding the template would be.
        canvas.resize(700, 500);
        EXPECT_TRUE(canvas.LoadFromFile(rig.TemplateFile()));
        // The canvas starts filled with the slip record, so a print without edits stores A=ABC123.
        canvas.Doc().SetItemValues(SlipRecord());
    }
    TPrintRecordStore Store() {
        // The returned store captures this, so the Bill must outlive every call made through it.
        return [this](const QString& fileId, const std::vector<TKxPrintRecord>& records) {
            // Calls, id and records are kept before the throw, so a failing store is still seen as
            // called once with what it was given.
            ++calls;
            storedId = fileId;
            stored = records;
            if (!storeError.isEmpty())
                throw std::runtime_error(storeError.toStdString());
        };
    }
    TKxWnd_RT canvas;
    int calls = 0;
    QString storedId;
    std::vector<TKxPrintRecord> stored;
    QString storeError;
};

QByteArray StoredValue(const Bill& bill, const char* name) {
    if (bill.stored.size() != 1)
        return "<none>";
    const TKxItemValue* v = TKxFillInDoc::FindValueByName(bill.stored[0], name);
    return v ? v->Value : "<none>";
}

} // namespace

TEST(PrintToPdf, PrintCurrentBillCommitsTheEditorAndStoresWhatPrinted) {
    QTemporaryDir out;
    const QString pdf = out.filePath("bill.pdf");
    Rig rig(TestPrinters(pdf));
    Bill bill(rig);
    bill.canvas.show();
    TKxItem& a = *bill.canvas.Doc().FindItemByName("A");
    // The editor is opened on item A and its text replaced with XYZ without being committed.
    // PrintCurrentBill must take the uncommitted text into the record and the PDF.
    bill.canvas.OpenEditor(a, bill.canvas.LogicalToDevice(a.GetRect()));
    ASSERT_TRUE(bill.canvas.EditorOpen);
    bill.canvas.Editor->EditBox->selectAll();
    bill.canvas.Editor->EditBox->insertPlainText("XYZ");

    bool tipShown = false;
    // The service runs this instead of the dialog's own exec. The test drives the real form inside
    // it and hands back its result.
    rig.dialogs.ExpectExec([&](QDialog& dlg) {
        auto& frm = dynamic_cast<TfrmPrint&>(dlg);
        EXPECT_EQ(frm.JobName, kJob);
        EXPECT_EQ(frm.TemplateFile, GetDataDir() + kJob + ".tpl");
        EXPECT_EQ(frm.Records.size(), 1u);
        frm.show();
        // btnTip is read after show, to prove that PrintCurrentBill made the calibration hint
        // button visible.
        tipShown = frm.btnTip->isVisible();
        Choose(frm, {"pdf0", pemCentre, peA4, true});
        Print(frm);
        return frm.result();
    });
    // Only result 1 calls the store. The checks that follow show the editor closed and XYZ stored
    // with B's bytes unchanged.
    EXPECT_EQ(PrintCurrentBill(nullptr, bill.canvas, kJob, bill.Store(), rig.printers), 1);
    EXPECT_TRUE(tipShown);
    EXPECT_FALSE(bill.canvas.EditorOpen);
    EXPECT_EQ(bill.calls, 1);
    EXPECT_EQ(bill.storedId, kJob);
    EXPECT_EQ(StoredValue(bill, "A"), "XYZ");
    EXPECT_EQ(StoredValue(bill, "B"), Gbk("中文票据"));
    EXPECT_TRUE(kxtest::PdfWords(pdf).contains("XYZ"));

    // 4 (adjust the template) and 2 store nothing and are given back.
    for (int result : {4, 2}) {
        // ExpectExec with a number answers the exec without running the dialog, so 4 and 2 come
        // back unchanged and never reach the store.
        rig.dialogs.ExpectExec(result);
        EXPECT_EQ(PrintCurrentBill(nullptr, bill.canvas, kJob, bill.Store(), rig.printers), result);
    }
    EXPECT_EQ(bill.calls, 1);

    // Esc during the job: cancelled, nothing printed, nothing stored.
    QFile::remove(pdf);
    rig.dialogs.ExpectExec([&](QDialog& dlg) {
        auto& frm = dynamic_cast<TfrmPrint&>(dlg);
        frm.show();
        // Esc is sent on every sample while the job runs; the first one cancels it.
        Sampler esc([&] {
            if (frm.Printing())
                QTest::keyClick(&frm, Qt::Key_Escape);
        });
        Print(frm);
        return frm.result();
    });
    // The cancelled print hands back 2, stores nothing and leaves no PDF.
    EXPECT_EQ(PrintCurrentBill(nullptr, bill.canvas, kJob, bill.Store(), rig.printers), 2);
    EXPECT_EQ(bill.calls, 1);
    EXPECT_FALSE(QFile::exists(pdf));
}

// ---- Failures

TEST(PrintFailures, PrintCurrentBillWithoutTemplateOrPrinters) {
    {
        // The output path is never reached, because an empty job name is refused first.
        Rig rig(TestPrinters("/nonexistent/out.pdf"));
        Bill bill(rig);
        rig.dialogs.ExpectMessage(QMessageBox::Ok);
        // A refusal here returns 0, not any of the dialog's results.
        EXPECT_EQ(PrintCurrentBill(nullptr, bill.canvas, QString(), bill.Store(), rig.printers), 0);
        EXPECT_EQ(rig.Shown(), QStringList({"请首先打开模板！"}));
        EXPECT_EQ(rig.dialogs.Calls()[0].caption, "提示");
        EXPECT_EQ(bill.calls, 0);
    }
    {
        // With an empty printer list, the message is the only call. The dialog is never run,
        // because no Exec was queued.
        Rig rig(std::vector<kx::PdfPrinter>{});
        Bill bill(rig);
        rig.dialogs.ExpectMessage(QMessageBox::Ok);
        EXPECT_EQ(PrintCurrentBill(nullptr, bill.canvas, kJob, bill.Store(), rig.printers), 0);
        EXPECT_EQ(rig.Shown(), QStringList({"系统中尚未安装打印机！"})) << "and no dialog";
    }
    {
        // The CUPS server points at a socket that does not exist, so the CUPS system lists no
        // printers. The rig is declared after env and goes before the variable is put back.
        kxtest::ScopedEnv env("CUPS_SERVER", "/nonexistent.sock");
        Rig rig(std::make_unique<kx::CupsPrinterSystem>());
        Bill bill(rig);
        rig.dialogs.ExpectMessage(QMessageBox::Ok);
        EXPECT_EQ(PrintCurrentBill(nullptr, bill.canvas, kJob, bill.Store(), rig.printers), 0);
        EXPECT_EQ(rig.Shown(), QStringList({"系统中尚未安装打印机！"}));
    }
}

TEST(PrintFailures, RefusedMarginLeavesConfigUntouched) {
    QTemporaryDir out;
    Rig rig(TestPrinters(out.filePath("out.pdf")));
    // Exact bytes, so the check after the refusal proves that not even the line ends changed.
    const QByteArray before = "[RecentlyPrinter]\r\nName=pdfm\r\n[pdf0]\r\nPaperEntryMode=2\r\n";
    WriteAll(rig.Config(), before);
    auto frm = rig.Dialog();
    frm->show();
    // "1,5" uses a decimal comma, which the validation rows show is refused for the left margin.
    Choose(*frm, {"pdf0", pemCentre, peA4, true, "1,5", "0"});
    rig.dialogs.ExpectMessage(QMessageBox::Ok);
    Print(*frm);
    EXPECT_EQ(rig.Shown(), QStringList({"请输入左边距！"}));
    EXPECT_EQ(ReadAll(rig.Config()), before);
    EXPECT_FALSE(QFile::exists(out.filePath("out.pdf")));
}

TEST(PrintFailures, PrinterRemovedAfterTheListWasBuilt) {
    QTemporaryDir out;
    const QString pdf = out.filePath("out.pdf");
    Rig rig(TestPrinters(pdf));
    auto frm = rig.Dialog();
    frm->show();
    Choose(*frm, {"pdfm", pemCentre, peA4, true});
    // The printer disappears after the box was filled. Only printing can find that out.
    rig.Pdf().RemovePrinter("pdfm");
    // The error form is answered with 1; its name and memo text identify it.
    rig.dialogs.ExpectExec(1);
    Print(*frm);
    ASSERT_EQ(rig.dialogs.Calls().size(), 1u);
    EXPECT_EQ(rig.dialogs.Calls()[0].objectName, "frmMessage");
    EXPECT_EQ(rig.Shown(),
              QStringList({"出现错误！\n找不到这台打印机，可能已被删除（Invalid printer name）"}));
    EXPECT_TRUE(frm->isVisible()) << "the dialog stays open for another try";
    // pdfm was stored as the recent printer, so the settings were written before the job failed.
    EXPECT_EQ(ReadRecentPrinter(), "pdfm") << "the settings were stored before";
    EXPECT_FALSE(QFile::exists(pdf));
    // The failed job leaves no output and no spool files.
    EXPECT_EQ(FileCount(rig.SpoolDir()), 0);

    // Another printer then prints.
    frm->cboxPrinter->setCurrentIndex(frm->cboxPrinter->findText("pdf0"));
    Choose(*frm, {"pdf0", pemCentre, peA4, true});
    Print(*frm);
    EXPECT_EQ(frm->result(), 1);
    EXPECT_TRUE(QFile::exists(pdf));
}

TEST(PrintFailures, TemplateThatDoesNotLoad) {
    QTemporaryDir out;
    Rig rig(TestPrinters(out.filePath("out.pdf")));
    auto frm = rig.Dialog();
    // The template is replaced before show, which is where the form loads it and reports the
    // failure.
    frm->TemplateFile = out.filePath("missing.tpl");
    rig.dialogs.ExpectMessage(QMessageBox::Ok);
    frm->show();
    ASSERT_EQ(rig.dialogs.Calls().size(), 1u);
    EXPECT_TRUE(rig.Shown()[0].startsWith("打开文件失败：")) << rig.Shown()[0].toStdString();
    // With no template, 打印 is disabled, so the click below does nothing and writes no settings.
    EXPECT_FALSE(frm->btnPrt->isEnabled());
    Choose(*frm, {"pdf0", pemCentre, peA4, true});
    Print(*frm);
    EXPECT_FALSE(QFile::exists(out.filePath("out.pdf")));
    EXPECT_FALSE(QFile::exists(rig.Config()));
    QTest::mouseClick(frm->btnClose, Qt::LeftButton);
    // Closing after the failure still gives 2.
    EXPECT_EQ(frm->result(), 2);
}

TEST(PrintFailures, BadDateInTheSecondRecord) {
    QTemporaryDir out;
    const QString pdf = out.filePath("out.pdf");
    Rig rig(TestPrinters(pdf), {}, "print-date.tpl");
    std::vector<TKxPrintRecord> records;
    for (const char* d : {"2026-01-01", "2026-13-45", "2026-01-03"})
        records.push_back({Value("A", "R"), TKxItemValue{5, "D", d, {}}});
    auto frm = rig.Dialog(records);
    frm->show();
    Choose(*frm, {"pdf0", pemCentre, peA4, true});
    rig.dialogs.ExpectExec(1);
    Print(*frm);
    ASSERT_EQ(rig.Shown().size(), 1);
    EXPECT_TRUE(rig.Shown()[0].startsWith("打印失败，可能是输入数据格式错误！\n"))
        << rig.Shown()[0].toStdString();
    // The error names the bad value, and result 2 with no PDF shows the first record was not
    // printed alone.
    EXPECT_TRUE(rig.Shown()[0].contains("2026-13-45"));
    EXPECT_EQ(frm->result(), 2);
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_EQ(FileCount(rig.SpoolDir()), 0);
}

TEST(PrintFailures, MissingSpoolOrOutputFolder) {
    QTemporaryDir out;
    for (const bool spoolMissing : {true, false}) {
        SCOPED_TRACE(spoolMissing ? "spool folder" : "output folder");
        // One pass breaks the spool folder and the other the folder the PDF goes into. Both must
        // fail the same way.
        const QString pdf = spoolMissing ? out.filePath("out.pdf") : out.filePath("gone/out.pdf");
        Rig rig(TestPrinters(pdf));
        if (spoolMissing)
            rig.printers.System().SetSpoolDir(out.filePath("no-spool"));
        auto frm = rig.Dialog(RecordsOfA(2));
        frm->show();
        Choose(*frm, {"pdf0", pemCentre, peA4, true});
        rig.dialogs.ExpectExec(1);
        Print(*frm);
        ASSERT_EQ(rig.Shown().size(), 1);
        EXPECT_TRUE(rig.Shown()[0].startsWith("打印失败！\n")) << rig.Shown()[0].toStdString();
        EXPECT_EQ(frm->result(), 2);
        EXPECT_TRUE(frm->Aborted);
        EXPECT_FALSE(QFile::exists(pdf));
        // Failure still leaves no spool files, and the settings panel is back for another try.
        EXPECT_EQ(FileCount(rig.SpoolDir()), 0);
        EXPECT_TRUE(frm->pnlPrint->isVisibleTo(frm.get()));
    }
}

TEST(PrintFailures, StoreThatFails) {
    QTemporaryDir out;
    Rig rig(TestPrinters(out.filePath("out.pdf")));
    Bill bill(rig);
    // The store throws only after printing, so the print keeps result 1.
    bill.storeError = "disk full";
    rig.dialogs.ExpectExec([&](QDialog& dlg) {
        auto& frm = dynamic_cast<TfrmPrint&>(dlg);
        frm.show();
        Choose(frm, {"pdf0", pemCentre, peA4, true});
        Print(frm);
        return frm.result();
    });
    // The second Exec answers the error form that reports the store's failure.
    rig.dialogs.ExpectExec(1);
    EXPECT_EQ(PrintCurrentBill(nullptr, bill.canvas, kJob, bill.Store(), rig.printers), 1);
    EXPECT_EQ(bill.calls, 1);
    // The message is a fixed line, then the exception's text.
    EXPECT_EQ(rig.Shown().back(), "保存打印记录失败！\ndisk full");
}

// Settings are written only when one changed. With config.ini on a full disk, a print that keeps
// the settings goes out and its record is kept (Data.db has room); one that changes a setting
// says why it printed nothing.
TEST(PrintSettings, OnlyChangesAreWrittenAndAFullDiskStopsOnlyAChange) {
    kxtest::FullFolder full;
    // Without the mount, the test is skipped for the reason given in the message.
    if (!full.Mounted())
        GTEST_SKIP() << "needs a tmpfs: the file-size limit would stop the printer and Data.db too";
    QTemporaryDir out;
    const QString pdf = out.filePath("out.pdf");
    Rig rig(TestPrinters(pdf));
    // The data connection is closed so that the record table and counts below use the database of
    // this rig's folders.
    CloseDataConnection();
    const QString config = QString::fromStdString(full.File("config.ini"));
    // config.ini becomes a link into the folder that can be filled. Every settings write through
    // rig.Config() then lands on that folder.
    ASSERT_TRUE(QFile::link(config, rig.Config()));
    CreatePrintRecordTable(rig.TemplateFile(), kJob, nullptr);
    const auto recordCount = [] {
        QSqlQuery q(DataConnection());
        // -1 means the count query failed; it is never a count of records.
        return q.exec("SELECT COUNT(*) FROM " + QuoteIdent(kJob)) && q.next() ? q.value(0).toInt() : -1;
    };
    Bill bill(rig);
    // This store appends to the real record table, so recordCount counts every print that kept its
    // record.
    const TPrintRecordStore store = [](const QString& id, const std::vector<TKxPrintRecord>& records) {
        AppendPrintRecords(id, records);
    };
    // With a message expected, its error form is answered after the dialog's own run.
    const auto printWith = [&](const Settings& settings, bool message = false) {
        // settings is copied into the answer. When a refusal leaves the form open, done(prClosed)
        // ends the exec, so PrintCurrentBill still returns.
        rig.dialogs.ExpectExec([&, settings](QDialog& dlg) {
            auto& frm = dynamic_cast<TfrmPrint&>(dlg);
            frm.show();
            Choose(frm, settings);
            Print(frm);
            if (frm.isVisible())
                frm.done(prClosed);
            return frm.result();
        });
        if (message)
            rig.dialogs.ExpectExec(1);
        return PrintCurrentBill(nullptr, bill.canvas, kJob, store, rig.printers);
    };
    // These settings differ from every default (pdfm, left, A4, landscape, 1.5, -2), so the first
    // print must write them all.
    const Settings kept{"pdfm", pemLeft, peA4, false, "1.5", "-2"};

    ASSERT_EQ(printWith(kept), 1) << rig.Shown().join('|').toStdString();
    const QByteArray stored = ReadAll(config);
    // Landscape is stored as 2, as in PrintingRemembersTheSettings.
    EXPECT_TRUE(stored.contains("Orientation=2\r\n")) << stored.constData();
    const auto inode = [&] {
        struct stat st {};
        // stat failing gives 0. The test takes an unchanged inode as the sign that the file was
        // not written again.
        return ::stat(QFile::encodeName(config).constData(), &st) == 0 ? st.st_ino : 0;
    };
    const auto before = inode();
    ASSERT_EQ(printWith(kept), 1);
    EXPECT_EQ(inode(), before) << "the same settings are not written again";
    // Both prints stored their record.
    EXPECT_EQ(recordCount(), 2);

    {
        // The folder stays full for the life of filled, and the block ends before config.ini is
        // read back.
        const kxtest::FullFolder::Full filled(full);
        QFile::remove(pdf);
        EXPECT_EQ(printWith(kept), 1) << rig.Shown().join('|').toStdString();
        EXPECT_TRUE(QFile::exists(pdf));
        // With nothing to write, the full disk does not stop the print or its record.
        EXPECT_EQ(recordCount(), 3);

        QFile::remove(pdf);
        Settings changed = kept;
        changed.top = "-3";
        // A changed top margin must be written first. The failed write stops the print, hands back
        // prClosed and shows the reason below.
        EXPECT_EQ(printWith(changed, true), prClosed);
        EXPECT_EQ(rig.Shown().back(), "无法保存打印设置，没有打印。\n无法写入设置文件：" + rig.Config() +
                                          "\n" + kx::ErrnoReasonString(full.Errno()))
            << rig.Shown().back().toStdString();
        EXPECT_FALSE(QFile::exists(pdf));
        EXPECT_EQ(recordCount(), 3);
    }
    // The stored settings are the ones the first print wrote; the failed change did not touch
    // them.
    EXPECT_EQ(ReadAll(config), stored);
    CloseDataConnection();
}

// ---- Real CUPS queues through the dialog (the private cupsd of scripts/test.sh)

namespace {

class PrintCups : public testing::Test {
protected:
    void SetUp() override {
        const QByteArray server = kxtest::CupsTestQueues::Server();
        // An empty server means no daemon. It fails when the queues are required and is skipped
        // otherwise.
        if (server.isEmpty()) {
            if (kxtest::CupsTestQueues::Required())
                FAIL() << "no CUPS daemon for the real-printer tests";
            GTEST_SKIP() << "no CUPS daemon: run through scripts/test.sh (it starts a private cupsd)";
        }
        queues_ = std::make_unique<kxtest::CupsTestQueues>(server);
        // The queues must be held by this process before any job goes to them.
        ASSERT_TRUE(queues_->Locked());
        out_ = queues_->out;
        test_ = queues_->test;
        gone_ = queues_->gone;
        // The rig uses the real CUPS printer system, so the printer box lists the daemon's queues.
        rig_ = std::make_unique<Rig>(std::make_unique<kx::CupsPrinterSystem>());
    }
    // The rig is released here, before the queues object goes with the fixture.
    void TearDown() override { rig_.reset(); }

    static QString Lp(const QStringList& args, const QString& program = "lpadmin") {
        int rc = 0;
        // A nonzero exit fails the test, but the output is still returned for the caller.
        const QString out = kxtest::RunTool(program, args, &rc);
        EXPECT_EQ(rc, 0) << program.toStdString() << " " << args.join(' ').toStdString();
        return out;
    }
    // The test queue writes its PDF into out_, named after the queue.
    QString Device() const { return out_ + "/" + test_ + ".pdf"; }
    // The completed jobs are listed so that before and after can be compared to show that no job
    // ran.
    QString Completed() const { return Lp({"-W", "completed", "-o"}, "lpstat"); }

    std::unique_ptr<kxtest::CupsTestQueues> queues_;
    std::unique_ptr<Rig> rig_;
    QString out_, test_, gone_;
};

} // namespace

TEST_F(PrintCups, SlipThroughTheDialog) {
    // The device file may exist from earlier jobs, so a new print is recognised by a change in
    // size.
    const qint64 before = QFileInfo(Device()).size();
    auto frm = rig_->Dialog();
    frm->show();
    Choose(*frm, {test_, pemCentre, peA4, true, "10", "5"});
    Print(*frm);
    ASSERT_EQ(frm->result(), 1) << rig_->Shown().join('|').toStdString();
    EXPECT_EQ(FileCount(rig_->SpoolDir()), 0);

    bool printed = false;
    // The loop polls up to 300 times every 100 ms, waiting for a changed file that pdfinfo can
    // read and an empty queue.
    for (int i = 0; i < 300 && !printed; ++i) {
        printed = QFileInfo(Device()).size() != before && !kxtest::PdfInfo(Device()).isEmpty() &&
                  kxtest::RunTool("lpstat", {"-o", test_}).trimmed().isEmpty();
        if (!printed)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(printed) << "CUPS did not print the job within 30 s";
    const auto info = kxtest::PdfInfo(Device());
    EXPECT_EQ(info.value("Pages"), "1");
    EXPECT_EQ(info.value("Page size"), "595 x 842 pts (A4)");
    EXPECT_EQ(info.value("Title"), kJob);
    const auto words = kxtest::PdfWords(Device());
    ASSERT_TRUE(words.contains("ABC123"));
    // ABC123 is expected at the same place as on pdfm in the a4-printable-margins case.
    EXPECT_NEAR(words["ABC123"].x(), 126.75, 1.0);
    EXPECT_NEAR(words["ABC123"].y(), 57.75, 1.0);
    EXPECT_FALSE(words.contains(QStringLiteral("户名")));
    const QString kept = kxtest::PrintOutputDir() + "/cups-kxtest.pdf";
    QFile::remove(kept);
    // A copy of the printed device file is kept in the test output.
    EXPECT_TRUE(QFile::copy(Device(), kept));
}

TEST_F(PrintCups, QueueDeletedAfterItWasChosen) {
    // The queue is made again if an earlier run already deleted it.
    if (!rig_->printers.System().HasPrinter(gone_))
        Lp({"-p", gone_, "-E", "-v", "file://" + out_ + "/" + gone_ + ".pdf", "-P",
            "/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd"});
    const qint64 before = QFileInfo(Device()).size();
    const QString completed = Completed();
    auto frm = rig_->Dialog();
    frm->show();
    Choose(*frm, {gone_, pemCentre, peA4, true});
    ASSERT_EQ(frm->cboxPrinter->currentText(), gone_);
    // The queue is deleted only after the dialog chose it, so only printing can find it gone.
    Lp({"-x", gone_});
    rig_->dialogs.ExpectExec(1);
    Print(*frm);
    EXPECT_EQ(rig_->Shown(),
              QStringList({"出现错误！\n找不到这台打印机，可能已被删除（Invalid printer name）"}));
    EXPECT_TRUE(frm->isVisible());
    // The pause gives CUPS time to print anything it might have queued, before the checks below.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // The device size of the test queue must not change, so the job did not go to another queue.
    EXPECT_EQ(QFileInfo(Device()).size(), before) << "Qt would have printed on another queue";
    EXPECT_EQ(Completed(), completed);
}

TEST_F(PrintCups, PaperTheQueueLacksAnsweredNo) {
    const QString completed = Completed();
    auto frm = rig_->Dialog();
    frm->show();
    Choose(*frm, {test_, pemCentre, peTemplate, true});
    // No is the answer, so nothing must reach the queue.
    rig_->dialogs.ExpectMessage(QMessageBox::No);
    Print(*frm);
    ASSERT_EQ(rig_->Shown().size(), 1);
    EXPECT_TRUE(rig_->Shown()[0].startsWith("当前打印机不支持159×99毫米的纸张"))
        << rig_->Shown()[0].toStdString();
    EXPECT_TRUE(frm->isVisible());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // No job completed, and the queue holds none.
    EXPECT_EQ(Completed(), completed);
    EXPECT_TRUE(kxtest::RunTool("lpstat", {"-o", test_}).trimmed().isEmpty());
}

// A queue whose driver lists no 200 x 100 mm paper and takes no custom size: after 是 the wide
// template goes on the queue's own paper, upright as the sheet enters it, in the orientation chosen
// and at its true size where extent A4 would put it on that paper. Each corner's text is read back
// from the PDF the queue writes.
TEST_F(PrintCups, TemplateSizeTheQueueLacksGoesOnItsOwnPaper) {
    rig_.reset();
    // The rig is rebuilt with the wide template, whose 200×100 mm no queue here takes.
    rig_ = std::make_unique<Rig>(std::make_unique<kx::CupsPrinterSystem>(), QString(), "print-wide.tpl");
    kx::PrinterSystem& cups = rig_->printers.System();
    const QString minus = queues_->minus;
    for (const QString& queue : {test_, minus}) {
        // Both queues must lack the size in either orientation and refuse custom sizes, or the
        // question under test would not be asked.
        ASSERT_FALSE(cups.SupportsCustomPageSizes(queue)) << queue.toStdString();
        ASSERT_FALSE(kx::MatchPageSize(cups.SupportedPageSizes(queue), QSizeF(200, 100)));
        ASSERT_FALSE(kx::MatchPageSize(cups.SupportedPageSizes(queue), QSizeF(100, 200)));
    }
    // The driver's default paper, as pdfinfo names it, with the sheet's sides in template units.
    const QPageSize paper = cups.DefaultPageSize(test_);
    ASSERT_TRUE(paper.id() == QPageSize::Letter || paper.id() == QPageSize::A4) << paper.name().toStdString();
    const bool letter = paper.id() == QPageSize::Letter;
    const QString pageSize = letter ? "612 x 792 pts (letter)" : "595 x 842 pts (A4)";
    // The sheet's size in points, used to turn positions on a sideways page back into the page the
    // job drew.
    const QSizeF sheet = letter ? QSizeF(612, 792) : QSizeF(595.276, 841.89);
    // The template is 756 x 378 units; 居中. Portrait: half of (short side - 756) across. Sideways
    // with the 90-degree turn: (long side - 756) along and half of (short side - 378) across; with
    // the 270-degree turn nothing along.
    const int across = letter ? 30 : 19;     // (816 - 756) / 2, (794 - 756) / 2
    const int along = letter ? 300 : 367;    // 1056 - 756, 1123 - 756
    const int sideways = letter ? 219 : 208; // (816 - 378) / 2, (794 - 378) / 2
    const struct {
        QString queue;
        bool portrait;
        int caps;
        QPoint offset; // units on the page the job draws
    } cases[] = {
        {test_, true, 90, {across, 0}},
        {test_, false, 90, {along, sideways}},
        {minus, false, 270, {0, sideways}},
    };
    // The corner words' positions in template units. 606 × 0.75 = 454.5 pt and 348 × 0.75 = 261
    // pt.
    const QPointF corners[] = {{0, 0}, {606, 0}, {0, 348}, {606, 348}};
    const char* const words[] = {"NW", "NE", "SW", "SE"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.queue.toStdString() + (c.portrait ? " 正向" : " 侧向"));
        // The test queue must turn landscape by 90 and minus by 270, so the got formulas below
        // match each case.
        ASSERT_EQ(cups.OrientationCaps(c.queue), c.caps);
        const QString device = out_ + "/" + c.queue + ".pdf";
        {
            QFile empty(device);
            // The device file is emptied first, so any size above 0 means this case's job has
            // arrived.
            ASSERT_TRUE(empty.open(QIODevice::WriteOnly | QIODevice::Truncate));
        }
        auto frm =
            rig_->Dialog({{Value("TL", "NW"), Value("TR", "NE"), Value("BL", "SW"), Value("BR", "SE")}});
        frm->show();
        Choose(*frm, {c.queue, pemCentre, peTemplate, c.portrait, "0", "0"});
        rig_->dialogs.ExpectMessage(QMessageBox::Yes);
        // Yes goes ahead on the queue's own paper.
        Print(*frm);
        ASSERT_EQ(frm->result(), 1) << rig_->Shown().join('|').toStdString();
        // The form as the clerk knows it, whichever the orientation.
        EXPECT_EQ(rig_->Shown().back(),
                  QStringLiteral("当前打印机不支持200×100毫米的纸张，打印结果的位置和大小可能不正确。\r\n\r\n"
                                 "确实要继续打印吗？"));
        bool printed = false;
        for (int i = 0; i < 300 && !printed; ++i) {
            // The same wait as the slip test: a readable, non-empty file and an empty queue,
            // within 30 s.
            printed = QFileInfo(device).size() > 0 && !kxtest::PdfInfo(device).isEmpty() &&
                      kxtest::RunTool("lpstat", {"-o", c.queue}).trimmed().isEmpty();
            if (!printed)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ASSERT_TRUE(printed) << "CUPS did not print the job within 30 s";
        const auto info = kxtest::PdfInfo(device);
        EXPECT_EQ(info.value("Pages"), "1");
        EXPECT_EQ(info.value("Page size"), pageSize);
        // Page rot 0 means the turn is in the content, not in a page rotation flag, so the sheet
        // coordinates below can be used as they are.
        EXPECT_EQ(info.value("Page rot"), "0");
        const auto boxes = kxtest::PdfWordBoxes(device);
        for (int k = 0; k < 4; ++k) {
            ASSERT_TRUE(boxes.contains(words[k])) << words[k];
            // Points on the page the job drew, from its origin: the printable-area corner as the
            // printers layer gives it.
            const QMarginsF margins = cups.PrintableMargins(
                c.queue, paper, c.portrait ? QPageLayout::Portrait : QPageLayout::Landscape);
            const QPointF want =
                (QPointF(c.offset) + corners[k]) * 0.75 + QPointF(margins.left(), margins.top());
            // A sideways page lies turned on the sheet: with 90 its left edge is the sheet's
            // bottom, with 270 its top.
            const QRectF b = boxes[words[k]];
            // With 90, a sideways x is the sheet height minus the box bottom and y is the box
            // left. With 270, x is the box top and y is the sheet width minus the box right.
            const QPointF got = c.portrait     ? b.topLeft()
                                : c.caps == 90 ? QPointF(sheet.height() - b.bottom(), b.left())
                                               : QPointF(b.top(), sheet.width() - b.right());
            EXPECT_NEAR(got.x(), want.x(), 1.0) << words[k];
            EXPECT_NEAR(got.y(), want.y(), 1.0) << words[k];
        }
        QFile::remove(kxtest::PrintOutputDir() + "/cups-" + c.queue +
                      (c.portrait ? "-portrait" : "-landscape") + ".pdf");
        // Each case's device PDF is copied to the test output, named by queue and orientation,
        // replacing any earlier copy.
        QFile::copy(device, kxtest::PrintOutputDir() + "/cups-" + c.queue +
                                (c.portrait ? "-portrait" : "-landscape") + ".pdf");
    }
}
