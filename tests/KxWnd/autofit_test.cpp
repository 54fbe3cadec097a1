// Auto-fit: the height the few-measurement search picks against the halving search over every
// trial height (the search it replaced), with the real fonts.
#include "../PdfProbe.h"
#include "AutoFitOracle.h"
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

#include <cmath>

namespace {

// Converts a UTF-8 literal to the CP936 bytes the auto-fit functions take.
QByteArray G(const char* utf8) {
    return *kx::ToCp936(QString::fromUtf8(utf8));
}

// Auto-fit works on one line, so CR and LF become spaces: 备注\r\n第二行 measures as 备注, two spaces,
// 第二行.
QString Line(const QByteArray& text) {
    QString line = kx::FromCp936(text);
    return line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

TEST(AutoFit, TheOracleIsEightHalvings) {
    // With every trial fitting, low climbs 1/2, 3/4 and so on, stopping at 255/256. There the gap
    // of 1/256 (about 0.0039) is first below 0.005, while the gap before, 1/128 (about 0.0078),
    // still continued.
    EXPECT_DOUBLE_EQ(AutoFitFactor([](double) { return true; }), 255.0 / 256.0);
    // When nothing fits, low never leaves 0, which the halving helpers below read as fitting
    // nowhere.
    EXPECT_DOUBLE_EQ(AutoFitFactor([](double) { return false; }), 0.0);
    int calls = 0;
    // The loop ends on the gap alone, so any predicate costs exactly 8 calls.
    AutoFitFactor([&](double f) { return ++calls, f < 0.3; });
    EXPECT_EQ(calls, 8);
}

// The halving search, each trial in a font and metrics made afresh.
int HalvedTextHeight(const kx::LRect& rect, double fontSize, bool italic, bool bold, const QByteArray& face,
                     const QString& line) {
    // Each trial builds a fresh font and metrics at the scaled size; a zero height from
    // FontHeightOrZero counts as not fitting.
    const double low = AutoFitFactor([&](double f) {
        const int h = kx::FontHeightOrZero(f * fontSize);
        if (h == 0)
            return false;
        // Bold maps to weight 700 and otherwise to 100, the same weights DrawAutoFitTextAsBefore
        // uses.
        const kx::UnitMetrics m(kx::MakeFont({face, h, bold ? 700 : 100, italic}));
        return m.TextWidth(line) <= rect.width() && m.Height() <= rect.height();
    });
    // low is 0 only when no trial fitted, so the answer is -1 then, and also when the final size
    // gives an unusable height.
    const int height = low == 0 ? 0 : kx::FontHeightOrZero(low * fontSize);
    return height == 0 ? -1 : height;
}

int VerticalHeightAt(const kx::LogicalFont& font, double f) {
    // Rounds with the current rounding mode, by default to nearest even: height -13 at factor 0.5
    // gives -6.5 and then -6. A result that is not finite, or beyond 32767 in size, becomes 0, the
    // unusable mark.
    const double h = std::nearbyint(font.height * f);
    return std::isfinite(h) && std::fabs(h) <= 32767 ? static_cast<int>(h) : 0;
}

int HalvedVerticalHeight(const kx::LRect& rect, const QByteArray& text, const kx::LogicalFont& font) {
    const double low = AutoFitFactor([&](double f) {
        kx::LogicalFont lf = font;
        lf.height = VerticalHeightAt(font, f);
        if (lf.height == 0)
            return false;
        // Vertical text fits when both the measured width and the measured height lie within the
        // box.
        const QSize size = MeasureVerticalText(TKxFontMetrics(kx::MakeFont(lf)), text);
        return size.width() <= rect.width() && size.height() <= rect.height();
    });
    const int height = VerticalHeightAt(font, low);
    return height == 0 ? -1 : height;
}

// Chinese, Latin, digits, mixed, line breaks, empty, and a text that fits nowhere in the narrow boxes.
const char* const kTexts[] = {"",
                              "中文",
                              "收款人账号开户",
                              "Invoice total",
                              "1234567890",
                              "金额12345",
                              "备注\r\n第二行",
                              "ＡＢ①号",
                              "单位名称部门经办复核会计出纳记账审核票据凭证收款人账号开户银行地址电话"};

} // namespace

TEST(AutoFit, SameHeightAsTheHalvingSearch) {
    // Widths span a single unit to 400 and heights 5 to 300, so boxes range from tight to roomy;
    // sizes mix negative, positive and fractional values.
    const std::int64_t widths[] = {1, 13, 33, 50, 70, 91, 120, 400};
    const std::int64_t heights[] = {5, 14, 300};
    const double sizes[] = {-10.0, -5.5, -36.0, 10.0};
    struct Face {
        QByteArray name;
        bool bold, italic;
    };
    const Face faces[] = {{G("宋体"), false, false}, {G("宋体"), true, false}, {"Arial", false, true}};
    int shrunk = 0, nowhere = 0;
    for (const Face& face : faces)
        for (const char* utf8 : kTexts) {
            const QString line = Line(G(utf8));
            for (const double size : sizes)
                for (const std::int64_t w : widths)
                    for (const std::int64_t h : heights) {
                        // The box starts at (10, 20), so the search must use its width and height
                        // rather than its right and bottom edges.
                        const kx::LRect rect{10, 20, static_cast<std::int32_t>(10 + w),
                                             static_cast<std::int32_t>(20 + h)};
                        const int expected =
                            HalvedTextHeight(rect, size, face.italic, face.bold, face.name, line);
                        ASSERT_EQ(AutoFitTextHeight(rect, size, face.italic, face.bold, face.name, line),
                                  expected)
                            << utf8 << " size " << size << " box " << w << "x" << h << " bold " << face.bold;
                        // shrunk counts answers below the largest trial size (factor 255/256), and
                        // nowhere counts texts that fit at no size.
                        shrunk += expected != -1 && expected != kx::FontHeightOrZero(255.0 / 256.0 * size);
                        nowhere += expected == -1;
                    }
        }
    // The table covers shrinking and the texts that fit nowhere, not only the own size.
    EXPECT_GT(shrunk, 100);
    EXPECT_GT(nowhere, 100);
}

TEST(AutoFit, VerticalSameHeightAsTheHalvingSearch) {
    const int fontHeights[] = {-13, -24, 16};
    const std::int64_t sides[] = {4, 13, 40, 90, 250};
    for (const char* utf8 : kTexts) {
        const QByteArray text = G(utf8);
        for (const int fh : fontHeights)
            for (const std::int64_t w : sides)
                for (const std::int64_t h : sides) {
                    // A regular-weight upright font at each height; the box sits at the origin and
                    // takes every pairing of width and height from sides.
                    const kx::LogicalFont font{G("宋体"), fh, 100, false};
                    const kx::LRect rect{0, 0, static_cast<std::int32_t>(w), static_cast<std::int32_t>(h)};
                    ASSERT_EQ(AutoFitVerticalHeight(rect, text, font), HalvedVerticalHeight(rect, text, font))
                        << utf8 << " font " << fh << " box " << w << "x" << h;
                }
    }
}

TEST(AutoFit, FewMeasurementsWhateverTheExtentsGrowth) {
    // Height of a -10 font at factor f, the same mapping the oracle and AutoFitHeights both use.
    const auto heightAt = [](double f) { return kx::FontHeightOrZero(f * -10.0); };
    // Widths nearly proportional to the height (as a font's are), and far from it.
    const std::function<std::int64_t(int)> growths[] = {
        [](int h) { return std::llround(std::abs(h) * 7.3 * 6); },
        [](int h) { return std::int64_t(h) * h; },
        [](int h) { return std::int64_t(std::abs(h) < 7 ? 3 : 300); },
    };
    for (std::size_t g = 0; g < std::size(growths); ++g)
        for (std::int64_t box = 0; box <= 320; ++box) {
            int calls = 0;
            // Counts measurements; the extent is the growth's width, with |h| as the height.
            const auto measure = [&](int h) {
                ++calls;
                return TKxTextExtent{growths[g](h), std::abs(h)};
            };
            // The oracle tests width only, and its answer is the height the search under test must
            // return for this box.
            const double low = AutoFitFactor([&](double f) {
                const int h = heightAt(f);
                return h != 0 && growths[g](h) <= box;
            });
            const int expected = low == 0 ? 0 : heightAt(low);
            // For each box from 0 to 320 wide, the few-measurement search must agree with the
            // halving search under every growth.
            ASSERT_EQ(AutoFitHeight(AutoFitHeights(heightAt), box, 13, measure), expected)
                << "growth " << g << " box " << box;
            if (g == 0) {
                // Only the near-proportional growth, the shape real fonts have, is held to three
                // measurements.
                EXPECT_LE(calls, 3) << "box " << box;
            }
        }
    // The own size is measured alone when it fits; a text too tall for the box shrinks too.
    int calls = 0;
    // Square extents, width and height both |h|, counting every measurement.
    const auto one = [&](int h) { return ++calls, TKxTextExtent{std::abs(h), std::abs(h)}; };
    // The own size fits a 100 by 100 box, so one measurement settles it.
    EXPECT_EQ(AutoFitHeight(AutoFitHeights(heightAt), 100, 100, one), -13);
    EXPECT_EQ(calls, 1);
    // A box 9 high forces a smaller height even though the width has room.
    EXPECT_EQ(AutoFitHeight(AutoFitHeights(heightAt), 100, 9, one), -9);
    // A size too large to use measures from the largest usable height.
    const auto huge = [](double f) { return f > 0.5 ? 0 : static_cast<int>(std::nearbyint(f * 1000)); };
    // A roomy box ends at the largest usable height, 500, while a box 200 wide must shrink below
    // it.
    EXPECT_EQ(AutoFitHeight(AutoFitHeights(huge), 1000, 1000, one), 500);
    EXPECT_EQ(AutoFitHeight(AutoFitHeights(huge), 200, 1000, one), 199);
}

TEST(AutoFit, FontsMadeOnceAndWidthsAsMeasured) {
    const kx::LogicalFont lf{G("宋体"), -11, 700, false};
    // CachedFont returns the same shared object for an equal logical font, and that object's font
    // equals what MakeFont builds.
    const auto made = kx::CachedFont(lf);
    EXPECT_EQ(kx::CachedFont(lf), made);
    EXPECT_EQ(made->font, kx::MakeFont(lf));
    const QFontMetricsF qt(made->font);
    for (int pass = 0; pass < 2; ++pass) // measured, then kept
        for (const char* utf8 : kTexts) {
            const QString line = Line(G(utf8));
            std::int64_t sum = 0;
            for (const QChar c : line)
                sum += static_cast<std::int64_t>(std::floor(qt.horizontalAdvance(QString(c)) + 0.5));
            EXPECT_EQ(made->metrics.TextWidth(line), sum) << utf8;
        }
}

namespace {

// DrawAutoFitText as it was: the halving search, fonts made afresh, always clipped to the box.
void DrawAutoFitTextAsBefore(QPainter& p, const kx::LRect& rect, int horzAlign, double fontSize, bool italic,
                             bool bold, const QByteArray& face, const QByteArray& text, int vertAlign) {
    // Finds the height with the halving search, then draws clipped to the box for the whole call.
    QString line = Line(text);
    const int height = HalvedTextHeight(rect, fontSize, italic, bold, face, line);
    const QRectF box(rect.left, rect.top, double(rect.width()), double(rect.height()));
    const kx::ClipScope clip(p, box);
    const QFont font = kx::MakeFont({face, height, bold ? 700 : 100, italic});
    p.setFont(font);
    // Elides only when the unit-measured width overflows the box; the eliding itself uses Qt's
    // fractional metrics.
    if (kx::UnitMetrics(font).TextWidth(line) > rect.width())
        line = QFontMetricsF(font).elidedText(line, Qt::ElideRight, box.width());
    // horzAlign 1 is right and 2 is centre, and vertAlign 1 is centre and 2 is bottom; any other
    // value falls back to left or top.
    const int h = horzAlign == 1 ? Qt::AlignRight : horzAlign == 2 ? Qt::AlignHCenter : Qt::AlignLeft;
    const int v = vertAlign == 1 ? Qt::AlignVCenter : vertAlign == 2 ? Qt::AlignBottom : Qt::AlignTop;
    p.drawText(box, Qt::TextSingleLine | h | v, line);
}

// Texts in roomy boxes and in boxes their ink touches or passes (a glyph above the ascent, one
// at the left edge, descenders, a face that lacks a character), in every alignment and in bold
// and italic, drawn now and as before.
void DrawAutoFitPage(QPainter& p, bool before) {
    const char* const texts[] = {"收款人账号", "备注1234", "Affix jé", "①号 €",
                                 "单位名称部门经办复核会计出纳"};
    // One roomy box and two tight enough that ink reaches or passes their edges.
    const std::int32_t boxes[][2] = {{220, 30}, {60, 13}, {40, 16}};
    std::int32_t x = 10, y = 10;
    for (const char* utf8 : texts)
        for (const auto& box : boxes)
            for (int align = 0; align < 9; ++align) {
                const bool bold = align == 4, italic = align == 8;
                const kx::LRect rect{x, y, x + box[0], y + box[1]};
                const auto draw = before ? DrawAutoFitTextAsBefore : DrawAutoFitText;
                draw(p, rect, align % 3, -10.0, italic, bold, G("宋体"), G(utf8), align / 3);
                // Boxes step 230 units across; after the one at x 700 the next x, 930, passes 800,
                // so each row holds four boxes and rows are 34 apart.
                x += 230;
                if (x > 800)
                    x = 10, y += 34;
            }
}

} // namespace

// Printed, most fitted texts go unclipped: the pages are those the clipped drawing gave, pixel
// for pixel (poppler at 600 dpi); on screens, at any zoom, nothing changes either.
TEST(AutoFitDrawing, PagesAsBeforePixelForPixel) {
    QTemporaryDir dir;
    QByteArray pages[2];
    for (int before = 0; before < 2; ++before) {
        const QString pdf = dir.path() + QStringLiteral("/p%1.pdf").arg(before);
        {
            // Resolution 1200 with a 1200/96 scale lets the page be drawn in 96-per-inch units;
            // the painter ends at the closing brace, which finishes the PDF before pdftoppm reads
            // it.
            QPdfWriter writer(pdf);
            writer.setResolution(1200);
            writer.setPageSize(QPageSize(QSizeF(250, 200), QPageSize::Millimeter));
            writer.setPageMargins(QMarginsF(0, 0, 0, 0));
            QPainter p(&writer);
            p.scale(1200.0 / 96.0, 1200.0 / 96.0);
            DrawAutoFitPage(p, before == 1);
        }
        // -singlefile makes pdftoppm write p0.png or p1.png with no page suffix; a missing file
        // leaves an empty array, which the assert below reports.
        kxtest::RunTool("pdftoppm", {"-r", "600", "-png", "-singlefile", pdf,
                                     dir.path() + QStringLiteral("/p%1").arg(before)});
        QFile png(dir.path() + QStringLiteral("/p%1.png").arg(before));
        pages[before] = png.open(QIODevice::ReadOnly) ? png.readAll() : QByteArray();
    }
    ASSERT_FALSE(pages[0].isEmpty());
    // Both PNGs come from the same tool and settings, so byte equality stands for pixel equality.
    EXPECT_TRUE(pages[0] == pages[1]);

    for (const double zoom : {0.75, 2.0}) {
        QImage images[2];
        for (int before = 0; before < 2; ++before) {
            // The screen check draws into same-sized white images at two zooms and compares them
            // pixel for pixel.
            images[before] = QImage(int(950 * zoom), int(520 * zoom), QImage::Format_RGB32);
            images[before].fill(Qt::white);
            QPainter p(&images[before]);
            p.scale(zoom, zoom);
            DrawAutoFitPage(p, before == 1);
        }
        EXPECT_TRUE(images[0] == images[1]) << zoom;
    }
}
