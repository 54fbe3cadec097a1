/*
 * Tests TkxBarcod, which turns a type number and a text into a pattern of bar and space elements.
 * It also rewrites the text it shows, refuses bad input with TkxBarcodError, and draws the symbol
 * at an angle. The encoding tests compare MakeData patterns, Width in modules, and Text before and
 * after encoding; the type numbers follow TBCdata's row order. The drawing tests render into
 * images and expand each pattern into one kind per module. They read pixels back through Drawn,
 * which maps frame coordinates along and across the bars to device pixels for each rotation.
 */
#include "kxBarcod.h"

#include "kx/FontSubstitutes.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

// The int is cast unchecked, so values past the last type, such as 23 or 255, reach the encoder
// and exercise the wrong-type refusal.
TkxBarcod Make(int typ, const QByteArray& text, bool checksum = false) {
    TkxBarcod b;
    b.SetTyp(static_cast<TkxBarcodType>(typ));
    b.SetText(text);
    b.SetChecksum(checksum);
    return b;
}

// The refusal's message, or nothing when the text encodes.
std::optional<std::string> Refusal(TkxBarcod& b) {
    // Only TkxBarcodError is caught; any other exception escapes and fails the test.
    try {
        b.MakeData();
    } catch (const TkxBarcodError& e) {
        return std::string(e.what());
    }
    return std::nullopt;
}

// Widths in modules (bar first) as pattern characters, as the symbology standards print them.
QByteArray FromWidths(const char* widths) {
    // Bars, at even positions, map width n to the character n + 4 and spaces to n - 1, matching
    // what Drawn decodes: 211412 becomes 6, 0, 5, 3, 5, 1.
    QByteArray p;
    for (int i = 0; widths[i] != 0; ++i)
        p += static_cast<char>(i % 2 == 0 ? widths[i] + 4 : widths[i] - 1);
    return p;
}

// ---------------------------------------------------------------------------------------------

TEST(Barcod, ModuleWidthsAndRatioClamp) {
    struct Case {
        int typ;
        int modul;
        double ratio;
        std::array<int, 4> w;
        double ratioAfter;
    };
    // Ratio is clamped per type: typ 3 raises 1.5 to 2.0 and typ 2 raises it to 2.25; typ 2 lowers
    // 3.5 to 3.0; typs 0, 5 and 14 keep the ratio given.
    const Case cases[] = {
        {3, 1, 1.5, {1, 2, 3, 4}, 2.0},   {2, 1, 1.5, {1, 2, 3, 4}, 2.25}, {2, 1, 3.5, {1, 3, 4, 6}, 3.0},
        {0, 3, 2.5, {3, 8, 12, 16}, 2.5}, {5, 1, 1.5, {1, 2, 3, 4}, 1.5},  {14, 1, 2.0, {1, 2, 3, 4}, 2.0},
    };
    for (const Case& c : cases) {
        TkxBarcod b = Make(c.typ, "1");
        b.SetModul(c.modul);
        b.SetRatio(c.ratio);
        // Width() runs the encoding, after which ModuleWidths and Ratio hold their settled values.
        b.Width();
        EXPECT_EQ(b.ModuleWidths(), c.w) << "typ " << c.typ;
        EXPECT_EQ(b.Ratio(), c.ratioAfter) << "typ " << c.typ;
    }
}

TEST(Barcod, Defaults) {
    TkxBarcod b;
    EXPECT_EQ(b.Typ(), bcCodeEAN13);
    EXPECT_EQ(b.Modul(), 1);
    EXPECT_EQ(b.Ratio(), 2.0);
    EXPECT_FALSE(b.Checksum());
    EXPECT_EQ(b.CheckSumMethod(), csmModulo10);
    EXPECT_EQ(b.Angle(), 0.0);
    EXPECT_EQ(b.Color(), QColor(Qt::white));
    EXPECT_EQ(b.ColorBar(), QColor(Qt::black));
    EXPECT_TRUE(b.Text().isEmpty());
    // The names in TBCdata follow the numbers the other tests use: 14 is EAN13 and 18 is UPC
    // Supp2.
    EXPECT_STREQ(TBCdata[14].Name, "EAN13");
    EXPECT_STREQ(TBCdata[18].Name, "UPC Supp2");
}

TEST(Barcod, Patterns) {
    struct Case {
        int typ;
        QByteArray text;
        QByteArray pattern;
    };
    // One element per character: '0' to '3' are spaces, '5' to '8' full bars and 'A' upward short
    // bars, each naming one of the four module widths.
    const Case cases[] = {
        {6, "A", "6051535052625250626270506"},
        {3, "A", "51506060506050515060515060605"},
        {0, "12", "50506051505061605"},
        {1, "1", "606050605050506060506"},
        {2, "5", "80505060605080505"},
        {10, "1", "605151516060515151515"},
        {11, "1", "50A0A0A050505"},
        {12, "", "506151505151506"},
        {18, "12", "5061615051516"},
    };
    for (const Case& c : cases) {
        TkxBarcod b = Make(c.typ, c.text);
        EXPECT_EQ(b.MakeData(), c.pattern) << "typ " << c.typ << " " << c.text.constData();
    }
    // Start A and the stop as the Code 128 standard prints them.
    TkxBarcod a = Make(5, "");
    const QByteArray pa = a.MakeData();
    EXPECT_EQ(FromWidths("211412"), "605351");
    EXPECT_TRUE(pa.startsWith("605351"));
    // The Code 128 stop 2331112 is bar 2, space 3, bar 3, space 1, bar 1, space 1, bar 2, which
    // spells 6270506.
    EXPECT_TRUE(pa.endsWith("6270506"));
}

TEST(Barcod, SymbolWidths) {
    struct Case {
        int typ;
        QByteArray text;
        int width;
    };
    // Code 39 ABC at ratio 2 has five characters with start and stop; each is 3 wide elements of 2
    // and 6 narrow of 1 plus a one-module gap, so 5 × 13 = 65, less the last gap, is 64.
    const Case cases[] = {
        {14, "9787302101994", 95}, {15, "036000291452", 95}, {13, "96385074", 67}, {16, "654321", 51},
        {17, "654321", 51},        {19, "12345", 47},        {18, "12", 20},       {3, "ABC", 64},
        {10, "1234567", 103},
    };
    for (const Case& c : cases) {
        TkxBarcod b = Make(c.typ, c.text);
        EXPECT_EQ(b.Width(), c.width) << "typ " << c.typ;
    }
}

TEST(Barcod, RewrittenText) {
    struct Case {
        int typ;
        QByteArray text;
        bool checksum;
        QByteArray shown;
    };
    // Short texts are zero-padded to the data length, with a check digit added when Checksum is
    // on: EAN13 123 becomes 000000000123, then check 6. A full-length EAN13 keeps a wrong check
    // digit, while UPC-A and Supp5 have theirs replaced.
    const Case cases[] = {
        {14, "123", false, "0000000000123"},
        {14, "123", true, "0000000001236"},
        {14, "978730210199", true, "9787302101994"},
        {14, "9787302101995", true, "9787302101995"}, // 13 digits: never changed
        {14, " 9787302101994\r\n", false, "9787302101994"},
        {13, "9638507", true, "96385074"},
        {13, "96385074", true, "96385074"},
        {13, "123", false, "00000123"},
        {15, "03600029145", true, "036000291452"},
        {15, "036000291459", true, "036000291452"},
        {15, "123", false, "000000000123"},
        {16, "654321", true, "6543217"},
        {17, "654321", true, "6543214"},
        {16, "0654321", false, "0654321"},
        {16, "654321", false, "0654321"},
        {19, "12345", true, "123451"},
        {19, "123459", true, "123451"},
        {19, "12", false, "00012"},
        {18, "35", true, "354"},
        {18, "5", false, "05"},
        {0, "1234567", false, "01234567"},
        {7, "1234567", false, "01234567"},
        {22, "12", true, "0123"}, // check digit first, then the leading zero
        {20, "123", true, "1236"},
        {20, "123", false, "123"},
        {4, "Ab c!", false, "Ab c!"},
        {3, "ABC-123", true, "ABC-123"}, // the mod-43 character is encoded, not shown
    };
    for (const Case& c : cases) {
        TkxBarcod b = Make(c.typ, c.text, c.checksum);
        // Text stays as set until an encoding call rewrites it.
        EXPECT_EQ(b.Text(), c.text) << "before encoding";
        b.MakeData();
        EXPECT_EQ(b.Text(), c.shown) << "typ " << c.typ << " " << c.text.constData();
    }
}

TEST(Barcod, CheckSumMethodNoneActsAsWithout) {
    // csmNone with Checksum on must give the same pattern and text as Checksum off.
    for (int typ : {13, 14, 15, 16, 20}) {
        TkxBarcod with = Make(typ, "123", true);
        with.SetCheckSumMethod(csmNone);
        TkxBarcod without = Make(typ, "123", false);
        EXPECT_EQ(with.MakeData(), without.MakeData()) << "typ " << typ;
        EXPECT_EQ(with.Text(), without.Text()) << "typ " << typ;
    }
}

TEST(Barcod, CheckCharacters) {
    // Code 39 mod 43: the check character is "W".
    TkxBarcod c39 = Make(3, "ABC-123", true);
    TkxBarcod c39w = Make(3, "ABC-123W");
    // Mod 43 of A, B, C, -, 1, 2, 3 (10 + 11 + 12 + 36 + 1 + 2 + 3 = 75) is 32, the value of W, so
    // appending W by hand gives the same pattern.
    EXPECT_EQ(c39.MakeData(), c39w.MakeData());

    // Code 93: C and K are the two symbols after the data (six elements each, after the start).
    auto symbol93 = [](const QByteArray& text, int index) {
        // Six pattern characters per Code 93 symbol, with the start at index 0, so index 1 of a
        // one-character text is that character's encoding.
        TkxBarcod b = Make(8, text);
        return b.MakeData().mid(6 * index, 6);
    };
    auto value93 = [&](const char* c) { return symbol93(c, 1); };
    // TEST93 has six data symbols, so C is at index 7 and K at index 8.
    EXPECT_EQ(symbol93("TEST93", 7), value93("+"));
    EXPECT_EQ(symbol93("TEST93", 8), value93("6"));
    EXPECT_EQ(symbol93("0123456789ABCDEF", 17), value93("M"));
    EXPECT_EQ(symbol93("0123456789ABCDEF", 18), value93("8")); // K restarts its weights after 15

    // MSI: the check digit's four bits come before the stop.
    TkxBarcod msi = Make(10, "1234567");
    TkxBarcod four = Make(10, "4");
    // The 2-character start comes before seven 8-character digits, so the check digit begins at 2
    // + 8 × 7 = 58.
    EXPECT_EQ(msi.MakeData().mid(2 + 8 * 7, 8), four.MakeData().mid(2, 8));

    // Code 128 B: check values 100 and 101, before the stop.
    TkxBarcod plusL = Make(6, "+L");
    TkxBarcod dotK = Make(6, ".K");
    // Start B is 104, + is 11 and L is 44, so 104 + 11 + 2 × 44 = 203, and 203 mod 103 = 100; . is
    // 14 and K is 43, giving 204 and 101. Start plus two data symbols of six characters each put
    // the check at 18.
    EXPECT_EQ(plusL.MakeData().mid(18, 6), FromWidths("114131"));
    EXPECT_EQ(dotK.MakeData().mid(18, 6), FromWidths("311141"));
}

TEST(Barcod, Refusals) {
    struct Case {
        int typ;
        QByteArray text;
        bool checksum;
        std::string message;
    };
    const std::string numeric = "Barcode must be numeric";
    // Too-long texts are refused whether or not Checksum is on. typ 3 refuses lowercase and *, and
    // typ 4 refuses CP936 bytes, which the message shows converted.
    const Case cases[] = {
        {14, "97873021019945", false, "Invalid Text len (EAN13)"},
        {14, "97873021019945", true, "Invalid Text len (EAN13)"},
        {13, "123456789", false, "Invalid Text len (EAN8)"},
        {13, "123456789", true, "Invalid Text len (EAN8)"},
        {15, "0360002914521", true, "Invalid Text len (UPC_A)"},
        {15, "0360002914521", false, "Invalid Text len (UPC_A)"},
        {16, "12345678", false, "Invalid Text len (UPC_E0)"},
        {17, "12345678", true, "Invalid Text len (UPC_E1)"},
        {19, "123456", false, "Invalid Text len (UPC Supp5)"},
        {19, "1234567", true, "Invalid Text len (UPC Supp5)"},
        {18, "123", false, "Invalid Text len (UPC Supp2)"},
        {18, "1234", true, "Invalid Text len (UPC Supp2)"},
        {14, "97873O2101994", false, numeric},
        {0, "12 34", false, numeric},
        {7, "12A4", false, numeric},
        {7, " 12", false, numeric}, // set C is not trimmed
        {21, "AB", true, numeric},
        {14, "\xD6\xD0", false, numeric},
        {3, "abc12", false, "TkxBarcod:Code39 bad Data <abc12>"},
        {3, "A*B", false, "TkxBarcod:Code39 bad Data <A*B>"},
        {4, "\xD6\xD0", false, "TkxBarcod:Code39 bad Data <中>"},
        {6, "\xD6\xD0", false, "TkxBarcod:Code128 bad Data <中>"},
        {9, "\xD6\xD0", false, "TkxBarcod:Code93 bad Data <中>"},
        {5, "abc", false, "TkxBarcod:Code128 bad Data <abc>"},
        {20, "abc", false, "TkxBarcod:Code128 bad Data <abc>"},
        {8, "abc", false, "TkxBarcod:Code93 bad Data <abc>"},
        {12, "12A4", false, "TkxBarcod:Codabar bad Data <12A4>"},
        {12, "1*", false, "TkxBarcod:Codabar bad Data <1*>"},
        {23, "ABC", false, "TkxBarcod: wrong BarcodeType"},
        {255, "123", false, "TkxBarcod: wrong BarcodeType"},
    };
    for (const Case& c : cases) {
        TkxBarcod b = Make(c.typ, c.text, c.checksum);
        EXPECT_EQ(Refusal(b), c.message) << "typ " << c.typ << " " << c.text.constData();
        EXPECT_EQ(b.Text(), c.text) << "a refusal keeps the source text";
    }
    // A module width of 0 cannot form a symbol and is refused as an internal error.
    TkxBarcod zero = Make(14, "123");
    zero.SetModul(0);
    EXPECT_EQ(Refusal(zero), "TkxBarcod: internal Error");
    // Widths that would not fit an int are refused, not wrapped.
    TkxBarcod huge = Make(14, "123");
    huge.SetModul(1 << 30);
    EXPECT_EQ(Refusal(huge), "TkxBarcod: internal Error");
    TkxBarcod bytes = Make(6, "\xD6\xD0");
    // The error carries the refused text as raw bytes, apart from the converted form in what().
    try {
        bytes.MakeData();
        ADD_FAILURE();
    } catch (const TkxBarcodError& e) {
        EXPECT_EQ(e.Text(), QByteArray("\xD6\xD0"));
    }
}

// Texts every type accepts, with and without Checksum.
const std::vector<std::pair<int, QByteArray>>& SampleTexts() {
    // Built on the first call; each text must encode for its type both with and without Checksum.
    static const std::vector<std::pair<int, QByteArray>> samples{
        {0, "1234567"},      {1, "123"},     {2, "123"},     {3, "ABC"},      {4, "Ab c!"},
        {5, "HELLO"},        {6, "Hello"},   {7, "12345"},   {8, "TEST93"},   {9, "a$b"},
        {10, "1234567"},     {11, "12345"},  {12, "123-4"},  {13, "9638507"}, {14, "978730210199"},
        {15, "03600029145"}, {16, "654321"}, {17, "654321"}, {18, "35"},      {19, "12345"},
        {20, "123"},         {21, "123"},    {22, "123"},
    };
    return samples;
}

class BarcodDraw : public testing::Test {
protected:
    // InstallFontSubstitutes runs before each drawing test, since these tests draw text.
    void SetUp() override { kx::InstallFontSubstitutes(); }
};

TEST_F(BarcodDraw, EncodingRepeatsAndCopies) {
    for (const auto& [typ, text] : SampleTexts()) {
        for (bool checksum : {false, true}) {
            TkxBarcod b = Make(typ, text, checksum);
            // A second Width, a draw and a copy must each leave Text and Width as the first
            // encoding set them, so encoding an already rewritten sample changes nothing.
            const int w1 = b.Width();
            const QByteArray t1 = b.Text();
            const int w2 = b.Width();
            EXPECT_EQ(b.Text(), t1);
            QImage image(400, 200, QImage::Format_RGB32);
            QPainter painter(&image);
            b.DrawBarcode(painter, QRectF(10, 10, 300, 100), true);
            EXPECT_EQ(b.Text(), t1) << "typ " << typ << " checksum " << checksum;
            EXPECT_EQ(b.Width(), w1);
            EXPECT_EQ(w2, w1);

            TkxBarcod copy;
            // Assign copies the settings and the rewritten text, so the copy must encode to the
            // same pattern.
            copy.Assign(b);
            EXPECT_EQ(copy.Text(), t1);
            EXPECT_EQ(copy.Width(), w1);
            EXPECT_EQ(copy.MakeData(), b.MakeData());
        }
    }
}

TEST_F(BarcodDraw, AnyTypByteIsSafe) {
    // Every byte value is tried as a type: those below kBarcodTypeCount draw, and all others throw
    // the wrong-type error.
    for (int typ = 0; typ < 256; ++typ) {
        TkxBarcod b = Make(typ, "1");
        QImage image(100, 100, QImage::Format_RGB32);
        QPainter painter(&image);
        try {
            b.DrawBarcode(painter, QRectF(0, 0, 100, 100), true);
            EXPECT_LT(typ, kBarcodTypeCount);
        } catch (const TkxBarcodError& e) {
            EXPECT_GE(typ, kBarcodTypeCount);
            EXPECT_STREQ(e.what(), "TkxBarcod: wrong BarcodeType");
        }
    }
}

// One barcode drawn at 4 pixels per unit, 80 units deep, read back through the frame mapping.
struct Drawn {
    // K device pixels per unit; C units of frame depth across the bars.
    static constexpr int K = 4;
    static constexpr int C = 80;
    QImage image;
    QRectF rect;
    int m = 0;
    int angle = 0;
    QByteArray pattern;
    std::vector<char> modules; // per module: 'F' full bar, 'S' short bar, ' ' space

    Drawn(TkxBarcod& b, int angleDeg, bool showText, QColor background = Qt::white)
        : angle(angleDeg) {
        b.SetAngle(angleDeg);
        pattern = b.MakeData();
        m = b.Width();
        // At 0 and 180 degrees the bars run across a frame m wide and C deep; at 90 and 270 the
        // rect swaps those sides.
        const bool horizontal = angle % 180 == 0;
        rect = QRectF(16 * K, 16 * K, (horizontal ? m : C) * K, (horizontal ? C : m) * K);
        // Sixteen units of margin on every side, so that ink outside rect and text beside the bars
        // can be seen.
        image = QImage(static_cast<int>(rect.width()) + 32 * K, static_cast<int>(rect.height()) + 32 * K,
                       QImage::Format_RGB32);
        image.fill(background);
        QPainter painter(&image);
        b.DrawBarcode(painter, rect, showText);
        const auto w = b.ModuleWidths();
        // Expands each pattern character into its module count with the encoder's widths, e.g. '6'
        // with widths {1, 2, 3, 4} becomes two 'F' entries.
        for (char e : pattern) {
            const int width = e >= 'A' ? w[e - 'A'] : e >= '5' ? w[e - '5'] : w[e - '0'];
            modules.insert(modules.end(), width, e >= 'A' ? 'S' : e >= '5' ? 'F' : ' ');
        }
    }
    // Device pixel of the frame point (x, y).
    QPoint Pixel(double x, double y) const {
        // Frame x runs along the symbol and y down the bars; each rotation maps that frame onto
        // rect, e.g. at 90 degrees frame (0, 0) lands at rect's left edge, m units down.
        double sx = x, sy = y;
        switch (angle) {
        case 90:
            sx = y, sy = m - x;
            break;
        case 180:
            sx = m - x, sy = C - y;
            break;
        case 270:
            sx = C - y, sy = x;
            break;
        }
        return QPoint(static_cast<int>(rect.left() + sx * K), static_cast<int>(rect.top() + sy * K));
    }
    // Samples the centre of one module cell.
    QRgb At(int module, int row) const { return image.pixel(Pixel(module + 0.5, row + 0.5)); }
    bool Dark(int module, int row) const { return qGray(At(module, row)) < 128; }
    // Any dark device pixel in the frame range [x0, x1) x [y0, y1).
    bool Ink(double x0, double x1, double y0, double y1) const {
        // Walks every device pixel in the range, K per unit, and maps each pixel's centre back
        // through Pixel.
        for (int x = static_cast<int>(x0 * K); x < static_cast<int>(x1 * K); ++x)
            for (int y = static_cast<int>(y0 * K); y < static_cast<int>(y1 * K); ++y)
                if (qGray(image.pixel(Pixel((x + 0.5) / K, (y + 0.5) / K))) < 128)
                    return true;
        return false;
    }
};

struct Strip {
    int first;
    int last;
};

// Module ranges where EAN and UPC bars stop short with digits beneath; bars outside these ranges
// run longer. Other types use one strip spanning the whole symbol.
std::vector<Strip> StripsOf(int typ, int m) {
    switch (typ) {
    case 13:
        return {{3, 30}, {35, m - 4}};
    case 14:
        return {{3, 44}, {49, m - 4}};
    case 15:
        return {{10, 44}, {49, 83}};
    case 16:
    case 17:
        return {{3, 44}};
    default:
        return {{0, m - 1}};
    }
}

TEST_F(BarcodDraw, BarsStripsAndTextAtEveryAngle) {
    // The symbols include typ 11, whose pattern has short bars, and a five-digit supplement.
    const std::pair<int, QByteArray> symbols[] = {
        {14, "9787302101994"}, {13, "96385074"}, {15, "036000291452"}, {16, "654321"},
        {11, "12345"},         {6, "HELLO"},     {19, "52495"},
    };
    for (const auto& [typ, text] : symbols) {
        for (int angle : {0, 90, 180, 270}) {
            TkxBarcod b = Make(typ, text);
            const Drawn d(b, angle, true);
            const int C = Drawn::C;
            const bool eanUpc = typ >= 13 && typ <= 17;
            SCOPED_TRACE(testing::Message() << "typ " << typ << " angle " << angle);
            // Bars end 7 units above the frame bottom for EAN and UPC, and 16 for the rest.
            EXPECT_EQ(b.Height(), C - (eanUpc ? 7 : 16));
            const auto strips = StripsOf(typ, d.m);
            auto inStrip = [&](int i) {
                for (const Strip& s : strips)
                    if (i >= s.first && i <= s.last)
                        return true;
                return false;
            };
            for (int i = 0; i < d.m; ++i) {
                const char kind = d.modules[static_cast<std::size_t>(i)];
                // Row C-17 lies inside every bar, and row 1 only inside full bars, since short
                // bars start lower. Row C-15 lies only inside EAN/UPC bars outside the strips.
                EXPECT_EQ(d.Dark(i, C - 17), kind != ' ') << "module " << i;
                EXPECT_EQ(d.Dark(i, 1), kind == 'F') << "module " << i;
                EXPECT_EQ(d.Dark(i, C - 15), eanUpc && kind != ' ' && !inStrip(i)) << "module " << i;
            }
            for (const Strip& s : strips) {
                // Each strip has a clear band just under its bars and digit ink in the last 14
                // units.
                EXPECT_FALSE(d.Ink(s.first, s.last + 1, C - 16, C - 14)) << "strip " << s.first;
                EXPECT_TRUE(d.Ink(s.first, s.last + 1, C - 14, C)) << "strip " << s.first;
            }
            // Nothing below the frame.
            EXPECT_FALSE(d.Ink(-16, d.m + 16, C, C + 16));
        }
    }
}

TEST_F(BarcodDraw, DigitsOutsideTheBars) {
    const int C = Drawn::C;
    TkxBarcod lead9 = Make(14, "9787302101994");
    TkxBarcod lead0 = Make(14, "123");
    // EAN13 prints its first digit left of the bars; with the padded 123, which starts with 0,
    // nothing appears there.
    EXPECT_TRUE(Drawn(lead9, 0, true).Ink(-8, 0, C - 14, C));
    EXPECT_FALSE(Drawn(lead0, 0, true).Ink(-16, 0, 0, C));
    TkxBarcod upca = Make(15, "036000291452");
    for (int angle : {0, 90, 180, 270}) {
        const Drawn d(upca, angle, true);
        // UPC-A prints digits on both sides at every angle.
        EXPECT_TRUE(d.Ink(-8, 0, C - 14, C)) << angle;
        EXPECT_TRUE(d.Ink(d.m + 1, d.m + 9, C - 14, C)) << angle;
    }
}

TEST_F(BarcodDraw, CentredText) {
    TkxBarcod b = Make(6, "HOH");
    const Drawn d(b, 0, true);
    const int C = Drawn::C;
    int lo = -1, hi = -1;
    // Scans each device column across the symbol for text ink, keeping the first and last inked
    // columns.
    for (int x = 0; x < d.m * Drawn::K; ++x) {
        if (d.Ink(double(x) / Drawn::K, double(x + 1) / Drawn::K, C - 14, C)) {
            if (lo < 0)
                lo = x;
            hi = x;
        }
    }
    ASSERT_GE(lo, 0);
    // Midpoint of the inked span in units: lo 100 and hi 139 give 240 / 2 / 4 = 30.
    const double centre = (lo + hi + 1) / 2.0 / Drawn::K;
    EXPECT_NEAR(centre, d.m / 2.0, 1.0);
}

TEST_F(BarcodDraw, ColoursAndNoText) {
    const QColor red(255, 0, 0);
    TkxBarcod b = Make(6, "HELLO");
    const Drawn d(b, 0, true, red);
    // Around the rectangle nothing is painted.
    const QRect inside = d.rect.toRect();
    // Every second pixel outside rect must keep the red fill, so drawing stays inside rect.
    for (int y = 0; y < d.image.height(); y += 2) {
        for (int x = 0; x < d.image.width(); x += 2) {
            if (!inside.contains(x, y)) {
                ASSERT_EQ(QColor(d.image.pixel(x, y)), red) << x << "," << y;
            }
        }
    }
    for (int i = 0; i < d.m; ++i) {
        if (d.modules[static_cast<std::size_t>(i)] == ' ') {
            // Spaces are painted in Color, white by default, over the red background.
            EXPECT_EQ(QColor(d.At(i, 10)), QColor(Qt::white)) << "module " << i;
        }
    }

    TkxBarcod plain = Make(14, "9787302101994");
    const Drawn n(plain, 0, false, red);
    const int C = Drawn::C;
    // Height keeps EAN13's room for digits even when text is off.
    EXPECT_EQ(plain.Height(), C - 7);
    for (int i = 0; i < n.m; ++i) {
        // Bars run down to Height; below them nothing is cleared, nothing is written.
        EXPECT_EQ(n.Dark(i, C - 8), n.modules[static_cast<std::size_t>(i)] != ' ');
        EXPECT_EQ(QColor(n.At(i, C - 3)), red) << "module " << i;
    }
    // With text off, no leading digit is drawn left of the bars.
    for (int row = C - 14; row < C; ++row)
        EXPECT_EQ(QColor(n.At(-5, row)), red);
}

TEST_F(BarcodDraw, AnglesWrapAndOriginIsRecorded) {
    TkxBarcod b = Make(14, "9787302101994");
    auto draw = [&](double angle, QSize size) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        b.SetAngle(angle);
        b.DrawBarcode(painter, QRectF(32, 32, size.width() - 64, size.height() - 64), true);
        return image;
    };
    // Each image is the symbol's 95 by 80 units at 4 pixels each plus 32 pixels of margin per
    // side, so rect maps one unit to 4 pixels.
    const QSize wide(95 * 4 + 64, 80 * 4 + 64), tall(80 * 4 + 64, 95 * 4 + 64);
    // EXPECT_EQ evaluates its two draws in either order, so the last draw before BarsLeft is at
    // -90 or 270; these are the same angle, so BarsLeft is 8 either way.
    EXPECT_EQ(draw(360, wide), draw(0, wide));
    EXPECT_EQ(draw(-90, tall), draw(270, tall));
    EXPECT_EQ(b.BarsLeft(), 8);
    EXPECT_EQ(b.BarsTop(), 0);
    // 180 degrees records BarsTop 8; a Code 128 at 180 with no text records 16.
    draw(180, wide);
    EXPECT_EQ(b.BarsTop(), 8);
    TkxBarcod c = Make(6, "A");
    c.SetAngle(180);
    QImage image(200, 200, QImage::Format_RGB32);
    QPainter painter(&image);
    c.DrawBarcode(painter, QRectF(0, 0, 100, 100), false);
    EXPECT_EQ(c.BarsTop(), 16);
    // Odd angles draw something and do not crash.
    draw(45, tall);
    draw(-1e9, tall);
}

TEST_F(BarcodDraw, EmptyRectangleAndRefusalLeaveThePainterAlone) {
    QImage image(100, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    const QImage before = image;
    QPainter painter(&image);
    painter.translate(3, 4);
    const QTransform t = painter.worldTransform();

    // One digit too long for EAN13, so encoding refuses it.
    TkxBarcod bad = Make(14, "12345678901234");
    // A zero-width or negative-height rect draws nothing and does not throw, even though the text
    // is bad.
    EXPECT_NO_THROW(bad.DrawBarcode(painter, QRectF(0, 0, 0, 50), true));
    EXPECT_NO_THROW(bad.DrawBarcode(painter, QRectF(0, 0, 50, -1), true));
    EXPECT_THROW(bad.DrawBarcode(painter, QRectF(0, 0, 90, 50), true), TkxBarcodError);
    // The world transform set before the call is restored even when encoding throws.
    EXPECT_EQ(painter.worldTransform(), t);
    TkxBarcod good = Make(14, "123");
    good.DrawBarcode(painter, QRectF(0, 0, 90, 50), true);
    EXPECT_EQ(painter.worldTransform(), t);
    painter.end();
    // The good draw must reach the image through the translated painter.
    EXPECT_NE(image, before);
}

} // namespace
