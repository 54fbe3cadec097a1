// The sheet record of the binary workbook file: writer and bounded reader.
#include "CKXGridSheet.h"

#include "KXArchive.h"
#include "KXLoadedSheet.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

// Smallest records, for checking counts against the bytes left.
constexpr std::size_t kMinGeneralStyle = 26;
// A format of a kind other than number, percent or date-time is only its 4-byte kind, as
// ReadNumberFormat shows.
constexpr std::size_t kMinNumberFormat = 4;
constexpr std::size_t kMinPicture = 5;
// Four corners of 4 bytes each.
constexpr std::size_t kMinMerge = 16;
// An index and a value of 4 bytes each.
constexpr std::size_t kMinPair = 8;
// Row, column, style, format and picture marker are five 4-byte ints; the text adds to that.
constexpr std::size_t kMinCell = 21;

// The field order here must match ReadHeaderFooter exactly; Align is cut to one byte.
void WriteHeaderFooter(KXArchiveWriter& ar, const PRTHEADERFOOTER& hf) {
    ar.String(hf.Content);
    ar.Byte(static_cast<std::uint8_t>(hf.Align));
    ar.String(hf.FontName);
    ar.Int(hf.FontSize);
    ar.Bool(hf.FontBold);
    ar.Bool(hf.FontItalic);
    ar.Bool(hf.Underline);
    ar.Bool(hf.StrikeOut);
}

// Reads back in the order WriteHeaderFooter wrote, with the values taken as they stand.
PRTHEADERFOOTER ReadHeaderFooter(KXArchiveReader& ar) {
    PRTHEADERFOOTER hf;
    hf.Content = ar.String();
    hf.Align = ar.Byte();
    hf.FontName = ar.String();
    hf.FontSize = ar.Int();
    hf.FontBold = ar.Bool();
    hf.FontItalic = ar.Bool();
    hf.Underline = ar.Bool();
    hf.StrikeOut = ar.Bool();
    return hf;
}

// Paper size, margins and header and footer positions go as eight ints in the order listed;
// ReadPrtPara reads the same list in the same order.
void WritePrtPara(KXArchiveWriter& ar, const PRTPARA& p) {
    ar.Byte(static_cast<std::uint8_t>(p.PaperOrientation));
    ar.Word(p.PaperCode);
    for (const std::int32_t v :
         {p.Width, p.Height, p.Left, p.Top, p.Right, p.Bottom, p.PaperHeaderPos, p.PaperFooterPos})
        ar.Int(v);
    ar.Bool(p.HorzCenter);
    ar.Bool(p.VertCenter);
    ar.Int(p.ZoomScale);
    ar.Bool(p.AdjustOnePage);
    ar.Int(p.TopTitleRowCount); // top, bottom, left: the file's order
    ar.Int(p.BottomTitleRowCount);
    ar.Int(p.LeftTitleColCount);
    ar.Byte(static_cast<std::uint8_t>(p.PrintOrder));
    WriteHeaderFooter(ar, p.PaperHeader);
    WriteHeaderFooter(ar, p.PaperFooter);
}

// The mirror of WritePrtPara; both header and footer records follow the fixed fields.
PRTPARA ReadPrtPara(KXArchiveReader& ar) {
    PRTPARA p;
    p.PaperOrientation = ar.Byte();
    p.PaperCode = ar.Word();
    for (std::int32_t* v :
         {&p.Width, &p.Height, &p.Left, &p.Top, &p.Right, &p.Bottom, &p.PaperHeaderPos, &p.PaperFooterPos})
        *v = ar.Int();
    p.HorzCenter = ar.Bool();
    p.VertCenter = ar.Bool();
    p.ZoomScale = ar.Int();
    p.AdjustOnePage = ar.Bool();
    p.TopTitleRowCount = ar.Int();
    p.BottomTitleRowCount = ar.Int();
    p.LeftTitleColCount = ar.Int();
    p.PrintOrder = ar.Byte();
    p.PaperHeader = ReadHeaderFooter(ar);
    p.PaperFooter = ReadHeaderFooter(ar);
    return p;
}

// Font size and the four borders go as 16-bit words and the colours as 32-bit ints, so
// ReadGeneralStyle must read the same widths in this order.
void WriteGeneralStyle(KXArchiveWriter& ar, const CKXGeneralStyle& s) {
    ar.String(s.FontName);
    ar.Word(s.FontSize);
    ar.Bool(s.Bold);
    ar.Bool(s.Italic);
    ar.Bool(s.Underline);
    ar.Bool(s.StrikeOut);
    ar.Byte(static_cast<std::uint8_t>(s.HorzAlign));
    ar.Byte(static_cast<std::uint8_t>(s.VertAlign));
    for (const std::int16_t border : {s.LeftBorder, s.TopBorder, s.RightBorder, s.BottomBorder})
        ar.Word(border);
    ar.Int(static_cast<std::int32_t>(s.BgColor));
    ar.Int(static_cast<std::int32_t>(s.FgColor));
    ar.Bool(s.ReadOnly);
}

CKXGeneralStyle ReadGeneralStyle(KXArchiveReader& ar) {
    CKXGeneralStyle s;
    // Init runs first, so any field the record does not carry keeps the value Init gives it.
    s.Init();
    s.FontName = ar.String();
    s.FontSize = ar.Word();
    s.Bold = ar.Bool();
    s.Italic = ar.Bool();
    s.Underline = ar.Bool();
    s.StrikeOut = ar.Bool();
    s.HorzAlign = ar.Byte(); // widened without sign
    s.VertAlign = ar.Byte();
    for (std::int16_t* border : {&s.LeftBorder, &s.TopBorder, &s.RightBorder, &s.BottomBorder})
        *border = ar.Word();
    // The colour's bits travel as a signed int and are cast back, so a value such as 0xFFFFFFFF
    // comes back unchanged.
    s.BgColor = static_cast<std::uint32_t>(ar.Int());
    s.FgColor = static_cast<std::uint32_t>(ar.Int());
    s.ReadOnly = ar.Bool();
    return s;
}

// The kind goes first and then only the fields of that kind; any other kind writes the kind alone.
void WriteNumberFormat(KXArchiveWriter& ar, const CKXDataShowStyle& f) {
    ar.Int(f.ShowFormat);
    switch (f.ShowFormat) {
    case CKXDataShowStyle::kNumber:
        ar.Bool(f.Number.HideZero);
        ar.Word(f.Number.DecimalWidth);
        ar.Bool(f.Number.ThousandSplit);
        ar.Word(f.Number.NegativeFmt);
        ar.Word(f.Number.CurSymbol);
        break;
    case CKXDataShowStyle::kPercent:
        ar.Bool(f.Percent.HideZero);
        ar.Word(f.Percent.DecimalWidth);
        break;
    case CKXDataShowStyle::kDateTime:
        ar.Word(f.DataTimeFormat);
        break;
    default:
        break;
    }
}

CKXDataShowStyle ReadNumberFormat(KXArchiveReader& ar) {
    CKXDataShowStyle f;
    f.Init();
    // The kind read is switched on rather than stored, so ShowFormat only takes one of the three
    // known kinds and keeps Init's value otherwise.
    switch (ar.Int()) {
    case CKXDataShowStyle::kNumber:
        f.ShowFormat = CKXDataShowStyle::kNumber;
        f.Number.HideZero = ar.Bool();
        f.Number.DecimalWidth = ar.Word();
        f.Number.ThousandSplit = ar.Bool();
        f.Number.NegativeFmt = ar.Word();
        f.Number.CurSymbol = ar.Word();
        break;
    case CKXDataShowStyle::kPercent:
        f.ShowFormat = CKXDataShowStyle::kPercent;
        f.Percent.HideZero = ar.Bool();
        f.Percent.DecimalWidth = ar.Word();
        break;
    case CKXDataShowStyle::kDateTime:
        f.ShowFormat = CKXDataShowStyle::kDateTime;
        f.DataTimeFormat = ar.Word();
        break;
    default:
        break; // any other kind reads nothing more and stays a text format
    }
    return f;
}

// (index, value) pairs of the entries unlike the default, ascending.
void WritePairs(KXArchiveWriter& ar, const std::vector<std::int32_t>& values, std::int32_t byDefault) {
    // The count and the loop below use the same test, so the count matches the pairs written;
    // values {20, 20, 30} with default 20 write 1, then (2, 30).
    ar.Int(static_cast<std::int32_t>(
        std::count_if(values.begin(), values.end(), [&](std::int32_t v) { return v != byDefault; })));
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i] != byDefault) {
            ar.Int(static_cast<std::int32_t>(i));
            ar.Int(values[i]);
        }
    }
}

std::vector<std::pair<std::int32_t, std::int32_t>> ReadPairs(KXArchiveReader& ar, std::int32_t limit,
                                                             const char* what) {
    // Count weighs the count against 8 bytes per pair before the reserve, so a huge count from the
    // file cannot make a huge allocation.
    const std::int32_t n = ar.Count(kMinPair, what);
    std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
    pairs.reserve(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i) {
        const std::int32_t index = ar.Int();
        const std::int32_t value = ar.Int();
        // Each index must lie in 0..limit-1; the value is not checked, and duplicate indexes are
        // kept in file order.
        if (index < 0 || index >= limit)
            throw kx::FormatError(std::string(what) + " index " + std::to_string(index) +
                                  " outside the sheet");
        pairs.emplace_back(index, value);
    }
    return pairs;
}

} // namespace

// The sections follow Load's order: name, sizes, print settings, styles, formats, pictures,
// selection and focus, merges, heights, widths, row flags, cells; changing one side without the
// other breaks every later section.
void CKXGridSheet::Save(KXArchiveWriter& ar) {
    ar.String(SheetName);
    ar.Int(colCount_);
    ar.Int(rowCount_);
    ar.Int(fixedColCount_);
    ar.Int(fixedRowCount_);
    WritePrtPara(ar, prtPara_);

    // Every entry, also one no cell uses; its position is what the cells name.
    styleList_.SetSaveIndexes();
    ar.Int(styleList_.Count());
    for (std::int32_t i = 0; i < styleList_.Count(); ++i)
        WriteGeneralStyle(ar, styleList_.At(i));
    numberShowStyleList_.SetSaveIndexes();
    ar.Int(numberShowStyleList_.Count());
    for (std::int32_t i = 0; i < numberShowStyleList_.Count(); ++i)
        WriteNumberFormat(ar, numberShowStyleList_.At(i));

    // Each picture goes as name, byte size, then the bytes; Load checks that size against the
    // bytes left.
    ar.Int(PictureCount());
    for (const auto& picture : pictureList_) {
        ar.String(picture->name);
        ar.Int(picture->size());
        ar.Bytes(picture->data());
    }

    // Selection corners then focus, in the order Load reads into the layout.
    for (const std::int32_t v : {selectRange_.Col1, selectRange_.Row1, selectRange_.Col2, selectRange_.Row2,
                                 focusCell_.Col, focusCell_.Row})
        ar.Int(v);
    ar.Int(static_cast<std::int32_t>(mergeCellList_.size()));
    for (const KXRANGE& m : mergeCellList_)
        for (const std::int32_t v : {m.Col1, m.Row1, m.Col2, m.Row2})
            ar.Int(v);
    // Only entries unlike the default are written, as heights, widths, then row flags, matching
    // Load.
    WritePairs(ar, rowHeightList_, DefaultRowHeight);
    WritePairs(ar, colWidthList_, DefaultColWidth);
    WritePairs(ar, rowFlagList_, DefaultRowFlag);

    // A cell with no text, no styles and no picture writes no record.
    const auto written = [](const KXGRIDCELL& c) {
        return c.Text != 0 || c.GeneralShowStyle != 0 || c.NumberShowStyle != 0 || c.HasPicture();
    };
    // The count is taken in a first pass, because it must precede the records.
    std::int64_t count = 0;
    for (const CKXGridCol& col : cols_)
        count += std::count_if(col.Cells.begin(), col.Cells.end(), written);
    ar.Int(static_cast<std::int32_t>(count)); // at most 256 x 65536
    // Records go out row by row, columns ascending within a row.
    for (std::int32_t r = 0; r < rowCount_; ++r) {
        for (std::int32_t c = 0; c < colCount_; ++c) {
            const KXGRIDCELL& cell = cols_[c].Cells[r];
            if (!written(cell))
                continue;
            ar.Int(r);
            ar.Int(c);
            const std::string_view text = texts_.Get(cell.Text);
            ar.String(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
            // A style id of 0 means none and is written as -1; otherwise the position
            // SetSaveIndexes gave it.
            ar.Int(cell.GeneralShowStyle ? styleList_.Get(cell.GeneralShowStyle).SaveIndex : -1);
            ar.Int(cell.NumberShowStyle ? numberShowStyleList_.Get(cell.NumberShowStyle).SaveIndex : -1);
            // The marker 1 is followed by two bytes, the picture index and its placement; -1
            // stands alone.
            if (cell.HasPicture()) {
                ar.Int(1);
                ar.Byte(static_cast<std::uint8_t>(cell.PictureIndex()));
                ar.Byte(cell.PicAlign());
            } else {
                ar.Int(-1);
            }
        }
    }
}

// The layout is gathered first and applied before the cell records, which are then checked against
// colCount_ and rowCount_.
void CKXGridSheet::Load(KXArchiveReader& ar) {
    KXLoadedLayout layout;
    SheetName = ar.String();
    layout.cols = ar.Int();
    layout.rows = ar.Int();
    layout.fixedCols = ar.Int();
    layout.fixedRows = ar.Int();
    // Columns and rows are bounded here because they become the limits of the pairs read below.
    if (layout.cols < 0 || layout.cols > kMaxCols || layout.rows < 0 || layout.rows > kMaxRows)
        throw kx::FormatError("a sheet of " + std::to_string(layout.cols) + " columns and " +
                              std::to_string(layout.rows) + " rows (at most 256 x 65536)");
    layout.prtPara = ReadPrtPara(ar);

    // Count weighs the count against 26 bytes per style first; styleIds maps each file position to
    // the id the loaded pool returns.
    std::vector<std::uint32_t> styleIds(
        static_cast<std::size_t>(ar.Count(kMinGeneralStyle, "general styles")));
    for (std::uint32_t& id : styleIds)
        id = AppendLoadedGeneralStyle(ReadGeneralStyle(ar));
    std::vector<std::uint32_t> formatIds(
        static_cast<std::size_t>(ar.Count(kMinNumberFormat, "number formats")));
    for (std::uint32_t& id : formatIds)
        id = AppendLoadedDataShowStyle(ReadNumberFormat(ar));

    // A picture that does not decode is skipped, and so is every one after the 127th kept; cells
    // name pictures by their place in the file.
    std::vector<std::int32_t> keptAt(static_cast<std::size_t>(ar.Count(kMinPicture, "pictures")), -1);
    // keptAt maps each file position to what KeepLoadedPicture returns; a negative entry is
    // treated as not kept when cells name it.
    for (std::int32_t& kept : keptAt) {
        QByteArray name = ar.String();
        const std::int32_t size = ar.Int();
        // A negative or oversized size throws before any bytes are read.
        if (size < 0 || static_cast<std::size_t>(size) > ar.Remaining())
            throw kx::FormatError("a picture of " + std::to_string(size) + " bytes with " +
                                  std::to_string(ar.Remaining()) + " left");
        kept = KeepLoadedPicture(*this, std::move(name), ar.Bytes(static_cast<std::size_t>(size)));
    }

    // Selection and focus are only stored here; ApplyLoadedLayout receives them with the rest.
    for (std::int32_t* v : {&layout.selection.Col1, &layout.selection.Row1, &layout.selection.Col2,
                            &layout.selection.Row2, &layout.focus.Col, &layout.focus.Row})
        *v = ar.Int();
    layout.merges.resize(static_cast<std::size_t>(ar.Count(kMinMerge, "merges")));
    for (KXRANGE& m : layout.merges)
        for (std::int32_t* v : {&m.Col1, &m.Row1, &m.Col2, &m.Row2})
            *v = ar.Int();
    // Heights and flags are bounded by rows and widths by columns: with 100 rows a height at index
    // 100 throws.
    layout.heights = ReadPairs(ar, layout.rows, "row height");
    layout.widths = ReadPairs(ar, layout.cols, "column width");
    layout.flags = ReadPairs(ar, layout.rows, "row flag");
    ApplyLoadedLayout(*this, layout);

    const std::int32_t cells = ar.Count(kMinCell, "cells");
    for (std::int32_t i = 0; i < cells; ++i) {
        const std::int32_t row = ar.Int();
        const std::int32_t col = ar.Int();
        // The bounds here are the sheet's sizes after ApplyLoadedLayout.
        if (col < 0 || col >= colCount_ || row < 0 || row >= rowCount_)
            throw kx::FormatError("a cell record for (" + std::to_string(col) + ", " + std::to_string(row) +
                                  ") outside the sheet");
        const QByteArray text = ar.String();
        const std::int32_t style = ar.Int();
        const std::int32_t format = ar.Int();
        // Only the upper end is checked; any negative number means no style and becomes id 0
        // below, so -1 loads as 0, while 3 with three styles throws.
        if (style >= static_cast<std::int32_t>(styleIds.size()) ||
            format >= static_cast<std::int32_t>(formatIds.size()))
            throw kx::FormatError("a cell names a style past the end of its pool");
        std::uint8_t picIndex = 0;
        std::uint8_t picFlags = 0;
        const std::int32_t marker = ar.Int();
        // Marker 1 reads two bytes and -1 reads none; any other marker throws.
        if (marker == 1) {
            const std::uint8_t filePos = ar.Byte();
            const std::uint8_t placement = ar.Byte();
            // A position past the list or a picture not kept leaves the cell without one, though
            // its two bytes are still consumed.
            if (filePos < keptAt.size() && keptAt[filePos] >= 0) {
                // The kept index is joined with kHasPicture, and the placement's low four bits
                // move to the high nibble: 0x29 gives 0x90.
                picIndex = static_cast<std::uint8_t>(KXGRIDCELL::kHasPicture | keptAt[filePos]);
                picFlags = static_cast<std::uint8_t>((placement & 0x0F) << 4);
            }
        } else if (marker != -1) {
            throw kx::FormatError("a cell picture marker of " + std::to_string(marker));
        }
        ApplyLoadedCell(*this, col, row, text, style >= 0 ? styleIds[static_cast<std::size_t>(style)] : 0,
                        format >= 0 ? formatIds[static_cast<std::size_t>(format)] : 0, picIndex, picFlags);
    }
}
