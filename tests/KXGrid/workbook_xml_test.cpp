// The grid XML workbook: the writer's rules, the reader's defaults and write-back, the example
// document, the DOM entry points and refused documents.
#include "CXmlDocument.h"
#include "WorkbookTestUtil.h"

#include "kx/Cp936.h"
#include "kx/QtBytes.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <QJsonArray>

#include <functional>

using namespace gridfile;

namespace {

// The XML SaveWorkbookXml writes, checked against the schema.
QByteArray SavedXml(const KXSheetList& sheets) {
    // The temporary directory and the file in it are deleted when dir goes out of scope, so the
    // bytes are read here, after the schema check and before returning.
    QTemporaryDir dir;
    const QString path = dir.filePath("book.xml");
    // EXPECT rather than ASSERT, because gtest's fatal assertions only compile in functions
    // returning void; a failed save is recorded and the helper goes on.
    EXPECT_TRUE(SaveWorkbookXml(path, sheets));
    ExpectValidXml(path);
    return ReadAll(path);
}

// A workbook document of one sheet whose element holds the given attributes and children.
QByteArray SheetDocument(const char* sheetAttributes, const char* children) {
    // The attributes follow "<Sheet " directly, and no blanks go between elements, so the Sheet
    // element is the first child of SheetList; SheetDocument("Name=\"S\"", "") gives <Sheet
    // Name="S"></Sheet> inside <KXGrid><SheetList>. CallersDocument walks the tree on this layout.
    return QByteArray("<?xml version=\"1.0\"?>\n<KXGrid><SheetList><Sheet ") + sheetAttributes + ">" +
           children + "</Sheet></SheetList></KXGrid>\n";
}

// The pools' save indexes, which the readers set from Index and the JSON form leaves out.
QJsonArray SaveIndexes(const KXSheetList& sheets) {
    // Flattens each sheet's two pools into one array: every style entry's SaveIndex, a "|" marker,
    // then every number format entry's SaveIndex. The marker stops an entry that moved from one
    // pool to the other from comparing equal; styles saved as 5 and 0 with one format saved as 0
    // give [5, 0, "|", 0].
    QJsonArray out;
    for (const auto& s : sheets) {
        for (std::int32_t i = 0; i < s->StyleList().Count(); ++i)
            out.append(s->StyleList().At(i).SaveIndex);
        out.append("|");
        for (std::int32_t i = 0; i < s->NumberShowStyleList().Count(); ++i)
            out.append(s->NumberShowStyleList().At(i).SaveIndex);
    }
    return out;
}

// The file reader's stream reads a document as the document reader did.
void ExpectStreamReadsTheSame(const QByteArray& xml, bool ok, const KXSheetList& sheets) {
    KXSheetList streamed;
    // The streaming read must give the same success as the DOM read; on a mismatch the document is
    // printed.
    EXPECT_EQ(LoadWorkbookXmlFromBytes(xml, streamed), ok) << xml.toStdString();
    // JsonDiff gives an empty string when both JSON forms agree; save indexes are compared on
    // their own because the JSON form leaves them out.
    EXPECT_EQ(JsonDiff(WorkbookJson(streamed), WorkbookJson(sheets)), "");
    EXPECT_EQ(SaveIndexes(streamed), SaveIndexes(sheets));
}

// Loads a document; the sheets, the document after its write-back, and the result. The stream
// must read the same.
struct Loaded {
    // The order matters: the DOM is parsed and loaded first, which sets ok, and only then are the
    // same bytes streamed and compared with the DOM result, success included.
    explicit Loaded(const QByteArray& xml) {
        EXPECT_TRUE(doc.OpenFromBytes(xml)) << xml.toStdString();
        ok = LoadSheetsFromDom(doc, sheets);
        ExpectStreamReadsTheSame(xml, ok, sheets);
    }
    // The DOM as LoadSheetsFromDom left it, which writes defaults and derived attributes back into
    // it; the write-back checks read this.
    QByteArray Document() const { return doc.SaveToBytes(); }
    // Needs a successful load: a failed one leaves sheets empty, as ReaderRules checks, so callers
    // test ok first.
    CKXGridSheet& Sheet() { return *sheets.at(0); }

    // Kept alive beside the sheets so Document can show the write-back after construction.
    CXmlDocument doc;
    KXSheetList sheets;
    bool ok = false;
};

// A sheet named "S" of the given size; the xls export tests show 80 and 19 coming back as each
// column width and row height of such a sheet.
std::shared_ptr<CKXGridSheet> NewSheet(std::int32_t cols = 3, std::int32_t rows = 3) {
    return std::make_shared<CKXGridSheet>(QByteArray("S"), cols, rows, 80, 19, 0);
}

} // namespace

// The writer's rules, each on its own small workbook.
TEST(GridXml, WriterRules) {
    // Each case builds on a fresh 3 by 3 sheet; contains holds substrings the saved XML must have,
    // lacks those it must not.
    struct Case {
        const char* what;
        std::function<void(CKXGridSheet&)> build;
        std::vector<const char*> contains;
        std::vector<const char*> lacks;
    };
    // 0xFFFFFFFF in the background case is written as -1, the same 32 bits read as signed. In the
    // number case the SetNumberFmtNumber arguments after the rectangle come out as HideZero,
    // DecimalWidth, ThousandSplit, NegativeFmt and CurSymbol, so true, -1, false, 1, 2 gives 1,
    // -1, 0, 1, 2.
    const Case cases[] = {
        {"a new sheet still has every list",
         [](CKXGridSheet&) {},
         {"<StyleList/><NumberShowStyleList/><PictureList/>",
          "<MergeCellList/><RowHeightList/><ColWidthList/>"
          "<RowFlagList/><CellList/>"},
         {}},
        {"a pool entry equal to the default is left out, and so is its cells' reference",
         [](CKXGridSheet& s) {
             // Bold on and off again leaves a pool entry equal to the default; the writer drops
             // it, so the cell is written with its text and no GeneralShowStyle attribute.
             s.SetCellText(0, 0, "t");
             s.SetBold(0, 0, 0, 0, true);
             s.SetBold(0, 0, 0, 0, false); // the entry is the default again
         },
         {"<StyleList/>", "<Cell Row=\"0\" Col=\"0\">t</Cell>"},
         {"GeneralShowStyle"}},
        {"of three styles the first equal to the default, two are written, numbered 0 and 1",
         [](CKXGridSheet& s) {
             // Three entries, for (0,0), (1,0) and (2,0); once (0,0) is plain again its entry is
             // skipped and the other two are renumbered without a gap, so (1,0) names 0 and (2,0)
             // names 1.
             s.SetBold(0, 0, 0, 0, true);
             s.SetItalic(1, 0, 1, 0, true);
             s.SetUnderline(2, 0, 2, 0, true);
             s.SetBold(0, 0, 0, 0, false);
         },
         {"<Style Index=\"0\"><Font Italic=\"1\"/></Style><Style Index=\"1\"><Font Underline=\"1\"/></Style>",
          "<Cell Row=\"0\" Col=\"1\" GeneralShowStyle=\"0\"/><Cell Row=\"0\" Col=\"2\" "
          "GeneralShowStyle=\"1\"/>"},
         {"Col=\"0\" GeneralShowStyle"}},
        {"a background alone is one Color child with one attribute",
         [](CKXGridSheet& s) { s.SetBgColor(0, 0, 0, 0, 0xFFFFFFFF); },
         {"<Style Index=\"0\"><Color Background=\"-1\"/></Style>"},
         {}},
        {"a percent format writes its two fields, a text format none",
         [](CKXGridSheet& s) {
             // The percent format on (0,0) writes ShowFormat 2 with HideZero and DecimalWidth. On
             // (1,0) the date-time value set first stays in the entry when the text kind replaces
             // it, yet only ShowFormat 0 is written.
             s.SetNumberFmtPercent(0, 0, 0, 0, false, 1);
             s.SetNumberFmtDateTime(1, 0, 1, 0, 5);
             s.SetNumberFmtText(1, 0, 1, 0); // a text format whose date-time field differs
         },
         {"<NumberShowStyle Index=\"0\" ShowFormat=\"2\" HideZero=\"0\" DecimalWidth=\"1\"/>",
          "<NumberShowStyle Index=\"1\" ShowFormat=\"0\"/>"},
         {}},
        {"a decimal width of -1 keeps its sign",
         [](CKXGridSheet& s) { s.SetNumberFmtNumber(0, 0, 0, 0, true, -1, false, 1, 2); },
         {"<NumberShowStyle Index=\"0\" ShowFormat=\"1\" HideZero=\"1\" DecimalWidth=\"-1\" "
          "ThousandSplit=\"0\" "
          "NegativeFmt=\"1\" CurSymbol=\"2\"/>"},
         {}},
        {"the paper code is written without sign; sizes unlike the defaults only",
         [](CKXGridSheet& s) {
             // PaperCode -2 comes out as 65534, its low 16 bits read as unsigned (65536 - 2). 1480
             // by 2100 differs from the 2100 by 2970 default, so PaperSize is written; row 1's
             // height 20 differs from the default 19 and is written, while width 80 equals the
             // default and leaves ColWidthList empty.
             PRTPARA p = s.GetPrtPara();
             p.PaperCode = -2;
             p.Width = 1480;
             p.Height = 2100;
             s.SetPrtPara(p);
             s.SetRowHeight(1, 20);
             s.SetColWidth(2, 80);
         },
         {"<PaperCode PaperCode=\"65534\"/><PaperSize Width=\"1480\" Height=\"2100\"/>",
          "<RowHeightList><RowHeight Row=\"1\" Height=\"20\"/></RowHeightList><ColWidthList/>"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto sheet = NewSheet();
        c.build(*sheet);
        // SavedXml has already checked the file against the schema before the substring checks.
        const QByteArray xml = SavedXml({sheet});
        for (const char* s : c.contains)
            EXPECT_TRUE(xml.contains(s)) << s << "\n" << xml.toStdString();
        for (const char* s : c.lacks)
            EXPECT_FALSE(xml.contains(s)) << s;
        // What is written reads back as the same look.
        Loaded back(xml);
        // Sheet() needs a loaded sheet, hence ASSERT here.
        ASSERT_TRUE(back.ok);
        // Every cell of the 3 by 3 sheet is compared, the plain ones too.
        for (std::int32_t r = 0; r < 3; ++r)
            for (std::int32_t col = 0; col < 3; ++col) {
                EXPECT_TRUE(
                    back.Sheet().GetCellGeneralStyle(col, r).IsEqual(sheet->GetCellGeneralStyle(col, r)));
                // A text format is written as its kind alone, so only its kind comes back.
                const CKXDataShowStyle& was = sheet->GetCellDataShowStyle(col, r);
                const CKXDataShowStyle& is = back.Sheet().GetCellDataShowStyle(col, r);
                EXPECT_TRUE(was.ShowFormat == CKXDataShowStyle::kText ? is.ShowFormat == was.ShowFormat
                                                                      : is.IsEqual(was));
            }
        // The 65534 written for -2 must read back as -2.
        EXPECT_EQ(back.Sheet().GetPrtPara().PaperCode, sheet->GetPrtPara().PaperCode);
        EXPECT_EQ(back.Sheet().GetPrtPara().Width, sheet->GetPrtPara().Width);
        EXPECT_EQ(back.Sheet().RowHeightList(), sheet->RowHeightList());
    }
}

// The reader's defaults, write-back and rules, each on a small document.
TEST(GridXml, ReaderRules) {
    // ok is the load result wanted; check runs only for documents that load, and gets both the
    // sheets and the written-back DOM.
    struct Case {
        const char* what;
        const char* sheetAttributes;
        const char* children;
        bool ok;
        std::function<void(Loaded&)> check;
    };
    const Case cases[] = {
        {"a document without PrtPara gets the read defaults, written back in full",
         "Name=\"S\" ColCount=\"1\" "
         "RowCount=\"1\"",
         "", true,
         [](Loaded& l) {
             // With no PrtPara element the print settings take the read defaults: paper code 9,
             // both font sizes 9, the built-in header text and an empty footer.
             const PRTPARA p = l.Sheet().GetPrtPara();
             EXPECT_EQ(p.PaperOrientation, 0);
             EXPECT_EQ(p.PaperCode, 9);
             EXPECT_EQ(p.PaperHeader.FontSize, 9);
             EXPECT_EQ(p.PaperFooter.FontSize, 9);
             EXPECT_EQ(p.PaperHeader.Content, "#SheetName#");
             EXPECT_EQ(p.PaperFooter.Content, "");
             // The write-back adds a whole PrtPara with every default to the DOM; the header is
             // written without a Content attribute, while the footer gets Content="".
             const QByteArray doc = l.Document();
             EXPECT_TRUE(doc.contains(
                 "<PrtPara><PaperOrientation PaperOrientation=\"0\"/><PaperCode PaperCode=\"9\"/><PaperSize "
                 "Width=\"2100\" Height=\"2970\"/><PaperMargin Left=\"19\" Top=\"25\" Right=\"19\" "
                 "Bottom=\"25\" "
                 "PaperHeaderPos=\"18\" PaperFooterPos=\"18\" HorzCenter=\"0\" VertCenter=\"0\"/><ZoomScale "
                 "ZoomScale=\"100\" AdjustOnePage=\"0\"/><TitleRowColCount TopTitleRowCount=\"0\" "
                 "BottomTitleRowCount=\"0\" LeftTitleColCount=\"0\"/><PrintOrder "
                 "PrintOrder=\"0\"/><PaperHeader "
                 "Align=\"1\" FontName=\"宋体\" FontSize=\"9\" FontBold=\"0\" FontItalic=\"0\" "
                 "Underline=\"0\" "
                 "StrikeOut=\"0\"/><PaperFooter Content=\"\" Align=\"1\" FontName=\"宋体\" FontSize=\"9\" "
                 "FontBold=\"0\" FontItalic=\"0\" Underline=\"0\" StrikeOut=\"0\"/></PrtPara>"))
                 << doc.toStdString();
             // A CellList and both fixed counts, as 0, are added too.
             EXPECT_TRUE(doc.contains("<CellList/>"));
             EXPECT_TRUE(doc.contains("FixedColCount=\"0\" FixedRowCount=\"0\""));
         }},
        {"a Sheet without ColCount fails", "Name=\"S\" RowCount=\"1\"", "", false, nullptr},
        {"a Cell with Col -1 is skipped", "ColCount=\"2\" RowCount=\"2\"",
         "<CellList><Cell Row=\"0\" Col=\"-1\">x</Cell><Cell Row=\"1\" Col=\"1\">y</Cell></CellList>", true,
         [](Loaded& l) {
             // Col -1 is taken as no cell and skipped, while -2, and 2 on a sheet whose columns
             // are 0 and 1, fail the whole load, as the next cases show.
             EXPECT_EQ(l.Sheet().GetCellText(1, 1), "y");
             EXPECT_EQ(l.Sheet().GetCellText(0, 0), "");
         }},
        {"a Cell with Col -2 fails", "ColCount=\"2\" RowCount=\"2\"",
         "<CellList><Cell Row=\"0\" Col=\"-2\">x</Cell></CellList>", false, nullptr},
        {"a Cell beyond the last column fails", "ColCount=\"2\" RowCount=\"2\"",
         "<CellList><Cell Row=\"0\" Col=\"2\">x</Cell></CellList>", false, nullptr},
        {"a ColWidth beyond the sheet fails", "ColCount=\"2\" RowCount=\"2\"",
         "<ColWidthList><ColWidth Col=\"2\" Width=\"5\"/></ColWidthList>", false, nullptr},
        {"a style is named by position, whatever its Index", "ColCount=\"2\" RowCount=\"2\"",
         "<StyleList><Style Index=\"5\"><Font Bold=\"1\"/></Style></StyleList>"
         "<CellList><Cell Row=\"0\" Col=\"0\" GeneralShowStyle=\"0\"/></CellList>",
         true,
         [](Loaded& l) {
             // Index only becomes SaveIndex: the entry sits at position 0, which is what
             // GeneralShowStyle="0" names, and the one cell using it gives RefCount 1.
             EXPECT_TRUE(l.Sheet().GetCellGeneralStyle(0, 0).Bold);
             EXPECT_EQ(l.Sheet().StyleList().At(0).SaveIndex, 5);
             EXPECT_EQ(l.Sheet().StyleList().At(0).RefCount, 1);
         }},
        {"a picture with a wrong Size is left out; cells name pictures by Index",
         "ColCount=\"3\" RowCount=\"1\"",
         "<PictureList><Picture Name=\"a\" Index=\"0\" Size=\"43\">"
         "R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==</Picture>"
         "<Picture Name=\"b\" Index=\"1\" "
         "Size=\"44\">R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw=="
         "</Picture><Picture Index=\"2\" Size=\"43\">"
         "R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==</Picture></PictureList><CellList>"
         "<Cell Row=\"0\" Col=\"0\" PicIndex=\"0\" PicAlign=\"4\"/><Cell Row=\"0\" Col=\"1\" PicIndex=\"1\"/>"
         "<Cell Row=\"0\" Col=\"2\" PicIndex=\"2\" PicAlign=\"255\"/></CellList>",
         true,
         [](Loaded& l) {
             // Picture b, Size 44, is dropped; the two with Size 43 and the same data stay, so
             // Index 2 becomes position 1 and gets a generated name. Cells map Index to position
             // and set 0x80: Index 0 gives 0x80, Index 2 gives 0x81, and Index 1, now gone, gives
             // 0. PicAlign goes to the high nibble of Flags: 4 gives 0x40, and 255 keeps its low
             // nibble 15, giving 0xF0.
             ASSERT_EQ(l.Sheet().PictureCount(), 2);
             EXPECT_EQ(l.Sheet().GetPicture(1)->name, "\xcd\xbc\xc6\xac"
                                                      "2"); // 图片2
             EXPECT_EQ(l.Sheet().GetCell(0, 0).PicIndex, 0x80);
             EXPECT_EQ(l.Sheet().GetCell(0, 0).Flags, 0x40);
             EXPECT_EQ(l.Sheet().GetCell(1, 0).PicIndex, 0);
             EXPECT_EQ(l.Sheet().GetCell(2, 0).PicIndex, 0x81);
             EXPECT_EQ(l.Sheet().GetCell(2, 0).Flags, 0xF0); // PicAlign & 0x0F
             // The generated name is also written into the DOM, after Index and Size.
             EXPECT_TRUE(l.Document().contains("<Picture Index=\"2\" Size=\"43\" Name=\"图片2\">"));
         }},
        {"the header text is the built-in one; the footer comes back", "ColCount=\"1\" RowCount=\"1\"",
         "<PrtPara><PaperHeader Content=\"Mine\"/><PaperFooter Content=\"Page #PageNo#\"/></PrtPara>", true,
         [](Loaded& l) {
             // The header loads as the built-in text although the document holds "Mine"; the DOM
             // keeps "Mine" and only gains the missing attributes such as Align.
             EXPECT_EQ(l.Sheet().GetPrtPara().PaperHeader.Content, "#SheetName#");
             EXPECT_EQ(l.Sheet().GetPrtPara().PaperFooter.Content, "Page #PageNo#");
             EXPECT_TRUE(l.Document().contains("<PaperHeader Content=\"Mine\" Align=\"1\""));
         }},
        {"a boolean \"yes\" loads as 0 and is rewritten; \"120%\" loads as 120 and stays",
         "ColCount=\"1\" RowCount=\"1\"",
         "<PrtPara><PaperMargin HorzCenter=\"yes\"/><ZoomScale ZoomScale=\"120%\"/></PrtPara>", true,
         [](Loaded& l) {
             // "yes" holds no number, reads as false and is rewritten as "0"; "120%" reads its
             // leading 120 and the DOM keeps the text as it was.
             EXPECT_FALSE(l.Sheet().GetPrtPara().HorzCenter);
             EXPECT_EQ(l.Sheet().GetPrtPara().ZoomScale, 120);
             EXPECT_TRUE(l.Document().contains("HorzCenter=\"0\""));
             EXPECT_TRUE(l.Document().contains("ZoomScale=\"120%\""));
         }},
        {"merges not inside the sheet go; selection, focus and fixed counts are clamped",
         "ColCount=\"3\" RowCount=\"3\" FixedColCount=\"9\" FixedRowCount=\"-1\"",
         "<SelectRange Col1=\"5\" Row1=\"5\" Col2=\"9\" Row2=\"9\"/><FocusCell Col=\"-4\" Row=\"1\"/>"
         "<MergeCellList><MergeCell Col1=\"2\" Row1=\"2\" Col2=\"1\" Row2=\"1\"/><MergeCell Col1=\"1\" "
         "Row1=\"1\" "
         "Col2=\"3\" Row2=\"1\"/><MergeCell Col1=\"0\" Row1=\"0\"/><MergeCell Col1=\"0\" Row1=\"0\" "
         "Col2=\"1\" "
         "Row2=\"1\"/><MergeCell Col1=\"0\" Row1=\"1\" Col2=\"1\" Row2=\"2\"/></MergeCellList>",
         true,
         [](Loaded& l) {
             // Merges: (2,2)-(1,1) is inverted, (1,1)-(3,1) reaches column 3 of a 3-column sheet,
             // and the one without Col2 and Row2 is dropped; the two overlapping ones that fit
             // both stay, in order. Selection 5..9 clamps to the last cell (2,2), focus column -4
             // to 0, FixedColCount 9 to the column count 3, FixedRowCount -1 to 0.
             EXPECT_EQ(l.Sheet().MergeCellList(), (std::vector<KXRANGE>{{0, 0, 1, 1}, {0, 1, 1, 2}}));
             EXPECT_EQ(l.Sheet().GetSelection(), (KXRANGE{2, 2, 2, 2}));
             EXPECT_EQ(l.Sheet().GetFocusCell(), (KXCELLPOS{0, 1}));
             EXPECT_EQ(l.Sheet().FixedColCount(), 3);
             EXPECT_EQ(l.Sheet().FixedRowCount(), 0);
         }},
        {"a number format keeps a kind outside 0-3", "ColCount=\"1\" RowCount=\"1\"",
         "<NumberShowStyleList><NumberShowStyle ShowFormat=\"7\"/></NumberShowStyleList>", true,
         [](Loaded& l) {
             // ShowFormat 7 is kept as read, and the write-back adds Index="0" after it.
             EXPECT_EQ(l.Sheet().NumberShowStyleList().At(0).ShowFormat, 7);
             EXPECT_TRUE(l.Document().contains("<NumberShowStyle ShowFormat=\"7\" Index=\"0\"/>"));
         }},
        {"a cell text of blanks stays as it is", "ColCount=\"1\" RowCount=\"1\"",
         "<CellList><Cell Row=\"0\" Col=\"0\">  \t </Cell></CellList>", true,
         [](Loaded& l) { EXPECT_EQ(l.Sheet().GetCellText(0, 0), "  \t "); }},
    };
    // A failed load must leave no sheet behind; check is skipped for failures and for cases that
    // have none.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Loaded l(SheetDocument(c.sheetAttributes, c.children));
        EXPECT_EQ(l.ok, c.ok);
        EXPECT_EQ(l.sheets.size(), c.ok ? 1u : 0u);
        if (c.ok && c.check)
            c.check(l);
    }
}

TEST(GridXml, ExampleDocument) {
    // KeepList gives a list already holding one sheet; the load replaces it, so one sheet
    // afterwards means nothing was appended.
    KXSheetList sheets = KeepList();
    ASSERT_TRUE(LoadXmlFile(SourceFixture("example.xml"), sheets));
    ASSERT_EQ(sheets.size(), 1u);
    // The same checks run on the file load and on the GB2312 DOM load below.
    const auto check = [](const CKXGridSheet& s) {
        const PRTPARA p = s.GetPrtPara();
        EXPECT_EQ(p.PaperHeader.Content, "#SheetName#");
        EXPECT_EQ(p.PaperHeader.FontSize, 12);
        EXPECT_EQ(p.PaperFooter.Content, QByteArray("\xb9\xb2#PageCount#\xd2\xb3 #CurDate#"));
        EXPECT_EQ(p.PaperFooter.Align, 2);
        EXPECT_EQ(p.PaperFooter.FontSize, 9);
        EXPECT_EQ(p.TopTitleRowCount, 1);
        EXPECT_EQ(s.GetCellText(0, 0), QByteArray("\xca\xd5\xbf\xee\xb5\xa5\xce\xbb"));
        EXPECT_TRUE(s.GetCellGeneralStyle(0, 0).Bold);
        EXPECT_EQ(s.GetCellGeneralStyle(0, 0).HorzAlign, haCenter);
        // A cell stores a pool handle; PositionOf turns it into the entry's place, so (0,1) uses
        // the first format and (1,1) the second.
        EXPECT_EQ(s.NumberShowStyleList().PositionOf(s.GetCell(0, 1).NumberShowStyle), 0);
        EXPECT_EQ(s.NumberShowStyleList().PositionOf(s.GetCell(1, 1).NumberShowStyle), 1);
        // 0x80 marks a picture, and the low bits give position 0; the alignment comes back through
        // PicAlign().
        EXPECT_EQ(s.GetCell(2, 2).PicIndex, 0x80);
        EXPECT_EQ(s.GetCell(2, 2).PicAlign(), 4);
        EXPECT_EQ(s.GetCellGeneralStyle(1, 3).BgColor, 65535u);
        // Two styles and two formats, each used by one cell, so the reference counts the reader
        // rebuilds are all 1.
        EXPECT_EQ(s.StyleList().Count(), 2);
        for (std::int32_t i = 0; i < 2; ++i) {
            EXPECT_EQ(s.StyleList().At(i).RefCount, 1);
            EXPECT_EQ(s.NumberShowStyleList().At(i).RefCount, 1);
        }
        EXPECT_EQ(s.GetRowHeight(0), 30);
        EXPECT_EQ(s.GetColWidth(2), 120);
        EXPECT_EQ(s.GetRowFlag(3), 7);
        EXPECT_EQ(s.MergeCellList(), (std::vector<KXRANGE>{{0, 0, 1, 0}}));
        EXPECT_EQ(s.GetSelection(), (KXRANGE{0, 0, 1, 0}));
        EXPECT_EQ(s.GetFocusCell(), (KXCELLPOS{0, 0}));
    };
    check(*sheets[0]);

    // Saved, it is the example with the built-in header, element for element.
    QTemporaryDir dir;
    const QString saved = dir.filePath("ex.xml");
    ASSERT_TRUE(SaveWorkbookXml(saved, sheets));
    ExpectValidXml(saved);
    // xmllint --c14n prints the canonical form, which fixes attribute order and the form of empty
    // elements, so the saved file is compared with the canonical fixture element for element.
    const RunResult c14n = RunProgram(QStringLiteral("xmllint"), {QStringLiteral("--c14n"), saved});
    EXPECT_EQ(c14n.out, ReadAll(SourceFixture("example.c14n.xml")));

    // The same document in GB2312 loads to the same model.
    QByteArray gb = kx::ToQByteArray(*kx::Utf8ToCp936(kx::View(ReadAll(SourceFixture("example.xml")))));
    gb.replace("<?xml version=\"1.0\"?>", "<?xml version=\"1.0\" encoding=\"GB2312\"?>");
    Loaded l(gb);
    ASSERT_TRUE(l.ok);
    check(l.Sheet());
}

// rich.pd through XML and back keeps everything but the kind-0 format equal to the default.
TEST(GridXml, RichWorkbookThroughXml) {
    KXSheetList rich;
    ASSERT_TRUE(LoadWorkbook(Fixture("rich.pd"), rich));
    QTemporaryDir dir;
    const QString xml = dir.filePath("rich.xml");
    ASSERT_TRUE(SaveWorkbookXml(xml, rich));
    ExpectValidXml(xml);
    KXSheetList back;
    ASSERT_TRUE(LoadXmlFile(xml, back));
    // Compared with a JSON fixture of the model after the trip, not with rich.pd as loaded.
    EXPECT_EQ(JsonDiff(WorkbookJson(back), ParseJson(ReadAll(Fixture("rich-via-xml.json")))), "");
}

// A cell text with a control character saves to a document that loads again, without it.
TEST(GridXml, ControlCharactersAreDropped) {
    auto sheet = NewSheet();
    // \x01 goes and the tab stays, so "a\x01\tb" comes back "a\tb"; a text of \x1f alone comes
    // back empty, and the sheet name loses \x02 the same way.
    sheet->SetCellText(0, 0, "a\x01\tb");
    sheet->SetCellText(1, 0, "\x1f");
    sheet->SheetName = "n\x02m";
    // SavedXml has already checked the file against the schema, so the dropped characters leave a
    // document that validates.
    Loaded back(SavedXml({sheet}));
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(back.Sheet().GetCellText(0, 0), "a\tb");
    EXPECT_EQ(back.Sheet().GetCellText(1, 0), "");
    EXPECT_EQ(back.Sheet().SheetName, "nm");
}

TEST(GridXml, RefusedDocumentsLeaveTheListAlone) {
    // ExpectAllRefused runs LoadXmlFile on each *.xml in the fixture directory; its count must be
    // at least 8, so an empty or misplaced directory cannot pass.
    EXPECT_GE(ExpectAllRefused(Fixture("hostile-xml"), "*.xml",
                               [](const QString& p, KXSheetList& s) { return LoadXmlFile(p, s); }),
              8);
    // A missing file is no new empty workbook.
    KXSheetList sheets = KeepList();
    // Neither the missing file nor the document with a DOCTYPE loads, and the one sheet KeepList
    // put in the list stays.
    EXPECT_FALSE(LoadXmlFile(Fixture("no-such.xml"), sheets));
    EXPECT_FALSE(LoadXmlFile(SourceFixture("doctype.xml"), sheets));
    EXPECT_EQ(sheets.size(), 1u);
}

TEST(GridXml, AtMost127PicturesAreKept) {
    QByteArray pictures, cells;
    // 200 pictures with the same data; only the first 127, positions 0 to 126, are kept.
    for (int i = 0; i < 200; ++i) {
        pictures += "<Picture Name=\"p" + QByteArray::number(i) + "\" Index=\"" + QByteArray::number(i) +
                    "\" Size=\"43\">R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==</Picture>";
    }
    // PicIndex 126 names the last kept picture and becomes 0x80 | 126; PicIndex 127 names a
    // dropped one and becomes 0.
    cells = "<Cell Row=\"0\" Col=\"0\" PicIndex=\"126\"/><Cell Row=\"0\" Col=\"1\" PicIndex=\"127\"/>";
    Loaded l(SheetDocument("ColCount=\"2\" RowCount=\"1\"",
                           "<PictureList>" + pictures + "</PictureList><CellList>" + cells + "</CellList>"));
    ASSERT_TRUE(l.ok);
    EXPECT_EQ(l.Sheet().PictureCount(), 127);
    EXPECT_EQ(l.Sheet().GetCell(0, 0).PicIndex, 0x80 | 126);
    EXPECT_EQ(l.Sheet().GetCell(1, 0).PicIndex, 0);
}

// The host's own document: saving appends a SheetList each time, loading reads the first and
// writes its defaults back, also when it fails.
TEST(GridXml, CallersDocument) {
    // A document with no root element yet; after the saves a root exists, holding one SheetList
    // per save.
    xmlDocPtr caller = xmlNewDoc(nullptr);
    auto sheet = NewSheet();
    sheet->SetCellText(1, 1, "x");
    ASSERT_TRUE(SaveWorkbookToDom(caller, {sheet}));
    auto other = std::make_shared<CKXGridSheet>(QByteArray("Other"), 1, 1, 80, 19, 0);
    // The load below reads only the first SheetList, so it gives the one sheet with "x", not the
    // two copies of other.
    ASSERT_TRUE(SaveWorkbookToDom(caller, {other, other}));
    const xmlNodePtr root = xmlDocGetRootElement(caller);
    ASSERT_NE(root, nullptr);
    int lists = 0;
    // Counts element children named SheetList, skipping text and other node kinds.
    for (xmlNodePtr n = root->children; n; n = n->next)
        lists += n->type == XML_ELEMENT_NODE &&
                 xmlStrEqual(n->name, reinterpret_cast<const xmlChar*>("SheetList"));
    EXPECT_EQ(lists, 2);
    KXSheetList loaded;
    ASSERT_TRUE(LoadWorkbookFromDom(caller, loaded));
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0]->GetCellText(1, 1), "x");
    xmlFreeDoc(caller);

    // A failing load still completes what it read in the caller's document.
    const QByteArray bad = SheetDocument("Name=\"S\"", "");
    // XML_PARSE_NONET keeps the parser off the network; the DOM comes from libxml2 directly, not
    // through CXmlDocument.
    xmlDocPtr failing = xmlReadMemory(bad.constData(), int(bad.size()), nullptr, nullptr, XML_PARSE_NONET);
    ASSERT_NE(failing, nullptr);
    // The list of one sheet must survive the failed load.
    KXSheetList sheets = KeepList();
    EXPECT_FALSE(LoadWorkbookFromDom(failing, sheets));
    EXPECT_EQ(sheets.size(), 1u);
    xmlChar* count = xmlGetProp(xmlDocGetRootElement(failing)->children->children,
                                reinterpret_cast<const xmlChar*>("ColCount"));
    EXPECT_STREQ(reinterpret_cast<const char*>(count), "-1");
    // xmlGetProp returns a copy the caller frees with xmlFree.
    xmlFree(count);
    xmlFreeDoc(failing);

    EXPECT_FALSE(LoadWorkbookFromDom(nullptr, sheets));
    EXPECT_FALSE(SaveWorkbookToDom(nullptr, sheets));
    // A document without SheetList gets one and loads no sheets.
    xmlDocPtr empty = xmlNewDoc(nullptr);
    ASSERT_TRUE(LoadWorkbookFromDom(empty, sheets));
    EXPECT_TRUE(sheets.empty());
    xmlFreeDoc(empty);
}

namespace {

// A sheet whose texts hold what XML escapes or cannot hold, and code page 936 bytes that do not
// decode: in its name, a footer, a font name and the cells.
std::shared_ptr<CKXGridSheet> AwkwardTextSheet() {
    // Four columns and six rows, enough for the 20 texts placed below with row 4 left empty.
    auto s = std::make_shared<CKXGridSheet>(QByteArray("\xC3\xFB&<>\"'\t\n\r\x01 end"), 4, 6, 80, 19, 0);
    PRTPARA p = s->GetPrtPara();
    // The footer and the two font names carry characters XML must escape inside attributes.
    p.PaperFooter.Content = "a&b<c>\"d\"\r\n\t'e' \x80\xFF";
    p.PaperFooter.FontName = "Tab\tName&";
    s->SetPrtPara(p);
    s->SetFontName(0, 0, 1, 1, "\xcb\xce\xcc\xe5&<\"");
    // Column 2 gets a date-time format on all six rows, so the texts there are saved with a number
    // format reference.
    s->SetNumberFmtDateTime(2, 0, 2, 5, 4);
    const char* const texts[] = {" ",        "\r",       "\r\n",      "a]]>b",        "&amp;",
                                 "<x/>",     "\xB0\xA1", "end\x81",   "\x80",         "\xFF\xFE",
                                 "\x81\x30", "\x01\x02", "tab\there", "'\"",          "\xA1\xA1 \xA3\xA1",
                                 "\n",       "x\ry",     "&#13;",     "\xB0\xA1\xB0", "> <"};
    int i = 0;
    for (const char* t : texts) {
        // Texts 0 to 15 fill rows 0 to 3, four to a row; from i = 16 one row is skipped, so text
        // 16 lands at (0,5) and row 4 stays empty.
        s->SetCellText(i % 4, i / 4 + (i >= 16 ? 1 : 0), t);
        ++i;
    }
    return s;
}

} // namespace

// The bytes the XML file save writes stay those of before: rich.pd and the awkward texts.
TEST(GridXml, SavedBytesAreUnchanged) {
    KXSheetList sheets;
    ASSERT_TRUE(LoadWorkbook(Fixture("rich.pd"), sheets));
    sheets.push_back(AwkwardTextSheet());
    // A sheet with no name and no rows or columns is part of the hashed output.
    sheets.push_back(std::make_shared<CKXGridSheet>(QByteArray(), 0, 0, 80, 19, 0));
    // SavedXml checks the schema first; the SHA-256 then pins escaping, attribute order, blanks
    // and encoding, so any change in the writer's bytes fails here even if they read back the
    // same.
    const QByteArray xml = SavedXml(sheets);
    EXPECT_EQ(QCryptographicHash::hash(xml, QCryptographicHash::Sha256).toHex().toStdString(),
              "aebf3e5994ecb9be3e63b1f1529ea09c44d1630eabf30ada105ec9601477eee1");
}

// The stream keeps the first part of each name and the first CellList, waits with the cells when
// a part comes after them, and reads texts and attributes as the tree holds them.
TEST(GridXml, StreamReadsDocumentsAsTheTreeDoes) {
    // A null check means the case only asks that stream and DOM reads agree, success or failure;
    // with a check the load must succeed.
    struct Case {
        const char* what;
        QByteArray xml;
        std::function<void(Loaded&)> check;
    };
    const auto sheet = [](const char* attributes, const char* children) {
        return SheetDocument(attributes, children);
    };
    const Case cases[] = {
        {"parts after the cells",
         sheet("ColCount=\"2\" RowCount=\"2\"",
               "<CellList><Cell Row=\"1\" Col=\"1\" GeneralShowStyle=\"0\">x</Cell></CellList>"
               "<ColWidthList><ColWidth Col=\"1\" Width=\"40\"/></ColWidthList>"
               "<StyleList><Style><Font Bold=\"1\"/></Style></StyleList>"),
         [](Loaded& l) {
             // StyleList and ColWidthList follow the CellList, yet the cell's style reference and
             // the width both apply, so the stream holds the cells until the later parts are read.
             EXPECT_TRUE(l.Sheet().GetCellGeneralStyle(1, 1).Bold);
             EXPECT_EQ(l.Sheet().GetColWidth(1), 40);
         }},
        {"a second CellList and a second StyleList are not read",
         sheet("ColCount=\"1\" RowCount=\"1\"",
               "<StyleList/><StyleList><Style/></StyleList><CellList><Cell Row=\"0\" "
               "Col=\"0\">a</Cell></CellList>"
               "<CellList><Cell Row=\"0\" Col=\"0\">b</Cell><Cell Row=\"9\" Col=\"9\"/></CellList>"),
         [](Loaded& l) {
             // Only the first StyleList counts, and it is empty; the second CellList is not read
             // at all, since its cell at (9,9) would fail a 1 by 1 sheet.
             EXPECT_EQ(l.Sheet().GetCellText(0, 0), "a");
             EXPECT_EQ(l.Sheet().StyleList().Count(), 0);
         }},
        {"texts: CDATA, references, comments and instructions between; a child element empties it",
         sheet("ColCount=\"2\" RowCount=\"1\"",
               "<CellList><Cell Row=\"0\" Col=\"0\">a<![CDATA[<b>&]]>&amp;&#x554A;<!--c--><?p x?>&lt;z</Cell>"
               "<Cell Row=\"0\" Col=\"1\">t<b>u</b>v</Cell></CellList>"),
         [](Loaded& l) {
             // The text joins the CDATA section and both kinds of reference, skipping the comment
             // and processing instruction; &#x554A; arrives as code page 936 bytes. A cell with a
             // child element reads as empty, not as "tv".
             EXPECT_EQ(l.Sheet().GetCellText(0, 0), "a<b>&&\xB0\xA1<z");
             EXPECT_EQ(l.Sheet().GetCellText(1, 0), "");
         }},
        {"attributes: references and blanks as the parser leaves them",
         sheet("Name=\"A&amp;B&#38;C&lt;&#10;D\tE&#x26;#38;\" ColCount=\"1\" RowCount=\"1\"",
               "<PrtPara><PaperFooter Content=\"&#x554A;&amp;&quot;\"/></PrtPara>"),
         [](Loaded& l) {
             // The parser's attribute normalisation: &#10; stays a newline, a literal tab becomes
             // a space, and &#x26;#38; yields an ampersand followed by the plain text #38;.
             EXPECT_EQ(l.Sheet().SheetName, "A&B&C<\nD E&#38;");
             EXPECT_EQ(l.Sheet().GetPrtPara().PaperFooter.Content, "\xB0\xA1&\"");
         }},
        {"an indented document: blanks between elements, whatever the names of sheets and cells",
         "<?xml version=\"1.0\"?>\n<KXGrid>\n  <SheetList>\n    <Other ColCount=\"1\" RowCount=\"2\">\n"
         "      <CellList>\n        <Foo Row=\"1\" Col=\"0\">  </Foo>\n      </CellList>\n    </Other>\n"
         "  </SheetList>\n  <SheetList><Sheet/></SheetList>\n</KXGrid>\n",
         [](Loaded& l) {
             // Names of sheet and cell elements are not checked, blanks between elements are
             // ignored, the cell's own blanks stay, and the second SheetList is not read.
             ASSERT_EQ(l.sheets.size(), 1u);
             EXPECT_EQ(l.Sheet().GetCellText(0, 1), "  ");
         }},
        {"no SheetList", "<?xml version=\"1.0\"?><KXGrid><Sheets/></KXGrid>",
         [](Loaded& l) { EXPECT_TRUE(l.sheets.empty()); }},
        {"namespaces: a default namespace hides the elements from the reader",
         "<KXGrid xmlns=\"urn:x\"><SheetList><Sheet ColCount=\"1\" RowCount=\"1\"/></SheetList></KXGrid>",
         [](Loaded& l) { EXPECT_TRUE(l.sheets.empty()); }},
        {"namespaces: prefixed attributes and elements",
         "<KXGrid xmlns:p=\"urn:p\"><SheetList><Sheet p:Name=\"n\" ColCount=\"2\" RowCount=\"1\">"
         "<p:CellList/><CellList><Cell Row=\"0\" Col=\"1\" p:Col=\"0\">x</Cell><p:Cell Row=\"0\" "
         "Col=\"0\">y</p:Cell>"
         "</CellList></Sheet></SheetList></KXGrid>",
         [](Loaded& l) {
             // p:Name is not Name, so the sheet has no name; p:CellList is passed over for the
             // plain CellList; p:Col does not replace Col; and p:Cell still counts as a cell, as
             // Foo did.
             EXPECT_EQ(l.Sheet().SheetName, "");
             EXPECT_EQ(l.Sheet().GetCellText(1, 0), "x");
             EXPECT_EQ(l.Sheet().GetCellText(0, 0), "y");
         }},
        {"an undeclared prefix",
         "<KXGrid><SheetList><Sheet ColCount=\"1\" RowCount=\"1\" q:Name=\"n\"><q:CellList>"
         "<Cell Row=\"0\" Col=\"0\">x</Cell></q:CellList></Sheet></SheetList></KXGrid>",
         nullptr},
        {"a cell outside the sheet after the parts fails",
         sheet("ColCount=\"1\" RowCount=\"1\"", "<PrtPara/><StyleList/><NumberShowStyleList/><PictureList/>"
                                                "<SelectRange/><FocusCell/><MergeCellList/><ColWidthList/>"
                                                "<RowHeightList/><RowFlagList/><CellList><Cell Row=\"0\" "
                                                "Col=\"0\">a</Cell><Cell Row=\"1\" Col=\"0\"/></CellList>"),
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Loaded l(c.xml);
        if (c.check) {
            ASSERT_TRUE(l.ok);
            c.check(l);
        }
    }
}

// A document in namespaces goes to the tree reader, from a file too.
TEST(GridXml, NamespacedFileLoads) {
    QTemporaryDir dir;
    const QString path = dir.filePath("ns.xml");
    const QByteArray xml =
        "<?xml version=\"1.0\"?>\n<KXGrid xmlns:p=\"urn:p\"><SheetList><Sheet ColCount=\"1\" "
        "RowCount=\"1\" p:x=\"1\"><CellList><Cell Row=\"0\" Col=\"0\">x</Cell></CellList></Sheet>"
        "</SheetList></KXGrid>\n";
    WriteAll(path, xml);
    KXSheetList sheets;
    // The write-back only changes the DOM in memory, so the file's bytes stay as written.
    ASSERT_TRUE(LoadXmlFile(path, sheets));
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0]->GetCellText(0, 0), "x");
    EXPECT_EQ(ReadAll(path), xml); // read, never written
}
