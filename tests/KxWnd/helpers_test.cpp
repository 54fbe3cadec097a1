/*
 * Checks the helpers that turn amounts and dates into Chinese words, read and write
 * length-prefixed strings, and map amount place names to place indices. Expected words are written
 * in UTF-8 and converted to code page 936, so each check compares the exact bytes the helpers
 * return.
 */
#include "untKxWndHelper.h"

#include "untAmountPlaces.h"

#include "kx/Cp936.h"
#include "kx/QtBytes.h"

#include <gtest/gtest.h>

namespace {

// Test texts are written in UTF-8 and compared as the code page 936 bytes the model holds.
QByteArray Cp(const char* utf8) {
    // value() throws when the conversion gives nothing, so a test text that cannot be converted
    // fails the test.
    return kx::ToQByteArray(kx::Utf8ToCp936(utf8).value());
}

} // namespace

TEST(Helpers, AmountInCapitals) {
    struct Case {
        const char* amount;
        const char* words;
    };
    // A skipped place inside the number gives one 零, and a missing 分 ends the words with 整:
    // 10050.00 skips 千 and 百, so it reads 壹万零伍拾元整. Input is taken to cents, so 1.005 gives 壹分 and
    // 0.004 gives nothing. Exponent notation such as 1e3 is accepted. Text that is not a number, a
    // negative amount, and anything from 10^12 up all give empty bytes.
    const Case cases[] = {
        {"1.00", "壹元整"},
        {"1.50", "壹元伍角整"},
        {"1.05", "壹元零伍分"},
        {"0.50", "伍角整"},
        {"10.00", "壹拾元整"},
        {"100000000.00", "壹亿元整"},
        {"10050.00", "壹万零伍拾元整"},
        {"0.05", "伍分"},
        {"0.01", "壹分"},
        {"0.10", "壹角整"},
        {"20.50", "贰拾元零伍角整"},
        {"100.05", "壹佰元零伍分"},
        {"1001.00", "壹仟零壹元整"},
        {"1000.01", "壹仟元零壹分"},
        {"100100.00", "壹拾万零壹佰元整"},
        {"1000001.00", "壹佰万零壹元整"},
        {"10001000.00", "壹仟万零壹仟元整"},
        {"110000000.00", "壹亿壹仟万元整"},
        {"100010000.00", "壹亿零壹万元整"},
        {"1000000100.00", "壹拾亿零壹佰元整"},
        {"10050000000.00", "壹佰亿零伍仟万元整"},
        {"999999999999.99", "玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元玖角玖分"},
        {"1.005", "壹元零壹分"},
        {"1e3", "壹仟元整"},
        {"0.004", ""},
        {"", ""},
        {"abc", ""},
        {"-5", ""},
        {"-0.001", ""},
        {"1000000000000.00", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AmountInCapitals(c.amount), Cp(c.words)) << c.amount;
}

// The second argument writes each digit on its own and drops non-digits. The third and fourth read
// the text as a month or a day, with tens spoken as 十 or 拾.
TEST(Helpers, DateNumerals) {
    EXPECT_EQ(DateNumerals("2004", true, false, false),
              QByteArray("\xB6\xFE\xA1\xF0\xA1\xF0\xCB\xC4")); // 二○○四
    EXPECT_EQ(DateCapitals("2004", true, false, false), Cp("贰零零肆"));
    EXPECT_EQ(DateNumerals("2-0x4", true, false, false), Cp("二○四")); // non-digits dropped
    // The all-digits flag wins over month and day.
    EXPECT_EQ(DateNumerals("12", true, true, false), Cp("一二"));

    struct Case {
        const char* text;
        bool month;
        const char* numerals;
        const char* capitals;
    };
    // In month or day form a leading zero still gives a numeral, so 01 reads ○十一. Any non-digit,
    // or empty text, gives empty bytes.
    const Case cases[] = {
        {"12", true, "一十二", "壹拾贰"},
        {"10", true, "一十", "壹拾"},
        {"01", true, "○十一", "零拾壹"},
        {"20", false, "二十", "贰拾"},
        {"7", false, "七", "柒"},
        {"1a", false, "", ""},
        {"a", true, "", ""},
        {"", true, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DateNumerals(c.text, false, c.month, !c.month), Cp(c.numerals)) << c.text;
        EXPECT_EQ(DateCapitals(c.text, false, c.month, !c.month), Cp(c.capitals)) << c.text;
    }
    EXPECT_EQ(DateNumerals("12", false, false, false), QByteArray());
}

// A string is a 4-byte little-endian length followed by that many bytes. A negative length such as
// FB FF FF FF (-5) reads as empty and consumes only the prefix. A length longer than the bytes
// left throws FormatError.
TEST(Helpers, LengthPrefixedStrings) {
    {
        kx::ByteReader in(std::string_view("\xFB\xFF\xFF\xFF\x41", 5));
        EXPECT_EQ(ReadBufferStr(in), QByteArray());
        EXPECT_EQ(in.position(), 4u);
    }
    {
        kx::ByteReader in(std::string_view("\x03\x00\x00\x00\x41\x42", 6));
        EXPECT_THROW(ReadStreamStr(in), kx::FormatError);
    }
    {
        kx::ByteReader in(std::string_view("\xFF\xFF\xFF\x7F\x41", 5));
        EXPECT_THROW(ReadBufferStr(in), kx::FormatError);
    }
    kx::ByteWriter out;
    WriteStreamStr(out, "");
    EXPECT_EQ(out.data(), std::string(4, '\0'));
    WriteBufferStr(out, "\xD6\xD0");
    EXPECT_EQ(out.data(), std::string("\0\0\0\0\x02\0\0\0\xD6\xD0", 10));
    kx::ByteReader in(out.data());
    EXPECT_EQ(ReadStreamStr(in), QByteArray());
    EXPECT_EQ(ReadBufferStr(in), QByteArray("\xD6\xD0"));
    EXPECT_TRUE(in.atEnd());
}

// Both caption tables run from 分 at index 0 up to the ten above 亿 at index 11, so index 7 is the
// ten above 万.
TEST(Helpers, Tables) {
    EXPECT_EQ(kx::ToQByteArray(CurrencyCaptions[7]), Cp("十"));
    EXPECT_EQ(kx::ToQByteArray(UpperCurrencyCaptions[11]), Cp("拾"));
    QByteArray lower, upper;
    for (int d = 0; d < 10; ++d) {
        lower += kx::ToQByteArray(LowerNumerals[d]);
        upper += kx::ToQByteArray(UpperNumerals[d]);
    }
    EXPECT_EQ(lower, Cp("○一二三四五六七八九"));
    EXPECT_EQ(upper, Cp("零壹贰叁肆伍陆柒捌玖"));
    QByteArray captions;
    for (std::string_view c : UpperCurrencyCaptions)
        captions += kx::ToQByteArray(c);
    EXPECT_EQ(captions, Cp("分角元拾佰仟万拾佰仟亿拾"));
    QByteArray columns;
    for (std::string_view c : CurrencyCaptions)
        columns += kx::ToQByteArray(c);
    EXPECT_EQ(columns, Cp("分角元十百千万十百千亿十"));
    // A limitation names the places from 千 up; nothing else names a place.
    for (int place = 0; place <= kHighestAmountPlace; ++place)
        EXPECT_EQ(LimitationPlace(AmountPlaceNames[static_cast<std::size_t>(place)]),
                  place >= 5 ? place : -1);
    // A two-character name gives the higher place, so 十 over 万 (index 6) is 7. An empty or
    // repeated name gives -1.
    EXPECT_EQ(LimitationPlace(kx::View(Cp("十万"))), 7);
    EXPECT_EQ(LimitationPlace(""), -1);
    EXPECT_EQ(LimitationPlace(kx::View(Cp("万万"))), -1);
}
