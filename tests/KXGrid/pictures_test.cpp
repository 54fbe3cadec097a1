// Pictures: loading and keeping the file's bytes, metafiles, names and limits, cells that show
// pictures, and the base64 form.
#include "CKXPicture.h"
#include "GridTestUtil.h"
#include "KXInvalidArg.h"
#include "fuzz_picture.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using gridtest::ViewedSheet;

namespace {

const QByteArray kGif = QByteArray::fromHex(
    "47494638396101000100800000ffffff00000021f90401000000002c00000000010001000002024401003b");
// FromBase64 also takes the expected decoded length, which is 43 for these bytes.
const QByteArray kGifBase64 = "R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==";
// 2 x 2, 24 bits.
const QByteArray kBmp =
    QByteArray::fromHex("424d460000000000000036000000280000000200000002000000010018000000000010000000"
                        "130b0000130b00000000000000000000ff0000ffffff00000000ff00ff000000");
// 3 x 1 RGB.
const QByteArray kPng =
    QByteArray::fromHex("89504e470d0a1a0a0000000d4948445200000003000000010802000000948283e30000000e"
                        "49444154789c63f8cfc0c000c6000efb02fe091c16340000000049454e44ae426082");
// Placeable metafile: bounding box 1440 x 720 at 1440 units per inch, an empty body.
const QByteArray kWmf =
    QByteArray::fromHex("d7cdc69a000000000000a005d002a00500000000c1550100090000030c000000000003000000"
                        "0000030000000000");

// Comparing digests keeps a failure message short, and equal digests stand for equal bytes.
QByteArray Sha256(const QByteArray& b) {
    return QCryptographicHash::hash(b, QCryptographicHash::Sha256);
}

// An enhanced metafile header with a frame of w x h hundredths of a millimetre.
QByteArray Emf(std::int32_t w, std::int32_t h) {
    // Starts from 88 zero bytes and writes little-endian 32-bit fields at fixed offsets, with w
    // and h at offsets 32 and 36.
    QByteArray b(88, '\0');
    // put stores v low byte first: byte i is v shifted right by 8 x i.
    const auto put = [&](int at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = char(v >> (8 * i));
    };
    put(0, 1);
    put(4, 88);
    put(32, std::uint32_t(w));
    put(36, std::uint32_t(h));
    put(40, 0x464D4520);
    return b;
}

// Encodes the image in memory in the given format, for formats Qt can write that have no fixed
// bytes here.
QByteArray Encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

class Files {
public:
    QString Write(const QString& name, const QByteArray& bytes) {
        const QString path = dir_.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QString Dir() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
};

} // namespace

TEST(GridPictures, KeepsTheFilesBytesExactly) {
    QImage colours(5, 4, QImage::Format_RGB32);
    colours.fill(Qt::darkCyan);
    // size is the expected NaturalSize. The placeable metafile's 1440 x 720 units at 1440 per inch
    // are 1 x 0.5 inch, and the enhanced metafile's 2540 x 1270 hundredths of a millimetre are the
    // same, so both give 96 x 48. kWmf without its first 22 bytes is still a metafile but has no
    // size.
    const struct {
        const char* name;
        QByteArray bytes;
        QSize size;
        bool metafile;
    } cases[] = {
        {"gif", kGif, {1, 1}, false},
        {"bmp", kBmp, {2, 2}, false},
        {"png", kPng, {3, 1}, false},
        {"jpeg", Encoded(colours, "JPG"), {5, 4}, false},
        {"ico", Encoded(colours, "ICO"), {5, 4}, false},
        {"placeable metafile", kWmf, {96, 48}, true},
        {"standard metafile", kWmf.mid(22), {0, 0}, true},
        {"enhanced metafile", Emf(2540, 1270), {96, 48}, true},
    };
    Files files;
    ViewedSheet v(3, 3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.isEmpty());
        // Each file is written under the case's name, and its picture is found as the last one in
        // the list.
        ASSERT_TRUE(v.sheet.AddPic(c.name, files.Write(c.name, c.bytes)));
        const CKXPicture* p = v.sheet.GetPicture(v.sheet.PictureCount() - 1);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->name, c.name);
        EXPECT_EQ(p->size(), c.bytes.size());
        // The picture keeps the file's bytes exactly rather than a re-encoding of the decoded
        // image.
        EXPECT_EQ(Sha256(p->data()), Sha256(c.bytes));
        EXPECT_EQ(p->IsMetafile(), c.metafile);
        // Metafiles carry no decoded image, and every raster case has one.
        EXPECT_EQ(p->image().isNull(), c.metafile);
        EXPECT_EQ(p->NaturalSize(), c.size);
        EXPECT_TRUE(p->HasPicture());
    }
    // Adding pictures to the sheet does not repaint its view.
    EXPECT_EQ(v.view.Repaints(), 0);
}

TEST(GridPictures, WhatIsNoPictureLeavesTheListAsItWas) {
    Files files;
    CKXGridSheet s("S", 2, 2, 80, 19, 0);
    ASSERT_TRUE(s.AddPic("keep", files.Write("keep.gif", kGif)));
    // A folder with a picture's extension, so the add fails on reading and not on the name.
    QDir(files.Dir()).mkdir("folder.gif");
    const QString paths[] = {
        files.Write("empty.gif", ""),
        files.Dir() + "/folder.gif",
        files.Write("text.gif", "this is no picture\n"),
        files.Dir() + "/missing.gif",
        files.Write("cut.png", kPng.left(20)),
        files.Write("image.ppm", "P3\n1 1\n255\n0 0 0\n"), // Qt reads it, the grid does not show it
        files.Write("cut.wmf", kWmf.left(21)),
    };
    // After every failed add, only "keep" is left in the list.
    for (const QString& path : paths) {
        EXPECT_FALSE(s.AddPic("new", path)) << path.toStdString();
        EXPECT_EQ(s.PictureCount(), 1);
    }
    // SetData refuses bytes that are not a picture and keeps none of them.
    CKXPicture p;
    EXPECT_FALSE(p.SetData("not a picture"));
    EXPECT_EQ(p.size(), 0);
    EXPECT_TRUE(p.data().isEmpty());
    EXPECT_FALSE(p.HasPicture());
}

TEST(GridPictures, NamesAreUniqueByteForByteAndAtMost127) {
    Files files;
    const QString gif = files.Write("a.gif", kGif);
    CKXGridSheet s("S", 2, 2, 80, 19, 0);
    EXPECT_TRUE(s.AddPic("Logo", gif));
    // Names compare byte for byte, so "logo" is a different name from "Logo".
    EXPECT_TRUE(s.AddPic("logo", gif));
    EXPECT_FALSE(s.AddPic("Logo", gif));
    // Names from 2 up fill the sheet to its limit of 127 pictures.
    for (int i = 2; i < 127; ++i)
        ASSERT_TRUE(s.AddPic(QByteArray::number(i), gif));
    EXPECT_FALSE(s.AddPic("128th", gif));
    EXPECT_EQ(s.PictureCount(), 127);
    // Deletion is case-sensitive too, so "LOGO" is not found.
    EXPECT_FALSE(s.DelPic("LOGO"));
    EXPECT_TRUE(s.DelPic("logo"));
    // Deleting "logo" at index 1 leaves 126 pictures, so "128th" is appended at index 126.
    EXPECT_TRUE(s.AddPic("128th", gif));
    EXPECT_EQ(s.FindPicture("128th"), 126);
    // Indices outside 0 to PictureCount() - 1 give null.
    EXPECT_EQ(s.GetPicture(-1), nullptr);
    EXPECT_EQ(s.GetPicture(127), nullptr);
    EXPECT_NE(s.GetPicture(126), nullptr);
}

TEST(GridPictures, CellsFollowTheirPicturesWhenOneIsDeleted) {
    Files files;
    const QString gif = files.Write("a.gif", kGif);
    ViewedSheet v(3, 1);
    CKXGridSheet& s = v.sheet;
    for (const char* name : {"A", "B", "C"})
        ASSERT_TRUE(s.AddPic(name, gif));
    EXPECT_TRUE(s.SetCellPic(0, 0, "A", false, 0, 0));
    EXPECT_TRUE(s.SetCellPic(1, 0, "B", false, 2, 2));
    EXPECT_TRUE(s.SetCellPic(2, 0, "C", true, 0, 0));
    // Each SetCellPic invalidates the view once.
    EXPECT_EQ(v.view.invalidations, 3);
    EXPECT_TRUE(s.DelPic("B"));
    EXPECT_EQ(v.view.invalidations, 4);
    // A cell with a picture has PicIndex 0x80 plus the picture's index, and a cell without one has
    // 0. After "B" at index 1 is deleted, "C", which was at index 2, becomes 0x81.
    EXPECT_EQ(s.GetCell(0, 0).PicIndex, 0x80);
    EXPECT_EQ(s.GetCell(1, 0).PicIndex, 0);
    EXPECT_EQ(s.GetCell(1, 0).PicAlign(), 8); // kept, meaningless
    EXPECT_EQ(s.GetCell(2, 0).PicIndex, 0x81);
    EXPECT_EQ(s.GetCell(2, 0).PicAlign(), 9);
    // Deleting a name that is no longer there fails and invalidates nothing.
    EXPECT_FALSE(s.DelPic("B"));
    EXPECT_EQ(v.view.invalidations, 4);
}

TEST(GridPictures, PlacementsAndClearing) {
    Files files;
    ViewedSheet v(2, 2);
    CKXGridSheet& s = v.sheet;
    ASSERT_TRUE(s.AddPic("P", files.Write("a.gif", kGif)));
    // The low bits of Flags belong to the cell, not to its picture.
    s.SetCellPicBytes(1, 1, 0, 0x01); // a low bit, which placing the picture keeps
    const struct {
        bool stretch;
        std::int16_t horz, vert;
        std::uint8_t align;
    } cases[] = {{false, 5, -1, 3}, {false, 2, 2, 8}, {false, -1, 3, 3}, {false, 1, 0, 1}, {true, 2, 2, 9}};
    for (const auto& c : cases) {
        EXPECT_TRUE(s.SetCellPic(1, 1, "P", c.stretch, c.horz, c.vert));
        EXPECT_EQ(s.GetCell(1, 1).PicAlign(), c.align) << c.horz << "," << c.vert;
        EXPECT_EQ(s.GetCell(1, 1).Flags & 0x0F, 0x01);
        EXPECT_EQ(s.GetCell(1, 1).PicIndex, 0x80);
    }
    // An unknown name fails and leaves the cell without a picture.
    EXPECT_FALSE(s.SetCellPic(0, 0, "Q", false, 0, 0));
    EXPECT_EQ(s.GetCell(0, 0).PicIndex, 0);
    // Column 2 lies outside the 2 x 2 sheet, and a bad cell throws instead of returning false.
    EXPECT_THROW(s.SetCellPic(2, 0, "P", false, 0, 0), KXInvalidArg);
    s.ClearCellPic(1, 1);
    EXPECT_EQ(s.GetCell(1, 1).PicIndex, 0);
    // Clearing zeroes only PicIndex: Flags still holds the low bit 0x01 and the 0x90 left by the
    // last, stretched, placement.
    EXPECT_EQ(s.GetCell(1, 1).Flags, 0x91);
}

TEST(GridPictures, Base64FormChecksTheSize) {
    CKXPicture p;
    ASSERT_TRUE(p.FromBase64(kGifBase64, 43));
    EXPECT_EQ(p.data(), kGif);
    EXPECT_EQ(p.ToBase64(), kGifBase64);
    // A size that does not match the decoded length fails and empties the picture.
    EXPECT_FALSE(p.FromBase64(kGifBase64, 42));
    EXPECT_TRUE(p.data().isEmpty());
    // Characters outside base64, empty input, and decoded bytes that are not a picture all fail.
    EXPECT_FALSE(p.FromBase64("R0lG!", 3));
    EXPECT_FALSE(p.FromBase64("", 0));
    EXPECT_FALSE(p.FromBase64("aGVsbG8=", 5)); // "hello" is no picture
    // After any failure, the base64 form is empty.
    EXPECT_EQ(p.ToBase64(), "");
}

// The fuzz harness over its seeds and whatever it found: accepted pictures round-trip and paint.
TEST(GridPictures, FuzzSeedsAndFindingsReplay) {
    // Counts the files fed to the harness from both folders.
    int inputs = 0;
    for (const char* folder : {"/picture-seeds", "/picture-findings"}) {
        QDirIterator it(QString(KX_GRID_FUZZ_DIR) + folder, QDir::Files);
        while (it.hasNext()) {
            QFile f(it.next());
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QByteArray bytes = f.readAll();
            // The harness takes a raw pointer and a length, so the file's bytes are passed as they
            // are.
            fuzzPictureOne(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                           std::size_t(bytes.size()));
            ++inputs;
        }
    }
    // At least nine inputs must be found, so an empty or missing folder does not pass unnoticed.
    EXPECT_GE(inputs, 9);
    // Every seed is a picture.
    for (const char* seed : {"gif", "bmp", "png", "ico", "wmf", "wmf-standard", "emf"}) {
        QFile f(QString(KX_GRID_FUZZ_DIR) + "/picture-seeds/" + seed);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        CKXPicture p;
        // SetData is given each seed without its first byte.
        EXPECT_TRUE(p.SetData(f.readAll().mid(1))) << seed;
    }
}
