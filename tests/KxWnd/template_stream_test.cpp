/*
 * Checks reading and writing of templates and their item records against fixture files.
 * all-kinds.json gives each record's kind, offset and length and where the formula tail starts.
 * Each test reads a template or record, writes it again and compares bytes, or damages the input
 * and checks the reported error. LoadOver fills a template with non-default values before each
 * read, so a failed read can be checked for what it clears and what it keeps. Records exist in two
 * forms: the template form and the clipboard form, where each record is preceded by a kind byte.
 */
#include "untKXItem.h"
#include "untKxTemplate.h"
#include "untKxWndHelper.h"

#include "kx/QtBytes.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include <cmath>
#include <cstring>
#include <random>

namespace {

QByteArray Fixture(const char* name) {
    // KX_FIXTURE_DIR is a string literal macro, so "/" is pasted onto it at compile time.
    QFile file(QString(KX_FIXTURE_DIR "/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

struct RecordIndex {
    int kind;
    qsizetype offset;
    qsizetype length;
};

struct FixtureIndex {
    std::vector<RecordIndex> items;
    qsizetype tail = 0;
};

// The fixture's JSON index is trusted as written; a missing field reads as 0, which would make
// later offsets point at the file's start.
FixtureIndex Index() {
    const QJsonObject json = QJsonDocument::fromJson(Fixture("all-kinds.json")).object();
    FixtureIndex index;
    for (const QJsonValue v : json["items"].toArray()) {
        const QJsonObject o = v.toObject();
        index.items.push_back({o["kind"].toInt(), o["offset"].toInteger(), o["length"].toInteger()});
    }
    index.tail = json["tail_offset"].toInteger();
    return index;
}

// The template form goes through SaveToStream and the clipboard form through SaveToBuffer; both
// write into the same kind of ByteWriter.
QByteArray Save(const TKxItem& item, TKxRecordForm form) {
    kx::ByteWriter out;
    if (form == TKxRecordForm::Template)
        item.SaveToStream(out);
    else
        item.SaveToBuffer(out);
    return kx::ToQByteArray(out.data());
}

// Returns a short message for an EXPECT stream: the first differing offset, otherwise the two
// sizes if one is a prefix of the other, otherwise "equal".
std::string FirstDifference(const QByteArray& a, const QByteArray& b) {
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i)
        if (a[i] != b[i])
            return "first difference at offset " + std::to_string(i);
    return a.size() == b.size() ? "equal"
                                : "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
}

void PatchI32(QByteArray& data, qsizetype offset, std::int32_t v) {
    std::memcpy(data.data() + offset, &v, 4); // little-endian host
}

// Bytes are copied raw, just as in PatchI32, so the value lands little-endian on the hosts these
// tests run on.
void PatchI64(QByteArray& data, qsizetype offset, std::int64_t v) {
    std::memcpy(data.data() + offset, &v, 8);
}

// Loads into a template that held something before, and checks what a failure leaves.
TKxReadResult LoadOver(const QByteArray& data, TKxTemplate& tpl) {
    // These values differ from a fresh template's, so the checks below can tell that a failed read
    // left them in place.
    tpl.PageWidth = 500;
    tpl.PageHeight = 600;
    tpl.BkColor = 0x010203;
    tpl.ItemList.push_back(CreateItem(ikRect));
    tpl.ExpList = {"A=1"};
    tpl.SetPicture(QImage(1, 1, QImage::Format_RGB32));
    const TKxReadResult result = ReadTemplateStream(data, tpl);
    // On failure the items, formulas and picture must be cleared, while page size and background
    // color keep what the template held before the read.
    if (!result.ok) {
        EXPECT_EQ(result.message, QStringLiteral("文件格式不正确!"));
        EXPECT_TRUE(tpl.ItemList.empty());
        EXPECT_TRUE(tpl.ExpList.isEmpty());
        EXPECT_TRUE(tpl.Picture.isNull());
        EXPECT_EQ(tpl.HasPicture, 0);
        EXPECT_EQ(tpl.PageWidth, 500);
        EXPECT_EQ(tpl.PageHeight, 600);
        EXPECT_EQ(tpl.BkColor, 0x010203u);
    }
    return result;
}

TKxReadError Fails(const QByteArray& data) {
    TKxTemplate tpl;
    const TKxReadResult result = LoadOver(data, tpl);
    EXPECT_FALSE(result.ok);
    return result.error;
}

} // namespace

TEST(TemplateStream, AllKindsRoundTrip) {
    const QByteArray file = Fixture("all-kinds.tpl");
    TKxTemplate tpl;
    const TKxReadResult result = ReadTemplateStream(file, tpl);
    ASSERT_TRUE(result.ok) << result.message.toStdString();
    const QByteArray saved = WriteTemplateStream(tpl);
    // The file is written back byte for byte, including fields the reader only carries through.
    EXPECT_EQ(saved, file) << FirstDifference(saved, file);

    EXPECT_EQ(tpl.PageWidth, 800);
    EXPECT_EQ(tpl.PageHeight, 1100);
    EXPECT_EQ(tpl.BkColor, 0x00F0E0D0u);
    EXPECT_EQ(tpl.HasPicture, 1);
    EXPECT_EQ(tpl.Picture.size(), QSize(2, 2));
    ASSERT_EQ(tpl.ExpList.size(), 2);
    EXPECT_EQ(tpl.ExpList[1], QByteArray("\xB4\xF3\xD0\xB4=\xBA\xCF\xBC\xC6")); // 大写=合计

    const FixtureIndex index = Index();
    ASSERT_EQ(tpl.ItemList.size(), index.items.size());
    for (std::size_t i = 0; i < index.items.size(); ++i)
        EXPECT_EQ(int(tpl.ItemList[i]->Kind()), index.items[i].kind);

    // Fields whose reading is easy to get subtly wrong.
    const auto& label = dynamic_cast<const TKxLabel&>(*tpl.ItemList[0]);
    const kx::Ext80::Raw oldTen3 = {0xCD, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xA4, 0x02, 0x40};
    EXPECT_EQ(label.FontSize.raw(), oldTen3);
    EXPECT_NEAR(label.FontSize.toDouble(), 10.3, 1e-12);
    // Italic keeps the stored 4 rather than being reduced to a boolean.
    EXPECT_EQ(label.Italic, 4);
    EXPECT_EQ(label.LineSpace, 0);
    const auto& line = dynamic_cast<const TKxLine&>(*tpl.ItemList[1]);
    // A negative width is kept as read.
    EXPECT_EQ(line.Width, -120);
    EXPECT_EQ(line.PrintSelf, 2);
    const auto& date = dynamic_cast<const TKxDate&>(*tpl.ItemList[2]);
    EXPECT_EQ(date.Value, 38027.75);
    EXPECT_EQ(date.Type, 3);
    EXPECT_EQ(date.Format, 11);
    EXPECT_EQ(date.Transparent, 1);
    EXPECT_EQ(date.BGColor, 0x123456u);
    EXPECT_EQ(date.LeftBorderWidth, 2);
    EXPECT_EQ(date.TopBorderWidth, 3);
    EXPECT_EQ(date.RightBorderWidth, 4);
    EXPECT_EQ(date.BottomBorderWidth, 5);
    // Item 3 is not checked field by field; only its kind is checked above.
    const auto& edit = dynamic_cast<const TKxEdit&>(*tpl.ItemList[4]);
    EXPECT_EQ(edit.CurrencySymbol, QByteArray("\x80"));
    EXPECT_EQ(edit.Reserved, 7);
    EXPECT_EQ(edit.Suffix, QByteArray());
    const auto& barcode = dynamic_cast<const TKxBarcode&>(*tpl.ItemList[5]);
    EXPECT_EQ(barcode.ModuleWidth.toDouble(), 1.5);
    EXPECT_EQ(barcode.Reserved1, 9);
    EXPECT_EQ(barcode.Reserved2, 8);
    const auto& combo = dynamic_cast<const TKxComboBox&>(*tpl.ItemList[9]);
    ASSERT_EQ(combo.Items.size(), 3);
    EXPECT_TRUE(combo.Items[1].isEmpty());
    EXPECT_FALSE(combo.Items[2].isEmpty());
    const auto& picture = dynamic_cast<const TKxPicture&>(*tpl.ItemList[12]);
    EXPECT_EQ(picture.Image.size(), QSize(2, 2));
    EXPECT_EQ(picture.Stretch, 0);
}

TEST(TemplateStream, RecordSizesAndBothForms) {
    const QByteArray file = Fixture("all-kinds.tpl");
    const QByteArray clip = Fixture("all-kinds.clip");
    const FixtureIndex index = Index();
    TKxTemplate tpl;
    ASSERT_TRUE(ReadTemplateStream(file, tpl).ok);

    kx::ByteReader clipIn(kx::View(clip));
    // The clipboard fixture begins with an int32 record count, followed by one kind byte and one
    // clipboard record per item.
    ASSERT_EQ(clipIn.i32(), std::int32_t(index.items.size()));
    for (std::size_t i = 0; i < index.items.size(); ++i) {
        SCOPED_TRACE("item " + std::to_string(i));
        const TKxItem& item = *tpl.ItemList[i];
        const QByteArray templateRecord = file.mid(index.items[i].offset, index.items[i].length);
        const QByteArray buffer = Save(item, TKxRecordForm::Clipboard);
        const QByteArray stream = Save(item, TKxRecordForm::Template);
        // BufferSize must equal the stored record length, since paste and save rely on it to size
        // records.
        EXPECT_EQ(item.BufferSize(), index.items[i].length);
        EXPECT_EQ(buffer.size(), index.items[i].length);
        EXPECT_EQ(stream, templateRecord);

        // The clipboard record: the same bytes as the fixture's, and read back in that form it
        // saves to the template record (only the box block's first two fields swap).
        ASSERT_EQ(clipIn.u8(), index.items[i].kind);
        const std::size_t start = clipIn.position();
        std::unique_ptr<TKxItem> pasted = CreateItemFromBuffer(std::uint8_t(index.items[i].kind), clipIn);
        // The reader's position before and after the paste marks the record's bytes in the clip
        // fixture, which must equal what SaveToBuffer writes.
        EXPECT_EQ(buffer, clip.mid(qsizetype(start), qsizetype(clipIn.position() - start)));
        EXPECT_EQ(Save(*pasted, TKxRecordForm::Template), templateRecord);
    }
    EXPECT_TRUE(clipIn.atEnd());
}

TEST(TemplateStream, SizeIdentityAndPastedBlocks) {
    // For every kind's default item, BufferSize must equal the byte count of both forms.
    for (std::uint8_t kind = 0; kind < kKxItemKindCount; ++kind) {
        std::unique_ptr<TKxItem> item = CreateItem(TKxItemKind(kind));
        EXPECT_EQ(item->BufferSize(), Save(*item, TKxRecordForm::Clipboard).size()) << int(kind);
        EXPECT_EQ(item->BufferSize(), Save(*item, TKxRecordForm::Template).size()) << int(kind);
    }
    TKxLabel label;
    label.FontName = QByteArray(300, 'F');
    label.Caption = "\xD6\xD0\xCE\xC4"; // 中文
    // Strings are counted in raw bytes, so the 300 bytes of FontName and the 4 bytes of Caption
    // both add to the size.
    EXPECT_EQ(label.BufferSize(), 38 + 27 + 300 + 4 + 4);

    // A block of several records, as a paste reads it.
    TKxBarcode barcode;
    barcode.Data = "6901234567892";
    TKxCheck check;
    check.Group = "G";
    kx::ByteWriter block;
    // Each record in the block is preceded by its kind byte, just as in the clipboard fixture.
    for (const TKxItem* item : std::initializer_list<const TKxItem*>{&barcode, &label, &check}) {
        block.u8(item->Kind());
        item->SaveToBuffer(block);
    }
    kx::ByteReader in(block.data());
    std::vector<std::unique_ptr<TKxItem>> pasted;
    // Reading stops only at the end of the block, so each record must consume exactly its own
    // bytes, or the next kind byte is read from the wrong place.
    while (!in.atEnd()) {
        const std::uint8_t kind = in.u8();
        pasted.push_back(CreateItemFromBuffer(kind, in));
    }
    ASSERT_EQ(pasted.size(), 3u);
    EXPECT_EQ(dynamic_cast<TKxBarcode&>(*pasted[0]).Data, barcode.Data);
    EXPECT_EQ(dynamic_cast<TKxLabel&>(*pasted[1]).FontName, label.FontName);
    EXPECT_EQ(dynamic_cast<TKxLabel&>(*pasted[1]).Caption, label.Caption);
    EXPECT_EQ(dynamic_cast<TKxCheck&>(*pasted[2]).Group, "G");

    // A paste of a block cut short is refused as a whole.
    const std::string cut = block.data().substr(0, block.size() - 1);
    kx::ByteReader shortIn(cut);
    // The short record throws FormatError from inside the loop, so earlier records that read well
    // are not returned on their own.
    EXPECT_THROW(
        {
            while (!shortIn.atEnd()) {
                const std::uint8_t kind = shortIn.u8();
                CreateItemFromBuffer(kind, shortIn);
            }
        },
        kx::FormatError);
}

TEST(TemplateStream, FixedBytes) {
    TKxTemplate empty;
    const QByteArray expected("\x01\xAA\x1A\x03\x00\x00\x63\x04\x00\x00\xFF\xFF\xFF\x00\x00\x00\x00\x00\x00",
                              19);
    // An empty template writes only this fixed header, 19 bytes.
    EXPECT_EQ(WriteTemplateStream(empty), expected);
    TKxTemplate back;
    ASSERT_TRUE(ReadTemplateStream(expected, back).ok);
    EXPECT_TRUE(back.ItemList.empty());
    EXPECT_TRUE(back.ExpList.isEmpty());

    TKXRect rect;
    rect.SetBounds({10, 20}, 90, 30);
    // The first four little-endian int32 values, 10, 20, 90 and 30, are the arguments given to
    // SetBounds.
    const QByteArray record =
        QByteArray::fromHex("0A000000 14000000 5A000000 1E000000 01 01 FFFFFF00 01000000 "
                            "01000000 01000000 01000000");
    EXPECT_EQ(Save(rect, TKxRecordForm::Template), record);
    QByteArray clip = record;
    // In the clipboard form, the one-byte field at offset 17 and the four-byte field after it
    // change places.
    clip.replace(17, 5, QByteArray::fromHex("FFFFFF0001"));
    EXPECT_EQ(Save(rect, TKxRecordForm::Clipboard), clip);

    // A picture set by the user is written as a BMP file and reads back.
    TKxTemplate withPicture;
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    withPicture.SetPicture(image);
    TKxTemplate read;
    ASSERT_TRUE(ReadTemplateStream(WriteTemplateStream(withPicture), read).ok);
    EXPECT_EQ(read.Picture.size(), QSize(3, 2));
    // A picture set from a QImage is stored as BMP bytes, which begin with "BM".
    EXPECT_EQ(read.PictureData.left(2), QByteArray("BM"));
}

TEST(TemplateStream, OddCountsAndFormulaText) {
    TKxTemplate tpl;
    ASSERT_TRUE(ReadTemplateStream(Fixture("odd.tpl"), tpl).ok);
    const QByteArray saved = WriteTemplateStream(tpl);
    const QByteArray expected = Fixture("odd.expected.tpl");
    // odd.tpl is read and written again in its normalized form, odd.expected.tpl, not in its
    // original bytes.
    EXPECT_EQ(saved, expected) << FirstDifference(saved, expected);
    EXPECT_EQ(tpl.ExpList, (QList<QByteArray>{"X=1", "Y=2"}));

    struct Case {
        const char* tail;
        QList<QByteArray> lines;
    };
    // The formula tail is split on "\r\n", "\r" or "\n". A final break adds no line, and a lone
    // "\r\n" gives one empty line.
    const Case cases[] = {{"", {}},
                          {"A=1", {"A=1"}},
                          {"A=1\r\n", {"A=1"}},
                          {"A=1\rB=2\n\nC=3\r\n", {"A=1", "B=2", "", "C=3"}},
                          {"\r\n", {""}}};
    // An empty template's bytes end where the formula tail begins, so each case's tail text is
    // appended directly after them.
    const QByteArray head = WriteTemplateStream(TKxTemplate());
    for (const Case& c : cases) {
        TKxTemplate t;
        ASSERT_TRUE(ReadTemplateStream(head + c.tail, t).ok);
        EXPECT_EQ(t.ExpList, c.lines) << c.tail;
    }
}

TEST(TemplateStream, HostileInput) {
    const QByteArray file = Fixture("all-kinds.tpl");
    const FixtureIndex index = Index();

    EXPECT_EQ(Fails(QByteArray()), TKxReadError::BadMagic);
    EXPECT_EQ(Fails(QByteArray("\x01", 1)), TKxReadError::BadMagic);
    QByteArray magic = file;
    magic[0] = '\x02';
    EXPECT_EQ(Fails(magic), TKxReadError::BadMagic);

    // Every cut before the formula tail must fail and leave the template as LoadOver checks.
    for (qsizetype n = 0; n < index.tail; ++n) {
        TKxTemplate tpl;
        ASSERT_FALSE(LoadOver(file.left(n), tpl).ok) << "cut at " << n;
    }
    // From the tail on, a cut drops only formula text: all 13 items load, and the part before the
    // tail is written back unchanged.
    for (qsizetype n = index.tail; n <= file.size(); ++n) {
        TKxTemplate tpl;
        ASSERT_TRUE(LoadOver(file.left(n), tpl).ok) << "cut at " << n;
        ASSERT_EQ(tpl.ItemList.size(), 13u);
        EXPECT_EQ(WriteTemplateStream(tpl).left(index.tail), file.left(index.tail));
    }

    // Picture size (at offset 15) and picture bytes (from 23, 70 bytes).
    const qsizetype left = file.size() - 23;
    for (std::int64_t size :
         {std::int64_t(0), std::int64_t(-1), std::int64_t(1) << 62, std::int64_t(left + 1)}) {
        QByteArray bad = file;
        PatchI64(bad, 15, size);
        EXPECT_EQ(Fails(bad), TKxReadError::BadPicture) << size;
    }
    QByteArray notBmp = file;
    notBmp[23] = 'X';
    EXPECT_EQ(Fails(notBmp), TKxReadError::BadPicture);

    // Item count at offset 93.
    QByteArray many = file;
    PatchI32(many, 93, 0x7FFFFFFF);
    EXPECT_EQ(Fails(many), TKxReadError::BadCount);
    QByteArray none = file;
    // A count of -1 is accepted as no items.
    PatchI32(none, 93, -1);
    TKxTemplate tpl;
    ASSERT_TRUE(LoadOver(none, tpl).ok);
    EXPECT_TRUE(tpl.ItemList.empty());
    EXPECT_FALSE(tpl.ExpList.isEmpty());
    QByteArray tail;
    // The item bytes after the count are then read as formula text, whose joined lines still end
    // with the fixture's last formula.
    for (const QByteArray& l : tpl.ExpList)
        tail += l;
    EXPECT_TRUE(tail.endsWith(QByteArray("\xB4\xF3\xD0\xB4=\xBA\xCF\xBC\xC6"))); // 大写=合计

    for (int kind : {13, 255}) {
        QByteArray bad = file;
        // The kind byte sits just before each record's offset, so this overwrites the kind of item
        // 4.
        bad[index.items[4].offset - 1] = char(kind);
        EXPECT_EQ(Fails(bad), TKxReadError::UnknownKind) << kind;
    }

    // The label's FontName count (first item) and the combo box's entry count.
    const qsizetype fontCount = index.items[0].offset + 38 + 4 + 1 + 1 + 4;
    // The second count is one byte more than remains after the count field itself.
    for (std::int32_t count : {std::int32_t(0x7FFFFFFF), std::int32_t(file.size() - (fontCount + 4) + 1)}) {
        QByteArray bad = file;
        PatchI32(bad, fontCount, count);
        EXPECT_EQ(Fails(bad), TKxReadError::BadRecord) << count;
    }
    TKxTemplate good;
    ASSERT_TRUE(ReadTemplateStream(file, good).ok);
    const auto& combo = dynamic_cast<const TKxComboBox&>(*good.ItemList[9]);
    // The combo box's entry count follows its Name, its Value and one more byte. The fixture holds
    // 3 entries there, which the assert below confirms.
    const qsizetype entryCount =
        index.items[9].offset + 38 + 4 + combo.Name.size() + 4 + combo.Value.size() + 1;
    ASSERT_EQ(file.mid(entryCount, 4), QByteArray("\x03\x00\x00\x00", 4));
    QByteArray entries = file;
    PatchI32(entries, entryCount, 0x7FFFFFFF);
    EXPECT_EQ(Fails(entries), TKxReadError::BadRecord);
}

TEST(TemplateStream, RandomDamage) {
    const QByteArray file = Fixture("all-kinds.tpl");
    // A fixed seed makes each run damage the same bytes, so a failing round can be replayed.
    std::mt19937 random(20040210);
    // Damaged pictures make the image readers talk; what matters here is the result.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.gui.imageio*=false"));
    int loaded = 0;
    for (int round = 0; round < 2000; ++round) {
        QByteArray data = file;
        // Each round changes 1 to 4 random bytes, and about one round in four is also truncated at
        // a random length.
        const int changes = 1 + int(random() % 4);
        for (int c = 0; c < changes; ++c)
            data[qsizetype(random() % std::uint32_t(data.size()))] = char(random() & 0xFF);
        if (random() % 4 == 0)
            data.truncate(qsizetype(random() % std::uint32_t(data.size())));
        TKxTemplate tpl;
        if (!LoadOver(data, tpl).ok)
            continue;
        ++loaded;
        // A damaged file need not write back as it was read, but its first save must be a fixed
        // point: reading and writing it again gives the same bytes.
        const QByteArray once = WriteTemplateStream(tpl);
        TKxTemplate again;
        ASSERT_TRUE(ReadTemplateStream(once, again).ok) << "round " << round;
        const QByteArray twice = WriteTemplateStream(again);
        ASSERT_EQ(twice, once) << "round " << round << ": " << FirstDifference(twice, once);
    }
    // This restores the default logging rules so that later tests see image reader messages again.
    QLoggingCategory::setFilterRules(QString());
    // At least one damaged file must load, or the round-trip checks above never ran.
    EXPECT_GT(loaded, 0);
}
