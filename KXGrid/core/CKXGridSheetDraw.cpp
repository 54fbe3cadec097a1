// The sheet: drawing cells on the screen and on paper. A cell paints its part of its merge:
// the merge's background, picture and text are laid out over the whole merge and clipped to
// the cell, so a merge drawn cell by cell looks like one drawn at once. Positions are summed in
// 64 bits and everything is cut to the cell before it reaches the painter, so sizes read from
// a file cannot push coordinates out of the painter's range.
#include "CKXGridSheet.h"

#include "CKXGridSheetAxis.h"

#include "kx/Cp936.h"
#include "kx/Lines.h"
#include "kx/Painter.h"
#include "kx/QtBytes.h"
#include "kx/Rounding.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Farther than any device shows; boxes are cut to it so device coordinates stay small.
constexpr std::int64_t kFar = std::int64_t(1) << 24;

// A rectangle in painter units, right and bottom excluded.
struct Box {
    std::int64_t l = 0, t = 0, r = 0, b = 0;

    bool Empty() const { return r <= l || b <= t; }
    std::int64_t Width() const { return r - l; }
    std::int64_t Height() const { return b - t; }
    Box Meet(const Box& o) const {
        return {std::max(l, o.l), std::max(t, o.t), std::min(r, o.r), std::min(b, o.b)};
    }
    QRectF ToRectF() const { return QRectF(double(l), double(t), double(r - l), double(b - t)); }
};

bool Near(std::int64_t v) {
    return v > -kFar && v < kFar;
}

void Fill(QPainter& p, const Box& area, const Box& clip, const QColor& colour) {
    const Box b = area.Meet(clip);
    if (!b.Empty())
        p.fillRect(b.ToRectF(), colour);
}

// The face cut to 31 bytes without splitting a character; an empty name is the GB2312 default
// face, as the Windows font mapper picks it for that character set.
QByteArray CellFace(const QByteArray& name) {
    if (name.isEmpty())
        return KXDefaultFontName();
    const std::string_view bytes = kx::View(name);
    std::size_t end = 0;
    while (end < bytes.size()) {
        const std::size_t next = end + kx::Cp936CharLength(bytes, end);
        if (next > 31)
            break;
        end = next;
    }
    return name.left(static_cast<qsizetype>(end));
}

// A line's width as kx::UnitMetrics counts it, each character's advance rounded (halves up),
// but measured through the font's glyph advances: shaping each character as a string of its
// own was most of the time of painting a screen of cells.
std::int64_t LineWidth(const QFontMetricsF& metrics, const QString& line) {
    std::int64_t sum = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const bool pair = line[i].isHighSurrogate() && i + 1 < line.size();
        const qreal advance =
            pair ? metrics.horizontalAdvance(line.mid(i, 2)) : metrics.horizontalAdvance(line[i]);
        sum += static_cast<std::int64_t>(std::floor(advance + 0.5));
        i += pair ? 1 : 0;
    }
    return sum;
}

// Cell texts decode through one converter per thread (painting decodes a line per cell).
QString Decoded(std::string_view bytes) {
    thread_local kx::Cp936Decoder decoder;
    thread_local std::u16string buffer;
    decoder.decode(bytes, buffer);
    return QString::fromUtf16(buffer.data(), static_cast<qsizetype>(buffer.size()));
}

// Lines break at CR LF, CR and LF; k breaks make k + 1 lines.
std::vector<std::string_view> TextLines(const QByteArray& text) {
    std::vector<std::string_view> lines = kx::SplitLines(kx::View(text));
    if (text.endsWith('\r') || text.endsWith('\n'))
        lines.emplace_back();
    return lines;
}

// The text in the merge less a 1-pixel margin left and top and 2 pixels right and bottom,
// without word wrap: the first line always, further lines while they fit whole. Horizontal
// 0 left, 1 centred, else right; vertical 0 top, 1 centred, else bottom (only when it fits).
// "&" is drawn as itself.
void DrawCellText(QPainter& p, const QByteArray& text, const CKXGeneralStyle& style, const QFont& font,
                  const kx::UnitMetrics& metrics, const Box& merge, const Box& cell) {
    const Box rect{merge.l + 1, merge.t + 1, merge.r - 2, merge.b - 2};
    const Box clip = rect.Meet(cell);
    if (clip.Empty())
        return;
    const std::vector<std::string_view> lines = TextLines(text);
    const std::int64_t lineHeight = metrics.Height();
    const std::int64_t textHeight = std::int64_t(lines.size()) * lineHeight;
    std::int64_t top = rect.t;
    if (style.VertAlign != vaTop && textHeight < rect.Height())
        top = style.VertAlign == vaCenter ? rect.t + (rect.Height() - textHeight) / 2 : rect.b - textHeight;
    const kx::ClipScope scope(p, clip.ToRectF());
    p.setFont(font);
    p.setPen(kx::ColorFromBgr(style.FgColor));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::int64_t lineTop = top + std::int64_t(i) * lineHeight;
        if (i > 0 && lineTop + lineHeight > rect.b)
            break;
        // Lines wholly away from the cell leave no ink in it (one line of slack for tall glyphs).
        if (lineTop - lineHeight >= clip.b)
            break;
        if (lineTop + 2 * lineHeight <= clip.t)
            continue;
        const QString line = Decoded(lines[i]);
        std::int64_t x = rect.l;
        if (style.HorzAlign != haLeft) {
            const std::int64_t width = LineWidth(QFontMetricsF(font), line);
            x = style.HorzAlign == haCenter ? rect.l + (rect.Width() - width) / 2 : rect.r - width;
        }
        // As kx::DrawTextAt places it, with the ascent measured once for the look.
        if (Near(x) && Near(lineTop))
            p.drawText(QPointF(double(x), double(lineTop) + metrics.Ascent()), line);
    }
}

// A 1-pixel grey frame around (2, 2)-(W - 3, H - 3) of the merge: a picture we hold only as bytes.
void DrawPictureFrame(QPainter& p, const Box& m, const Box& cell) {
    const QColor grey(128, 128, 128);
    Fill(p, {m.l + 2, m.t + 2, m.r - 2, m.t + 3}, cell, grey);
    Fill(p, {m.l + 2, m.b - 3, m.r - 2, m.b - 2}, cell, grey);
    Fill(p, {m.l + 2, m.t + 2, m.l + 3, m.b - 2}, cell, grey);
    Fill(p, {m.r - 3, m.t + 2, m.r - 2, m.b - 2}, cell, grey);
}

// At its natural size (x zoom on paper) placed by `align` (vertical x 3 + horizontal), or
// stretched to fit (9) and centred; centring divides toward zero, as C does.
void DrawPicture(QPainter& p, const CKXPicture& picture, int align, double zoom, const Box& m,
                 const Box& cell) {
    const QImage& image = picture.image();
    if (image.isNull()) {
        if (!picture.data().isEmpty())
            DrawPictureFrame(p, m, cell);
        return;
    }
    std::int64_t pw = image.width(), ph = image.height();
    if (zoom != 1.0) {
        pw = kx::TruncToInt<std::int32_t>(pw * zoom).value_or(0);
        ph = kx::TruncToInt<std::int32_t>(ph * zoom).value_or(0);
    }
    if (pw <= 0 || ph <= 0)
        return;
    const std::int64_t w = m.Width(), h = m.Height();
    std::int64_t x = 0, y = 0, dw = pw, dh = ph;
    if (align == KXGRIDCELL::kPicAlignStretch) {
        const double s = std::min(double(w) / double(pw), double(h) / double(ph));
        dw = static_cast<std::int64_t>(std::floor(double(pw) * s));
        dh = static_cast<std::int64_t>(std::floor(double(ph) * s));
        x = (w - dw) / 2;
        y = (h - dh) / 2;
    } else {
        const int horz = align % 3, vert = align / 3;
        x = horz == 0 ? 0 : horz == 1 ? (w - pw) / 2 : w - pw;
        y = vert == 0 ? 0 : vert == 1 ? (h - ph) / 2 : h - ph;
    }
    const Box target{m.l + x, m.t + y, m.l + x + dw, m.t + y + dh};
    if (target.Empty() || target.Meet(cell).Empty())
        return;
    // Beyond any device: a picture that large cannot be shown in a cell anyway.
    if (!Near(target.l) || !Near(target.t) || !Near(target.r) || !Near(target.b))
        return;
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target.ToRectF(), image);
    p.restore();
}

} // namespace

// Where a cell and its merge lie in painter units.
struct KXCellBox {
    Box merge;
    Box cell; // cut to kFar
};

namespace {

KXCellBox MakeBox(const KXMERGECELLRECT& m, std::int32_t x, std::int32_t y, std::int32_t width,
                  std::int32_t height) {
    const std::int64_t ml = std::int64_t(x) - m.OffsetX, mt = std::int64_t(y) - m.OffsetY;
    const Box cell{x, y, std::int64_t(x) + width, std::int64_t(y) + height};
    return {{ml, mt, ml + m.Width, mt + m.Height}, cell.Meet({-kFar, -kFar, kFar, kFar})};
}

} // namespace

// Points x zoom to a character height in pixels; 0 draws at 12 pixels (MakeFont would take 0
// for its own default), a negative size asks for a cell height.
QFont CKXGridSheet::CellFont(const CKXGeneralStyle& style, double zoom) {
    const std::int32_t points = kx::TruncToInt<std::int32_t>(style.FontSize * zoom + 0.5).value_or(0);
    int height = -kx::MulDiv(points, 96, 72);
    if (height == 0)
        height = -12;
    QFont font =
        kx::MakeFont(kx::LogicalFont{CellFace(style.FontName), height, style.Bold ? 700 : 400, style.Italic});
    font.setUnderline(style.Underline);
    font.setStrikeOut(style.StrikeOut);
    return font;
}

namespace {

// The fonts of the looks last painted, with their metrics. A new QFont looks its font engine up
// again for every measure and every draw; a screen of cells uses a few looks over and over.
struct CellFontEntry {
    CKXGeneralStyle look; // the font fields only
    double zoom = 0;
    QFont font;
    kx::UnitMetrics metrics{QFont()};
};

bool SameFont(const CKXGeneralStyle& a, const CKXGeneralStyle& b) {
    return a.FontName == b.FontName && a.FontSize == b.FontSize && a.Bold == b.Bold && a.Italic == b.Italic &&
           a.Underline == b.Underline && a.StrikeOut == b.StrikeOut;
}

const CellFontEntry& CellFontOf(const CKXGeneralStyle& style, double zoom) {
    thread_local std::array<CellFontEntry, 16> recent;
    thread_local std::size_t used = 0, next = 0;
    for (std::size_t i = 0; i < used; ++i)
        if (recent[i].zoom == zoom && SameFont(recent[i].look, style))
            return recent[i];
    CellFontEntry& entry = recent[next];
    next = (next + 1) % recent.size();
    used = std::max(used, next == 0 ? recent.size() : next);
    entry.look.FontName = style.FontName;
    entry.look.FontSize = style.FontSize;
    entry.look.Bold = style.Bold;
    entry.look.Italic = style.Italic;
    entry.look.Underline = style.Underline;
    entry.look.StrikeOut = style.StrikeOut;
    entry.zoom = zoom;
    entry.font = CKXGridSheet::CellFont(style, zoom);
    entry.metrics = kx::UnitMetrics(entry.font);
    return entry;
}

} // namespace

void CKXGridSheet::PaintMergeBody(QPainter& p, const KXMERGECELLRECT& m, const KXCellBox& box,
                                  double fontZoom, double pictureZoom) {
    const std::int32_t col = m.Cells.Col1, row = m.Cells.Row1;
    const CKXGeneralStyle& style = GetCellGeneralStyle(col, row);
    Fill(p, box.merge, box.cell, kx::ColorFromBgr(style.BgColor));
    const KXGRIDCELL& cell = GetCell(col, row);
    if (cell.HasPicture()) {
        if (const CKXPicture* picture = GetPicture(cell.PictureIndex()))
            DrawPicture(p, *picture, cell.PicAlign(), pictureZoom, box.merge, box.cell);
    }
    const QByteArray text = GetCellShowText(col, row).text;
    if (!text.isEmpty()) {
        const CellFontEntry& font = CellFontOf(style, fontZoom);
        DrawCellText(p, text, style, font.font, font.metrics, box.merge, box.cell);
    }
}

void CKXGridSheet::DrawCell(QPainter& p, std::int32_t col, std::int32_t row, std::int32_t x, std::int32_t y,
                            std::int32_t width, std::int32_t height, double zoom, bool gridLines) {
    const KXMERGECELLRECT m = GetMergeCellRect(col, row, zoom);
    const KXCellBox box = MakeBox(m, x, y, width, height);
    if (box.cell.Empty())
        return;
    const kx::ClipScope clip(p, box.cell.ToRectF());
    // The screen is not zoomed: pictures keep their pixel size there.
    PaintMergeBody(p, m, box, zoom, 1.0);

    // The merge's right and bottom edges, row by row and column by column: black where the
    // edge cell has that border, else the grey grid line. Left and top edges belong to the
    // neighbours (and the headers).
    const Box& mb = box.merge;
    const QColor black(Qt::black), grey(192, 192, 192);
    std::int64_t along = mb.t;
    for (std::int32_t r = m.Cells.Row1; r <= m.Cells.Row2; ++r) {
        const std::int64_t size = KXZoomedSize(rowHeightList_[std::size_t(r)], zoom);
        const bool border = GetCellGeneralStyle(m.Cells.Col2, r).RightBorder >= 1;
        if (border || gridLines)
            Fill(p, {mb.r - 1, along, mb.r, along + size}, box.cell, border ? black : grey);
        along += size;
    }
    along = mb.l;
    for (std::int32_t c = m.Cells.Col1; c <= m.Cells.Col2; ++c) {
        const std::int64_t size = KXZoomedSize(colWidthList_[std::size_t(c)], zoom);
        const bool border = GetCellGeneralStyle(c, m.Cells.Row2).BottomBorder >= 1;
        if (border || gridLines)
            Fill(p, {along, mb.b - 1, along + size, mb.b}, box.cell, border ? black : grey);
        along += size;
    }

    // The focus mark (2, 2)-(W - 2, H - 2) filled without outline, which leaves out the last
    // column and row: two untouched pixels inside each grid line.
    if (focusCell_ == KXCELLPOS{m.Cells.Col1, m.Cells.Row1}) {
        const Box mark = Box{mb.l + 2, mb.t + 2, mb.r - 3, mb.b - 3}.Meet(box.cell);
        if (!mark.Empty())
            kx::NotXorFill(p, mark.ToRectF(), Qt::black);
    }
}

void CKXGridSheet::DrawCellPrint(QPainter& p, std::int32_t col, std::int32_t row, std::int32_t x,
                                 std::int32_t y, std::int32_t width, std::int32_t height, double zoom) {
    DrawCellPrintIn(p, GetMergeCellRect(col, row, zoom), col, row, x, y, width, height, zoom);
}

void CKXGridSheet::DrawCellPrintIn(QPainter& p, const KXMERGECELLRECT& m, std::int32_t col, std::int32_t row,
                                   std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                                   double zoom) {
    const KXCellBox box = MakeBox(m, x, y, width, height);
    if (!box.cell.Empty()) {
        const kx::ClipScope clip(p, box.cell.ToRectF());
        PaintMergeBody(p, m, box, zoom, zoom);
    }
    // The cell's own borders where it lies on that edge of its merge, each on the unit just
    // before its edge, as the screen's lines lie: a border centred on the edge would lose half
    // its width under the next cell's background, and the facing borders of two cells (which
    // the setters give both) fall on the same unit. Square caps close the corners.
    const CKXGeneralStyle& style = GetCellGeneralStyle(col, row);
    const auto at = [](std::int64_t v) { return double(std::clamp(v, -kFar, kFar)) - 0.5; };
    const double l = at(x), t = at(y), r = at(std::int64_t(x) + width), b = at(std::int64_t(y) + height);
    p.save();
    p.setPen(kx::BlackPen(1));
    if (col == m.Cells.Col1 && style.LeftBorder > 0)
        p.drawLine(QLineF(l, t, l, b));
    if (row == m.Cells.Row1 && style.TopBorder > 0)
        p.drawLine(QLineF(l, t, r, t));
    if (col == m.Cells.Col2 && style.RightBorder > 0)
        p.drawLine(QLineF(r, t, r, b));
    if (row == m.Cells.Row2 && style.BottomBorder > 0)
        p.drawLine(QLineF(l, b, r, b));
    p.restore();
}

template <class DrawOne>
void CKXGridSheet::DrawCells(std::int32_t row, std::int32_t firstCol, std::int32_t lastCol, std::int32_t& x,
                             std::int32_t& y, double zoom, DrawOne drawOne) {
    CheckRow(row);
    if (firstCol <= lastCol) {
        CheckCol(firstCol);
        CheckCol(lastCol);
    }
    const std::int32_t height = KXZoomedSize(rowHeightList_[std::size_t(row)], zoom);
    std::int64_t left = x;
    for (std::int32_t col = firstCol; col <= lastCol; ++col) {
        const std::int32_t width = KXZoomedSize(colWidthList_[std::size_t(col)], zoom);
        drawOne(col, kx::LRect::clamp32(left), width, height);
        left += width;
    }
    x = kx::LRect::clamp32(left);
    y = kx::LRect::clamp32(std::int64_t(y) + height);
}

void CKXGridSheet::DrawRow(QPainter& p, std::int32_t row, std::int32_t firstCol, std::int32_t lastCol,
                           std::int32_t& x, std::int32_t& y, double zoom, bool gridLines) {
    const std::int32_t top = y;
    DrawCells(row, firstCol, lastCol, x, y, zoom,
              [&](std::int32_t col, std::int32_t left, std::int32_t w, std::int32_t h) {
                  DrawCell(p, col, row, left, top, w, h, zoom, gridLines);
              });
}

void CKXGridSheet::DrawRowPrint(QPainter& p, std::int32_t row, std::int32_t firstCol, std::int32_t lastCol,
                                std::int32_t& x, std::int32_t& y, double zoom) {
    const std::int32_t top = y;
    DrawCells(row, firstCol, lastCol, x, y, zoom,
              [&](std::int32_t col, std::int32_t left, std::int32_t w, std::int32_t h) {
                  DrawCellPrint(p, col, row, left, top, w, h, zoom);
              });
}

void CKXGridSheet::DrawRowPrint(QPainter& p, std::int32_t row, std::int32_t firstCol, std::int32_t lastCol,
                                std::int32_t& x, std::int32_t& y, double zoom, const KXZoomedEdges& edges) {
    // Edges of another shape were made for other sizes: sum as the plain form does.
    if (edges.cols.size() != colWidthList_.size() + 1 || edges.rows.size() != rowHeightList_.size() + 1)
        return DrawRowPrint(p, row, firstCol, lastCol, x, y, zoom);
    const std::int32_t top = y;
    DrawCells(row, firstCol, lastCol, x, y, zoom,
              [&](std::int32_t col, std::int32_t left, std::int32_t w, std::int32_t h) {
                  DrawCellPrintIn(p, MergeCellRectFrom(edges, col, row), col, row, left, top, w, h, zoom);
              });
}

KXZoomedEdges CKXGridSheet::ZoomedEdges(double zoom) const {
    const auto edgesOf = [zoom](const std::vector<std::int32_t>& sizes) {
        std::vector<std::int64_t> edges(sizes.size() + 1, 0);
        for (std::size_t i = 0; i < sizes.size(); ++i)
            edges[i + 1] = edges[i] + KXZoomedSize(sizes[i], zoom);
        return edges;
    };
    return {edgesOf(colWidthList_), edgesOf(rowHeightList_)};
}

KXMERGECELLRECT CKXGridSheet::MergeCellRectFrom(const KXZoomedEdges& edges, std::int32_t col,
                                                std::int32_t row) const {
    KXMERGECELLRECT result;
    result.Cells = MergeOf(col, row);
    // The sums GetMergeCellRect adds up, as differences of edges.
    const auto span = [](const std::vector<std::int64_t>& e, std::int32_t from, std::int32_t to) {
        return kx::LRect::clamp32(e[std::size_t(to)] - e[std::size_t(from)]);
    };
    result.OffsetX = span(edges.cols, result.Cells.Col1, col);
    result.OffsetY = span(edges.rows, result.Cells.Row1, row);
    result.Width = span(edges.cols, result.Cells.Col1, result.Cells.Col2 + 1);
    result.Height = span(edges.rows, result.Cells.Row1, result.Cells.Row2 + 1);
    return result;
}
