/*
 * Serves the automation members of a cell rectangle by dispid, and ignores the access kind. The
 * shared format methods get the whole stored range first. Left, Top, Right and Bottom return the
 * stored corners. Every other member is a put that hands the four corners and a[0] to the matching
 * sheet range setter, and returns an empty Variant.
 */
#include "CKXCellRangeInf.h"

#include "CKXGridSheet.h"
#include "KXAutomationText.h"
#include "KXFormatMethods.h"
#include "KXGridDispatch.h"
#include "KXGridLib.h"

using namespace kxcom;

CKXCellRangeInf::CKXCellRangeInf(std::weak_ptr<CKXGridCtrlLink> ctrl,
                                 const std::shared_ptr<CKXGridSheet>& sheet, const KXRANGE& range)
    : CKXAutomationObject(std::move(ctrl), sheet)
    , range_(range) {}

ComPtr<IDispatch> CKXCellRangeInf::Create(std::weak_ptr<CKXGridCtrlLink> ctrl,
                                          const std::shared_ptr<CKXGridSheet>& sheet, const KXRANGE& range) {
    // Adopt takes over the single reference from new.
    return ComPtr<IDispatch>::Adopt(new CKXCellRangeInf(std::move(ctrl), sheet, range));
}

const DispInterface& CKXCellRangeInf::Interface() {
    return KXGridDispatch::CellRange();
}

Variant CKXCellRangeInf::Run(const CKXObjectRefs::Held& held, const Member& m, Access, std::span<Variant> a) {
    namespace Id = KXGridLib::RangeId;
    CKXGridSheet& s = held.Sheet();
    const KXRANGE& r = range_;
    // Tried first. When it returns true, the member was handled for the whole rectangle.
    if (RunFormatMethod(s, r, m.dispid, a, held.Ctrl().DialogOwner()))
        return {};
    switch (m.dispid) {
    case Id::Left:
        // The corners are returned exactly as stored, without being ordered or checked against the
        // sheet.
        return Variant::I4(r.Col1);
    case Id::Top:
        return Variant::I4(r.Row1);
    case Id::Right:
        return Variant::I4(r.Col2);
    case Id::Bottom:
        return Variant::I4(r.Row2);
    case Id::BorderAll:
        s.SetBorderAll(r.Col1, r.Row1, r.Col2, r.Row2, a[0].i2());
        break;
    case Id::BorderLeft:
        s.SetBorderLeft(r.Col1, r.Row1, r.Col2, r.Row2, a[0].i2());
        break;
    case Id::BorderTop:
        s.SetBorderTop(r.Col1, r.Row1, r.Col2, r.Row2, a[0].i2());
        break;
    case Id::BorderRight:
        s.SetBorderRight(r.Col1, r.Row1, r.Col2, r.Row2, a[0].i2());
        break;
    case Id::BorderBottom:
        s.SetBorderBottom(r.Col1, r.Row1, r.Col2, r.Row2, a[0].i2());
        break;
    case Id::BorderInsideAll:
        s.SetBorderInsideAll(r.Col1, r.Row1, r.Col2, r.Row2, a[0].i2());
        break;
    case Id::BorderInsideHorz:
        s.SetBorderInsideHorz(r.Col1, r.Row1, r.Col2, r.Row2, a[0].i2());
        break;
    case Id::BorderInsideVert:
        s.SetBorderInsideVert(r.Col1, r.Row1, r.Col2, r.Row2, a[0].i2());
        break;
    case Id::BgColor:
        // The colour is converted with kx::TranslateOleColor before the sheet sees it.
        s.SetBgColor(r.Col1, r.Row1, r.Col2, r.Row2, kx::TranslateOleColor(a[0].ui4()));
        break;
    case Id::FgColor:
        s.SetFgColor(r.Col1, r.Row1, r.Col2, r.Row2, kx::TranslateOleColor(a[0].ui4()));
        break;
    case Id::FontName:
        s.SetFontName(r.Col1, r.Row1, r.Col2, r.Row2, BstrToCp936(a[0].bstr()));
        break;
    case Id::FontBold:
        s.SetBold(r.Col1, r.Row1, r.Col2, r.Row2, a[0].boolVal() != 0);
        break;
    case Id::FontItalic:
        s.SetItalic(r.Col1, r.Row1, r.Col2, r.Row2, a[0].boolVal() != 0);
        break;
    case Id::FontUnderline:
        s.SetUnderline(r.Col1, r.Row1, r.Col2, r.Row2, a[0].boolVal() != 0);
        break;
    case Id::FontSize:
        s.SetFontSize(r.Col1, r.Row1, r.Col2, r.Row2, a[0].i2());
        break;
    case Id::HorzAlign:
        s.SetHorzAlign(r.Col1, r.Row1, r.Col2, r.Row2, a[0].i4());
        break;
    case Id::VertAlign:
        s.SetVertAlign(r.Col1, r.Row1, r.Col2, r.Row2, a[0].i4());
        break;
    case Id::ReadOnly:
        s.SetReadOnly(r.Col1, r.Row1, r.Col2, r.Row2, a[0].boolVal() != 0);
        break;
    case Id::MergeCell:
        // Merging more than 100 columns or rows is refused with the model's message.
        if (a[0].boolVal() != 0)
            s.MergeCells(r.Col1, r.Row1, r.Col2, r.Row2);
        else
            s.UnMergeCells(r.Col1, r.Row1, r.Col2, r.Row2);
        break;
    default:
        // Reached only by a dispid of the range table that no case above handles.
        throw std::logic_error("member without a body");
    }
    return {};
}
