#pragma once
// The pages of a printed sheet: the sheet cut into column and row ranges by the paper, the
// margins and the zoom, with title rows and columns repeated on every page, and the drawing
// of any one page with its header and footer. Printing and the preview share it.
//
// Units: paper sizes are tenths of a millimetre, margins and header/footer distances
// millimetres, sizes of rows and columns 96-dpi pixels; a page is drawn in logical units of one
// 96-dpi pixel, set up by the caller.
#include "KXZoomedEdges.h"
#include "PRTPARA.h"

#include "kx/LRect.h"

#include <QByteArray>
#include <QFont>
#include <QPoint>

#include <cstdint>
#include <vector>

class CKXGridSheet;
class QPainter;

// Tenths of a millimetre to pixels: v x 96 / 254 + 0.5, truncated, clamped to 32 bits.
std::int32_t KXTenthsToPixels(std::int64_t tenths);
// Millimetres to pixels, through tenths.
std::int32_t KXMillimetresToPixels(std::int32_t mm);
// The smallest zoom the page-setup dialog stores, percent.
constexpr std::int32_t kKXMinPrintZoom = 10;
// The zoom factor of ZoomScale (percent); a scale of 0 or less, which only a damaged file holds,
// lays out as 100, and one of 1 .. 9 as 10: below that rows of the default height are 0 pixels
// high and one page would hold a whole sheet, every cell of it in view.
double KXPrintZoom(std::int32_t zoomScale);
// The pixel size of a header or footer font of `points` at zoom z; a size below 1 pixel takes
// 12 points at that zoom.
int KXHeaderFontPixels(std::int32_t points, double zoom);
// The font of a header or footer at zoom z.
QFont KXHeaderFont(const PRTHEADERFOOTER& block, double zoom);

// A run of columns or rows, both inclusive.
struct KXPageRange {
    std::int32_t first = 0;
    std::int32_t last = -1;
    friend bool operator==(const KXPageRange&, const KXPageRange&) = default;
};

// Cuts lines first..end-1 of the given sizes (already scaled) into pages of at most `page`
// pixels, `extra` of which the titles take. A line too big for a page on its own gets a page of
// its own; with page <= 0 there are none.
std::vector<KXPageRange> KXPaginateAxis(const std::vector<std::int32_t>& scaled, std::int32_t first,
                                        std::int32_t end, std::int64_t extra, std::int64_t page);

// Which column range and row range page `index` prints: across first (order 0) or down first.
struct KXPageCell {
    std::int32_t col = 0;
    std::int32_t row = 0;
    friend bool operator==(const KXPageCell&, const KXPageCell&) = default;
};
KXPageCell KXPageOfIndex(std::int32_t index, std::int32_t colRanges, std::int32_t rowRanges,
                         std::int32_t printOrder);

// The texts a header or footer placeholder stands for.
struct KXPlaceholderTexts {
    QByteArray pageNo, pageCount, date, time, sheetName;
};
// The placeholders' texts for page `index` of `count` at the clock's time now.
KXPlaceholderTexts KXPlaceholdersNow(std::int32_t index, std::int32_t count, const QByteArray& sheetName);
// Every "#PageNo#", then "#PageCount#", "#CurDate#", "#CurTime#" and "#SheetName#" replaced,
// exactly and case-sensitively, in that order.
QByteArray KXSubstitutePlaceholders(QByteArray text, const KXPlaceholderTexts& texts);

// Where a header or footer is drawn: its font's pixel size and its box (right and bottom
// excluded).
struct KXHeaderFooterBox {
    int pixelSize = 0;
    kx::LRect rect;
};

class CPrintLayout {
public:
    CPrintLayout() = default;

    // Cuts the sheet into pages by its print parameters, which are copied; the sheet must
    // outlive the drawing of the pages.
    void Paginate(CKXGridSheet& sheet);

    const std::vector<KXPageRange>& ColPages() const { return colPages_; }
    const std::vector<KXPageRange>& RowPages() const { return rowPages_; }
    CKXGridSheet* Sheet() const { return sheet_; }
    const PRTPARA& PrtPara() const { return para_; }

    std::int32_t GetPageCount() const;
    // False when the margins leave no room on the paper (then there are no pages).
    bool HasPrintableArea() const { return printableWidth_ > 0 && printableHeight_ > 0; }
    // The paper in pixels, in the page's orientation.
    std::int32_t GetPaperWidth() const { return paperWidth_; }
    std::int32_t GetPaperHeight() const { return paperHeight_; }
    std::int32_t PrintableWidth() const { return printableWidth_; }
    std::int32_t PrintableHeight() const { return printableHeight_; }

    // The ranges page `index` prints and where its block starts; the index must be a page.
    KXPageCell PageCell(std::int32_t index) const;
    QPoint PageOrigin(std::int32_t index) const;
    KXHeaderFooterBox HeaderBox() const;
    KXHeaderFooterBox FooterBox() const;

    // Draws page `index` (nothing unless 0 <= index < GetPageCount()), clipped to the paper; the
    // preview fills the paper white first. Only the cells that can show inside the painter's
    // clip are visited: callers clip to what can be seen (the exposed part of the preview, the
    // printer's paper).
    void DrawPage(QPainter& painter, std::int32_t index, bool preview);
    // The page's header and footer with their placeholders replaced.
    void DrawHeaderFooter(QPainter& painter, std::int32_t index);

private:
    struct ShownPart;
    // Columns first..last from x that can show, in runs of neighbours with their left edges.
    struct ColumnRun {
        std::int32_t first, last;
        std::int64_t x;
    };
    std::vector<ColumnRun> ShownColumns(std::int32_t first, std::int32_t last, std::int64_t x,
                                        const ShownPart& shown) const;
    std::int64_t BlockWidth(const KXPageRange& cols) const;
    std::int64_t BlockHeight(const KXPageRange& rows) const;
    KXHeaderFooterBox Box(const PRTHEADERFOOTER& block, bool footer) const;

    std::vector<KXPageRange> colPages_;
    std::vector<KXPageRange> rowPages_;
    CKXGridSheet* sheet_ = nullptr;
    PRTPARA para_;
    double zoom_ = 1.0;
    std::int32_t leftTitles_ = 0, topTitles_ = 0, bottomTitles_ = 0;
    std::vector<std::int32_t> widths_, heights_; // scaled
    KXZoomedEdges edges_;
    std::int64_t titleWidth_ = 0, titleHeight_ = 0, bottomHeight_ = 0;
    std::int32_t paperWidth_ = 0, paperHeight_ = 0;
    std::int32_t printableWidth_ = 0, printableHeight_ = 0;
};

// The print preview's picture of page `index` of the layout (the blank paper when there is no such
// page): the paper's top-left corner at `corner` (device pixels), scaled by the zoom cut to whole
// percent. Only what lies inside the painter's clip costs anything.
void KXDrawPreviewPage(QPainter& painter, CPrintLayout& layout, std::int32_t index, QPoint corner,
                       double zoom);
