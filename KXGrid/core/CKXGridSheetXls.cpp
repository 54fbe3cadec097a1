// The sheet: Excel export and import through the exchange library's functions.
#include "CKXGridSheet.h"

#include "CKXXlsLibrary.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::int32_t kTextBuffer = 1024;
// A BIFF8 string holds at most 65535 characters, two bytes each in code page 936.
constexpr std::int32_t kMaxTextBytes = 131070;

// The one text buffer of an import. The library answers 0 when the text and its NUL fit the
// size it is given, else 1 with the length the text needs: then the buffer grows and the call
// is repeated once, so a long name or text arrives whole.
class TextBuffer {
public:
    // get(buffer, &size) is one library call; false when its answers are unusable.
    template <class Get> bool Read(Get get, std::string_view& text) {
        std::memset(buf_.data(), 0, kTextBuffer);
        std::int32_t size = kTextBuffer;
        const std::int32_t result = get(buf_.data(), &size);
        if (result == 0) {
            text = {buf_.data(), strnlen(buf_.data(), kTextBuffer)};
            return true;
        }
        if (result != 1 || size < 0 || size > kMaxTextBytes)
            return false;
        const auto need = static_cast<std::size_t>(size) + 1;
        if (buf_.size() < need)
            buf_.resize(need);
        std::memset(buf_.data(), 0, need);
        std::int32_t again = size + 1;
        if (get(buf_.data(), &again) != 0)
            return false;
        text = {buf_.data(), strnlen(buf_.data(), need)};
        return true;
    }

private:
    std::vector<char> buf_ = std::vector<char>(kTextBuffer);
};

} // namespace

void CKXGridSheet::SaveToXls(const CKXXlsApi& api, void* sheet) const {
    api.SetSheetName(sheet, SheetName.constData());
    std::string text; // reused: the library takes NUL-terminated texts
    for (std::int32_t r = 0; r < rowCount_; ++r) {
        for (std::int32_t c = 0; c < colCount_; ++c) {
            const KXGRIDCELL& cell = cols_[c].Cells[r];
            bool number = false;
            if (cell.NumberShowStyle) {
                const std::int32_t format = numberShowStyleList_.Get(cell.NumberShowStyle).ShowFormat;
                number = format == CKXDataShowStyle::kNumber || format == CKXDataShowStyle::kPercent;
            }
            text.assign(texts_.Get(cell.Text));
            api.SetCellValue(sheet, c, r, number ? 1 : 2, text.c_str());
        }
    }
    for (std::int32_t c = 0; c < colCount_; ++c)
        api.SetColWidth(sheet, c, colWidthList_[c]);
    for (std::int32_t r = 0; r < rowCount_; ++r)
        api.SetRowHeight(sheet, r, rowHeightList_[r]);
    // Cells on the default look get no format calls.
    for (std::int32_t r = 0; r < rowCount_; ++r) {
        for (std::int32_t c = 0; c < colCount_; ++c) {
            const std::uint32_t id = cols_[c].Cells[r].GeneralShowStyle;
            if (!id)
                continue;
            const CKXGeneralStyle& s = styleList_.Get(id);
            api.SetFont(sheet, c, r, c, r, 134, s.FontName.constData(), s.FontSize, s.Bold ? 1 : 0,
                        s.Italic ? 1 : 0, s.StrikeOut ? 1 : 0, s.Underline ? 1 : 0);
            api.SetForeColor(sheet, c, r, c, r, s.FgColor);
            api.SetBorder(sheet, c, r, c, r, s.LeftBorder, s.TopBorder, s.RightBorder, s.BottomBorder);
            api.SetAlign(sheet, c, r, c, r, s.HorzAlign, s.VertAlign);
            api.SetBkColor(sheet, c, r, c, r, s.BgColor);
        }
    }
    for (const KXRANGE& m : mergeCellList_)
        api.Merge(sheet, m.Col1, m.Row1, m.Col2, m.Row2);
}

bool CKXGridSheet::LoadFromXls(const CKXXlsApi& api, void* sheet) {
    // No view: the setters below neither repaint nor fire.
    SetOwnerWnd(nullptr);
    TextBuffer buffer;
    std::string_view text;
    if (!buffer.Read([&](char* b, std::int32_t* size) { return api.GetName(sheet, b, size); }, text))
        return false;
    SheetName = QByteArray(text.data(), static_cast<qsizetype>(text.size()));

    std::int32_t cols = 0, rows = 0;
    api.GetColCount(sheet, &cols);
    api.GetRowCount(sheet, &rows);
    if (cols < 0 || cols > kMaxCols || rows < 0 || rows > kMaxRows)
        return false;
    CreateCells(cols, rows); // default row flags, selection (0, 0, 0, 0), focus (0, 0)
    fixedColCount_ = 0;
    fixedRowCount_ = 0;
    SetDefaultPrtPara();
    ScrollCol = 0;
    ScrollRow = 0;

    // Straight into the list, in the library's order: overlaps stay and no size limit applies.
    std::int32_t merges = 0;
    api.GetMergeCellCount(sheet, &merges);
    for (std::int32_t i = 0; i < merges; ++i) {
        std::int32_t c1 = 0, r1 = 0, c2 = 0, r2 = 0;
        api.GetMergeCell(sheet, static_cast<std::uint32_t>(i), &c1, &r1, &c2, &r2);
        AddLoadedMerge({c1, r1, c2, r2}); // dropped unless inside the sheet
    }
    for (std::int32_t c = 0; c < cols; ++c) {
        std::int32_t width = 0;
        api.GetColWidth(sheet, c, &width);
        colWidthList_[c] = width;
    }
    for (std::int32_t r = 0; r < rows; ++r) {
        std::int32_t height = 0;
        api.GetRowHeight(sheet, r, &height);
        rowHeightList_[r] = height;
    }

    // Column by column, the order the library reads fastest. The cells are new and empty.
    for (std::int32_t c = 0; c < cols; ++c) {
        for (std::int32_t r = 0; r < rows; ++r) {
            const auto get = [&](char* b, std::int32_t* size) {
                return api.GetCellValue(sheet, c, r, 0, b, size);
            };
            if (!buffer.Read(get, text))
                return false;
            if (!text.empty())
                CellAt(c, r).Text = texts_.Add(text);
        }
    }

    // The looks through the ordinary setters, in four passes: the pool order they leave is the
    // one a later grid-file save writes.
    for (std::int32_t c = 0; c < cols; ++c) {
        for (std::int32_t r = 0; r < rows; ++r) {
            std::int32_t horz = 0, vert = 0;
            api.GetAlign(sheet, c, r, &horz, &vert);
            SetHorzAlign(c, r, c, r, horz);
            SetVertAlign(c, r, c, r, vert);
        }
    }
    // A zero side is not set: its setter would clear the facing side that a neighbour read
    // earlier has set (a line under a header row is often stored on the header cells only).
    for (std::int32_t c = 0; c < cols; ++c) {
        for (std::int32_t r = 0; r < rows; ++r) {
            std::int32_t left = 0, top = 0, right = 0, bottom = 0;
            api.GetBorder(sheet, c, r, &left, &top, &right, &bottom);
            if (const auto v = static_cast<std::int16_t>(left))
                SetBorderLeft(c, r, c, r, v);
            if (const auto v = static_cast<std::int16_t>(top))
                SetBorderTop(c, r, c, r, v);
            if (const auto v = static_cast<std::int16_t>(right))
                SetBorderRight(c, r, c, r, v);
            if (const auto v = static_cast<std::int16_t>(bottom))
                SetBorderBottom(c, r, c, r, v);
        }
    }
    for (std::int32_t c = 0; c < cols; ++c) {
        for (std::int32_t r = 0; r < rows; ++r) {
            std::uint32_t fore = 0;
            api.GetForeColor(sheet, c, r, &fore);
            SetFgColor(c, r, c, r, fore);
            std::uint32_t back = 0;
            api.GetBkColor(sheet, c, r, &back);
            SetBgColor(c, r, c, r, back);
        }
    }
    // Strike-out is read and not applied: the grid's font setter has no strike-out.
    char name[kTextBuffer];
    for (std::int32_t c = 0; c < cols; ++c) {
        for (std::int32_t r = 0; r < rows; ++r) {
            std::memset(name, 0, sizeof name);
            std::int32_t size = 0, bold = 0, italic = 0, strikeOut = 0, underline = 0;
            api.GetFont(sheet, c, r, name, &size, &bold, &italic, &strikeOut, &underline);
            name[kTextBuffer - 1] = '\0';
            SetFont(c, r, c, r, QByteArrayView(name, static_cast<qsizetype>(std::strlen(name))), bold != 0,
                    italic != 0, underline != 0, static_cast<std::int16_t>(size));
        }
    }
    return true;
}
