// Reading files made by other programs and byte by byte, and hostile files.
#include "KxXlsRW.h"
#include "XlsTestUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <unistd.h>
#include <vector>

// The fuzz entry point is declared with C linkage so MutationSweep can pass it raw byte strings
// directly, one call per mutated input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fs = std::filesystem;

namespace {

// Directory of the byte-level fixtures that most tests here open, built from the compile-time
// KX_FIXTURE_DIR.
const fs::path kBytes = fs::path(KX_FIXTURE_DIR) / "xls";

// A non-empty KX_XLS_FIXTURES overrides the compile-time source directory; an empty value counts
// as unset because *env tests its first character.
fs::path Committed() {
    const char* env = std::getenv("KX_XLS_FIXTURES");
    return env && *env ? fs::path(env) : fs::path(KX_XLS_SOURCE_FIXTURES);
}

// size goes in as the buffer capacity; a nonzero return becomes "<too long>", so a failed read
// shows up as a readable mismatch. The text is passed through Utf8 before it is compared with the
// UTF-8 literals in the tests.
std::string Text(void* sh, int col, int row) {
    char buf[4096];
    int32_t size = sizeof buf;
    return GetCellValue(sh, col, row, 0, buf, &size) == 0 ? Utf8(buf) : std::string("<too long>");
}

// Initia(1) and Open run on construction and Fini on destruction, so Fini still runs when an
// ASSERT leaves a test early. The status is stored rather than asserted so that each caller
// decides what it expects.
struct Opened {
    int32_t status;
    explicit Opened(const fs::path& p) {
        Initia(1);
        status = Open(p.c_str());
    }
    ~Opened() { Fini(); }
    // GetSheet takes no workbook handle, so this reads from whichever workbook was opened last.
    // Its status is ignored, and s stays null when nothing is written.
    void* sheet(uint32_t i) {
        void* s = nullptr;
        GetSheet(i, &s);
        return s;
    }
};

// Reads the whole file as binary; a missing file gives an empty string because the stream simply
// yields nothing.
std::string ReadAll(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

} // namespace

// Each case picks either the foreground or the background getter for one cell, and the two files
// share the same loop.
TEST(xls_fixtures, ColoursRead) {
    struct Case {
        const char* file;
        int col, row;
        bool fore;
        uint32_t colour;
    } cases[] = {
        {"colours.xls", 0, 0, true, 0x0000FF},  {"colours.xls", 1, 0, true, 0x000000},
        {"colours.xls", 2, 0, true, 0x000000},  {"colours.xls", 3, 0, true, 0xFFFFFF},
        {"colours.xls", 0, 1, false, 0xFFFFFF}, {"colours.xls", 1, 1, false, 0x00FFFF},
        {"colours.xls", 2, 1, false, 0xFFFFFF}, {"colours.xls", 3, 1, false, 0x0000FF},
        {"palette.xls", 4, 1, false, 0x563412},
    };
    for (const auto& c : cases) {
        Opened o(kBytes / c.file);
        ASSERT_EQ(o.status, 0);
        // Starting at 1, which no expected colour equals, makes a getter that writes nothing fail
        // the comparison.
        uint32_t got = 1;
        if (c.fore)
            GetForeColor(o.sheet(0), c.col, c.row, &got);
        else
            GetBkColor(o.sheet(0), c.col, c.row, &got);
        EXPECT_EQ(got, c.colour) << c.file << " " << c.col << "," << c.row;
    }
}

// The same row is read under three files that differ in their default font, and each gives its own
// expected height.
TEST(xls_fixtures, RowHeightsUnderFileFonts) {
    for (auto [file, h] : {std::pair{"font11.xls", 17}, {"font10.xls", 17}, {"font10twips.xls", 20}}) {
        Opened o(kBytes / file);
        ASSERT_EQ(o.status, 0);
        int32_t got = 0;
        GetRowHeight(o.sheet(0), 0, &got);
        EXPECT_EQ(got, h) << file;
    }
}

TEST(xls_fixtures, CellRecords) {
    Opened o(kBytes / "cells.xls");
    ASSERT_EQ(o.status, 0);
    int32_t n = 0;
    GetSheetCount(&n);
    EXPECT_EQ(n, 2); // the chart sheet is skipped, the hidden one kept
    void* sh = o.sheet(0);
    const std::string formula(std::string("公式结果").size() * 0, ' ');
    std::string longText;
    // Thirty repeats of a four-character string give 120 characters, about 360 UTF-8 bytes, which
    // fits the 4096-byte buffer in Text.
    for (int i = 0; i < 30; ++i)
        longText += "公式结果";
    struct Case {
        int col, row;
        std::string text;
    } cases[] = {
        {1, 0, "5"},       {2, 0, "1"},       {3, 0, "123.45"}, {0, 1, ""},
        {2, 2, "#DIV/0!"}, {0, 2, "富文本"},  {1, 2, "TRUE"},   {0, 3, longText},
        {1, 3, "TRUE"},    {2, 3, "#DIV/0!"}, {3, 3, ""},       {0, 4, "200"},
    };
    // Both (0,1) and (3,3) expect an empty string, so cells that read as blank must come back as
    // "" rather than fail.
    for (const auto& c : cases)
        EXPECT_EQ(Text(sh, c.col, c.row), c.text) << c.col << "," << c.row;
    int32_t rows = 0, cols = 0;
    GetRowCount(sh, &rows);
    GetColCount(sh, &cols);
    EXPECT_EQ(rows, 5);
    EXPECT_EQ(cols, 4); // the cell past column 255 is dropped
    EXPECT_EQ(Text(o.sheet(1), 0, 0), "h");
}

// The inner scope ends before date1904.xls opens, so Fini runs between the two Initia calls.
TEST(xls_fixtures, NumberFormatsFromFile) {
    {
        Opened o(kBytes / "formats.xls");
        ASSERT_EQ(o.status, 0);
        const char* want[] = {"12.50",      "1,234,567.89", "2024-1-31",     "2024-1-31 12:00",
                              "2024-01-31", "￥-1,234.50",  "2024年1月31日", "1%"};
        for (int c = 0; c < 8; ++c)
            EXPECT_EQ(Text(o.sheet(0), c, 0), want[c]) << c;
    }
    Opened o(kBytes / "date1904.xls");
    ASSERT_EQ(o.status, 0);
    // The same date text as column 4 of formats.xls is expected, so this file's date setting must
    // be applied when the value is formatted.
    EXPECT_EQ(Text(o.sheet(0), 0, 0), "2024-01-31");
}

// Every directory entry whose name starts with sst_c_ or sst_u_ is checked; rfind(prefix, 0) is a
// prefix test.
TEST(xls_fixtures, SstSplitsAroundContinue) {
    int files = 0;
    for (const auto& e : fs::directory_iterator(kBytes)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("sst_c_", 0) != 0 && name.rfind("sst_u_", 0) != 0)
            continue;
        ++files;
        Opened o(e.path());
        ASSERT_EQ(o.status, 0) << name;
        // The fifth character of the name, 'c' or 'u', chooses between the ASCII and the Chinese
        // expected string.
        const std::string text = name[4] == 'c'
                                     ? "abcdefghijabcdefghijabcdefghij"
                                     : "汉字测试表格数据文本汉字测试表格数据文本汉字测试表格数据文本";
        EXPECT_EQ(Text(o.sheet(0), 0, 0), "pppppppppp") << name;
        EXPECT_EQ(Text(o.sheet(0), 1, 0), text) << name;
        EXPECT_EQ(Text(o.sheet(0), 2, 0), "after") << name;
    }
    // Requiring more than 60 matches keeps an empty or wrong directory from passing with no checks
    // at all.
    EXPECT_GT(files, 60);
    Opened rich(kBytes / "sst_rich.xls");
    ASSERT_EQ(rich.status, 0);
    EXPECT_EQ(Text(rich.sheet(0), 0, 0), "rich");
    EXPECT_EQ(Text(rich.sheet(0), 1, 0), "pho");
    EXPECT_EQ(Text(rich.sheet(0), 2, 0), "end");
}

TEST(xls_fixtures, Containers) {
    // Three container layouts hold the same two cells, so any layout difference that changes the
    // result fails here.
    for (const char* f : {"cfb_v4.xls", "cfb_normal.xls", "cfb_reversed.xls"}) {
        Opened o(kBytes / f);
        ASSERT_EQ(o.status, 0) << f;
        EXPECT_EQ(Text(o.sheet(0), 0, 0), "1.5");
        EXPECT_EQ(Text(o.sheet(0), 1, 0), "x");
    }
    {
        Opened o(kBytes / "difat.xls");
        ASSERT_EQ(o.status, 0);
        int32_t rows = 0;
        GetRowCount(o.sheet(0), &rows);
        EXPECT_EQ(rows, 65000);
        // Row index 64999 is the last of the 65000 rows counted above.
        EXPECT_EQ(Text(o.sheet(0), 1, 64999), "行64999数据");
        EXPECT_EQ(Text(o.sheet(0), 2, 64999), "64999.5");
    }
    // A workbook with no sheets still reports one sheet, named "Sheet1".
    Opened o(kBytes / "nosheets.xls");
    ASSERT_EQ(o.status, 0);
    int32_t n = 0;
    GetSheetCount(&n);
    EXPECT_EQ(n, 1);
    char buf[32];
    int32_t size = sizeof buf;
    GetName(o.sheet(0), buf, &size);
    EXPECT_EQ(std::string(buf), "Sheet1");
}

// Size of the `Workbook` stream as the compound file's directory declares it (below 4096: the
// mini stream); -1 when no such entry is found.
static long WorkbookStreamSize(const fs::path& p) {
    const std::string data = ReadAll(p);
    const std::u16string name = u"Workbook";
    // Walks every 128-byte slot after the 512-byte header, not only the directory sectors, and
    // compares the name as UTF-16LE.
    for (std::size_t off = 512; off + 128 <= data.size(); off += 128) {
        bool match = true;
        for (std::size_t k = 0; k < name.size() && match; ++k)
            match = data[off + 2 * k] == static_cast<char>(name[k]) && data[off + 2 * k + 1] == 0;
        // The two zero bytes right after "Workbook" stop a longer name with that prefix from
        // matching.
        if (match && data[off + 2 * name.size()] == 0 && data[off + 2 * name.size() + 1] == 0) {
            long size = 0;
            // The four bytes at slot offset 120 are little-endian: 00 10 00 00 builds, from k=3
            // down, 0x00001000 = 4096.
            for (int k = 3; k >= 0; --k)
                size = size * 256 + static_cast<unsigned char>(data[off + 120 + k]);
            return size;
        }
    }
    return -1;
}

// Files converted by gnumeric's ssconvert from the committed sources (regen.sh).
TEST(xls_fixtures, SsconvertFiles) {
    const fs::path dir = Committed();
    // The ssconvert output is optional, so the test skips rather than fails when big.xls is
    // absent.
    if (!fs::exists(dir / "big.xls"))
        GTEST_SKIP() << "no ssconvert fixtures in " << dir;
    {
        Opened o(dir / "big.xls");
        ASSERT_EQ(o.status, 0);
        // At least 4096 bytes means big.xls exercises a Workbook stream outside the mini stream.
        EXPECT_GE(WorkbookStreamSize(dir / "big.xls"), 4096);
        std::ifstream expect(dir / "big.expected.txt");
        std::string line;
        int checked = 0;
        // Each line is row, tab, column, tab, text; note that Text takes the column first.
        while (std::getline(expect, line)) {
            const auto tab1 = line.find('\t'), tab2 = line.find('\t', tab1 + 1);
            const int row = std::stoi(line.substr(0, tab1)),
                      col = std::stoi(line.substr(tab1 + 1, tab2 - tab1 - 1));
            EXPECT_EQ(Text(o.sheet(0), col, row), line.substr(tab2 + 1)) << row << "," << col;
            ++checked;
        }
        // More than 1000 lines must be checked, so a short or missing expectation file cannot pass
        // silently.
        EXPECT_GT(checked, 1000);
    }
    {
        // This is asserted before opening, so a regenerated file that left the mini stream stops
        // the block instead of testing the wrong path.
        ASSERT_LT(WorkbookStreamSize(dir / "small.xls"), 4096);
        Opened o(dir / "small.xls");
        ASSERT_EQ(o.status, 0);
        EXPECT_EQ(Text(o.sheet(0), 0, 0), "名称");
        EXPECT_EQ(Text(o.sheet(0), 2, 2), "-4.25");
    }
    // The same workbook as BIFF8 alone (mini stream) and beside a BIFF7 `Book` stream.
    EXPECT_LT(WorkbookStreamSize(dir / "styled.xls"), 4096);
    // Both files must read identically; SCOPED_TRACE tags each failure with its file.
    for (const char* file : {"styled.xls", "styled_dsf.xls"}) {
        SCOPED_TRACE(file);
        Opened o(dir / file);
        ASSERT_EQ(o.status, 0);
        int32_t sheets = 0;
        GetSheetCount(&sheets);
        ASSERT_EQ(sheets, 2);
        void* sh = o.sheet(0);
        char buf[64];
        for (auto [i, want] : {std::pair{0u, "数据表"}, {1u, "Empty"}}) {
            // size is reset on every pass because GetName takes it as the buffer capacity.
            int32_t size = sizeof buf;
            ASSERT_EQ(GetName(o.sheet(i), buf, &size), 0);
            EXPECT_EQ(Utf8(buf), want);
        }
        int32_t rows = 0, cols = 0;
        GetRowCount(sh, &rows);
        GetColCount(sh, &cols);
        EXPECT_EQ(rows, 5);
        EXPECT_EQ(cols, 4);
        struct Case {
            int col, row;
            const char* text;
        } texts[] = {
            {0, 0, "名称"}, {1, 0, "12.50"},      {2, 0, "2024-01-31"}, {3, 0, "7"},    {0, 1, "100"},
            {1, 1, "合并"}, {0, 2, "TRUE"},       {0, 3, "200"},        {1, 3, "abcd"}, {2, 3, "#DIV/0!"},
            {0, 4, "0.1"},  {1, 4, "-123456789"}, {2, 4, "1E+300"},     {3, 4, "3"},    {2, 1, ""},
        };
        for (const auto& c : texts)
            EXPECT_EQ(Text(sh, c.col, c.row), c.text) << c.col << "," << c.row;
        // The -1 sentinels show any coordinate that GetMergeCell leaves unwritten.
        int32_t merges = 0, c1 = -1, r1 = -1, c2 = -1, r2 = -1;
        GetMergeCellCount(sh, &merges);
        ASSERT_EQ(merges, 1);
        GetMergeCell(sh, 0, &c1, &r1, &c2, &r2);
        EXPECT_EQ(std::vector<int>({c1, r1, c2, r2}), std::vector<int>({1, 1, 2, 2}));
        int32_t size = 0, bold = 0, italic = 0, strike = 0, underline = 0;
        // buf is reused here to receive the font name; size, bold, italic, strike and underline
        // come back through the pointers.
        GetFont(sh, 0, 0, buf, &size, &bold, &italic, &strike, &underline);
        EXPECT_EQ(Utf8(buf), "宋体");
        EXPECT_EQ(std::vector<int>({size, bold, italic, strike, underline}),
                  std::vector<int>({12, 1, 1, 1, 1}));
        uint32_t fore = 1, back = 1, plain = 1;
        GetForeColor(sh, 0, 0, &fore);
        GetBkColor(sh, 0, 0, &back);
        GetBkColor(sh, 1, 1, &plain);
        EXPECT_EQ(fore, 0x0000FFu);
        EXPECT_EQ(back, 0x00FFFFu);
        EXPECT_EQ(plain, 0xFFFFFFu);
        int32_t h = -1, v = -1, left = -1, top = -1, right = -1, bottom = -1;
        GetAlign(sh, 0, 0, &h, &v);
        GetBorder(sh, 0, 0, &left, &top, &right, &bottom);
        EXPECT_EQ(std::vector<int>({h, v}), std::vector<int>({1, 1}));
        EXPECT_EQ(std::vector<int>({left, top, right, bottom}), std::vector<int>({1, 1, 0, 1}));
        int32_t height = 0;
        GetRowHeight(sh, 0, &height); // font 0 is 10 pt: 600 twips
        EXPECT_EQ(height, 39);
        // With no other source shown, each column's expected width is checked as a fixed number.
        for (auto [col, px] : {std::pair{0, 152}, {1, 73}, {2, 46}}) {
            int32_t w = 0;
            GetColWidth(sh, col, &w);
            EXPECT_EQ(w, px) << col;
        }
    }
    {
        // gnumeric numbers its own codes from 50: the file's FORMAT record holds, and is written again.
        const fs::path again =
            fs::temp_directory_path() / ("kxxls_styled_" + std::to_string(getpid()) + ".xls");
        // The workbook is saved to a per-process temporary path and reopened by a bare Open;
        // o.sheet(0) then reads the reloaded workbook, since GetSheet is global.
        Opened o(dir / "styled.xls");
        ASSERT_EQ(Save(again.c_str()), 0);
        ASSERT_EQ(Open(again.c_str()), 0);
        EXPECT_EQ(Text(o.sheet(0), 2, 0), "2024-01-31");
        EXPECT_EQ(Text(o.sheet(0), 1, 0), "12.50");
        fs::remove(again);
    }
    // Called without Opened, so Initia and Fini are paired by hand around the expected status 4.
    Initia(1);
    EXPECT_EQ(Open((dir / "styled95.xls").c_str()), 4);
    Fini();
}

// Written by SheetJS (js/make_sheetjs_fixture.js): LABEL records, a root named "R", no COLINFO.
TEST(xls_fixtures, SheetJsFile) {
    // Read from the source fixture directory rather than Committed(), so this test never skips.
    Opened o(fs::path(KX_XLS_SOURCE_FIXTURES) / "sheetjs.xls");
    ASSERT_EQ(o.status, 0);
    int32_t sheets = 0, rows = 0, cols = 0, width = 0;
    GetSheetCount(&sheets);
    ASSERT_EQ(sheets, 2);
    void* sh = o.sheet(0);
    char buf[64];
    int32_t size = sizeof buf;
    ASSERT_EQ(GetName(sh, buf, &size), 0);
    EXPECT_EQ(Utf8(buf), "表一");
    GetRowCount(sh, &rows);
    GetColCount(sh, &cols);
    EXPECT_EQ(std::vector<int>({rows, cols}), std::vector<int>({4, 4}));
    const char* want[4][4] = {{"名称", "数量", "金额", "备注"},
                              {"苹果", "3", "12.5", "TRUE"},
                              {"香蕉", "-12", "0.1", "abc"},
                              {"合计", "123456789", "1E+300", ""}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(Text(sh, c, r), want[r][c]) << c << "," << r;
    GetColWidth(sh, 0, &width);
    // With no COLINFO in the file, 78 is the width reported for column 0.
    EXPECT_EQ(width, 78);
    EXPECT_EQ(Text(o.sheet(1), 0, 0), "x");
}

// Workbooks as other programs write them, each next to a control (other_writers.py), read as
// xlrd reads them: the cells A1:C3 and A350 of the first sheet.
TEST(xls_fixtures, OtherWriters) {
    // The pid in the directory name keeps concurrent runs from sharing generated files.
    const fs::path dir = fs::temp_directory_path() / ("kxxls_others_" + std::to_string(getpid()));
    const std::string make =
        "/usr/bin/python3 " + (fs::path(KX_XLS_TEST_DIR) / "other_writers.py").string() + " " + dir.string();
    // The generator must succeed, otherwise none of the files below exist.
    ASSERT_EQ(std::system(make.c_str()), 0);
    // xlrd.txt is optional; without it only this reader's results are checked.
    const bool haveXlrd = fs::exists(dir / "xlrd.txt");
    std::map<std::string, std::string> xlrd;
    std::ifstream lines(dir / "xlrd.txt");
    // Each line maps a file name to its cell string; a line with no tab is ignored.
    for (std::string line; std::getline(lines, line);)
        if (const auto tab = line.find('\t'); tab != std::string::npos)
            xlrd[line.substr(0, tab)] = line.substr(tab + 1);
    // A cell string joins ten fields with "|": A1, B1, C1, A2, B2, C2, A3, B3, C3 and A350. tall
    // puts "349" in the last field, and formulas ends with an empty A350.
    const std::string plain = "1.5|x||||||||", tall = plain + "349",
                      formulas = "1.5|x||200|公式|TRUE|数组|#DIV/0!|0.25|";
    struct Case {
        const char* file;
        int32_t status;
        std::string cells;
    } cases[] = {
        // The stream's name: any case of "Workbook" or "Book"; the version is its BOF's.
        {"name_workbook.xls", 0, plain},
        {"name_book.xls", 0, plain},
        {"name_book_upper.xls", 0, plain},
        {"name_book_biff5.xls", 4, ""},
        // The compound file: what does not touch the stream read is let be; a last sector cut
        // short by the file's end gives what is there; a stream with a hole is damaged.
        {"cfb_regular.xls", 0, tall},
        {"cfb_minifat.xls", 0, tall},
        {"cfb_minishift.xls", 0, tall},
        {"cfb_cut.xls", 0, tall},
        {"cfb_cut_chain.xls", 0, tall},
        {"cfb_cut_minifat.xls", 0, tall},
        {"cfb_cut_mini.xls", 0, tall},
        {"cfb_cut_record.xls", 6, ""},
        {"cfb_cut_early.xls", 6, ""},
        // Formula results under the FORMULA, STRING and ARRAY ids of BIFF8 and of older versions.
        {"formula_0006.xls", 0, formulas},
        {"formula_0206.xls", 0, formulas},
        {"formula_0406.xls", 0, formulas},
    };
    // Cells are compared only when Open returns 0.
    for (const auto& c : cases) {
        Opened o(dir / c.file);
        EXPECT_EQ(o.status, c.status) << c.file;
        if (o.status == 0) {
            std::string got = Text(o.sheet(0), 0, 0);
            // Row 349 is A350, the last field of the cell string.
            for (auto [col, row] :
                 {std::pair{1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}, {0, 349}})
                got += "|" + Text(o.sheet(0), col, row);
            EXPECT_EQ(got, c.cells) << c.file;
        }
        if (!haveXlrd)
            continue;
        // For readable files xlrd must give the same string; operator[] inserts an empty entry for
        // a missing file, so the comparison fails. Status 4 cases are not compared with xlrd.
        if (c.status == 0) {
            EXPECT_EQ(xlrd[c.file], c.cells) << "xlrd, " << c.file;
        } else if (c.status == 6) {
            EXPECT_EQ(xlrd.count(c.file), 0u) << "xlrd, " << c.file; // it refuses them too
        }
    }
    fs::remove_all(dir);
}

// Each case first builds a one-sheet workbook and then opens the fixture over it.
TEST(xls_hostile, StatusTable) {
    struct Case {
        const char* file;
        int32_t status;
    } cases[] = {
        {"h_empty.xls", 3},          {"h_random.xls", 3},      {"h_fatloop.xls", 6},
        {"h_fatpast.xls", 6},        {"h_dircycle.xls", 6},    {"h_toolarge.xls", 6},
        {"h_miniloop.xls", 6},       {"h_difatloop.xls", 6},   {"h_storage.xls", 3},
        {"h_filepass.xls", 5},       {"h_recordpast.xls", 6},  {"h_strpast.xls", 6},
        {"h_mulrk_inverted.xls", 6}, {"h_mulrk_count.xls", 6}, {"h_bound_past.xls", 6},
        {"h_bound_notbof.xls", 6},   {"h_nested.xls", 6},      {"biff5.xls", 0}, // BIFF8 named "Book"
        {"bof0500.xls", 4},          {"sst_count.xls", 0},     {"h_badindex.xls", 0},
    };
    for (const auto& c : cases) {
        // The earlier workbook stays when Open fails.
        Initia(1);
        void* sh = nullptr;
        AddSheet(&sh);
        // The sheet handle from AddSheet is read again after a failed Open to show that the
        // earlier workbook is still there.
        SetCellValue(sh, 0, 0, 2, "kept");
        EXPECT_EQ(Open((kBytes / c.file).c_str()), c.status) << c.file;
        if (c.status != 0) {
            EXPECT_EQ(Text(sh, 0, 0), "kept") << c.file;
        }
        Fini();
    }
    // The two files that open with status 0 are reopened to check what they hold.
    Opened o(kBytes / "sst_count.xls");
    EXPECT_EQ(Text(o.sheet(0), 0, 0), "c");
    EXPECT_EQ(Text(o.sheet(0), 1, 0), "");
    Opened bad(kBytes / "h_badindex.xls");
    char name[1024];
    // Only size is compared, so b, i, s and u are just places for GetFont to write.
    int32_t size = 0, b, i, s, u;
    GetFont(bad.sheet(0), 0, 0, name, &size, &b, &i, &s, &u);
    EXPECT_EQ(size, 12);
    GetFont(bad.sheet(0), 1, 0, name, &size, &b, &i, &s, &u);
    EXPECT_EQ(size, 12);
    EXPECT_EQ(Text(bad.sheet(0), 1, 0), "2");
}

// Truncations, flipped bytes and header/directory fields set to edge values, through the fuzz
// harness (Open's own path, then every getter).
TEST(xls_hostile, MutationSweep) {
    // Every byte fixture except the h_ files, difat.xls and the sst_ files becomes a seed, and
    // sst_u_20.xls is added back alone.
    std::vector<fs::path> seeds;
    for (const auto& e : fs::directory_iterator(kBytes)) {
        const auto n = e.path().filename().string();
        if (n.rfind("h_", 0) == 0 || n == "difat.xls" || n.rfind("sst_", 0) == 0)
            continue;
        seeds.push_back(e.path());
    }
    seeds.push_back(kBytes / "sst_u_20.xls");
    for (const char* f : {"styled.xls", "styled_dsf.xls", "small.xls", "sheetjs.xls"})
        seeds.push_back(fs::path(KX_XLS_SOURCE_FIXTURES) / f);
    const fs::path ours = fs::temp_directory_path() / ("kxxls_sweep_" + std::to_string(getpid()) + ".xls");
    {
        // A workbook written by this library, with text, a number, a merge and borders, is saved
        // so its own output is swept as well.
        Initia(1);
        void* sh = nullptr;
        AddSheet(&sh);
        SetCellValue(sh, 0, 0, 2, Gbk("中文").c_str());
        SetCellValue(sh, 1, 1, 1, "2.5");
        Merge(sh, 0, 2, 1, 3);
        SetBorder(sh, 0, 0, 1, 1, 1, 1, 1, 1);
        ASSERT_EQ(Save(ours.c_str()), 0);
        Fini();
    }
    seeds.push_back(ours);
    auto run = [](const std::string& bytes) {
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    };
    for (const auto& seed : seeds) {
        SCOPED_TRACE(seed.filename().string());
        const std::string data = ReadAll(seed);
        // Prefixes grow by 1 byte below 1024, by 7 below 8192 and by 97 after that: 0, 1, ...,
        // 1023, 1024, 1031, and so on. The full length is never run here.
        for (std::size_t n = 0; n < data.size(); n += n < 8192 ? (n < 1024 ? 1 : 7) : 97)
            run(data.substr(0, n));
        std::string flipped = data;
        // Every 13th byte, starting at offset 0, is inverted by XOR with 0xFF.
        for (std::size_t k = 0; k < flipped.size(); k += 13)
            flipped[k] = static_cast<char>(flipped[k] ^ 0xFF);
        run(flipped);
        // Header fields and the first directory entries' fields set to edge values.
        std::vector<std::size_t> offsets;
        // Every even offset from 24 to 90 is tried.
        for (std::size_t off = 24; off < 76 + 16; off += 2)
            offsets.push_back(off);
        for (std::size_t off : offsets)
            for (std::uint32_t v : {0u, 0xFFFFFFFEu, 0x7FFFFFFFu}) {
                std::string m = data;
                // Files too short for the four-byte write are skipped at that offset.
                if (off + 4 > m.size())
                    continue;
                // The value is written low byte first, so 0x7FFFFFFF becomes FF FF FF 7F.
                for (int k = 0; k < 4; ++k)
                    m[off + k] = static_cast<char>(v >> (8 * k));
                run(m);
            }
    }
    // The temporary seed is removed after every seed has been swept.
    fs::remove(ours);
}
