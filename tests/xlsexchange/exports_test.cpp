// The 32 exports over one workbook: lifecycle, text buffers, values, units, colours, formats, saving.
#include "CompoundFile.h"
#include "FullFolder.h"
#include "KxXlsRW.h"
#include "XlsTestUtil.h"

#include "kx/Cp936Lossy.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Wraps the single global workbook: Initia on construction and Fini on destruction, so each test
// starts from an empty workbook and frees it even when an ASSERT returns early. add() passes back
// whatever handle AddSheet stores, or null if it stores none.
struct Book {
    Book() { Initia(1); }
    ~Book() { Fini(); }
    void* add() {
        void* s = nullptr;
        AddSheet(&s);
        return s;
    }
};

// Reads a cell as text through a 4096-byte buffer. A nonzero result, which is what a too-small
// buffer gives, becomes "<too long>" so that comparisons fail visibly instead of reading stale
// bytes.
std::string Text(void* sh, int col, int row) {
    char buf[4096];
    int32_t size = sizeof buf;
    return GetCellValue(sh, col, row, 0, buf, &size) == 0 ? std::string(buf) : std::string("<too long>");
}

// One directory per process, shared by every test in it and never removed, so each test's file
// names must differ from the others'.
fs::path TempDir() {
    auto d = fs::temp_directory_path() / ("kxxls_" + std::to_string(getpid()));
    fs::create_directories(d);
    return d;
}

std::string ReadAll(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// The shared-string table of a saved file: its counts, its texts when they fit its first record
// (compressed ones only, else empty), and the index each LABELSST record names, in file order.
struct SharedStrings {
    uint32_t total = 0, unique = 0;
    std::vector<std::string> texts;
    std::vector<uint32_t> labels;
};

SharedStrings ReadSharedStrings(const fs::path& p) {
    const std::string file = ReadAll(p);
    std::string storage;
    const std::string_view stream = kxxls::ReadWorkbookStream(file, storage);
    // BIFF stores numbers little-endian: u16 joins two bytes, and u32 joins two u16 halves.
    auto u16 = [&](std::size_t at) {
        return static_cast<uint32_t>(static_cast<unsigned char>(stream[at]) |
                                     static_cast<unsigned char>(stream[at + 1]) << 8);
    };
    auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
    SharedStrings out;
    // Each BIFF record is a 2-byte type and a 2-byte body length followed by the body; the loop
    // stops when fewer than 4 bytes remain for a header.
    for (std::size_t at = 0; at + 4 <= stream.size();) {
        const uint32_t type = u16(at), len = u16(at + 2);
        const std::size_t body = at + 4;
        if (type == 0x00FC) {
            out.total = u32(body);
            out.unique = u32(body + 4);
            // The SST body holds the total and unique counts, then strings, each with a 2-byte
            // character count, a flags byte and the characters. Reading stops at the first string
            // whose flags byte is not 0, or whose header would not fit in this record, because
            // CONTINUE records are not followed.
            for (std::size_t k = body + 8; k + 3 <= body + len && stream[k + 2] == 0;) {
                const uint32_t n = u16(k);
                out.texts.emplace_back(stream.substr(k + 3, n));
                k += 3 + n;
            }
        } else if (type == 0x00FD) {
            // A LABELSST body is row, column and XF index, two bytes each, so the shared-string
            // index starts at byte 6.
            out.labels.push_back(u32(body + 6));
        }
        at = body + len;
    }
    return out;
}

} // namespace

TEST(XlsExports, LifecycleAndEdgeCases) {
    // Before Initia everything does nothing.
    int32_t n = 77;
    // Without a workbook, n keeps its sentinel 77 and Save and Open both return 1.
    GetSheetCount(&n);
    EXPECT_EQ(n, 77);
    EXPECT_EQ(Save("/tmp/never.xls"), 1);
    EXPECT_EQ(Open("/tmp/never.xls"), 1);
    {
        Book b;
        GetSheetCount(&n);
        EXPECT_EQ(n, 0);
        void* sh = b.add();
        GetSheetCount(&n);
        EXPECT_EQ(n, 1);
        // The sentinel shows whether GetSheet wrote its output at all.
        void* h = reinterpret_cast<void*>(0x1234);
        GetSheet(1, &h);
        EXPECT_EQ(h, reinterpret_cast<void*>(0x1234)); // index == count: untouched
        GetSheet(0, &h);
        EXPECT_EQ(h, sh);
        int32_t rows = 0, cols = 0;
        GetRowCount(sh, &rows);
        GetColCount(sh, &cols);
        // A fresh sheet reports one row and one column before any cell is set.
        EXPECT_EQ(rows, 1);
        EXPECT_EQ(cols, 1);
        // A stale or null handle does nothing.
        int32_t out = 5;
        GetRowCount(nullptr, &out);
        GetRowCount(reinterpret_cast<void*>(0x10), &out);
        EXPECT_EQ(out, 5);
        SetCellValue(nullptr, 0, 0, 2, "x");
        // Kind 3 stores the serial, shown as a plain number.
        SetCellValue(sh, 0, 0, 3, "2024-01-31");
        EXPECT_EQ(Text(sh, 0, 0), "45322");
        SetCellValue(sh, 1, 0, 1, "abc");
        EXPECT_EQ(Text(sh, 1, 0), "abc");
        // Kind 4 makes no cell, so the column count rises to 2 for the cells in columns 0 and 1
        // only.
        SetCellValue(sh, 2, 0, 4, "1");
        GetColCount(sh, &cols);
        EXPECT_EQ(cols, 2);
        // Outside the limits: setters do nothing, getters answer as absent.
        SetCellValue(sh, 256, 0, 2, "x");
        SetCellValue(sh, 0, 65536, 2, "x");
        SetCellValue(sh, -1, 0, 2, "x");
        // Column 256, row 65536 and column -1 all lie outside the 256 x 65536 grid, so the counts
        // stay at 1 and 2.
        GetRowCount(sh, &rows);
        GetColCount(sh, &cols);
        EXPECT_EQ(rows, 1);
        EXPECT_EQ(cols, 2);
        EXPECT_EQ(Text(sh, 300, 0), "");
        // Range calls: first column 300 refused; last column 300 clipped.
        SetAlign(sh, 300, 0, 300, 0, 1, 1);
        // Because the first call is refused, column 255 still has the default alignment 0. The
        // call on columns 254 to 300 is clipped to 254 to 255, so column 255 then reads 1.
        int32_t h1 = -1, v1 = -1;
        GetAlign(sh, 255, 0, &h1, &v1);
        EXPECT_EQ(h1, 0);
        SetAlign(sh, 254, 0, 300, 0, 1, 1);
        GetAlign(sh, 255, 0, &h1, &v1);
        EXPECT_EQ(h1, 1);
        // Unordered corners are ordered first: (300, 0, 10, 5) covers columns 10-255.
        SetAlign(sh, 300, 0, 10, 5, 7, 0);
        // After ordering, the range is columns 10 to 300 and rows 0 to 5, clipped to columns 10 to
        // 255; the horizontal input 7 reads back as 2, as in Formats.
        GetAlign(sh, 10, 5, &h1, &v1);
        EXPECT_EQ(h1, 2);
        // Merge refused on overlap and on one cell; UnMerge removes areas wholly inside.
        Merge(sh, 0, 10, 1, 11);
        // This area shares cell (1, 11) with the first one and is refused; the one-cell area (5,
        // 5) is refused as well, so one area remains. GetMergeCell at index 1 is past the end and
        // leaves the -9 sentinels.
        Merge(sh, 1, 11, 2, 12);
        Merge(sh, 5, 5, 5, 5);
        GetMergeCellCount(sh, &n);
        EXPECT_EQ(n, 1);
        int32_t c1 = -9, r1 = -9, c2 = -9, r2 = -9;
        GetMergeCell(sh, 1, &c1, &r1, &c2, &r2);
        EXPECT_EQ(c1, -9);
        GetMergeCell(sh, 0, &c1, &r1, &c2, &r2);
        EXPECT_EQ(std::vector<int32_t>({c1, r1, c2, r2}), std::vector<int32_t>({0, 10, 1, 11}));
        // The range (0, 10)-(0, 11) covers only column 0 of the area (0, 10)-(1, 11), so nothing
        // is removed; (0, 0)-(5, 20) contains the whole area and removes it.
        UnMerge(sh, 0, 10, 0, 11);
        GetMergeCellCount(sh, &n);
        EXPECT_EQ(n, 1);
        UnMerge(sh, 0, 0, 5, 20);
        GetMergeCellCount(sh, &n);
        EXPECT_EQ(n, 0);
        // A second Initia frees the first workbook; its handles go stale.
        Initia(1);
        // Book's destructor still calls Fini once at the end of the block, after which Save
        // answers 1 again.
        GetSheetCount(&n);
        EXPECT_EQ(n, 0);
        out = 5;
        GetRowCount(sh, &out);
        EXPECT_EQ(out, 5);
    }
    EXPECT_EQ(Save("/tmp/never.xls"), 1);
}

// For both sheet names and cell texts, a call succeeds (0) only when size leaves room for the text
// plus its terminator, and size then holds the text length. On failure (1), size holds the length
// needed without the terminator and the buffer is untouched. Example: "ab" with size 2 fails with
// size 2, and with size 3 succeeds. A negative size always fails.
TEST(XlsExports, TextBufferProtocol) {
    Book b;
    void* sh = b.add();
    const std::string t2000(2000, 'q');
    struct Case {
        std::string text;
        int32_t sizeIn;
        int32_t result;
        int32_t sizeOut;
        bool written;
    } cases[] = {
        {"ab", 2, 1, 2, false},       {"ab", 3, 0, 2, true},   {"", 0, 1, 0, false},
        {"", 1, 0, 0, true},          {"ab", -1, 1, 2, false}, {t2000, 1024, 1, 2000, false},
        {t2000, 2001, 0, 2000, true}, {"ab", 5, 0, 2, true},   {t2000, 4001, 0, 2000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 5) + " size " + std::to_string(c.sizeIn));
        SetSheetName(sh, c.text.c_str());
        SetCellValue(sh, 0, 0, 2, c.text.c_str());
        for (int which = 0; which < 2; ++which) {
            std::string buf(3000, 'X');
            int32_t size = c.sizeIn;
            const int32_t r =
                which == 0 ? GetName(sh, buf.data(), &size) : GetCellValue(sh, 0, 0, 0, buf.data(), &size);
            EXPECT_EQ(r, c.result);
            EXPECT_EQ(size, c.sizeOut);
            // Text, then NUL, then an untouched 'X': nothing is written past the terminator.
            if (c.written)
                EXPECT_EQ(buf.substr(0, c.text.size() + 2), c.text + std::string(1, '\0') + "X");
            else
                EXPECT_EQ(buf, std::string(3000, 'X'));
        }
    }
    // A cell never written: an empty text.
    char one[1] = {'X'};
    int32_t size = 1;
    // A cell never written reads as success with size 0, and only the terminator goes into the
    // one-byte buffer.
    EXPECT_EQ(GetCellValue(sh, 9, 9, 0, one, &size), 0);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(one[0], '\0');
    // Chinese text: L is the code page 936 byte length; a character the code page lacks reads "?".
    SetCellValue(sh, 0, 1, 2, Gbk("中文").c_str());
    // The two characters are 4 bytes in code page 936, so a 2-byte buffer fails and reports 4. In
    // "a\x81" the lead byte has no trail byte and reads back as '?'.
    size = 2;
    EXPECT_EQ(GetCellValue(sh, 0, 1, 0, one, &size), 1);
    EXPECT_EQ(size, 4);
    SetCellValue(sh, 0, 2, 2, "a\x81");
    EXPECT_EQ(Text(sh, 0, 2), "a?");
}

// Every double-byte code of the code page, and broken texts (the euro byte, broken pairs), come back
// as the converter alone makes them.
TEST(XlsExports, EveryDoubleByteCodeAsTheConverter) {
    // One row per lead byte 0x81 to 0xFE, each holding every trail byte 0x40 to 0xFE except 0x7F,
    // after six malformed texts. Each cell must read back exactly as a round trip of its text
    // through the lossy converter via UTF-16, replacement characters included.
    Book b;
    void* sh = b.add();
    kx::Cp936LossyConverter conv;
    std::vector<std::string> texts = {"a\x80"
                                      "b",
                                      "\x81\x30x",
                                      "\xFE",
                                      "x\xFF\xA1",
                                      "\xA1\x7F",
                                      "\xB0\xA1\x80"};
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        std::string t = "k";
        for (int trail = 0x40; trail <= 0xFE; ++trail)
            if (trail != 0x7F)
                t += {static_cast<char>(lead), static_cast<char>(trail)};
        texts.push_back(t);
    }
    for (std::size_t i = 0; i < texts.size(); ++i)
        SetCellValue(sh, 0, static_cast<int32_t>(i), 2, texts[i].c_str());
    for (std::size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(Text(sh, 0, static_cast<int>(i)), conv.fromUtf16(conv.toUtf16(texts[i]))) << i;
}

TEST(XlsExports, ValueKinds) {
    Book b;
    void* sh = b.add();
    struct Case {
        int kind;
        const char* text;
        const char* shown; // nullptr: no cell
    } cases[] = {
        {0, "42", "42"},
        {0, "  -7", "-7"},
        {0, "7 ", "7 "},
        {0, "2147483648", "2147483648"},
        {0, "2147483647", "2147483647"},
        {0, "0x1F", "0x1F"},
        {1, "1.5", "1.5"},
        {1, "1,5", "1,5"},
        {1, " 1e3 ", "1000"},
        {1, "inf", "inf"},
        {1, "nan", "nan"},
        {1, "1e400", "1e400"},
        {2, "", ""},
        {3, "2024-1-31", "45322"},
        {3, "2024-01-31 12:00", "45322.5"},
        {3, "2023-02-29", "2023-02-29"},
        {4, "1", nullptr},
    };
    // row advances only when a cell was made, so the rows stay contiguous and the row count is
    // always row + 1. The kind-4 case reuses the current row and must leave the count unchanged.
    int row = 0;
    for (const auto& c : cases) {
        // Kind 0 trims leading but not trailing spaces ("7 " stays as written), while kind 1 trims
        // both (" 1e3 " shows 1000). Inputs the kind rejects, such as "0x1F", "1,5", "inf" or
        // 2023-02-29, come back as the text given. A time adds a fraction of a day: 12:00 gives
        // 45322.5.
        SCOPED_TRACE(std::to_string(c.kind) + " '" + c.text + "'");
        SetCellValue(sh, 0, row, c.kind, c.text);
        int32_t rows = 0;
        GetRowCount(sh, &rows);
        if (c.shown) {
            EXPECT_EQ(Text(sh, 0, row), c.shown);
            EXPECT_EQ(rows, row + 1);
            ++row;
        } else {
            EXPECT_EQ(rows, row);
        }
    }
    // Text versus number: a number under alignment right stays a number after a format call,
    // and a value keeps the cell's format.
    SetAlign(sh, 1, 0, 1, 0, 7, 7);
    // The alignment inputs 7 and 7 are stored first; setting the value afterwards keeps the stored
    // horizontal 2.
    SetCellValue(sh, 1, 0, 1, "3.25");
    int32_t h = 0, v = 0;
    GetAlign(sh, 1, 0, &h, &v);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(Text(sh, 1, 0), "3.25");
    // A text over 32767 characters is cut there.
    SetCellValue(sh, 2, 0, 2, std::string(40000, 'w').c_str());
    // 40000 characters come back as 32767, and size reports the cut length.
    std::string big(50000, 'X');
    int32_t size = 50000;
    GetCellValue(sh, 2, 0, 0, big.data(), &size);
    EXPECT_EQ(size, 32767);
}

TEST(XlsExports, Units) {
    Book b;
    void* sh = b.add();
    struct W {
        int px;
        int out;
    };
    int32_t got = 0;
    GetColWidth(sh, 5, &got);
    // The defaults are 78 px for a column and 17 px for a row. Widths clamp to 0 to 2040 and
    // heights to 0 to 546 in these cases: 3000 reads 2040, 1000 reads 546, and negatives read 0.
    EXPECT_EQ(got, 78);
    for (auto [px, out] : {W{80, 80}, W{3000, 2040}, W{-5, 0}, W{1, 1}}) {
        SetColWidth(sh, 0, px);
        GetColWidth(sh, 0, &got);
        EXPECT_EQ(got, out) << px;
    }
    GetRowHeight(sh, 9, &got);
    EXPECT_EQ(got, 17);
    for (auto [px, out] : {W{20, 20}, W{17, 17}, W{0, 0}, W{1000, 546}, W{-3, 0}}) {
        SetRowHeight(sh, 1, px);
        GetRowHeight(sh, 1, &got);
        EXPECT_EQ(got, out) << px;
    }
    // Outside the limits: nothing changes, absent answers.
    SetColWidth(sh, 256, 10);
    // Column 256 and row 70000 are outside the grid: the setters do nothing and the getters return
    // the defaults 78 and 17.
    GetColWidth(sh, 256, &got);
    EXPECT_EQ(got, 78);
    SetRowHeight(sh, 70000, 50);
    GetRowHeight(sh, 70000, &got);
    EXPECT_EQ(got, 17);
}

TEST(XlsExports, NearestPaletteIndex) {
    Book b;
    void* sh = b.add();
    struct Case {
        uint32_t colour;
        uint32_t readBack;
    } cases[] = {
        {0x000000, 0x000000}, {0xFFFFFF, 0xFFFFFF}, {0x0000FE, 0x0000FF},
        {0x808080, 0x808080}, {0xFF0000, 0xFF0000}, {0x800000, 0x800000},
        {0x663399, 0x663399}, {0x7F7F7F, 0x808080}, {0x123456, 0x003333},
    };
    // Each colour is stored as its nearest palette entry and read back as that entry's colour.
    // Exact palette colours come back unchanged, while 0x0000FE reads 0x0000FF, 0x7F7F7F reads
    // 0x808080 and 0x123456 reads 0x003333. Foreground and background map alike.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.colour);
        SetForeColor(sh, 0, 0, 0, 0, c.colour);
        SetBkColor(sh, 0, 0, 0, 0, c.colour);
        uint32_t fore = 1, back = 1;
        GetForeColor(sh, 0, 0, &fore);
        GetBkColor(sh, 0, 0, &back);
        EXPECT_EQ(fore, c.readBack);
        EXPECT_EQ(back, c.readBack);
    }
    // Unformatted: automatic (black) text on white.
    uint32_t fore = 1, back = 1;
    GetForeColor(sh, 3, 3, &fore);
    GetBkColor(sh, 3, 3, &back);
    EXPECT_EQ(fore, 0x000000u);
    EXPECT_EQ(back, 0xFFFFFFu);
}

TEST(XlsExports, Formats) {
    Book b;
    void* sh = b.add();
    int32_t h = -1, v = -1;
    // Default alignment is horizontal 0 and vertical 2; in the loops below, inputs past 2
    // (horizontal 7, vertical 5) read back as 2.
    GetAlign(sh, 0, 0, &h, &v);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(v, 2);
    for (auto [hin, hout] : {std::pair{0, 0}, {1, 1}, {7, 2}}) {
        SetAlign(sh, 0, 0, 0, 0, hin, 0);
        GetAlign(sh, 0, 0, &h, &v);
        EXPECT_EQ(h, hout);
    }
    for (auto [vin, vout] : {std::pair{0, 0}, {1, 1}, {5, 2}}) {
        SetAlign(sh, 0, 0, 0, 0, 0, vin);
        GetAlign(sh, 0, 0, &h, &v);
        EXPECT_EQ(v, vout);
    }
    // Outline only, on a 3 x 3 block.
    SetBorder(sh, 2, 2, 4, 4, 0, 1, 2, 9);
    // The four style inputs 0, 1, 2 and 9 are drawn only on the block's outline: left style 0
    // draws nothing, and any nonzero style reads back as 1. Inner edges stay 0, so only row 2 has
    // a top border, column 4 a right border and row 4 a bottom border.
    for (int r = 2; r <= 4; ++r)
        for (int c = 2; c <= 4; ++c) {
            int32_t l, t, rr, bb;
            GetBorder(sh, c, r, &l, &t, &rr, &bb);
            EXPECT_EQ(std::vector<int32_t>({l, t, rr, bb}), std::vector<int32_t>({0, r == 2, c == 4, r == 4}))
                << c << "," << r;
        }
    // Fonts.
    char name[1024];
    int32_t size, bold, italic, strike, underline;
    // An unformatted cell reports the default font: the code page 936 name compared below, size
    // 12, and no bold, italic, strike or underline.
    GetFont(sh, 9, 9, name, &size, &bold, &italic, &strike, &underline);
    EXPECT_EQ(Utf8(name), "宋体");
    EXPECT_EQ(std::vector<int32_t>({size, bold, italic, strike, underline}),
              std::vector<int32_t>({12, 0, 0, 0, 0}));
    SetFont(sh, 0, 0, 0, 0, 134, "Arial", 20, 1, 0, 1, 1);
    // Size 0 keeps the earlier 20, and the flags are replaced outright, with italic 5 reading back
    // as 1. The result is size 20, not bold, italic, no strike, no underline.
    SetFont(sh, 0, 0, 0, 0, 134, "Arial", 0, 0, 5, 0, 0);
    GetFont(sh, 0, 0, name, &size, &bold, &italic, &strike, &underline);
    EXPECT_EQ(std::string(name), "Arial");
    EXPECT_EQ(std::vector<int32_t>({size, bold, italic, strike, underline}),
              std::vector<int32_t>({20, 0, 1, 0, 0}));
    // A 300-character name is cut to 255 bytes and size 500 is capped at 409.
    SetFont(sh, 0, 0, 0, 0, 134, std::string(300, 'n').c_str(), 500, 0, 0, 0, 0);
    GetFont(sh, 0, 0, name, &size, &bold, &italic, &strike, &underline);
    EXPECT_EQ(std::strlen(name), 255u);
    EXPECT_EQ(size, 409);
}

// Number formats: a code shows the cell's number its way, one code is held once, a built-in code
// takes its built-in id, an empty code is General; the codes survive a save and a reopen.
TEST(XlsExports, NumberFormats) {
    // 2026-12-13 09:30 is serial 46369 plus 9.5 / 24, shown under General as 46369.3958333333.
    const auto path = TempDir() / "formats.xls";
    {
        Book b;
        void* sh = b.add();
        SetCellValue(sh, 0, 1, 3, "2026-12-13 09:30");
        SetCellValue(sh, 0, 2, 3, "2026-12-14");
        SetCellValue(sh, 1, 1, 1, "1234.5");
        EXPECT_EQ(Text(sh, 0, 1), "46369.3958333333");
        SetNumberFormat(sh, 0, 1, 0, 3, "yyyy-mm-dd");
        // "yyyy-mm-dd" is given a second time for row 2; the xlrd check below expects a single
        // custom format, so the code is held once.
        SetNumberFormat(sh, 0, 2, 0, 2, "yyyy-mm-dd"); // the same code again
        SetNumberFormat(sh, 1, 1, 1, 1, "0.00");
        EXPECT_EQ(Text(sh, 0, 1), "2026-12-13");
        EXPECT_EQ(Text(sh, 0, 2), "2026-12-14");
        EXPECT_EQ(Text(sh, 0, 3), "") << "an empty cell stays empty";
        EXPECT_EQ(Text(sh, 1, 1), "1234.50");
        // Column -5 is clipped to 0, so only (0, 2) returns to General and shows its serial 46370.
        SetNumberFormat(sh, -5, 2, 0, 2, ""); // clipped; General again
        EXPECT_EQ(Text(sh, 0, 2), "46370");
        ASSERT_EQ(Save(path.c_str()), 0);
    }
    {
        Book b;
        ASSERT_EQ(Open(path.c_str()), 0);
        void* sh = nullptr;
        GetSheet(0, &sh);
        EXPECT_EQ(Text(sh, 0, 1), "2026-12-13");
        EXPECT_EQ(Text(sh, 1, 1), "1234.50");
    }
    // One FORMAT record, for the code that is not built in; xlrd sees the date as a date.
    if (fs::exists("/usr/lib/python3/dist-packages/xlrd")) {
        // Keys from 164 up in xlrd's format_map are the file's own, non-built-in codes; "0.00"
        // must not appear among them. xlrd indexes cells (row, column), the reverse of this API,
        // and its cell types 3 and 2 are date and number.
        const std::string cmd =
            "/usr/bin/python3 -c \"import xlrd,sys; b=xlrd.open_workbook(sys.argv[1], formatting_info=True);"
            " s=b.sheet_by_index(0); own=[k for k in b.format_map if k >= 164];"
            " ok=own and [b.format_map[k].format_str for k in own]==['yyyy-mm-dd'] and s.cell_type(1,0)==3"
            " and xlrd.xldate_as_tuple(s.cell_value(1,0), b.datemode)==(2026,12,13,9,30,0)"
            " and s.cell_type(1,1)==2 and "
            "b.format_map[b.xf_list[s.cell_xf_index(1,1)].format_key].format_str=='0.00';"
            " sys.exit(0 if ok else 1)\" " +
            path.string();
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
}

TEST(XlsExports, CellFormatLimit) {
    Book b;
    void* sh = b.add();
    // 5000 distinct one-cell formats: 4000 cell XFs at most, the rest keep theirs.
    int distinctAligned = 0;
    // The cells form a 200 x 25 block. Each cell gets its own border, alignment and background
    // combination; the multiplier spreads the background colours over 32-bit values, wrapping
    // modulo 2^32.
    for (int i = 0; i < 5000; ++i) {
        const int c = i % 200, r = i / 200;
        SetBorder(sh, c, r, c, r, i % 3, (i / 3) % 3, (i / 9) % 3, (i / 27) % 3);
        SetAlign(sh, c, r, c, r, (i / 81) % 3, (i / 243) % 3);
        SetBkColor(sh, c, r, c, r, static_cast<uint32_t>(i * 2654435761u));
    }
    for (int i = 0; i < 5000; ++i) {
        int32_t h, v;
        GetAlign(sh, i % 200, i / 200, &h, &v);
        distinctAligned += (h != 0 || v != 2);
    }
    EXPECT_GT(distinctAligned, 0);
    const auto path = TempDir() / "limit.xls";
    ASSERT_EQ(Save(path.c_str()), 0);
    // The saved file's XF list must be more than 16 entries and at most 4016, that is, no more
    // than 4000 above 16.
    const std::string cmd =
        "/usr/bin/python3 -c \"import xlrd,sys; b=xlrd.open_workbook(sys.argv[1], formatting_info=True);"
        " n=len(b.xf_list); sys.exit(0 if 16 < n <= 4016 else 1)\" " +
        path.string();
    if (fs::exists("/usr/lib/python3/dist-packages/xlrd")) {
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
}

TEST(XlsExports, SaveAndReopen) {
    const auto dir = TempDir();
    {
        Book b;
        void* sh = b.add();
        SetSheetName(sh, Gbk("数据").c_str());
        SetCellValue(sh, 0, 0, 2, Gbk("名称").c_str());
        SetCellValue(sh, 1, 0, 1, "12.5");
        SetCellValue(sh, 2, 1, 0, "2147483647"); // no RK holds it: a NUMBER record
        SetCellValue(sh, 3, 1, 1, "-0.03");
        for (int c = 0; c < 3; ++c)
            SetColWidth(sh, c, 80);
        SetRowHeight(sh, 0, 19);
        Merge(sh, 1, 1, 2, 2);
        const auto p = dir / "数据.xls";
        ASSERT_EQ(Save(p.c_str()), 0);
        ASSERT_TRUE(fs::exists(p));
        // Expected mode is 0644: owner read and write, group and others read only.
        EXPECT_EQ((fs::status(p).permissions() & fs::perms::all),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                      fs::perms::others_read);
        SetCellValue(sh, 0, 5, 2, "second");
        // The second Save overwrites the same path, and Open then replaces the workbook inside the
        // same Book, so s2 must be fetched anew.
        ASSERT_EQ(Save(p.c_str()), 0); // twice writes twice
        ASSERT_EQ(Open(p.c_str()), 0);
        int32_t n = 0;
        GetSheetCount(&n);
        ASSERT_EQ(n, 1);
        void* s2 = nullptr;
        GetSheet(0, &s2);
        char buf[64];
        int32_t size = sizeof buf;
        GetName(s2, buf, &size);
        EXPECT_EQ(Utf8(buf), "数据");
        EXPECT_EQ(Utf8(Text(s2, 0, 0)), "名称");
        EXPECT_EQ(Text(s2, 1, 0), "12.5");
        EXPECT_EQ(Text(s2, 2, 1), "2147483647");
        EXPECT_EQ(Text(s2, 3, 1), "-0.03");
        EXPECT_EQ(Text(s2, 0, 5), "second");
        int32_t w = 0, h = 0;
        GetColWidth(s2, 1, &w);
        GetRowHeight(s2, 0, &h);
        EXPECT_EQ(w, 80);
        EXPECT_EQ(h, 19);
        GetMergeCellCount(s2, &n);
        EXPECT_EQ(n, 1);
    }
    // The grid's export of an empty 3 x 2 sheet and a bold cell styled as the grid does.
    {
        Book b;
        void* sh = b.add();
        // Empty texts still count as cells: after the reopen the sheet reports 3 columns and 2
        // rows, with width 80 and height 19 kept.
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 3; ++c)
                SetCellValue(sh, c, r, 2, "");
        for (int c = 0; c < 3; ++c)
            SetColWidth(sh, c, 80);
        for (int r = 0; r < 2; ++r)
            SetRowHeight(sh, r, 19);
        SetFont(sh, 0, 0, 0, 0, 134, Gbk("宋体").c_str(), 9, 1, 0, 0, 0);
        SetForeColor(sh, 0, 0, 0, 0, 0);
        SetBorder(sh, 0, 0, 0, 0, 0, 0, 0, 0);
        SetAlign(sh, 0, 0, 0, 0, 0, 0);
        SetBkColor(sh, 0, 0, 0, 0, 0xFFFFFF);
        const auto p = dir / "grid.xls";
        ASSERT_EQ(Save(p.c_str()), 0);
        ASSERT_EQ(Open(p.c_str()), 0);
        GetSheet(0, &sh);
        int32_t rows, cols, w, h;
        GetRowCount(sh, &rows);
        GetColCount(sh, &cols);
        GetColWidth(sh, 2, &w);
        GetRowHeight(sh, 1, &h);
        EXPECT_EQ(std::vector<int32_t>({cols, rows, w, h}), std::vector<int32_t>({3, 2, 80, 19}));
        EXPECT_EQ(Text(sh, 2, 1), "");
        char name[1024];
        int32_t size, bold, italic, strike, underline, al, av;
        uint32_t fore, back;
        GetFont(sh, 0, 0, name, &size, &bold, &italic, &strike, &underline);
        GetForeColor(sh, 0, 0, &fore);
        GetBkColor(sh, 0, 0, &back);
        GetAlign(sh, 0, 0, &al, &av);
        EXPECT_EQ(Utf8(name), "宋体");
        EXPECT_EQ(std::vector<int32_t>({size, bold, italic, strike, underline, al, av}),
                  std::vector<int32_t>({9, 1, 0, 0, 0, 0, 0}));
        EXPECT_EQ(fore, 0u);
        EXPECT_EQ(back, 0xFFFFFFu);
    }
}

// A text set again long after (beyond what setting a cell compares with) is still written once,
// and every cell holding it names that one shared string. Equal shared strings of an opened file
// stay apart, as the file has them; a text set afterwards names the first.
TEST(XlsExports, EqualTextsShareOneSharedString) {
    const auto dir = TempDir();
    {
        Book b;
        void* one = b.add();
        void* two = b.add();
        SetCellValue(one, 0, 0, 2, "same");
        for (int r = 0; r < 20000; ++r)
            SetCellValue(one, 1, r, 2, ("t" + std::to_string(r)).c_str());
        SetCellValue(one, 0, 20001, 2, "same");
        SetCellValue(two, 0, 0, 2, "same");
        SetCellValue(two, 1, 0, 2, "near");
        SetCellValue(two, 2, 0, 2, "near");
        const auto p = dir / "same.xls";
        ASSERT_EQ(Save(p.c_str()), 0);
        const SharedStrings sst = ReadSharedStrings(p);
        // 20005 labels: "same", t0 to t19999, "same" on sheet one, then three on sheet two. 20002
        // unique texts: "same", the 20000 t texts and "near". The indices are "same" 0, tN N + 1
        // and "near" 20001, so t19999 is 20000.
        EXPECT_EQ(sst.total, 20005u);
        EXPECT_EQ(sst.unique, 20002u);
        ASSERT_EQ(sst.labels.size(), 20005u);
        // In file order: "same", t0, ..., t19999, "same", then the second sheet.
        EXPECT_EQ(sst.labels[0], 0u);
        EXPECT_EQ(sst.labels[1], 1u);
        EXPECT_EQ(sst.labels[20000], 20000u);
        EXPECT_EQ(std::vector<uint32_t>(sst.labels.end() - 4, sst.labels.end()),
                  std::vector<uint32_t>({0, 0, 20001, 20001}));
    }
    {
        Book b;
        // The fixture's shared-string table holds "a" twice; both entries are kept as separate
        // strings, and the new "a" names the first, index 0.
        ASSERT_EQ(Open((fs::path(KX_FIXTURE_DIR) / "xls" / "sst_dup.xls").c_str()), 0);
        void* sh = nullptr;
        GetSheet(0, &sh);
        SetCellValue(sh, 3, 0, 2, "a");
        const auto p = dir / "dup.xls";
        ASSERT_EQ(Save(p.c_str()), 0);
        const SharedStrings sst = ReadSharedStrings(p);
        EXPECT_EQ(sst.texts, (std::vector<std::string>{"a", "b", "a"}));
        EXPECT_EQ(sst.total, 4u);
        EXPECT_EQ(sst.labels, (std::vector<uint32_t>{0, 1, 2, 0}));
    }
}

// Cells set in any order (column by column, right to left, rows out of turn) land where they belong,
// through rows that grow, move and take over the room others left.
TEST(XlsExports, CellsInAnyOrder) {
    const auto dir = TempDir();
    Book b;
    void* sh = b.add();
    auto text = [](int c, int r) { return std::to_string(c) + "," + std::to_string(r); };
    auto set = [&](int c, int r) { SetCellValue(sh, c, r, 2, text(c, r).c_str()); };
    // Even rows 0 to 298 get columns 0 to 39, filled one column at a time.
    for (int c = 0; c < 40; ++c) // column by column: every row grows a cell at a time
        for (int r = 0; r < 300; r += 2)
            set(c, r);
    for (int r = 1; r < 300; r += 2) // odd rows right to left: each cell goes in front
        for (int c = 255; c >= 200; --c)
            set(c, r);
    for (int r = 299; r > 0; r -= 2) // and then the columns between, in the middle of full rows
        for (int c = 100; c < 140; ++c)
            set(c, r);
    // Row 0 gets column 255 first and then columns 40 to 254 in between, ending with all 256
    // cells.
    SetCellValue(sh, 255, 0, 2, "end"); // the longest row there can be
    for (int c = 40; c < 255; ++c)
        set(c, 0);
    // Compares all 300 x 256 cells with where each set call put text, reporting only the first
    // five mismatches; it runs both in memory and after a save and reopen.
    auto check = [&](void* s) {
        int bad = 0;
        for (int r = 0; r < 300; ++r)
            for (int c = 0; c < 256; ++c) {
                std::string want;
                if (r == 0)
                    want = c == 255 ? "end" : text(c, r);
                else if (r % 2 == 0)
                    want = c < 40 ? text(c, r) : "";
                else
                    want = (c >= 200 || (c >= 100 && c < 140)) ? text(c, r) : "";
                if (Text(s, c, r) != want && ++bad <= 5)
                    ADD_FAILURE() << c << "," << r << ": " << Text(s, c, r);
            }
        return bad;
    };
    EXPECT_EQ(check(sh), 0);
    const auto p = dir / "order.xls";
    ASSERT_EQ(Save(p.c_str()), 0);
    ASSERT_EQ(Open(p.c_str()), 0);
    GetSheet(0, &sh);
    EXPECT_EQ(check(sh), 0);
}

TEST(XlsExports, SaveFailures) {
    const auto dir = TempDir();
    Book b;
    void* sh = b.add();
    SetCellValue(sh, 0, 0, 2, "old");
    const auto file = dir / "plain.txt";
    std::ofstream(file) << "x";
    // A path under a regular file cannot be created and gives 7; a missing file or a directory
    // passed to Open gives 2.
    EXPECT_EQ(Save((file / "under.xls").c_str()), 7);
    EXPECT_EQ(Open((dir / "missing.xls").c_str()), 2);
    EXPECT_EQ(Open(dir.c_str()), 2);
    // A write stopped by the file-size limit: status 7, the old file unchanged, no temporary left.
    const auto target = dir / "limited.xls";
    ASSERT_EQ(Save(target.c_str()), 0);
    const std::string before = ReadAll(target);
    for (int r = 0; r < 3000; ++r)
        SetCellValue(sh, 1, r, 2, ("row text " + std::to_string(r)).c_str());
    // The child inherits the filled workbook. Ignoring SIGXFSZ turns the over-limit write into an
    // error instead of killing the process, and the child's exit code is Save's result, 7. The
    // 3000 rows make the file larger than the 8192-byte limit.
    const pid_t pid = fork();
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit lim{8192, 8192};
        setrlimit(RLIMIT_FSIZE, &lim);
        _exit(Save(target.c_str()));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
    EXPECT_EQ(ReadAll(target), before);
    // The saved file and plain.txt do not start with a dot, so any entry that does is taken as a
    // temporary file left behind by the failed save.
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_NE(e.path().filename().string().front(), '.') << "a temporary file was left: " << e.path();

    // A full disk: the same.
    kxtest::FullFolder full;
    // The file is written before the folder is filled, so Save must fail (7) on a full disk, leave
    // "old book" in place and add no other entry.
    const std::string onFull = full.File("book.xls");
    std::ofstream(onFull) << "old book";
    int32_t saved = 0;
    {
        const kxtest::FullFolder::Full filled(full);
        saved = Save(onFull.c_str());
    }
    EXPECT_EQ(saved, 7);
    EXPECT_EQ(ReadAll(onFull), "old book");
    EXPECT_EQ(full.Entries(), std::set<std::string>{"book.xls"});
}

TEST(XlsExports, SheetNamesInFile) {
    const auto dir = TempDir();
    Book b;
    // The seven names below test empty, bracketed, quoted, duplicate and over-long sheet names.
    const char* names[] = {"数据", "", "a[1]", "'x'", "DATA", "数据"};
    std::string forty;
    for (int i = 0; i < 40; ++i)
        forty += "表";
    for (const char* n : names) {
        void* s = b.add();
        SetSheetName(s, Gbk(n).c_str());
    }
    void* s = b.add();
    SetSheetName(s, Gbk(forty).c_str());
    const auto p = dir / "names.xls";
    ASSERT_EQ(Save(p.c_str()), 0);
    ASSERT_EQ(Open(p.c_str()), 0);
    std::vector<std::string> got;
    for (uint32_t i = 0; i < 7; ++i) {
        void* h = nullptr;
        GetSheet(i, &h);
        char buf[256];
        int32_t size = sizeof buf;
        GetName(h, buf, &size);
        got.push_back(Utf8(buf));
    }
    // Names are fixed only when saved. The empty name becomes "Sheet2" after its position,
    // brackets and quotes become '_', the second "数据" gets " (2)", and the forty-character name is
    // cut to 31 characters, 93 bytes in UTF-8.
    EXPECT_EQ(got, (std::vector<std::string>{"数据", "Sheet2", "a_1_", "_x_", "DATA", "数据 (2)",
                                             forty.substr(0, 31 * 3)}));
}
