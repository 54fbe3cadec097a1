// Painting recorded on the recording device and drawn on images, with the real fonts.
#include "../PdfProbe.h"
#include "RecordingDevice.h"
#include "untKXItem.h"
#include "untKXItemPaint.h"
#include "untKxTemplate.h"
#include "untKxWndHelper.h"

#include "kx/Painter.h"
#include "kx/QtBytes.h"

#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

// Same CP936 conversion as in the layout tests; the item fields hold CP936 bytes.
QByteArray G(const char* utf8) {
    return *kx::ToCp936(QString::fromUtf8(utf8));
}

// Paints one item on a recording device and returns the log, one line per drawing call.
std::vector<std::string> Record(TKxItem& item, TKxPaintMode mode, int x = 0, int y = 0) {
    RecordingDevice dev;
    {
        // The painter lives in its own scope so painting has ended before the log is read.
        QPainter p(&dev);
        item.Paint(p, mode, x, y);
    }
    return dev.Log();
}

// True when any log line contains the substring.
bool Has(const std::vector<std::string>& log, const std::string& part) {
    return std::any_of(log.begin(), log.end(),
                       [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

bool HasBlackLine(const std::vector<std::string>& log) {
    return std::any_of(log.begin(), log.end(), [](const std::string& l) {
        // rfind at position 0 tests that the line starts with "line", so black fills or text do
        // not count.
        return l.rfind("line", 0) == 0 && l.find("#000000") != l.npos;
    });
}

// Gives each kind a fixed box at 40,40, marks it selected so the selection look can appear, and
// sets a value where the kind has one so its content paints.
std::unique_ptr<TKxItem> Sample(TKxItemKind kind) {
    auto item = CreateItem(kind);
    item->SetBounds({40, 40}, 200, 60);
    item->Selected = 1;
    switch (kind) {
    case ikEdit:
        static_cast<TKxEdit&>(*item).Value = "12.50";
        break;
    case ikComboBox:
        static_cast<TKxComboBox&>(*item).Value = "abc";
        break;
    case ikCurrency:
        static_cast<TKxCurrency&>(*item).Value = "12.50";
        break;
    case ikUpperCurrency:
        static_cast<TKxUpperCurrency&>(*item).Value = "12.50";
        break;
    case ikPassword:
        static_cast<TKxPassword&>(*item).Value = "123456";
        break;
    case ikPostalCode:
        static_cast<TKxPostalCode&>(*item).Value = "100080";
        break;
    case ikLabel:
        static_cast<TKxLabel&>(*item).Caption = G("标签");
        break;
    default:
        break;
    }
    return item;
}

} // namespace

TEST(PaintModes, EveryKindFollowsTheModeMatrix) {
    struct Row {
        TKxItemKind kind;
        std::set<int> grey, face, blackLines;
    };
    // The sets list the modes, 0 to 3, in which each look must appear.
    const std::set<int> all = {0, 1, 2, 3}, aids = {0, 1, 2}, none;
    // Per kind: grey (#808080), a button-face fill (#f0f0f0) and black lines. Lines, rectangles
    // and labels draw black in every mode; edits draw grey only in modes 0 and 2.
    const Row rows[] = {
        {ikLine, none, none, all},        {ikRect, none, none, all},           {ikLabel, none, none, all},
        {ikEdit, {0, 2}, none, none},     {ikComboBox, aids, {0, 1}, none},    {ikDate, aids, {0, 2}, none},
        {ikCurrency, none, none, aids},   {ikUpperCurrency, aids, aids, none}, {ikPassword, none, none, aids},
        {ikPostalCode, none, none, aids}, {ikCheck, aids, none, all},
    };
    for (const Row& row : rows) {
        auto item = Sample(row.kind);
        for (int mode = 0; mode < 4; ++mode) {
            const auto log = Record(*item, static_cast<TKxPaintMode>(mode));
            const std::string at = std::to_string(row.kind) + " mode " + std::to_string(mode);
            // Each look is checked both ways: present in the listed modes and absent in the
            // others.
            EXPECT_EQ(Has(log, "#808080"), row.grey.count(mode) > 0) << at;
            EXPECT_EQ(Has(log, "fill") && Has(log, "#f0f0f0"), row.face.count(mode) > 0) << at;
            EXPECT_EQ(HasBlackLine(log), row.blackLines.count(mode) > 0) << at;
            // The selection look only on the design canvas.
            EXPECT_EQ(Has(log, "notxor"), mode == 0) << at;
            // The line kind is left out of the pattern check.
            if (row.kind != ikLine) {
                EXPECT_EQ(Has(log, "pattern"), mode == 0) << at;
            }
        }
        // With PrintSelf cleared, print mode draws nothing while fill-in mode still draws.
        item->PrintSelf = 0;
        EXPECT_TRUE(Record(*item, pmPrint).empty()) << row.kind;
        EXPECT_FALSE(Record(*item, pmFillIn).empty()) << row.kind;
    }
}

TEST(PaintModes, OffsetsShiftOnlyModesOneAndThree) {
    TKXRect r;
    r.SetBounds({10, 20}, 30, 40);
    // Opaque, so the first log entry is the white background fill, whose position shows the
    // offset.
    r.Transparent = 0;
    for (int mode = 0; mode < 4; ++mode) {
        const auto log = Record(r, static_cast<TKxPaintMode>(mode), 96, 48);
        ASSERT_FALSE(log.empty());
        // Only modes 1 and 3 add the 96,48 offset; modes 0 and 2 draw at the item's own 10,20.
        const bool shifted = mode == 1 || mode == 3;
        EXPECT_EQ(log.front(),
                  shifted ? "fill 106.00 68.00 30.00 40.00 #ffffff" : "fill 10.00 20.00 30.00 40.00 #ffffff")
            << mode;
    }
}

TEST(AutoFitDrawing, SizesEllipsisAndEmptyBoxes) {
    // Draws the text into the box at the given size in plain 宋体 and returns what reached the
    // device as text.
    const auto draw = [](const kx::LRect& rect, double size, const QByteArray& text) {
        RecordingDevice dev;
        {
            QPainter p(&dev);
            DrawAutoFitText(p, rect, 0, size, false, false, G("宋体"), text, 0);
        }
        return RecordedTexts(dev.Log());
    };
    // At size −10 the text fits a 200 × 50 box and is drawn at 13 pixels.
    auto t = draw({0, 0, 200, 50}, -10.0, "AB");
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].pixelSize, 13);
    // A box of zero width or zero height draws nothing.
    EXPECT_TRUE(draw({0, 0, 0, 50}, -10.0, "AB").empty());
    EXPECT_TRUE(draw({0, 0, 50, 0}, -10.0, "AB").empty());
    // In a 3 × 1 box the size falls to the 1-pixel floor and the text is cut with an ellipsis.
    t = draw({0, 0, 3, 1}, -10.0, "ABCDEFGHIJ");
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].pixelSize, 1);
    EXPECT_TRUE(t[0].text.contains(QChar(0x2026)));
    // A size whose trial heights all round to 0 never counts as fitting.
    t = draw({0, 0, 200, 50}, 0.0, "AB");
    ASSERT_EQ(t.size(), 1u);
    // The result is the same 1-pixel floor.
    EXPECT_EQ(t[0].pixelSize, 1);
}

TEST(BarcodeAndPicture, ErrorAndNoticeTexts) {
    TKxBarcode b;
    b.SetBounds({0, 0}, 200, 50);
    b.Data = "12AB";
    // The notices' font, 宋体 at height −12; its ascent sets the expected baseline.
    const QFont song = kx::MakeFont({G("宋体"), -12, 100, false});
    const double ascent = QFontMetricsF(song).ascent();
    // Invalid data at width 1, and valid EAN-13 digits at width 0 or NaN, all draw the same
    // six-character notice instead of bars.
    for (const double mw : {1.0, 0.0, std::numeric_limits<double>::quiet_NaN()}) {
        b.ModuleWidth = kx::Ext80::fromDouble(mw);
        if (mw != 1.0)
            b.Data = "9787302101994";
        const auto t = RecordedTexts(Record(b, pmPrint));
        ASSERT_EQ(t.size(), 6u) << mw;
        EXPECT_EQ(t[0].text, QString::fromUtf8("条"));
        // Six 12-pixel characters span 72, so centring in 200 starts at 64 and the last at 64 + 5
        // × 12 = 124; the baseline is (50 − 12) / 2 = 19 plus the ascent.
        EXPECT_DOUBLE_EQ(t[0].x, 64);
        EXPECT_NEAR(t[0].y, 19 + ascent, 0.01);
        EXPECT_DOUBLE_EQ(t[5].x, 124);
        EXPECT_EQ(t[0].pixelSize, 12);
    }
    b.ModuleWidth = kx::Ext80::fromDouble(1.0);
    // Valid digits at width 1 draw bars, so either more text than the notice reaches the device or
    // the notice is absent.
    EXPECT_TRUE(RecordedTexts(Record(b, pmPrint)).size() > 6u ||
                !Has(Record(b, pmPrint), "条")); // bars drawn

    TKxPicture pic;
    pic.SetBounds({0, 0}, 200, 50);
    // A picture without an image draws a five-character notice starting at x 70, which is (200 − 5
    // × 12) / 2.
    const auto t = RecordedTexts(Record(pic, pmPrint));
    ASSERT_EQ(t.size(), 5u);
    EXPECT_DOUBLE_EQ(t[0].x, 70);
}

TEST(PaintPixels, FillCheckMarkPictureAndHandles) {
    // Paints at four times scale onto a white 400 × 400 image, so logical (x, y) covers pixels 4x
    // to 4x + 3.
    const auto render = [](TKxItem& item, TKxPaintMode mode) {
        QImage img(400, 400, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        p.scale(4, 4);
        item.Paint(p, mode, 0, 0);
        return img;
    };
    TKxEdit e;
    e.SetBounds({10, 10}, 40, 20);
    // The colour reads as 0x00BBGGRR: red and green 0xFF, blue 0, hence the yellow expected below.
    e.BGColor = 0x00FFFF;
    for (int mode = 0; mode < 4; ++mode) {
        e.Transparent = 0;
        // Pixel 120,80 is logical 30,20, inside the edit; an opaque edit fills with its colour in
        // every mode, a transparent one leaves the white.
        EXPECT_EQ(QColor(render(e, static_cast<TKxPaintMode>(mode)).pixel(120, 80)), QColor(255, 255, 0))
            << mode;
        e.Transparent = 1;
        EXPECT_EQ(QColor(render(e, static_cast<TKxPaintMode>(mode)).pixel(120, 80)), QColor(Qt::white))
            << mode;
    }

    TKxCheck c;
    c.SetBounds({20, 20}, 40, 20);
    QImage img = render(c, pmPrint);
    int dark = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qGray(img.pixel(x, y)) < 128) {
                ++dark;
                // The mark stays within logical x 30 to 50 and y 20 to 40, a 20 × 20 square
                // centred across the 40-wide item.
                EXPECT_TRUE(x >= 120 && x < 200 && y >= 80 && y < 160) << x << "," << y;
            }
    EXPECT_GT(dark, 0);
    c.Checked = 0;
    img = render(c, pmPrint);
    // Unchecked, a check draws nothing in print mode: every byte of the RGB32 image stays white.
    EXPECT_TRUE(std::all_of(img.bits(), img.bits() + img.sizeInBytes(), [](uchar b) { return b == 0xFF; }));

    TKxPicture pic;
    pic.SetBounds({0, 0}, 80, 20);
    QImage blue(20, 10, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    pic.Image = blue;
    img = render(pic, pmPrint);
    // The 20 × 10 image is centred and does not fill the 80 width: logical x 40 is blue while 15
    // and 65 stay white.
    EXPECT_EQ(QColor(img.pixel(160, 40)), QColor(Qt::blue));
    EXPECT_EQ(QColor(img.pixel(60, 40)), QColor(Qt::white));  // left of the centred picture
    EXPECT_EQ(QColor(img.pixel(260, 40)), QColor(Qt::white)); // right of it

    TKXRect r;
    r.SetBounds({20, 20}, 40, 20);
    r.Selected = 1;
    img = render(r, pmDesign);
    const kx::LRect h4 = *r.GetHandleRect(4);
    // Handle 4 of a selected rectangle is filled red in design mode; the sample is two pixels into
    // its scaled top-left corner.
    EXPECT_EQ(QColor(img.pixel(h4.left * 4 + 2, h4.top * 4 + 2)), QColor(255, 0, 0));
}

// Painting measures with the real font and writes the result back into the item.
TEST(PaintState, MeasuredWidthsAreWritten) {
    TKxDate d;
    d.SetBounds({0, 0}, 204, 30);
    d.UnitWidth = 0;
    Record(d, pmPrint);
    // The unit width becomes one double-byte character of the real font, 13.
    EXPECT_EQ(d.UnitWidth, 13);
    TKxCurrency c;
    c.SetBounds({0, 0}, 200, 40);
    Record(c, pmPrint);
    EXPECT_EQ(c.LimitColumnWidth, 15);
    c.ShowLimitation = 0;
    c.LimitColumnWidth = 99;
    // With the limitation row hidden, painting leaves the stored width alone.
    Record(c, pmPrint);
    EXPECT_EQ(c.LimitColumnWidth, 99);
}

TEST(PaintDegenerate, DamagedItemsPaintInEveryMode) {
    QFile f(QStringLiteral(KX_FIXTURE_DIR "/degenerate.tpl"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    TKxTemplate tpl;
    ASSERT_TRUE(ReadTemplateStream(f.readAll(), tpl).ok);
    // Every damaged item paints in all four modes with an offset; reaching the checks below means
    // none of it stopped the run.
    for (int mode = 0; mode < 4; ++mode) {
        RecordingDevice dev;
        QPainter p(&dev);
        for (auto& item : tpl.ItemList) {
            item->Selected = 1;
            item->Paint(p, static_cast<TKxPaintMode>(mode), 3, 4);
        }
    }
    // Bad place codes and cell counts draw no characters at all.
    for (std::size_t i : {0u, 1u, 2u, 3u, 4u, 5u}) {
        const auto t = RecordedTexts(Record(*tpl.ItemList[i], pmDesign));
        EXPECT_TRUE(t.empty()) << i;
    }
    // A NaN font size paints with the default font.
    const auto label = RecordedTexts(Record(*tpl.ItemList[9], pmDesign));
    ASSERT_FALSE(label.empty());
    // The default font comes out at 13 pixels.
    EXPECT_EQ(label[0].pixelSize, 13);
}

namespace {

// A page of text blocks in the given fonts, drawn by DrawTextBlock or, as printing drew them
// before it drew glyph runs, one character at a time; rasterised by poppler.
QByteArray PrintedTextPixels(const QString& dir, const char* name, bool eachCharacter) {
    // Each call writes its own PDF and PNG under its name, so the two renderings do not overwrite
    // each other.
    const QString pdf = dir + "/" + name + ".pdf";
    {
        QPdfWriter writer(pdf);
        // At 96 dpi the 120 mm page is about 453 units wide, room for the 430-wide block boxes.
        writer.setResolution(96);
        writer.setPageSize(QPageSize(QSizeF(120, 80), QPageSize::Millimeter));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter p(&writer);
        const struct {
            const char* face;
            bool bold, italic;
            const char* text;
        } blocks[] = {
            {"宋体", false, false, "收款人 ABC-123 xyz,."}, {"宋体", true, false, "粗体 Bold 12.50"},
            {"宋体", false, true, "斜体 Italic"},           {"宋体", true, true, "粗斜\r\n两行 BI"},
            {"宋体", false, false, "€100 ①② ㈠ ¤ é 啊"}, // some the first face lacks
            {"Arial", false, false, "Arial 0123 ￥"},
        };
        // Blocks are 40 high and stacked 45 apart from y 10.
        std::int32_t top = 10;
        for (const auto& b : blocks) {
            kx::LogicalFont lf;
            lf.face = G(b.face);
            lf.height = -15;
            // Weight 700 for bold and 100 otherwise, at height −15.
            lf.weight = b.bold ? 700 : 100;
            lf.italic = b.italic;
            p.setFont(kx::MakeFont(lf));
            const QByteArray text = G(b.text);
            const kx::LRect rect{10, top, 440, top + 40};
            if (eachCharacter) {
                // Each character is clipped to the block and drawn at its layout position, lowered
                // by the ascent to turn the glyph's top into a baseline.
                const kx::ClipScope clip(p, QRectF(10, double(top), 430, 40));
                const double ascent = QFontMetricsF(p.font()).ascent();
                for (const TKxGlyph& g : LayoutTextBlock(TKxFontMetrics(p.font()), rect, 0, text, 0, 0, 0))
                    p.drawText(QPointF(double(g.x), double(g.y) + ascent), kx::FromCp936(g.ch));
            } else {
                DrawTextBlock(p, rect, 0, text, 0, 0, 0);
            }
            top += 45;
        }
    }
    // Rasterised at 300 dpi into one PNG named after the PDF.
    kxtest::RunTool("pdftoppm", {"-r", "300", "-png", "-singlefile", pdf, dir + "/" + name});
    QFile png(dir + "/" + name + ".png");
    // An empty result means no PNG could be read.
    return png.open(QIODevice::ReadOnly) ? png.readAll() : QByteArray();
}

} // namespace

// Printing draws the characters of a block as one glyph run: the page is the one drawing them one
// at a time gave, pixel for pixel, with faces that lack a character, synthetic bold, and italic
// (drawn one at a time still).
TEST(PrintedText, GlyphRunsDrawWhatEachCharacterDrew) {
    // Both renderings go into one temporary directory, removed with dir.
    QTemporaryDir dir;
    const QByteArray runs = PrintedTextPixels(dir.path(), "runs", false);
    const QByteArray each = PrintedTextPixels(dir.path(), "each", true);
    // Two empty results would compare equal, so the run rendering must exist first.
    ASSERT_FALSE(runs.isEmpty());
    // Byte equality of the PNG files stands for pixel equality.
    EXPECT_TRUE(runs == each);
}
