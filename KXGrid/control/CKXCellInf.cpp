/*
 * Serves the automation members of one cell by dispid. Col and Row come from the stored
 * coordinates, and Text goes straight to the sheet's text accessors. For every other member, Run
 * first fetches the cell's general style, which checks the cell. It then offers the member to the
 * shared format methods with the one-cell range, and finally handles the rest in a switch: getters
 * read the fetched style, and setters call the sheet's range setters with the same cell as both
 * corners.
 */
#include "CKXCellInf.h"

#include "CKXGridSheet.h"
#include "KXAutomationText.h"
#include "KXFormatMethods.h"
#include "KXGridDialogs.h"
#include "KXGridDispatch.h"
#include "KXGridLib.h"

using namespace kxcom;

CKXCellInf::CKXCellInf(std::weak_ptr<CKXGridCtrlLink> ctrl, const std::shared_ptr<CKXGridSheet>& sheet,
                       std::int32_t col, std::int32_t row)
    : CKXAutomationObject(std::move(ctrl), sheet)
    , col_(col)
    , row_(row) {}

ComPtr<IDispatch> CKXCellInf::Create(std::weak_ptr<CKXGridCtrlLink> ctrl,
                                     const std::shared_ptr<CKXGridSheet>& sheet, std::int32_t col,
                                     std::int32_t row) {
    // Adopt takes over the one reference that new gives, without adding another.
    return ComPtr<IDispatch>::Adopt(new CKXCellInf(std::move(ctrl), sheet, col, row));
}

const DispInterface& CKXCellInf::Interface() {
    return KXGridDispatch::Cell();
}

Variant CKXCellInf::Run(const CKXObjectRefs::Held& held, const Member& m, Access access,
                        std::span<Variant> a) {
    namespace Id = KXGridLib::CellId;
    CKXGridSheet& s = held.Sheet();
    const std::int32_t c = col_, r = row_;
    // Col and Row are answered before any sheet call, so they work even for a cell outside the
    // sheet.
    if (m.dispid == Id::Col)
        return Variant::I4(c);
    if (m.dispid == Id::Row)
        return Variant::I4(r);
    // Any access other than Get is treated as a put, whose value is a[0].
    const bool get = access == Access::Get;
    // The text first: a whole sheet is read through it. Its accessors check the cell.
    if (m.dispid == Id::Text) {
        if (get)
            return Variant::Str(Cp936ToBstr(s.GetCellText(c, r)));
        s.SetCellText(c, r, BstrToCp936(a[0].bstr()));
        return {};
    }
    // Every other member needs the cell inside the sheet too: the invalid-argument error
    // (the range setters alone would ignore it silently).
    const CKXGeneralStyle& style = s.GetCellGeneralStyle(c, r);
    // A true result means a shared format method handled the member for the one-cell range, so
    // nothing more is done.
    if (RunFormatMethod(s, {c, r, c, r}, m.dispid, a, held.Ctrl().DialogOwner()))
        return {};
    switch (m.dispid) {
    case Id::BgClr:
        if (get)
            return Variant::UI4(style.BgColor);
        // The put converts the OLE colour with kx::TranslateOleColor, while the get returns the
        // stored value as it is.
        s.SetBgColor(c, r, c, r, kx::TranslateOleColor(a[0].ui4()));
        return {};
    case Id::FgClr:
        if (get)
            return Variant::UI4(style.FgColor);
        s.SetFgColor(c, r, c, r, kx::TranslateOleColor(a[0].ui4()));
        return {};
    case Id::LeftBorder:
        if (get)
            return Variant::I2(style.LeftBorder);
        s.SetBorderLeft(c, r, c, r, a[0].i2());
        return {};
    case Id::TopBorder:
        if (get)
            return Variant::I2(style.TopBorder);
        s.SetBorderTop(c, r, c, r, a[0].i2());
        return {};
    case Id::RightBorder:
        if (get)
            return Variant::I2(style.RightBorder);
        s.SetBorderRight(c, r, c, r, a[0].i2());
        return {};
    case Id::BottomBorder:
        if (get)
            return Variant::I2(style.BottomBorder);
        s.SetBorderBottom(c, r, c, r, a[0].i2());
        return {};
    case Id::FontName:
        if (get)
            return Variant::Str(Cp936ToBstr(style.FontName));
        s.SetFontName(c, r, c, r, BstrToCp936(a[0].bstr()));
        return {};
    case Id::FontBold:
        if (get)
            return Variant::Bool(style.Bold);
        // Any nonzero VARIANT_BOOL counts as true, not only -1.
        s.SetBold(c, r, c, r, a[0].boolVal() != 0);
        return {};
    case Id::FontItalic:
        if (get)
            return Variant::Bool(style.Italic);
        s.SetItalic(c, r, c, r, a[0].boolVal() != 0);
        return {};
    case Id::FontUnderline:
        if (get)
            return Variant::Bool(style.Underline);
        s.SetUnderline(c, r, c, r, a[0].boolVal() != 0);
        return {};
    case Id::FontSize:
        if (get)
            return Variant::I2(style.FontSize);
        s.SetFontSize(c, r, c, r, a[0].i2());
        return {};
    case Id::HorzAlign:
        if (get)
            return Variant::I4(style.HorzAlign);
        s.SetHorzAlign(c, r, c, r, a[0].i4());
        return {};
    case Id::VertAlign:
        if (get)
            return Variant::I4(style.VertAlign);
        s.SetVertAlign(c, r, c, r, a[0].i4());
        return {};
    case Id::ReadOnly:
        if (get)
            return Variant::Bool(style.ReadOnly);
        s.SetReadOnly(c, r, c, r, a[0].boolVal() != 0);
        return {};
    case Id::IsMergeCell: {
        // Only the returned flag is reported; the span counts are discarded.
        std::int32_t cols = 0, rows = 0;
        return Variant::Bool(s.GetMergeSpan(c, r, cols, rows));
    }
    case Id::UnMergeCell: {
        KXRANGE range{c, r, c, r};
        // Widens the one-cell range to the merged block that holds the cell, so unmerging works
        // from any cell of the block, not only its first.
        s.ExpandRangeToMerges(range);
        s.UnMergeCells(range.Col1, range.Row1, range.Col2, range.Row2);
        return {};
    }
    case Id::SetCellPic: {
        // The model takes the placement's parts as 16-bit values: anything outside 0-2 means the
        // same to it (horizontal left, vertical centre) as -1.
        const auto part = [](std::int32_t v) { return static_cast<std::int16_t>(v >= 0 && v <= 2 ? v : -1); };
        // The arguments are a[0], a code page 936 text; a[1], a flag; and a[2] and a[3], the two
        // placement parts, each passed through part. For example, 2 stays 2 and 7 becomes -1.
        s.SetCellPic(c, r, BstrToCp936(a[0].bstr()), a[1].boolVal() != 0, part(a[2].i4()), part(a[3].i4()));
        return {};
    }
    case Id::SetCellPicWin:
        // The dialog owner is null while the control's window is hidden.
        SetCellPicWin(s, c, r, held.Ctrl().DialogOwner());
        return {};
    case Id::ClearCellPic:
        s.ClearCellPic(c, r);
        return {};
    default:
        // Reached only by a dispid of the cell table that no case above handles.
        throw std::logic_error("member without a body");
    }
}
