// The sheet: copy-on-write appliers and the style, number-format and border setters.
#include "CKXGridSheet.h"

#include <cstdint>
#include <limits>

namespace {

// Changes one attribute of the cells' pool entries over a range (inside the sheet):
// - an entry that already has the value is left alone;
// - an entry only this cell uses is changed in place and interned again;
// - a shared entry loses the cell, which gets an interned changed copy;
// - a cell without an entry gets an interned changed copy of the default, also when the value
//   equals the default's.
// A run of cells sharing an entry maps to the same result, which is remembered; that gives
// what interning each copy would give, without the copies.
template <class T, class Same, class Set>
void ApplyToCells(std::vector<CKXGridCol>& cols, CKXStylePool<T>& pool, const T& defaultStyle,
                  std::uint32_t KXGRIDCELL::*field, const KXRANGE& r, Same same, Set set) {
    // kNone matches no id, not even 0, so the first cell changed never reuses a remembered result.
    constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
    // lastFrom is the id the last copied cell had before the change, and lastTo is the id it got;
    // a later cell holding lastFrom is given lastTo.
    std::uint32_t lastFrom = kNone, lastTo = 0;
    for (std::int32_t c = r.Col1; c <= r.Col2; ++c) {
        std::vector<KXGRIDCELL>& cells = cols[c].Cells;
        for (std::int32_t row = r.Row1; row <= r.Row2; ++row) {
            // A reference into the cell, so every assignment below rewrites the cell's entry id; 0
            // means the cell has no entry and uses the default.
            std::uint32_t& id = cells[row].*field;
            if (id != 0) {
                const T& entry = pool.Get(id);
                // A cell left alone keeps its reference count and does not touch the remembered
                // pair.
                if (same(entry))
                    continue;
                // Sole user: the entry itself changes, and the returned id may differ from the old
                // one because the changed entry is interned again.
                if (entry.RefCount == 1) {
                    const std::uint32_t from = id;
                    id = pool.ChangeInPlace(id, set);
                    // Dropping the pair matters because the freed id can be handed out again, and
                    // a cell later holding the reused id must not be mapped to lastTo.
                    if (id != from && lastFrom == from)
                        lastFrom = kNone; // its id is free now
                    continue;
                }
            }
            // Same starting id as the last copied cell, 0 included: this cell trades its reference
            // on the old entry for one on the result. Example: three cells share entry 7; the
            // first is copied and interned as, say, 9; the second releases 7 and adds a reference
            // to 9; the third, now the sole user of 7, takes the in-place path.
            if (id == lastFrom) {
                if (id != 0)
                    pool.Release(id);
                pool.AddRef(lastTo);
                id = lastTo;
                continue;
            }
            // A copy of the cell's entry, or of the default when it has none; set then changes the
            // one attribute.
            T changed;
            changed.Copy(id != 0 ? pool.Get(id) : defaultStyle);
            set(changed);
            // The old id is saved before Release, which may free it, so that the next cell can
            // still be matched against it.
            const std::uint32_t from = id;
            if (id != 0)
                pool.Release(id);
            // The cell takes the interned id of the changed copy, and later cells that start from
            // the same id reuse it.
            id = pool.Intern(std::move(changed));
            lastFrom = from;
            lastTo = id;
        }
    }
}

// Alignment values keep their low 16 bits: 0 and 1 stay, anything else is 2.
std::int32_t NormalisedAlign(std::int32_t value) {
    // Example: 0x10001 keeps 1 and stays 1; -1 becomes 0xFFFF and so 2; 0x20000 keeps 0.
    const std::uint16_t low = static_cast<std::uint16_t>(value);
    return low <= 1 ? low : 2;
}

} // namespace

// The caller's compare decides which cells already match tmpl, and copy writes tmpl's attributes
// into a copy; with repaint false the caller does the repainting, for example when several changes
// run in a row.
void CKXGridSheet::ApplyGeneralStyle(std::int32_t col1, std::int32_t row1, std::int32_t col2,
                                     std::int32_t row2, GeneralCopyFn copy, GeneralCompareFn compare,
                                     const CKXGeneralStyle& tmpl, bool repaint) {
    const KXRANGE r{col1, row1, col2, row2};
    if (!IsRangeInside(r))
        return;
    ApplyToCells(
        cols_, styleList_, defaultStyle_, &KXGRIDCELL::GeneralShowStyle, r,
        [&](const CKXGeneralStyle& s) { return compare(s, tmpl); },
        [&](CKXGeneralStyle& s) { copy(s, tmpl); });
    if (repaint)
        Invalidate();
}

// Works like ApplyGeneralStyle, but over the number-format pool, whose default is used for cells
// without an entry.
void CKXGridSheet::ApplyDataShowStyle(std::int32_t col1, std::int32_t row1, std::int32_t col2,
                                      std::int32_t row2, DataShowCopyFn copy, DataShowCompareFn compare,
                                      const CKXDataShowStyle& tmpl, bool repaint) {
    const KXRANGE r{col1, row1, col2, row2};
    if (!IsRangeInside(r))
        return;
    ApplyToCells(
        cols_, numberShowStyleList_, defaultNumberShowStyle_, &KXGRIDCELL::NumberShowStyle, r,
        [&](const CKXDataShowStyle& s) { return compare(s, tmpl); },
        [&](CKXDataShowStyle& s) { copy(s, tmpl); });
    if (repaint)
        Invalidate();
}

// No range check and no repaint: the callers in this file check the range first and repaint once
// after all their passes.
template <class V>
void CKXGridSheet::ApplyField(const KXRANGE& r, V CKXGeneralStyle::*field, const V& value) {
    ApplyToCells(
        cols_, styleList_, defaultStyle_, &KXGRIDCELL::GeneralShowStyle, r,
        [&](const CKXGeneralStyle& s) { return s.*field == value; },
        [&](CKXGeneralStyle& s) { s.*field = value; });
}

// Sets one attribute over a checked range; values are compared with ==, so cells that already hold
// the value keep their entries.
template <class V>
void CKXGridSheet::SetGeneralField(const KXRANGE& r, V CKXGeneralStyle::*field, const V& value) {
    if (!IsRangeInside(r))
        return;
    ApplyField(r, field, value);
    Invalidate();
}

// same tells which entries already have the wanted format; set changes a copy.
template <class Same, class Set> void CKXGridSheet::SetDataShow(const KXRANGE& r, Same same, Set set) {
    if (!IsRangeInside(r))
        return;
    ApplyToCells(cols_, numberShowStyleList_, defaultNumberShowStyle_, &KXGRIDCELL::NumberShowStyle, r, same,
                 set);
    Invalidate();
}

void CKXGridSheet::SetBgColor(std::int32_t col1, std::int32_t row1, std::int32_t col2, std::int32_t row2,
                              std::uint32_t color) {
    SetGeneralField({col1, row1, col2, row2}, &CKXGeneralStyle::BgColor, color);
}

void CKXGridSheet::SetFgColor(std::int32_t col1, std::int32_t row1, std::int32_t col2, std::int32_t row2,
                              std::uint32_t color) {
    SetGeneralField({col1, row1, col2, row2}, &CKXGeneralStyle::FgColor, color);
}

void CKXGridSheet::SetBold(std::int32_t col1, std::int32_t row1, std::int32_t col2, std::int32_t row2,
                           bool on) {
    SetGeneralField({col1, row1, col2, row2}, &CKXGeneralStyle::Bold, on);
}

void CKXGridSheet::SetItalic(std::int32_t col1, std::int32_t row1, std::int32_t col2, std::int32_t row2,
                             bool on) {
    SetGeneralField({col1, row1, col2, row2}, &CKXGeneralStyle::Italic, on);
}

void CKXGridSheet::SetUnderline(std::int32_t col1, std::int32_t row1, std::int32_t col2, std::int32_t row2,
                                bool on) {
    SetGeneralField({col1, row1, col2, row2}, &CKXGeneralStyle::Underline, on);
}

void CKXGridSheet::SetFontSize(std::int32_t col1, std::int32_t row1, std::int32_t col2, std::int32_t row2,
                               std::int16_t size) {
    SetGeneralField({col1, row1, col2, row2}, &CKXGeneralStyle::FontSize, size);
}

void CKXGridSheet::SetFontName(std::int32_t col1, std::int32_t row1, std::int32_t col2, std::int32_t row2,
                               QByteArrayView name) {
    // The name is copied into a QByteArray before comparing, so cells are matched by bytes.
    SetGeneralField({col1, row1, col2, row2}, &CKXGeneralStyle::FontName, name.toByteArray());
}

void CKXGridSheet::SetHorzAlign(std::int32_t col1, std::int32_t row1, std::int32_t col2, std::int32_t row2,
                                std::int32_t align) {
    // The value is normalised before comparing, so asking for 5 on cells that hold 2 changes
    // nothing.
    SetGeneralField({col1, row1, col2, row2}, &CKXGeneralStyle::HorzAlign, NormalisedAlign(align));
}

void CKXGridSheet::SetVertAlign(std::int32_t col1, std::int32_t row1, std::int32_t col2, std::int32_t row2,
                                std::int32_t align) {
    SetGeneralField({col1, row1, col2, row2}, &CKXGeneralStyle::VertAlign, NormalisedAlign(align));
}

void CKXGridSheet::SetReadOnly(std::int32_t col1, std::int32_t row1, std::int32_t col2, std::int32_t row2,
                               bool on) {
    SetGeneralField({col1, row1, col2, row2}, &CKXGeneralStyle::ReadOnly, on);
}

// Five passes over the same range, one attribute each; a cell that already matches in some
// attributes changes only in the others, and the sheet repaints once at the end.
void CKXGridSheet::SetFont(std::int32_t col1, std::int32_t row1, std::int32_t col2, std::int32_t row2,
                           QByteArrayView name, bool bold, bool italic, bool underline, std::int16_t size) {
    const KXRANGE r{col1, row1, col2, row2};
    if (!IsRangeInside(r))
        return;
    ApplyField(r, &CKXGeneralStyle::FontName, name.toByteArray());
    ApplyField(r, &CKXGeneralStyle::Bold, bold);
    ApplyField(r, &CKXGeneralStyle::Italic, italic);
    ApplyField(r, &CKXGeneralStyle::Underline, underline);
    ApplyField(r, &CKXGeneralStyle::FontSize, size);
    Invalidate();
}

// ---- Number formats: the kind and its own options; the other kinds' options stay.

void CKXGridSheet::SetNumberFmtText(std::int32_t col1, std::int32_t row1, std::int32_t col2,
                                    std::int32_t row2) {
    SetDataShow(
        {col1, row1, col2, row2},
        [](const CKXDataShowStyle& s) { return s.ShowFormat == CKXDataShowStyle::kText; },
        [](CKXDataShowStyle& s) { s.ShowFormat = CKXDataShowStyle::kText; });
}

void CKXGridSheet::SetNumberFmtNumber(std::int32_t col1, std::int32_t row1, std::int32_t col2,
                                      std::int32_t row2, bool hideZero, std::int16_t decimalWidth,
                                      bool thousandSplit, std::int16_t negativeFmt, std::int16_t curSymbol) {
    // Values are stored as given; a negative decimal width, for example, is only interpreted when
    // the text is shown.
    const CKXDataShowStyle::NumberPart number{hideZero, decimalWidth, thousandSplit, negativeFmt, curSymbol};
    SetDataShow(
        {col1, row1, col2, row2},
        [&](const CKXDataShowStyle& s) {
            // A cell counts as done only when both the kind and all five options match; a kNumber
            // cell with other options is rewritten.
            return s.ShowFormat == CKXDataShowStyle::kNumber && s.Number == number;
        },
        [&](CKXDataShowStyle& s) {
            s.ShowFormat = CKXDataShowStyle::kNumber;
            s.Number = number;
        });
}

void CKXGridSheet::SetNumberFmtPercent(std::int32_t col1, std::int32_t row1, std::int32_t col2,
                                       std::int32_t row2, bool hideZero, std::int16_t decimalWidth) {
    const CKXDataShowStyle::PercentPart percent{hideZero, decimalWidth};
    SetDataShow(
        {col1, row1, col2, row2},
        [&](const CKXDataShowStyle& s) {
            return s.ShowFormat == CKXDataShowStyle::kPercent && s.Percent == percent;
        },
        [&](CKXDataShowStyle& s) {
            s.ShowFormat = CKXDataShowStyle::kPercent;
            s.Percent = percent;
        });
}

void CKXGridSheet::SetNumberFmtDateTime(std::int32_t col1, std::int32_t row1, std::int32_t col2,
                                        std::int32_t row2, std::int16_t format) {
    SetDataShow(
        {col1, row1, col2, row2},
        [&](const CKXDataShowStyle& s) {
            // Only the layout number is compared and stored; the number options and percent
            // options of the cell stay.
            return s.ShowFormat == CKXDataShowStyle::kDateTime && s.DataTimeFormat == format;
        },
        [&](CKXDataShowStyle& s) {
            s.ShowFormat = CKXDataShowStyle::kDateTime;
            s.DataTimeFormat = format;
        });
}

// ---- Borders. Each setter checks its whole range first (also the edges it does not use),
// then sets strips of cells, then repaints once.

void CKXGridSheet::SetBorderLeft(std::int32_t col1, std::int32_t row1, std::int32_t col2, std::int32_t row2,
                                 std::int16_t value) {
    // Example: for columns 3 to 5, LeftBorder is set on column 3 and RightBorder on column 2 over
    // the same rows, so the shared edge reads the same from both cells; column 0 has no neighbour.
    if (!IsRangeInside({col1, row1, col2, row2}))
        return;
    ApplyField({col1, row1, col1, row2}, &CKXGeneralStyle::LeftBorder, value);
    if (col1 > 0)
        ApplyField({col1 - 1, row1, col1 - 1, row2}, &CKXGeneralStyle::RightBorder, value);
    Invalidate();
}

void CKXGridSheet::SetBorderTop(std::int32_t col1, std::int32_t row1, std::int32_t col2, std::int32_t row2,
                                std::int16_t value) {
    if (!IsRangeInside({col1, row1, col2, row2}))
        return;
    // Only the range's first row is set here, plus the bottom edges of the row above it.
    ApplyField({col1, row1, col2, row1}, &CKXGeneralStyle::TopBorder, value);
    if (row1 > 0)
        ApplyField({col1, row1 - 1, col2, row1 - 1}, &CKXGeneralStyle::BottomBorder, value);
    Invalidate();
}

void CKXGridSheet::SetBorderRight(std::int32_t col1, std::int32_t row1, std::int32_t col2, std::int32_t row2,
                                  std::int16_t value) {
    if (!IsRangeInside({col1, row1, col2, row2}))
        return;
    // Mirror of the left edge: the last column's RightBorder and, when a column follows, that
    // column's LeftBorder.
    ApplyField({col2, row1, col2, row2}, &CKXGeneralStyle::RightBorder, value);
    if (col2 < colCount_ - 1)
        ApplyField({col2 + 1, row1, col2 + 1, row2}, &CKXGeneralStyle::LeftBorder, value);
    Invalidate();
}

void CKXGridSheet::SetBorderBottom(std::int32_t col1, std::int32_t row1, std::int32_t col2, std::int32_t row2,
                                   std::int16_t value) {
    if (!IsRangeInside({col1, row1, col2, row2}))
        return;
    // Mirror of the top edge, for the last row and the row below it.
    ApplyField({col1, row2, col2, row2}, &CKXGeneralStyle::BottomBorder, value);
    if (row2 < rowCount_ - 1)
        ApplyField({col1, row2 + 1, col2, row2 + 1}, &CKXGeneralStyle::TopBorder, value);
    Invalidate();
}

void CKXGridSheet::SetBorderAll(std::int32_t col1, std::int32_t row1, std::int32_t col2, std::int32_t row2,
                                std::int16_t value) {
    if (!IsRangeInside({col1, row1, col2, row2}))
        return;
    // Every edge of every cell, and the facing edges of the cells around the range.
    ApplyField({col1, row1, std::min(col2 + 1, colCount_ - 1), row2}, &CKXGeneralStyle::LeftBorder, value);
    // Example: for columns 2 to 4 of 10, LeftBorder goes on 2 to 5 and RightBorder on 1 to 4,
    // covering every inner edge and both outer ones from both sides; at the sheet's first or last
    // column the clamps keep the strip inside.
    ApplyField({std::max(col1 - 1, 0), row1, col2, row2}, &CKXGeneralStyle::RightBorder, value);
    // Rows likewise: TopBorder runs down to the row below the range, and BottomBorder starts from
    // the row above.
    ApplyField({col1, row1, col2, std::min(row2 + 1, rowCount_ - 1)}, &CKXGeneralStyle::TopBorder, value);
    ApplyField({col1, std::max(row1 - 1, 0), col2, row2}, &CKXGeneralStyle::BottomBorder, value);
    Invalidate();
}

// Only the edges between columns: for columns 2 to 4, RightBorder goes on 2 and 3 and LeftBorder
// on 3 and 4; a single column changes nothing, and the outer edges stay.
void CKXGridSheet::InsideColBorders(const KXRANGE& r, std::int16_t value) {
    if (r.Col1 < r.Col2) {
        ApplyField({r.Col1, r.Row1, r.Col2 - 1, r.Row2}, &CKXGeneralStyle::RightBorder, value);
        ApplyField({r.Col1 + 1, r.Row1, r.Col2, r.Row2}, &CKXGeneralStyle::LeftBorder, value);
    }
}

// Rows likewise, with BottomBorder above each inner edge and TopBorder below it; a one-row range
// changes nothing.
void CKXGridSheet::InsideRowBorders(const KXRANGE& r, std::int16_t value) {
    if (r.Row1 < r.Row2) {
        ApplyField({r.Col1, r.Row1, r.Col2, r.Row2 - 1}, &CKXGeneralStyle::BottomBorder, value);
        ApplyField({r.Col1, r.Row1 + 1, r.Col2, r.Row2}, &CKXGeneralStyle::TopBorder, value);
    }
}

// Both inner grids are set with one repaint; the outline is not touched.
void CKXGridSheet::SetBorderInsideAll(std::int32_t col1, std::int32_t row1, std::int32_t col2,
                                      std::int32_t row2, std::int16_t value) {
    const KXRANGE r{col1, row1, col2, row2};
    if (!IsRangeInside(r))
        return;
    InsideColBorders(r, value);
    InsideRowBorders(r, value);
    Invalidate();
}

void CKXGridSheet::SetBorderInsideVert(std::int32_t col1, std::int32_t row1, std::int32_t col2,
                                       std::int32_t row2, std::int16_t value) {
    const KXRANGE r{col1, row1, col2, row2};
    if (!IsRangeInside(r))
        return;
    InsideColBorders(r, value);
    Invalidate();
}

void CKXGridSheet::SetBorderInsideHorz(std::int32_t col1, std::int32_t row1, std::int32_t col2,
                                       std::int32_t row2, std::int16_t value) {
    const KXRANGE r{col1, row1, col2, row2};
    if (!IsRangeInside(r))
        return;
    InsideRowBorders(r, value);
    Invalidate();
}
