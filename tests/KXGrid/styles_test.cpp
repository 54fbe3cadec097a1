// Style pools and setters: interning, copy-on-write, counts, alignment, number formats, borders.
#include "GridTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

using gridtest::ExpectPoolsExact;
using gridtest::RefCounts;
using gridtest::ViewedSheet;

namespace {

// Returns the reference count of each general-style pool entry, in pool order.
std::vector<std::int32_t> Counts(const CKXGridSheet& s) {
    return RefCounts(s.StyleList());
}

} // namespace

TEST(GridStyles, SharedLooksCopyOnWriteAndMergeBack) {
    ViewedSheet v(10, 10);
    CKXGridSheet& s = v.sheet;
    s.SetBold(0, 0, 9, 9, true);
    // One entry shared by all 100 cells, not one entry per cell.
    EXPECT_EQ(Counts(s), (std::vector<std::int32_t>{100}));
    // The whole range is repainted with a single invalidation.
    EXPECT_EQ(v.view.invalidations, 1);
    // Unbold one cell (a copy is made), bold it again: the copy merges back.
    s.SetBold(4, 4, 4, 4, false);
    // The changed copy counts 1 and the original drops to 99.
    EXPECT_EQ(Counts(s), (std::vector<std::int32_t>{99, 1}));
    s.SetBold(4, 4, 4, 4, true);
    EXPECT_EQ(Counts(s), (std::vector<std::int32_t>{100}));
    // A value the cells already have changes nothing.
    const std::uint32_t id = s.GetCell(0, 0).GeneralShowStyle;
    s.SetBold(0, 0, 9, 9, true);
    EXPECT_EQ(Counts(s), (std::vector<std::int32_t>{100}));
    // An unchanged id shows the cells were not moved to a new entry.
    EXPECT_EQ(s.GetCell(0, 0).GeneralShowStyle, id);
    ExpectPoolsExact(s);
}

// Cells 0 and 1 get entries with background 1 and background 2. Cell 0 is the only user of its
// entry, so setting background 3 edits that entry in place: the id stays, but the entry moves
// behind the other one.
TEST(GridStyles, AnEntryChangedInPlaceMovesToTheEndKeepingItsId) {
    CKXGridSheet s("S", 3, 1, 80, 19, 0);
    s.SetBgColor(0, 0, 0, 0, 1);
    s.SetBgColor(1, 0, 1, 0, 2);
    const std::uint32_t first = s.GetCell(0, 0).GeneralShowStyle;
    s.SetBgColor(0, 0, 0, 0, 3); // its only user: changed in place
    EXPECT_EQ(s.GetCell(0, 0).GeneralShowStyle, first);
    EXPECT_EQ(s.StyleList().PositionOf(first), 1);
    EXPECT_EQ(s.StyleList().At(0).BgColor, 2u);
    // Cell 1 now equals cell 0's entry, so its own entry is removed and cell 1 shares the first
    // id: the pool becomes {2}.
    s.SetBgColor(1, 0, 1, 0, 3); // now equal to the other: it goes
    EXPECT_EQ(Counts(s), (std::vector<std::int32_t>{2}));
    EXPECT_EQ(s.GetCell(1, 0).GeneralShowStyle, first);
    // An unstyled cell gets an entry even for the default's own value.
    s.SetBgColor(2, 0, 2, 0, 0xFFFFFF);
    EXPECT_EQ(Counts(s), (std::vector<std::int32_t>{2, 1}));
    // The new entry equals the default style, yet it is still counted as a separate entry.
    EXPECT_TRUE(s.StyleList().At(1).IsEqual(s.DefaultStyle()));
    ExpectPoolsExact(s);
}

TEST(GridStyles, ValuesAreStoredAndAlignmentsNormalised) {
    CKXGridSheet s("S", 1, 1, 80, 19, 0);
    const struct {
        std::int32_t value, stored;
    } aligns[] = {{0, 0}, {1, 1}, {2, 2}, {5, 2}, {65536, 0}, {65537, 1}, {-1, 2}, {INT32_MIN, 0}};
    for (const auto& a : aligns) {
        s.SetHorzAlign(0, 0, 0, 0, a.value);
        s.SetVertAlign(0, 0, 0, 0, a.value);
        EXPECT_EQ(s.GetCellGeneralStyle(0, 0).HorzAlign, a.stored) << a.value;
        EXPECT_EQ(s.GetCellGeneralStyle(0, 0).VertAlign, a.stored) << a.value;
    }
    // Size, colour and name are kept exactly as given, with no range check. The six setters all
    // act on the one cell, which remains the only user of one entry, so the pool ends at a count
    // of 1.
    s.SetFontSize(0, 0, 0, 0, -300);
    s.SetFgColor(0, 0, 0, 0, 0xFFFFFFFF);
    s.SetFontName(0, 0, 0, 0, QByteArray("\xBA\xDA\xCC\xE5"));
    s.SetReadOnly(0, 0, 0, 0, true);
    s.SetItalic(0, 0, 0, 0, true);
    s.SetUnderline(0, 0, 0, 0, true);
    const CKXGeneralStyle& st = s.GetCellGeneralStyle(0, 0);
    EXPECT_EQ(st.FontSize, -300);
    EXPECT_EQ(st.FgColor, 0xFFFFFFFFu);
    EXPECT_EQ(st.FontName, QByteArray("\xBA\xDA\xCC\xE5"));
    EXPECT_TRUE(st.ReadOnly && st.Italic && st.Underline && !st.StrikeOut);
    EXPECT_EQ(Counts(s), (std::vector<std::int32_t>{1}));
}

// The two names differ only in case, yet they make separate entries.
TEST(GridStyles, FontNamesCompareByteForByte) {
    CKXGridSheet s("S", 2, 1, 80, 19, 0);
    s.SetFontName(0, 0, 0, 0, "Arial");
    s.SetFontName(1, 0, 1, 0, "arial");
    EXPECT_EQ(Counts(s), (std::vector<std::int32_t>{1, 1}));
}

// Row 0 starts italic and row 1 starts struck out. SetFont sets name, bold, italic, underline and
// size over all 16 cells and repaints once.
TEST(GridStyles, SetFontIsFivePassesAndOneRepaint) {
    ViewedSheet v(4, 4);
    CKXGridSheet& s = v.sheet;
    s.SetItalic(0, 0, 3, 0, true);
    // Strike-out has no setter; the applier sets it as a reader's file would.
    CKXGeneralStyle strike;
    strike.StrikeOut = true;
    // The applier takes a range, a step that copies one field from the template, a test of whether
    // a cell already matches, the template and a flag.
    s.ApplyGeneralStyle(
        0, 1, 3, 1, [](CKXGeneralStyle& st, const CKXGeneralStyle& t) { st.StrikeOut = t.StrikeOut; },
        [](const CKXGeneralStyle& st, const CKXGeneralStyle& t) { return st.StrikeOut == t.StrikeOut; },
        strike, false);
    v.view.Clear();
    s.SetFont(0, 0, 3, 3, "Arial", true, false, true, 12);
    EXPECT_EQ(v.view.invalidations, 1);
    // Two distinct results (with and without strike-out) and nothing else left over.
    std::vector<std::int32_t> counts = Counts(s);
    std::sort(counts.begin(), counts.end());
    // After sorting, the 4 cells of row 1 keep strike-out and the other 12 do not. Row 0's italic
    // is overwritten by the false passed to SetFont.
    EXPECT_EQ(counts, (std::vector<std::int32_t>{4, 12}));
    const CKXGeneralStyle& st = s.GetCellGeneralStyle(2, 1);
    EXPECT_TRUE(st.FontName == "Arial" && st.Bold && !st.Italic && st.Underline && st.FontSize == 12 &&
                st.StrikeOut);
    EXPECT_FALSE(s.GetCellGeneralStyle(2, 0).StrikeOut);
    ExpectPoolsExact(s);
}

TEST(GridStyles, NumberFormatsKeepEachKindsOptions) {
    CKXGridSheet s("S", 4, 1, 80, 19, 0);
    s.SetNumberFmtNumber(0, 0, 0, 0, true, 4, false, 1, 2);
    s.SetNumberFmtText(0, 0, 0, 0);
    // Switching to text keeps the number options stored with the format.
    const CKXDataShowStyle& kept = s.GetCellDataShowStyle(0, 0);
    EXPECT_EQ(kept.ShowFormat, 0);
    EXPECT_EQ(kept.Number, (CKXDataShowStyle::NumberPart{true, 4, false, 1, 2}));
    // Text kinds compare DataTimeFormat: a former date format is not a plain text format.
    s.SetNumberFmtDateTime(1, 0, 1, 0, 5);
    s.SetNumberFmtText(1, 0, 1, 0);
    s.SetNumberFmtText(2, 0, 2, 0);
    // Cell 0 still holds its old number options, yet it shares an entry with the plain text cell
    // 2.
    EXPECT_EQ(s.GetCell(0, 0).NumberShowStyle, s.GetCell(2, 0).NumberShowStyle); // equal as text
    EXPECT_NE(s.GetCell(1, 0).NumberShowStyle, s.GetCell(2, 0).NumberShowStyle);
    EXPECT_EQ(s.GetCellDataShowStyle(1, 0).DataTimeFormat, 5);
    // Going from percent to number and back to percent keeps the options of both kinds.
    s.SetNumberFmtPercent(3, 0, 3, 0, true, 1);
    s.SetNumberFmtNumber(3, 0, 3, 0, false, 2, true, 3, 0);
    s.SetNumberFmtPercent(3, 0, 3, 0, true, 1);
    EXPECT_EQ(s.GetCellDataShowStyle(3, 0).Percent, (CKXDataShowStyle::PercentPart{true, 1}));
    EXPECT_EQ(s.GetCellDataShowStyle(3, 0).Number, (CKXDataShowStyle::NumberPart{false, 2, true, 3, 0}));
    // A number format equal in kind and options is shared whatever its other groups hold.
    s.SetNumberFmtNumber(0, 0, 3, 0, false, 2, true, 3, 0);
    // Cells 1..3 all end up on cell 0's entry despite their different text, date or percent
    // history.
    for (std::int32_t c = 1; c < 4; ++c)
        EXPECT_EQ(s.GetCell(c, 0).NumberShowStyle, s.GetCell(0, 0).NumberShowStyle);
    ExpectPoolsExact(s);
}

namespace {

// The borders of a sheet's cells as letters L, T, R, B, row by row.
std::vector<std::string> Borders(const CKXGridSheet& s) {
    std::vector<std::string> rows;
    for (std::int32_t r = 0; r < s.RowCount(); ++r) {
        std::string line;
        for (std::int32_t c = 0; c < s.ColCount(); ++c) {
            const CKXGeneralStyle& st = s.GetCellGeneralStyle(c, r);
            std::string cell;
            cell += st.LeftBorder ? "L" : "";
            cell += st.TopBorder ? "T" : "";
            cell += st.RightBorder ? "R" : "";
            cell += st.BottomBorder ? "B" : "";
            // Cells are joined by single spaces, with "-" for a cell with no border, so one row
            // reads like "- B B -".
            line += (c ? " " : "") + (cell.empty() ? std::string("-") : cell);
        }
        rows.push_back(line);
    }
    return rows;
}

using Setter = void (CKXGridSheet::*)(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int16_t);

} // namespace

// Each border setter also marks the facing edge of the neighbouring cell. For "all" on 1..2 x
// 1..2, the cells above get B, left R, right L and below T. Where there is no neighbour, as at
// column 0 or the last column, only the cell's own edge is set.
TEST(GridStyles, BordersAreSharedWithTheNeighbours) {
    const struct {
        const char* name;
        Setter setter;
        KXRANGE range;
        std::vector<std::string> borders;
    } cases[] = {
        {"all",
         &CKXGridSheet::SetBorderAll,
         {1, 1, 2, 2},
         {"- B B -", "R LTRB LTRB L", "R LTRB LTRB L", "- T T -"}},
        {"inside all",
         &CKXGridSheet::SetBorderInsideAll,
         {0, 0, 2, 2},
         {"RB LRB LB -", "TRB LTRB LTB -", "TR LTR LT -", "- - - -"}},
        {"inside vert",
         &CKXGridSheet::SetBorderInsideVert,
         {1, 1, 2, 1},
         {"- - - -", "- R L -", "- - - -", "- - - -"}},
        {"inside horz",
         &CKXGridSheet::SetBorderInsideHorz,
         {0, 2, 0, 3},
         {"- - - -", "- - - -", "B - - -", "T - - -"}},
        {"left at column 0",
         &CKXGridSheet::SetBorderLeft,
         {0, 1, 2, 2},
         {"- - - -", "L - - -", "L - - -", "- - - -"}},
        {"left at column 3",
         &CKXGridSheet::SetBorderLeft,
         {3, 1, 3, 2},
         {"- - - -", "- - R L", "- - R L", "- - - -"}},
        {"top", &CKXGridSheet::SetBorderTop, {1, 2, 2, 3}, {"- - - -", "- B B -", "- T T -", "- - - -"}},
        {"right", &CKXGridSheet::SetBorderRight, {0, 0, 1, 0}, {"- R L -", "- - - -", "- - - -", "- - - -"}},
        {"right at the last column",
         &CKXGridSheet::SetBorderRight,
         {3, 0, 3, 0},
         {"- - - R", "- - - -", "- - - -", "- - - -"}},
        {"bottom",
         &CKXGridSheet::SetBorderBottom,
         {0, 0, 0, 3},
         {"- - - -", "- - - -", "- - - -", "B - - -"}},
        {"bottom mid",
         &CKXGridSheet::SetBorderBottom,
         {2, 0, 3, 1},
         {"- - - -", "- - B B", "- - T T", "- - - -"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ViewedSheet v(4, 4);
        (v.sheet.*c.setter)(c.range.Col1, c.range.Row1, c.range.Col2, c.range.Row2, 1);
        EXPECT_EQ(Borders(v.sheet), c.borders);
        // Each setter repaints once, however many cells and neighbours it touches.
        EXPECT_EQ(v.view.invalidations, 1);
        ExpectPoolsExact(v.sheet);
    }
}

// Every setter checks the whole range first, also a border setter that uses only some edges.
TEST(GridStyles, EverySetterIgnoresABadRange) {
    // Each lambda wraps one setter in a common signature so every one can be run over the same bad
    // ranges.
    const std::vector<std::function<void(CKXGridSheet&, KXRANGE)>> setters = {
        [](CKXGridSheet& s, KXRANGE r) { s.SetBgColor(r.Col1, r.Row1, r.Col2, r.Row2, 1); },
        [](CKXGridSheet& s, KXRANGE r) { s.SetFgColor(r.Col1, r.Row1, r.Col2, r.Row2, 1); },
        [](CKXGridSheet& s, KXRANGE r) { s.SetBold(r.Col1, r.Row1, r.Col2, r.Row2, true); },
        [](CKXGridSheet& s, KXRANGE r) { s.SetItalic(r.Col1, r.Row1, r.Col2, r.Row2, true); },
        [](CKXGridSheet& s, KXRANGE r) { s.SetUnderline(r.Col1, r.Row1, r.Col2, r.Row2, true); },
        [](CKXGridSheet& s, KXRANGE r) { s.SetFontSize(r.Col1, r.Row1, r.Col2, r.Row2, 3); },
        [](CKXGridSheet& s, KXRANGE r) { s.SetFontName(r.Col1, r.Row1, r.Col2, r.Row2, "x"); },
        [](CKXGridSheet& s, KXRANGE r) { s.SetHorzAlign(r.Col1, r.Row1, r.Col2, r.Row2, 1); },
        [](CKXGridSheet& s, KXRANGE r) { s.SetVertAlign(r.Col1, r.Row1, r.Col2, r.Row2, 1); },
        [](CKXGridSheet& s, KXRANGE r) { s.SetReadOnly(r.Col1, r.Row1, r.Col2, r.Row2, true); },
        [](CKXGridSheet& s, KXRANGE r) {
            s.SetFont(r.Col1, r.Row1, r.Col2, r.Row2, "x", true, true, true, 3);
        },
        [](CKXGridSheet& s, KXRANGE r) { s.SetNumberFmtText(r.Col1, r.Row1, r.Col2, r.Row2); },
        [](CKXGridSheet& s, KXRANGE r) {
            s.SetNumberFmtNumber(r.Col1, r.Row1, r.Col2, r.Row2, true, 1, true, 1, 1);
        },
        [](CKXGridSheet& s, KXRANGE r) { s.SetNumberFmtPercent(r.Col1, r.Row1, r.Col2, r.Row2, true, 1); },
        [](CKXGridSheet& s, KXRANGE r) { s.SetNumberFmtDateTime(r.Col1, r.Row1, r.Col2, r.Row2, 1); },
        [](CKXGridSheet& s, KXRANGE r) { s.SetBorderLeft(r.Col1, r.Row1, r.Col2, r.Row2, 1); },
        [](CKXGridSheet& s, KXRANGE r) { s.SetBorderTop(r.Col1, r.Row1, r.Col2, r.Row2, 1); },
        [](CKXGridSheet& s, KXRANGE r) { s.SetBorderRight(r.Col1, r.Row1, r.Col2, r.Row2, 1); },
        [](CKXGridSheet& s, KXRANGE r) { s.SetBorderBottom(r.Col1, r.Row1, r.Col2, r.Row2, 1); },
        [](CKXGridSheet& s, KXRANGE r) { s.SetBorderAll(r.Col1, r.Row1, r.Col2, r.Row2, 1); },
        [](CKXGridSheet& s, KXRANGE r) { s.SetBorderInsideAll(r.Col1, r.Row1, r.Col2, r.Row2, 1); },
        [](CKXGridSheet& s, KXRANGE r) { s.SetBorderInsideVert(r.Col1, r.Row1, r.Col2, r.Row2, 1); },
        [](CKXGridSheet& s, KXRANGE r) { s.SetBorderInsideHorz(r.Col1, r.Row1, r.Col2, r.Row2, 1); },
    };
    // On a 4 x 3 sheet these are: column 4 past the last column 3, row 3 past the last row 2, a
    // negative column, a negative row, reversed columns and reversed rows.
    const KXRANGE bad[] = {{0, 0, 4, 0},  {0, 0, 0, 3}, {-1, 0, 1, 1},
                           {0, -1, 1, 1}, {2, 0, 1, 0}, {0, 2, 0, 1}};
    for (std::size_t i = 0; i < setters.size(); ++i) {
        for (const KXRANGE& r : bad) {
            ViewedSheet v(4, 3);
            setters[i](v.sheet, r);
            // A rejected call must not leave even one pool entry, nor cause a repaint.
            EXPECT_EQ(v.sheet.StyleList().Count() + v.sheet.NumberShowStyleList().Count(), 0)
                << i << " " << r;
            EXPECT_EQ(v.view.Repaints(), 0) << i << " " << r;
        }
        // The same setter on the full range must make an entry and repaint once, which shows that
        // the empty result above comes from the range check.
        ViewedSheet v(4, 3);
        setters[i](v.sheet, {0, 0, 3, 2});
        EXPECT_GE(v.sheet.StyleList().Count() + v.sheet.NumberShowStyleList().Count(), 1) << i;
        EXPECT_EQ(v.view.invalidations, 1) << i;
    }
}
