/*
 * Tests the printing layer: landscape rotation read from PPD text, paper sizes matched and named
 * for CUPS, jobs on PDF printers, the paths where a job fails, and, when a private CUPS daemon
 * runs, real queues. A job goes OpenJob, SetPage, StartDoc, painting on Printer(), HandOver, then
 * destruction. Output appears only at HandOver, the spool file is always removed, and a job
 * destroyed without HandOver reaches no printer.
 */
#include "kx/KxPrinterSystem.h"

#include "../CupsTestQueues.h"
#include "../PdfProbe.h"

#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

using kx::PdfPrinter;
using kx::PdfPrinterSystem;

namespace {

// Sets an environment variable for one test and puts the old value back.
struct Word {
    QString text;
    QPointF units; // template units from the printable-area corner
};

// Paints words the way bills are painted: 1/96-inch units, pixel-size fonts, top-left aligned.
void PaintPage(QPrinter& printer, const std::vector<Word>& words) {
    QPainter p;
    ASSERT_TRUE(p.begin(&printer));
    p.scale(printer.logicalDpiX() / 96.0, printer.logicalDpiY() / 96.0);
    QFont font("Liberation Sans");
    font.setPixelSize(13);
    p.setFont(font);
    for (const Word& w : words)
        p.drawText(QRectF(w.units, QSizeF(300, 30)), Qt::AlignLeft | Qt::AlignTop, w.text);
    ASSERT_TRUE(p.end());
}

// PDF text positions are allowed 1 pt of error on each axis.
void ExpectAt(const QMap<QString, QPointF>& words, const QString& word, QPointF pt) {
    ASSERT_TRUE(words.contains(word)) << word.toStdString();
    EXPECT_NEAR(words[word].x(), pt.x(), 1.0) << word.toStdString();
    EXPECT_NEAR(words[word].y(), pt.y(), 1.0) << word.toStdString();
}

PdfPrinter MakePdfPrinter(const QString& name, const QString& output) {
    PdfPrinter p;
    p.name = name;
    p.outputPath = output;
    return p;
}

// Hidden files are counted too, so a leftover spool file cannot escape the checks.
int FileCount(const QString& dir) {
    return static_cast<int>(QDir(dir).entryList(QDir::Files | QDir::Hidden).size());
}

} // namespace

// ---- How a printer turns landscape pages

TEST(OrientationCaps, ReadFromThePpd) {
    // 90 results only from an uncommented LandscapeOrientation line that reads Plus90, whatever
    // the spaces or CRLF around it. Minus90, Any, a missing line, a commented-out line and empty
    // text all give 270.
    const struct {
        const char* ppd;
        int caps;
    } cases[] = {
        {"*PPD-Adobe: \"4.3\"\n*LandscapeOrientation: Plus90\n*ColorDevice: True\n", 90},
        {"*LandscapeOrientation: Plus90\r\n", 90},
        {"*LandscapeOrientation:   Plus90  \n", 90},
        {"*LandscapeOrientation: Minus90\n", 270},
        {"*LandscapeOrientation: Any\n", 270},
        {"*PPD-Adobe: \"4.3\"\n*ColorDevice: True\n", 270},
        {"*% *LandscapeOrientation: Plus90\n", 270}, // a comment is no setting
        {"", 270},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kx::OrientationCapsFromPpd(c.ppd), c.caps) << c.ppd;
}

// A PDF printer reports 90 unless orientationCaps is set, and an unknown printer name gives -1.
TEST(OrientationCaps, PdfPrintersDeclareTheirs) {
    PdfPrinter turned = MakePdfPrinter("pdf270", "/nonexistent/x.pdf");
    turned.orientationCaps = 270;
    PdfPrinterSystem system({MakePdfPrinter("pdf0", "/nonexistent/x.pdf"), turned});
    EXPECT_EQ(system.OrientationCaps("pdf0"), 90);
    EXPECT_EQ(system.OrientationCaps("pdf270"), 270);
    EXPECT_EQ(system.OrientationCaps("nope"), -1);
}

// With CUPS_SERVER pointing at a socket that does not exist, the CUPS system behaves as if it had
// no printers: an empty list, -1, false, and a PrinterError from OpenJob. ScopedEnv puts the old
// value back afterwards.
TEST(OrientationCaps, UnreachableCupsServer) {
    kxtest::ScopedEnv env("CUPS_SERVER", "/nonexistent.sock");
    kx::CupsPrinterSystem cups;
    EXPECT_TRUE(cups.PrinterNames().isEmpty());
    EXPECT_EQ(cups.OrientationCaps("kxtest"), -1);
    EXPECT_FALSE(cups.HasPrinter("kxtest"));
    EXPECT_THROW(cups.OpenJob("kxtest"), kx::PrinterError);
}

// ---- Paper sizes

TEST(PaperForms, MatchWithinAFifthOfAMillimetreUnrotated) {
    // A size matches when each side is within about 0.2 mm, with no rotation. 210.1×297.2 matches
    // the 209.9×297.0 point-based A4, while 209.6 is 0.3 mm short. Wide sizes never match tall
    // entries, and 159×99 has no entry.
    const QList<QPageSize> sizes{
        QPageSize(QSize(612, 792), "Letter", QPageSize::ExactMatch),
        QPageSize(QSize(595, 842), "A4 from points", QPageSize::ExactMatch), // 209.9 x 297.0 mm
        QPageSize(QPageSize::A3),
    };
    const struct {
        QSizeF mm;
        int index; // into sizes, -1 none
    } cases[] = {
        {{210, 297}, 1}, {{210.1, 297.2}, 1}, {{209.6, 297}, -1}, {{297, 210}, -1},
        {{297, 420}, 2}, {{420, 297}, -1},    {{159, 99}, -1},
    };
    for (const auto& c : cases) {
        const auto m = kx::MatchPageSize(sizes, c.mm);
        if (c.index < 0)
            EXPECT_FALSE(m.has_value()) << c.mm.width() << "x" << c.mm.height();
        else
            EXPECT_TRUE(m && m->isEquivalentTo(sizes[c.index])) << c.mm.width() << "x" << c.mm.height();
    }
}

// A size equivalent to a listed one takes that entry's key, such as "A4". Any other size becomes
// Custom.W×Hmm in whole millimetres, for example A3 becomes 297x420.
TEST(PaperForms, MediaOptionForCups) {
    const QList<QPageSize> listed{QPageSize(QPageSize::Letter), QPageSize(QPageSize::A4)};
    EXPECT_EQ(kx::MediaForPage(listed, QPageSize(QPageSize::A4)), "A4");
    EXPECT_EQ(kx::MediaForPage(listed, QPageSize(QPageSize::A3)), "Custom.297x420mm");
    EXPECT_EQ(kx::MediaForPage(
                  listed, QPageSize(QSizeF(159, 99), QPageSize::Millimeter, "F_1", QPageSize::ExactMatch)),
              "Custom.159x99mm");
    // A custom size keeps its sides as given: wide stays wide.
    EXPECT_EQ(kx::MediaForPage(
                  listed, QPageSize(QSizeF(297, 210), QPageSize::Millimeter, "F_2", QPageSize::ExactMatch)),
              "Custom.297x210mm");
}

// ---- Jobs on PDF printers

TEST(PrintToPdf, PagesLandAtThePrintableAreaCorner) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    PdfPrinter margins = MakePdfPrinter("pdfm", dir.filePath("pdfm.pdf"));
    margins.margins = QMarginsF(18, 36, 0, 0);
    PdfPrinter turned = MakePdfPrinter("pdf270", dir.filePath("pdf270.pdf"));
    turned.orientationCaps = 270;
    turned.margins = QMarginsF(18, 36, 0, 0);
    PdfPrinterSystem system({MakePdfPrinter("pdf0", dir.filePath("pdf0.pdf")), margins, turned});
    system.SetSpoolDir(dir.path());
    const QPageSize slip(QSizeF(159, 99), QPageSize::Millimeter, "F_2008159734", QPageSize::ExactMatch);

    // The expected position is the printable margin plus 0.75 pt per unit, so pdfm portrait gives
    // (18+108.75, 36+21.75). In landscape on a 90 printer the portrait left margin becomes the
    // top: (0+108.75, 18+21.75). On the 270 printer the portrait top becomes the left: (36+108.75,
    // 0+21.75).
    const struct {
        const char* printer;
        QPageSize page;
        QPageLayout::Orientation orientation;
        const char* pageSize;
        QPointF at; // where (145, 29) units land, pt
    } cases[] = {
        {"pdf0", QPageSize(QPageSize::A4), QPageLayout::Portrait, "595 x 842 pts (A4)", {108.75, 21.75}},
        {"pdfm", QPageSize(QPageSize::A4), QPageLayout::Portrait, "595 x 842 pts (A4)", {126.75, 57.75}},
        // Landscape: the portrait margins turn with the page, the way the printer turns it.
        {"pdfm", QPageSize(QPageSize::A4), QPageLayout::Landscape, "842 x 595 pts (A4)", {108.75, 39.75}},
        {"pdf270", QPageSize(QPageSize::A4), QPageLayout::Landscape, "842 x 595 pts (A4)", {144.75, 21.75}},
        {"pdf0", QPageSize(QPageSize::A3), QPageLayout::Portrait, "842 x 1191 pts (A3)", {108.75, 21.75}},
        {"pdf0", slip, QPageLayout::Portrait, "451 x 281 pts", {108.75, 21.75}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.printer) + " " + c.pageSize);
        const QString out = dir.filePath(QString(c.printer) + ".pdf");
        // The old output is deleted first, so the check that nothing exists before HandOver is
        // meaningful.
        QFile::remove(out);
        auto job = system.OpenJob(c.printer);
        job->SetPage(c.page, c.orientation);
        job->StartDoc("__JOB__");
        PaintPage(job->Printer(), {{"ABC123", {145, 29}}});
        EXPECT_FALSE(QFile::exists(out)) << "nothing reaches the printer before the hand-over";
        job->HandOver();
        // The job is destroyed after HandOver, and the PDF must be complete and readable at that
        // point.
        job.reset();
        const auto info = kxtest::PdfInfo(out);
        EXPECT_EQ(info.value("Pages"), "1");
        EXPECT_EQ(info.value("Page size"), c.pageSize);
        EXPECT_EQ(info.value("Title"), "__JOB__");
        ExpectAt(kxtest::PdfWords(out), "ABC123", c.at);
        EXPECT_TRUE(QDir(dir.path()).entryList({"*.spool"}, QDir::Files).isEmpty())
            << "no spool file is left behind";
    }
}

// ---- A job that fails or is abandoned reaches nobody

TEST(PrintFailures, AbandonedJobLeavesNothing) {
    // The spool and output folders are kept apart, so FileCount on the spool folder sees only the
    // job's spool file.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString out = dir.filePath("out/pdf0.pdf");
    QDir().mkpath(dir.filePath("out"));
    QDir().mkpath(dir.filePath("spool"));
    PdfPrinterSystem system({MakePdfPrinter("pdf0", out)});
    system.SetSpoolDir(dir.filePath("spool"));
    {
        auto job = system.OpenJob("pdf0");
        job->SetPage(QPageSize(QPageSize::A4), QPageLayout::Portrait);
        job->StartDoc("__JOB__");
        PaintPage(job->Printer(), {{"R1", {0, 0}}});
        EXPECT_EQ(FileCount(dir.filePath("spool")), 1);
    } // cancelled: never handed over
    EXPECT_FALSE(QFile::exists(out));
    EXPECT_EQ(FileCount(dir.filePath("spool")), 0);
}

TEST(PrintFailures, MissingFoldersAndPrinters) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    PdfPrinterSystem system({MakePdfPrinter("pdf0", dir.filePath("out.pdf")),
                             MakePdfPrinter("lost", dir.filePath("none/out.pdf"))});

    // If the spool folder is missing, StartDoc throws before any painting happens.
    system.SetSpoolDir(dir.filePath("no-such-folder"));
    auto job = system.OpenJob("pdf0");
    EXPECT_THROW(job->StartDoc("__JOB__"), kx::PrinterError);

    system.SetSpoolDir(dir.path());
    job = system.OpenJob("lost");
    job->StartDoc("__JOB__");
    PaintPage(job->Printer(), {{"R1", {0, 0}}});
    try {
        job->HandOver();
        ADD_FAILURE() << "an output folder that is missing must fail the job";
    } catch (const kx::PrinterError& e) {
        // The error message must name the missing output path.
        EXPECT_NE(std::string(e.what()).find("none/out.pdf"), std::string::npos) << e.what();
    }
    job.reset();
    // Only files are counted, so the failed job's spool file must be gone once the job is
    // destroyed.
    EXPECT_EQ(FileCount(dir.path()), 0);

    try {
        system.OpenJob("nope");
        ADD_FAILURE();
    } catch (const kx::PrinterError& e) {
        EXPECT_STREQ(e.what(), "找不到这台打印机，可能已被删除（Invalid printer name）");
    }
    // After RemovePrinter the name is unknown, and OpenJob throws for it like for any other
    // unknown name.
    system.RemovePrinter("pdf0");
    EXPECT_FALSE(system.HasPrinter("pdf0"));
    EXPECT_THROW(system.OpenJob("pdf0"), kx::PrinterError);
}

// ---- Real CUPS queues (a private cupsd started by scripts/test.sh)

namespace {

// The queues of the daemon scripts/test.sh started; skips (fails in CI) without one.
class PrintCups : public ::testing::Test {
protected:
    // Without a daemon the test is skipped, unless Required() says the run needs one, in which
    // case it fails. Locked() must hold before the queue names are copied into the fixture fields.
    void SetUp() override {
        const QByteArray server = kxtest::CupsTestQueues::Server();
        if (server.isEmpty()) {
            if (kxtest::CupsTestQueues::Required())
                FAIL() << "no CUPS daemon for the real-printer tests";
            GTEST_SKIP() << "no CUPS daemon: run through scripts/test.sh (it starts a private cupsd)";
        }
        queues_ = std::make_unique<kxtest::CupsTestQueues>(server);
        ASSERT_TRUE(queues_->Locked());
        out_ = queues_->out;
        test_ = queues_->test;
        minus_ = queues_->minus;
        gone_ = queues_->gone;
        private_ = queues_->isPrivate;
    }

    // Runs a command-line tool, records a failure if its exit code is not zero, and returns its
    // output.
    static QString Lp(const QStringList& args, const QString& program = "lpadmin") {
        int rc = 0;
        const QString out = kxtest::RunTool(program, args, &rc);
        EXPECT_EQ(rc, 0) << program.toStdString() << " " << args.join(' ').toStdString();
        return out;
    }

    // Waits until the device file of a queue holds a new, whole PDF
    // and the queue has nothing left to do.
    bool WaitForPdf(const QString& file, qint64 previousSize) {
        // Polls up to 300 times at 100 ms, 30 s in all. It succeeds only when the device file's
        // size has changed, the file parses as a PDF, and lpstat lists no jobs for the test queue.
        for (int i = 0; i < 300; ++i) {
            if (QFileInfo(file).size() != previousSize && !kxtest::PdfInfo(file).isEmpty() &&
                kxtest::RunTool("lpstat", {"-o", test_}).trimmed().isEmpty())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    std::unique_ptr<kxtest::CupsTestQueues> queues_;
    QString out_, test_, minus_, gone_;
    bool private_ = true;
};

} // namespace

TEST_F(PrintCups, QueuesAndTheirCapabilities) {
    kx::CupsPrinterSystem cups;
    const QStringList names = cups.PrinterNames();
    // On the private daemon the list must be exactly these queues; a shared daemon may have
    // others.
    if (private_) {
        QStringList sorted = names;
        sorted.removeAll(gone_); // another test may have deleted it
        EXPECT_EQ(sorted, QStringList({minus_, test_}));
    } else {
        EXPECT_TRUE(names.contains(test_) && names.contains(minus_)) << names.join(',').toStdString();
    }
    EXPECT_TRUE(cups.HasPrinter(test_));
    EXPECT_FALSE(cups.HasPrinter("kxnosuchqueue"));
    EXPECT_EQ(cups.OrientationCaps(test_), 90);
    EXPECT_EQ(cups.OrientationCaps(minus_), 270);
    EXPECT_EQ(cups.OrientationCaps("kxnosuchqueue"), -1);

    const QList<QPageSize> sizes = cups.SupportedPageSizes(test_);
    ASSERT_TRUE(kx::MatchPageSize(sizes, QSizeF(210, 297)).has_value());
    EXPECT_EQ(kx::MatchPageSize(sizes, QSizeF(210, 297))->key(), "A4");
    EXPECT_FALSE(kx::MatchPageSize(sizes, QSizeF(297, 420)).has_value())
        << "the generic PDF queue lists no A3";
    EXPECT_FALSE(cups.SupportsCustomPageSizes(test_));
    // The generic PDF queue reports A4 portrait margins of 18 pt on the left and 36 pt at the top,
    // within 0.5 pt. These are the same margins the pdfm printer uses above.
    const QMarginsF m = cups.PrintableMargins(test_, QPageSize(QPageSize::A4), QPageLayout::Portrait);
    EXPECT_NEAR(m.left(), 18, 0.5);
    EXPECT_NEAR(m.top(), 36, 0.5);
}

TEST_F(PrintCups, JobIsHandedOverWhole) {
    kx::CupsPrinterSystem cups;
    QTemporaryDir spool;
    ASSERT_TRUE(spool.isValid());
    cups.SetSpoolDir(spool.path());
    const QString device = out_ + "/" + test_ + ".pdf";
    const qint64 before = QFileInfo(device).size();
    // The distinctive title lets the PDF Title check find this job's output and no other.
    const QString job = "__0123456789ABCDEF0123456789ABCDEF__";

    auto printJob = cups.OpenJob(test_);
    ASSERT_EQ(printJob->Printer().printerName(), test_);
    printJob->SetPage(QPageSize(QPageSize::A4), QPageLayout::Portrait);
    printJob->StartDoc(job);
    // Where the slip's first box lands with 居中 and margins 10 / 5 on A4.
    PaintPage(printJob->Printer(), {{"ABC123", {145, 29}}});
    printJob->HandOver();
    printJob.reset();
    EXPECT_EQ(FileCount(spool.path()), 0);

    ASSERT_TRUE(WaitForPdf(device, before)) << "CUPS did not print the job within 30 s";
    const auto info = kxtest::PdfInfo(device);
    EXPECT_EQ(info.value("Pages"), "1");
    EXPECT_EQ(info.value("Page size"), "595 x 842 pts (A4)");
    EXPECT_EQ(info.value("Title"), job);
    // Matches the pdfm portrait case: 18 + 108.75 and 36 + 21.75 pt.
    ExpectAt(kxtest::PdfWords(device), "ABC123", {126.75, 57.75});
    const QString kept = kxtest::PrintOutputDir() + "/cups-layer-kxtest.pdf";
    QFile::remove(kept);
    EXPECT_TRUE(QFile::copy(device, kept));
}

TEST_F(PrintCups, DeletedQueueIsAnInvalidName) {
    kx::CupsPrinterSystem cups;
    // The queue is recreated if an earlier run deleted it.
    if (!cups.HasPrinter(gone_))
        Lp({"-p", gone_, "-E", "-v", "file://" + out_ + "/" + gone_ + ".pdf", "-P",
            "/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd"});
    ASSERT_TRUE(cups.PrinterNames().contains(gone_));
    const QString device = out_ + "/" + test_ + ".pdf";
    const qint64 before = QFileInfo(device).size();
    // The list of completed jobs is recorded so that any job printed after the deletion would show
    // up as a change.
    const QString completed = Lp({"-W", "completed", "-o"}, "lpstat");

    Lp({"-x", gone_});
    EXPECT_FALSE(cups.HasPrinter(gone_));
    try {
        cups.OpenJob(gone_);
        ADD_FAILURE() << "Qt would have printed on another queue";
    } catch (const kx::PrinterError& e) {
        EXPECT_STREQ(e.what(), "找不到这台打印机，可能已被删除（Invalid printer name）");
    }
    // After a short wait neither the test queue's device file nor the completed-job list may
    // change, so the job did not go to another queue.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(QFileInfo(device).size(), before);
    EXPECT_EQ(Lp({"-W", "completed", "-o"}, "lpstat"), completed);
}
