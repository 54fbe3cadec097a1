/*
 * Lays a grid sheet out as printed pages and draws any one of them. Paginate copies the sheet's
 * print parameters, scales every column width and row height by the zoom, clamps the title counts,
 * and turns the paper and margins into pixels. It then cuts the body columns and rows into ranges
 * with KXPaginateAxis. A page index selects one column range and one row range through the print
 * order. DrawPage places that block at PageOrigin, draws the title and body cells that can show
 * inside the painter's clip, and finally draws the header and footer with their placeholders
 * filled in. Paginate must run before any drawing, because drawing uses the sheet pointer and the
 * sizes it stores.
 */
#include "CPrintLayout.h"

#include "CKXGridSheet.h"
#include "CKXGridSheetAxis.h"

#include "kx/Clock.h"
#include "kx/DateText.h"
#include "kx/Painter.h"
#include "kx/QtBytes.h"
#include "kx/Rounding.h"
#include "kx/Units.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// Converting an out-of-range double to an integer is undefined, so the value is clamped first and
// NaN becomes 0. For example, 3e9 becomes 2147483647.
std::int32_t ClampDouble32(double v) {
    if (std::isnan(v))
        return 0;
    return static_cast<std::int32_t>(std::clamp<double>(v, std::numeric_limits<std::int32_t>::min(),
                                                        std::numeric_limits<std::int32_t>::max()));
}

// Both ends are inclusive, and first > last gives 0. Sum(widths_, 0, -1) with no title columns,
// for instance, adds nothing.
std::int64_t Sum(const std::vector<std::int32_t>& sizes, std::int32_t first, std::int32_t last) {
    std::int64_t s = 0;
    for (std::int32_t i = first; i <= last; ++i)
        s += sizes[static_cast<std::size_t>(i)];
    return s;
}

// Align 1 centres, 2 aligns right, and every other value, including unknown ones, aligns left.
Qt::Alignment HorizontalAlignment(std::int32_t align) {
    if (align == 1)
        return Qt::AlignHCenter;
    if (align == 2)
        return Qt::AlignRight;
    return Qt::AlignLeft;
}

} // namespace

// trunc(v + 0.5) rounds halves up for positive values. For example, 2100 tenths (210 mm) give
// 793.70 + 0.5, truncated to 794 pixels.
std::int32_t KXTenthsToPixels(std::int64_t tenths) {
    return ClampDouble32(std::trunc(kx::Units::FromPaperTenthMm(static_cast<double>(tenths)).Value() + 0.5));
}

// Widened to 64 bits before the multiplication so that a large millimetre count cannot overflow.
std::int32_t KXMillimetresToPixels(std::int32_t mm) {
    return KXTenthsToPixels(std::int64_t(mm) * 10);
}

// Examples: 150 gives 1.5, 5 is raised to 10 and gives 0.1, and 0 gives 1.0.
double KXPrintZoom(std::int32_t zoomScale) {
    if (zoomScale <= 0)
        return 1.0;
    return std::max(zoomScale, kKXMinPrintZoom) * 0.01;
}

// Points are scaled by the zoom and rounded, then converted at 96/72 pixels per point. At zoom 1,
// 9 points become 12 pixels. A result under 1 pixel (0 points, or 1 point at zoom 0.1, which
// rounds to 0) falls back to 12 points at the same zoom and to at least 1 pixel. The result is
// capped at INT_MAX.
int KXHeaderFontPixels(std::int32_t points, double zoom) {
    const auto pixels = [zoom](std::int32_t pt) {
        const std::int32_t scaled = ClampDouble32(std::trunc(pt * zoom + 0.5));
        return std::abs(std::int64_t(kx::MulDiv(scaled, 96, 72)));
    };
    std::int64_t px = pixels(points);
    if (px < 1)
        px = std::max<std::int64_t>(1, pixels(12));
    return static_cast<int>(std::min<std::int64_t>(px, std::numeric_limits<int>::max()));
}

QFont KXHeaderFont(const PRTHEADERFOOTER& block, double zoom) {
    // The pixel size is passed negated. Bold maps to weight 700 and anything else to 400;
    // underline and strike-out are set on the QFont afterwards.
    QFont font = kx::MakeFont(kx::LogicalFont{block.FontName, -KXHeaderFontPixels(block.FontSize, zoom),
                                              block.FontBold ? 700 : 400, block.FontItalic});
    font.setUnderline(block.Underline);
    font.setStrikeOut(block.StrikeOut);
    return font;
}

// Greedy: a new range starts only when adding the line would push run plus extra past the page,
// and never before a range holds one line. Example: sizes 40, 40, 40, extra 20, page 100 give
// {0,1}, because 80 + 20 fits, then {2,2}, because 80 + 40 + 20 = 140 does not. When first >= end
// the result is empty.
std::vector<KXPageRange> KXPaginateAxis(const std::vector<std::int32_t>& scaled, std::int32_t first,
                                        std::int32_t end, std::int64_t extra, std::int64_t page) {
    std::vector<KXPageRange> ranges;
    if (page <= 0)
        return ranges;
    std::int32_t start = first;
    std::int64_t run = 0;
    for (std::int32_t i = first; i < end; ++i) {
        const std::int64_t size = scaled[static_cast<std::size_t>(i)];
        if (i > start && run + size + extra > page) {
            ranges.push_back({start, i - 1});
            start = i;
            run = size;
        } else {
            run += size;
        }
    }
    if (first < end)
        ranges.push_back({start, end - 1});
    return ranges;
}

KXPageCell KXPageOfIndex(std::int32_t index, std::int32_t colRanges, std::int32_t rowRanges,
                         std::int32_t printOrder) {
    // With no ranges on either axis there is no page, and the default cell {0,0} is returned.
    if (colRanges <= 0 || rowRanges <= 0)
        return {};
    // Across first: with 3 column ranges, index 5 is column range 2 of row range 1. Down first,
    // with 4 row ranges, index 5 is column range 1 of row range 1.
    if (printOrder == 0)
        return {index % colRanges, index / colRanges};
    return {index / rowRanges, index % rowRanges};
}

KXPlaceholderTexts KXPlaceholdersNow(std::int32_t index, std::int32_t count, const QByteArray& sheetName) {
    KXPlaceholderTexts t;
    // Page numbers are 1-based, and the 64-bit sum cannot overflow at index INT_MAX.
    t.pageNo = QByteArray::number(std::int64_t(index) + 1);
    t.pageCount = QByteArray::number(count);
    // One reading of the clock for both, split as the print records split it.
    if (const std::optional<kx::DateTimeSplit> now = kx::SplitDateTime(kx::Now())) {
        // When the clock cannot be split, date and time stay empty, so their placeholders are
        // replaced by nothing.
        t.date = kx::ToQByteArray(kx::FormatDate(now->dayCount));
        char time[16];
        // "hh:mm:ss" and its terminator fit in the 16 bytes.
        std::snprintf(time, sizeof time, "%02d:%02d:%02d", now->hour, now->minute, now->second);
        t.time = time;
    }
    t.sheetName = sheetName;
    return t;
}

QByteArray KXSubstitutePlaceholders(QByteArray text, const KXPlaceholderTexts& texts) {
    // '#' is never the trail byte of a code page 936 character, so a byte match is a text match.
    text.replace("#PageNo#", texts.pageNo);
    // Replacements run in sequence on the same text, so the texts substituted earlier are searched
    // by the later patterns too.
    text.replace("#PageCount#", texts.pageCount);
    text.replace("#CurDate#", texts.date);
    text.replace("#CurTime#", texts.time);
    text.replace("#SheetName#", texts.sheetName);
    return text;
}

// ---- CPrintLayout

void CPrintLayout::Paginate(CKXGridSheet& sheet) {
    // Only the pointer is kept; the print parameters are copied, so later changes to the sheet's
    // own PRTPARA need another Paginate.
    sheet_ = &sheet;
    para_ = sheet.GetPrtPara();
    zoom_ = KXPrintZoom(para_.ZoomScale);
    const std::int32_t cols = sheet.ColCount(), rows = sheet.RowCount();
    leftTitles_ = std::clamp(para_.LeftTitleColCount, 0, cols);
    topTitles_ = std::clamp(para_.TopTitleRowCount, 0, rows);
    // Bottom titles are limited to the rows that top titles leave, so the two never overlap.
    // Example: 10 rows, 8 top titles and 5 bottom titles asked for leave 2 bottom titles.
    bottomTitles_ = std::clamp(para_.BottomTitleRowCount, 0, rows - topTitles_);

    widths_.assign(static_cast<std::size_t>(cols), 0);
    heights_.assign(static_cast<std::size_t>(rows), 0);
    for (std::int32_t c = 0; c < cols; ++c)
        widths_[static_cast<std::size_t>(c)] = KXZoomedSize(sheet.GetColWidth(c), zoom_);
    for (std::int32_t r = 0; r < rows; ++r)
        heights_[static_cast<std::size_t>(r)] = KXZoomedSize(sheet.GetRowHeight(r), zoom_);
    edges_ = sheet.ZoomedEdges(zoom_);
    // Sum of the title sizes; with no titles these are 0, because the ranges are empty.
    titleWidth_ = Sum(widths_, 0, leftTitles_ - 1);
    titleHeight_ = Sum(heights_, 0, topTitles_ - 1);
    bottomHeight_ = Sum(heights_, rows - bottomTitles_, rows - 1);

    // Orientation 1 takes the stored width across. Any other value swaps width and height.
    const bool portrait = para_.PaperOrientation == 1;
    const std::int64_t paperW = portrait ? para_.Width : para_.Height;
    const std::int64_t paperH = portrait ? para_.Height : para_.Width;
    paperWidth_ = KXTenthsToPixels(paperW);
    paperHeight_ = KXTenthsToPixels(paperH);
    // Margins are millimetres, so they are multiplied by 10 to get tenths, in 64 bits. Example:
    // 2100 tenths less 20 + 20 mm leaves 1700 tenths, 642.52 + 0.5, truncated to 643 pixels.
    printableWidth_ = KXTenthsToPixels(paperW - (std::int64_t(para_.Left) + para_.Right) * 10);
    printableHeight_ = KXTenthsToPixels(paperH - (std::int64_t(para_.Top) + para_.Bottom) * 10);

    // Cleared before the area check so that margins wider than the paper leave zero pages rather
    // than the previous sheet's pages.
    colPages_.clear();
    rowPages_.clear();
    if (!HasPrintableArea())
        return;
    // Body columns start after the left titles, and each page must also hold the title width.
    colPages_ = KXPaginateAxis(widths_, leftTitles_, cols, titleWidth_, printableWidth_);
    // Body rows end before the bottom titles, and every page reserves room for both top and bottom
    // titles.
    rowPages_ = KXPaginateAxis(heights_, topTitles_, rows - bottomTitles_, titleHeight_ + bottomHeight_,
                               printableHeight_);
}

std::int32_t CPrintLayout::GetPageCount() const {
    // At most 256 column and 65536 row ranges.
    return static_cast<std::int32_t>(colPages_.size() * rowPages_.size());
}

KXPageCell CPrintLayout::PageCell(std::int32_t index) const {
    return KXPageOfIndex(index, static_cast<std::int32_t>(colPages_.size()),
                         static_cast<std::int32_t>(rowPages_.size()), para_.PrintOrder);
}

// Titles plus the range's own columns, matching what DrawPage lays out across.
std::int64_t CPrintLayout::BlockWidth(const KXPageRange& cols) const {
    return titleWidth_ + Sum(widths_, cols.first, cols.last);
}

// Top titles, then the range's rows, then bottom titles: the same rows DrawPage draws down the
// page.
std::int64_t CPrintLayout::BlockHeight(const KXPageRange& rows) const {
    return titleHeight_ + Sum(heights_, rows.first, rows.last) + bottomHeight_;
}

QPoint CPrintLayout::PageOrigin(std::int32_t index) const {
    const KXPageCell cell = PageCell(index);
    // Without centring, the block starts at the left and top margins.
    std::int32_t x = KXMillimetresToPixels(para_.Left);
    std::int32_t y = KXMillimetresToPixels(para_.Top);
    // Centred on the whole paper, margins ignored; C++ division truncates towards zero.
    if (para_.HorzCenter)
        x = kx::LRect::clamp32((paperWidth_ - BlockWidth(colPages_[static_cast<std::size_t>(cell.col)])) / 2);
    if (para_.VertCenter)
        y = kx::LRect::clamp32((paperHeight_ - BlockHeight(rowPages_[static_cast<std::size_t>(cell.row)])) /
                               2);
    return {x, y};
}

KXHeaderFooterBox CPrintLayout::Box(const PRTHEADERFOOTER& block, bool footer) const {
    const QFont font = KXHeaderFont(block, zoom_);
    // The box is exactly one line of the font high.
    const std::int32_t height = kx::UnitMetrics(font).Height();
    const std::int32_t left = KXMillimetresToPixels(para_.Left);
    const std::int32_t right =
        kx::LRect::clamp32(std::int64_t(paperWidth_) - KXMillimetresToPixels(para_.Right));
    KXHeaderFooterBox box;
    box.pixelSize = font.pixelSize();
    if (footer) {
        // Footers are measured up from the paper's bottom edge: the box ends PaperFooterPos above
        // it and extends one line upward. Headers start PaperHeaderPos below the top and extend
        // one line downward.
        const std::int32_t bottom =
            kx::LRect::clamp32(std::int64_t(paperHeight_) - KXMillimetresToPixels(para_.PaperFooterPos));
        box.rect = {left, kx::LRect::clamp32(std::int64_t(bottom) - height), right, bottom};
    } else {
        const std::int32_t top = KXMillimetresToPixels(para_.PaperHeaderPos);
        box.rect = {left, top, right, kx::LRect::clamp32(std::int64_t(top) + height)};
    }
    return box;
}

KXHeaderFooterBox CPrintLayout::HeaderBox() const {
    return Box(para_.PaperHeader, false);
}

KXHeaderFooterBox CPrintLayout::FooterBox() const {
    return Box(para_.PaperFooter, true);
}

// Where cells can show, in page units: the painter's clip widened by what a cell draws outside its
// box (its borders lie on the unit before its edges, with square caps: one unit) and by the
// rounding of its own clip to device pixels and smoothing (two device pixels). Everything when the
// mapping is more than a scale.
struct CPrintLayout::ShownPart {
    // Starts as everything, so a painter without a usable clip gets every cell drawn.
    bool everything = true;
    double left = 0, top = 0, right = 0, bottom = 0;

    // Whether a run from `at` over `size` units (a negative size runs back) can leave ink here.
    static bool Meets(std::int64_t at, std::int64_t size, double lo, double hi) {
        const std::int64_t end = at + size;
        // Inclusive comparisons, so a run that only touches the widened clip still counts.
        return double(std::max(at, end)) >= lo && double(std::min(at, end)) <= hi;
    }
    bool MeetsColumn(std::int64_t x, std::int64_t width) const {
        return everything || Meets(x, width, left, right);
    }
    bool MeetsRow(std::int64_t y, std::int64_t height) const {
        return everything || Meets(y, height, top, bottom);
    }
    static ShownPart Of(const QPainter& painter);
};

CPrintLayout::ShownPart CPrintLayout::ShownPart::Of(const QPainter& painter) {
    ShownPart shown;
    const QTransform t = painter.deviceTransform();
    const double sx = std::abs(t.m11()), sy = std::abs(t.m22());
    // No clip, a rotation, shear or projection (any type beyond TxScale), or a zero or NaN scale
    // (`!(sx > 0)` is true for NaN) leaves everything shown.
    if (!painter.hasClipping() || t.type() > QTransform::TxScale || !(sx > 0) || !(sy > 0))
        return shown;
    shown.everything = false;
    const QRectF clip = painter.clipBoundingRect();
    if (clip.isEmpty()) { // nothing shows
        // Left and top at +infinity and right and bottom at -infinity make every Meets test false.
        shown.left = shown.top = std::numeric_limits<double>::infinity();
        shown.right = shown.bottom = -shown.left;
        return shown;
    }
    // The widening is in page units: 2 units plus two device pixels divided by the scale. At scale
    // 0.5, for example, that is 2 + 4 = 6 units on each side.
    const double mx = 2 + 2 / sx, my = 2 + 2 / sy;
    shown.left = clip.left() - mx;
    shown.top = clip.top() - my;
    shown.right = clip.right() + mx;
    shown.bottom = clip.bottom() + my;
    return shown;
}

std::vector<CPrintLayout::ColumnRun> CPrintLayout::ShownColumns(std::int32_t first, std::int32_t last,
                                                                std::int64_t x,
                                                                const ShownPart& shown) const {
    std::vector<ColumnRun> runs;
    for (std::int32_t c = first; c <= last; ++c) {
        // x advances past every column, shown or not, so each run's x is the true left edge of its
        // first column.
        const std::int64_t width = widths_[static_cast<std::size_t>(c)];
        if (shown.MeetsColumn(x, width)) {
            // Only adjacent shown columns join a run. Example: columns 0 to 4 with column 2
            // outside the clip give the runs {0,1} and {3,4}.
            if (!runs.empty() && runs.back().last == c - 1)
                runs.back().last = c;
            else
                runs.push_back({c, c, x});
        }
        x += width;
    }
    return runs;
}

void CPrintLayout::DrawPage(QPainter& painter, std::int32_t index, bool preview) {
    if (!sheet_ || index < 0 || index >= GetPageCount())
        return;
    // Cells are clipped one by one inside this clip, so an over-wide column ends at the paper.
    kx::ClipScope paper(painter, QRectF(0, 0, paperWidth_, paperHeight_));
    if (preview)
        painter.fillRect(QRectF(0, 0, paperWidth_, paperHeight_), Qt::white);

    const KXPageCell cell = PageCell(index);
    const KXPageRange cols = colPages_[static_cast<std::size_t>(cell.col)];
    const KXPageRange rows = rowPages_[static_cast<std::size_t>(cell.row)];
    const QPoint origin = PageOrigin(index);
    const std::int32_t rowCount = sheet_->RowCount();

    // Only the cells that can show inside the clip (the preview's exposed part, the printer's
    // paper) are drawn: a cell leaves no ink beyond its box and its borders, so the picture is
    // the same and a page of a whole sheet costs what its visible part does. Positions follow
    // DrawRowPrint's: the title columns from the origin, the range's columns from where they end.
    const ShownPart shown = ShownPart::Of(painter);
    // Title columns are 0 .. leftTitles_ - 1; with none, the range is empty and no runs come back.
    const std::vector<ColumnRun> titleRuns = ShownColumns(0, leftTitles_ - 1, origin.x(), shown);
    // The body starts where the title columns end, kept in 32 bits as DrawRowPrint's positions
    // are.
    const std::int64_t bodyX = leftTitles_ > 0 ? kx::LRect::clamp32(origin.x() + titleWidth_) : origin.x();
    const std::vector<ColumnRun> bodyRuns = ShownColumns(cols.first, cols.last, bodyX, shown);

    std::int32_t y = origin.y();
    const auto drawRow = [&](std::int32_t row) {
        const std::int32_t height = heights_[static_cast<std::size_t>(row)];
        // Rows outside the clip are skipped but still advance y, so the rows after them keep their
        // positions.
        if (shown.MeetsRow(y, height)) {
            for (const std::vector<ColumnRun>* runs : {&titleRuns, &bodyRuns}) {
                for (const ColumnRun& run : *runs) {
                    std::int32_t x = kx::LRect::clamp32(run.x), rowY = y;
                    sheet_->DrawRowPrint(painter, row, run.first, run.last, x, rowY, zoom_, edges_);
                }
            }
        }
        // Advanced after every row, drawn or not, clamped to 32 bits.
        y = kx::LRect::clamp32(std::int64_t(y) + height);
    };
    // Top titles first, then the page's rows, then the bottom titles: the order BlockHeight
    // measures.
    for (std::int32_t r = 0; r < topTitles_; ++r)
        drawRow(r);
    for (std::int32_t r = rows.first; r <= rows.last; ++r)
        drawRow(r);
    for (std::int32_t r = rowCount - bottomTitles_; r < rowCount; ++r)
        drawRow(r);

    // Drawn after the cells, so the header and footer lie on top of them.
    DrawHeaderFooter(painter, index);
}

void CPrintLayout::DrawHeaderFooter(QPainter& painter, std::int32_t index) {
    if (!sheet_ || index < 0 || index >= GetPageCount())
        return;
    // One set of placeholder texts serves both blocks, so the header and footer show the same
    // clock reading.
    const KXPlaceholderTexts texts = KXPlaceholdersNow(index, GetPageCount(), sheet_->SheetName);
    for (const bool footer : {false, true}) {
        const PRTHEADERFOOTER& block = footer ? para_.PaperFooter : para_.PaperHeader;
        const KXHeaderFooterBox box = Box(block, footer);
        // Skipped when the side margins leave the box no width.
        if (box.rect.right <= box.rect.left)
            continue;
        // Placeholders are replaced in the code page 936 bytes before the text is converted.
        const QString text = kx::FromCp936(KXSubstitutePlaceholders(block.Content, texts));
        const QFont font = KXHeaderFont(block, zoom_);
        const QRectF rect(box.rect.left, box.rect.top, double(box.rect.width()), double(box.rect.height()));
        // A text wider than the box loses its middle, so both of its ends stay visible.
        const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideMiddle, rect.width());
        // Saved and restored so that the font, pen and background mode set here do not leak into
        // later drawing.
        painter.save();
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.setBackgroundMode(Qt::TransparentMode);
        painter.drawText(rect, int(HorizontalAlignment(block.Align) | Qt::AlignTop | Qt::TextSingleLine),
                         shown);
        painter.restore();
    }
}

void KXDrawPreviewPage(QPainter& painter, CPrintLayout& layout, std::int32_t index, QPoint corner,
                       double zoom) {
    painter.save();
    painter.translate(corner);
    // The zoom is cut, not rounded, to whole percent: 1.237 draws at 1.23.
    const double scale = std::trunc(zoom * 100) / 100;
    painter.scale(scale, scale);
    // An index that is not a page draws only the blank paper, at the size of the current layout.
    if (index >= 0 && index < layout.GetPageCount())
        layout.DrawPage(painter, index, true);
    else // no page: the blank paper
        painter.fillRect(QRectF(0, 0, layout.GetPaperWidth(), layout.GetPaperHeight()), Qt::white);
    painter.restore();
}
