#pragma once
// One worksheet of the grid: cells column by column, merges, selection and focus, row heights,
// column widths and row flags, two style pools, pictures and print parameters. Every edit of a
// sheet goes through this class. After a change it asks its view (OwnerWnd) to lay out and
// repaint, and fires SelectionChange through it; without a view nothing is repainted or fired.
//
// Failures: operations on ranges and counts ignore bad arguments silently; operations on one
// cell, row or column throw KXInvalidArg for an index outside the sheet.
#include "CKXDataShowStyle.h"
#include "CKXGeneralStyle.h"
#include "CKXGridCol.h"
#include "CKXPicture.h"
#include "CKXStylePool.h"
#include "CKXTextStore.h"
#include "IKXSheetView.h"
#include "KXCELLPOS.h"
#include "KXGRIDCELL.h"
#include "KXMERGECELLRECT.h"
#include "KXPAINTRANGES.h"
#include "KXRANGE.h"
#include "KXShowText.h"
#include "KXXmlStreamWriter.h"
#include "KXZoomedEdges.h"
#include "PRTPARA.h"

#include "kx/LRect.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

struct KXCellBox;
struct KXGridAxis;
class QFont;
class QPainter;
class KXArchiveReader;
class KXArchiveWriter;
class CXmlDocument;
class CXmlNode;
class KXXmlSheetReader;
struct CKXXlsApi;

class CKXGridSheet {
public:
    static constexpr std::int32_t kMaxCols = 256; // what a sheet may be created with
    static constexpr std::int32_t kMaxRows = 65536;
    static constexpr std::int32_t kMaxInsertCols = 255; // what inserting may grow it to
    static constexpr std::int32_t kMaxInsertRows = 65535;
    static constexpr std::int32_t kMaxMergeSpan = 100; // columns or rows of one merge
    static constexpr std::int32_t kMaxPictures = 127;

    // Fixed for every sheet.
    static constexpr std::int32_t RowHeaderWidth = 40;
    static constexpr std::int32_t ColHeaderHeight = 19;
    static constexpr std::int32_t DefaultRowHeight = 19;
    static constexpr std::int32_t DefaultColWidth = 80;
    static constexpr std::int32_t DefaultRowFlag = 0;
    static constexpr bool ShowHeaders = true;

    // For readers: no cells, rows or columns; default print parameters.
    CKXGridSheet();
    // cols x rows empty cells; every width, height and flag as given. Throws KXInvalidArg, with
    // nothing allocated, for a negative count, more than 256 columns or more than 65536 rows.
    CKXGridSheet(QByteArray name, std::int32_t cols, std::int32_t rows, std::int32_t colWidth,
                 std::int32_t rowHeight, std::int32_t rowFlag);
    CKXGridSheet(const CKXGridSheet&) = delete;
    CKXGridSheet& operator=(const CKXGridSheet&) = delete;
    ~CKXGridSheet();

    QByteArray SheetName;       // code page 936 bytes, shown on the sheet tab
    std::int32_t ScrollCol = 0; // scrollable columns scrolled out of view (written by the view)
    std::int32_t ScrollRow = 0;
    std::int32_t InfCount = 0; // live automation objects of the sheet; the model never reads it

    // ---- Counts, cells and sizes
    std::int32_t ColCount() const { return colCount_; }
    std::int32_t RowCount() const { return rowCount_; }
    std::int32_t FixedColCount() const { return fixedColCount_; }
    std::int32_t FixedRowCount() const { return fixedRowCount_; }
    // Ignored unless 0 <= cols <= ColCount and 0 <= rows <= RowCount.
    void SetFixedColRow(std::int32_t cols, std::int32_t rows);

    const KXGRIDCELL& GetCell(std::int32_t col, std::int32_t row) const;
    const CKXGridCol& GetCol(std::int32_t col) const;
    QByteArray GetCellText(std::int32_t col, std::int32_t row) const;
    // Invalidates the view; no event.
    void SetCellText(std::int32_t col, std::int32_t row, QByteArrayView text);
    // The cell's pool entry, or the sheet's default.
    const CKXGeneralStyle& GetCellGeneralStyle(std::int32_t col, std::int32_t row) const;
    const CKXDataShowStyle& GetCellDataShowStyle(std::int32_t col, std::int32_t row) const;

    // Any value is stored. Heights and widths re-lay out the view; flags repaint nothing.
    std::int32_t GetRowHeight(std::int32_t row) const;
    void SetRowHeight(std::int32_t row, std::int32_t pixels);
    std::int32_t GetColWidth(std::int32_t col) const;
    void SetColWidth(std::int32_t col, std::int32_t pixels);
    std::int32_t GetRowFlag(std::int32_t row) const;
    void SetRowFlag(std::int32_t row, std::int32_t flag);
    const std::vector<std::int32_t>& RowHeightList() const { return rowHeightList_; }
    const std::vector<std::int32_t>& ColWidthList() const { return colWidthList_; }
    const std::vector<std::int32_t>& RowFlagList() const { return rowFlagList_; }

    // ---- View
    // Not owned; null detaches.
    void SetOwnerWnd(IKXSheetView* view) { ownerWnd_ = view; }
    IKXSheetView* OwnerWnd() const { return ownerWnd_; }

    // ---- Selection and focus
    KXRANGE GetSelection() const { return selectRange_; }
    KXCELLPOS GetFocusCell() const { return focusCell_; }
    // Clamps the range into the sheet and orders it; sets the focus only when both values lie
    // in the sheet. Nothing happens when neither changes. Callers grow the range to whole merges.
    void SetSelection(std::int32_t col1, std::int32_t row1, std::int32_t col2, std::int32_t row2,
                      std::int32_t focusCol, std::int32_t focusRow);
    // Keyboard selection: each moves one edge of the range being built (the range must lie in the
    // sheet); the result holds whole merges. Shrinking stops at the focus cell.
    void ExtendSelLeft(KXRANGE& range) const;
    void ExtendSelUp(KXRANGE& range) const;
    void ExtendSelRight(KXRANGE& range) const;
    void ExtendSelDown(KXRANGE& range) const;
    bool ShrinkSelLeft(KXRANGE& range) const;
    bool ShrinkSelUp(KXRANGE& range) const;
    bool ShrinkSelRight(KXRANGE& range) const;
    bool ShrinkSelDown(KXRANGE& range) const;

    // ---- Merges
    const std::vector<KXRANGE>& MergeCellList() const { return mergeCellList_; }
    // At most 100 columns and 100 rows, else the refusal message and no change. Removes every
    // merge the range meets, selects the range and focuses its top-left cell; no event.
    void MergeCells(std::int32_t col1, std::int32_t row1, std::int32_t col2, std::int32_t row2);
    // Removes the first merge equal to the range; invalidates in any case.
    void UnMergeCells(std::int32_t col1, std::int32_t row1, std::int32_t col2, std::int32_t row2);
    // True, with the merge's top-left cell, for a covered cell of a merge (not its top-left).
    bool FindMergeOwner(std::int32_t col, std::int32_t row, KXCELLPOS& owner) const;
    // True, with the merge's columns and rows, when a merge starts at the cell.
    bool GetMergeSpan(std::int32_t col, std::int32_t row, std::int32_t& cols, std::int32_t& rows) const;
    // Grows the range until every merge it meets lies wholly inside.
    void ExpandRangeToMerges(KXRANGE& range) const;
    // Zoomed sizes are trunc(size x zoom + 0.5); a merge's offset and size are sums of them.
    KXMERGECELLRECT GetMergeCellRect(std::int32_t col, std::int32_t row, double zoom) const;

    // ---- Rows and columns: inserted ones are empty with the default size and flag
    void InsertCols(std::int32_t pos, std::int32_t count);
    void InsertRows(std::int32_t pos, std::int32_t count);
    // Ignored unless at least one column stays; throws KXInvalidArg, changing nothing, when
    // pos + count runs past the last column.
    void DeleteCols(std::int32_t pos, std::int32_t count);
    void DeleteRows(std::int32_t pos, std::int32_t count);

    // ---- Pixel geometry in the view's client area (regions: 0 fixed columns x fixed rows,
    // 1 fixed columns x scrolled rows, 2 scrolled columns x fixed rows, 3 scrolled x scrolled)
    kx::LRect GetRangeClientRect(const KXRANGE& range) const;
    kx::LRect GetCellRect(std::int32_t col, std::int32_t row, int region) const;
    KXRANGE GetVisibleRange(int region) const;
    // Column and row found independently, -1 where none; a covered merge cell gives its owner.
    std::pair<std::int32_t, std::int32_t> HitTest(std::int32_t x, std::int32_t y) const;
    KXPAINTRANGES GetPaintRanges(const kx::LRect& rect) const;

    // ---- Styles
    const CKXStylePool<CKXGeneralStyle>& StyleList() const { return styleList_; }
    const CKXStylePool<CKXDataShowStyle>& NumberShowStyleList() const { return numberShowStyleList_; }
    const CKXGeneralStyle& DefaultStyle() const { return defaultStyle_; }
    const CKXDataShowStyle& DefaultNumberShowStyle() const { return defaultNumberShowStyle_; }
    void GetDefaultDataShowStyle(CKXDataShowStyle& style) const { style.Copy(defaultNumberShowStyle_); }

    // Copy-on-write change of one attribute over a range: copy sets the attribute from the
    // template, compare tells whether a style already has it. Bad ranges are ignored.
    using GeneralCopyFn = void (*)(CKXGeneralStyle& style, const CKXGeneralStyle& tmpl);
    using GeneralCompareFn = bool (*)(const CKXGeneralStyle& style, const CKXGeneralStyle& tmpl);
    using DataShowCopyFn = void (*)(CKXDataShowStyle& style, const CKXDataShowStyle& tmpl);
    using DataShowCompareFn = bool (*)(const CKXDataShowStyle& style, const CKXDataShowStyle& tmpl);
    void ApplyGeneralStyle(std::int32_t col1, std::int32_t row1, std::int32_t col2, std::int32_t row2,
                           GeneralCopyFn copy, GeneralCompareFn compare, const CKXGeneralStyle& tmpl,
                           bool repaint);
    void ApplyDataShowStyle(std::int32_t col1, std::int32_t row1, std::int32_t col2, std::int32_t row2,
                            DataShowCopyFn copy, DataShowCompareFn compare, const CKXDataShowStyle& tmpl,
                            bool repaint);

    // Each setter ignores a range that is not wholly inside the sheet and repaints once.
    void SetBgColor(std::int32_t col1, std::int32_t row1, std::int32_t col2, std::int32_t row2,
                    std::uint32_t color);
    void SetFgColor(std::int32_t col1, std::int32_t row1, std::int32_t col2, std::int32_t row2,
                    std::uint32_t color);
    void SetBold(std::int32_t col1, std::int32_t row1, std::int32_t col2, std::int32_t row2, bool on);
    void SetItalic(std::int32_t col1, std::int32_t row1, std::int32_t col2, std::int32_t row2, bool on);
    void SetUnderline(std::int32_t col1, std::int32_t row1, std::int32_t col2, std::int32_t row2, bool on);
    void SetFontSize(std::int32_t col1, std::int32_t row1, std::int32_t col2, std::int32_t row2,
                     std::int16_t size);
    void SetFontName(std::int32_t col1, std::int32_t row1, std::int32_t col2, std::int32_t row2,
                     QByteArrayView name);
    // The value's low 16 bits: 0 gives 0, 1 gives 1, anything else 2.
    void SetHorzAlign(std::int32_t col1, std::int32_t row1, std::int32_t col2, std::int32_t row2,
                      std::int32_t align);
    void SetVertAlign(std::int32_t col1, std::int32_t row1, std::int32_t col2, std::int32_t row2,
                      std::int32_t align);
    void SetReadOnly(std::int32_t col1, std::int32_t row1, std::int32_t col2, std::int32_t row2, bool on);
    // Name, bold, italic, underline and size in turn (no strike-out), one repaint.
    void SetFont(std::int32_t col1, std::int32_t row1, std::int32_t col2, std::int32_t row2,
                 QByteArrayView name, bool bold, bool italic, bool underline, std::int16_t size);
    void SetNumberFmtText(std::int32_t col1, std::int32_t row1, std::int32_t col2, std::int32_t row2);
    void SetNumberFmtNumber(std::int32_t col1, std::int32_t row1, std::int32_t col2, std::int32_t row2,
                            bool hideZero, std::int16_t decimalWidth, bool thousandSplit,
                            std::int16_t negativeFmt, std::int16_t curSymbol);
    void SetNumberFmtPercent(std::int32_t col1, std::int32_t row1, std::int32_t col2, std::int32_t row2,
                             bool hideZero, std::int16_t decimalWidth);
    void SetNumberFmtDateTime(std::int32_t col1, std::int32_t row1, std::int32_t col2, std::int32_t row2,
                              std::int16_t format);
    // A border between two cells belongs to both: the edge setters also set the facing border
    // of the neighbour outside the range.
    void SetBorderLeft(std::int32_t col1, std::int32_t row1, std::int32_t col2, std::int32_t row2,
                       std::int16_t value);
    void SetBorderTop(std::int32_t col1, std::int32_t row1, std::int32_t col2, std::int32_t row2,
                      std::int16_t value);
    void SetBorderRight(std::int32_t col1, std::int32_t row1, std::int32_t col2, std::int32_t row2,
                        std::int16_t value);
    void SetBorderBottom(std::int32_t col1, std::int32_t row1, std::int32_t col2, std::int32_t row2,
                         std::int16_t value);
    void SetBorderAll(std::int32_t col1, std::int32_t row1, std::int32_t col2, std::int32_t row2,
                      std::int16_t value);
    void SetBorderInsideAll(std::int32_t col1, std::int32_t row1, std::int32_t col2, std::int32_t row2,
                            std::int16_t value);
    void SetBorderInsideVert(std::int32_t col1, std::int32_t row1, std::int32_t col2, std::int32_t row2,
                             std::int16_t value);
    void SetBorderInsideHorz(std::int32_t col1, std::int32_t row1, std::int32_t col2, std::int32_t row2,
                             std::int16_t value);

    // ---- Pictures (at most 127, names unique byte for byte)
    bool AddPic(QByteArrayView name, const QString& path);
    // Cells showing later pictures follow them down one place; cells showing it show none.
    bool DelPic(QByteArrayView name);
    // Placement vertical x 3 + horizontal (a horizontal outside 0..2 is left, a vertical outside
    // 0..2 centre) or 9 to stretch; the low flag bits stay. A bad cell index throws.
    bool SetCellPic(std::int32_t col, std::int32_t row, QByteArrayView name, bool stretch, std::int16_t horz,
                    std::int16_t vert);
    void ClearCellPic(std::int32_t col, std::int32_t row);
    std::int32_t PictureCount() const { return static_cast<std::int32_t>(pictureList_.size()); }
    // Null for an index outside the list.
    const CKXPicture* GetPicture(std::int32_t index) const;
    // -1 when no picture has the name.
    std::int32_t FindPicture(QByteArrayView name) const;

    // ---- Print parameters (no repaint, no event)
    void SetDefaultPrtPara() { prtPara_ = PRTPARA{}; }
    PRTPARA GetPrtPara() const { return prtPara_; }
    void SetPrtPara(const PRTPARA& para) { prtPara_ = para; }

    // ---- Display text (CKXGridSheetShowText.cpp)
    // The raw text as a number format shows it; pure, for cells and the format dialog's samples.
    static KXShowText FormatShowText(const QByteArray& raw, const CKXDataShowStyle& style);
    // The cell's text by its number format (or the default one), with its negative mark. Changes
    // nothing: painting asks it. A bad index throws KXInvalidArg.
    KXShowText GetCellShowText(std::int32_t col, std::int32_t row) const;
    // Trimmed of ASCII blanks: an optional sign, then digits with at most one "."; a lone sign
    // or "." counts (as 0).
    static bool IsNumeric(QByteArrayView text);
    // The currency symbol of the cell's number format.
    QByteArray GetCurSymbol(std::int32_t col, std::int32_t row) const;
    static QByteArray CurSymbolText(std::int32_t curSymbol);
    // Chinese numerals: the year digit by digit, months and days as spoken (二十三).
    static QByteArray YearToChinese(std::int32_t year);
    static QByteArray MonthToChinese(std::int32_t month);
    static QByteArray DayToChinese(std::int32_t day);

    // ---- Cell drawing (CKXGridSheetDraw.cpp). A cell paints its part of its merge: the whole
    // merge is laid out and clipped to the cell. Sizes are trunc(size x zoom + 0.5). A bad
    // index throws KXInvalidArg before anything is drawn.
    // Screen: background, picture, text, grid lines or borders, and the focus mark (not-XOR).
    void DrawCell(QPainter& painter, std::int32_t col, std::int32_t row, std::int32_t x, std::int32_t y,
                  std::int32_t width, std::int32_t height, double zoom, bool gridLines);
    // The cells firstCol..lastCol side by side from (x, y); x ends after the last cell, y below
    // the row.
    void DrawRow(QPainter& painter, std::int32_t row, std::int32_t firstCol, std::int32_t lastCol,
                 std::int32_t& x, std::int32_t& y, double zoom, bool gridLines);
    // Paper, in logical units set by the caller: background, picture (zoomed) and text, then the
    // cell's own borders on its merge's outer edges as black lines; no grid, no focus mark.
    void DrawCellPrint(QPainter& painter, std::int32_t col, std::int32_t row, std::int32_t x, std::int32_t y,
                       std::int32_t width, std::int32_t height, double zoom);
    void DrawRowPrint(QPainter& painter, std::int32_t row, std::int32_t firstCol, std::int32_t lastCol,
                      std::int32_t& x, std::int32_t& y, double zoom);
    // The same with the edges of the sheet's lines at this zoom (ZoomedEdges): what it draws is the
    // same, at a cost that does not grow with the merges' sizes.
    void DrawRowPrint(QPainter& painter, std::int32_t row, std::int32_t firstCol, std::int32_t lastCol,
                      std::int32_t& x, std::int32_t& y, double zoom, const KXZoomedEdges& edges);
    KXZoomedEdges ZoomedEdges(double zoom) const;
    // The font a cell's text is drawn with: FontName cut to 31 bytes at a character boundary
    // (empty: "宋体"), -(trunc(FontSize x zoom + 0.5) x 96 / 72) pixels (0 gives 12), the style's
    // weight, italic, underline and strike-out.
    static QFont CellFont(const CKXGeneralStyle& style, double zoom);

    // ---- Excel exchange of one sheet through the exchange library's sheet handle (the workbook
    // steps around them are CKXXlsExchange's)
    // Name, every cell's raw text (numbers and percentages as numbers), widths, heights, the look
    // of every cell that has one of its own, merges. Nothing of the library is read.
    void SaveToXls(const CKXXlsApi& api, void* sheet) const;
    // Fills this sheet, made by the empty constructor, from the library's sheet through the
    // ordinary setters, so every cell gets a look of its own. False when the library's answers
    // are unusable: a count beyond the sheet limits or a text that does not arrive whole.
    bool LoadFromXls(const CKXXlsApi& api, void* sheet);

    // ---- For the workbook readers, which fill a sheet made by the empty constructor
    // Replaces cells, sizes, flags, merges and selection by cols x rows empty cells with the
    // default sizes (limits as the constructor's).
    void CreateCells(std::int32_t cols, std::int32_t rows);
    // Appends a pool entry with count 0 (equal entries are allowed) and returns its id.
    std::uint32_t AppendLoadedGeneralStyle(const CKXGeneralStyle& style);
    std::uint32_t AppendLoadedDataShowStyle(const CKXDataShowStyle& style);
    // Points a cell at pool entries by id (0 = none), counting the references; an id that names
    // no entry throws KXInvalidArg.
    void SetCellStyleIds(std::int32_t col, std::int32_t row, std::uint32_t generalId, std::uint32_t formatId);
    // The raw picture bytes of a cell (index byte with bit 7, placement in the high nibble).
    void SetCellPicBytes(std::int32_t col, std::int32_t row, std::uint8_t picIndex, std::uint8_t flags);
    // False when the list is full.
    bool AppendPicture(std::unique_ptr<CKXPicture> picture);
    // False, adding nothing, for a rectangle not wholly inside the sheet; overlaps are kept.
    bool AddLoadedMerge(const KXRANGE& range);
    // Stores a selection and focus clamped into the sheet; no event.
    void LoadSelection(const KXRANGE& range, const KXCELLPOS& focus);

    // ---- Workbook files (CKXGridSheetFile.cpp, CKXGridSheetXml.cpp)
    // The sheet record of the binary workbook file; each pool entry's SaveIndex becomes its
    // position. Throws what the archive throws.
    void Save(KXArchiveWriter& ar);
    // Reads one sheet record into a sheet made by the empty constructor; throws kx::FormatError
    // on damage (the caller drops the sheet).
    void Load(KXArchiveReader& ar);
    // Appends this sheet's Sheet element to sheetList; pool entries equal to the defaults get
    // SaveIndex -1 and are left out, the others are numbered from 0.
    void SaveToXml(CXmlDocument& doc, CXmlNode& sheetList);
    // The same element written straight out as the next child of sheetList, in the same bytes.
    void SaveToXml(KXXmlStreamWriter& out, KXXmlStreamWriter::Element& sheetList);
    // Reads one Sheet element (whatever its name) into a sheet made by the empty constructor,
    // writing the defaults back into the element. Throws KXInvalidArg for counts or indexes the
    // sheet cannot take (the caller drops the sheet). KXXmlSheetReader reads the same in steps.
    void LoadFromXml(CXmlNode& sheet);

    // One direction of the sheet (columns or rows) as the geometry walks it
    // (CKXGridSheetAxis.h), so that each rule is written once; the view walks it too.
    KXGridAxis AxisOf(bool cols) const;

private:
    friend class KXXmlSheetReader; // the pools' save indexes and the cell check

    // Both SaveToXml, over a DOM or a stream.
    template <class Out, class Node> void WriteXml(Out& out, Node& sheetList);

    bool IsRangeInside(const KXRANGE& r) const;
    // Each corner clamped into the sheet, then ordered (the sheet has cells).
    KXRANGE ClampedRange(const KXRANGE& r) const;
    void CheckCell(std::int32_t col, std::int32_t row) const;
    void CheckCol(std::int32_t col) const;
    void CheckRow(std::int32_t row) const;
    KXGRIDCELL& CellAt(std::int32_t col, std::int32_t row) { return cols_[col].Cells[row]; }
    void ReleaseCell(KXGRIDCELL& cell);

    void Invalidate();
    void RelayoutAndInvalidate();
    void FireSelectionChange();
    void InvalidateSelectionChange(const KXRANGE& before, bool drag);

    // Merges and selection after lines were inserted or deleted along one axis.
    bool ShiftForInsert(bool cols, std::int32_t pos, std::int32_t count);
    bool ShiftForDelete(bool cols, std::int32_t pos, std::int32_t count);
    void ExtendLow(KXRANGE& range, bool cols) const;
    void ExtendHigh(KXRANGE& range, bool cols) const;
    bool ShrinkLow(KXRANGE& range, bool cols) const;
    bool ShrinkHigh(KXRANGE& range, bool cols) const;

    // One field of the look over cells inside the sheet, through the applier.
    template <class V> void ApplyField(const KXRANGE& r, V CKXGeneralStyle::*field, const V& value);
    // The same after checking the range, then one repaint; a bad range does nothing.
    template <class V> void SetGeneralField(const KXRANGE& r, V CKXGeneralStyle::*field, const V& value);
    template <class Same, class Set> void SetDataShow(const KXRANGE& r, Same same, Set set);
    void InsideColBorders(const KXRANGE& r, std::int16_t value);
    void InsideRowBorders(const KXRANGE& r, std::int16_t value);

    // Drawing: the merge's background, picture and text into the part of it that is the cell.
    void PaintMergeBody(QPainter& painter, const KXMERGECELLRECT& merge, const KXCellBox& box,
                        double fontZoom, double pictureZoom);
    void DrawCellPrintIn(QPainter& painter, const KXMERGECELLRECT& merge, std::int32_t col, std::int32_t row,
                         std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                         double zoom);
    // The merge that holds the cell, or the cell alone.
    KXRANGE MergeOf(std::int32_t col, std::int32_t row) const;
    // GetMergeCellRect with the offsets and sizes taken from the edges.
    KXMERGECELLRECT MergeCellRectFrom(const KXZoomedEdges& edges, std::int32_t col, std::int32_t row) const;
    template <class DrawOne>
    void DrawCells(std::int32_t row, std::int32_t firstCol, std::int32_t lastCol, std::int32_t& x,
                   std::int32_t& y, double zoom, DrawOne drawOne);

    std::int32_t rowCount_ = 0;
    std::int32_t colCount_ = 0;
    std::int32_t fixedRowCount_ = 0;
    std::int32_t fixedColCount_ = 0;
    KXRANGE selectRange_;
    KXCELLPOS focusCell_;
    std::vector<CKXGridCol> cols_;
    std::vector<KXRANGE> mergeCellList_; // in the order they were made
    std::vector<std::int32_t> rowHeightList_;
    std::vector<std::int32_t> colWidthList_;
    CKXStylePool<CKXGeneralStyle> styleList_;
    CKXGeneralStyle defaultStyle_;
    CKXStylePool<CKXDataShowStyle> numberShowStyleList_;
    CKXDataShowStyle defaultNumberShowStyle_;
    PRTPARA prtPara_;
    std::vector<std::int32_t> rowFlagList_;
    std::vector<std::unique_ptr<CKXPicture>> pictureList_;
    IKXSheetView* ownerWnd_ = nullptr;
    CKXTextStore texts_;
};
