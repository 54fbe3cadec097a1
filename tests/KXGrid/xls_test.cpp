// Excel export and import of grid sheets: the calls made into a fake exchange library (logged
// with their arguments), the failures of a workbook operation, the round trip through the real
// library, a workbook written by xlwt, and the binding that finds and opens the library.
#include "CKXGridSheet.h"
#include "CKXXlsExchange.h"
#include "CKXXlsLibrary.h"
#include "GridTestUtil.h"

#include "kx/Cp936.h"

#include <QFile>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;
using SheetList = std::vector<std::unique_ptr<CKXGridSheet>>;

// Code page 936 bytes of a UTF-8 literal, the encoding the fake's log and the sheet texts are
// compared in.
std::string Cp(const char* utf8) {
    return kx::Utf8ToCp936(utf8).value();
}

QByteArray Q(const char* utf8) {
    const std::string bytes = Cp(utf8);
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Writes "x:" then two uppercase hex digits per byte, so the bytes 0xB0 0x41 give "x:B041"; script
// lines use this to carry bytes that are not plain ASCII.
std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out = "x:";
    for (const unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// Left, top, right, bottom.
std::vector<int> Sides(const CKXGeneralStyle& s) {
    return {s.LeftBorder, s.TopBorder, s.RightBorder, s.BottomBorder};
}

// RTLD_NOLOAD returns a handle only if the library is already in the process, without loading it,
// and the extra reference is dropped at once; false means the binding closed the library again.
bool Loaded(const char* path) {
    void* handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

// A handle of our own on a fake library: it stays loaded across the binding's dlclose, so its
// script and log survive one workbook operation.
class Fake {
public:
    // A library that does not open throws with dlerror's text; FakeXls_Reset clears the script and
    // log left by an earlier test, since the fake may still be loaded.
    explicit Fake(const char* library = KX_FAKEXLS)
        : path(library)
        , handle_(dlopen(library, RTLD_NOW | RTLD_LOCAL)) {
        if (!handle_)
            throw std::runtime_error(dlerror());
        reset_ = reinterpret_cast<void (*)()>(dlsym(handle_, "FakeXls_Reset"));
        script_ = reinterpret_cast<void (*)(const char*)>(dlsym(handle_, "FakeXls_Script"));
        log_ = reinterpret_cast<const char* (*)()>(dlsym(handle_, "FakeXls_Log"));
        reset_();
    }
    ~Fake() { dlclose(handle_); }
    Fake(const Fake&) = delete;
    Fake& operator=(const Fake&) = delete;

    // The script must be set before the workbook operation it steers.
    void Script(const std::string& lines) const { script_(lines.c_str()); }
    // The log holds one call per line, its name first, then its arguments.
    Lines Log() const {
        Lines lines;
        std::istringstream in(log_());
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // The calls whose name starts with one of the prefixes.
    Lines Calls(std::initializer_list<const char*> prefixes) const {
        Lines out;
        for (const std::string& line : Log())
            for (const char* p : prefixes)
                if (line.rfind(p, 0) == 0)
                    out.push_back(line);
        return out;
    }

    const fs::path path;

private:
    void* handle_;
    void (*reset_)();
    void (*script_)(const char*);
    const char* (*log_)();
};

// The library path is passed explicitly, so these tests reach the fake, not the library beside the
// program.
bool Save(const std::vector<const CKXGridSheet*>& sheets, const QString& file, const fs::path& library) {
    return CKXXlsExchange::SaveSheets(sheets, file, library);
}

// The calls one sheet's export makes after AddSheet, for a sheet without looks or merges.
Lines PlainSheetCalls(const std::string& handle, const std::string& name, int cols, int rows) {
    Lines out{"SetSheetName " + handle + " \"" + name + "\""};
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            out.push_back("SetCellValue " + handle + " " + std::to_string(c) + " " + std::to_string(r) +
                          " 2 \"\"");
    for (int c = 0; c < cols; ++c)
        out.push_back("SetColWidth " + handle + " " + std::to_string(c) + " 80");
    for (int r = 0; r < rows; ++r)
        out.push_back("SetRowHeight " + handle + " " + std::to_string(r) + " 19");
    return out;
}

Lines Concat(std::initializer_list<Lines> parts) {
    Lines out;
    for (const Lines& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

} // namespace

// ---- Export

TEST(GridXlsExport, EmptySheetGivesEveryCellAndSizeAndNothingElse) {
    // Initia 1 and AddSheet start the log, and Save then Fini end it; with no looks and no merges
    // nothing comes between the sizes and Save.
    Fake fake;
    CKXGridSheet s("S", 3, 2, 80, 19, 0);
    // The path reaches the library as the file system's bytes (UTF-8 here), not code page 936.
    EXPECT_TRUE(Save({&s}, QString::fromUtf8("/tmp/导出.xls"), fake.path));
    EXPECT_EQ(fake.Log(), Concat({{"Initia 1", "AddSheet"},
                                  PlainSheetCalls("#0", "S", 3, 2),
                                  {"Save \"/tmp/导出.xls\"", "Fini"}}));
}

// Percent and number formats send kind 1; date-time, text and no format send kind 2. The text goes
// through unchanged in each case, "0.125" included.
TEST(GridXlsExport, ValueKindFollowsTheCellsOwnNumberFormat) {
    Fake fake;
    CKXGridSheet s("S", 5, 1, 80, 19, 0);
    s.SetCellText(0, 0, "0.125");
    s.SetNumberFmtPercent(0, 0, 0, 0, false, 2);
    s.SetCellText(1, 0, "12.5");
    s.SetNumberFmtNumber(1, 0, 1, 0, false, 2, true, 0, 0);
    s.SetCellText(2, 0, "2024-01-31");
    s.SetNumberFmtDateTime(2, 0, 2, 0, 3);
    s.SetCellText(3, 0, "9");
    s.SetNumberFmtText(3, 0, 3, 0);
    s.SetCellText(4, 0, "1.5"); // no format of its own
    EXPECT_TRUE(Save({&s}, "/tmp/k.xls", fake.path));
    EXPECT_EQ(fake.Calls({"SetCellValue"}),
              (Lines{"SetCellValue #0 0 0 1 \"0.125\"", "SetCellValue #0 1 0 1 \"12.5\"",
                     "SetCellValue #0 2 0 2 \"2024-01-31\"", "SetCellValue #0 3 0 2 \"9\"",
                     "SetCellValue #0 4 0 2 \"1.5\""}));
}

// Only the styled cell gets format calls, each on the one-cell rectangle 0 0 0 0 and after all
// sizes: font, foreground, border, alignment, background; 16777215 is 0xFFFFFF.
TEST(GridXlsExport, CellWithALookGetsFiveFormatCallsOnItsOwnRectangle) {
    Fake fake;
    CKXGridSheet s("S", 1, 1, 80, 19, 0);
    s.SetBold(0, 0, 0, 0, true);
    EXPECT_TRUE(Save({&s}, "/tmp/k.xls", fake.path));
    EXPECT_EQ(fake.Log(),
              (Lines{"Initia 1", "AddSheet", "SetSheetName #0 \"S\"", "SetCellValue #0 0 0 2 \"\"",
                     "SetColWidth #0 0 80", "SetRowHeight #0 0 19",
                     "SetFont #0 0 0 0 0 134 \"" + Cp("宋体") + "\" 9 1 0 0 0", "SetForeColor #0 0 0 0 0 0",
                     "SetBorder #0 0 0 0 0 0 0 0 0", "SetAlign #0 0 0 0 0 0 2",
                     "SetBkColor #0 0 0 0 0 16777215", "Save \"/tmp/k.xls\"", "Fini"}));
}

// Look calls go row by row, left to right: (1,1) and (2,1) get their border lines on row 1, then
// (0,2) its font on row 2. Merges follow all looks, in the order MergeCells added them, and no
// UnMerge is called. 0x123456 reaches SetForeColor as 1193046.
TEST(GridXlsExport, LooksRowByRowWithRawValuesThenMergesInListOrder) {
    Fake fake;
    CKXGridSheet s("S", 3, 3, 80, 19, 0);
    s.MergeCells(0, 0, 1, 0);
    s.MergeCells(2, 1, 2, 2);
    s.SetBorderRight(1, 1, 1, 1, 7); // also the left side of (2, 1)
    s.SetFont(0, 2, 0, 2, Q("黑体"), false, true, true, 14);
    s.SetFgColor(0, 2, 0, 2, 0x123456);
    EXPECT_TRUE(Save({&s}, "/tmp/k.xls", fake.path));
    EXPECT_EQ(
        fake.Calls({"SetFont", "SetBorder", "Merge", "UnMerge"}),
        (Lines{"SetFont #0 1 1 1 1 134 \"" + Cp("宋体") + "\" 9 0 0 0 0", "SetBorder #0 1 1 1 1 0 0 7 0",
               "SetFont #0 2 1 2 1 134 \"" + Cp("宋体") + "\" 9 0 0 0 0", "SetBorder #0 2 1 2 1 7 0 0 0",
               "SetFont #0 0 2 0 2 134 \"" + Cp("黑体") + "\" 14 0 1 0 1", "SetBorder #0 0 2 0 2 0 0 0 0",
               "Merge #0 0 0 1 0", "Merge #0 2 1 2 2"}));
    EXPECT_EQ(fake.Calls({"SetForeColor #0 0 2"}), (Lines{"SetForeColor #0 0 2 0 2 1193046"}));
    // The last merge is third from the end, just before Save and Fini.
    EXPECT_EQ(fake.Log().end()[-3], "Merge #0 2 1 2 2");
}

// Each sheet gets its own AddSheet and handle, #0 then #1, and the workbook is saved once.
TEST(GridXlsExport, SheetsInOrderInOneWorkbook) {
    Fake fake;
    CKXGridSheet a("A", 1, 1, 80, 19, 0), b("B", 2, 1, 80, 19, 0);
    EXPECT_TRUE(Save({&a, &b}, "/tmp/k.xls", fake.path));
    EXPECT_EQ(fake.Log(), Concat({{"Initia 1", "AddSheet"},
                                  PlainSheetCalls("#0", "A", 1, 1),
                                  {"AddSheet"},
                                  PlainSheetCalls("#1", "B", 2, 1),
                                  {"Save \"/tmp/k.xls\"", "Fini"}}));
}

// Each Fake is scoped, so its handle closes before the next case; by the end no handle of ours is
// left, and the binding must have unloaded the library too.
TEST(GridXlsExport, FailuresAnswerFalseAndEndTheWorkbook) {
    CKXGridSheet s("S", 1, 1, 80, 19, 0);
    {
        Fake fake;
        // A Save answering 7 makes the export fail, yet Fini still ends the log.
        fake.Script("save 7");
        EXPECT_FALSE(Save({&s}, "/tmp/k.xls", fake.path));
        EXPECT_EQ(fake.Log().back(), "Fini");
    }
    {
        Fake fake;
        // With a null handle from AddSheet nothing is set on the sheet and the workbook ends at
        // once.
        fake.Script("nullhandle");
        EXPECT_FALSE(Save({&s}, "/tmp/k.xls", fake.path));
        EXPECT_EQ(fake.Log(), (Lines{"Initia 1", "AddSheet", "Fini"}));
    }
    {
        Fake fake(KX_FAKEXLS_NOBORDER); // GetBorder is not needed to save
        EXPECT_TRUE(Save({&s}, "/tmp/k.xls", fake.path));
    }
    // A library that does not open, and a null sheet in the list, both give false.
    EXPECT_FALSE(Save({&s}, "/tmp/k.xls", "/nonexistent/libKxXlsRW.so"));
    EXPECT_FALSE(Save({&s, nullptr}, "/tmp/k.xls", KX_FAKEXLS));
    EXPECT_FALSE(Loaded(KX_FAKEXLS));
}

// ---- Import

TEST(GridXlsImport, CallsInOrderColumnByColumn) {
    // The expected log: open, count, sheet, its name with a 1024-byte buffer, sizes, merges,
    // widths per column, heights per row. The cells are then read in five passes, each column by
    // column, (0,0), (0,1), (1,0), (1,1): values, alignment, borders, both colours of a cell
    // together, fonts.
    Fake fake;
    fake.Script("sheet A 2 2\nmerge 0 0 1 0");
    SheetList sheets;
    ASSERT_TRUE(CKXXlsExchange::LoadSheets("/tmp/in.xls", sheets, fake.path));
    Lines expected{"Initia 1",          "Open \"/tmp/in.xls\"", "GetSheetCount",    "GetSheet 0",
                   "GetName #0 1024",   "GetColCount #0",       "GetRowCount #0",   "GetMergeCellCount #0",
                   "GetMergeCell #0 0", "GetColWidth #0 0",     "GetColWidth #0 1", "GetRowHeight #0 0",
                   "GetRowHeight #0 1"};
    const std::pair<int, int> order[] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    for (const char* pass : {"GetCellValue", "GetAlign", "GetBorder", "GetForeColor", "GetFont"})
        for (const auto& [c, r] : order) {
            const std::string at = " #0 " + std::to_string(c) + " " + std::to_string(r);
            if (std::string(pass) == "GetCellValue")
                expected.push_back(pass + at + " 0 1024");
            else if (std::string(pass) == "GetForeColor")
                expected.insert(expected.end(), {pass + at, "GetBkColor" + at});
            else
                expected.push_back(pass + at);
        }
    expected.push_back("Fini");
    EXPECT_EQ(fake.Log(), expected);
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0]->MergeCellList(), (std::vector<KXRANGE>{{0, 0, 1, 0}}));
    // The selection is grown to the merge, the focus at its top-left.
    EXPECT_EQ(sheets[0]->GetSelection(), (KXRANGE{0, 0, 1, 0}));
    EXPECT_EQ(sheets[0]->GetFocusCell(), (KXCELLPOS{0, 0}));
}

TEST(GridXlsImport, SheetFromTheLibrarysAnswers) {
    Fake fake;
    // Each character is two bytes in code page 936, so 750 and 1000 of them give texts longer than
    // the 1024-byte first answer.
    const std::string name = Repeat(Cp("名"), 750);  // 1500 bytes
    const std::string text = Repeat(Cp("票"), 1000); // 2000 bytes
    // Script lines: a sheet with name, columns and rows; merges as col1 row1 col2 row2; widths and
    // heights by index; then per cell, column first, a text, borders as left, top, right, bottom,
    // alignment, colours and a font.
    fake.Script("sheet " + Hex(name) +
                " 4 5\n" // 4 columns, 5 rows
                "merge 1 1 2 2\nmerge 2 2 3 3\nmerge 3 0 4 0\nmerge 2 1 1 1\n"
                "width 0 120\nwidth 3 7\nheight 4 40\n"
                "text 0 0 " +
                Hex(text) + "\ntext 1 0 " + Hex(Cp("甲")) +
                "\n"
                "border 0 0 0 0 0 1\n" // A1's bottom line, A2 stores none
                "border 3 3 1 0 2 0\n" // raw values stay
                "align 1 0 1 1\ncolors 1 0 255 65535\n"
                "font 1 0 " +
                Hex(Cp("黑体")) +
                " 10 1 1 1 1\n"
                "sheet B 1 1\nmerge 0 0 0 0");
    SheetList sheets;
    ASSERT_TRUE(CKXXlsExchange::LoadSheets("/tmp/in.xls", sheets, fake.path));
    ASSERT_EQ(sheets.size(), 2u);
    const CKXGridSheet& s = *sheets[0];
    EXPECT_EQ(s.SheetName.toStdString(), name);
    EXPECT_EQ(s.ColCount(), 4);
    EXPECT_EQ(s.RowCount(), 5);
    EXPECT_EQ(s.GetCellText(0, 0).toStdString(), text);
    EXPECT_EQ(s.GetCellText(0, 1), ""); // the next cell read is not the long text again
    EXPECT_EQ(s.GetCellText(1, 0).toStdString(), Cp("甲"));
    // The too-long answers were asked again with room for the text and its NUL.
    EXPECT_EQ(fake.Calls({"GetName"}), (Lines{"GetName #0 1024", "GetName #0 1501", "GetName #1 1024"}));
    EXPECT_EQ(
        fake.Calls({"GetCellValue #0 0 0", "GetCellValue #0 0 1 "}),
        (Lines{"GetCellValue #0 0 0 0 1024", "GetCellValue #0 0 0 0 2001", "GetCellValue #0 0 1 0 1024"}));
    // Merges inside the sheet stay in the library's order, overlaps too; the one past the last
    // column and the inverted one go. The selection holds whole merges.
    EXPECT_EQ(s.MergeCellList(), (std::vector<KXRANGE>{{1, 1, 2, 2}, {2, 2, 3, 3}}));
    // (0,0) touches no kept merge, so the selection stays that one cell.
    EXPECT_EQ(s.GetSelection(), (KXRANGE{0, 0, 0, 0}));
    EXPECT_EQ(sheets[1]->MergeCellList(), (std::vector<KXRANGE>{{0, 0, 0, 0}}));
    // Columns the script leaves alone come back 72 wide and rows 18 high; the 7-wide column keeps
    // its raw value.
    EXPECT_EQ(s.ColWidthList(), (std::vector<std::int32_t>{120, 72, 72, 7}));
    EXPECT_EQ(s.RowHeightList(), (std::vector<std::int32_t>{18, 18, 18, 18, 40}));
    // A line stored on one cell of two survives the column-by-column pass.
    EXPECT_EQ(s.GetCellGeneralStyle(0, 0).BottomBorder, 1);
    EXPECT_EQ(s.GetCellGeneralStyle(0, 1).TopBorder, 1);
    // The raw values 1, 0, 2, 0 are kept as they are, and the left line of (3,3) also becomes the
    // right line of (2,3).
    EXPECT_EQ(Sides(s.GetCellGeneralStyle(3, 3)), (std::vector<int>{1, 0, 2, 0}));
    EXPECT_EQ(s.GetCellGeneralStyle(2, 3).RightBorder, 1);
    const CKXGeneralStyle& b1 = s.GetCellGeneralStyle(1, 0);
    EXPECT_EQ(b1.FontName, Q("黑体"));
    EXPECT_EQ(b1.FontSize, 10);
    EXPECT_TRUE(b1.Bold && b1.Italic && b1.Underline);
    EXPECT_FALSE(b1.StrikeOut); // read, not applied
    EXPECT_EQ(b1.HorzAlign, 1);
    EXPECT_EQ(b1.VertAlign, 1);
    EXPECT_EQ(b1.FgColor, 255u);
    EXPECT_EQ(b1.BgColor, 65535u);
    // A cell with no scripted look gets font size 12, vertical alignment 2 and a white background.
    const CKXGeneralStyle& plain = s.GetCellGeneralStyle(2, 4);
    EXPECT_EQ(plain.FontName, Q("宋体"));
    EXPECT_EQ(plain.FontSize, 12);
    EXPECT_EQ(plain.VertAlign, 2);
    EXPECT_EQ(plain.BgColor, 0xFFFFFFu);
    // Every cell has a look of its own and the default number format; no fixed lines, A4
    // defaults, flags 0.
    for (std::int32_t c = 0; c < s.ColCount(); ++c)
        for (std::int32_t r = 0; r < s.RowCount(); ++r) {
            EXPECT_NE(s.GetCell(c, r).GeneralShowStyle, 0u);
            EXPECT_EQ(s.GetCell(c, r).NumberShowStyle, 0u);
        }
    EXPECT_EQ(s.FixedColCount(), 0);
    EXPECT_EQ(s.FixedRowCount(), 0);
    // The print settings equal a default-constructed PRTPARA.
    EXPECT_EQ(s.GetPrtPara(), PRTPARA{});
    EXPECT_EQ(s.GetPrtPara().PaperHeader.Content, "#SheetName#");
    EXPECT_EQ(s.GetFocusCell(), (KXCELLPOS{0, 0}));
    EXPECT_EQ(s.RowFlagList(), (std::vector<std::int32_t>(5, 0)));
    EXPECT_EQ(s.OwnerWnd(), nullptr);
    gridtest::ExpectPoolsExact(s);
}

TEST(GridXlsImport, FailuresLeaveTheCallersSheetsAndUnloadTheLibrary) {
    // Each case starts from one sheet named kept that a failed load must leave alone, and the
    // library must be unloaded afterwards. The refused answers include 257 columns, 65537 rows,
    // negative counts and text lengths of 131071 bytes and more, one past the longest text of
    // 65535 two-byte characters.
    struct Case {
        const char* what;
        const char* library;
        std::string script;
        Lines log; // empty: only the ends are checked (Initia first, Fini last)
    } cases[] = {
        {"Open status 3", KX_FAKEXLS, "open 3", {"Initia 1", "Open \"/tmp/in.xls\"", "Fini"}},
        {"no GetBorder: nothing called", KX_FAKEXLS_NOBORDER, "sheet A 1 1", {}},
        {"library not there", "/nonexistent/libKxXlsRW.so", "", {}},
        {"257 columns", KX_FAKEXLS, "sheet A 257 1", {}},
        {"-1 columns", KX_FAKEXLS, "sheet A -1 1", {}},
        {"65537 rows", KX_FAKEXLS, "sheet A 1 65537", {}},
        {"sheet count -1", KX_FAKEXLS, "count -1", {}},
        {"null sheet handle", KX_FAKEXLS, "nullhandle\nsheet A 1 1", {}},
        {"second text call answers 1 again", KX_FAKEXLS, "sheet A 1 2\nlie 0 1 2000", {}},
        {"length 200000", KX_FAKEXLS, "sheet A 1 1\nlie 0 0 200000", {}},
        {"length -1", KX_FAKEXLS, "sheet A 1 1\nlie 0 0 -1", {}},
        {"second sheet bad", KX_FAKEXLS, "sheet A 2 2\nsheet B 1 1\nlie 0 0 131071", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SheetList sheets;
        sheets.push_back(std::make_unique<CKXGridSheet>("kept", 1, 1, 80, 19, 0));
        const CKXGridSheet* kept = sheets[0].get();
        {
            // Only an existing library gets a Fake; for the missing path the load fails before any
            // call.
            const bool present = fs::exists(c.library);
            std::unique_ptr<Fake> fake = present ? std::make_unique<Fake>(c.library) : nullptr;
            if (fake)
                fake->Script(c.script);
            EXPECT_FALSE(CKXXlsExchange::LoadSheets("/tmp/in.xls", sheets, c.library));
            if (fake) {
                const Lines log = fake->Log();
                if (!c.log.empty()) {
                    EXPECT_EQ(log, c.log);
                } else if (std::string(c.library) == KX_FAKEXLS_NOBORDER) {
                    EXPECT_TRUE(log.empty());
                } else {
                    ASSERT_FALSE(log.empty());
                    EXPECT_EQ(log.front(), "Initia 1");
                    EXPECT_EQ(log.back(), "Fini");
                }
            }
        }
        ASSERT_EQ(sheets.size(), 1u);
        EXPECT_EQ(sheets[0].get(), kept);
        EXPECT_EQ(kept->SheetName, "kept");
        // The Fake's own handle is closed by now, so Loaded reports whether the binding left the
        // library open.
        EXPECT_FALSE(Loaded(c.library));
    }
}

TEST(GridXlsImport, LongestTextAndEmptyWorkbook) {
    const std::string longest = Repeat(Cp("汉"), 65535); // 131070 bytes: as long as a text can be
    {
        Fake fake;
        fake.Script("sheet A 1 1\ntext 0 0 " + Hex(longest));
        SheetList sheets;
        ASSERT_TRUE(CKXXlsExchange::LoadSheets("/tmp/in.xls", sheets, fake.path));
        EXPECT_EQ(sheets[0]->GetCellText(0, 0).toStdString(), longest);
    }
    {
        Fake fake; // no sheets: the caller's list is emptied
        SheetList sheets;
        sheets.push_back(std::make_unique<CKXGridSheet>("old", 1, 1, 80, 19, 0));
        ASSERT_TRUE(CKXXlsExchange::LoadSheets("/tmp/in.xls", sheets, fake.path));
        EXPECT_TRUE(sheets.empty());
    }
}

// A workbook written by xlwt (tests/fixtures/xls/make_xlwt_fixtures.py), through the real library.
TEST(GridXlsImport, XlwtWorkbook) {
    // With no library argument, the library beside the program is used.
    SheetList sheets;
    ASSERT_TRUE(CKXXlsExchange::LoadSheets(
        QString::fromStdString(std::string(KX_XLS_SOURCE_FIXTURES) + "/xlwt_styled.xls"), sheets));
    ASSERT_EQ(sheets.size(), 2u);
    const CKXGridSheet& s = *sheets[0];
    EXPECT_EQ(s.SheetName, Q("客户"));
    ASSERT_EQ(s.ColCount(), 4);
    ASSERT_EQ(s.RowCount(), 8);
    EXPECT_EQ(sheets[1]->SheetName, "Empty");
    EXPECT_EQ(sheets[1]->ColCount(), 1);
    EXPECT_EQ(sheets[1]->RowCount(), 1);

    // Every cell of the 4 by 8 sheet is checked: the listed ones hold these texts, and every other
    // must be empty.
    const std::map<std::pair<int, int>, std::string> texts = {
        {{0, 0}, Cp("户名")},   {{1, 0}, Cp("账号")}, {{2, 0}, "12.50"},
        {{3, 0}, "2024-01-31"}, {{0, 1}, Cp("甲")},   {{1, 1}, "6222020200001234567"},
        {{2, 1}, "123"},        {{1, 2}, Cp("合并")}, {{0, 4}, Repeat(Cp("汉"), 1000)},
        {{0, 5}, "bottom"},     {{0, 7}, "below"}};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 8; ++r) {
            const auto it = texts.find({c, r});
            EXPECT_EQ(s.GetCellText(c, r).toStdString(), it == texts.end() ? "" : it->second)
                << c << "," << r;
        }
    EXPECT_EQ(s.ColWidthList(), (std::vector<std::int32_t>{160, 78, 94, 78}));
    EXPECT_EQ(s.RowHeightList(), (std::vector<std::int32_t>{39, 17, 17, 17, 17, 17, 17, 17}));
    EXPECT_EQ(s.MergeCellList(), (std::vector<KXRANGE>{{1, 2, 2, 3}}));

    const CKXGeneralStyle& a1 = s.GetCellGeneralStyle(0, 0);
    EXPECT_EQ(a1.FontName, Q("宋体"));
    EXPECT_EQ(a1.FontSize, 12);
    EXPECT_TRUE(a1.Bold && a1.Italic && a1.Underline);
    EXPECT_FALSE(a1.StrikeOut);
    EXPECT_EQ(a1.FgColor, 0x0000FFu);
    EXPECT_EQ(a1.BgColor, 0x00FFFFu);
    EXPECT_EQ(a1.HorzAlign, 1);
    EXPECT_EQ(a1.VertAlign, 1);
    // A1 has lines left, top and bottom, and its bottom line also shows as the top of (0,1).
    EXPECT_EQ(Sides(a1), (std::vector<int>{1, 1, 0, 1}));
    EXPECT_EQ(s.GetCellGeneralStyle(0, 1).TopBorder, 1);
    const CKXGeneralStyle& b1 = s.GetCellGeneralStyle(1, 0);
    EXPECT_EQ(b1.FontName, Q("黑体"));
    EXPECT_EQ(b1.FontSize, 9);
    EXPECT_EQ(b1.HorzAlign, 2);
    EXPECT_EQ(b1.VertAlign, 0);
    // The merged block (1,2)-(2,3) carries right lines on its cells, and the cells right of them
    // carry matching left lines.
    for (const auto& [c, r] : std::vector<std::pair<int, int>>{{1, 2}, {2, 2}, {1, 3}, {2, 3}})
        EXPECT_EQ(s.GetCellGeneralStyle(c, r).RightBorder, 1) << c << "," << r;
    for (const auto& [c, r] : std::vector<std::pair<int, int>>{{2, 2}, {2, 3}, {3, 2}, {3, 3}})
        EXPECT_EQ(s.GetCellGeneralStyle(c, r).LeftBorder, 1) << c << "," << r;
    EXPECT_EQ(s.GetCellGeneralStyle(0, 5).BottomBorder, 1);
    EXPECT_EQ(s.GetCellGeneralStyle(0, 6).TopBorder, 1);
    // Cells with no look in the file come back as Arial 10, black text on white, horizontal
    // alignment 0 and vertical 2.
    for (const auto& [c, r] : std::vector<std::pair<int, int>>{{0, 7}, {3, 1}, {2, 5}}) {
        const CKXGeneralStyle& other = s.GetCellGeneralStyle(c, r);
        EXPECT_EQ(other.FontName, "Arial") << c << "," << r;
        EXPECT_EQ(other.FontSize, 10);
        EXPECT_EQ(other.FgColor, 0u);
        EXPECT_EQ(other.BgColor, 0xFFFFFFu);
        EXPECT_EQ(other.HorzAlign, 0);
        EXPECT_EQ(other.VertAlign, 2);
    }
}

// ---- Round trip through the real library, beside this program

namespace {

// The demo workbook, as tests/KXGrid/xls_demo.gridprobe makes it.
std::vector<std::unique_ptr<CKXGridSheet>> DemoWorkbook() {
    std::vector<std::unique_ptr<CKXGridSheet>> book;
    auto s = std::make_unique<CKXGridSheet>(Q("票据数据"), 4, 4, 80, 19, 0);
    // Index i sets both column i's width and row i's height.
    const int widths[] = {120, 80, 60, 200}, heights[] = {30, 19, 25, 40};
    for (int i = 0; i < 4; ++i) {
        s->SetColWidth(i, widths[i]);
        s->SetRowHeight(i, heights[i]);
    }
    s->SetCellText(0, 0, Q("收款人"));
    s->SetFont(0, 0, 0, 0, Q("宋体"), true, true, true, 12);
    s->SetFgColor(0, 0, 0, 0, 0x0000FF);
    s->SetBgColor(0, 0, 0, 0, 0x00FFFF);
    s->SetHorzAlign(0, 0, 0, 0, 1);
    s->SetVertAlign(0, 0, 0, 0, 1);
    // SetBorderAll on A1 also sets the facing sides of B1 and A2, checked after the trip.
    s->SetBorderAll(0, 0, 0, 0, 1);
    s->SetCellText(1, 0, Q("金额"));
    s->SetFont(1, 0, 1, 0, Q("黑体"), false, false, false, 10);
    s->SetFgColor(1, 0, 1, 0, 0xFF0000);
    s->SetBgColor(1, 0, 1, 0, 0xC0C0C0);
    s->SetHorzAlign(1, 0, 1, 0, 2);
    s->SetVertAlign(1, 0, 1, 0, 0);
    s->SetCellText(2, 0, "12.50");
    // With the formats on (2,0) and (2,1) the real library shows these numbers, so "12.50" comes
    // back "12.5" and "007" as "7".
    s->SetNumberFmtNumber(2, 0, 2, 0, false, 2, true, 0, 0);
    s->SetCellText(1, 1, "0.125");
    s->SetNumberFmtPercent(1, 1, 1, 1, false, 2);
    s->SetCellText(2, 1, "007");
    s->SetNumberFmtNumber(2, 1, 2, 1, false, 0, false, 0, 0);
    s->SetCellText(3, 1, "1,000");
    s->SetNumberFmtNumber(3, 1, 3, 1, false, 0, true, 0, 0);
    s->SetCellText(3, 0, QByteArray("\xD6\xD0\xCE\xC4\x80")); // 中文€
    // 1500 two-byte characters, 3000 bytes, more than the 1024-byte first buffer of the import.
    s->SetCellText(0, 1, QByteArray(Repeat(Cp("汉"), 1500).c_str()));
    s->MergeCells(1, 2, 2, 2);
    s->SetBorderBottom(0, 3, 0, 3, 2);
    s->SetFgColor(3, 3, 3, 3, 0x7F7F7F);
    book.push_back(std::move(s));
    book.push_back(std::make_unique<CKXGridSheet>(Q("Sheet名"), 3, 2, 80, 19, 0));
    return book;
}

// What a cell without a look of its own comes back as: the library's font 0 and plain format.
CKXGeneralStyle UnstyledImport() {
    // Only the font size differs from the defaults Init gives.
    CKXGeneralStyle s;
    s.Init();
    s.FontSize = 12;
    return s;
}

} // namespace

TEST(GridXlsRoundTrip, DemoWorkbookComesBack) {
    const auto before = DemoWorkbook();
    // The process id keeps test runs at the same time from sharing one file in the temp directory.
    const QString file = QString::fromStdString(
        (fs::temp_directory_path() / ("kxgrid_roundtrip_" + std::to_string(getpid()) + ".xls")).string());
    std::vector<const CKXGridSheet*> list;
    for (const auto& s : before)
        list.push_back(s.get());
    ASSERT_TRUE(CKXXlsExchange::SaveSheets(list, file));
    SheetList after;
    ASSERT_TRUE(CKXXlsExchange::LoadSheets(file, after));
    // Removed before any ASSERT below can end the test, so a failure leaves no file behind.
    QFile::remove(file);
    ASSERT_EQ(after.size(), 2u);

    for (std::size_t k = 0; k < 2; ++k) {
        const CKXGridSheet& b = *before[k];
        const CKXGridSheet& a = *after[k];
        SCOPED_TRACE(k);
        EXPECT_EQ(a.SheetName, b.SheetName);
        ASSERT_EQ(a.ColCount(), b.ColCount());
        ASSERT_EQ(a.RowCount(), b.RowCount());
        EXPECT_EQ(a.ColWidthList(), b.ColWidthList());
        EXPECT_EQ(a.RowHeightList(), b.RowHeightList());
        EXPECT_EQ(a.MergeCellList(), b.MergeCellList());
        // The merge (1,2)-(2,2) does not touch A1, so each sheet comes back with the one-cell
        // selection there.
        EXPECT_EQ(a.GetSelection(), (KXRANGE{0, 0, 0, 0}));
        for (std::int32_t c = 0; c < a.ColCount(); ++c) {
            for (std::int32_t r = 0; r < a.RowCount(); ++r) {
                SCOPED_TRACE(std::to_string(c) + "," + std::to_string(r));
                QByteArray text = b.GetCellText(c, r);
                if (k == 0 && c == 2 && r == 0)
                    text = "12.5"; // numbers come back as the library shows them
                if (k == 0 && c == 2 && r == 1)
                    text = "7";
                EXPECT_EQ(a.GetCellText(c, r), text);
                // Number formats are not imported: every cell gets the default format and a look
                // of its own.
                EXPECT_EQ(a.GetCell(c, r).NumberShowStyle, 0u);
                ASSERT_NE(a.GetCell(c, r).GeneralShowStyle, 0u);
                CKXGeneralStyle expected;
                // A cell with no look before is compared with the plain import look.
                expected.Copy(b.GetCell(c, r).GeneralShowStyle ? b.GetCellGeneralStyle(c, r)
                                                               : UnstyledImport());
                if (k == 0 && c == 0 && r == 3)
                    expected.BottomBorder = 1; // the library reads any line as thin
                if (k == 0 && c == 3 && r == 3)
                    expected.FgColor = 0x808080; // the nearest colour of its palette
                EXPECT_TRUE(a.GetCellGeneralStyle(c, r).IsEqual(expected));
            }
        }
    }
    // A1's borders and the facing sides the setter left on B1 and A2.
    const CKXGeneralStyle& a1 = after[0]->GetCellGeneralStyle(0, 0);
    EXPECT_EQ(Sides(a1), (std::vector<int>{1, 1, 1, 1}));
    EXPECT_EQ(after[0]->GetCellGeneralStyle(1, 0).LeftBorder, 1);
    EXPECT_EQ(after[0]->GetCellGeneralStyle(0, 1).TopBorder, 1);
    // All 3000 bytes of the long text come back.
    EXPECT_EQ(after[0]->GetCellText(0, 1).size(), 3000);
}

// ---- Binding

TEST(GridXlsBinding, FindsTheLibraryBesideThisProgram) {
    // The expected path is the directory of the running executable, read through /proc/self/exe,
    // plus the library's file name.
    const fs::path beside = CKXXlsLibrary::BesideGridModule();
    EXPECT_EQ(beside, fs::canonical("/proc/self/exe").parent_path() / "libKxXlsRW.so");
    const std::unique_ptr<CKXXlsLibrary> real = CKXXlsLibrary::Load(beside);
    ASSERT_TRUE(real);
    EXPECT_TRUE(real->Api().CanSave());
    EXPECT_TRUE(real->Api().CanLoad());
    EXPECT_NE(real->Api().UnMerge, nullptr);
}

TEST(GridXlsBinding, OnlyAbsolutePathsThatOpen) {
    // The empty path, a bare name and relative paths are all refused, so only absolute paths that
    // open give a binding.
    for (const char* path : {"", "libKxXlsRW.so", "bin/libKxXlsRW.so", "./libKxXlsRW.so"})
        EXPECT_FALSE(CKXXlsLibrary::Load(path)) << path;
    EXPECT_FALSE(CKXXlsLibrary::Load("/nonexistent/libKxXlsRW.so"));
    {
        const std::unique_ptr<CKXXlsLibrary> fake = CKXXlsLibrary::Load(KX_FAKEXLS_NOBORDER);
        ASSERT_TRUE(fake);
        EXPECT_EQ(fake->Api().GetBorder, nullptr); // a missing name stays null
        EXPECT_NE(fake->Api().GetFont, nullptr);
        EXPECT_TRUE(fake->Api().CanSave());
        // Without GetBorder the binding can still save but not load.
        EXPECT_FALSE(fake->Api().CanLoad());
    }
    EXPECT_FALSE(Loaded(KX_FAKEXLS_NOBORDER)); // closed with its object
    // A relative library path reaches nothing.
    const CKXGridSheet s("S", 1, 1, 80, 19, 0);
    EXPECT_FALSE(
        CKXXlsExchange::SaveSheets(std::vector<const CKXGridSheet*>{&s}, "/tmp/k.xls", "libKxXlsRW.so"));
}
