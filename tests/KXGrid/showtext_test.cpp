// Display text: number, percent and date formats, the negative mark and the Chinese numerals.
#include "GridScenes.h"
#include "GridTestUtil.h"
#include "KXInvalidArg.h"

#include "kx/Cp936.h"
#include "kx/QtBytes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using gridtest::Cp936;

// Init comes first so every other part of the style has its defaults. The number part is then set
// in this order: hide zero, decimals, thousands, negative layout, currency symbol.
CKXDataShowStyle NumberStyle(bool hideZero, std::int16_t decimals, bool thousands, std::int16_t negative,
                             std::int16_t symbol) {
    CKXDataShowStyle s;
    s.Init();
    s.ShowFormat = CKXDataShowStyle::kNumber;
    s.Number = {hideZero, decimals, thousands, negative, symbol};
    return s;
}

CKXDataShowStyle PercentStyle(bool hideZero, std::int16_t decimals) {
    CKXDataShowStyle s;
    s.Init();
    s.ShowFormat = CKXDataShowStyle::kPercent;
    s.Percent = {hideZero, decimals};
    return s;
}

CKXDataShowStyle DateStyle(std::int16_t layout) {
    CKXDataShowStyle s;
    s.Init();
    s.ShowFormat = CKXDataShowStyle::kDateTime;
    s.DataTimeFormat = layout;
    return s;
}

// The formatter works on CP936 bytes. Converting its output to UTF-8 lets the cases be written as
// plain UTF-8 literals.
std::string Utf8(const QByteArray& cp936) {
    return kx::Cp936ToUtf8(kx::View(cp936));
}

// NumberStyle narrows these ints to the style's int16 fields; mark is the expected negativeMark.
struct NumberCase {
    const char* raw;
    int hide, decimals, thousands, negative, symbol;
    const char* shown; // UTF-8
    bool mark;
};

TEST(GridShowText, NumberFormats) {
    // 400 nines exceed the range of a double, so that text is expected back unchanged, while the
    // tiny value rounds to 0.00.
    const std::string nines(400, '9');
    const std::string tiny = "0." + std::string(400, '0') + "1";
    // The first six cases show the negative layouts for -1234567.891. Layout 0 brackets the value
    // and sets the mark; 1 brackets it without the mark; 2 drops the sign and sets the mark; 3
    // uses a minus without the mark; 4 a minus with it; 7 a minus with no symbol, though symbol 1
    // was asked.
    const NumberCase cases[] = {
        {"-1234567.891", 0, 2, 1, 0, 1, "(￥1,234,567.89)", true},
        {"-1234567.891", 0, 2, 1, 1, 1, "(￥1,234,567.89)", false},
        {"-1234567.891", 0, 2, 1, 2, 1, "￥1,234,567.89", true},
        {"-1234567.891", 0, 2, 1, 3, 1, "￥-1,234,567.89", false},
        {"-1234567.891", 0, 2, 1, 4, 1, "￥-1,234,567.89", true},
        {"-1234567.891", 0, 2, 1, 7, 1, "-1,234,567.89", false},
        {"1234", 0, 0, 1, 3, 0, "1,234", false},
        {"0", 1, 2, 1, 3, 1, "", false},
        {"0", 0, 2, 1, 3, 1, "￥0.00", false},
        {"12a", 0, 2, 1, 3, 0, "12a", false},
        {" 12 ", 0, 2, 1, 3, 0, "12.00", false},
        {"\t12\r\n", 0, 2, 1, 3, 0, "12.00", false},
        {"-123", 0, 0, 1, 3, 0, "-123", false},
        {"-1234", 0, 0, 1, 3, 0, "-1,234", false},
        {"-123456", 0, 0, 1, 0, 2, "($123,456)", true},
        {"123456", 0, 0, 1, 3, 0, "123,456", false},
        {"1234.5", 0, -1, 1, 3, 0, "1,234.500000", false},
        {"-1234.5", 0, -1, 1, 4, 0, "-1,234.500000", true},
        {"0.125", 0, 2, 0, 3, 0, "0.13", false},
        {"2.5", 0, 0, 0, 3, 2, "$3", false},
        {"-2.5", 0, 0, 0, 0, 2, "($3)", true},
        {"1.005", 0, 2, 0, 3, 0, "1.00", false},
        {"+5", 0, 2, 0, 3, 0, "5.00", false},
        {"-", 0, 2, 0, 3, 0, "0.00", false},
        {".", 1, 2, 0, 3, 0, "", false},
        {"-.", 0, 2, 0, 0, 0, "0.00", false},
        {"-0", 0, 2, 1, 3, 0, "0.00", false},
        {"-0", 1, 2, 1, 3, 0, "", false},
        // Rounds to zero but stays negative, as the formatter keeps the sign.
        {"-0.001", 0, 2, 0, 3, 0, "-0.00", false},
        {"-0.001", 0, 2, 0, 0, 1, "(￥0.00)", true},
        {"12345678901234567890", 0, 0, 1, 3, 0, "12,345,678,901,234,567,168", false},
        {"5", 0, 2, 0, 3, 3, "€5.00", false},
        {"5", 0, 2, 0, 3, 4, "USD5.00", false},
        {"5", 0, 2, 0, 3, 5, "EUR5.00", false},
        {"5", 0, 2, 0, 3, 6, "5.00", false},
        {"1e5", 0, 2, 1, 3, 0, "1e5", false},
        {"1,234", 0, 2, 1, 3, 0, "1,234", false},
        {"１２", 0, 2, 1, 3, 0, "１２", false},
        {"1 2", 0, 2, 1, 3, 0, "1 2", false},
        {"1.2.3", 0, 2, 1, 3, 0, "1.2.3", false},
        {"", 0, 2, 1, 3, 0, "", false},
        {nines.c_str(), 0, 2, 1, 3, 0, nines.c_str(), false},
        {tiny.c_str(), 0, 2, 1, 3, 0, "0.00", false},
        // Any negative width is six decimals (mend: below -1 the format text broke).
        {"1.5", 0, -5, 1, 3, 0, "1.500000", false},
        {"1.5", 0, -32768, 1, 3, 0, "1.500000", false},
        {"1.5", 0, 20, 0, 3, 0, "1.50000000000000000000", false},
    };
    // Ties round away from zero: 0.125 gives 0.13, and 2.5 and -2.5 give 3. 1.005, held as a
    // double just under 1.005, gives 1.00. The 20-digit integer shows as its nearest double,
    // 12,345,678,901,234,567,168. Symbols 3 to 5 show their own prefixes, and 6, like 0, shows
    // none.
    for (const NumberCase& c : cases) {
        const KXShowText shown = CKXGridSheet::FormatShowText(
            Cp936(c.raw), NumberStyle(c.hide, c.decimals, c.thousands, c.negative, c.symbol));
        EXPECT_EQ(Utf8(shown.text), c.shown) << c.raw << " " << c.decimals << "," << c.negative;
        // A bare "-" or "-." counts as zero. "-0" prints as 0.00 without a minus, unlike -0.001,
        // which rounds to -0.00.
        EXPECT_EQ(shown.negativeMark, c.mark) << c.raw << " " << c.negative;
    }
    // The currency bytes themselves.
    EXPECT_EQ(CKXGridSheet::CurSymbolText(1), QByteArray("\xA3\xA4"));
    EXPECT_EQ(CKXGridSheet::CurSymbolText(3), QByteArray("\x80"));
    // A symbol code outside the table gives no bytes.
    EXPECT_EQ(CKXGridSheet::CurSymbolText(-1), QByteArray());
}

TEST(GridShowText, PercentFormats) {
    const struct {
        const char* raw;
        int hide, decimals;
        const char* shown;
    } cases[] = {
        {"0.125", 0, 1, "12.5%"},       {"0.125", 0, 2, "12.50%"},
        {"0.125", 0, 0, "13%"},         {"0", 1, 2, ""},
        {"0", 0, 2, "0.00%"},           {"-0.5", 0, 0, "-50%"},
        {"1234.5", 0, 2, "123450.00%"}, {"0.5", 0, -1, "50.000000%"},
        {"abc", 0, 2, "abc"},           {"0.5", 0, -3, "50.000000%"},
        {" .5 ", 0, 0, "50%"},
    };
    // Percent multiplies by 100 before formatting, so 0.125 is 12.5% at one decimal and 13% at
    // none. Negative decimals give six places here too.
    for (const auto& c : cases)
        EXPECT_EQ(Utf8(CKXGridSheet::FormatShowText(Cp936(c.raw), PercentStyle(c.hide, c.decimals)).text),
                  c.shown)
            << c.raw;
    // A value that overflows when scaled shows its text.
    const std::string big = "9" + std::string(307, '0');
    // 9 followed by 307 zeros is 9e307. Times 100 it passes the largest double, so the raw text is
    // returned.
    EXPECT_EQ(CKXGridSheet::FormatShowText(QByteArray::fromStdString(big), PercentStyle(0, 0)).text,
              QByteArray::fromStdString(big));
    // A negative percent sets no mark, unlike the number layouts.
    EXPECT_FALSE(CKXGridSheet::FormatShowText("-0.5", PercentStyle(0, 0)).negativeMark);
}

TEST(GridShowText, NumericTextsAndOtherKinds) {
    // Accepted: an optional sign, digits with at most one point, and surrounding spaces, tabs, CR
    // and LF. A lone sign, a lone point, or a sign with a point also counts as numeric.
    for (const char* text : {"0", "-5", "+5", " 12 ", "\t12\r\n", "1.", ".5", "-", "+", ".", "-."})
        EXPECT_TRUE(CKXGridSheet::IsNumeric(text)) << text;
    // Rejected: empty or blank text, exponents, separators, inner spaces, doubled signs, hex,
    // trailing letters, and a leading vertical tab, which is not among the trimmed characters.
    for (const char* text : {"", " ", "1e5", "1,234", "1 2", "1..2", "--1", "+-1", "0x10", "12a", "\v12"})
        EXPECT_FALSE(CKXGridSheet::IsNumeric(text)) << text;
    // Full-width digits are not ASCII digits, so their CP936 form is rejected.
    EXPECT_FALSE(CKXGridSheet::IsNumeric(Cp936("１２")));

    CKXDataShowStyle s;
    s.Init();
    s.ShowFormat = CKXDataShowStyle::kText;
    EXPECT_EQ(CKXGridSheet::FormatShowText("-12", s).text, "-12");
    // Format codes outside the known ones, here 7 and -1, yield an empty KXShowText, with no text
    // and no mark.
    s.ShowFormat = 7; // as a style built directly; the binary reader turns 7 into 0
    EXPECT_EQ(CKXGridSheet::FormatShowText("abc", s), KXShowText{});
    s.ShowFormat = -1;
    EXPECT_EQ(CKXGridSheet::FormatShowText("abc", s), KXShowText{});
}

// The cell's own text and format, with the mark; painting asks for it, so it writes nothing
// into the cell (its flags stay as they were) and repaints nothing. A text format has no mark.
TEST(GridShowText, CellTextComesWithItsMarkAndChangesNoCell) {
    gridtest::ViewedSheet v(3, 3);
    CKXGridSheet& s = v.sheet;
    // The cell's flags are set to 0x13 first so the checks below can show that formatting leaves
    // them untouched.
    s.SetCellPicBytes(1, 1, 0, 0x13);
    s.SetCellText(1, 1, "-5");
    // The four leading arguments name the one cell (1, 1) as a range. The rest follow
    // NumberStyle's order: no hiding, 2 decimals, no thousands, layout 0, symbol 1, hence the
    // bracketed value with the mark.
    s.SetNumberFmtNumber(1, 1, 1, 1, false, 2, false, 0, 1);
    v.view.Clear();
    const KXShowText shown = s.GetCellShowText(1, 1);
    EXPECT_EQ(Utf8(shown.text), "(￥5.00)");
    EXPECT_TRUE(shown.negativeMark);
    EXPECT_EQ(s.GetCell(1, 1).Flags, 0x13);
    EXPECT_EQ(Utf8(s.GetCurSymbol(1, 1)), "￥");
    EXPECT_EQ(v.view.Repaints(), 0); // it runs while painting
    // Switching the cell to the text format shows the raw text with no mark.
    s.SetNumberFmtText(1, 1, 1, 1);
    EXPECT_EQ(s.GetCellShowText(1, 1), (KXShowText{"-5", false}));
    EXPECT_EQ(s.GetCell(1, 1).Flags, 0x13);
    // Without a format of its own the sheet's default shows (text).
    s.SetCellText(0, 0, "-1");
    EXPECT_EQ(s.GetCellShowText(0, 0), (KXShowText{"-1", false}));
    EXPECT_TRUE(s.GetCurSymbol(0, 0).isEmpty());
    // Cell indexes outside the 3-by-3 sheet throw, as the other cell accessors do.
    EXPECT_THROW(s.GetCellShowText(3, 0), KXInvalidArg);
    EXPECT_THROW(s.GetCellShowText(0, -1), KXInvalidArg);
    EXPECT_THROW(s.GetCurSymbol(-1, 0), KXInvalidArg);
}

// Layouts 0 to 2 spell the date in Chinese numerals and 3 to 5 use digits with the year, month and
// day characters. 6 to 8 use dashes and 9 adds the time. Layouts 10, 12 and -1 give empty text.
TEST(GridDate, LayoutsOfTypedDates) {
    const struct {
        const char* raw;
        int layout;
        const char* shown;
    } cases[] = {
        {"1974-03-23 12:05", 0, "一九七四年三月二十三日"},
        {"1974-03-23 12:05", 1, "一九七四年三月"},
        {"1974-03-23 12:05", 2, "三月二十三日"},
        {"1974-03-23 12:05", 3, "1974年3月23日"},
        {"1974-03-23 12:05", 4, "1974年3月"},
        {"1974-03-23 12:05", 5, "3月23日"},
        {"1974-03-23 12:05", 6, "1974-3-23"},
        {"1974-03-23 12:05", 7, "1974-3"},
        {"1974-03-23 12:05", 8, "3-23"},
        {"1974-03-23 12:05", 9, "1974-3-23 12:05"},
        // No trailing ○ after ten, twenty, thirty; minutes with two digits (mends).
        {"2007-10-20", 0, "二○○七年十月二十日"},
        {"2007-10-20", 9, "2007-10-20 0:00"},
        {"2007/10/20", 6, "2007-10-20"},
        {"2007.10.20", 6, "2007-10-20"},
        {"2007年10月20日", 6, "2007-10-20"},
        {"07-10-20", 6, "2007-10-20"},
        {"2000-01-31", 0, "二○○○年一月三十一日"},
        {"1999-12-10", 0, "一九九九年十二月十日"},
        {"2007-11-30", 2, "十一月三十日"},
        {"2007-10-20 下午3:05", 9, "2007-10-20 15:05"},
        {"2007-10-20 3:05 PM", 9, "2007-10-20 15:05"},
        {"2007-10-20 12:05 AM", 9, "2007-10-20 0:05"},
        {"2007-10-20 23:59:59", 9, "2007-10-20 23:59"},
        {"2004-02-29", 6, "2004-2-29"},
        {"74-3-23", 6, "1974-3-23"},
        {"8:07", 9, "1899-12-30 8:07"},
        {"1974-03-23", 10, ""},
        {"1974-03-23", 12, ""},
        {"1974-03-23", -1, ""},
    };
    // Input may use -, /, . or the year, month and day characters as separators, and the two-digit
    // years here become 1974 and 2007. An afternoon mark adds 12 hours, 12 AM becomes 0, seconds
    // are dropped, and a time alone is dated 1899-12-30. Months and days print without leading
    // zeros; minutes always have two digits.
    for (const auto& c : cases)
        EXPECT_EQ(Utf8(CKXGridSheet::FormatShowText(Cp936(c.raw), DateStyle(c.layout)).text), c.shown)
            << c.raw << " " << c.layout;
    // Impossible dates and times, incomplete or run-together dates, mixed separators and
    // full-width digits come back unchanged and without a mark. This holds for every layout tried,
    // even 12, which gives empty text for valid dates.
    for (const char* raw : {"2007-02-30", "2007-13-01", "2003-02-29", "24:00", "12:60", "2007", "20071020",
                            "2007-10/20", "abc", "", "２００７-1-1"}) {
        for (const int layout : {0, 6, 9, 12})
            EXPECT_EQ(CKXGridSheet::FormatShowText(Cp936(raw), DateStyle(layout)), KXShowText{Cp936(raw)})
                << raw << " " << layout;
    }
}

// Months and days share one spelling. Ten is one character, 11 to 19 add the units after it, 20 to
// 31 put the tens digit before it, and 0 is ○.
TEST(GridDate, ChineseNumerals) {
    const struct {
        int n;
        const char* month;
    } spoken[] = {{0, "○"},     {1, "一"},    {9, "九"},      {10, "十"},   {11, "十一"},
                  {19, "十九"}, {20, "二十"}, {23, "二十三"}, {30, "三十"}, {31, "三十一"}};
    for (const auto& c : spoken) {
        EXPECT_EQ(Utf8(CKXGridSheet::MonthToChinese(c.n)), c.month) << c.n;
        EXPECT_EQ(Utf8(CKXGridSheet::DayToChinese(c.n)), c.month) << c.n;
    }
    // Years are spelled digit by digit with zeros as ○, so 100 gives three characters.
    EXPECT_EQ(Utf8(CKXGridSheet::YearToChinese(2007)), "二○○七");
    EXPECT_EQ(Utf8(CKXGridSheet::YearToChinese(1974)), "一九七四");
    EXPECT_EQ(Utf8(CKXGridSheet::YearToChinese(100)), "一○○");
    // ○ is A1F0 (U+25CB), not 〇.
    EXPECT_EQ(CKXGridSheet::YearToChinese(0), QByteArray("\xA1\xF0"));
}

} // namespace
