// The legacy grid file reader over the byte-built fixtures of tests/fixtures/make_grd_fixtures.py:
// what it reads, what it refuses (and that a refusal changes nothing), and the fuzz harness over
// mutations of the full file, its seeds and findings.
#include "untKXGridFile.h"

#include "fuzz_grd.h"

#include "kx/AtomicSave.h"
#include "kx/Cp936.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

// Ends in a slash, so fixture names are appended straight to it.
const QString kGrd = QStringLiteral(KX_FIXTURE_DIR "/grd/");
// Every refusal except CannotOpen carries this same text whatever its kind, so the tests tell
// refusals apart only through Kind().
const char kFormatMessage[] = "文件格式不正确（也许是版本不正确），请检查";

// Expected texts are compared as the CP936 bytes the reader keeps; value() stops the test if a
// literal cannot be converted, rather than comparing against nothing.
QByteArray Cp(const char* utf8) {
    const std::string bytes = kx::Utf8ToCp936(utf8).value();
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// A fixture that cannot be opened is reported, and the empty array returned then fails the
// caller's own checks.
QByteArray Bytes(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// The kind of the refusal, or -1 when the bytes loaded.
int LoadBytes(TKXGridFile& file, QByteArray bytes) {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    try {
        file.LoadFromStream(buffer);
        return -1;
    } catch (const EKXGridFileError& e) {
        // Refusals from a stream are expected to carry the format message; the fuzz harness
        // likewise requires their kind never to be CannotOpen.
        EXPECT_STREQ(e.what(), kFormatMessage);
        return e.Kind();
    }
}

} // namespace

TEST(LegacyGridFile, EmptyFileAndNewObject) {
    TKXGridFile f;
    // A new object already holds its signature, and Sheet(0) is null because 0 equals the sheet
    // count.
    EXPECT_EQ(f.Signature, "KXGrid 1.0");
    EXPECT_EQ(f.SheetCount(), 0);
    EXPECT_EQ(f.Sheet(0), nullptr);
    // Loading a file with no sheets succeeds and leaves every list and the first header text
    // empty.
    ASSERT_TRUE(f.LoadFromFile(kGrd + "empty.grd"));
    EXPECT_EQ(f.SheetCount(), 0);
    EXPECT_TRUE(f.PickLists.empty() && f.Scripts.empty() && f.CellAliases.empty());
    EXPECT_EQ(f.HeaderTexts[0], "");
}

TEST(LegacyGridFile, FullFile) {
    TKXGridFile f;
    ASSERT_TRUE(f.LoadFromFile(kGrd + "full.grd"));
    EXPECT_EQ(f.HeaderTexts[0], Cp("页眉"));
    EXPECT_EQ(f.HeaderTexts[1], "");
    EXPECT_EQ(f.HeaderTexts[2], Cp("页脚"));
    ASSERT_EQ(f.SheetCount(), 3);
    EXPECT_EQ(f.Sheet(3), nullptr);
    EXPECT_EQ(f.Sheet(-1), nullptr);

    const TKXGridSheet& s = *f.Sheet(0);
    EXPECT_EQ(s.Name(), Cp("客户"));
    EXPECT_EQ(s.RowCount(), 3);
    EXPECT_EQ(s.ColCount(), 2);
    // Lookups outside the sheet give 0 instead of failing: column 2 is one past ColCount 2, and -1
    // is below the first column; likewise row 3 below is one past RowCount 3.
    EXPECT_EQ((std::vector<int>{s.ColumnWidth(0), s.ColumnWidth(1), s.ColumnWidth(2), s.ColumnWidth(-1)}),
              (std::vector<int>{80, 100, 0, 0}));
    EXPECT_EQ((std::vector<int>{s.RowHeight(0), s.RowHeight(1), s.RowHeight(2), s.RowHeight(3)}),
              (std::vector<int>{19, 25, 30, 0}));
    EXPECT_EQ(s.CellText(0, 0), Cp("户名"));
    EXPECT_EQ(s.CellText(0, 1), Cp("账号"));
    EXPECT_EQ(s.CellText(1, 0), Cp("甲"));
    EXPECT_EQ(s.CellText(1, 1), "6222020200001234567");
    EXPECT_EQ(s.CellText(2, 0), ""); // count 0: no bytes follow
    QByteArray long1750;
    for (int i = 0; i < 1750; ++i)
        long1750 += Cp("票");
    EXPECT_EQ(s.CellText(2, 1), long1750); // 3500 bytes, whole
    // Row 3, column 2 and row -1 all lie outside the 3 by 2 sheet and read as empty text.
    EXPECT_EQ(s.CellText(3, 0), "");
    EXPECT_EQ(s.CellText(0, 2), "");
    EXPECT_EQ(s.CellText(-1, 0), "");

    // Font table: the built-in 宋体 10.5, then the file's 黑体 12 and Arial 10.5. Indexes 1, 3, -1
    // and 0 on the first four cells: 3 and -1 take no font.
    ASSERT_EQ(s.Fonts.size(), 3u);
    EXPECT_EQ(s.Fonts[0].FaceName, Cp("宋体"));
    EXPECT_EQ(s.Fonts[0].Size, 10.5f);
    EXPECT_EQ(s.Fonts[1].FaceName, Cp("黑体"));
    EXPECT_EQ(s.Fonts[1].Size, 12.0f);
    EXPECT_EQ(s.Fonts[2].FaceName, "Arial");
    EXPECT_EQ(
        (std::vector<int>{s.Cell(0, 0)->Font, s.Cell(0, 1)->Font, s.Cell(1, 0)->Font, s.Cell(1, 1)->Font}),
        (std::vector<int>{1, -1, -1, 0}));
    // With three fonts, the file's index 3 is out of range: Font becomes -1 while FontIndex keeps
    // the 3 as read.
    EXPECT_EQ(s.Cell(0, 1)->FontIndex, 3);
    // Font 1 is used by (0,0) and font 0 by (1,1); counts of 1, 1 and 0 therefore mean no cell in
    // row 2 takes a font.
    EXPECT_EQ((std::vector<int>{s.Fonts[0].UseCount, s.Fonts[1].UseCount, s.Fonts[2].UseCount}),
              (std::vector<int>{1, 1, 0}));

    // Current cell from the selection (1, 1, 1, 1).
    EXPECT_EQ(s.CurrentCell(), s.Cell(1, 1));
    // Links: (1, 1) -> (0, 1) was read before it; (2, 0) -> (2, 1) was not yet; (2, 1) -> (5, 0)
    // lies outside. The raw numbers stay.
    EXPECT_EQ(s.LinkedCell(*s.Cell(1, 1)), s.Cell(0, 1));
    EXPECT_EQ(s.LinkedCell(*s.Cell(2, 0)), nullptr);
    EXPECT_EQ(s.LinkedCell(*s.Cell(2, 1)), nullptr);
    EXPECT_EQ(s.Cell(2, 1)->LinkRow, 5);
    EXPECT_EQ(s.Cell(2, 1)->PickKind, 1);
    EXPECT_EQ(s.Cell(2, 1)->PickList, -1); // the lists come after the sheets
    EXPECT_EQ(s.Areas.size(), 1u);
    EXPECT_EQ(s.PrintParameter.PaperWidth, 2100);
    EXPECT_EQ(s.PrintParameter.LogFont1, TKXGridPrintParameter::DefaultLogFont());

    // A sheet with no rows or columns has no current cell; the fuzz harness requires this null
    // exactly when CurrentRow is negative.
    EXPECT_EQ(f.Sheet(1)->Name(), Cp("空表"));
    EXPECT_EQ(f.Sheet(1)->RowCount(), 0);
    EXPECT_EQ(f.Sheet(1)->ColCount(), 0);
    EXPECT_EQ(f.Sheet(1)->CurrentCell(), nullptr);
    // Columns without rows: column widths exist, but every cell lies past RowCount 0 and reads as
    // empty.
    EXPECT_EQ(f.Sheet(2)->Name(), Cp("列"));
    EXPECT_EQ(f.Sheet(2)->RowCount(), 0);
    EXPECT_EQ(f.Sheet(2)->ColCount(), 3);
    EXPECT_EQ(f.Sheet(2)->ColumnWidth(2), 80);
    EXPECT_EQ(f.Sheet(2)->CellText(0, 0), "");

    ASSERT_EQ(f.PickLists.size(), 1u);
    EXPECT_EQ(f.PickLists[0].Name, Cp("银行"));
    EXPECT_EQ(f.PickLists[0].Items, (std::vector<QByteArray>{Cp("工行"), Cp("农行")}));
    ASSERT_EQ(f.Scripts.size(), 1u);
    EXPECT_EQ(f.Scripts[0].Text1, "x");
    EXPECT_EQ(f.Scripts[0].Flag, 1);
    EXPECT_EQ(f.Scripts[0].Text2, ""); // count -5
    ASSERT_EQ(f.CellAliases.size(), 1u);
    EXPECT_EQ(f.CellAliases[0].AliasName, Cp("户名"));

    // Bytes after the pairs are ignored.
    TKXGridFile plus;
    // The same sheets load from a copy with trailing bytes, down to the 3500-byte cell.
    ASSERT_TRUE(plus.LoadFromFile(kGrd + "full_plus10.grd"));
    EXPECT_EQ(plus.SheetCount(), 3);
    EXPECT_EQ(plus.Sheet(0)->CellText(2, 1), long1750);
}

TEST(LegacyGridFile, HostileFilesAreRefusedAndChangeNothing) {
    // Fixture name to expected refusal: a wrong signature text is BadSignature, while bad lengths
    // and counts, including the signature's own length, are Damaged.
    const std::map<std::string, int> cases = {
        {"sig_v11.grd", EKXGridFileError::BadSignature},   {"sig_lower.grd", EKXGridFileError::BadSignature},
        {"sig_space.grd", EKXGridFileError::BadSignature}, {"zero.grd", EKXGridFileError::Damaged},
        {"sig_neg.grd", EKXGridFileError::Damaged},        {"sig_huge.grd", EKXGridFileError::Damaged},
        {"workbook.grd", EKXGridFileError::Damaged},       {"sheets_huge.grd", EKXGridFileError::Damaged},
        {"rows_huge.grd", EKXGridFileError::Damaged},      {"rows_70000.grd", EKXGridFileError::Damaged},
        {"fonts_neg.grd", EKXGridFileError::Damaged},      {"areas_neg.grd", EKXGridFileError::Damaged},
        {"text_huge.grd", EKXGridFileError::Damaged},      {"pickitems_huge.grd", EKXGridFileError::Damaged},
    };
    TKXGridFile f;
    ASSERT_TRUE(f.LoadFromFile(kGrd + "full.grd"));
    // One object is reused across every case, so a refusal that left any partial change would show
    // in the checks of the cases after it.
    const QByteArray text = f.Sheet(0)->CellText(2, 1);
    for (const auto& [name, kind] : cases) {
        SCOPED_TRACE(name);
        try {
            f.LoadFromFile(kGrd + QString::fromStdString(name));
            ADD_FAILURE() << "loaded";
        } catch (const EKXGridFileError& e) {
            EXPECT_EQ(e.Kind(), kind);
            EXPECT_STREQ(e.what(), kFormatMessage);
        }
        ASSERT_EQ(f.SheetCount(), 3);
        EXPECT_EQ(f.Sheet(0)->CellText(2, 1), text);
        EXPECT_EQ(f.HeaderTexts[0], Cp("页眉"));
    }

    // Every prefix of the full file ends inside some field.
    const QByteArray full = Bytes(kGrd + "full.grd");
    // n runs from 0 to one byte short; even 0 bytes is Damaged, unlike empty.grd, which is a whole
    // file that has no sheets.
    for (qsizetype n = 0; n < full.size(); ++n) {
        const int kind = LoadBytes(f, full.left(n));
        if (kind != EKXGridFileError::Damaged)
            ADD_FAILURE() << "prefix of " << n << " bytes: " << kind;
    }
    EXPECT_EQ(f.Sheet(0)->CellText(2, 1), text);
}

TEST(LegacyGridFile, FilesThatAreNotThereOrCannotBeRead) {
    TKXGridFile f;
    ASSERT_TRUE(f.LoadFromFile(kGrd + "full.grd"));
    // An empty path and a missing file give false without throwing, and the loaded sheets stay.
    EXPECT_FALSE(f.LoadFromFile(""));
    EXPECT_FALSE(f.LoadFromFile(kGrd + "missing.grd"));
    EXPECT_EQ(f.SheetCount(), 3);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    try {
        // A directory is there but cannot be read as a file: CannotOpen, with the path, CRLF and
        // the system's EISDIR text instead of the format message.
        f.LoadFromFile(dir.path());
        ADD_FAILURE() << "a directory loaded";
    } catch (const EKXGridFileError& e) {
        EXPECT_EQ(e.Kind(), EKXGridFileError::CannotOpen);
        EXPECT_EQ(std::string(e.what()), "打开文件失败：" + dir.path().toStdString() + "\r\n" +
                                             kx::ErrnoReasonString(EISDIR).toStdString());
    }
    // A sparse file of 257 MiB is refused before it is read.
    const std::string big = dir.filePath("big.grd").toStdString();
    { std::ofstream out(big, std::ios::binary); }
    // 257 << 20 is 269,484,032 bytes; resize_file grows the empty file without writing data, and
    // the reader refuses it as TooLarge before reading it.
    std::filesystem::resize_file(big, (std::uintmax_t(257)) << 20);
    try {
        f.LoadFromFile(QString::fromStdString(big));
        ADD_FAILURE() << "257 MiB loaded";
    } catch (const EKXGridFileError& e) {
        EXPECT_EQ(e.Kind(), EKXGridFileError::TooLarge);
        EXPECT_STREQ(e.what(), kFormatMessage);
    }
    EXPECT_EQ(f.SheetCount(), 3);
}

// The harness (scripts/fuzz-grd.sh) over mutations of the full file: every 7th byte inverted,
// and every count field set to -1, 0x7FFFFFFF and 0x40000000. Each input loads or is refused
// with EKXGridFileError; the harness aborts on anything else it finds wrong.
TEST(LegacyGridFile, MutationSweepThroughTheFuzzHarness) {
    const QByteArray full = Bytes(kGrd + "full.grd");
    std::vector<QByteArray> inputs;
    // Inverting bytes 0, 7, 14 and so on gives one input per seven bytes of the file, rounded up.
    for (qsizetype i = 0; i < full.size(); i += 7) {
        QByteArray m = full;
        m[i] = static_cast<char>(m[i] ^ 0xFF);
        inputs.push_back(m);
    }
    // Each line of full.counts is a byte offset and a field name; reading stops at the first pair
    // that fails to parse.
    std::ifstream counts(KX_FIXTURE_DIR "/grd/full.counts");
    int fields = 0;
    qsizetype at = 0;
    for (std::string name; counts >> at >> name;) {
        ++fields;
        // Each count field is overwritten in turn with -1, the largest int32 and 2^30, three
        // inputs per field.
        for (const std::uint32_t value : {0xFFFFFFFFu, 0x7FFFFFFFu, 0x40000000u}) {
            QByteArray m = full;
            for (int k = 0; k < 4; ++k)
                m[at + k] = static_cast<char>((value >> (8 * k)) & 0xFF);
            inputs.push_back(m);
        }
    }
    // A counts file that could not be read would yield no fields and shrink the sweep to the
    // inverted bytes; this floor catches that.
    EXPECT_GE(fields, 40);
    int loaded = 0;
    for (const QByteArray& input : inputs) {
        // The harness aborts on any broken invariant; the direct load after it only counts which
        // inputs load.
        fuzzGrdOne(reinterpret_cast<const std::uint8_t*>(input.constData()),
                   static_cast<std::size_t>(input.size()));
        TKXGridFile f;
        loaded += LoadBytes(f, input) == -1;
    }
    // Both bounds matter: some mutations must load and some must be refused, so both paths of the
    // harness run.
    EXPECT_GT(loaded, 0);
    EXPECT_LT(loaded, static_cast<int>(inputs.size()));
}

TEST(LegacyGridFile, FuzzSeedsAndFindingsReplay) {
    int replayed = 0;
    for (const QString& folder : {QStringLiteral(GRD_FUZZ_SEEDS), kGrd}) {
        for (const QString& name : QDir(folder).entryList(QDir::Files)) {
            // Every file in the seed folder is replayed; in the fixture folder only .grd files,
            // since it holds other files such as full.counts.
            if (!name.endsWith(".grd") && folder == kGrd)
                continue;
            SCOPED_TRACE(name.toStdString());
            const QByteArray data = Bytes(folder + "/" + name);
            fuzzGrdOne(reinterpret_cast<const std::uint8_t*>(data.constData()),
                       static_cast<std::size_t>(data.size()));
            ++replayed;
        }
    }
    // A floor on replays, so an empty or wrong folder fails instead of passing with nothing run.
    EXPECT_GE(replayed, 18);
}
