// Cell drawing on an image (screen) and into a PDF (paper).
#include "../PdfProbe.h"
#include "GridScenes.h"
#include "GridTestUtil.h"
#include "KXInvalidArg.h"

#include "kx/Painter.h"

#include <QBuffer>
#include <QFontInfo>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

using gridtest::Cp936;

// Pure colours compared with pixel(). The images are RGB32 and the PDF pages are rasterised
// without antialiasing, so drawn fills match these values exactly.
const QRgb kWhite = qRgb(255, 255, 255);
// Grid-line grey. The screen tests expect it on the last column and row of a cell; ShowcaseOnPaper
// requires that it appears nowhere on the printed page.
const QRgb kGrey = qRgb(192, 192, 192);
const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kBlue = qRgb(0, 0, 255);
// Passed to SetFgColor, which takes colours in blue-green-red order; this is the blue that Ink()
// detects in rendered text.
constexpr std::uint32_t kBlueBgr = 0x00FF0000;

// Paints onto a white w x h RGB32 image. The painter is ended before returning, so the caller gets
// a finished image with no painter still attached.
QImage Draw(int w, int h, const std::function<void(QPainter&)>& draw) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    draw(p);
    p.end();
    return image;
}

// A sheet whose focus cell lies away from the cells drawn (the focus mark inverts).
std::unique_ptr<CKXGridSheet> Sheet(int cols, int rows, int width = 80, int height = 19) {
    // One extra column and row, with the focus put on that extra cell. For example, Sheet(1, 1) is
    // a 2 x 2 sheet focused on (1, 1), so drawing cell (0, 0) shows no focus mark.
    auto s = std::make_unique<CKXGridSheet>("S", cols + 1, rows + 1, width, height, 0);
    s->SetSelection(cols, rows, cols, rows, cols, rows);
    return s;
}

// Pixels of text drawn in blue (antialiased: a blue tint).
bool Ink(QRgb c) {
    // Antialiased blue text blends towards white, so the test is blue exceeding red by more than
    // 40 rather than exact blue; white and grey never qualify.
    return qBlue(c) > qRed(c) + 40;
}

// The union of all ink pixels, or an empty QRect when there is none; TextPlacement asserts against
// that empty case.
QRect InkBox(const QImage& image) {
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (Ink(image.pixel(x, y)))
                box |= QRect(x, y, 1, 1);
    return box;
}

// In an 80 x 19 cell the grid lines take the last pixel column (x 79) and row (y 18): grey with
// grid on, white with it off, and never outside the cell.
TEST(GridDraw, GridLinesBordersAndFocusMark) {
    auto s = Sheet(1, 1);
    for (const bool grid : {true, false}) {
        const QImage image =
            Draw(100, 40, [&](QPainter& p) { s->DrawCell(p, 0, 0, 0, 0, 80, 19, 1.0, grid); });
        for (const int y : {0, 9, 17})
            EXPECT_EQ(image.pixel(79, y), grid ? kGrey : kWhite) << grid << " y " << y;
        for (const int x : {0, 40, 78})
            EXPECT_EQ(image.pixel(x, 18), grid ? kGrey : kWhite) << grid << " x " << x;
        EXPECT_EQ(image.pixel(79, 18), grid ? kGrey : kWhite);
        EXPECT_EQ(image.pixel(80, 5), kWhite); // nothing outside the cell
        EXPECT_EQ(image.pixel(5, 19), kWhite);
    }
    // With right and bottom borders set, the same pixels turn black even though grid lines are on,
    // so the border is drawn over the grey.
    s->SetBorderRight(0, 0, 0, 0, 1);
    s->SetBorderBottom(0, 0, 0, 0, 1);
    QImage image = Draw(100, 40, [&](QPainter& p) { s->DrawCell(p, 0, 0, 0, 0, 80, 19, 1.0, true); });
    EXPECT_EQ(image.pixel(79, 5), kBlack);
    EXPECT_EQ(image.pixel(40, 18), kBlack);

    // The focus mark (2, 2)-(W - 2, H - 2) filled without outline: x 2..76, y 2..15.
    s->SetSelection(0, 0, 0, 0, 0, 0);
    image = Draw(100, 40, [&](QPainter& p) { s->DrawCell(p, 0, 0, 0, 0, 80, 19, 1.0, false); });
    EXPECT_EQ(image.pixel(2, 2), kBlack);
    EXPECT_EQ(image.pixel(76, 15), kBlack);
    // Columns 0, 1, 77 and 78 and rows 1 and 16 stay white, which bounds the filled mark on every
    // side.
    for (const int x : {0, 1, 77, 78})
        EXPECT_EQ(image.pixel(x, 8), kWhite) << x;
    EXPECT_EQ(image.pixel(40, 16), kWhite);
    EXPECT_EQ(image.pixel(40, 1), kWhite);
}

// Align values 0..8 encode the horizontal choice as align % 3 and the vertical as align / 3; 9
// stretches. In a 100 x 50 cell a 10 x 10 picture at align 5 lands at (2 * 45, 1 * 20) = (90, 20).
// Stretched, it becomes 50 x 50, centred at x 25.
TEST(GridDraw, PicturePlacements) {
    auto s = Sheet(1, 1, 100, 50);
    gridtest::AddPicture(*s, "red", gridtest::SolidPng(10, 10, QColor(255, 0, 0)));
    for (int align = 0; align <= 9; ++align) {
        const bool stretch = align == 9;
        s->SetCellPic(0, 0, "red", stretch, std::int16_t(align % 3), std::int16_t(align / 3));
        const QImage image =
            Draw(120, 60, [&](QPainter& p) { s->DrawCell(p, 0, 0, 0, 0, 100, 50, 1.0, false); });
        // Only exact kRed pixels count, so any scaling blur at the edges makes the box differ from
        // want.
        QRect red;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 120; ++x)
                if (image.pixel(x, y) == kRed)
                    red |= QRect(x, y, 1, 1);
        const QRect want =
            stretch ? QRect(25, 0, 50, 50) : QRect(QPoint((align % 3) * 45, (align / 3) * 20), QSize(10, 10));
        EXPECT_EQ(red, want) << align;
    }
}

TEST(GridDraw, PicturesAreCutAtTheCell) {
    // Centring divides toward zero: 100 - 151 = -51 gives -25.
    auto s = Sheet(3, 1, 100, 50);
    // A 151-pixel-wide picture whose columns 0..25 are red. Centred in the cell at x 100, its
    // offset is -25, so it starts at 75: only red column 25 is visible, at x 100, and column 26
    // (blue) is at x 101.
    QImage wide(151, 10, QImage::Format_RGB32);
    wide.fill(QColor(0, 0, 255));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x <= 25; ++x)
            wide.setPixel(x, y, kRed);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        wide.save(&buffer, "PNG");
    }
    gridtest::AddPicture(*s, "wide", png);
    s->SetCellPic(1, 0, "wide", false, 1, 0);
    QImage image = Draw(300, 60, [&](QPainter& p) { s->DrawCell(p, 1, 0, 100, 0, 100, 50, 1.0, false); });
    EXPECT_EQ(image.pixel(100, 5), kRed);
    EXPECT_EQ(image.pixel(101, 5), kBlue);
    EXPECT_EQ(image.pixel(199, 5), kBlue);
    // The pixels just outside the cell stay white, so the overhang on both sides is clipped.
    EXPECT_EQ(image.pixel(99, 5), kWhite);
    EXPECT_EQ(image.pixel(200, 5), kWhite);

    // Larger than its cell at the top-left: cut at the cell, the neighbours untouched.
    gridtest::AddPicture(*s, "big", gridtest::SolidPng(150, 80, QColor(255, 0, 0)));
    s->SetCellPic(1, 0, "big", false, 0, 0);
    image = Draw(300, 100, [&](QPainter& p) {
        std::int32_t x = 0, y = 0;
        // Draws cells 0..2 of row 0; cell 1 spans x 100..199 and y 0..49. The 150 x 80 picture
        // must be cut to exactly that area.
        s->DrawRow(p, 0, 0, 2, x, y, 1.0, false);
    });
    EXPECT_EQ(image.pixel(100, 0), kRed);
    EXPECT_EQ(image.pixel(199, 49), kRed);
    EXPECT_EQ(image.pixel(200, 10), kWhite);
    EXPECT_EQ(image.pixel(150, 50), kWhite);
    EXPECT_EQ(image.pixel(99, 10), kWhite);
}

// Bytes we keep but cannot show (a placeable metafile): a grey frame and nothing else.
TEST(GridDraw, UndecodablePictureShowsAFrame) {
    auto s = Sheet(1, 1, 100, 50);
    // 22 bytes, which the picture store keeps but cannot decode.
    QByteArray wmf(22, '\0');
    const unsigned char header[] = {0xD7, 0xCD, 0xC6, 0x9A, 0,    0,    0,    0,
                                    0,    0,    0xE8, 0x03, 0xE8, 0x03, 0xE8, 0x03};
    for (std::size_t i = 0; i < sizeof header; ++i)
        wmf[qsizetype(i)] = char(header[i]);
    gridtest::AddPicture(*s, "wmf", wmf);
    s->SetCellPic(0, 0, "wmf", false, 0, 0);
    const QImage image = Draw(120, 60, [&](QPainter& p) { s->DrawCell(p, 0, 0, 0, 0, 100, 50, 1.0, false); });
    // A one-pixel outline inset two pixels from the left and top and two from the right and bottom
    // (100 - 3 = 97, 50 - 3 = 47). The loop checks every pixel, interior included; ASSERT stops at
    // the first mismatch.
    const QRect frame(QPoint(2, 2), QPoint(97, 47));
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 120; ++x) {
            const bool onFrame = frame.contains(x, y) && (x == 2 || x == 97 || y == 2 || y == 47);
            ASSERT_EQ(image.pixel(x, y), onFrame ? qRgb(128, 128, 128) : kWhite) << x << "," << y;
        }
    }
}

TEST(GridDraw, TextPlacement) {
    auto s = Sheet(1, 1, 80, 40);
    // Blue text so that InkBox finds the glyphs.
    s->SetFgColor(0, 0, 0, 0, kBlueBgr);
    s->SetCellText(0, 0, Cp936("宋体"));
    // Bands of 12 pixels in a 40-high cell for top, centre and bottom alignment; ink must start at
    // or below the first value and end above the second.
    const int bands[][2] = {{1, 13}, {13, 25}, {26, 38}};
    for (int align = 0; align < 3; ++align) {
        s->SetVertAlign(0, 0, 0, 0, align);
        const QRect ink =
            InkBox(Draw(100, 60, [&](QPainter& p) { s->DrawCell(p, 0, 0, 0, 0, 80, 40, 1.0, false); }));
        ASSERT_FALSE(ink.isEmpty()) << align;
        EXPECT_GE(ink.top(), bands[align][0]) << align;
        EXPECT_LT(ink.bottom(), bands[align][1]) << align;
    }
    // Horizontally: left from x 1, centred, right up to W - 2.
    s->SetVertAlign(0, 0, 0, 0, 0);
    s->SetCellText(0, 0, "11");
    // Assuming "11" is at most 12 pixels wide, the centred start is 1 + 65 / 2 = 33 and the
    // right-aligned start is 78 - 12 = 66.
    const int left[] = {1, 1 + (77 - 12) / 2, 78 - 12};
    for (int align = 0; align < 3; ++align) {
        s->SetHorzAlign(0, 0, 0, 0, align);
        const QRect ink =
            InkBox(Draw(100, 60, [&](QPainter& p) { s->DrawCell(p, 0, 0, 0, 0, 80, 40, 1.0, false); }));
        EXPECT_GE(ink.left(), left[align]) << align;
        EXPECT_LE(ink.right(), left[align] + 12) << align;
    }

    // Lines break at CR LF, CR and LF; a line shows only when it fits whole (the first always).
    s->SetHorzAlign(0, 0, 0, 0, 0);
    s->SetRowHeight(0, 19);
    s->SetCellText(0, 0, "a\r\nb\r\nc");
    // In a 19-high cell only the first line fits, so no ink reaches y 13.
    QRect ink = InkBox(Draw(100, 60, [&](QPainter& p) { s->DrawCell(p, 0, 0, 0, 0, 80, 19, 1.0, false); }));
    EXPECT_LT(ink.bottom(), 13);
    s->SetRowHeight(0, 40);
    for (const char* text : {"a\rb\nc", "a\r\nb\r\nc", "a\n\rb\nc"}) {
        s->SetCellText(0, 0, text);
        ink = InkBox(Draw(100, 60, [&](QPainter& p) { s->DrawCell(p, 0, 0, 0, 0, 80, 40, 1.0, false); }));
        // Each form of break must put ink on the third line but none past the cell's last row, y
        // 37.
        EXPECT_GE(ink.bottom(), 25) << text; // three lines of 12 fit into 37
        EXPECT_LT(ink.bottom(), 38) << text;
    }
    s->SetCellText(0, 0, "a\nb\nc\nd");
    ink = InkBox(Draw(100, 60, [&](QPainter& p) { s->DrawCell(p, 0, 0, 0, 0, 80, 40, 1.0, false); }));
    EXPECT_LT(ink.bottom(), 38); // the fourth would end at 49
    // A final break makes a last, empty line: bottom alignment lifts the text by one line.
    s->SetVertAlign(0, 0, 0, 0, 2);
    s->SetCellText(0, 0, "a\n");
    ink = InkBox(Draw(100, 60, [&](QPainter& p) { s->DrawCell(p, 0, 0, 0, 0, 80, 40, 1.0, false); }));
    // "a\n" with bottom alignment is two lines, the last empty, so "a" sits in the middle band
    // (14..25) rather than the bottom one.
    EXPECT_LT(ink.bottom(), 26);
    EXPECT_GE(ink.top(), 14);
}

// A 2 x 2 merge of 80 x 19 cells covers 160 x 38, the same area as the single cell. Drawing the
// merge row by row must give an image identical, pixel for pixel, to drawing the single cell once.
TEST(GridDraw, MergeDrawnCellByCellIsOneDraw) {
    auto merged = Sheet(2, 2);
    merged->MergeCells(0, 0, 1, 1);
    auto single = Sheet(1, 1, 160, 38);
    for (CKXGridSheet* s : {merged.get(), single.get()}) {
        s->SetCellText(0, 0, Cp936("合并单元格"));
        s->SetHorzAlign(0, 0, 0, 0, 1);
        s->SetVertAlign(0, 0, 0, 0, 1);
        s->SetFgColor(0, 0, 0, 0, kBlueBgr);
        s->SetSelection(2, 2, 2, 2, 2, 2);
    }
    const auto byRows = [&] {
        return Draw(200, 60, [&](QPainter& p) {
            std::int32_t y = 0;
            for (int row = 0; row < 2; ++row) {
                std::int32_t x = 0;
                // x is reset for each row while y carries over, so DrawRow advances x by the cell
                // widths (2 * 80) and y by each row height (2 * 19).
                merged->DrawRow(p, row, 0, 1, x, y, 1.0, true);
                EXPECT_EQ(x, 160);
            }
            EXPECT_EQ(y, 38);
        });
    };
    const auto once = [&] {
        return Draw(200, 60, [&](QPainter& p) { single->DrawCell(p, 0, 0, 0, 0, 160, 38, 1.0, true); });
    };
    const QImage text = once();
    const QRect ink = InkBox(text);
    EXPECT_NEAR(ink.center().x(), 80, 2); // centred over the whole merge
    EXPECT_NEAR(ink.center().y(), 19, 2);
    EXPECT_EQ(byRows(), text);
    // With the focus on it, the mark spans the merge too.
    merged->SetSelection(0, 0, 1, 1, 0, 0);
    single->SetSelection(0, 0, 0, 0, 0, 0);
    EXPECT_EQ(byRows(), once());
}

// "&" is a character like any other (no mnemonic underline, "&&" stays two).
TEST(GridDraw, AmpersandIsDrawnAsItself) {
    auto s = Sheet(1, 1, 200, 19);
    s->SetFgColor(0, 0, 0, 0, kBlueBgr);
    const auto width = [&](const char* text) {
        s->SetCellText(0, 0, text);
        return InkBox(Draw(220, 30, [&](QPainter& p) { s->DrawCell(p, 0, 0, 0, 0, 200, 19, 1.0, false); }))
            .width();
    };
    // Ink widths only grow when "&" is painted as a glyph; "&&" must be wider than "&".
    EXPECT_GT(width("R&D"), width("RD"));
    EXPECT_GT(width("A&&B"), width("A&B"));
}

TEST(GridDraw, CellFonts) {
    CKXGeneralStyle style;
    style.Init();
    const struct {
        std::int16_t size;
        double zoom;
        int pixels;
    } cases[] = {{9, 1, 12}, {10, 1, 13}, {11, 1, 15}, {12, 1, 16},
                 {5, 1, 7},  {7, 1, 9},   {0, 1, 12},  {9, 1.5, 19}};
    for (const auto& c : cases) {
        style.FontSize = c.size;
        EXPECT_EQ(CKXGridSheet::CellFont(style, c.zoom).pixelSize(), c.pixels) << c.size << " " << c.zoom;
    }
    style.FontSize = 9;
    style.Bold = style.Italic = style.Underline = style.StrikeOut = true;
    const QFont font = CKXGridSheet::CellFont(style, 1.0);
    EXPECT_EQ(font.weight(), QFont::Bold);
    EXPECT_TRUE(font.italic() && font.underline() && font.strikeOut());
    // QFontInfo reports the family actually matched, so this check depends on the fonts installed
    // where the test runs.
    EXPECT_EQ(QFontInfo(font).family(), "AR PL UMing CN");

    // 31 bytes at most, never half a character: 16 two-byte characters keep 15.
    style.FontName = Cp936("宋体宋体宋体宋体宋体宋体宋体宋体");
    EXPECT_EQ(CKXGridSheet::CellFont(style, 1.0).family(),
              QString::fromUtf8("宋体宋体宋体宋体宋体宋体宋体宋"));
    // The one-byte "A" plus 15 two-byte characters makes 1 + 30 = 31 bytes, exactly the limit.
    style.FontName = "A" + Cp936("宋体宋体宋体宋体宋体宋体宋体宋体");
    EXPECT_EQ(CKXGridSheet::CellFont(style, 1.0).family(),
              QString::fromUtf8("A宋体宋体宋体宋体宋体宋体宋体宋"));
    style.FontName.clear();
    // An empty font name falls back to this family.
    EXPECT_EQ(CKXGridSheet::CellFont(style, 1.0).family(), QString::fromUtf8("宋体"));
}

TEST(GridDraw, BadIndexesThrowBeforeDrawing) {
    auto s = Sheet(2, 2);
    QImage image(200, 60, QImage::Format_RGB32);
    image.fill(Qt::white);
    const QImage before = image;
    QPainter p(&image);
    std::int32_t x = 0, y = 0;
    // Sheet(2, 2) has indexes 0..2, so 3 and -1 are out of range. The unchanged image and the
    // unchanged x and y show that the check happens before any painting or advancing.
    EXPECT_THROW(s->DrawRow(p, 0, 0, 3, x, y, 1.0, true), KXInvalidArg);
    EXPECT_THROW(s->DrawRow(p, 3, 0, 1, x, y, 1.0, true), KXInvalidArg);
    EXPECT_THROW(s->DrawRowPrint(p, 0, -1, 1, x, y, 1.0), KXInvalidArg);
    EXPECT_THROW(s->DrawCell(p, 3, 0, 0, 0, 80, 19, 1.0, true), KXInvalidArg);
    EXPECT_THROW(s->DrawCellPrint(p, 0, -1, 0, 0, 80, 19, 1.0), KXInvalidArg);
    p.end();
    EXPECT_EQ(image, before);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
}

// Sizes a file may hold: nothing overflows, the visible part still draws.
TEST(GridDraw, HugeSizesDrawWhatShows) {
    auto s = Sheet(3, 2);
    s->SetColWidth(1, 2147483647);
    s->SetRowHeight(0, 2147483647);
    s->MergeCells(0, 0, 2, 1);
    s->SetSelection(3, 2, 3, 2, 3, 2);
    s->SetCellText(0, 0, Cp936("很长的合并"));
    s->SetHorzAlign(0, 0, 0, 0, 2);
    gridtest::AddPicture(*s, "red", gridtest::SolidPng(10, 10, QColor(255, 0, 0)));
    s->SetCellPic(0, 0, "red", true, 0, 0);
    const QImage image = Draw(200, 60, [&](QPainter& p) {
        std::int32_t x = 0, y = 0;
        s->DrawRow(p, 0, 0, 2, x, y, 1.0, true);
        // Widths of 80 + 2147483647 + 80 exceed int32, yet x ends at INT32_MAX, so the advance is
        // held at the limit instead of wrapping.
        EXPECT_EQ(x, 2147483647);
        x = 0;
        s->DrawRow(p, 1, 0, 2, x, y, 3.0, true);
        std::int32_t px = -2147483647, py = 2147483600;
        // A start near INT32_MIN and a zoom of 1e300 exercise the print path's arithmetic with
        // extreme values.
        s->DrawRowPrint(p, 1, 0, 2, px, py, 1e300);
    });
    EXPECT_EQ(image.pixel(5, 5), kWhite);
}

QImage Rasterise(const QString& pdf, const QString& stem) {
    // 96 dpi with antialiasing off, so the page maps to pixels with the same numbers as the screen
    // tests and colours stay exact. pdftoppm names page 1 of the output stem-1.ppm.
    kxtest::RunTool("pdftoppm", {"-r", "96", "-aa", "no", "-aaVector", "no", pdf, stem});
    return QImage(stem + "-1.ppm").convertToFormat(QImage::Format_RGB32);
}

QString PrintShowcase(const QString& dir, double zoom, CKXGridSheet& sheet) {
    // QString::arg(double) formats 1.0 as "1", so the two zooms write show1.pdf and show2.pdf.
    const QString path = dir + QString("/show%1.pdf").arg(zoom);
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter p(&writer);
    p.setTransform(kx::LogicalMapping(writer, 1.0));
    // Rows start 48 units in from the page's top-left. x is reset for each row, while DrawRowPrint
    // moves y down by each row's height.
    std::int32_t y = 48;
    for (int row = 0; row < sheet.RowCount(); ++row) {
        std::int32_t x = 48;
        sheet.DrawRowPrint(p, row, 0, sheet.ColCount() - 1, x, y, zoom);
    }
    p.end();
    return path;
}

TEST(GridPrintDraw, ShowcaseOnPaper) {
    QTemporaryDir dir;
    auto sheet = gridtest::MakeShowcase();
    const QString pdf = PrintShowcase(dir.path(), 1.0, *sheet);
    QString text = kxtest::RunTool("pdftotext", {pdf, "-"});
    // Spaces, newlines and form feeds are removed, so text that pdftotext splits across lines
    // still matches.
    text.remove(QRegularExpression("[ \\n\\f]"));
    for (const char* want :
         {"(￥1,234,567.89)", "12.5%", "二○○七年十月二十日", "R&D", "1,234", "第一行", "第二行", "序号"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(want))) << want << " in " << text.toStdString();

    const QImage page = Rasterise(pdf, dir.path() + "/z1");
    ASSERT_FALSE(page.isNull());
    bool grey = false;
    // Scans the whole page and stops at the first grid-grey pixel.
    for (int y = 0; y < page.height() && !grey; ++y)
        for (int x = 0; x < page.width() && !grey; ++x)
            grey = page.pixel(x, y) == kGrey;
    EXPECT_FALSE(grey) << "grid lines on paper";
    const auto bluish = [](QRgb c) { return qBlue(c) > 200 && qRed(c) < 50 && qGreen(c) < 50; };
    const auto dark = [](QRgb c) { return qRed(c) < 96 && qGreen(c) < 96 && qBlue(c) < 96; };
    // The merge (1,2)-(2,4) has borders on its outer edges only: right edge at 48 + 250.
    EXPECT_TRUE(dark(page.pixel(297, 120)) || dark(page.pixel(298, 120)));
    EXPECT_TRUE(dark(page.pixel(137, 90)) || dark(page.pixel(138, 90)));    // top edge at 48 + 43
    // These columns are the merge's inner cell edges, which must print with no border.
    EXPECT_FALSE(dark(page.pixel(217, 100)) || dark(page.pixel(218, 100))); // inner column edge
    EXPECT_FALSE(dark(page.pixel(150, 109)) || dark(page.pixel(150, 110))); // inner row edge
    // The centred picture at its natural size: 32 x 24 blue.
    int blue = 0;
    for (int x = 300; x < 520; ++x)
        blue += bluish(page.pixel(x, 48 + 43 + 28));
    EXPECT_NEAR(blue, 32, 1);

    const QImage twice = Rasterise(PrintShowcase(dir.path(), 2.0, *sheet), dir.path() + "/z2");
    // At zoom 2 the merge's right edge moves to 48 + 2 * 250 = 548.
    EXPECT_TRUE(dark(twice.pixel(547, 190)) || dark(twice.pixel(548, 190)));
    blue = 0;
    for (int x = 550; x < 1000 && x < twice.width(); ++x)
        blue += bluish(twice.pixel(x, 48 + 86 + 56));
    EXPECT_NEAR(blue, 64, 1); // twice its natural size
}

} // namespace
