// Layout of the text routines and the cell kinds, with fixed metrics: double-byte
// characters 13 x 13, single-byte ones 7 x 13.
#include "untKXItemPaint.h"
#include "untKxWndHelper.h"

#include "kx/QtBytes.h"

#include <gtest/gtest.h>

namespace {

// Width is chosen by byte count alone: a two-byte view, which is how a CP936 double-byte character
// arrives, measures 13 and any other view 7; every character is 13 high, so each expected
// coordinate below is a sum of 7s, 13s and spacings.
class FakeMetrics : public IKxTextMetrics {
public:
    int CharWidth(QByteArrayView ch) const override { return ch.size() == 2 ? 13 : 7; }
    int CharHeight() const override { return 13; }
};

// One shared instance; the metrics hold no state, so every layout call can take it by const
// reference.
const FakeMetrics kM;

// The layout routines take CP936 byte strings, so any literal with Chinese characters goes through
// this conversion before it is passed in or compared.
QByteArray G(const char* utf8) {
    return *kx::ToCp936(QString::fromUtf8(utf8));
}

// Collects the cell texts left to right so a whole layout can be compared with one vector literal.
std::vector<QByteArray> Texts(const std::vector<TKxCell>& cells) {
    std::vector<QByteArray> out;
    for (const TKxCell& c : cells)
        out.push_back(c.text);
    return out;
}

// Same as Texts, for the rectangle widths.
std::vector<std::int64_t> Widths(const std::vector<TKxCell>& cells) {
    std::vector<std::int64_t> out;
    for (const TKxCell& c : cells)
        out.push_back(c.rect.width());
    return out;
}

} // namespace

// Argument order, as the cases below bear out: metrics, box, horizontal alignment, text, line
// spacing, character spacing, vertical alignment.
TEST(TextBlock, LineBreakRunsGiveNoEmptyLines) {
    const kx::LRect r{0, 0, 100, 100};
    auto g = LayoutTextBlock(kM, r, 0, "A\r\n\r\nB", 0, 0, 0);
    ASSERT_EQ(g.size(), 2u);
    // B lands at y 13, one line below A, so the blank line between the two breaks is not kept.
    EXPECT_EQ(g[1].y, 13);
    // A leading and a trailing break add no line, so A stays on the first line at y 0.
    g = LayoutTextBlock(kM, r, 0, "\r\nA\r\n", 0, 0, 0);
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(g[0].y, 0);
    // "\n\r" counts as a break too, and text made only of breaks yields no glyphs at all.
    EXPECT_TRUE(LayoutTextBlock(kM, r, 0, "\r\n\n\r", 0, 0, 0).empty());
}

TEST(TextBlock, WrapsKeepingAtLeastOneCharacterPerLine) {
    // In a 10-wide box a second 7-wide A would end at 14, so each letter takes its own line and
    // the third sits at 2 × 13 = 26.
    const auto g = LayoutTextBlock(kM, {0, 0, 10, 100}, 0, "ABC", 0, 0, 0);
    ASSERT_EQ(g.size(), 3u);
    EXPECT_EQ(g[2].y, 26);
    // Even a zero-sized box places every character, one per line, rather than dropping them.
    EXPECT_EQ(LayoutTextBlock(kM, {0, 0, 0, 0}, 0, "AB", 0, 0, 0).size(), 2u);
    // x advances by width + spacing; lines by height + line spacing.
    const auto s = LayoutTextBlock(kM, {0, 0, 100, 100}, 0, G("中A\r\nB"), 5, 3, 0);
    ASSERT_EQ(s.size(), 3u);
    // The A follows 中: 13 for its width plus 3 of character spacing.
    EXPECT_EQ(s[1].x, 16);
    // B is on the second line: 13 of height plus 5 of line spacing.
    EXPECT_EQ(s[2].y, 18);
    // Negative spacing overlaps and still ends.
    EXPECT_EQ(LayoutTextBlock(kM, {0, 0, 20, 100}, 0, "ABCDEFGH", 0, -10, 0).size(), 8u);
}

TEST(TextBlock, AlignmentsTruncateTowardsZero) {
    struct Case {
        kx::LRect r;
        int h, v;
        std::int64_t x, y;
    };
    // Horizontal 0, 1, 2 put the glyph left, right and centred; vertical 0, 1, 2 top, centred and
    // bottom. Centring 7 × 13 in 100 × 50 gives 93 / 2 = 46.5 → 46 across and 37 / 2 = 18.5 → 18
    // down. In a 4 × 4 box the offsets are −1.5 → −1 and −4.5 → −4, truncated towards zero, not
    // floored; the box at 10,10 adds the same offsets to its corner, giving 9 and 6.
    const Case cases[] = {
        {{0, 0, 100, 50}, 0, 0, 0, 0}, {{0, 0, 100, 50}, 1, 1, 93, 18}, {{0, 0, 100, 50}, 2, 2, 46, 37},
        {{0, 0, 4, 4}, 2, 1, -1, -4},  {{10, 10, 14, 14}, 2, 1, 9, 6},
    };
    for (const Case& c : cases) {
        const auto g = LayoutTextBlock(kM, c.r, c.h, "A", 0, 0, c.v);
        ASSERT_EQ(g.size(), 1u);
        // The streamed alignments name the failing case.
        EXPECT_EQ(g[0].x, c.x) << c.h << c.v;
        EXPECT_EQ(g[0].y, c.y) << c.h << c.v;
    }
}

TEST(VerticalText, ColumnsFromTheRightWithTurnedSingleBytes) {
    // The single-byte A is turned, flagged true, and placed at x 13, the right edge of the 13-wide
    // column, just below the 中 at y 13.
    auto g = LayoutVerticalText(kM, {0, 0, 100, 100}, 0, G("中A"), 0, 0, 0);
    ASSERT_EQ(g.size(), 2u);
    EXPECT_EQ(g[0], (TKxGlyph{G("中"), 0, 0, false}));
    EXPECT_EQ(g[1], (TKxGlyph{"A", 13, 13, true}));
    const std::vector<QByteArray> column = {G("中"), "A"};
    // The column is as wide as its widest member: 中 is 13 wide and the turned A spans its 13-pixel
    // height across the column.
    EXPECT_EQ(VerticalLineWidth(kM, column), 13);
    // Height sums advances down the column: 13 for 中 plus 7 for the turned A, whose width now runs
    // downwards.
    EXPECT_EQ(VerticalLineHeight(kM, column, 0), 20);
    // An empty column measures 0 whatever the spacing, so spacing is added only between
    // characters.
    EXPECT_EQ(VerticalLineHeight(kM, {}, 5), 0);
    // One column, 13 + 7 + 7 = 27 high.
    EXPECT_EQ(MeasureVerticalText(kM, G("中AB")), QSize(13, 27));

    // The break makes two columns laid from the right: the first at 100 − 13 = 87, the next 13 + 4
    // of line spacing further left at 70; both start at y 87, which is 100 − 13.
    g = LayoutVerticalText(kM, {0, 0, 100, 100}, 1, G("中\r\n国"), 4, 0, 2);
    ASSERT_EQ(g.size(), 2u);
    EXPECT_EQ(g[0].x, 87);
    EXPECT_EQ(g[0].y, 87);
    EXPECT_EQ(g[1].x, 70);
    EXPECT_EQ(g[1].y, 87);
}

TEST(DateText, FormatsAgainstTheTable) {
    const kx::CivilDate dates[] = {{2004, 2, 10}, {2004, 10, 10}, {2004, 12, 31}, {2010, 1, 30}};
    // Rows are formats 0 to 11, columns the four dates; each entry is year, month and day joined
    // by "/". Formats 2 and 3 are Arabic with and without padding, 6 and 7 the same with a
    // two-digit year, and rows 9, 10 and 11 repeat rows 8, 4 and 2.
    const char* table[12][4] = {
        {"贰零零肆/零贰/零壹拾", "贰零零肆/零壹拾/零壹拾", "贰零零肆/壹拾贰/叁拾壹", "贰零壹零/零壹/零叁拾"},
        {"贰零零肆/贰/壹拾", "贰零零肆/壹拾/壹拾", "贰零零肆/壹拾贰/叁拾壹", "贰零壹零/壹/叁拾"},
        {"2004/02/10", "2004/10/10", "2004/12/31", "2010/01/30"},
        {"2004/2/10", "2004/10/10", "2004/12/31", "2010/1/30"},
        {"二○○四/○二/一十○", "二○○四/一十○/一十○", "二○○四/一十二/三十一", "二○一○/○一/三十○"},
        {"二○○四/二/一十○", "二○○四/一十○/一十○", "二○○四/一十二/三十一", "二○一○/一/三十○"},
        {"04/02/10", "04/10/10", "04/12/31", "10/01/30"},
        {"04/2/10", "04/10/10", "04/12/31", "10/1/30"},
        {"贰零零肆/零贰/壹拾", "贰零零肆/壹拾/壹拾", "贰零零肆/壹拾贰/叁拾壹", "贰零壹零/零壹/叁拾"},
        {"贰零零肆/零贰/壹拾", "贰零零肆/壹拾/壹拾", "贰零零肆/壹拾贰/叁拾壹", "贰零壹零/零壹/叁拾"},
        {"二○○四/○二/一十○", "二○○四/一十○/一十○", "二○○四/一十二/三十一", "二○一○/○一/三十○"},
        {"2004/02/10", "2004/10/10", "2004/12/31", "2010/01/30"},
    };
    for (int f = 0; f < 12; ++f)
        for (int d = 0; d < 4; ++d) {
            // Each field is formatted on its own (0 year, 1 month, 2 day); joining them lets one
            // table entry check all three.
            const QByteArray got = DateFieldText(static_cast<std::uint8_t>(f), 0, dates[d]) + "/" +
                                   DateFieldText(static_cast<std::uint8_t>(f), 1, dates[d]) + "/" +
                                   DateFieldText(static_cast<std::uint8_t>(f), 2, dates[d]);
            EXPECT_EQ(got, G(table[f][d])) << "format " << f << " date " << d;
        }
    // A format code past the table falls back to format 0.
    EXPECT_EQ(DateFieldText(200, 0, dates[0]), DateFieldText(0, 0, dates[0]));
    // A three-digit year under format 6 gives just "7"; the assertion fixes that output.
    EXPECT_EQ(DateFieldText(6, 0, {987, 1, 1}), "7");
}

TEST(DateLayout, SubFieldsUnitsAndEmptyValues) {
    TKxDate d;
    // A 204 × 30 box at 100,300.
    d.SetBounds({100, 300}, 204, 30);
    d.Value = 38027.0; // 2004-02-10
    d.Type = 3;
    // Type 3 lays out only month and day: two numeral cells, each followed by its unit caption.
    auto l = LayoutDate(d, kM);
    // The unit width is one double-byte character from the metrics, 13.
    EXPECT_EQ(l.unitWidth, 13);
    EXPECT_EQ(Texts(l.cells), (std::vector<QByteArray>{G("零贰"), G("零壹拾")}));
    EXPECT_EQ(Texts(l.captions), (std::vector<QByteArray>{G("月"), G("日")}));
    // The first numeral cell ends at 155 and its caption takes the next 13 pixels, to 168; both
    // span the full 30-pixel height.
    EXPECT_EQ(l.cells[0].rect, (kx::LRect{100, 300, 155, 330}));
    EXPECT_EQ(l.captions[0].rect, (kx::LRect{155, 300, 168, 330}));

    d.ValueEmpty = 1;
    d.Type = 9; // paints as layout 0
    l = LayoutDate(d, kM);
    // With an empty value the cells still exist, one per field, but carry no text, so the units
    // still have their places.
    EXPECT_EQ(Texts(l.cells), (std::vector<QByteArray>(3)));
    EXPECT_EQ(l.captions.size(), 3u);

    d.PartWidth2 = 12; // narrower than the unit: no numerals, the unit cell still
    l = LayoutDate(d, kM);
    EXPECT_EQ(l.cells.size(), 2u);
    // The unit caption takes the whole 12-pixel part, 168 to 180.
    EXPECT_EQ(l.captions[1].rect, (kx::LRect{168, 300, 180, 330}));
}

namespace {

// Builds a 40-high currency item at the origin with the given place range, the limitation row off
// and the value as a decimal string; the default width 105 is 7 × 15.
std::unique_ptr<TKxCurrency> Columns(std::uint8_t high, std::uint8_t low, const char* value,
                                     std::int32_t width = 105) {
    auto c = std::make_unique<TKxCurrency>();
    c->SetBounds({0, 0}, width, 40);
    c->High = high;
    c->Low = low;
    c->ShowLimitation = 0;
    c->Value = value;
    return c;
}

} // namespace

TEST(DigitColumns, WidthsCaptionsAndLimitation) {
    const auto owned = Columns(6, 0, "", 100);
    TKxCurrency& c = *owned;
    c.ShowCurrencyColumn = 0;
    auto l = LayoutCurrency(c, kM, 13);
    // High 6 to Low 0 gives 6 − 0 + 1 = 7 columns; 100 / 7 is 14 remainder 2, and the two spare
    // pixels go to the rightmost columns.
    EXPECT_EQ(Widths(l.cells), (std::vector<std::int64_t>{14, 14, 14, 14, 14, 15, 15}));
    // With no limitation row the digit cells start at the item's top.
    EXPECT_EQ(l.cells[0].rect.top, 0);

    c.ShowCurrencyColumn = 1;
    c.ShowLimitation = 1;
    c.Limitation = G("万");
    l = LayoutCurrency(c, kM, 13);
    EXPECT_EQ(l.unitWidth, 15);
    // The caption is the limitation text itself, over the first column (0 to 12), one pixel down
    // from the top; the digit cells begin at 15 where it ends.
    EXPECT_EQ(l.captions[0], (TKxCell{{0, 1, 12, 15}, G("万")}));
    EXPECT_EQ(l.cells[0].rect, (kx::LRect{0, 15, 12, 40}));
    // Under 万 the empty value still shows the sign in the first cell; under 亿 every cell is blank.
    EXPECT_EQ(Texts(l.cells), (std::vector<QByteArray>{G("￥"), "", "", "", "", "", ""}));
    c.Limitation = G("亿");
    EXPECT_EQ(Texts(LayoutCurrency(c, kM, 13).cells), std::vector<QByteArray>(7));
}

TEST(DigitColumns, Digits) {
    const QByteArray Y = G("￥");
    struct Case {
        std::uint8_t high, low;
        const char* value;
        std::vector<QByteArray> texts; // from the left
    };
    // Columns run from 10^4 on the left to hundredths on the right. 1234.5 fills six with its
    // cents padded to 0 and the sign just left of the first digit; zero and a non-number show
    // nothing, not even the sign; 0.05 drops its leading zeros; 99999.99 uses every column,
    // leaving no room for the sign, yet fits. With Low 2 the two lowest places are cut off, so
    // 123.45 shows as 123.
    const Case cases[] = {
        {6, 0, "1234.5", {Y, "1", "2", "3", "4", "5", "0"}},
        {6, 0, "0", {"", "", "", "", "", "", ""}},
        {6, 0, "abc", {"", "", "", "", "", "", ""}},
        {6, 0, "0.05", {"", "", "", "", "", Y, "5"}},
        {6, 0, "99999.99", {"9", "9", "9", "9", "9", "9", "9"}},
        {6, 2, "123.45", {"", Y, "1", "2", "3"}},
    };
    for (const Case& k : cases) {
        const auto c = Columns(k.high, k.low, k.value);
        // ValueFits agrees for every row, including those that show nothing.
        EXPECT_TRUE(c->ValueFits()) << k.value;
        EXPECT_EQ(Texts(LayoutCurrency(*c, kM, 13).cells), k.texts) << k.value;
    }
    const auto ownedSign = Columns(6, 0, "1.00");
    TKxCurrency& sign = *ownedSign;
    // A multi-character sign takes one column per double-byte character, leftwards from the first
    // digit.
    sign.CurrencySign = G("人民币");
    EXPECT_EQ(Texts(LayoutCurrency(sign, kM, 13).cells),
              (std::vector<QByteArray>{"", G("人"), G("民"), G("币"), "1", "0", "0"}));
}

TEST(DigitColumns, AmountsThatCannotBeShown) {
    // 123456.78 needs eight columns where High 6 gives seven, and negative amounts do not fit; an
    // overflow yields no cells at all.
    for (const char* v : {"123456.78", "-5", "-0.01"}) {
        const auto c = Columns(6, 0, v);
        EXPECT_FALSE(c->ValueFits()) << v;
        const auto l = LayoutCurrency(*c, kM, 13);
        EXPECT_EQ(l.state, TKxCellLayout::Overflow) << v;
        EXPECT_TRUE(l.cells.empty());
    }
    // High below Low, a High of 200, and a Low above High each report Degenerate.
    for (auto [high, low] : {std::pair{3, 6}, {200, 0}, {6, 12}})
        EXPECT_EQ(LayoutCurrency(*Columns(std::uint8_t(high), std::uint8_t(low), "12.00"), kM, 13).state,
                  TKxCellLayout::Degenerate);
}

TEST(Capitals, CellsPlacesAndNarrowItems) {
    TKxUpperCurrency u;
    u.SetBounds({0, 0}, 200, 40);
    u.High = 5;
    u.Value = "123.45";
    // High 5 gives six places, 仟 to 分; each place is a cell followed by a 13-wide caption, so the
    // cells share 200 − 6 × 13 = 122: 20 each, with the 2 left over on the last two.
    auto l = LayoutUpperCurrency(u, kM);
    EXPECT_EQ(Widths(l.cells), (std::vector<std::int64_t>{20, 20, 20, 20, 21, 21}));
    EXPECT_EQ(Widths(l.captions), (std::vector<std::int64_t>(6, 13)));
    // The first caption starts where cell 0 ends, at 20, and cell 1 after it at 20 + 13 = 33.
    EXPECT_EQ(l.captions[0].rect.left, 20);
    EXPECT_EQ(l.cells[1].rect.left, 33);
    // ※ fills the place just above the highest digit.
    EXPECT_EQ(Texts(l.cells), (std::vector<QByteArray>{G("※"), G("壹"), G("贰"), G("叁"), G("肆"), G("伍")}));
    EXPECT_EQ(Texts(l.captions),
              (std::vector<QByteArray>{G("仟"), G("佰"), G("拾"), G("元"), G("角"), G("分")}));

    u.Value = "0.50";
    // For 0.50 the units place shows 零 with the mark above it; places above the mark stay empty.
    EXPECT_EQ(Texts(LayoutUpperCurrency(u, kM).cells),
              (std::vector<QByteArray>{"", "", G("※"), G("零"), G("伍"), G("零")}));
    u.Value = "";
    // An empty value puts only the mark, in the last place.
    EXPECT_EQ(Texts(LayoutUpperCurrency(u, kM).cells), (std::vector<QByteArray>{"", "", "", "", "", G("※")}));

    u.High = 8;
    u.Low = 2;
    u.Value = "123.45";
    // High 8 and Low 2 give seven places with the two fractional ones dropped, so 123.45 shows as
    // 123 under the mark.
    EXPECT_EQ(Texts(LayoutUpperCurrency(u, kM).cells),
              (std::vector<QByteArray>{"", "", "", G("※"), G("壹"), G("贰"), G("叁")}));

    u.High = 5;
    u.Low = 0;
    u.Width = 77;
    // Six captions need 6 × 13 = 78, so 77 is Narrow, while 78, leaving zero-width cells, still
    // lays out.
    EXPECT_EQ(LayoutUpperCurrency(u, kM).state, TKxCellLayout::Narrow);
    u.Width = 78;
    EXPECT_EQ(LayoutUpperCurrency(u, kM).state, TKxCellLayout::Cells);

    u.Value = "1234567.00";
    // Seven integer digits against the four integer places 仟 to 元 overflow.
    EXPECT_FALSE(u.ValueFits());
    EXPECT_EQ(LayoutUpperCurrency(u, kM).state, TKxCellLayout::Overflow);
    u.Value = "00123.45"; // leading zeros may fall off
    EXPECT_TRUE(u.ValueFits());
    u.Value = "-1.00";
    EXPECT_FALSE(u.ValueFits());
    u.High = 2;
    u.Low = 5;
    // High 2 below Low 5 is Degenerate.
    EXPECT_EQ(LayoutUpperCurrency(u, kM).state, TKxCellLayout::Degenerate);
}

TEST(PasswordCells, TwoRowsOfSixOrOneLine) {
    TKxPassword w;
    w.SetBounds({100, 400}, 140, 60);
    w.Value = "12345678901234";
    // Two rows of six 20 × 20 cells, each row led by a 20-wide caption cell, so 20 + 6 × 20 fills
    // the 140 width; only the first twelve characters appear, one per cell.
    auto l = LayoutPassword(w);
    ASSERT_EQ(l.cells.size(), 12u);
    EXPECT_EQ(l.cells[0], (TKxCell{{120, 400, 140, 420}, "1"}));
    EXPECT_EQ(l.cells[6], (TKxCell{{120, 420, 140, 440}, "7"}));
    EXPECT_EQ(l.cells[11].text, "2");
    // The second row's caption sits in the left column beside it.
    EXPECT_EQ(l.captions[1], (TKxCell{{100, 420, 120, 440}, G("码")}));
    w.Type = 1;
    l = LayoutPassword(w);
    // Type 1 puts the whole value in one cell across the lower 30 pixels of the 60-high box, under
    // a caption.
    EXPECT_EQ(l.cells, (std::vector<TKxCell>{{{100, 430, 240, 460}, w.Value}}));
    EXPECT_EQ(l.captions[0].text, G("须填密码"));
    w.Type = 7; // as 0
    EXPECT_EQ(LayoutPassword(w).cells.size(), 12u);
}

TEST(PostalCells, WidthsGapsAndNarrowItems) {
    TKxPostalCode z;
    z.SetBounds({0, 0}, 100, 30);
    z.Value = "100080";
    auto l = LayoutPostalCode(z);
    // Six cells share 100: 16 each with the 4 spare pixels on the first four, the opposite side
    // from the digit columns.
    EXPECT_EQ(Widths(l.cells), (std::vector<std::int64_t>{17, 17, 17, 17, 16, 16}));
    EXPECT_EQ(Texts(l.cells), (std::vector<QByteArray>{"1", "0", "0", "0", "8", "0"}));
    z.SpaceWidth = 5;
    l = LayoutPostalCode(z);
    // Five gaps of 5 leave 75, so 12 each with 3 spare on the first three; cell 1 starts at 13 + 5
    // = 18 and the last ends flush at 100.
    EXPECT_EQ(Widths(l.cells), (std::vector<std::int64_t>{13, 13, 13, 12, 12, 12}));
    EXPECT_EQ(l.cells[1].rect.left, 18);
    EXPECT_EQ(l.cells[5].rect.right, 100);
    z.SpaceWidth = 0;
    z.Width = 17;
    // For six cells without gaps, 17 is Narrow and 18 lays out.
    EXPECT_EQ(LayoutPostalCode(z).state, TKxCellLayout::Narrow);
    z.Width = 18;
    EXPECT_EQ(LayoutPostalCode(z).state, TKxCellLayout::Cells);
    for (std::int32_t n : {0, -1}) {
        z.CellCount = n;
        // A cell count of zero or below is Degenerate.
        EXPECT_EQ(LayoutPostalCode(z).state, TKxCellLayout::Degenerate);
    }
}

TEST(BarcodeGeometry, CentredFourModulesRightAndKeptInside) {
    // For 95 modules at width 1 the bars take 104; centred in 240 they would start at 68, and they
    // sit four modules right of that, at 72, inset one pixel top and bottom.
    auto r = BarcodeRect(95, 1.0, {0, 0, 240, 100});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->width(), 104);
    EXPECT_EQ(r->left(), 72);
    EXPECT_EQ(r->top(), 1);
    EXPECT_EQ(r->bottom(), 99);
    r = BarcodeRect(95, 2.0, {0, 0, 220, 100}); // would start at 15 and end past the item
    ASSERT_TRUE(r);
    // At width 2 the start 7 + 4 × 2 = 15 would end at 221, so the rect moves left to end at the
    // item's right edge: 220 − 206 = 14.
    EXPECT_EQ(r->width(), 206);
    EXPECT_EQ(r->left(), 14);
    r = BarcodeRect(95, 1.0, {100, 0, 150, 60}); // wider than the item: starts at its left
    EXPECT_EQ(r->left(), 100);
    for (double mw : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), 1e300})
        EXPECT_FALSE(BarcodeRect(95, mw, {0, 0, 200, 50})) << mw;
}
