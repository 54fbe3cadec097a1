/*
 * Applies the six format methods that cells and ranges share to a rectangle of a sheet. It picks
 * the sheet call by dispatch id and unpacks the arguments by position.
 */
#include "KXFormatMethods.h"

#include "CKXGridSheet.h"
#include "KXAutomationText.h"
#include "KXGridDialogs.h"
#include "KXGridLib.h"

// Guards the single switch below. If a cell id drifted from its range id, one of the two objects
// would run the wrong method, so the build fails instead.
static_assert(KXGridLib::CellId::SetFont == KXGridLib::RangeId::SetFont &&
              KXGridLib::CellId::SetCellNumberFmtWin == KXGridLib::RangeId::SetCellNumberFmtWin &&
              KXGridLib::CellId::SetCellNumberFmt_Text == KXGridLib::RangeId::SetCellNumberFmt_Text &&
              KXGridLib::CellId::SetCellNumberFmt_Number == KXGridLib::RangeId::SetCellNumberFmt_Number &&
              KXGridLib::CellId::SetCellNumberFmt_Percent == KXGridLib::RangeId::SetCellNumberFmt_Percent &&
              KXGridLib::CellId::SetCellNumberFmt_DateTime == KXGridLib::RangeId::SetCellNumberFmt_DateTime);

// Reads args by index with no count check, so the caller must pass the parameters in the order and
// types of the member table. An id such as 107 falls to default and returns false, which leaves it
// to the caller.
bool RunFormatMethod(CKXGridSheet& s, const KXRANGE& r, kxcom::DISPID dispid, std::span<kxcom::Variant> a,
                     QWidget* owner) {
    // The cell's and the range's ids of these methods are the same.
    namespace Id = KXGridLib::RangeId;
    switch (dispid) {
    case Id::SetFont:
        // Each bool is set when nonzero. The font name goes through BstrToCp936 first, so a name
        // the code page cannot hold throws before the sheet changes.
        s.SetFont(r.Col1, r.Row1, r.Col2, r.Row2, BstrToCp936(a[0].bstr()), a[1].boolVal() != 0,
                  a[2].boolVal() != 0, a[3].boolVal() != 0, a[4].i2());
        return true;
    case Id::SetCellNumberFmtWin:
        SetCellNumberFmtWin(s, r, owner);
        return true;
    case Id::SetCellNumberFmt_Text:
        s.SetNumberFmtText(r.Col1, r.Row1, r.Col2, r.Row2);
        return true;
    case Id::SetCellNumberFmt_Number:
        s.SetNumberFmtNumber(r.Col1, r.Row1, r.Col2, r.Row2, a[0].i2() != 0, a[1].i2(), a[2].i2() != 0,
                             a[3].i2(), a[4].i2());
        return true;
    case Id::SetCellNumberFmt_Percent:
        s.SetNumberFmtPercent(r.Col1, r.Row1, r.Col2, r.Row2, a[0].i2() != 0, a[1].i2());
        return true;
    case Id::SetCellNumberFmt_DateTime:
        s.SetNumberFmtDateTime(r.Col1, r.Row1, r.Col2, r.Row2, a[0].i2());
        return true;
    default:
        return false;
    }
}
