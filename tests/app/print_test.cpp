/*
 * Checks the printing layer against simulated PDF printers, plus one CUPS system pointed at a
 * server that does not exist. Helpers build kx::PdfPrinter entries and wrap them in a TKxPrinter,
 * and the tests drive its printer list, handles and device contexts. The placement functions
 * PrintOffset, MarginTextToUnits, PaperSizeMm and FormNameFromClock are checked by tables whose
 * expected numbers follow from 96 units per inch. The last test walks the whole order a print
 * needs: list, orientation caps, device context, handle, offset, paper choice, page setup,
 * StartDoc, drawing, HandOver and release. It then reads the positions back from the written PDF.
 */
#include "KxPrinters.h"
#include "untPrint.h"

#include "../PdfProbe.h"
#include "kx/Clock.h"

#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Builds a printer with only a name and an output path; every other field keeps kx::PdfPrinter's
// default, which the orientation test reads back as caps 90.
kx::PdfPrinter PdfPrinterNamed(const QString& name, const QString& output = "/nonexistent/out.pdf") {
    kx::PdfPrinter p;
    p.name = name;
    p.outputPath = output;
    return p;
}

// The three printers of the print tests: pdf0 plain, pdfm with printable margins, pdf270 turning
// landscape the other way.
std::vector<kx::PdfPrinter> TestPrinters(const QString& dir) {
    kx::PdfPrinter pdf0 = PdfPrinterNamed("pdf0", dir + "/pdf0.pdf");
    kx::PdfPrinter pdfm = PdfPrinterNamed("pdfm", dir + "/pdfm.pdf");
    // QMarginsF takes left, top, right, bottom; the 18 pt left and 36 pt top shift every drawn
    // value by that much, as the pdfm row of PrintToPdf shows (108.75 to 126.75, 21.75 to 57.75).
    pdfm.margins = QMarginsF(18, 36, 0, 0);
    kx::PdfPrinter pdf270 = PdfPrinterNamed("pdf270", dir + "/pdf270.pdf");
    // Caps 270 reverses landscape placement: in the offset table it puts x at 0 and swaps what the
    // left and right entry modes do along y.
    pdf270.orientationCaps = 270;
    return {pdf0, pdfm, pdf270};
}

TKxPrinter PdfPrinters(std::vector<kx::PdfPrinter> printers) {
    // The TKxPrinter owns the system through the unique_ptr; PdfSystem reaches it again so tests
    // can add or remove printers mid-test.
    return TKxPrinter(std::make_unique<kx::PdfPrinterSystem>(std::move(printers)));
}

kx::PdfPrinterSystem& PdfSystem(TKxPrinter& printers) {
    // dynamic_cast to a reference throws std::bad_cast when the system is not a PdfPrinterSystem,
    // so misuse fails at once instead of yielding null.
    return dynamic_cast<kx::PdfPrinterSystem&>(printers.System());
}

double ClockAt(int y, int mo, int d, int h, int mi, int s, int ms) {
    // The encoded date counts in days, so milliseconds are added as a fraction of the 86,400,000
    // in a day.
    return kx::EncodeDateTime(y, mo, d, h, mi, s) + ms / 86400000.0;
}

} // namespace

// ---- Where the template lands (step 4 of printing)

TEST(PrintOffsets, Table) {
    // A4: short side 794, long side 1123; A3: 1123, 1587. Entry mode 0 居中, 1 居左, 2 居右.
    const struct {
        // Extent, orientation and caps select the placement rule; w and h are the template in
        // units; l0 and t0 are the calibration offsets; x and y are the expected result.
        int extent;
        bool landscape;
        int caps;
        int w, h, mode, l0, t0;
        int x, y;
    } rows[] = {
        {peA4, false, 90, 600, 400, 0, 0, 0, 97, 0},
        {peA4, false, 90, 600, 400, 1, 0, 0, 0, 0},
        {peA4, false, 90, 600, 400, 2, 0, 0, 194, 0},
        {peA4, false, 90, 794, 400, 2, 0, 0, 0, 0},
        {peA4, false, 90, 900, 400, 2, 0, 0, 0, 0},
        {peA3, false, 90, 600, 400, 0, 0, 0, 261, 0},
        {peA3, false, 90, 600, 400, 2, 0, 0, 523, 0},
        {peA4, true, 90, 1000, 700, 0, 0, 0, 123, 47},
        {peA4, true, 90, 1000, 700, 1, 0, 0, 123, 0},
        {peA4, true, 90, 1000, 700, 2, 0, 0, 123, 94},
        {peA4, true, 90, 1123, 794, 0, 0, 0, 0, 0},
        {peA4, true, 270, 1000, 700, 1, 0, 0, 0, 94},
        {peA4, true, -1, 1000, 700, 1, 0, 0, 0, 94},
        {peA4, true, 0, 1000, 700, 1, 0, 0, 0, 94},
        {peA4, true, 270, 1000, 700, 2, 0, 0, 0, 0},
        {peA3, true, 270, 1000, 1000, 0, 0, 0, 0, 61},
        {peA3, true, 270, 1000, 1000, 1, 0, 0, 0, 123},
        {peA3, true, 270, 1000, 1000, 2, 0, 0, 0, 0},
        {peA4, false, 90, 600, 374, 0, 38, 19, 135, 19},
        {peA4, true, 90, 600, 374, 0, 38, 19, 561, 229},
        {peTemplate, true, 90, 600, 374, 2, 38, 19, 38, 19},
        {peTemplate, false, 270, 600, 374, 0, -8, 6, -8, 6},
    };
    // Portrait A4 centre gives x = (794 - 600) / 2 = 97, right gives 794 - 600 = 194, and a
    // template as wide as or wider than the sheet stays at 0. Landscape with caps 90 sends x to
    // 1123 - 1000 = 123 and applies the entry mode along y (centre 47, left 0, right 94). Caps
    // 270, 0 or -1 put x at 0 and swap left and right. Odd remainders round down, so A3 centre
    // gives 261.
    for (const auto& r : rows) {
        TPrintPlacement p;
        p.Extent = r.extent;
        p.Landscape = r.landscape;
        p.OrientationCaps = r.caps;
        p.PageWidth = r.w;
        p.PageHeight = r.h;
        p.EntryMode = r.mode;
        // Left0 and Top0 are added after placement, e.g. 97 + 38 = 135; with extent peTemplate the
        // result is those two values alone.
        p.Left0 = r.l0;
        p.Top0 = r.t0;
        EXPECT_EQ(PrintOffset(p), QPoint(r.x, r.y))
            << "extent " << r.extent << (r.landscape ? " landscape " : " portrait ") << r.caps << " " << r.w
            << "x" << r.h << " mode " << r.mode;
    }
}

// On the printer's own paper (a size the printer cannot take was let go on) the template lands
// where extent A4 puts it, with that paper's sides in place of A4's: Letter is 816 x 1056.
TEST(PrintOffsets, OnThePrintersPaper) {
    // SheetSides gives the short side first, in 96-per-inch units, so a 297 x 210 mm sheet given
    // landscape still comes out 794 x 1123.
    EXPECT_EQ(SheetSides(QPageSize(QPageSize::A4)), QSize(794, 1123));
    EXPECT_EQ(SheetSides(QPageSize(QPageSize::Letter)), QSize(816, 1056));
    EXPECT_EQ(SheetSides(QPageSize(QSizeF(297, 210), QPageSize::Millimeter)), QSize(794, 1123));
    const struct {
        int extent;
        bool landscape;
        int caps;
        int mode;
        int x, y;
    } rows[] = {
        // The 200 x 100 mm template, 756 x 378.
        {peTemplate, false, 90, pemCentre, 30, 0},
        {peTemplate, false, 90, pemLeft, 0, 0},
        {peTemplate, false, 90, pemRight, 60, 0},
        {peTemplate, true, 90, pemCentre, 300, 219},
        {peTemplate, true, 90, pemRight, 300, 438},
        {peTemplate, true, 270, pemCentre, 0, 219},
        {peTemplate, true, 270, pemLeft, 0, 438},
        {peTemplate, true, -1, pemRight, 0, 0},
        // A3 on a printer without it: Letter's sides as well.
        {peA3, false, 90, pemCentre, 30, 0},
    };
    // With Sheet set to Letter, every row places the 756 x 378 template on 816 x 1056. Portrait
    // centre is (816 - 756) / 2 = 30. Landscape caps 90 puts x at 1056 - 756 = 300 and y at (816 -
    // 378) / 2 = 219, or 438 for right.
    for (const auto& r : rows) {
        TPrintPlacement p;
        p.Extent = r.extent;
        p.Landscape = r.landscape;
        p.OrientationCaps = r.caps;
        p.PageWidth = 756;
        p.PageHeight = 378;
        p.EntryMode = r.mode;
        p.Left0 = 4;
        p.Top0 = -2;
        p.Sheet = QSize(816, 1056);
        // Left0 4 and Top0 -2 are added on top, so a negative calibration can carry a coordinate
        // below zero, as in the caps -1 row.
        EXPECT_EQ(PrintOffset(p), QPoint(4 + r.x, -2 + r.y))
            << "extent " << r.extent << (r.landscape ? " landscape " : " portrait ") << r.caps << " mode "
            << r.mode;
    }
}

// ---- Calibration margins

TEST(PrintMargins, TextToUnits) {
    const struct {
        const char* text;
        int units;
    } accepted[] = {{"0.0", 0}, {"10", 38},       {"5", 19},      {"-2", -8},  {"1.5", 6},
                    {"2.5", 9}, {"-1000", -3780}, {"1000", 3780}, {" 3 ", 11}, {".5", 2}};
    // Millimetres become units at 96 per inch, rounded to nearest: 10 mm is 37.8, so 38; 2.5 mm is
    // 9.45, so 9; 1000 mm is 3779.5, so 3780. Surrounding spaces are trimmed, as " 3 " gives 11.
    for (const auto& a : accepted)
        EXPECT_EQ(MarginTextToUnits(QString::fromUtf8(a.text)), a.units) << a.text;

    // Refused text gives an empty optional: comma decimals, empty or non-numeric text, overflow,
    // nan and inf, a unit suffix, a full-width digit, and anything outside ±1000 mm.
    for (const char* refused :
         {"1,5", "1,500", "", "abc", "1e400", "1001", "-1000.5", "nan", "inf", "1.5mm", "１"})
        EXPECT_FALSE(MarginTextToUnits(QString::fromUtf8(refused)).has_value()) << refused;
}

// ---- Paper

TEST(PaperForms, TemplateSizeInWholeMillimetres) {
    // A4 and A3 extents give their fixed sizes whatever the orientation; only the template extent
    // depends on the sides and the landscape flag.
    for (const bool landscape : {false, true}) {
        EXPECT_EQ(PaperSizeMm(peA4, 1, 1, landscape), QSize(210, 297));
        EXPECT_EQ(PaperSizeMm(peA3, 1, 1, landscape), QSize(297, 420));
    }
    EXPECT_EQ(PaperSizeMm(peTemplate, 794, 1123, false), QSize(210, 297));
    // 600 units are 158.75 mm, which rounds to 159, and 374 units are 98.95 mm, which rounds to
    // 99.
    EXPECT_EQ(PaperSizeMm(peTemplate, 600, 374, false), QSize(159, 99));
    // Fed sideways, the sheet is turned: the page the landscape feed makes of it is 159 x 99 again.
    EXPECT_EQ(PaperSizeMm(peTemplate, 600, 374, true), QSize(99, 159));
    EXPECT_EQ(PaperSizeMm(peTemplate, 794, 1123, true), QSize(297, 210));
}

TEST(PaperForms, ListedSizeIsFoundAndNothingAdded) {
    kx::PdfPrinter onlyA4 = PdfPrinterNamed("p");
    // The size is listed in points, 595 x 842, yet still matches the 210 x 297 mm asked for, so no
    // form is added.
    onlyA4.sizes = {QPageSize(QSize(595, 842), "A4", QPageSize::ExactMatch)}; // in points, as CUPS lists it
    TKxPrinter printers = PdfPrinters({onlyA4});
    printers.GetPrinterList();
    TPrinterHandle h = printers.OpenPrinterByName("p");

    const TPaperChoice choice = ChoosePaper(printers, h, peTemplate, 794, 1123, false);
    EXPECT_EQ(choice.Millimetres, QSize(210, 297));
    EXPECT_TRUE(choice.Supported);
    EXPECT_EQ(choice.Page.key(), "A4");
    QString name;
    // FindPaperForm returns through its out-parameter the name of the listed size that matches the
    // millimetres.
    EXPECT_TRUE(printers.FindPaperForm(h, 210, 297, name));
    EXPECT_EQ(name, "A4");
    EXPECT_TRUE(printers.AddedPaperForms("p").empty());
}

TEST(PaperForms, NewSizeGetsAFormNamedFromTheClock) {
    TKxPrinter printers = PdfPrinters({PdfPrinterNamed("pdf0")});
    printers.GetPrinterList();
    TPrinterHandle h = printers.OpenPrinterByName("pdf0");
    {
        // The fixed clock 2008-01-05 09:07:03.004 yields the form name: year, month, day, hour,
        // minute, second and millisecond joined without padding.
        kx::FixedClock clock(ClockAt(2008, 1, 5, 9, 7, 3, 4));
        const TPaperChoice choice = ChoosePaper(printers, h, peTemplate, 600, 374, false);
        EXPECT_TRUE(choice.Supported);
        EXPECT_EQ(choice.Page.name(), "F_2008159734");
        EXPECT_EQ(choice.Page.size(QPageSize::Millimeter), QSizeF(159, 99));
    }
    {
        kx::FixedClock later(ClockAt(2009, 2, 3, 4, 5, 6, 7));
        // A size already added to this printer keeps its first name even though the clock has
        // moved on; the reversed 99 x 159 gets a new name from the later clock.
        EXPECT_EQ(printers.EnsurePaperForm(h, 159, 99), "F_2008159734");
        // The same sides the other way round are another paper.
        EXPECT_EQ(printers.EnsurePaperForm(h, 99, 159), "F_2009234567");
    }
    // Added forms are recorded per printer name; pdfm is not in this system at all and still
    // reports an empty list.
    ASSERT_EQ(printers.AddedPaperForms("pdf0").size(), 2u);
    EXPECT_TRUE(printers.AddedPaperForms("pdfm").empty()) << "forms are kept per printer";

    TPrinterHandle closed;
    QString name;
    // A default-constructed handle is not open, and asking it for a form throws PrinterError.
    EXPECT_THROW(printers.FindPaperForm(closed, 159, 99, name), kx::PrinterError);
}

TEST(PaperForms, PaperThePrinterCannotTake) {
    kx::PdfPrinter fixed = PdfPrinterNamed("fixed");
    fixed.sizes = {QPageSize(QPageSize::A4)};
    // With no custom sizes this printer can take only A4, so any template whose size is not A4's
    // is unsupported.
    fixed.customSizes = false;
    TKxPrinter printers = PdfPrinters({fixed});
    printers.GetPrinterList();
    TPrinterHandle h = printers.OpenPrinterByName("fixed");

    const struct {
        int extent, w, h;
        bool landscape;
        bool supported;
        QSize mm; // as the question names it
    } cases[] = {
        {peA4, 600, 374, false, true, {210, 297}},
        {peA3, 600, 374, false, false, {297, 420}},
        {peA3, 600, 374, true, false, {297, 420}},
        {peTemplate, 600, 374, false, false, {159, 99}},
        // Fed sideways the sheet asked for is 99 x 159; the clerk still knows the form as 159 x 99.
        {peTemplate, 600, 374, true, false, {159, 99}},
        {peTemplate, 794, 1123, false, true, {210, 297}},
        {peTemplate, 1123, 794, true, true, {297, 210}},
    };
    // A 1123 x 794 template fed landscape is A4 turned, so it is supported and gives 297 x 210.
    // The unsupported landscape 600 x 374 keeps the unswapped 159 x 99 that the warning names.
    for (const auto& c : cases) {
        const TPaperChoice choice = ChoosePaper(printers, h, c.extent, c.w, c.h, c.landscape);
        EXPECT_EQ(choice.Supported, c.supported)
            << c.extent << " " << c.w << "x" << c.h << " " << c.landscape;
        EXPECT_EQ(choice.Millimetres, c.mm) << c.extent << " " << c.w << "x" << c.h << " " << c.landscape;
        if (!c.supported) {
            EXPECT_EQ(choice.PrinterPaper.id(), QPageSize::A4) << "the printer's first size is its default";
        }
    }
    // A printer that names no paper of its own: A4.
    kx::PdfPrinter none = PdfPrinterNamed("none");
    none.sizes = {};
    none.customSizes = false;
    // The new printer can be opened only after ClearPrinterList, because the list is built once
    // and cached, as the PrinterList test shows.
    PdfSystem(printers).AddPrinter(none);
    printers.ClearPrinterList();
    const TPaperChoice choice =
        ChoosePaper(printers, printers.OpenPrinterByName("none"), peTemplate, 600, 374, false);
    EXPECT_FALSE(choice.Supported);
    EXPECT_EQ(choice.PrinterPaper.id(), QPageSize::A4);
    // The warning names the size in millimetres joined by ×, separates its lines with CRLF pairs
    // and ends by asking whether to continue.
    EXPECT_EQ(PaperWarningText(QSize(297, 420)),
              QStringLiteral("当前打印机不支持297×420毫米的纸张，打印结果的位置和大小可能不正确。\r\n\r\n"
                             "确实要继续打印吗？"));
}

TEST(PaperForms, FormNameFromClock) {
    const struct {
        double clock;
        const char* name;
    } cases[] = {
        {ClockAt(2008, 1, 5, 9, 7, 3, 4), "F_2008159734"},
        {ClockAt(2026, 12, 12, 0, 0, 0, 0), "F_202612120000"},
        {ClockAt(2026, 12, 12, 23, 59, 59, 999), "F_20261212235959999"},
        {ClockAt(2026, 12, 31, 23, 59, 59, 999) + 0.0006 / 86400.0,
         "F_2027110000"}, // rounds into the next day
    };
    // The last case adds 0.6 ms to 23:59:59.999 on the year's last day. The milliseconds round to
    // 1000 and carry into 2027-01-01 00:00:00.000, so every field after the year is a single
    // digit.
    for (const auto& c : cases)
        EXPECT_EQ(FormNameFromClock(c.clock), c.name);
}

// ---- The printer list

TEST(PrinterList, BuiltOnceInThePrinterSystemsOrder) {
    TKxPrinter printers =
        PdfPrinters({PdfPrinterNamed("zeta"), PdfPrinterNamed("alpha"), PdfPrinterNamed("mid")});
    const TPrinterList& first = printers.GetPrinterList();
    const TPrinterList& second = printers.GetPrinterList();
    // The second call returns the same cached object, and the system was enumerated only once.
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(PdfSystem(printers).EnumerationCount(), 1);
    // Names keep the system's own order and are not sorted.
    EXPECT_EQ(first.Names(), QStringList({"zeta", "alpha", "mid"}));
    for (int i = 0; i < first.Count(); ++i) {
        // Each device entry uses the printer name as its device and leaves driver and port empty.
        EXPECT_EQ(first.Device(i).Device, first.Name(i));
        EXPECT_TRUE(first.Device(i).Driver.isEmpty());
        EXPECT_TRUE(first.Device(i).Port.isEmpty());
    }
    EXPECT_EQ(first.IndexOf("alpha"), 1);
    // IndexOf is case-sensitive and returns -1 when nothing matches.
    EXPECT_EQ(first.IndexOf("Alpha"), -1);

    // Printers installed later are seen only after the list is cleared.
    PdfSystem(printers).AddPrinter(PdfPrinterNamed("late"));
    EXPECT_EQ(printers.GetPrinterList().Count(), 3);
    printers.ClearPrinterList();
    // ClearPrinterList drops the cache, so the next call enumerates again, picks up the late
    // printer and raises the enumeration count to 2.
    EXPECT_EQ(printers.GetPrinterList().Count(), 4);
    EXPECT_EQ(PdfSystem(printers).EnumerationCount(), 2);
}

TEST(PrinterList, OrientationCapsByDevice) {
    QTemporaryDir dir;
    TKxPrinter printers = PdfPrinters(TestPrinters(dir.path()));
    const TPrinterList& list = printers.GetPrinterList();
    // Index 0 is pdf0 with the default caps and index 2 is pdf270; an unknown device name gives
    // -1.
    EXPECT_EQ(printers.GetOrientationCaps(list.Device(0).Device, list.Device(0).Port), 90);
    EXPECT_EQ(printers.GetOrientationCaps(list.Device(2).Device, list.Device(2).Port), 270);
    EXPECT_EQ(printers.GetOrientationCaps("nope", ""), -1);
}

// ---- Failures

TEST(PrintFailures, NoPrinters) {
    TKxPrinter none = PdfPrinters({});
    EXPECT_TRUE(none.GetPrinterList().IsEmpty());

    // The CUPS_SERVER value is saved and restored afterwards, telling unset apart from empty, so
    // the process environment is left as it was.
    const QByteArray old = qgetenv("CUPS_SERVER");
    const bool had = qEnvironmentVariableIsSet("CUPS_SERVER");
    // With CUPS pointed at a socket path that does not exist, enumeration finds nothing and the
    // list is empty rather than throwing.
    qputenv("CUPS_SERVER", "/nonexistent.sock");
    TKxPrinter cups(std::make_unique<kx::CupsPrinterSystem>());
    EXPECT_TRUE(cups.GetPrinterList().IsEmpty());
    if (had)
        qputenv("CUPS_SERVER", old);
    else
        qunsetenv("CUPS_SERVER");
}

TEST(PrintFailures, UnknownOrRemovedPrinterIsAnInvalidName) {
    QTemporaryDir dir;
    TKxPrinter printers = PdfPrinters(TestPrinters(dir.path()));
    printers.GetPrinterList();
    PdfSystem(printers).AddPrinter(PdfPrinterNamed("unlisted")); // known to the system, not listed
    PdfSystem(printers).RemovePrinter("pdfm");                   // listed, then removed

    // A name can be bad in three ways: never known, known to the system but absent from the cached
    // list, or listed but since removed. Both entry points must throw the same PrinterError for
    // each.
    for (const QString name : {"nope", "unlisted", "pdfm"}) {
        for (int which = 0; which < 2; ++which) {
            try {
                if (which == 0)
                    printers.CreatePrinterDC(name);
                else
                    printers.OpenPrinterByName(name);
                ADD_FAILURE() << name.toStdString() << " was accepted";
            } catch (const kx::PrinterError& e) {
                EXPECT_STREQ(e.what(), "找不到这台打印机，可能已被删除（Invalid printer name）");
            }
        }
    }
    // No output file may have been created for any refused name.
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST(PrintFailures, DeletedDeviceContextPrintsNothing) {
    QTemporaryDir dir;
    TKxPrinter printers = PdfPrinters(TestPrinters(dir.path()));
    // Spooled output goes to the temporary directory, so the test can see whether anything was
    // left behind.
    printers.System().SetSpoolDir(dir.path());
    printers.GetPrinterList();
    TPrinterDC dc = printers.CreatePrinterDC("pdf0");
    ASSERT_TRUE(dc.IsValid());
    dc.Job().StartDoc("__JOB__");
    QPainter p;
    ASSERT_TRUE(p.begin(&dc.Printer()));
    p.drawText(QPointF(10, 10), "R1");
    ASSERT_TRUE(dc.Printer().newPage());
    p.drawText(QPointF(10, 10), "R2");
    ASSERT_TRUE(p.end());
    printers.DeletePrinterDC(dc); // the abort: never handed over
    EXPECT_FALSE(dc.IsValid());
    // Deleting the context without HandOver must discard both drawn pages; the joined entry list
    // names any leftover files in the failure message.
    EXPECT_TRUE(QDir(dir.path()).isEmpty()) << QDir(dir.path()).entryList().join(',').toStdString();

    TPrinterHandle h = printers.OpenPrinterByName("pdf0");
    // Opening a handle still works after the aborted job, and ClosePrinterHandle marks the handle
    // closed.
    EXPECT_TRUE(h.IsOpen());
    printers.ClosePrinterHandle(h);
    EXPECT_FALSE(h.IsOpen());
}

// ---- The whole road on PDF printers: margins, offsets, paper and printable area together

TEST(PrintToPdf, SlipValuesLandInTheirBoxes) {
    const QString outDir = kxtest::PrintOutputDir();
    // The job name passed to StartDoc must come back as the PDF's Title.
    const QString job = "__0123456789ABCDEF0123456789ABCDEF__";
    struct Value {
        QString text;
        QPoint box; // top-left of the slip's edit box, units
    };
    const std::vector<Value> values{
        {"ABC123", {10, 10}}, {"中文票据", {300, 200}}, {"2026-12-12", {100, 300}}};
    const struct {
        const char* file;
        const char* printer;
        int extent;
        bool landscape;
        const char* pageSize;
        QPointF at[3]; // pt
    } cases[] = {
        {"layer-a4-centre.pdf",
         "pdf0",
         peA4,
         false,
         "595 x 842 pts (A4)",
         {{108.75, 21.75}, {326.25, 164.25}, {176.25, 239.25}}},
        {"layer-a4-printable-margins.pdf",
         "pdfm",
         peA4,
         false,
         "595 x 842 pts (A4)",
         {{126.75, 57.75}, {344.25, 200.25}, {194.25, 275.25}}},
        {"layer-landscape-90.pdf",
         "pdf0",
         peA4,
         true,
         "842 x 595 pts (A4)",
         {{428.25, 179.25}, {645.75, 321.75}, {495.75, 396.75}}},
        {"layer-landscape-270.pdf",
         "pdf270",
         peA4,
         true,
         "842 x 595 pts (A4)",
         {{36, 179.25}, {253.5, 321.75}, {103.5, 396.75}}},
        {"layer-template-size.pdf",
         "pdf0",
         peTemplate,
         false,
         "451 x 281 pts",
         {{36, 21.75}, {253.5, 164.25}, {103.5, 239.25}}},
        {"layer-template-size-landscape.pdf",
         "pdf270",
         peTemplate,
         true,
         "451 x 281 pts",
         {{36, 21.75}, {253.5, 164.25}, {103.5, 239.25}}},
    };
    // For the centred A4 case the offset is (97 + 38, 0 + 19) = (135, 19), so the box at (10, 10)
    // lands at (145, 29) units, which at 0.75 pt per unit is (108.75, 21.75). Landscape caps 90
    // gives an offset of (1123 - 600 + 38, 210 + 19) = (561, 229), hence (428.25, 179.25).
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString out = outDir + "/" + c.file;
        QFile::remove(out);
        std::vector<kx::PdfPrinter> list = TestPrinters(outDir);
        // Every printer writes to this case's file, so whichever one the case names produces it.
        for (auto& p : list)
            p.outputPath = out;
        TKxPrinter printers = PdfPrinters(list);
        // The fixed clock makes the name of any form added for the template size the same on every
        // run.
        kx::FixedClock clock(ClockAt(2008, 1, 5, 9, 7, 3, 4));

        const TPrinterList& names = printers.GetPrinterList();
        const TPrinterDevice& device = names.Device(names.IndexOf(c.printer));
        const int caps = printers.GetOrientationCaps(device.Device, device.Port);
        TPrinterDC dc = printers.CreatePrinterDC(c.printer);
        TPrinterHandle handle = printers.OpenPrinterByName(c.printer);

        TPrintPlacement place;
        place.Extent = c.extent;
        place.Landscape = c.landscape;
        place.OrientationCaps = caps;
        place.PageWidth = 600;
        place.PageHeight = 374;
        place.EntryMode = pemCentre;
        // 10 mm and 5 mm become 38 and 19 units.
        place.Left0 = MarginTextToUnits("10").value();
        place.Top0 = MarginTextToUnits("5").value();
        const QPoint offset = PrintOffset(place);
        // The 600 x 374 template becomes a 159 x 99 mm page, which the PDF reports as 451 x 281
        // pt; fed landscape on pdf270 the page comes out the same.
        const TPaperChoice paper = ChoosePaper(printers, handle, c.extent, 600, 374, c.landscape);
        ASSERT_TRUE(paper.Supported);

        // The landscape orientation set here is what turns the A4 page to 842 x 595 pt in the PDF.
        dc.Job().SetPage(paper.Page, c.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
        dc.Job().StartDoc(job);
        QPainter p;
        ASSERT_TRUE(p.begin(&dc.Printer()));
        // Scaling by logical DPI over 96 lets drawing use the template's 96-per-inch units, each
        // of which becomes 0.75 pt in the PDF.
        p.scale(dc.Printer().logicalDpiX() / 96.0, dc.Printer().logicalDpiY() / 96.0);
        // A font that can draw the Chinese value is named so that the word list read back contains
        // that value.
        QFont font("AR PL UMing CN");
        font.setPixelSize(13);
        p.setFont(font);
        for (const Value& v : values)
            p.drawText(QRectF(v.box + offset, QSizeF(150, 30)), Qt::AlignLeft | Qt::AlignTop, v.text);
        ASSERT_TRUE(p.end());
        // QPrinter enters the Error state when output fails, so this is checked before the job is
        // handed over.
        ASSERT_NE(dc.Printer().printerState(), QPrinter::Error);
        // HandOver delivers the job, and only then are the context and handle released, the
        // reverse of the abort test.
        dc.Job().HandOver();
        printers.DeletePrinterDC(dc);
        printers.ClosePrinterHandle(handle);

        // PdfInfo and PdfWords read the written file back; word positions are compared within 1
        // pt.
        const auto info = kxtest::PdfInfo(out);
        EXPECT_EQ(info.value("Pages"), "1");
        EXPECT_EQ(info.value("Page size"), c.pageSize);
        EXPECT_EQ(info.value("Title"), job);
        const auto words = kxtest::PdfWords(out);
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(words.contains(values[i].text)) << values[i].text.toStdString();
            EXPECT_NEAR(words[values[i].text].x(), c.at[i].x(), 1.0) << values[i].text.toStdString();
            EXPECT_NEAR(words[values[i].text].y(), c.at[i].y(), 1.0) << values[i].text.toStdString();
        }
    }
}
