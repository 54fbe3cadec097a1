#pragma once
// The member tables of the grid control's dispatch interfaces: the single source of each
// object's Invoke and GetIDsOfNames, and what the tests compare with the type library as
// transcribed by hand (tests/KXGrid/members.csv).
#include "kx/kxcomDispatch.h"

namespace KXGridDispatch {

// The source named in every error of the control and its objects.
inline constexpr std::u16string_view kSource = u"KXGrid";

const kxcom::DispInterface& Grid();       // _DKXGrid, 24 members
const kxcom::DispInterface& GridEvents(); // _DKXGridEvents, 6 events (as methods)
const kxcom::DispInterface& Sheet();      // IKXGridSheetInf, 25 members
const kxcom::DispInterface& Cell();       // IKXCellInf, 28 members
const kxcom::DispInterface& CellRange();  // IKXCellRangeInf, 29 members

} // namespace KXGridDispatch
