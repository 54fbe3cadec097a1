// The sheet: selection, focus and keyboard selection.
#include "CKXGridSheet.h"

#include "CKXGridSheetAxis.h"

#include <algorithm>
#include <vector>

KXRANGE CKXGridSheet::ClampedRange(const KXRANGE& r) const {
    const auto col = [this](std::int32_t c) { return std::clamp(c, 0, colCount_ - 1); };
    const auto row = [this](std::int32_t v) { return std::clamp(v, 0, rowCount_ - 1); };
    return {std::min(col(r.Col1), col(r.Col2)), std::min(row(r.Row1), row(r.Row2)),
            std::max(col(r.Col1), col(r.Col2)), std::max(row(r.Row1), row(r.Row2))};
}

void CKXGridSheet::SetSelection(std::int32_t col1, std::int32_t row1, std::int32_t col2, std::int32_t row2,
                                std::int32_t focusCol, std::int32_t focusRow) {
    if (colCount_ == 0 || rowCount_ == 0)
        return;
    const KXRANGE range = ClampedRange({col1, row1, col2, row2});
    // A focus outside the sheet, (-1, -1) among them, keeps the current one.
    const bool setFocus = focusCol >= 0 && focusCol < colCount_ && focusRow >= 0 && focusRow < rowCount_;
    const KXCELLPOS focus = setFocus ? KXCELLPOS{focusCol, focusRow} : focusCell_;
    if (range == selectRange_ && focus == focusCell_)
        return;
    const KXRANGE before = selectRange_;
    selectRange_ = range;
    focusCell_ = focus;
    InvalidateSelectionChange(before, focusCol == -1 && focusRow == -1);
    FireSelectionChange();
}

// A mouse drag (focus -1, -1) that keeps one corner repaints only the strips between the old
// and the new edges; anything else the old and the new range. Each rectangle is widened by 2
// pixels for the selection frame; the view paints at once.
void CKXGridSheet::InvalidateSelectionChange(const KXRANGE& before, bool drag) {
    if (!ownerWnd_)
        return;
    const KXRANGE& now = selectRange_;
    std::vector<KXRANGE> areas;
    const bool cornerStayed = (before.Col1 == now.Col1 || before.Col2 == now.Col2) &&
                              (before.Row1 == now.Row1 || before.Row2 == now.Row2);
    if (drag && cornerStayed) {
        const KXRANGE both{std::min(before.Col1, now.Col1), std::min(before.Row1, now.Row1),
                           std::max(before.Col2, now.Col2), std::max(before.Row2, now.Row2)};
        for (const bool cols : {true, false}) {
            const KXGridAxis a = AxisOf(cols);
            for (std::int32_t KXRANGE::*edge : {a.lo, a.hi}) {
                if (before.*edge == now.*edge)
                    continue;
                KXRANGE strip = both;
                strip.*a.lo = std::min(before.*edge, now.*edge);
                strip.*a.hi = std::max(before.*edge, now.*edge);
                areas.push_back(strip);
            }
        }
    } else {
        areas = {before, now};
    }
    for (const KXRANGE& area : areas)
        ownerWnd_->InvalidateRect(GetRangeClientRect(area).inflated(2, 2));
    ownerWnd_->UpdateNow();
}

// ---- Keyboard selection

namespace {

// Moves one edge of the grown range from `from` to `to` (both included) in steps of `step` and
// takes the first position at which the range already holds whole merges; false, leaving the
// range, when none.
bool TakeFirstWholeEdge(const CKXGridSheet& sheet, KXRANGE& range, const KXRANGE& grown,
                        std::int32_t KXRANGE::*edge, std::int32_t from, std::int32_t to, std::int32_t step) {
    for (std::int32_t e = from; step > 0 ? e <= to : e >= to; e += step) {
        KXRANGE candidate = grown;
        candidate.*edge = e;
        KXRANGE expanded = candidate;
        sheet.ExpandRangeToMerges(expanded);
        if (expanded == candidate) {
            range = candidate;
            return true;
        }
    }
    return false;
}

} // namespace

void CKXGridSheet::ExtendLow(KXRANGE& range, bool cols) const {
    if (!IsRangeInside(range))
        return;
    const KXGridAxis a = AxisOf(cols);
    for (std::int32_t k = range.*a.lo - 1; k >= 0; --k) {
        if (a.Size(k) != 0) {
            range.*a.lo = k;
            ExpandRangeToMerges(range);
            return;
        }
    }
}

void CKXGridSheet::ExtendHigh(KXRANGE& range, bool cols) const {
    if (!IsRangeInside(range))
        return;
    const KXGridAxis a = AxisOf(cols);
    for (std::int32_t k = range.*a.hi + 1; k < a.count; ++k) {
        if (a.Size(k) != 0) {
            range.*a.hi = k;
            ExpandRangeToMerges(range);
            return;
        }
    }
}

// The left (top) edge moves towards the focus: past hidden lines first, then to the first edge
// whose range holds whole merges as it is.
bool CKXGridSheet::ShrinkLow(KXRANGE& range, bool cols) const {
    if (!IsRangeInside(range))
        return false;
    const KXGridAxis a = AxisOf(cols);
    const std::int32_t focus = focusCell_.*a.pos;
    if (range.*a.lo == focus)
        return false;
    std::int32_t edge = range.*a.lo;
    while (edge < focus && edge < a.count - 1 && a.Size(edge) == 0)
        ++edge;
    KXRANGE grown = range;
    grown.*a.lo = edge;
    ExpandRangeToMerges(grown);
    return TakeFirstWholeEdge(*this, range, grown, a.lo, grown.*a.lo + 1, focus, 1);
}

// The right (bottom) edge moves towards the far side of the focus cell's merge.
bool CKXGridSheet::ShrinkHigh(KXRANGE& range, bool cols) const {
    if (!IsRangeInside(range))
        return false;
    const KXGridAxis a = AxisOf(cols);
    std::int32_t spanCols = 1, spanRows = 1;
    GetMergeSpan(focusCell_.Col, focusCell_.Row, spanCols, spanRows);
    const std::int32_t stop = focusCell_.*a.pos + (cols ? spanCols : spanRows) - 1;
    if (stop == range.*a.hi)
        return false;
    std::int32_t edge = range.*a.hi;
    while (edge > stop && edge > 0 && a.Size(edge) == 0)
        --edge;
    KXRANGE grown = range;
    grown.*a.hi = edge;
    ExpandRangeToMerges(grown);
    return TakeFirstWholeEdge(*this, range, grown, a.hi, grown.*a.hi - 1, stop, -1);
}

void CKXGridSheet::ExtendSelLeft(KXRANGE& range) const {
    ExtendLow(range, true);
}
void CKXGridSheet::ExtendSelUp(KXRANGE& range) const {
    ExtendLow(range, false);
}
void CKXGridSheet::ExtendSelRight(KXRANGE& range) const {
    ExtendHigh(range, true);
}
void CKXGridSheet::ExtendSelDown(KXRANGE& range) const {
    ExtendHigh(range, false);
}
bool CKXGridSheet::ShrinkSelLeft(KXRANGE& range) const {
    return ShrinkLow(range, true);
}
bool CKXGridSheet::ShrinkSelUp(KXRANGE& range) const {
    return ShrinkLow(range, false);
}
bool CKXGridSheet::ShrinkSelRight(KXRANGE& range) const {
    return ShrinkHigh(range, true);
}
bool CKXGridSheet::ShrinkSelDown(KXRANGE& range) const {
    return ShrinkHigh(range, false);
}
