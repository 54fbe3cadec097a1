/*
 * Checks the painting helpers that templates rely on: mapping 1/96-inch units to device pixels,
 * building fonts from logical font records, whole-unit text metrics, not-xor and hatch fills,
 * nested clipping with clamped device pixels, and colour and pen helpers. Every test paints into a
 * QImage or asks QFontInfo, so the font results depend on the fonts the system resolves.
 */
#include "kx/Painter.h"

#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(PainterHelpers, MappingUsesEachAxisOwnResolution) {
    const QRectF r = kx::LogicalMapping(600, 300, 1.0).mapRect(QRectF(0, 0, 96, 96));
    EXPECT_DOUBLE_EQ(r.width(), 600);
    EXPECT_DOUBLE_EQ(r.height(), 300);
    EXPECT_DOUBLE_EQ(kx::LogicalMapping(96, 96, 2.0).m11(), 2.0);
}

// All three Song face names must resolve to one substitute family, and a Latin face must resolve
// to its own substitute. The check goes through QFontInfo, so it tests the family actually
// matched, not the name that was requested.
TEST(PainterHelpers, SongFacesAreSubstituted) {
    for (const char* face : {"\xCB\xCE\xCC\xE5" /* 宋体 */, "SimSun", "NSimSun"}) {
        const QFont f = kx::MakeFont({QByteArray(face), -13, 100, false});
        EXPECT_EQ(QFontInfo(f).family(), "AR PL UMing CN") << face;
    }
    EXPECT_EQ(QFontInfo(kx::MakeFont({"Arial", -13, 100, false})).family(), "Liberation Sans");
}

// A negative height is the em height in pixels, so -13 gives pixel size 13. Weight 100 is raised
// to Normal so that no extra-light style is chosen, and 700 maps to Bold. A positive height is a
// cell height that includes leading, so for a Latin face 16 gives a smaller pixel size, between 10
// and 16.
TEST(PainterHelpers, LogicalFontSizesAndWeights) {
    const QFont light = kx::MakeFont({"DejaVu Sans", -13, 100, false});
    EXPECT_EQ(light.pixelSize(), 13);
    EXPECT_EQ(light.weight(), QFont::Normal);
    EXPECT_NE(QFontInfo(light).styleName(), "ExtraLight");
    EXPECT_EQ(kx::MakeFont({"DejaVu Sans", -13, 700, true}).weight(), QFont::Bold);
    // Positive heights are cell heights; for the Song stand-in the cell is the em.
    EXPECT_EQ(kx::MakeFont({"SimSun", 16, 100, false}).pixelSize(), 16);
    const QFont cell = kx::MakeFont({"DejaVu Sans", 16, 100, false});
    EXPECT_LT(cell.pixelSize(), 16);
    EXPECT_GT(cell.pixelSize(), 10);
}

TEST(PainterHelpers, FontHeightsRoundHalfEvenWithDefaultForUnusableSizes) {
    const std::pair<double, int> cases[] = {{-10.0, -13},
                                            {9.0, 12},
                                            {10.5, 14},
                                            {7.5, 10},
                                            {0.0, -13},
                                            {0.2, -13},
                                            {1e9, -13},
                                            {std::numeric_limits<double>::quiet_NaN(), -13},
                                            {std::numeric_limits<double>::infinity(), -13}};
    for (const auto& [points, height] : cases)
        EXPECT_EQ(kx::FontHeightFromPoints(points), height) << points;
}

// Each character width is rounded to whole units before summing, so "中A中" is 13 + 7 + 13 = 33. The
// second font checks that TextWidth sums in 64 bits: 80000 'W' at height 32767 must equal the
// exact product even though it is past INT_MAX.
TEST(PainterHelpers, WholeUnitMetricsOfTheDefaultFont) {
    const kx::UnitMetrics m(kx::MakeFont({"\xCB\xCE\xCC\xE5", -13, 100, false}));
    EXPECT_EQ(m.CharWidth(QStringLiteral("中")), 13);
    EXPECT_EQ(m.CharWidth(QStringLiteral("A")), 7); // 6.5 rounds up
    EXPECT_EQ(m.TextWidth(QStringLiteral("中A中")), 33);
    // A long text in the largest font a template can ask for is wider than the int range.
    const kx::UnitMetrics h(kx::MakeFont({QByteArray("Arial"), -32767, 100, false}));
    const std::int64_t wide = 80000 * std::int64_t(h.CharWidth(QStringLiteral("W")));
    EXPECT_GT(wide, std::numeric_limits<int>::max());
    EXPECT_EQ(h.TextWidth(QString(80000, QLatin1Char('W'))), wide);
    EXPECT_EQ(m.Height(), 13);
}

// NotXorFill sets each pixel to NOT(destination XOR colour). Red over white gives NOT(0,255,255) =
// red, red over black gives NOT(red) = cyan, and a second fill over the third pixel turns its red
// back into white.
TEST(PainterHelpers, NotXorRedOverWhiteBlackAndTwice) {
    QImage img(3, 1, QImage::Format_RGB32);
    img.setPixel(0, 0, qRgb(255, 255, 255));
    img.setPixel(1, 0, qRgb(0, 0, 0));
    img.setPixel(2, 0, qRgb(255, 255, 255));
    {
        QPainter p(&img);
        kx::NotXorFill(p, QRectF(0, 0, 3, 1), Qt::red);
        kx::NotXorFill(p, QRectF(2, 0, 1, 1), Qt::red);
    }
    EXPECT_EQ(QColor(img.pixel(0, 0)), QColor(255, 0, 0));
    EXPECT_EQ(QColor(img.pixel(1, 0)), QColor(0, 255, 255));
    EXPECT_EQ(QColor(img.pixel(2, 0)), QColor(255, 255, 255));
}

// Under a 4× scale the hatch must still change colour every device pixel. The opaque white
// background fills the gaps, so no green survives, each pixel is black or white, and every pair of
// horizontal neighbours differs.
TEST(PainterHelpers, HatchIsOneDevicePixelTwoColourUnderScale) {
    QImage img(16, 16, QImage::Format_RGB32);
    img.fill(Qt::green);
    {
        QPainter p(&img);
        p.scale(4, 4);
        p.setBackground(Qt::white);
        p.setBackgroundMode(Qt::OpaqueMode);
        p.fillRect(QRectF(0, 0, 4, 4), kx::HatchBrush(Qt::black));
    }
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const QColor c(img.pixel(x, y));
            EXPECT_TRUE(c == Qt::black || c == Qt::white) << x << "," << y;
            if (x + 1 < 16) {
                EXPECT_NE(img.pixel(x, y), img.pixel(x + 1, y));
            }
        }
}

// ClipScope intersects its rectangle with the clip already in force and puts the previous clip
// back when it is destroyed. In logical units (10,10,30,30) ∩ (0,0,20,20) = (10,10,10,10), and
// once the outer scope ends the painter has no clipping at all.
TEST(PainterHelpers, NestedClipScopeRestoresTheOuterClip) {
    QImage img(100, 100, QImage::Format_RGB32);
    QPainter p(&img);
    p.scale(2, 2);
    {
        const kx::ClipScope outer(p, QRectF(0, 0, 20, 20));
        EXPECT_EQ(p.clipBoundingRect(), QRectF(0, 0, 20, 20));
        {
            const kx::ClipScope inner(p, QRectF(10, 10, 30, 30));
            EXPECT_EQ(p.clipBoundingRect(), QRectF(10, 10, 10, 10));
        }
        EXPECT_EQ(p.clipBoundingRect(), QRectF(0, 0, 20, 20));
    }
    EXPECT_FALSE(p.hasClipping());
}

// Rectangles from files may lie anywhere in the 32-bit range, and a printer's mapping
// multiplies them: the clip keeps what lies on the device and nothing else.
TEST(PainterHelpers, ClipScopeAtAnySize) {
    // DevicePixel turns 2.5 into 2, clamps huge or infinite values to ±kDevicePixelLimit, and maps
    // NaN to 0. This way a rectangle from a file can never overflow an int clip.
    EXPECT_EQ(kx::DevicePixel(2.5), 2);
    EXPECT_EQ(kx::DevicePixel(-1e12), -kx::kDevicePixelLimit);
    EXPECT_EQ(kx::DevicePixel(std::numeric_limits<double>::infinity()), kx::kDevicePixelLimit);
    EXPECT_EQ(kx::DevicePixel(std::numeric_limits<double>::quiet_NaN()), 0);
    constexpr double big = 2147483647.0, nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        QRectF logical;
        int painted; // pixels of the 40 x 30 image
    };
    // At 600 dpi one unit is 6.25 pixels. The second case starts at (2,1) units = (12.5, 6.25)
    // pixels, which become 12 and 6, and it reaches past the image, so (40−12)×(30−6) pixels are
    // painted. Rectangles that lie wholly past the right edge or the left edge, or that have a NaN
    // corner, paint nothing.
    const Case cases[] = {
        {QRectF(-big - 1, -big - 1, 2 * big, 2 * big), 40 * 30},
        {QRectF(2, 1, big, big), (40 - 12) * (30 - 6)}, // 12.5 rounds to 12
        {QRectF(big - 10, big - 10, 100, 100), 0},
        {QRectF(-big - 1, 0, 100, 100), 0},
        {QRectF(nan, 0, 10, 10), 0},
    };
    for (const Case& c : cases) {
        QImage img(40, 30, QImage::Format_RGB32);
        img.fill(Qt::white);
        {
            QPainter p(&img);
            p.setWorldTransform(kx::LogicalMapping(600, 600, 1.0)); // 6.25 pixels a unit
            const kx::ClipScope clip(p, c.logical);
            // The fill covers the whole image, so the number of black pixels measures exactly what
            // the clip let through.
            p.fillRect(QRectF(-10, -10, 100, 100), Qt::black);
        }
        int black = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                black += img.pixelColor(x, y) == Qt::black;
        EXPECT_EQ(black, c.painted) << c.logical.x() << "," << c.logical.y();
    }
}

// ColorFromBgr takes red from the low byte and ignores the top byte, so 0xAA00FFFF is yellow. A
// positive width gives a geometric pen, a negative width gives a cosmetic one, and the cap is
// square.
TEST(PainterHelpers, ColoursAndPens) {
    EXPECT_EQ(kx::ColorFromBgr(0x0000FF), QColor(255, 0, 0));
    EXPECT_EQ(kx::ColorFromBgr(0xAA00FFFF), QColor(255, 255, 0));
    EXPECT_EQ(kx::BlackPen(3).widthF(), 3.0);
    EXPECT_FALSE(kx::BlackPen(3).isCosmetic());
    EXPECT_TRUE(kx::BlackPen(-3).isCosmetic());
    EXPECT_EQ(kx::BlackPen(1).capStyle(), Qt::SquareCap);
    EXPECT_EQ(kx::GreyOutlinePen().color(), QColor(128, 128, 128));
}
