/*
 * Serves the Sheet automation interface: each dispatched member runs against the sheet that held
 * keeps alive. Cell and range answers are new objects bound to the same control link and sheet.
 * Selection and focus requests are clipped into the sheet and grown to whole merges before they
 * are stored. Edits and queries pass their arguments to the sheet unchanged. The dialogs are owned
 * by the control's dialog owner. A member without a case throws.
 */
#include "CKXGridSheetInf.h"

#include "CKXCellInf.h"
#include "CKXCellRangeInf.h"
#include "CKXGridSheet.h"
#include "KXAutomationText.h"
#include "KXGridDialogs.h"
#include "KXGridDispatch.h"
#include "KXGridLib.h"

#include <algorithm>
#include <limits>
#include <new>

using namespace kxcom;

namespace {

// A value of 64-bit arithmetic as a coordinate (the sheet ignores anything outside anyway).
std::int32_t Cut(std::int64_t v) {
    // Example: used 2147483647 and count 5 sum to 2147483651 in 64 bits, which is cut to
    // 2147483647.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

// Clipped needs at least one column and one row; with zero, the upper clamp bound ColCount() - 1
// would lie below 0.
bool HasCells(const CKXGridSheet& sheet) {
    return sheet.ColCount() > 0 && sheet.RowCount() > 0;
}

// Each corner clipped into the sheet (which has cells), then ordered.
KXRANGE Clipped(const CKXGridSheet& sheet, std::int32_t c1, std::int32_t r1, std::int32_t c2,
                std::int32_t r2) {
    // Example with 10 columns and 5 rows: corners (12, -3) and (4, 2) clip to (9, 0) and (4, 2),
    // then order to (4, 0)-(9, 2).
    const auto col = [&](std::int32_t c) { return std::clamp(c, 0, sheet.ColCount() - 1); };
    const auto row = [&](std::int32_t r) { return std::clamp(r, 0, sheet.RowCount() - 1); };
    return {std::min(col(c1), col(c2)), std::min(row(r1), row(r2)), std::max(col(c1), col(c2)),
            std::max(row(r1), row(r2))};
}

// The range grown to whole merges becomes the selection, the focus on its top-left cell.
void SelectGrown(CKXGridSheet& sheet, KXRANGE range) {
    // The focus goes to the grown range's top-left, not the requested corner.
    sheet.ExpandRangeToMerges(range);
    sheet.SetSelection(range.Col1, range.Row1, range.Col2, range.Row2, range.Col1, range.Row1);
}

} // namespace

CKXGridSheetInf::CKXGridSheetInf(std::weak_ptr<CKXGridCtrlLink> ctrl,
                                 const std::shared_ptr<CKXGridSheet>& sheet)
    : CKXAutomationObject(std::move(ctrl), sheet) {}

ComPtr<IDispatch> CKXGridSheetInf::Create(std::weak_ptr<CKXGridCtrlLink> ctrl,
                                          const std::shared_ptr<CKXGridSheet>& sheet) {
    return ComPtr<IDispatch>::Adopt(new CKXGridSheetInf(std::move(ctrl), sheet));
}

const DispInterface& CKXGridSheetInf::Interface() {
    return KXGridDispatch::Sheet();
}

Variant CKXGridSheetInf::Run(const CKXObjectRefs::Held& held, const Member& m, Access access,
                             std::span<Variant> a) {
    namespace Id = KXGridLib::SheetId;
    CKXGridSheet& s = held.Sheet();
    // Each call makes a new object holding the control's link and this sheet, not a cached one.
    const auto range = [&](const KXRANGE& r) {
        return Variant::Dispatch(CKXCellRangeInf::Create(refs_.Ctrl(), held.sheet, r).Get());
    };
    const auto cell = [&](std::int32_t col, std::int32_t row) {
        return Variant::Dispatch(CKXCellInf::Create(refs_.Ctrl(), held.sheet, col, row).Get());
    };
    switch (m.dispid) {
    case Id::SelectCellRange:
        // A selection outside the sheet is never stored: the corners are clipped into it.
        if (HasCells(s))
            SelectGrown(s, Clipped(s, a[0].i4(), a[1].i4(), a[2].i4(), a[3].i4()));
        // On a sheet without cells nothing is stored, and the current selection is answered
        // unchanged.
        return range(s.GetSelection());
    case Id::GetCurCellRange:
        return range(s.GetSelection());
    case Id::InsertCol:
    case Id::InsertRow: {
        const bool cols = m.dispid == Id::InsertCol;
        const std::int32_t pos = a[0].i4(), count = a[1].i4();
        // The range names the lines inserted: a position past the end is the end.
        const std::int32_t used = pos < 0 ? pos : std::min(pos, cols ? s.ColCount() : s.RowCount());
        if (cols)
            s.InsertCols(pos, count);
        else
            s.InsertRows(pos, count);
        // The sum is done in 64 bits so a large pos plus count cannot overflow before it is cut.
        const std::int32_t last = Cut(std::int64_t(used) + count - 1);
        KXRANGE r =
            cols ? KXRANGE{used, 0, last, s.RowCount() - 1} : KXRANGE{0, used, s.ColCount() - 1, last};
        s.ExpandRangeToMerges(r);
        return range(r);
    }
    case Id::DeleteCol:
        s.DeleteCols(a[0].i4(), a[1].i4());
        return {};
    case Id::DeleteRow:
        s.DeleteRows(a[0].i4(), a[1].i4());
        return {};
    case Id::GetColCnt:
        return Variant::I4(s.ColCount());
    case Id::GetRowCnt:
        return Variant::I4(s.RowCount());
    case Id::GetColWidth:
        return Variant::I4(s.GetColWidth(a[0].i4()));
    case Id::SetColWidth:
        s.SetColWidth(a[0].i4(), a[1].i4());
        return {};
    case Id::GetRowHeight:
        return Variant::I4(s.GetRowHeight(a[0].i4()));
    case Id::SetRowHeight:
        s.SetRowHeight(a[0].i4(), a[1].i4());
        return {};
    case Id::GetRowFlag:
        return Variant::I4(s.GetRowFlag(a[0].i4()));
    case Id::SetRowFlag:
        s.SetRowFlag(a[0].i4(), a[1].i4());
        return {};
    case Id::SetFixedColRow:
        s.SetFixedColRow(a[0].i4(), a[1].i4());
        return {};
    case Id::GetFocusCell:
        return cell(s.GetFocusCell().Col, s.GetFocusCell().Row);
    case Id::SetFocusCell:
        // The focus always lies in the sheet: the cell is clipped into it.
        if (HasCells(s))
            SelectGrown(s, Clipped(s, a[0].i4(), a[1].i4(), a[0].i4(), a[1].i4()));
        return cell(s.GetFocusCell().Col, s.GetFocusCell().Row);
    case Id::GetCell: {
        // A cell inside a merge answers the merge's top-left cell, so every cell of one merged
        // block names the same position.
        KXRANGE r{a[0].i4(), a[1].i4(), a[0].i4(), a[1].i4()};
        s.ExpandRangeToMerges(r);
        return cell(r.Col1, r.Row1);
    }
    case Id::AddPic:
        // The picture name is converted to CP936 and the file to a path; the sheet's own success
        // flag is the answer.
        return Variant::Bool(s.AddPic(BstrToCp936(a[0].bstr()), BstrToPath(a[1].bstr())));
    case Id::DelPic:
        return Variant::Bool(s.DelPic(BstrToCp936(a[0].bstr())));
    case Id::ManagePicWin:
        // With the control's window not shown the dialog has no owner.
        ManagePicWin(s, held.Ctrl().DialogOwner());
        return {};
    case Id::SetPrtParaWin:
        SetPrtParaWin(s, held.Ctrl().DialogOwner());
        return {};
    case Id::PrtPreviewWin:
        PrtPreviewWin(s, held.Ctrl().DialogOwner());
        return {};
    case Id::PrintWin:
        PrintWin(s, held.Ctrl().DialogOwner());
        return {};
    case Id::SheetName:
        if (access == Access::Get)
            return Variant::Str(Cp936ToBstr(s.SheetName));
        // A rename goes through the control so that the tab's text follows the sheet's name.
        held.Ctrl().RenameSheet(s, BstrToCp936(a[0].bstr()));
        return {};
    default:
        // Reached only for a dispid of the Sheet interface that has no case above.
        throw std::logic_error("member without a body");
    }
}
