// The sheet: construction, cell access, merges, inserting and deleting rows and columns.
#include "CKXGridSheet.h"

#include "CKXGridSheetAxis.h"
#include "KXGridMessage.h"
#include "KXInvalidArg.h"

#include "kx/KxDialogService.h"
#include "kx/QtBytes.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace {

std::string Coordinates(std::int32_t a, std::int32_t b) {
    return "(" + std::to_string(a) + ", " + std::to_string(b) + ")";
}

void CheckSize(std::int32_t cols, std::int32_t rows) {
    if (cols < 0 || rows < 0 || cols > CKXGridSheet::kMaxCols || rows > CKXGridSheet::kMaxRows)
        throw KXInvalidArg("a sheet cannot have " + std::to_string(cols) + " columns and " +
                           std::to_string(rows) + " rows (at most 256 x 65536)");
}

std::vector<CKXGridCol> EmptyColumns(std::int32_t cols, std::int32_t rows) {
    std::vector<CKXGridCol> result(static_cast<std::size_t>(cols));
    for (CKXGridCol& col : result)
        col.Cells.resize(static_cast<std::size_t>(rows));
    return result;
}

} // namespace

CKXGridSheet::CKXGridSheet() {
    defaultStyle_.Init();
    defaultNumberShowStyle_.Init();
}

// Every column gets the same width and every row the same height and flag. CheckSize runs before
// anything is allocated, so a bad size throws before any cell exists.
CKXGridSheet::CKXGridSheet(QByteArray name, std::int32_t cols, std::int32_t rows, std::int32_t colWidth,
                           std::int32_t rowHeight, std::int32_t rowFlag)
    : SheetName(std::move(name)) {
    CheckSize(cols, rows);
    cols_ = EmptyColumns(cols, rows);
    colWidthList_.assign(static_cast<std::size_t>(cols), colWidth);
    rowHeightList_.assign(static_cast<std::size_t>(rows), rowHeight);
    rowFlagList_.assign(static_cast<std::size_t>(rows), rowFlag);
    colCount_ = cols;
    rowCount_ = rows;
    defaultStyle_.Init();
    defaultNumberShowStyle_.Init();
    SetDefaultPrtPara();
}

CKXGridSheet::~CKXGridSheet() = default;

// Describes one direction of the sheet so the same code serves rows and columns: its size list,
// line count, fixed count, first scrolled line, header extent, and member pointers for the range
// sides and the focus coordinate along that direction. Example with 10 lines and 2 fixed: a scroll
// of 5 gives first 7, a scroll of 20 gives min(22, 10) = 10, and a negative scroll counts as 0,
// giving 2.
KXGridAxis CKXGridSheet::AxisOf(bool cols) const {
    const std::int32_t count = cols ? colCount_ : rowCount_;
    const std::int32_t fixed = std::clamp(cols ? fixedColCount_ : fixedRowCount_, 0, count);
    // ScrollCol and ScrollRow are public: the geometry never trusts them to lie in the sheet.
    const std::int64_t scroll = std::max<std::int64_t>(0, cols ? ScrollCol : ScrollRow);
    // The sum is taken in 64 bits so a huge scroll value cannot overflow before the clamp to
    // count.
    const auto first = static_cast<std::int32_t>(std::min<std::int64_t>(fixed + scroll, count));
    if (cols)
        return {
            &colWidthList_, count,          fixed,          first,          ShowHeaders ? RowHeaderWidth : 0,
            &KXRANGE::Col1, &KXRANGE::Col2, &KXRANGE::Row1, &KXRANGE::Row2, &KXCELLPOS::Col};
    return {
        &rowHeightList_, count,          fixed,          first,          ShowHeaders ? ColHeaderHeight : 0,
        &KXRANGE::Row1,  &KXRANGE::Row2, &KXRANGE::Col1, &KXRANGE::Col2, &KXCELLPOS::Row};
}

// ---- Checks and view calls

bool CKXGridSheet::IsRangeInside(const KXRANGE& r) const {
    // Corners must already be ordered, so a range with Col1 > Col2 is rejected, not swapped. On a
    // sheet with no columns or rows every range fails.
    return r.Col1 >= 0 && r.Row1 >= 0 && r.Col1 <= r.Col2 && r.Row1 <= r.Row2 && r.Col2 < colCount_ &&
           r.Row2 < rowCount_;
}

// Throws KXInvalidArg; for example, cell (5, 2) on a 5 x 10 sheet gives "cell (5, 2) outside the
// sheet of 5 x 10".
void CKXGridSheet::CheckCell(std::int32_t col, std::int32_t row) const {
    if (col < 0 || col >= colCount_ || row < 0 || row >= rowCount_)
        throw KXInvalidArg("cell " + Coordinates(col, row) + " outside the sheet of " +
                           std::to_string(colCount_) + " x " + std::to_string(rowCount_));
}

void CKXGridSheet::CheckCol(std::int32_t col) const {
    if (col < 0 || col >= colCount_)
        throw KXInvalidArg("column " + std::to_string(col) + " outside the sheet of " +
                           std::to_string(colCount_) + " columns");
}

void CKXGridSheet::CheckRow(std::int32_t row) const {
    if (row < 0 || row >= rowCount_)
        throw KXInvalidArg("row " + std::to_string(row) + " outside the sheet of " +
                           std::to_string(rowCount_) + " rows");
}

// Does nothing without an owner window; the sheet's data still changes. Used where only content
// changes; RelayoutAndInvalidate is used where sizes or counts change.
void CKXGridSheet::Invalidate() {
    if (ownerWnd_)
        ownerWnd_->InvalidateAll(false);
}

void CKXGridSheet::RelayoutAndInvalidate() {
    if (ownerWnd_) {
        ownerWnd_->Relayout();
        ownerWnd_->InvalidateAll(true);
    }
}

// Always the last call of an operation: the host's handler may call back into the sheet.
void CKXGridSheet::FireSelectionChange() {
    if (ownerWnd_)
        ownerWnd_->FireSelectionChange(selectRange_.Col1, selectRange_.Row1, selectRange_.Col2,
                                       selectRange_.Row2, focusCell_.Col, focusCell_.Row);
}

// ---- Cells, sizes and flags

void CKXGridSheet::SetFixedColRow(std::int32_t cols, std::int32_t rows) {
    // Out-of-range counts are ignored silently. A fixed count may equal the whole count: with 5
    // columns, 5 is accepted and 6 is not.
    if (cols < 0 || cols > colCount_ || rows < 0 || rows > rowCount_)
        return;
    fixedColCount_ = cols;
    fixedRowCount_ = rows;
    RelayoutAndInvalidate();
}

// The reference points into cols_ and stops being valid once columns or rows are inserted or
// deleted.
const KXGRIDCELL& CKXGridSheet::GetCell(std::int32_t col, std::int32_t row) const {
    CheckCell(col, row);
    return cols_[col].Cells[row];
}

const CKXGridCol& CKXGridSheet::GetCol(std::int32_t col) const {
    CheckCol(col);
    return cols_[col];
}

QByteArray CKXGridSheet::GetCellText(std::int32_t col, std::int32_t row) const {
    return kx::ToQByteArray(texts_.Get(GetCell(col, row).Text));
}

void CKXGridSheet::SetCellText(std::int32_t col, std::int32_t row, QByteArrayView text) {
    CheckCell(col, row);
    // The new text is added before the old one is removed, so if Add throws, the cell and the pool
    // are unchanged.
    const std::uint32_t handle = texts_.Add(kx::View(text)); // may throw: the old text stays
    std::uint32_t& cellText = CellAt(col, row).Text;
    texts_.Remove(cellText);
    cellText = handle;
    Invalidate();
}

// Style id 0 means the cell has no pooled style, and the sheet's default style is returned in its
// place.
const CKXGeneralStyle& CKXGridSheet::GetCellGeneralStyle(std::int32_t col, std::int32_t row) const {
    const std::uint32_t id = GetCell(col, row).GeneralShowStyle;
    return id ? styleList_.Get(id) : defaultStyle_;
}

// As with the general style, id 0 selects defaultNumberShowStyle_.
const CKXDataShowStyle& CKXGridSheet::GetCellDataShowStyle(std::int32_t col, std::int32_t row) const {
    const std::uint32_t id = GetCell(col, row).NumberShowStyle;
    return id ? numberShowStyleList_.Get(id) : defaultNumberShowStyle_;
}

std::int32_t CKXGridSheet::GetRowHeight(std::int32_t row) const {
    CheckRow(row);
    return rowHeightList_[row];
}

void CKXGridSheet::SetRowHeight(std::int32_t row, std::int32_t pixels) {
    CheckRow(row);
    rowHeightList_[row] = pixels;
    RelayoutAndInvalidate();
}

std::int32_t CKXGridSheet::GetColWidth(std::int32_t col) const {
    CheckCol(col);
    return colWidthList_[col];
}

void CKXGridSheet::SetColWidth(std::int32_t col, std::int32_t pixels) {
    CheckCol(col);
    colWidthList_[col] = pixels;
    RelayoutAndInvalidate();
}

std::int32_t CKXGridSheet::GetRowFlag(std::int32_t row) const {
    CheckRow(row);
    return rowFlagList_[row];
}

// Unlike the size setters, this neither relays out nor repaints.
void CKXGridSheet::SetRowFlag(std::int32_t row, std::int32_t flag) {
    CheckRow(row);
    rowFlagList_[row] = flag;
}

// Drops the cell's references into both style pools and its text, then resets it to a default
// cell, so no stale id remains. Zero style ids are skipped because they stand for the default
// style, which is not in a pool.
void CKXGridSheet::ReleaseCell(KXGRIDCELL& cell) {
    if (cell.GeneralShowStyle)
        styleList_.Release(cell.GeneralShowStyle);
    if (cell.NumberShowStyle)
        numberShowStyleList_.Release(cell.NumberShowStyle);
    texts_.Remove(cell.Text);
    cell = KXGRIDCELL{};
}

// ---- Merges

void CKXGridSheet::MergeCells(std::int32_t col1, std::int32_t row1, std::int32_t col2, std::int32_t row2) {
    // A range that is not ordered or not inside the sheet is ignored without a message.
    const KXRANGE range{col1, row1, col2, row2};
    if (!IsRangeInside(range))
        return;
    // Spans are differences, so the widest accepted merge has col2 - col1 equal to kMaxMergeSpan -
    // 1, which is kMaxMergeSpan cells. Anything wider shows a warning dialog and changes nothing.
    if (col2 - col1 >= kMaxMergeSpan || row2 - row1 >= kMaxMergeSpan) {
        kx::Dialogs().Message(nullptr, QMessageBox::Warning, KXGridMessageCaption(),
                              QString::fromUtf8("组合单元格的行数和列数不能超过100!"), QMessageBox::Ok,
                              QMessageBox::Ok);
        return;
    }
    // Every merge the new one meets goes, so that no cell ever belongs to two merges.
    std::erase_if(mergeCellList_, [&](const KXRANGE& m) { return m.Intersects(range); });
    // The new merge becomes the selection, and the focus moves to its top-left cell.
    mergeCellList_.push_back(range);
    focusCell_ = {col1, row1};
    selectRange_ = range;
    Invalidate();
}

void CKXGridSheet::UnMergeCells(std::int32_t col1, std::int32_t row1, std::int32_t col2, std::int32_t row2) {
    const KXRANGE range{col1, row1, col2, row2};
    // Only a merge with exactly these four corners is removed; a range that merely overlaps a
    // merge removes nothing, yet the view is still invalidated.
    const auto it = std::find(mergeCellList_.begin(), mergeCellList_.end(), range);
    if (it != mergeCellList_.end())
        mergeCellList_.erase(it);
    Invalidate();
}

// Returns the first merge in list order that contains the cell, or a one-cell range of the cell
// itself.
KXRANGE CKXGridSheet::MergeOf(std::int32_t col, std::int32_t row) const {
    for (const KXRANGE& m : mergeCellList_)
        if (m.Contains(col, row))
            return m;
    return {col, row, col, row};
}

// Returns true only for a covered cell that is not a merge's top-left. For merge (2,3)-(4,5), cell
// (3,4) yields owner (2,3) and true, while (2,3) itself and any unmerged cell yield false, since
// the one-cell range of an unmerged cell has that cell as its top-left.
bool CKXGridSheet::FindMergeOwner(std::int32_t col, std::int32_t row, KXCELLPOS& owner) const {
    const KXRANGE m = MergeOf(col, row);
    if (col == m.Col1 && row == m.Row1)
        return false;
    owner = {m.Col1, m.Row1};
    return true;
}

// Matches only a merge's top-left cell. For merge (2,3)-(4,5) that gives cols 3 and rows 3. On
// false, cols and rows are left untouched.
bool CKXGridSheet::GetMergeSpan(std::int32_t col, std::int32_t row, std::int32_t& cols,
                                std::int32_t& rows) const {
    for (const KXRANGE& m : mergeCellList_) {
        if (m.Col1 == col && m.Row1 == row) {
            cols = m.Col2 - m.Col1 + 1;
            rows = m.Row2 - m.Row1 + 1;
            return true;
        }
    }
    return false;
}

// Example: range (0,0)-(1,1) meets merge (1,1)-(3,1) and grows to (0,0)-(3,1). That range now
// meets merge (3,1)-(3,4) and grows to (0,0)-(3,4).
void CKXGridSheet::ExpandRangeToMerges(KXRANGE& range) const {
    // Each growth starts the walk again; the range only grows, so this ends.
    for (bool grown = true; grown;) {
        grown = false;
        for (const KXRANGE& m : mergeCellList_) {
            if (m.Intersects(range) && !range.Contains(m)) {
                range = {std::min(range.Col1, m.Col1), std::min(range.Row1, m.Row1),
                         std::max(range.Col2, m.Col2), std::max(range.Row2, m.Row2)};
                grown = true;
                // The walk restarts because a merge checked earlier may meet the larger range.
                break;
            }
        }
    }
}

// ---- Inserting and deleting

bool CKXGridSheet::ShiftForInsert(bool cols, std::int32_t pos, std::int32_t count) {
    const KXGridAxis a = AxisOf(cols);
    for (KXRANGE& m : mergeCellList_) {
        // A merge that straddles the insertion point stretches, and one at or after it moves.
        // Along columns, merge 2..5 with 3 inserted at 4 becomes 2..8. Inserting at 2 gives 5..8.
        // Inserting at 6 leaves it unchanged.
        if (m.*a.lo < pos && pos <= m.*a.hi) {
            m.*a.hi += count;
        } else if (m.*a.lo >= pos) {
            m.*a.lo += count;
            m.*a.hi += count;
        }
    }
    KXRANGE& sel = selectRange_;
    std::int32_t& focus = focusCell_.*a.pos;
    // The selection follows the same rule as merges. The return value tells the caller whether the
    // selection moved or grew, and so whether to fire a selection change.
    if (sel.*a.lo < pos && pos <= sel.*a.hi) {
        sel.*a.hi += count;
        if (focus >= pos)
            focus += count;
        return true;
    }
    if (sel.*a.lo >= pos) {
        sel.*a.lo += count;
        sel.*a.hi += count;
        focus += count;
        return true;
    }
    return false;
}

void CKXGridSheet::InsertCols(std::int32_t pos, std::int32_t count) {
    // Negative arguments or a total above kMaxInsertCols are ignored; the sum is 64-bit so it
    // cannot overflow. A pos past the end is clamped, making the call an append.
    if (pos < 0 || count < 0 || std::int64_t(colCount_) + count > kMaxInsertCols)
        return;
    pos = std::min(pos, colCount_);
    // Allocate first: running out of memory leaves the sheet as it was.
    std::vector<CKXGridCol> fresh = EmptyColumns(count, rowCount_);
    // With capacity reserved in both vectors, the two inserts below need no allocation, so they
    // cannot fail after only one of them has grown.
    cols_.reserve(cols_.size() + static_cast<std::size_t>(count));
    colWidthList_.reserve(colWidthList_.size() + static_cast<std::size_t>(count));
    cols_.insert(cols_.begin() + pos, std::make_move_iterator(fresh.begin()),
                 std::make_move_iterator(fresh.end()));
    colWidthList_.insert(colWidthList_.begin() + pos, static_cast<std::size_t>(count), DefaultColWidth);
    colCount_ += count;
    // Shifting runs after colCount_ is updated, since AxisOf reads the new count.
    const bool fire = ShiftForInsert(true, pos, count);
    RelayoutAndInvalidate();
    if (fire)
        FireSelectionChange();
}

void CKXGridSheet::InsertRows(std::int32_t pos, std::int32_t count) {
    if (pos < 0 || count < 0 || std::int64_t(rowCount_) + count > kMaxInsertRows)
        return;
    pos = std::min(pos, rowCount_);
    // Every column and both row lists are reserved before any insert, so running out of memory
    // happens before any column has grown.
    const auto grown = static_cast<std::size_t>(rowCount_ + count);
    for (CKXGridCol& col : cols_)
        col.Cells.reserve(grown);
    rowHeightList_.reserve(grown);
    rowFlagList_.reserve(grown);
    for (CKXGridCol& col : cols_)
        col.Cells.insert(col.Cells.begin() + pos, static_cast<std::size_t>(count), KXGRIDCELL{});
    rowHeightList_.insert(rowHeightList_.begin() + pos, static_cast<std::size_t>(count), DefaultRowHeight);
    rowFlagList_.insert(rowFlagList_.begin() + pos, static_cast<std::size_t>(count), DefaultRowFlag);
    rowCount_ += count;
    const bool fire = ShiftForInsert(false, pos, count);
    RelayoutAndInvalidate();
    if (fire)
        FireSelectionChange();
}

bool CKXGridSheet::ShiftForDelete(bool cols, std::int32_t pos, std::int32_t count) {
    const KXGridAxis a = AxisOf(cols); // the counts are already the new ones
    // This is the last deleted index: deleting 3 at 4 makes it 6.
    const std::int32_t last = pos + count - 1;

    // Merges, by their extent along this axis.
    std::erase_if(mergeCellList_, [&](KXRANGE& m) {
        std::int32_t& lo = m.*a.lo;
        std::int32_t& hi = m.*a.hi;
        if (hi < pos)
            return false;
        if (lo > last) {
            lo -= count;
            hi -= count;
            return false;
        }
        if (lo < pos && hi > last) {
            hi -= count;
            return false;
        }
        if (lo < pos) {
            hi = pos - 1;
            return false;
        }
        return true; // starts inside the deleted lines
    });
    // Deleting columns drops merges that became one cell; deleting rows keeps them.
    if (cols)
        std::erase_if(mergeCellList_, [](const KXRANGE& m) { return m.Col1 == m.Col2 && m.Row1 == m.Row2; });

    // A line's new index; a deleted one becomes the first line after the gap (or the last).
    const auto mapped = [&](std::int32_t i) {
        return i < pos ? i : i > last ? i - count : std::min(pos, a.count - 1);
    };
    // Moves a focus that lands on a covered cell of a merge to that merge's top-left cell.
    const auto snap = [this] {
        KXCELLPOS owner;
        if (FindMergeOwner(focusCell_.Col, focusCell_.Row, owner))
            focusCell_ = owner;
    };
    KXRANGE& sel = selectRange_;
    std::int32_t& focus = focusCell_.*a.pos;
    std::int32_t& lo = sel.*a.lo;
    std::int32_t& hi = sel.*a.hi;
    // The selection ends before the gap. The return value is false only when the focus keeps its
    // index, so no selection change is fired in that case.
    if (hi < pos) {
        // The selection stays; a focus outside it follows its line (or stays in the sheet).
        const std::int32_t moved = mapped(focus);
        if (moved == focus)
            return false;
        focus = moved;
    } else if (lo > last) {
        // The selection lies after the gap. It moves back by count, then grows to cover any merge
        // it now meets, because merges straddling the gap have shrunk.
        lo -= count;
        hi -= count;
        ExpandRangeToMerges(sel);
        focus = mapped(focus);
    } else if (lo < pos) {
        // The selection starts before the gap. With 4..6 deleted, 2..9 becomes 2..6 and 2..5
        // becomes 2..3. The focus is kept within the new end and then snapped to a merge owner.
        hi = hi > last ? hi - count : pos - 1;
        focus = std::min(focus, hi);
        snap();
    } else if (hi <= last) {
        // The whole selection went: the focus cell, grown to its merge, is the selection.
        focus = std::min(focus, a.count - 1);
        // The new selection is a single cell, then grown to its merge; the focus moves to its
        // top-left.
        sel = {focusCell_.Col, focusCell_.Row, focusCell_.Col, focusCell_.Row};
        ExpandRangeToMerges(sel);
        focusCell_ = {sel.Col1, sel.Row1};
    } else {
        // Starts among the deleted lines and ends after them: what survives of it.
        lo = pos;
        hi -= count;
        focus = std::min(focus, hi);
        snap();
    }
    return true;
}

void CKXGridSheet::DeleteCols(std::int32_t pos, std::int32_t count) {
    // Calls that are out of range, delete nothing, or would remove every column are ignored, so at
    // least one column always remains. A block that runs past the end throws instead: with 10
    // columns, pos 8 and count 5 throws, while pos 0 and count 10 is ignored.
    if (pos < 0 || pos >= colCount_ || count < 1 || count > colCount_ - 1)
        return;
    if (std::int64_t(pos) + count > colCount_)
        throw KXInvalidArg("deleting columns " + std::to_string(pos) + ".." +
                           std::to_string(pos + count - 1) + " of " + std::to_string(colCount_));
    // Cells are released before being erased so their pool references and texts are dropped.
    for (std::int32_t c = pos; c < pos + count; ++c)
        for (KXGRIDCELL& cell : cols_[c].Cells)
            ReleaseCell(cell);
    cols_.erase(cols_.begin() + pos, cols_.begin() + pos + count);
    colWidthList_.erase(colWidthList_.begin() + pos, colWidthList_.begin() + pos + count);
    colCount_ -= count;
    // Fixed columns cannot outnumber the columns that remain.
    fixedColCount_ = std::min(fixedColCount_, colCount_);
    const bool fire = ShiftForDelete(true, pos, count);
    RelayoutAndInvalidate();
    if (fire)
        FireSelectionChange();
}

void CKXGridSheet::DeleteRows(std::int32_t pos, std::int32_t count) {
    // Same rules as DeleteCols: at least one row remains, and a block running past the end throws.
    if (pos < 0 || pos >= rowCount_ || count < 1 || count > rowCount_ - 1)
        return;
    if (std::int64_t(pos) + count > rowCount_)
        throw KXInvalidArg("deleting rows " + std::to_string(pos) + ".." + std::to_string(pos + count - 1) +
                           " of " + std::to_string(rowCount_));
    for (CKXGridCol& col : cols_) {
        for (std::int32_t r = pos; r < pos + count; ++r)
            ReleaseCell(col.Cells[r]);
        col.Cells.erase(col.Cells.begin() + pos, col.Cells.begin() + pos + count);
    }
    rowHeightList_.erase(rowHeightList_.begin() + pos, rowHeightList_.begin() + pos + count);
    rowFlagList_.erase(rowFlagList_.begin() + pos, rowFlagList_.begin() + pos + count);
    rowCount_ -= count;
    fixedRowCount_ = std::min(fixedRowCount_, rowCount_);
    const bool fire = ShiftForDelete(false, pos, count);
    RelayoutAndInvalidate();
    if (fire)
        FireSelectionChange();
}

// ---- For the readers

void CKXGridSheet::CreateCells(std::int32_t cols, std::int32_t rows) {
    // All new storage is built before any old cell is released, and the following moves do not
    // allocate, so a throw from CheckSize or an allocation leaves the old sheet intact. Zero sizes
    // are allowed. Merges, selection and focus are reset, and nothing is relaid out or repainted.
    CheckSize(cols, rows);
    std::vector<CKXGridCol> fresh = EmptyColumns(cols, rows);
    std::vector<std::int32_t> widths(static_cast<std::size_t>(cols), DefaultColWidth);
    std::vector<std::int32_t> heights(static_cast<std::size_t>(rows), DefaultRowHeight);
    std::vector<std::int32_t> flags(static_cast<std::size_t>(rows), DefaultRowFlag);
    for (CKXGridCol& col : cols_)
        for (KXGRIDCELL& cell : col.Cells)
            ReleaseCell(cell);
    cols_ = std::move(fresh);
    colWidthList_ = std::move(widths);
    rowHeightList_ = std::move(heights);
    rowFlagList_ = std::move(flags);
    colCount_ = cols;
    rowCount_ = rows;
    fixedColCount_ = std::min(fixedColCount_, cols);
    fixedRowCount_ = std::min(fixedRowCount_, rows);
    mergeCellList_.clear();
    selectRange_ = {};
    focusCell_ = {};
}

std::uint32_t CKXGridSheet::AppendLoadedGeneralStyle(const CKXGeneralStyle& style) {
    // The returned id is the kind of value SetCellStyleIds takes as generalId.
    return styleList_.AppendLoaded(style);
}

std::uint32_t CKXGridSheet::AppendLoadedDataShowStyle(const CKXDataShowStyle& style) {
    return numberShowStyleList_.AppendLoaded(style);
}

void CKXGridSheet::SetCellStyleIds(std::int32_t col, std::int32_t row, std::uint32_t generalId,
                                   std::uint32_t formatId) {
    // Both ids are checked before anything changes, so an unknown id throws with the cell
    // untouched. Zero means the default style.
    CheckCell(col, row);
    if ((generalId && !styleList_.IsEntry(generalId)) ||
        (formatId && !numberShowStyleList_.IsEntry(formatId)))
        throw KXInvalidArg("no pool entry for a cell style id");
    KXGRIDCELL& cell = CellAt(col, row);
    // AddRef comes before Release, so when the new id equals the old one its count never passes
    // through zero in between.
    if (generalId)
        styleList_.AddRef(generalId);
    if (cell.GeneralShowStyle)
        styleList_.Release(cell.GeneralShowStyle);
    cell.GeneralShowStyle = generalId;
    if (formatId)
        numberShowStyleList_.AddRef(formatId);
    if (cell.NumberShowStyle)
        numberShowStyleList_.Release(cell.NumberShowStyle);
    cell.NumberShowStyle = formatId;
}

void CKXGridSheet::SetCellPicBytes(std::int32_t col, std::int32_t row, std::uint8_t picIndex,
                                   std::uint8_t flags) {
    // The bytes are stored as given, and no repaint is requested.
    CheckCell(col, row);
    KXGRIDCELL& cell = CellAt(col, row);
    cell.PicIndex = picIndex;
    cell.Flags = flags;
}

bool CKXGridSheet::AddLoadedMerge(const KXRANGE& range) {
    // Only the bounds are checked here. Unlike MergeCells, there is no span limit and overlapping
    // merges are not removed, so MergeOf returns the first match in list order.
    if (!IsRangeInside(range))
        return false;
    mergeCellList_.push_back(range);
    return true;
}

void CKXGridSheet::LoadSelection(const KXRANGE& range, const KXCELLPOS& focus) {
    // On a sheet with no columns or rows, the selection and focus are left as they were.
    if (colCount_ == 0 || rowCount_ == 0)
        return;
    selectRange_ = ClampedRange(range);
    // The focus goes through the same ClampedRange as a one-cell range, and its top-left corner is
    // taken.
    const KXRANGE f = ClampedRange({focus.Col, focus.Row, focus.Col, focus.Row});
    focusCell_ = {f.Col1, f.Row1};
}
