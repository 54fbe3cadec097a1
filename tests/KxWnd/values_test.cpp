/*
 * Tests how items turn input text into stored values and stored values back into text. Numeric
 * edits and amounts round and check their input, dates convert between text and a day count, and
 * edits build display text with grouping and decorations. Pictures decode base64 into an image,
 * and data sources are indexed with bounds checks. A rejected input must throw KxConvertError and
 * leave the old value in place. Picture data comes from the first picture record of a fixture
 * clip.
 */
#include "untKXItem.h"

#include "kx/Base64.h"
#include "kx/QtBytes.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImageReader>

#include <cmath>
#include <limits>

namespace {

// The fixture's picture text (base64 with CR LF between lines), read from its record.
QByteArray FixturePictureData() {
    // If the fixture cannot be opened, the result is empty, and the "\r\n" assertion in
    // PictureData fails.
    QFile file(KX_FIXTURE_DIR "/all-kinds.clip");
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray clip = file.readAll();
    kx::ByteReader in(kx::View(clip));
    // Clip layout: a 32-bit item count, then for each item a kind byte and its record.
    // CreateItemFromBuffer consumes the record, so the next u8 reads the next kind byte.
    const std::int32_t count = in.i32();
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint8_t kind = in.u8();
        std::unique_ptr<TKxItem> item = CreateItemFromBuffer(kind, in);
        if (kind == ikPicture)
            return dynamic_cast<TKxPicture&>(*item).Data;
    }
    return {};
}

} // namespace

TEST(ItemValues, EditSetValueWithOnlyDigit) {
    struct Case {
        std::int32_t decimals;
        const char* text;
        const char* value;
    };
    // Halves round away from zero on the decimal text: 1.005 gives 1.01 and 2.675 gives 2.68,
    // though both are just below the half as doubles. -2.5 gives -3, and -0.001 rounds to "0.00"
    // with no sign. Decimals of -1 act as 0, the largest decimals give 18 places, blanks are
    // trimmed, and empty text stores an empty value.
    const Case cases[] = {
        {2, "3", "3.00"},
        {0, "3", "3"},
        {-1, "3", "3"},
        {2, "1.005", "1.01"},
        {2, "2.675", "2.68"},
        {2, "1e3", "1000.00"},
        {2, " 12.5 ", "12.50"},
        {2, "-0.001", "0.00"},
        {4, ".5", "0.5000"},
        {0, "2.5", "3"},
        {0, "-2.5", "-3"},
        {2147483647, "1", "1.000000000000000000"},
        {2, "", ""},
    };
    for (const Case& c : cases) {
        TKxEdit edit;
        edit.Value = "old";
        edit.Decimal = c.decimals;
        edit.SetValue(c.text);
        EXPECT_EQ(edit.Value, QByteArray(c.value)) << c.decimals << " " << c.text;
        EXPECT_EQ(edit.Decimal, c.decimals); // the stored field is kept
    }
    // The cases above depend on a default-built TKxEdit accepting only numbers.
    for (const char* bad : {"inf", "nan", "0x10", "1,000", "abc", "1e400", "-"}) {
        TKxEdit edit;
        edit.Value = "7.00";
        EXPECT_THROW(edit.SetValue(bad), KxConvertError) << bad;
        EXPECT_EQ(edit.Value, QByteArray("7.00"));
    }
    TKxEdit text;
    // With OnlyDigit 0 the text is stored without checks.
    text.OnlyDigit = 0;
    text.SetValue("abc");
    EXPECT_EQ(text.Value, QByteArray("abc"));
}

TEST(ItemValues, AmountSetValue) {
    // An amount always keeps two places, so "1234.5" is stored as "1234.50".
    TKxCurrency amount;
    amount.SetValue("1234.5");
    EXPECT_EQ(amount.Value, QByteArray("1234.50"));
    EXPECT_THROW(amount.SetValue("12x"), KxConvertError);
    EXPECT_EQ(amount.Value, QByteArray("1234.50"));
    amount.SetValue("");
    EXPECT_EQ(amount.Value, QByteArray());

    TKxUpperCurrency upper;
    upper.SetValue("-3"); // stored as given; refused at entry and print
    EXPECT_EQ(upper.Value, QByteArray("-3.00"));
    EXPECT_THROW(upper.SetValue("abc"), KxConvertError);
    upper.SetValue("");
    EXPECT_EQ(upper.Value, QByteArray());
}

TEST(ItemValues, DateSetValueAndText) {
    TKxDate date;
    // Value counts days, with day 0 at 1899-12-30 (first case below). Single-digit months and
    // surrounding blanks are accepted.
    for (const char* text : {"2004-2-10", "2004-02-10", " 2004-02-10 "}) {
        date.Value = 1;
        date.SetValue(text);
        EXPECT_EQ(date.Value, 38027.0) << text;
    }
    // Only a real YYYY-MM-DD date is accepted, so February 30, slashes, two-digit years and a time
    // part all throw.
    for (const char* bad : {"2004-02-30", "2004/02/10", "04-02-10", "2004-02-10 08:00", "abc"}) {
        date.Value = 5;
        EXPECT_THROW(date.SetValue(bad), KxConvertError) << bad;
        EXPECT_EQ(date.Value, 5.0);
    }
    date.Value = 38027;
    // Empty text sets ValueEmpty and keeps the number, and GetValueText stays empty while the flag
    // is set. The next valid date clears the flag, which the cases below rely on.
    date.SetValue("");
    EXPECT_EQ(date.ValueEmpty, 1);
    EXPECT_EQ(date.GetValueText(), QByteArray());
    EXPECT_EQ(date.Value, 38027.0);
    date.SetValue("2004-10-10");
    EXPECT_EQ(date.ValueEmpty, 0);

    struct Case {
        double value;
        const char* text;
    };
    // Day 60 is 1900-02-28 and day 61 is 1900-03-01, so there is no February 29 in 1900. Fractions
    // are cut toward zero, so -1.5 is day -1 and 38270.9 is day 38270. NaN, infinities and far-out
    // days give empty text.
    const Case cases[] = {{0, "1899-12-30"},
                          {60, "1900-02-28"},
                          {61, "1900-03-01"},
                          {-1.5, "1899-12-29"},
                          {38270.9, "2004-10-10"},
                          {std::numeric_limits<double>::quiet_NaN(), ""},
                          {3e6, ""},
                          {-std::numeric_limits<double>::infinity(), ""}};
    for (const Case& c : cases) {
        date.Value = c.value;
        EXPECT_EQ(date.GetValueText(), QByteArray(c.text)) << c.value;
    }
}

TEST(ItemValues, EditText) {
    const QByteArray heji("\xBA\xCF\xBC\xC6:"); // 合计:
    const QByteArray yen("\xA3\xA4");           // ￥
    const QByteArray yuan("\xD4\xAA");          // 元
    struct Case {
        std::uint8_t autoUpper, thousandSplit;
        QByteArray prefix, symbol, suffix;
        const char* value;
        QByteArray text;
    };
    // Only the integer part is grouped, and the sign is kept. "1234." loses its trailing dot, and
    // text that is not a number passes unchanged. "0.00" shows only prefix, symbol and suffix, and
    // an empty value drops them too. AutoUpper 2 and 7 leave just the decorations.
    const Case cases[] = {
        {0, 1, "", "", "", "1234567.50", "1,234,567.50"},
        {0, 1, "", "", "", "1234", "1,234"},
        {0, 1, "", "", "", "123", "123"},
        {0, 1, "", "", "", "-123.00", "-123.00"},
        {0, 1, "", "", "", "-1234.5", "-1,234.5"},
        {0, 1, "", "", "", "1234.", "1,234"},
        {0, 1, "", "", "", "12a34.5", "12a34.5"},
        {0, 0, "", "", "", "1234567.50", "1234567.50"},
        {0, 1, heji, yen, yuan, "0.00", heji + yen + yuan},
        {0, 1, heji, yen, yuan, "", ""},
        {1, 1, "", "", "", "10050.00",
         "\xD2\xBC\xCD\xF2\xC1\xE3\xCE\xE9\xCA\xB0\xD4\xAA\xD5\xFB"}, // 壹万零伍拾元整
        {2, 1, "P", "S", "X", "12.00", "PSX"},
        {7, 1, "P", "S", "X", "12.00", "PSX"},
    };
    for (const Case& c : cases) {
        TKxEdit edit;
        edit.AutoUpper = c.autoUpper;
        edit.ThousandSplit = c.thousandSplit;
        edit.Prefix = c.prefix;
        edit.CurrencySymbol = c.symbol;
        edit.Suffix = c.suffix;
        edit.Value = c.value;
        EXPECT_EQ(edit.GetText(), c.text) << c.value << " AutoUpper " << int(c.autoUpper);
    }
    TKxEdit plain;
    // For a text edit the currency symbol is left out, giving prefix, value and suffix.
    plain.OnlyDigit = 0;
    plain.Prefix = "P";
    plain.CurrencySymbol = "S";
    plain.Suffix = "X";
    plain.Value = "abc";
    EXPECT_EQ(plain.GetText(), QByteArray("PabcX"));
}

TEST(ItemValues, PictureData) {
    // The fixture's picture is JPEG, so the Qt jpeg plugin must be present.
    ASSERT_TRUE(QImageReader::supportedImageFormats().contains("jpeg"));
    const QByteArray data = FixturePictureData();
    ASSERT_TRUE(data.contains("\r\n"));

    TKxPicture picture;
    QByteArray noisy = data;
    // "*!" is not base64. Data still keeps the text exactly as given, and it decodes to the 2x2
    // image, so such characters are skipped.
    noisy.insert(10, "*!");
    picture.SetData(noisy);
    EXPECT_EQ(picture.Data, noisy);
    EXPECT_EQ(picture.Image.size(), QSize(2, 2));

    // Text that does not decode to an image clears both Data and Image.
    picture.SetData("not a picture");
    EXPECT_EQ(picture.Data, QByteArray());
    EXPECT_TRUE(picture.Image.isNull());

    picture.SetData(data);
    EXPECT_FALSE(picture.Image.isNull());
    picture.SetData("");
    EXPECT_TRUE(picture.Image.isNull());

    // A valid base64 text of bytes that are no JPEG.
    picture.SetData(QByteArray::fromStdString(kx::Base64Encode("GIF89a not really")));
    EXPECT_EQ(picture.Data, QByteArray());
    EXPECT_TRUE(picture.Image.isNull());
}

TEST(ItemValues, DataSources) {
    TKxDataSources sources;
    // Add returns a reference to the new source. Items takes a 0-based index and throws
    // std::out_of_range on either side of the range, as GetColumn does.
    TKxDataSource& a = sources.Add("A");
    a.AddColumn("x");
    a.AddColumn("y");
    sources.Add("B");
    EXPECT_EQ(sources.Count(), 2);
    EXPECT_EQ(sources.Items(0).ColumnCount(), 2);
    EXPECT_EQ(sources.Items(0).GetColumn(1), QByteArray("y"));
    EXPECT_EQ(sources.Items(1).Name, QByteArray("B"));
    EXPECT_THROW(sources.Items(5), std::out_of_range);
    EXPECT_THROW(sources.Items(-1), std::out_of_range);
    EXPECT_THROW(a.GetColumn(2), std::out_of_range);
}
