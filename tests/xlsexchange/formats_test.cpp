// Display text of numbers, and RK numbers.
#include "Biff.h"
#include "NumberFormat.h"
#include "XlsTestUtil.h"

#include "kx/NumberText.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Formats v under code and turns the UTF-16 result into UTF-8 one code unit at a time, so it
// compares directly with the table's UTF-8 literals. A unit below 0x80 takes one byte, below 0x800
// two, and any other three. A surrogate pair would come out as two separate three-byte sequences.
std::string Show(double v, std::u16string code, bool date1904 = false) {
    // Built once and shared by every call in every test below.
    static kxxls::NumberFormatter f;
    const std::u16string s = f.format(v, code, date1904);
    std::string utf8;
    for (char16_t c : s) { // the table's texts are all in the Basic Multilingual Plane
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
        } else if (c < 0x800) {
            // Two-byte form, e.g. ¥ (U+00A5): 0xA5 >> 6 is 2, giving 0xC2, then 0x80 | (0xA5 &
            // 0x3F) gives 0xA5.
            utf8 += static_cast<char>(0xC0 | (c >> 6));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            utf8 += static_cast<char>(0xE0 | (c >> 12));
            utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return utf8;
}

// A fixed stream of pseudo-random numbers.
class XorShift {
public:
    // A zero seed would never leave zero, since every shift and xor of zero is zero; both seeds
    // used below are nonzero.
    explicit XorShift(std::uint64_t seed)
        : state_(seed) {}
    // Each call advances the state and returns it, so the whole sequence is fixed by the seed and
    // every run repeats it exactly.
    std::uint64_t operator()() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return state_;
    }

private:
    std::uint64_t state_;
};

// Copies the code of a built-in format id into the string type that Show takes.
std::u16string Id(int id) {
    return std::u16string(kxxls::BuiltInFormatCode(id));
}

} // namespace

TEST(XlsFormats, DisplayText) {
    using kxxls::FormatGeneral;
    EXPECT_EQ(FormatGeneral(12.5), "12.5");
    // 0.1 + 0.2 is 0.30000000000000004 as a double; General rounds to 15 significant digits,
    // giving "0.3".
    EXPECT_EQ(FormatGeneral(0.1 + 0.2), "0.3");
    EXPECT_EQ(FormatGeneral(123456789012345.0), "123456789012345");
    EXPECT_EQ(FormatGeneral(6901234567890.0), "6901234567890");
    // 123456789012345 has 15 digits and prints whole, but 1e15 needs 16 digits and switches to the
    // exponent form.
    EXPECT_EQ(FormatGeneral(1e15), "1E+15");
    EXPECT_EQ(FormatGeneral(1e-10), "1E-10");
    EXPECT_EQ(FormatGeneral(-0.0), "0");
    EXPECT_EQ(FormatGeneral(1e300), "1E+300");
    EXPECT_EQ(FormatGeneral(-123456789), "-123456789");
    struct Case {
        std::u16string code;
        double value;
        const char* text;
        // Most rows use the 1900 date system; the one row marked true uses 1904, where serial
        // 43860 reaches the same day that 45322 reaches in 1900, 1462 days apart.
        bool date1904 = false;
    } cases[] = {
        {Id(2), 12.5, "12.50"},
        {Id(4), 1234567.891, "1,234,567.89"},
        {Id(3), -1234.5, "-1,235"},
        {Id(9), 0.005, "1%"},
        {Id(10), 0.125, "12.50%"},
        {Id(11), 12345, "1.23E+04"},
        {Id(48), 12345, "12.3E+3"},
        {Id(12), 1.25, "1 1/4"},
        {Id(14), 45322, "2024-1-31"},
        {Id(22), 45322.5, "2024-1-31 12:00"},
        {u"yyyy-mm-dd", 45322, "2024-01-31"},
        {Id(31), 45322, "2024年1月31日"},
        {Id(27), 45322, "2024年1月"},
        {u"yyyy-mm-dd", 43860, "2024-01-31", true},
        {Id(20), 45322.75, "18:00"},
        {Id(46), 1.5, "36:00:00"},
        {Id(18), 0.75, "6:00 PM"},
        {Id(34), 0.75, "下午6时00分"},
        {Id(15), 45322, "31-Jan-24"},
        {u"0.00_);[Red](0.00)", -5, "(5.00)"},
        {u"\"¥\"#,##0.00;\"¥\"\\-#,##0.00", -1234.5, "¥-1,234.50"},
        {u"[$¥-804]#,##0.00", 1234.5, "¥1,234.50"},
        {u"[>100]0;0.00", 50, "50.00"},
        {u"[>100]0;0.00", 150, "150"},
        {u"0;-0;\"零\";@", 0, "零"},
        {u"#,##0,", 1234567, "1,235"},
        {u"000000", 123, "000123"},
        {u"#,##0.00_ ", 1234.5, "1,234.50 "},
        {u"0.00", -0.004, "-0.00"},
        {u"yyyy-mm-dd", -1, "-1"},
        {Id(47), 0.000011574, "00:01.0"},
        {Id(37), -1234, "(1,234)"},
        {u"@", 2.5, "2.5"},
        {u"dddd, mmmm d", 45322, "Wednesday, January 31"},
        {u"0.0#", 1.5, "1.5"},
        {Id(13), 0.3333333, "  1/3 "},
    };
    // The value goes into the message so that a failing row can be found.
    for (const auto& c : cases) {
        EXPECT_EQ(Show(c.value, c.code, c.date1904), c.text) << "value " << c.value;
    }
}

// The cases show the RK layout: with the low two bits clear the word is the top 32 bits of a
// double (0x3FF00000 is 1.0); bit 1 marks a signed integer in the upper 30 bits (0x06 is 1, 0x4B2
// is 300, 0xFFFFFFFE is -1); bit 0 divides by 100 (0x0F is 3 / 100, 0xC0E7 is 12345 / 100,
// 0x3FF00001 is 1.0 / 100).
TEST(XlsFormats, RkDecoding) {
    struct Case {
        uint32_t rk;
        double value;
    } cases[] = {
        {0x3FF00000, 1},          {0x00000006, 1},
        {0x0000000F, 0.03},       {0xFFFFFFFE, -1},
        {0x3FF00001, 0.01},       {0x000004B2, 300},
        {0x0000C0E7, 123.45},     {0x7FFFFFFE, 536870911},
        {0x80000002, -536870912}, {0x405EDD2D, 1.23455810546875},
    };
    // 0x7FFFFFFE and 0x80000002 are the ends of the integer form, 2^29 - 1 and -2^29; EXPECT_EQ on
    // doubles allows no rounding, so DecodeRk must give each value exactly.
    for (const auto& c : cases)
        EXPECT_EQ(kxxls::DecodeRk(c.rk), c.value) << std::hex << c.rk;
    // Every number written as RK decodes to its value; others have no RK form.
    for (double v : {0.0, -0.0, 1.0, 0.03, 123.45, -536870912.0, 536870911.0, 1.5, 1e300, 0.1, 2147483647.0,
                     45322.5, -7.0, 12.5}) {
        // Values with no RK form are skipped here; memcmp compares all eight bytes, so -0.0 must
        // not come back as 0.0.
        if (auto rk = kxxls::EncodeRk(v)) {
            const double d = kxxls::DecodeRk(*rk);
            EXPECT_EQ(std::memcmp(&d, &v, 8), 0) << v;
        }
    }
    // 2147483647 lies past the largest integer form, 536870911, so it must have no RK form.
    EXPECT_FALSE(kxxls::EncodeRk(2147483647.0));
    // The low 32 bits of 12.5's double are all zero, so its top half alone holds it exactly.
    EXPECT_TRUE(kxxls::EncodeRk(12.5));
}

// General takes short cuts for whole numbers, cents and short decimals: each must give what
// rounding to 15 significant digits gives (to_chars' general form, as %.15g, written with "E").
TEST(XlsFormats, GeneralMatchesFifteenDigits) {
    // Builds the expected text from to_chars. For example, "1e+15" splits at e = 1 into "1", the
    // sign "+" and the exponent "15", giving "1E+15". "-0" becomes "0", as General shows it.
    auto reference = [](double v) {
        char buf[64];
        const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
        std::string s(buf, r.ptr);
        const auto e = s.find('e');
        if (e == std::string::npos)
            return s == "-0" ? std::string("0") : s;
        std::string exp = s.substr(e + 2);
        while (exp.size() > 2 && exp[0] == '0')
            exp.erase(0, 1);
        return s.substr(0, e) + "E" + s[e + 1] + exp;
    };
    XorShift next(0x9E3779B97F4A7C15ull);
    // Every mismatch counts toward the final check, but only the first ten are reported.
    int bad = 0;
    // Reused across calls, so a FormatGeneralTo that kept earlier text would differ from
    // FormatGeneral.
    std::string into;
    auto check = [&](double v) {
        // NaN and infinities from random bit patterns skip the reference comparison but still go
        // through the FormatGeneralTo check below.
        if (std::isfinite(v) && kxxls::FormatGeneral(v) != reference(v) && ++bad <= 10)
            ADD_FAILURE() << std::hexfloat << v << ": " << kxxls::FormatGeneral(v) << " vs " << reference(v);
        kxxls::FormatGeneralTo(v, into);
        if (into != kxxls::FormatGeneral(v) && ++bad <= 10)
            ADD_FAILURE() << std::hexfloat << v << ": FormatGeneralTo gives " << into;
    };
    // Each round tries four kinds of value: any bit pattern; a signed integer in [-1e15, 1e15)
    // over a power of ten from 1 to 1e19; cents within ±1e6; and an integer below a million scaled
    // by 2^-100 up to 2^99.
    for (int i = 0; i < 100000; ++i) {
        const std::uint64_t bits = next();
        double raw;
        std::memcpy(&raw, &bits, sizeof raw);
        check(raw);
        check(static_cast<double>(static_cast<std::int64_t>(next() % 2000000000000000ull) -
                                  1000000000000000ll) /
              std::pow(10.0, static_cast<double>(next() % 20)));
        check(static_cast<double>(static_cast<std::int64_t>(next() % 200000000) - 100000000) / 100.0);
        check(std::ldexp(static_cast<double>(next() % 1000000), static_cast<int>(next() % 200) - 100));
    }
    // Amounts whose x 100 is not whole (0.07 x 100 is 7.000000000000001), near misses of cents, and
    // decimals around the bounds of the short cut for up to 6 places.
    const double edges[] = {1e15,
                            999999999999999.0,
                            999999999999999.5,
                            1e-4,
                            1e-5,
                            0.00012345,
                            1e14,
                            1e300,
                            5e-324,
                            -1234.5,
                            0.05,
                            -0.05,
                            1e-2,
                            999.9999999999999,
                            9.999999999999999e14,
                            0.07,
                            -123.07,
                            1.1,
                            2.675,
                            0.005,
                            0.015,
                            -0.035,
                            9999999999999.99,
                            1.0000000000000002,
                            0.07000000000000001,
                            0.0001,
                            0.00012,
                            7238.999509,
                            0.4005,
                            123456789.123456,
                            99999999.999999,
                            99999999999999.9,
                            0.1234565,
                            -38607.046553};
    for (double v : edges)
        check(v);
    EXPECT_EQ(bad, 0);
}

// The quick path for plain decimals gives exactly what kx::ParseNumber gives (the sign of zero
// too), and every other text goes to it.
TEST(XlsFormats, CellNumbersAsParseNumber) {
    // Fixed seed, so the 200000 generated texts are the same on every run.
    XorShift next(0x2545F4914F6CDD1Dull);
    std::vector<std::string> texts = {"0",
                                      "-0",
                                      "+0",
                                      "007",
                                      ".5",
                                      "5.",
                                      "-.25",
                                      "1.2.3",
                                      "",
                                      "-",
                                      ".",
                                      " 12",
                                      "12 ",
                                      "1e3",
                                      "1E-2",
                                      "0x10",
                                      "1,000",
                                      "12a",
                                      "--1",
                                      "+-1",
                                      "123456789012345",
                                      "1234567890123456",
                                      "0.000000000000001",
                                      "999999999999999.",
                                      "-99999999999999.9"};
    // Each generated text has a sign one time in three, then 0 to 11 digits, a dot three times in
    // four, and 0 to 8 more digits. Bare signs, lone dots and empty strings therefore occur too.
    for (int i = 0; i < 200000; ++i) {
        std::string t;
        const std::uint64_t r = next();
        if (r % 3 == 0)
            t += (r >> 8) % 2 ? "-" : "+";
        const int before = static_cast<int>((r >> 16) % 12), after = static_cast<int>((r >> 24) % 9);
        for (int k = 0; k < before; ++k)
            t += static_cast<char>('0' + next() % 10);
        if ((r >> 32) % 4)
            t += '.';
        for (int k = 0; k < after; ++k)
            t += static_cast<char>('0' + next() % 10);
        texts.push_back(t);
    }
    int bad = 0;
    for (const std::string& t : texts) {
        // Both must agree on rejecting a text; when both accept it, memcmp makes the two doubles
        // match bit for bit.
        const std::optional<double> quick = kxxls::ParseCellNumber(t), slow = kx::ParseNumber(t);
        const bool same = quick.has_value() == slow.has_value() &&
                          (!quick || std::memcmp(&*quick, &*slow, sizeof(double)) == 0);
        if (!same && ++bad <= 10)
            ADD_FAILURE() << "\"" << t << "\"";
    }
    EXPECT_EQ(bad, 0);
}

// Values no fraction or format can show (found by fuzzing: a huge number under "# ?/?" overflowed
// the integer counts).
TEST(XlsFormats, ValuesBeyondTheFormat) {
    // The expected texts show the whole part written in full even past 15 digits: 3.79475e110
    // gives 15 significant digits and 96 zeros (111 digits), and its zero fraction becomes four
    // spaces, the width of " ?/?". 1e20 under "?/?" gives a 21-digit numerator over 1.
    struct Case {
        double value;
        std::u16string code;
        std::string text;
    } cases[] = {
        {3.79475e110, u"# ?/?", "379475000000000" + std::string(96, '0') + "    "},
        {1e20, u"?/?", "100000000000000000000/1"},
        {1e14, u"?/1000000", "100000000000000000000/1000000"},
        {1234.5, u"# ?/?", "1234 1/2"},
        {0.75, u"?/1000000", "750000/1000000"},
        {std::numeric_limits<double>::infinity(), u"0.00", "#NUM!"},
        {std::numeric_limits<double>::quiet_NaN(), u"# ?/?", "#NUM!"},
        {-std::numeric_limits<double>::infinity(), u"yyyy-mm-dd", "#NUM!"},
    };
    // Infinities and NaN give "#NUM!" whatever the code, date codes included.
    for (const auto& c : cases)
        EXPECT_EQ(Show(c.value, c.code), c.text) << c.value;
}
