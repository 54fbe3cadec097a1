// Construction, cell access, sizes and flags, cell texts, and print parameters.
#include "CKXTextStore.h"
#include "GridTestUtil.h"
#include "KXInvalidArg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <random>
#include <string>

using gridtest::ViewedSheet;

// The arguments are the name bytes, the column and row counts, and the width, height and flag
// given to every column and row.
TEST(GridSheet, ConstructorsSetSizesAndConstants) {
    const CKXGridSheet s(QByteArray("\xB1\xED\x31"), 3, 4, 50, 22, 7);
    EXPECT_EQ(s.SheetName, QByteArray("\xB1\xED\x31"));
    EXPECT_EQ(s.ColCount(), 3);
    EXPECT_EQ(s.RowCount(), 4);
    EXPECT_EQ(s.ColWidthList(), (std::vector<std::int32_t>{50, 50, 50}));
    EXPECT_EQ(s.RowHeightList(), (std::vector<std::int32_t>{22, 22, 22, 22}));
    EXPECT_EQ(s.RowFlagList(), (std::vector<std::int32_t>{7, 7, 7, 7}));
    EXPECT_EQ(s.FixedColCount(), 0);
    // A new sheet selects and focuses cell (0, 0), has no owner window and has no fixed columns.
    EXPECT_EQ(s.GetSelection(), (KXRANGE{0, 0, 0, 0}));
    EXPECT_EQ(s.GetFocusCell(), (KXCELLPOS{0, 0}));
    EXPECT_EQ(s.OwnerWnd(), nullptr);
    EXPECT_EQ(s.InfCount, 0);
    // The constants do not follow the sizes given.
    EXPECT_EQ(s.DefaultColWidth, 80);
    EXPECT_EQ(s.DefaultRowHeight, 19);
    EXPECT_EQ(s.DefaultRowFlag, 0);
    EXPECT_EQ(s.RowHeaderWidth, 40);
    EXPECT_EQ(s.ColHeaderHeight, 19);
    EXPECT_TRUE(s.ShowHeaders);
    EXPECT_EQ(s.DefaultStyle().FontName, QByteArray("\xCB\xCE\xCC\xE5"));
    EXPECT_EQ(s.DefaultStyle().FontSize, 9);
    EXPECT_EQ(s.DefaultStyle().VertAlign, vaBottom);
    EXPECT_EQ(s.DefaultStyle().BgColor, 0xFFFFFFu);
    CKXDataShowStyle format;
    s.GetDefaultDataShowStyle(format);
    EXPECT_EQ(format.ShowFormat, 0);
    EXPECT_EQ(format.Number, (CKXDataShowStyle::NumberPart{false, 2, true, 3, 0}));
    EXPECT_EQ(format.Percent, (CKXDataShowStyle::PercentPart{false, 2}));
    EXPECT_EQ(format.DataTimeFormat, 3);

    // The default constructor makes a sheet with no columns or rows but the same default style.
    const CKXGridSheet empty;
    EXPECT_EQ(empty.ColCount(), 0);
    EXPECT_EQ(empty.RowCount(), 0);
    EXPECT_EQ(empty.DefaultStyle().FontSize, 9);
}

// Column counts from 0 to 256 and row counts from 0 to 65536 are accepted, both ends included.
// Anything outside, the int32 extremes among them, makes the constructor throw KXInvalidArg.
TEST(GridSheet, RefusesSizesItCannotHave) {
    const struct {
        std::int32_t cols, rows;
        bool ok;
    } cases[] = {{0, 0, true},          {256, 1, true},       {1, 65536, true},  {-1, 5, false},
                 {5, -1, false},        {257, 1, false},      {1, 65537, false}, {300, 5, false},
                 {INT32_MIN, 1, false}, {1, INT32_MAX, false}};
    for (const auto& c : cases) {
        if (c.ok) {
            const CKXGridSheet s("S", c.cols, c.rows, 80, 19, 0);
            EXPECT_EQ(s.ColCount(), c.cols);
            EXPECT_EQ(s.RowCount(), c.rows);
        } else {
            EXPECT_THROW(CKXGridSheet("S", c.cols, c.rows, 80, 19, 0), KXInvalidArg)
                << c.cols << " x " << c.rows;
        }
    }
}

TEST(GridSheet, BadIndexesThrowAndChangeNothing) {
    ViewedSheet v(3, 2);
    CKXGridSheet& s = v.sheet;
    // Each call uses a column or row index that is negative or just past the 3-column, 2-row
    // sheet.
    const std::vector<std::function<void()>> calls = {
        [&] { s.GetCell(3, 0); },
        [&] { s.GetCell(0, 2); },
        [&] { s.GetCell(-1, 0); },
        [&] { s.GetCellText(0, -1); },
        [&] { s.SetCellText(3, 0, "x"); },
        [&] { s.GetCellGeneralStyle(0, 9); },
        [&] { s.GetRowHeight(2); },
        [&] { s.SetRowHeight(-1, 5); },
        [&] { s.GetColWidth(3); },
        [&] { s.SetColWidth(3, 5); },
        [&] { s.GetRowFlag(2); },
        [&] { s.SetRowFlag(2, 1); },
        [&] { s.GetMergeCellRect(3, 0, 1.0); },
        [&] { s.SetCellPic(0, 2, "p", false, 0, 0); },
        [&] { s.ClearCellPic(-1, -1); },
    };
    // A call that returns is a failure. A call that throws must throw a KXInvalidArg, caught here
    // as std::out_of_range, with a non-empty message.
    for (std::size_t i = 0; i < calls.size(); ++i) {
        try {
            calls[i]();
            ADD_FAILURE() << "call " << i << " did not throw";
        } catch (const std::out_of_range& e) {
            EXPECT_NE(dynamic_cast<const KXInvalidArg*>(&e), nullptr) << i;
            EXPECT_NE(std::string(e.what()), "") << i;
        }
    }
    // After all the throws nothing has been repainted, and no height or text has changed.
    EXPECT_EQ(v.view.Repaints(), 0);
    EXPECT_EQ(s.RowHeightList(), (std::vector<std::int32_t>{19, 19}));
    EXPECT_EQ(s.GetCellText(0, 0), "");
}

TEST(GridSheet, SizesAndFlagsRelayoutOrNot) {
    ViewedSheet v(3, 2);
    CKXGridSheet& s = v.sheet;
    // Widths and heights are stored without checks, negative ones included. Each of the two calls
    // relays out the view once and invalidates it with erasing.
    s.SetColWidth(2, -7); // any value is stored
    s.SetRowHeight(1, 0);
    EXPECT_EQ(s.GetColWidth(2), -7);
    EXPECT_EQ(s.GetRowHeight(1), 0);
    EXPECT_EQ(v.view.relayouts, 2);
    EXPECT_EQ(v.view.erasedInvalidations, 2);
    v.view.Clear();
    // Row flags also take any value, but they cause no repaint.
    s.SetRowFlag(1, -5);
    EXPECT_EQ(s.GetRowFlag(1), -5);
    EXPECT_EQ(v.view.Repaints(), 0);

    // Fixed counts: 0..count, else ignored.
    s.SetFixedColRow(3, 2);
    EXPECT_EQ(s.FixedColCount(), 3);
    EXPECT_EQ(v.view.relayouts, 1);
    // Each pair has one part outside 0..count, and then the whole call is ignored: both counts
    // stay and no further relayout happens.
    for (auto [c, r] : {std::pair{4, 0}, {0, 3}, {-1, 0}, {0, -1}})
        s.SetFixedColRow(c, r);
    EXPECT_EQ(s.FixedColCount(), 3);
    EXPECT_EQ(s.FixedRowCount(), 2);
    EXPECT_EQ(v.view.relayouts, 1);
    // Deleting columns never leaves more fixed columns than columns.
    s.DeleteCols(1, 2);
    EXPECT_EQ(s.FixedColCount(), 1);

    // Without a view nothing is repainted and nothing breaks.
    s.SetOwnerWnd(nullptr);
    v.view.Clear();
    s.SetColWidth(0, 10);
    s.SetCellText(0, 0, "a");
    EXPECT_EQ(v.view.Repaints(), 0);
}

TEST(GridSheet, TextsAreBytesAndOnlyInvalidate) {
    ViewedSheet v(2, 2);
    CKXGridSheet& s = v.sheet;
    // Texts are stored as the bytes given. High bytes, a lone 0x80, an embedded NUL, lengths 12
    // and 13, and 100000 bytes all read back equal.
    const QByteArray texts[] = {QByteArray("\xC4\xE3\xBA\xC3"),
                                QByteArray("\x80", 1),
                                QByteArray("a\0b", 3),
                                QByteArray(12, 'x'),
                                QByteArray(13, 'y'),
                                QByteArray(100000, '\xB0')};
    for (const QByteArray& t : texts) {
        s.SetCellText(1, 1, t);
        EXPECT_EQ(s.GetCellText(1, 1), t);
    }
    // Each of the six sets invalidates once, with no relayout and no selection event.
    EXPECT_EQ(v.view.invalidations, 6);
    EXPECT_EQ(v.view.relayouts, 0);
    EXPECT_TRUE(v.view.events.empty());
    // Text alone leaves the cell's style field at 0. An empty text sets the text field back to 0,
    // so the cell holds no text.
    EXPECT_EQ(s.GetCell(1, 1).GeneralShowStyle, 0u);
    s.SetCellText(1, 1, "");
    EXPECT_EQ(s.GetCell(1, 1).Text, 0u);
    EXPECT_EQ(s.GetCellText(1, 1), "");
}

// Replacing texts again and again reuses the store's space; the bookkeeping is 16 bytes a text.
TEST(GridSheet, TextStoreReusesItsSpace) {
    CKXTextStore store;
    std::vector<std::uint32_t> handles;
    std::vector<std::string> expected;
    // A fixed seed makes the lengths, and so the memory figure, the same on every run.
    std::mt19937 random(7);
    for (int i = 0; i < 2000; ++i) {
        expected.push_back(std::string(random() % 40, char('a' + i % 26)));
        handles.push_back(store.Add(expected.back()));
    }
    const std::size_t before = store.MemoryBytes();
    // Each of the 200 rounds replaces every third text, 667 in all, with one of up to 2999 bytes.
    // The old text is removed first so its space can be reused.
    for (int round = 0; round < 200; ++round) {
        for (std::size_t i = 0; i < handles.size(); i += 3) {
            store.Remove(handles[i]);
            expected[i] = std::string(random() % 3000, char('A' + round % 26));
            handles[i] = store.Add(expected[i]);
        }
    }
    // The bound is the starting size plus 3 MiB plus 4,000,000 bytes, about twice what 667 texts
    // of 3000 bytes hold together. A store that never reused space would pass it within a few
    // rounds.
    EXPECT_LE(store.MemoryBytes(), before + 3 * (std::size_t(1) << 20) + 2 * 2000 * 3000 / 3);
    for (std::size_t i = 0; i < handles.size(); ++i)
        ASSERT_EQ(store.Get(handles[i]), expected[i]) << i;
    // The modulo can give length 0, and the count leaves those empty texts out.
    EXPECT_EQ(store.Count(), static_cast<std::size_t>(std::count_if(expected.begin(), expected.end(),
                                                                    [](auto& e) { return !e.empty(); })));

    CKXTextStore small;
    // 70000 texts pass 65536, so a second block of entries is needed: 2 × 16 × 65536 = 2,097,152
    // bytes.
    for (int i = 0; i < 70000; ++i)
        small.Add("12345678");
    EXPECT_EQ(small.MemoryBytes(), 2u * 16u * 65536u); // two blocks of entries, no chunk
}

TEST(GridSheet, CellStylesFallBackToTheDefaults) {
    CKXGridSheet s("S", 2, 2, 80, 19, 0);
    // An unstyled cell hands back the sheet's default objects themselves, at the same addresses.
    EXPECT_EQ(&s.GetCellGeneralStyle(0, 0), &s.DefaultStyle());
    EXPECT_EQ(&s.GetCellDataShowStyle(0, 0), &s.DefaultNumberShowStyle());
    // Setting bold gives the cell its own style, which starts from the default, so the font size
    // is still 9.
    s.SetBold(1, 1, 1, 1, true);
    EXPECT_TRUE(s.GetCellGeneralStyle(1, 1).Bold);
    EXPECT_EQ(s.GetCellGeneralStyle(1, 1).FontSize, 9);
}

TEST(GridPrtPara, NewSheetsPrintOnA4WithTheBuiltInHeader) {
    CKXGridSheet s("S", 2, 2, 80, 19, 0);
    const PRTPARA p = s.GetPrtPara();
    EXPECT_EQ(p.PaperOrientation, 1);
    EXPECT_EQ(p.PaperCode, 9);
    EXPECT_EQ(p.Width, 2100);
    EXPECT_EQ(p.Height, 2970);
    EXPECT_EQ((std::array{p.Left, p.Top, p.Right, p.Bottom}), (std::array{19, 25, 19, 25}));
    EXPECT_EQ(p.PaperHeaderPos, 18);
    EXPECT_EQ(p.PaperFooterPos, 18);
    EXPECT_FALSE(p.HorzCenter || p.VertCenter || p.AdjustOnePage);
    EXPECT_EQ(p.ZoomScale, 100);
    EXPECT_EQ(p.TopTitleRowCount + p.LeftTitleColCount + p.BottomTitleRowCount + p.PrintOrder, 0);
    EXPECT_EQ(p.PaperHeader.Content, "#SheetName#");
    // The size check makes sure no extra bytes follow the 11 characters.
    EXPECT_EQ(p.PaperHeader.Content.size(), 11);
    EXPECT_EQ(p.PaperFooter.Content, "");
    for (const PRTHEADERFOOTER& hf : {p.PaperHeader, p.PaperFooter}) {
        EXPECT_EQ(hf.Align, 1);
        EXPECT_EQ(hf.FontName, QByteArray("\xCB\xCE\xCC\xE5"));
        EXPECT_EQ(hf.FontSize, 12);
        EXPECT_FALSE(hf.FontBold || hf.FontItalic || hf.Underline || hf.StrikeOut);
    }
    // A new sheet's parameters equal a default-constructed PRTPARA, so the values above are the
    // struct's own defaults.
    EXPECT_EQ(p, PRTPARA{});
}

TEST(GridPrtPara, TheSheetKeepsItsOwnCopy) {
    ViewedSheet v(2, 2);
    // GetPrtPara returns a value, so changing p leaves the sheet alone until SetPrtPara.
    // SetPrtPara copies in turn, so the later change to 70 is not seen.
    PRTPARA p = v.sheet.GetPrtPara();
    p.PaperFooter.Content = "\xB5\xDA#PageNo#";
    p.ZoomScale = 50;
    p.PaperHeader.FontName = "Arial";
    EXPECT_EQ(v.sheet.GetPrtPara(), PRTPARA{});
    v.sheet.SetPrtPara(p);
    p.ZoomScale = 70;
    EXPECT_EQ(v.sheet.GetPrtPara().ZoomScale, 50);
    EXPECT_EQ(v.sheet.GetPrtPara().PaperFooter.Content, "\xB5\xDA#PageNo#");
    // Setting print parameters neither repaints nor raises events.
    EXPECT_EQ(v.view.Repaints() + static_cast<int>(v.view.events.size()), 0);
    // SetDefaultPrtPara brings back a default-constructed PRTPARA.
    v.sheet.SetDefaultPrtPara();
    EXPECT_EQ(v.sheet.GetPrtPara(), PRTPARA{});
}
