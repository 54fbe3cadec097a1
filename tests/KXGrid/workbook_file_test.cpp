// The binary workbook file: golden files, loading with mends, damaged files, sweeps and failed saves.
#include "FullFolder.h"
#include "WorkbookTestUtil.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <limits>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace gridfile;

namespace {

QByteArray Bytes(const KXSheetList& sheets) {
    const QByteArray bytes = SaveWorkbookToBytes(sheets);
    EXPECT_FALSE(bytes.isEmpty());
    return bytes;
}

KXSheetList Load(const QString& fixture) {
    KXSheetList sheets;
    EXPECT_TRUE(LoadWorkbook(Fixture(fixture), sheets)) << fixture.toStdString();
    return sheets;
}

// A loaded workbook saves again to a file that loads and saves to the same bytes.
void ExpectStableSave(const KXSheetList& loaded) {
    const QByteArray first = SaveWorkbookToBytes(loaded);
    KXSheetList again;
    ASSERT_TRUE(LoadWorkbookFromBytes(first, again));
    EXPECT_EQ(SaveWorkbookToBytes(again), first);
}

} // namespace

// The fixture writer and the independent decoder agree on every fixture.
TEST(GridFile, DecoderReadsEveryFixtureAsItsJson) {
    for (const char* name : {"empty", "bold", "rich", "sweep", "kind7", "utf16name", "header", "badpic2",
                             "mended", "duplicate"}) {
        SCOPED_TRACE(name);
        const QJsonObject decoded = DecodeFile(Fixture(QString::fromLatin1(name) + ".pd"));
        EXPECT_EQ(JsonDiff(decoded, ParseJson(ReadAll(Fixture(QString::fromLatin1(name) + ".json")))), "");
    }
}

// The model builds empty.pd and bold.pd byte for byte.
TEST(GridFile, NewSheetsSaveAsTheGoldenFiles) {
    auto sheet = std::make_shared<CKXGridSheet>(QByteArray("Sheet1"), 3, 2, 80, 19, 0);
    EXPECT_EQ(Bytes({sheet}), ReadAll(Fixture("empty.pd")));
    sheet->SetCellText(0, 0, "A");
    sheet->SetBold(0, 0, 0, 0, true);
    EXPECT_EQ(Bytes({sheet}), ReadAll(Fixture("bold.pd")));

    QTemporaryDir dir;
    const QString path = dir.filePath("bold.pd");
    ASSERT_TRUE(SaveWorkbook(path, {sheet}));
    EXPECT_EQ(ReadAll(path), ReadAll(Fixture("bold.pd")));
}

// Loading gives the model the file describes; saving gives the same bytes back.
TEST(GridFile, LoadThenSaveGivesTheSameBytes) {
    for (const char* name : {"empty", "bold", "rich", "sweep"}) {
        SCOPED_TRACE(name);
        const QString file = QString::fromLatin1(name) + ".pd";
        const KXSheetList sheets = Load(file);
        EXPECT_EQ(
            JsonDiff(WorkbookJson(sheets), ParseJson(ReadAll(Fixture(QString::fromLatin1(name) + ".json")))),
            "");
        EXPECT_EQ(Bytes(sheets), ReadAll(Fixture(file)));
    }
    // Pool counts follow the cells: S3 of rich.pd is used by no cell.
    const KXSheetList rich = Load("rich.pd");
    std::vector<std::int32_t> counts;
    for (std::int32_t i = 0; i < rich[0]->StyleList().Count(); ++i)
        counts.push_back(rich[0]->StyleList().At(i).RefCount);
    EXPECT_EQ(counts, (std::vector<std::int32_t>{1, 1, 1, 0}));
    const KXGRIDCELL& wmf = rich[0]->GetCell(3, 3);
    EXPECT_EQ(wmf.PicIndex, 0x82);
    EXPECT_EQ(wmf.Flags, 0x90);
    EXPECT_TRUE(rich[0]->GetPicture(2)->IsMetafile());
}

// Each file saved by the grid reads with the independent decoder as the expected JSON.
TEST(GridFile, SavedFilesDecodeAsExpected) {
    QTemporaryDir dir;
    for (const char* name : {"rich", "utf16name"}) {
        SCOPED_TRACE(name);
        const KXSheetList sheets = Load(QString::fromLatin1(name) + ".pd");
        const QString path = dir.filePath(QString::fromLatin1(name) + ".pd");
        ASSERT_TRUE(SaveWorkbook(path, sheets));
        EXPECT_EQ(
            JsonDiff(DecodeFile(path), ParseJson(ReadAll(Fixture(QString::fromLatin1(name) + ".json")))), "");
    }
    // The UTF-16 name "表1" comes back in the one-byte form, after the signature and the count.
    EXPECT_EQ(ReadAll(dir.filePath("utf16name.pd")).mid(14, 4), QByteArray("\x03\xb1\xed"
                                                                           "1"));
}

// Loaded with the reader's own rules: each fixture against the model it must give.
TEST(GridFile, LoadMendsAndKeptOddities) {
    struct Case {
        const char* file;
        std::function<void(const KXSheetList&)> check;
    };
    const Case cases[] = {
        {"kind7.pd",
         [](const KXSheetList& s) {
             // A kind outside 0-3 reads nothing more and becomes a text format.
             ASSERT_EQ(s[0]->NumberShowStyleList().Count(), 1);
             CKXDataShowStyle expected;
             expected.Init();
             EXPECT_TRUE(s[0]->NumberShowStyleList().At(0).IsEqual(expected));
             EXPECT_EQ(s[0]->NumberShowStyleList().At(0).ShowFormat, 0);
         }},
        {"utf16name.pd",
         [](const KXSheetList& s) {
             EXPECT_EQ(s[0]->SheetName, QByteArray("\xb1\xed"
                                                   "1"));
             EXPECT_EQ(s[1]->SheetName, QByteArray("x??y\x80")); // emoji and a lone surrogate: "?"
         }},
        {"header.pd",
         [](const KXSheetList& s) {
             EXPECT_EQ(s[0]->GetPrtPara().PaperHeader.Content, "#SheetName#");
             EXPECT_EQ(s[0]->GetPrtPara().PaperFooter.Content, QByteArray("\xb9\xb2#PageCount#\xd2\xb3"));
         }},
        {"badpic2.pd",
         [](const KXSheetList& s) {
             ASSERT_EQ(s[0]->PictureCount(), 2);
             EXPECT_EQ(s[0]->GetPicture(0)->name, "A");
             EXPECT_EQ(s[0]->GetPicture(1)->name, "C");
             EXPECT_EQ(s[0]->GetCell(0, 0).PicIndex, 0x80);
             EXPECT_EQ(s[0]->GetCell(1, 0).PicIndex, 0);
             EXPECT_EQ(s[0]->GetCell(1, 0).Flags, 0);
             EXPECT_EQ(s[0]->GetCell(2, 0).PicIndex, 0x81);
             EXPECT_EQ(s[0]->GetCell(2, 0).Flags, 0x40);
         }},
        {"mended.pd",
         [](const KXSheetList& s) {
             EXPECT_EQ(s[0]->MergeCellList(), (std::vector<KXRANGE>{{0, 0, 1, 1}}));
             EXPECT_EQ(s[0]->GetSelection(), (KXRANGE{2, 2, 2, 2}));
             EXPECT_EQ(s[0]->GetFocusCell(), (KXCELLPOS{0, 1}));
             EXPECT_EQ(s[0]->FixedColCount(), 3);
             EXPECT_EQ(s[0]->FixedRowCount(), 3);
         }},
        {"duplicate.pd",
         [](const KXSheetList& s) {
             EXPECT_EQ(s[0]->GetCellText(0, 0), "two");
             EXPECT_EQ(s[0]->StyleList().PositionOf(s[0]->GetCell(0, 0).GeneralShowStyle), 1);
             EXPECT_EQ(s[0]->StyleList().At(0).RefCount, 0);
             EXPECT_EQ(s[0]->StyleList().At(1).RefCount, 1);
         }},
        {"trailing.pd", [](const KXSheetList& s) { EXPECT_EQ(s.size(), 1u); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const KXSheetList sheets = Load(QString::fromLatin1(c.file));
        if (sheets.empty())
            continue;
        c.check(sheets);
        ExpectStableSave(sheets);
    }
}

// What a user sets is written; sizes equal to the defaults are not.
TEST(GridFile, WritesHeaderAndOnlySizesUnlikeTheDefault) {
    auto sheet = std::make_shared<CKXGridSheet>(QByteArray("S"), 4, 4, 80, 19, 0);
    PRTPARA p = sheet->GetPrtPara();
    p.PaperHeader.Content = "Mine";
    sheet->SetPrtPara(p);
    sheet->SetRowHeight(1, 20);
    sheet->SetRowHeight(2, 19);
    sheet->SetColWidth(3, 80);
    sheet->SetNumberFmtDateTime(0, 0, 0, 0, 7);
    QTemporaryDir dir;
    const QString path = dir.filePath("s.pd");
    ASSERT_TRUE(SaveWorkbook(path, {sheet}));
    const QJsonObject written = DecodeFile(path)["sheets"].toArray()[0].toObject();
    EXPECT_EQ(written["prt"].toObject()["PaperHeader"].toObject()["Content"], Hex("Mine"));
    EXPECT_EQ(written["heights"], (QJsonArray{QJsonArray{1, 20}}));
    EXPECT_EQ(written["widths"], QJsonArray());
    EXPECT_EQ(written["formats"], (QJsonArray{QJsonObject{{"ShowFormat", 3}, {"DataTimeFormat", 7}}}));

    KXSheetList loaded;
    ASSERT_TRUE(LoadWorkbook(path, loaded));
    EXPECT_EQ(loaded[0]->GetPrtPara().PaperHeader.Content, "#SheetName#");
    EXPECT_EQ(loaded[0]->GetCellDataShowStyle(0, 0).DataTimeFormat, 7);
}

// A paper no paper has (outside 1 mm .. 5 m either way) reads as A4 in both readers; the other
// print parameters read as the file holds them.
TEST(GridWorkbookPaper, ImpossiblePaperReadsAsA4) {
    struct Case {
        std::int32_t width, height;
        bool kept;
    };
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    const Case cases[] = {{0, 2970, false},     {2100, 0, false},     {9, 2970, false},    {2100, 9, false},
                          {50001, 2970, false}, {2100, 50001, false}, {kMax, kMax, false}, {-1, 2970, false},
                          {2100, -2970, false}, {kMin, 50000, false}, {10, 50000, true},   {50000, 10, true},
                          {1480, 2100, true}};
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        auto sheet = std::make_shared<CKXGridSheet>(QByteArray("S"), 3, 3, 80, 19, 0);
        PRTPARA p = sheet->GetPrtPara();
        p.PaperOrientation = 0;
        p.PaperCode = 11;
        p.Width = c.width;
        p.Height = c.height;
        p.Left = 10;
        p.Top = 20;
        p.Right = 30;
        p.Bottom = 40;
        p.PaperHeaderPos = 5;
        p.PaperFooterPos = 6;
        p.HorzCenter = true;
        p.ZoomScale = 75;
        p.TopTitleRowCount = 1;
        p.PrintOrder = 1;
        p.PaperHeader.FontSize = 14;
        p.PaperFooter = {.Content = "#PageNo#", .Align = 2, .FontName = "Sans", .FontSize = 9};
        sheet->SetPrtPara(p);
        PRTPARA expected = p;
        if (!c.kept) {
            expected.Width = 2100;
            expected.Height = 2970;
        }

        KXSheetList binary;
        ASSERT_TRUE(LoadWorkbookFromBytes(SaveWorkbookToBytes({sheet}), binary));
        EXPECT_EQ(JsonDiff(PrtParaJson(binary[0]->GetPrtPara(), &Hex), PrtParaJson(expected, &Hex)), "")
            << "binary";
        const QString xml = dir.filePath("paper.xml");
        ASSERT_TRUE(SaveWorkbookXml(xml, {sheet}));
        KXSheetList fromXml;
        ASSERT_TRUE(LoadXmlFile(xml, fromXml));
        EXPECT_EQ(JsonDiff(PrtParaJson(fromXml[0]->GetPrtPara(), &Hex), PrtParaJson(expected, &Hex)), "")
            << "XML";
    }
}

// Every damaged file is refused whole and leaves the caller's list as it was.
TEST(GridFile, DamagedFilesAreRefused) {
    EXPECT_GE(ExpectAllRefused(Fixture("hostile"), "*.pd",
                               [](const QString& p, KXSheetList& s) { return LoadWorkbook(p, s); }),
              29);
    KXSheetList sheets = KeepList();
    EXPECT_FALSE(LoadWorkbook(Fixture("no-such-file.pd"), sheets));
    EXPECT_FALSE(LoadWorkbook(Fixture("hostile"), sheets)); // a folder
    EXPECT_FALSE(LoadWorkbook(QString(), sheets));
    EXPECT_EQ(sheets.size(), 1u);
}

// Cut short anywhere, or with any byte flipped, a file loads or is refused; never anything else.
TEST(GridFile, TruncationAndFlipSweeps) {
    const QByteArray sweep = ReadAll(Fixture("sweep.pd"));
    const QByteArray rich = ReadAll(Fixture("rich.pd"));
    ASSERT_GT(sweep.size(), 900);
    for (qsizetype n = 0; n < sweep.size(); ++n) {
        KXSheetList sheets;
        EXPECT_FALSE(LoadWorkbookFromBytes(sweep.left(n), sheets)) << n;
    }
    for (qsizetype n = 0; n < rich.size(); n += 97) {
        KXSheetList sheets;
        EXPECT_FALSE(LoadWorkbookFromBytes(rich.left(n), sheets)) << n;
    }
    int loaded = 0;
    for (qsizetype i = 0; i < sweep.size(); ++i) {
        QByteArray flipped = sweep;
        flipped[i] = char(flipped[i] ^ 0xFF);
        KXSheetList sheets;
        if (LoadWorkbookFromBytes(flipped, sheets)) {
            ++loaded;
            ExpectStableSave(sheets);
        }
    }
    EXPECT_GT(loaded, 0);
}

// A failed save returns false and leaves the old file as it was, with nothing beside it.
TEST(GridFile, FailedSavesKeepTheOldFile) {
    const KXSheetList rich = Load("rich.pd");
    QTemporaryDir dir;
    WriteAll(dir.filePath("plain"), "x");
    EXPECT_FALSE(SaveWorkbook(dir.filePath("plain/under.pd"), rich)); // ENOTDIR, also for root

    const QString target = dir.filePath("predata.pd");
    WriteAll(target, "old workbook");
    // The file-size limit stops the write half-way (root ignores permissions, not this).
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{100 * 1024, 100 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        _exit(SaveWorkbook(target, rich) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the save reported success";
    EXPECT_EQ(ReadAll(target), "old workbook");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2); // plain, predata.pd
}

namespace {

// Both workbook saves on a full disk: false, the old bytes, nothing left beside them.
TEST(GridFile, AFullDiskKeepsTheOldFileOfEitherFormat) {
    const KXSheetList rich = Load("rich.pd");
    kxtest::FullFolder full;
    const std::function<bool(const QString&)> saves[] = {
        [&](const QString& path) { return SaveWorkbook(path, rich); },
        [&](const QString& path) { return SaveWorkbookXml(path, rich); },
    };
    for (const auto& save : saves) {
        const QString path = QString::fromStdString(full.File("predata.pd"));
        WriteAll(path, "old workbook");
        bool saved = true;
        {
            const kxtest::FullFolder::Full filled(full);
            saved = save(path);
        }
        EXPECT_FALSE(saved);
        EXPECT_EQ(ReadAll(path), "old workbook");
        EXPECT_EQ(full.Entries(), std::set<std::string>{"predata.pd"});
    }
}

// The grid's workbooks hold the user's data (predata.pd among them): a new file is made 0600
// whatever the umask; one that exists keeps its mode.
TEST(GridFile, NewWorkbooksArePrivateAndOldOnesKeepTheirMode) {
    const KXSheetList rich = Load("rich.pd");
    QTemporaryDir dir;
    const auto modeOf = [](const QString& path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 0777 : 0u;
    };
    for (const mode_t mask : {mode_t(000), mode_t(022)}) {
        const mode_t old = ::umask(mask);
        EXPECT_TRUE(SaveWorkbook(dir.filePath("new.pd"), rich));
        EXPECT_TRUE(SaveWorkbookXml(dir.filePath("new.xml"), rich));
        ::umask(old);
        EXPECT_EQ(modeOf(dir.filePath("new.pd")), 0600u) << mask;
        EXPECT_EQ(modeOf(dir.filePath("new.xml")), 0600u) << mask;
        QFile::remove(dir.filePath("new.pd"));
        QFile::remove(dir.filePath("new.xml"));
    }
    for (const char* name : {"old.pd", "old.xml"}) {
        WriteAll(dir.filePath(name), "old");
        ASSERT_TRUE(QFile::setPermissions(dir.filePath(name), QFile::ReadOwner | QFile::WriteOwner |
                                                                  QFile::ReadGroup | QFile::ReadOther));
    }
    EXPECT_TRUE(SaveWorkbook(dir.filePath("old.pd"), rich));
    EXPECT_TRUE(SaveWorkbookXml(dir.filePath("old.xml"), rich));
    EXPECT_EQ(modeOf(dir.filePath("old.pd")), 0644u);
    EXPECT_EQ(modeOf(dir.filePath("old.xml")), 0644u);
}

} // namespace
