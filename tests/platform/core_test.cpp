/*
 * Checks the kx core helpers against fixed expectations: code page 936 text, ten-byte extended
 * floats, little-endian byte streams, number and date text, rounding, layout units, a fixed clock,
 * two Base64 forms, line splitting and rectangle inflation. Most tests are table-driven: a local
 * struct of inputs and expected outputs is looped with EXPECT_EQ, and the input is streamed into
 * the failure message. The tests share no state except the clock, which FixedClock overrides only
 * for its own scope. Small helpers build byte strings from ints or hex digits and print them as
 * hex when an expectation fails.
 */
#include "kx/Base64.h"
#include "kx/ByteStream.h"
#include "kx/Clock.h"
#include "kx/Cp936.h"
#include "kx/DateText.h"
#include "kx/Ext80.h"
#include "kx/LRect.h"
#include "kx/Lines.h"
#include "kx/NumberText.h"
#include "kx/Rounding.h"
#include "kx/Units.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <tuple>

using namespace std::string_literals;

namespace {

// Separates the hex pairs with single spaces and adds no trailing space, so expected and actual
// print the same way; for example, {0xD6, 0xD0} gives "D6 D0".
std::string Hex(std::string_view b) {
    std::string s;
    char buf[4];
    for (unsigned char c : b) {
        std::snprintf(buf, sizeof buf, "%s%02X", s.empty() ? "" : " ", c);
        s += buf;
    }
    return s;
}

std::string Bytes(std::initializer_list<int> v) {
    std::string s;
    for (int b : v)
        s.push_back(static_cast<char>(b));
    return s;
}

// Builds an Ext80 straight from its stored bytes, not through fromDouble, so encodings that
// fromDouble never writes can be decoded. Bytes after the given ones stay zero because raw is
// value-initialised.
kx::Ext80 RawExt(const std::string& bytes) {
    kx::Ext80::Raw raw{};
    std::copy(bytes.begin(), bytes.end(), raw.begin());
    return kx::Ext80::fromRaw(raw);
}

std::string RawBytes(const kx::Ext80& e) {
    return std::string(e.raw().begin(), e.raw().end());
}

// Reads two hex digits per byte, and an odd last digit is ignored; for example, "0aff" gives the
// bytes 0A FF.
std::string HexBytes(std::string_view hex) {
    std::string s;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        s.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return s;
}

} // namespace

TEST(Cp936, ConvertsBothWays) {
    EXPECT_EQ(kx::Utf8ToCp936("中文"), Bytes({0xD6, 0xD0, 0xCE, 0xC4}));
    EXPECT_EQ(kx::Cp936ToUtf8(Bytes({0xD6, 0xD0, 0xCE, 0xC4})), "中文");
    // The single byte 0x80 holds the euro sign in both directions.
    EXPECT_EQ(kx::Utf8ToCp936("€"), Bytes({0x80}));
    EXPECT_EQ(kx::Cp936ToUtf8(Bytes({0x80})), "€");
    EXPECT_EQ(kx::Utf8ToCp936("￥"), Bytes({0xA3, 0xA4}));
    EXPECT_EQ(kx::Utf8ToCp936("○"), Bytes({0xA1, 0xF0}));
    EXPECT_EQ(kx::Utf16ToCp936(u"A中"), "A"s + Bytes({0xD6, 0xD0}));
    EXPECT_EQ(kx::Cp936ToUtf16(Bytes({0x41, 0xD6, 0xD0})), u"A中");
}

TEST(Cp936, RefusesWhatItCannotHoldAndReplacesWhatItCannotRead) {
    // An empty optional means refused: no code page 936 form exists for the emoji.
    EXPECT_FALSE(kx::Utf8ToCp936("😀"));
    EXPECT_FALSE(kx::Utf16ToCp936(u"a\U0001F600"));
    // A lead byte at the end with no trail byte becomes one U+FFFD, and the ASCII before it is
    // kept.
    EXPECT_EQ(kx::Cp936ToUtf16(Bytes({0x41, 0xD6})), u"A\uFFFD");
    // Only the bad byte is replaced; the 'A' after it is decoded afresh.
    EXPECT_EQ(kx::Cp936ToUtf8(Bytes({0xFF, 0x41})), "\uFFFDA");
}

TEST(Cp936, SplitsCharacters) {
    struct Case {
        std::string text;
        std::size_t count;
    } cases[] = {{Bytes({0x41, 0xD6, 0xD0}), 2},
                 {Bytes({0x41, 0xD6}), 2},
                 {Bytes({0x80}), 1},
                 {Bytes({0xFF}), 1},
                 {"", 0},
                 {Bytes({0xD6, 0xD0, 0xD6}), 2}};
    // A lone lead byte, whether at the end or after a pair, counts as one character; for example,
    // D6 D0 D6 counts 2.
    for (const auto& c : cases)
        EXPECT_EQ(kx::Cp936CharCount(c.text), c.count) << Hex(c.text);
    const std::string text = Bytes({0x41, 0xD6, 0xD0, 0x42});
    // Each part holds one character's bytes: 'A', the pair and 'B'.
    const auto parts = kx::Cp936SplitChars(text);
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[1], Bytes({0xD6, 0xD0}));
}

TEST(Ext80, EncodesKnownValues) {
    const std::string z7(7, '\0');
    struct Case {
        double value;
        std::string bytes;
    } cases[] = {
        {1.0, z7 + Bytes({0x80, 0xFF, 0x3F})},
        {-10.0, z7 + Bytes({0xA0, 0x02, 0xC0})},
        {10.5, z7 + Bytes({0xA8, 0x02, 0x40})},
        {12.0, z7 + Bytes({0xC0, 0x02, 0x40})},
        {0.5, z7 + Bytes({0x80, 0xFE, 0x3F})},
        {-1.5, z7 + Bytes({0xC0, 0xFF, 0xBF})},
        {0.0, std::string(10, '\0')},
        {-0.0, std::string(9, '\0') + Bytes({0x80})},
        {0.1, Bytes({0x00, 0xD0, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xFB, 0x3F})},
        {1e308, Bytes({0x00, 0x00, 0x45, 0x5E, 0x2F, 0x9C, 0x67, 0x8E, 0xFE, 0x43})},
        {10.3, Bytes({0x00, 0xD0, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xA4, 0x02, 0x40})},
    };
    // Each value must encode to exactly these ten bytes and decode back to the same double. The
    // sign check catches -0.0, which == alone cannot tell apart from 0.0.
    for (const auto& c : cases) {
        const auto e = kx::Ext80::fromDouble(c.value);
        EXPECT_EQ(Hex(RawBytes(e)), Hex(c.bytes)) << c.value;
        EXPECT_EQ(e.toDouble(), c.value);
        EXPECT_EQ(std::signbit(e.toDouble()), std::signbit(c.value));
    }
}

TEST(Ext80, DecodesOddEncodingsSafely) {
    const std::string z7(7, '\0');
    // These bytes differ from fromDouble's encoding of 10.3 only in the lowest bytes, and they
    // still decode to exactly 10.3.
    EXPECT_EQ(RawExt(Bytes({0xCD, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xA4, 0x02, 0x40})).toDouble(), 10.3);
    EXPECT_EQ(RawExt(z7 + Bytes({0x80, 0xFF, 0x7F})).toDouble(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(RawExt(z7 + Bytes({0x80, 0xFF, 0xFF})).toDouble(), -std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(RawExt(z7 + Bytes({0x00, 0x02, 0x40})).toDouble())); // unnormal
    EXPECT_TRUE(std::isnan(RawExt(z7 + Bytes({0xC0, 0xFF, 0x7F})).toDouble()));
    EXPECT_EQ(RawExt(Bytes({0x01}) + std::string(9, '\0')).toDouble(), 0.0);
    EXPECT_EQ(RawExt(z7 + Bytes({0x80, 0xFE, 0x7F})).toDouble(), std::numeric_limits<double>::infinity());
    // Raw bytes survive untouched, whatever they hold.
    const auto odd = Bytes({0xCD, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xA4, 0x02, 0x40});
    // The writer emits the bytes as stored, so a save keeps encodings that fromDouble would not
    // have written.
    kx::ByteWriter w;
    w.ext80(RawExt(odd));
    EXPECT_EQ(w.data(), odd);
}

TEST(ByteReader, ReadsLittleEndianAndChecksBounds) {
    // The first seven bytes hold u8, u16 and u32. That leaves four bytes, too few for u64's eight.
    const std::string data = Bytes({0x01, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0xFF});
    kx::ByteReader r(data);
    EXPECT_EQ(r.u8(), 1);
    EXPECT_EQ(r.u16(), 0x1234);
    EXPECT_EQ(r.u32(), 0x12345678u);
    EXPECT_EQ(r.remaining(), 4u);
    EXPECT_THROW(r.u64(), kx::FormatError);
    EXPECT_EQ(r.remaining(), 4u); // a failed read consumes nothing
    // Four FF bytes read as i32 give -1.
    EXPECT_EQ(r.i32(), -1);
    EXPECT_TRUE(r.atEnd());
    EXPECT_THROW(r.u8(), kx::FormatError);
    // A count far beyond the data must also throw FormatError.
    EXPECT_THROW(r.bytes(std::numeric_limits<std::size_t>::max()), kx::FormatError);
}

TEST(ByteReader, WriterRoundTripsEveryWidthBitExactly) {
    // The quiet NaN carries a payload. Its bits are compared as an integer because NaN never
    // equals itself.
    const double nanWithPayload = std::bit_cast<double>(0x7FF8000000000123ULL);
    kx::ByteWriter w;
    w.u8(0xAB);
    w.i16(-2);
    w.i32(-3);
    w.i64(-4);
    w.f64(nanWithPayload);
    w.f32(1.5f);
    // The widths add up to 27 bytes with no padding between values.
    EXPECT_EQ(w.size(), 1u + 2 + 4 + 8 + 8 + 4);
    kx::ByteReader r(w.data());
    EXPECT_EQ(r.u8(), 0xAB);
    EXPECT_EQ(r.i16(), -2);
    EXPECT_EQ(r.i32(), -3);
    EXPECT_EQ(r.i64(), -4);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(r.f64()), 0x7FF8000000000123ULL);
    EXPECT_EQ(r.f32(), 1.5f);
    EXPECT_TRUE(r.atEnd());
}

TEST(NumberText, ParsesOnlyPlainDecimalNumbers) {
    struct Case {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"3", 3.0},      {" 12.5 ", 12.5}, {"\t-0.001", -0.001}, {"+7", 7.0},     {".5", 0.5}, {"5.", 5.0},
        {"1e3", 1000.0}, {"1E-2", 0.01},   {"-0", -0.0},         {"1e-400", 0.0}, {"inf", {}}, {"nan", {}},
        {"0x10", {}},    {"1,000", {}},    {"1e400", {}},        {"", {}},        {"-", {}},   {".", {}},
        {"1e", {}},      {"1 2", {}},      {"abc", {}},          {"1.2.3", {}},   {"--1", {}}, {"e5", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kx::ParseNumber(c.text), c.value) << c.text;
}

TEST(NumberText, FormatsFromDecimalDigitsHalfAwayFromZero) {
    struct Case {
        const char* text;
        int decimals;
        const char* out;
    } cases[] = {
        {"3", 2, "3.00"},
        {"3", 0, "3"},
        {"3", -1, "3"},
        {"1.005", 2, "1.01"},
        {"2.675", 2, "2.68"},
        {"1e3", 2, "1000.00"},
        {" 12.5 ", 2, "12.50"},
        {"-0.001", 2, "0.00"},
        {".5", 4, "0.5000"},
        {"2.5", 0, "3"},
        {"-2.5", 0, "-3"},
        {"9.995", 2, "10.00"},
        {"0.004", 2, "0.00"},
        {"-9.5", 0, "-10"},
        {"1e-400", 2, "0.00"},
        {"123.456e-1", 3, "12.346"},
        {"1", 2147483647, "1.000000000000000000"},
        {"0.000", 0, "0"},
        {"99", 1, "99.0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kx::FormatFixed(c.text, c.decimals), std::optional<std::string>(c.out))
            << c.text << " @" << c.decimals;
    EXPECT_FALSE(kx::FormatFixed("abc", 2));
    EXPECT_FALSE(kx::FormatFixed("1e400", 2));
    // Gives 1.01 although the stored double lies just below 1.005, so the double overload rounds a
    // decimal form of the value rather than its exact binary value.
    EXPECT_EQ(kx::FormatFixed(1.005, 2), "1.01");
    EXPECT_EQ(kx::FormatFixed(0.1 + 0.2, 2), "0.30");
    // The shortest text that reads back, with no trailing ".0".
    EXPECT_EQ(kx::FormatShortest(0.1), "0.1");
    EXPECT_EQ(kx::FormatShortest(-12.0), "-12");
}

TEST(NumberText, RoundsHalvesToEvenWithRangeChecks) {
    // Unlike FormatFixed, halves go to the even neighbour: 2.5 gives 2, while 3.5 gives 4.
    EXPECT_EQ(kx::RoundToInt<int>(2.5), 2);
    EXPECT_EQ(kx::RoundToInt<int>(3.5), 4);
    EXPECT_EQ(kx::RoundToInt<int>(-2.5), -2);
    EXPECT_FALSE(kx::RoundToInt<int>(3e9));
    EXPECT_FALSE(kx::RoundToInt<int>(std::nan("")));
    // -2^31 fits exactly and is accepted, while 2^31 is one past the range and is refused.
    EXPECT_EQ(kx::RoundToInt<std::int32_t>(-2147483648.0), INT32_MIN);
    EXPECT_FALSE(kx::RoundToInt<std::int32_t>(2147483648.0));
    EXPECT_FALSE(kx::TruncToInt<std::uint8_t>(256.0));
    // Truncation drops the fraction, so 255.9 gives 255, while 256 is outside uint8_t.
    EXPECT_EQ(kx::TruncToInt<std::uint8_t>(255.9), 255);
}

TEST(DateText, ConvertsDayCountsAndText) {
    struct Case {
        std::int32_t days;
        const char* text;
    } cases[] = {{0, "1899-12-30"},     {2, "1900-01-01"},       {60, "1900-02-28"},     {61, "1900-03-01"},
                 {38027, "2004-02-10"}, {-693593, "0001-01-01"}, {2958465, "9999-12-31"}};
    for (const auto& c : cases) {
        EXPECT_EQ(kx::FormatDate(c.days), c.text);
        EXPECT_EQ(kx::ParseDate(c.text), c.days) << c.text;
    }
    EXPECT_EQ(kx::FormatDate(-693594), "");
    EXPECT_EQ(kx::FormatDate(2958466), "");
    // The whole part is cut toward zero: -1.5 gives day -1, 1899-12-29, where rounding down would
    // give day -2. Likewise 38270.9 stays on day 38270.
    EXPECT_EQ(kx::FormatDateOfValue(-1.5), "1899-12-29");
    EXPECT_EQ(kx::FormatDateOfValue(38270.9), "2004-10-10");
    EXPECT_EQ(kx::FormatDateOfValue(std::nan("")), "");
    EXPECT_EQ(kx::FormatDateOfValue(3e6), "");
}

TEST(DateText, SplitsDateTimesRoundingMilliseconds) {
    struct Case {
        double value;
        std::int64_t day;
        int h, m, s, ms;
    };
    // Encodes 9:05:07 on day 46368.
    const double fixed = kx::EncodeDateTime(2026, 12, 12, 9, 5, 7);
    for (const Case& c : {
             Case{fixed, 46368, 9, 5, 7, 0},
             // A fixed clock a hair below the second is still that second.
             Case{fixed - 1e-10, 46368, 9, 5, 7, 0},
             Case{fixed + 0.5 / 86400.0, 46368, 9, 5, 7, 500},
             // Rounding up to midnight carries to the next day.
             Case{46368 + 0.9999999999, 46369, 0, 0, 0, 0},
         }) {
        const std::optional<kx::DateTimeSplit> t = kx::SplitDateTime(c.value);
        ASSERT_TRUE(t) << c.value;
        EXPECT_EQ(std::tuple(t->dayCount, t->hour, t->minute, t->second, t->millisecond),
                  std::tuple(c.day, c.h, c.m, c.s, c.ms))
            << c.value;
    }
    // NaN and a value beyond the last date give no split.
    EXPECT_FALSE(kx::SplitDateTime(std::nan("")));
    EXPECT_FALSE(kx::SplitDateTime(3e6));
}

TEST(DateText, ParsesOnlyWholeDatesThatExist) {
    struct Case {
        const char* text;
        std::optional<std::int32_t> days;
    } cases[] = {{"2004-2-10", 38027}, {" 2004-02-10\t", 38027}, {"2000-02-29", 36585},
                 {"2004-02-30", {}},   {"1900-02-29", {}},       {"2004/02/10", {}},
                 {"04-02-10", {}},     {"2004-02-10 08:00", {}}, {"0000-01-01", {}},
                 {"2004-002-10", {}},  {"2004-13-01", {}},       {"", {}},
                 {"20040-1-1", {}}};
    for (const auto& c : cases)
        EXPECT_EQ(kx::ParseDate(c.text), c.days) << c.text;
}

// The date parser that number formats use, given code page 936 bytes (年 C4EA, 月 D4C2,
// 日 C8D5, 上午 C9CFCEE7, 下午 CFC2CEE7). Seconds are read but nothing shows them.
TEST(DateText, ParsesTypedDatesAndTimes) {
    using P = kx::DateTimeParts;
    struct Case {
        const char* text;
        std::optional<P> parts;
    } cases[] = {
        {"1974-03-23 12:05", P{1974, 3, 23, 12, 5, 0}},
        {"2007/10/20", P{2007, 10, 20, 0, 0, 0}},
        {"2007.10.20", P{2007, 10, 20, 0, 0, 0}},
        {"2007\xC4\xEA"
         "10\xD4\xC2"
         "20\xC8\xD5",
         P{2007, 10, 20, 0, 0, 0}},
        {"2007\xC4\xEA"
         "1\xD4\xC2"
         "2\xC8\xD5 8:07",
         P{2007, 1, 2, 8, 7, 0}},
        {"07-10-20", P{2007, 10, 20, 0, 0, 0}},
        {"74-3-23", P{1974, 3, 23, 0, 0, 0}},
        {"0-1-1", P{2000, 1, 1, 0, 0, 0}},
        {"29-1-1", P{2029, 1, 1, 0, 0, 0}},
        {"30-1-1", P{1930, 1, 1, 0, 0, 0}},
        {"100-1-1", P{100, 1, 1, 0, 0, 0}},
        {"9999-12-31 23:59:59", P{9999, 12, 31, 23, 59, 59}},
        {" \t2004-02-29\r\n", P{2004, 2, 29, 0, 0, 0}},
        {"2007/10/20 \t 8:07", P{2007, 10, 20, 8, 7, 0}},
        {"2007-10-20 \xCF\xC2\xCE\xE7"
         "3:05",
         P{2007, 10, 20, 15, 5, 0}},
        {"2007-10-20 \xCF\xC2\xCE\xE7 3:05", P{2007, 10, 20, 15, 5, 0}},
        {"2007-10-20 \xC9\xCF\xCE\xE7"
         "12:05",
         P{2007, 10, 20, 0, 5, 0}},
        {"2007-10-20 3:05 PM", P{2007, 10, 20, 15, 5, 0}},
        {"2007-10-20 3:05pm", P{2007, 10, 20, 15, 5, 0}},
        {"2007-10-20 12:05 AM", P{2007, 10, 20, 0, 5, 0}},
        {"2007-10-20 12:05 pM", P{2007, 10, 20, 12, 5, 0}},
        {"8:07", P{1899, 12, 30, 8, 7, 0}},
        {"23:59:59", P{1899, 12, 30, 23, 59, 59}},
        {"2007-02-30", {}},
        {"2007-13-01", {}},
        {"2003-02-29", {}},
        {"2007-0-1", {}},
        {"24:00", {}},
        {"12:60", {}},
        {"12:5", {}},
        {"12:05:60", {}},
        {"0:00 AM", {}},
        {"13:00 PM", {}},
        {"\xCF\xC2\xCE\xE7"
         "3:05 PM",
         {}},
        {"2007", {}},
        {"20071020", {}},
        {"2007-10/20", {}},
        {"2007-10-20-", {}},
        {"2007-10-20T08:00", {}},
        {"2007-10-208:00", {}},
        {"99-1-1 ", P{1999, 1, 1, 0, 0, 0}},
        {"099-1-1", {}},
        {"12345-1-1", {}},
        {"2007-100-1", {}},
        {"Oct 20 2007", {}},
        {"\xA3\xB2\xA3\xB0\xA3\xB0\xA3\xB7-1-1", {}},
        {"abc", {}},
        {"", {}},
        {" ", {}},
        {"2007\xC4\xEA"
         "10-20",
         {}},
        {"2007-10-20 8:07 XM", {}},
    };
    // An empty optional for every text that must be refused.
    for (const auto& c : cases)
        EXPECT_EQ(kx::ParseOleDateTime(c.text), c.parts) << c.text;
}

TEST(Rounding, MulDivRoundsHalvesAwayFromZeroAndClamps) {
    struct Case {
        // The result is a × b / c, with halves rounded away from zero: 10 × 96 / 72 = 13.33 gives
        // 13, 3 / 2 = 1.5 gives 2, and -3 / 2 gives -2. A zero divisor returns -1. Results beyond
        // int32 clamp, so INT32_MIN × -1 gives INT32_MAX. INT32_MAX × INT32_MAX / INT32_MAX comes
        // back exact, so the product does not overflow in between.
        std::int32_t a, b, c, result;
    } cases[] = {
        {9, 96, 72, 12},
        {10, 96, 72, 13},
        {11, 96, 72, 15},
        {12, 96, 72, 16},
        {5, 96, 72, 7},
        {7, 96, 72, 9},
        {14, 96, 72, 19},
        {0, 96, 72, 0},
        {3, 1, 2, 2},
        {-3, 1, 2, -2},
        {3, -1, 2, -2},
        {-3, -1, -2, -2},
        {1, 1, 3, 0},
        {2, 1, 3, 1},
        {-2, 1, 3, -1},
        {5, 1, 0, -1},
        {INT32_MAX, INT32_MAX, 1, INT32_MAX},
        {INT32_MIN, -1, 1, INT32_MAX},
        {INT32_MIN, 1, 1, INT32_MIN},
        {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},
        {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kx::MulDiv(c.a, c.b, c.c), c.result) << c.a << " " << c.b << " " << c.c;
}

// The template's measure is the rounded 3.779527 a millimetre, paper's the exact 96 / 254 a
// tenth: stored sizes and printed pages depend on both staying as they are.
TEST(Units, ConvertAtTheTemplatesAndThePapersMeasure) {
    // static_assert pins both constants when the code is compiled, not just when the test runs.
    static_assert(kx::kUnitsPerMm == 3.779527);
    static_assert(kx::kUnitsPerPaperTenthMm == 0.3779527559055118);
    // 210 × 3.779527 = 793.70 rounds to 794, and 297 × 3.779527 = 1122.52 rounds to 1123. Back
    // again, 1123 / 3.779527 = 297.13 gives 297 whole millimetres.
    EXPECT_EQ(kx::Units::FromMm(210).Rounded<int>(), 794);
    EXPECT_EQ(kx::Units::FromMm(297).Rounded<int>(), 1123);
    EXPECT_EQ(kx::Units(1123).WholeMm(), 297);
    EXPECT_EQ(kx::Units(794).Mm(), 794 / 3.779527);
    EXPECT_EQ(kx::Units::FromTenthMm(25).Value(), 25 * 3.779527 / 10.0);
    EXPECT_EQ(kx::Units::FromPaperTenthMm(2100).Value(), 2100 * 0.3779527559055118);
    // Halves to even; nothing for what no int holds.
    EXPECT_EQ(kx::Units(2.5).Rounded<int>(), 2);
    // -3.5 lies halfway between -3 and -4 and goes to the even -4.
    EXPECT_EQ(kx::Units(-3.5).Rounded<int>(), -4);
    // 1e300 mm has no int, so the result is empty; NaN gives no whole millimetres either.
    EXPECT_FALSE(kx::Units::FromMm(1e300).Rounded<int>());
    EXPECT_FALSE(kx::Units(std::nan("")).WholeMm());
}

TEST(DateText, ClockCanBeFixed) {
    const double fixed = kx::EncodeDateTime(2004, 2, 10, 8, 30);
    // 8:30 is 8.5 / 24 = 0.3541666 of a day, added to day 38027.
    EXPECT_NEAR(fixed, 38027.354166, 1e-6);
    {
        // Now and Today return the fixed value only while clock exists, and Today drops the time
        // of day.
        kx::FixedClock clock(fixed);
        EXPECT_EQ(kx::Now(), fixed);
        EXPECT_EQ(kx::Today(), 38027.0);
    }
    // Once the scope ends, the real clock is back.
    EXPECT_NE(kx::Now(), fixed);
}

TEST(Base64, DecodesLenientlyAndEncodesInLines) {
    // The lenient decoder skips characters outside the alphabet, here CR, LF, '*' and '!', and it
    // accepts missing padding.
    EXPECT_EQ(kx::Base64Decode("SGVs\r\nbG8*gd29y!bGQ="), "Hello world");
    EXPECT_EQ(kx::Base64Decode("QQ"), "A");
    EXPECT_EQ(kx::Base64Decode("QUI"), "AB");
    EXPECT_EQ(kx::Base64Decode("QUJDR"), "ABC"); // a lone final character is dropped
    EXPECT_EQ(kx::Base64Encode("A"), "QQ==");
    const std::string hundred(100, '\x5A');
    const std::string enc = kx::Base64Encode(hundred);
    // 100 bytes encode to 136 characters, broken once after 76 with CR LF and no break at the end.
    EXPECT_EQ(enc.find("\r\n"), 76u);
    EXPECT_EQ(enc.rfind("\r\n"), 76u);
    EXPECT_NE(enc.substr(enc.size() - 2), "\r\n");
    EXPECT_EQ(kx::Base64Decode(enc), hundred);
}

TEST(Base64, SplitsLinesAtAnyBreak) {
    using V = std::vector<std::string_view>;
    // CR LF, LF and CR each end a line. A final break adds no empty line, and "a\n\r" holds two
    // breaks, LF and then a lone CR. Empty text has no lines.
    EXPECT_EQ(kx::SplitLines("a\r\nb\nc\rd"), (V{"a", "b", "c", "d"}));
    EXPECT_EQ(kx::SplitLines("a\r\n"), (V{"a"}));
    EXPECT_EQ(kx::SplitLines("a\n\nb"), (V{"a", "", "b"}));
    EXPECT_EQ(kx::SplitLines("\r\n"), (V{""}));
    EXPECT_EQ(kx::SplitLines(""), V{});
    EXPECT_EQ(kx::SplitLines("a\n\r"), (V{"a", ""}));
}

// The strict one-line form that XML picture data uses.
TEST(Base64Xml, EncodesOneLineAndDecodesStrictly) {
    const std::string gif =
        HexBytes("47494638396101000100800000ffffff00000021f90401000000002c0000000001000100"
                 "0002024401003b");
    const std::string gifText = "R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==";
    // 43 = 14 × 3 + 1 bytes make 15 groups and end with "==".
    ASSERT_EQ(gif.size(), 43u);
    EXPECT_EQ(kx::Base64EncodeLine(gif), gifText);
    EXPECT_EQ(kx::Base64DecodeStrict(gifText), gif);
    EXPECT_EQ(kx::Base64EncodeLine(""), "");
    EXPECT_EQ(kx::Base64EncodeLine("A"), "QQ==");
    EXPECT_EQ(kx::Base64EncodeLine("AB"), "QUI=");
    const std::string hundred(100, '\x5A');
    const std::string line = kx::Base64EncodeLine(hundred);
    // ceil(100 / 3) = 34 groups make 136 characters on one line.
    EXPECT_EQ(line.size(), 136u);
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(kx::Base64DecodeStrict(line), hundred);

    // CR LF and a space after every 7 characters are skipped.
    std::string broken;
    // When i is a multiple of 14 the break is CR LF, otherwise a space and a tab, so the strict
    // decoder must skip tabs as well.
    for (std::size_t i = 0; i < gifText.size(); i += 7)
        broken += gifText.substr(i, 7) + (i % 14 == 0 ? "\r\n" : " \t");
    EXPECT_EQ(kx::Base64DecodeStrict(broken), gif);

    const struct {
        const char* text;
        std::optional<std::string> bytes;
    } cases[] = {
        {"", std::string()},
        {"QQ==", std::string("A")},
        {"QUI=", std::string("AB")},
        {"QQ", std::string("A")},
        {"QQ=", std::string("A")},
        {"QUI", std::string("AB")},
        {" QUJD\r\n", std::string("ABC")},
        {"Q", std::nullopt},
        {"QUJDR", std::nullopt},
        {"QQ=A", std::nullopt},
        {"QU!D", std::nullopt},
        {"QU-_", std::nullopt},
        {"=QQ", std::nullopt},
        {"QQ===", std::nullopt},
        {"QUJD=", std::nullopt},
        {"QQ==QQ==", std::nullopt},
        {"QUI\x80", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kx::Base64DecodeStrict(c.text), c.bytes) << c.text;
}

TEST(LRect, InflatesWithoutWrappingAtTheEndsOfTheRange) {
    constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
    // Inflating clamps at the ends of the int32 range instead of wrapping: kMax stays kMax and
    // kMin stays kMin, while the other edges still move.
    EXPECT_EQ((kx::LRect{0, 0, kMax, 10}.inflated(1, 1)), (kx::LRect{-1, -1, kMax, 11}));
    EXPECT_EQ((kx::LRect{kMin, kMin, 0, 0}.inflated(1, 1)), (kx::LRect{kMin, kMin, 1, 1}));
    EXPECT_EQ((kx::LRect{kMin, 0, kMax, 0}.inflated(-1, 0)), (kx::LRect{kMin + 1, 0, kMax - 1, 0}));
    // Negative amounts shrink: left and right move out by 4, top and bottom move in by 2.
    EXPECT_EQ((kx::LRect{10, 20, 30, 40}.inflated(4, -2)), (kx::LRect{6, 22, 34, 38}));
}
