// The sheet: pixel geometry in the view's client area. Left to right: the row-number strip,
// the fixed columns, then the scrolled columns from FixedColCount + ScrollCol; top to bottom
// likewise. Sizes may hold any value: sums run in 64 bits and results are clamped to 32.
#include "CKXGridSheet.h"

#include "CKXGridSheetAxis.h"
#include "KXInvalidArg.h"

#include "kx/Rounding.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace {

struct Span {
    std::int64_t lo = 0;
    std::int64_t hi = 0;
};

// The client area's far edge along an axis.
std::int64_t ClientEnd(const kx::LRect& client, bool cols) {
    return cols ? client.right : client.bottom;
}

// From the first line's edge, adding the shown lines up to the last, the scrolled-out ones
// adding nothing; stops once past the client's edge.
Span LinesSpan(const KXGridAxis& a, std::int32_t first, std::int32_t last, std::int64_t clientEnd) {
    Span s{a.Edge(first), a.Edge(first)};
    for (std::int32_t i = first; i <= last && i < a.count; ++i) {
        if (!a.Shown(i))
            continue;
        s.hi += a.Size(i);
        if (s.hi > clientEnd)
            break;
    }
    return s;
}

// A line is hit when its leading edge < v <= its trailing edge: the fixed lines first, then
// the scrolled ones shown.
std::int32_t HitLine(const KXGridAxis& a, std::int64_t v) {
    std::int64_t x = a.header;
    const auto search = [&](std::int32_t from, std::int32_t to) {
        for (std::int32_t i = from; i < to; ++i) {
            if (x < v && v <= x + a.Size(i))
                return i;
            x += a.Size(i);
        }
        return -1;
    };
    const std::int32_t fixed = search(0, a.fixed);
    return fixed >= 0 ? fixed : search(a.first, a.count);
}

// The first line of [from, to) whose trailing edge lies past lo, and the first from there on
// whose trailing edge reaches hi (else the last line); -1 where none.
std::pair<std::int32_t, std::int32_t> PaintLines(const KXGridAxis& a, std::int32_t from, std::int32_t to,
                                                 std::int64_t lo, std::int64_t hi) {
    std::int32_t first = -1;
    std::int64_t x = a.Edge(from);
    for (std::int32_t i = from; i < to; ++i) {
        x += a.Size(i);
        if (first < 0 && x > lo)
            first = i;
        if (first >= 0 && x >= hi)
            return {first, i};
    }
    return {first, first < 0 ? -1 : to - 1};
}

} // namespace

kx::LRect CKXGridSheet::GetRangeClientRect(const KXRANGE& range) const {
    if (!IsRangeInside(range))
        return {};
    const kx::LRect client = ownerWnd_ ? ownerWnd_->ClientRect() : kx::LRect{};
    const Span x = LinesSpan(AxisOf(true), range.Col1, range.Col2, client.right);
    const Span y = LinesSpan(AxisOf(false), range.Row1, range.Row2, client.bottom);
    return {kx::LRect::clamp32(x.lo), kx::LRect::clamp32(y.lo), kx::LRect::clamp32(x.hi),
            kx::LRect::clamp32(y.hi)};
}

kx::LRect CKXGridSheet::GetCellRect(std::int32_t col, std::int32_t row, int region) const {
    if (col < 0 || col >= colCount_ || row < 0 || row >= rowCount_ || region < 0 || region > 3)
        return {};
    std::int32_t spanCols = 1, spanRows = 1;
    GetMergeSpan(col, row, spanCols, spanRows);
    const kx::LRect client = ownerWnd_ ? ownerWnd_->ClientRect() : kx::LRect{};
    // Region bit 1: scrolled columns; bit 0: scrolled rows.
    const auto axisSpan = [&](bool cols, std::int32_t index, std::int32_t span,
                              bool scrolled) -> std::optional<Span> {
        const KXGridAxis a = AxisOf(cols);
        const std::int32_t last = std::min(index + span - 1, a.count - 1);
        if (!scrolled) {
            // It must start in the fixed band and is cut at the band's end.
            if (index >= a.fixed)
                return std::nullopt;
            Span s{a.Edge(index), a.Edge(index)};
            for (std::int32_t i = index; i <= std::min(last, a.fixed - 1); ++i)
                s.hi += a.Size(i);
            return s;
        }
        // It must reach the first scrolled line shown; it starts there at the earliest.
        if (last < a.first || a.first >= a.count)
            return std::nullopt;
        Span s = LinesSpan(a, index, last, std::numeric_limits<std::int64_t>::max());
        s.lo = std::max(s.lo, a.Edge(a.first));
        if (s.lo >= ClientEnd(client, cols))
            return std::nullopt;
        return s;
    };
    const std::optional<Span> x = axisSpan(true, col, spanCols, (region & 2) != 0);
    const std::optional<Span> y = axisSpan(false, row, spanRows, (region & 1) != 0);
    if (!x || !y)
        return {};
    return {kx::LRect::clamp32(x->lo), kx::LRect::clamp32(y->lo), kx::LRect::clamp32(x->hi),
            kx::LRect::clamp32(y->hi)};
}

KXRANGE CKXGridSheet::GetVisibleRange(int region) const {
    const kx::LRect client = ownerWnd_ ? ownerWnd_->ClientRect() : kx::LRect{};
    const auto lines = [&](bool cols, bool scrolled) -> std::pair<std::int32_t, std::int32_t> {
        const KXGridAxis a = AxisOf(cols);
        if (!scrolled)
            return {0, a.fixed - 1};
        // Up to and including the first line that reaches the client's edge.
        std::int64_t x = a.Edge(a.first);
        for (std::int32_t i = a.first; i < a.count; ++i) {
            x += a.Size(i);
            if (x >= ClientEnd(client, cols))
                return {a.first, i};
        }
        return {a.first, a.count - 1};
    };
    const bool scrolledCols = (region & 2) != 0, scrolledRows = (region & 1) != 0;
    const auto [col1, col2] = lines(true, scrolledCols);
    const auto [row1, row2] = lines(false, scrolledRows);
    KXRANGE range{col1, row1, col2, row2};
    // Merges partly scrolled out are painted from their top-left cell: the first line moves back
    // to the start of any merge that crosses it within the region.
    for (const bool cols : {true, false}) {
        const KXGridAxis a = AxisOf(cols);
        if ((cols ? !scrolledCols || ScrollCol <= 0 : !scrolledRows || ScrollRow <= 0))
            continue;
        for (bool moved = true; moved;) {
            moved = false;
            for (const KXRANGE& m : mergeCellList_) {
                if (m.*a.lo < range.*a.lo && range.*a.lo <= m.*a.hi && m.*a.otherLo <= range.*a.otherHi &&
                    m.*a.otherHi >= range.*a.otherLo) {
                    range.*a.lo = m.*a.lo;
                    moved = true;
                }
            }
        }
    }
    return range;
}

std::pair<std::int32_t, std::int32_t> CKXGridSheet::HitTest(std::int32_t x, std::int32_t y) const {
    const std::int32_t col = HitLine(AxisOf(true), x);
    const std::int32_t row = HitLine(AxisOf(false), y);
    KXCELLPOS owner;
    if (col >= 0 && row >= 0 && FindMergeOwner(col, row, owner))
        return {owner.Col, owner.Row};
    return {col, row};
}

KXPAINTRANGES CKXGridSheet::GetPaintRanges(const kx::LRect& rect) const {
    const KXGridAxis c = AxisOf(true), r = AxisOf(false);
    KXPAINTRANGES p;
    std::tie(p.FixedCol1, p.FixedCol2) = PaintLines(c, 0, c.fixed, rect.left, rect.right);
    std::tie(p.FixedRow1, p.FixedRow2) = PaintLines(r, 0, r.fixed, rect.top, rect.bottom);
    std::tie(p.ScrollCol1, p.ScrollCol2) = PaintLines(c, c.first, c.count, rect.left, rect.right);
    std::tie(p.ScrollRow1, p.ScrollRow2) = PaintLines(r, r.first, r.count, rect.top, rect.bottom);
    return p;
}

KXMERGECELLRECT CKXGridSheet::GetMergeCellRect(std::int32_t col, std::int32_t row, double zoom) const {
    CheckCell(col, row);
    KXMERGECELLRECT result;
    result.Cells = MergeOf(col, row);
    const auto sum = [&](const std::vector<std::int32_t>& sizes, std::int32_t from, std::int32_t to) {
        std::int64_t total = 0;
        for (std::int32_t i = from; i < to; ++i)
            total += KXZoomedSize(sizes[i], zoom);
        return kx::LRect::clamp32(total);
    };
    result.OffsetX = sum(colWidthList_, result.Cells.Col1, col);
    result.OffsetY = sum(rowHeightList_, result.Cells.Row1, row);
    result.Width = sum(colWidthList_, result.Cells.Col1, result.Cells.Col2 + 1);
    result.Height = sum(rowHeightList_, result.Cells.Row1, result.Cells.Row2 + 1);
    return result;
}
