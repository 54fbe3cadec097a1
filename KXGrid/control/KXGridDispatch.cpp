/*
 * Declares the members of the control's five dispatch interfaces as constexpr tables. Each table
 * is paired with its interface id and the shared error source, and the five interfaces are handed
 * out by reference. Each entry gives a dispatch id from KXGridLib, the name callers look up, the
 * result type and the parameter types in call order. A property carries a kind only when it can
 * just be read (K::Get) or just be put (K::Put).
 */
#include "KXGridDispatch.h"

#include "KXGridLib.h"

namespace KXGridDispatch {

namespace {

using namespace kxcom;
using namespace KXGridLib;
using K = MemberKind;

// OLE_COLOR is an unsigned long; the alignments and the select mode are enumerations (long).
constexpr VARTYPE VT_COLOR = VT_UI4;
// VT_ENUM marks HorzAlign, VertAlign, SelectMode and the two alignments of SetCellPic. The
// KXGridLib proxies put and read all of these as Variant::I4, matching this type.
constexpr VARTYPE VT_ENUM = VT_I4;

// AddSheet, GetSheet and GetCurSheet answer a sheet object as VT_DISPATCH. The nine file members
// 201-209 all answer VT_BOOL and take a BSTR, except the two DOM members, which take the document
// as VT_UNKNOWN. LastError is the only read-only member, and SelectMode and ReadOnly are the only
// properties that can be both read and put.
constexpr Member kGrid[] = {
    MethodMember(GridId::AboutBox, "AboutBox", VT_EMPTY),
    MethodMember(GridId::AddSheet, "AddSheet", VT_DISPATCH, {VT_BSTR, VT_I4, VT_I4}),
    MethodMember(GridId::DeleteSheet, "DeleteSheet", VT_EMPTY, {VT_I2}),
    MethodMember(GridId::DeleteAllSheet, "DeleteAllSheet", VT_EMPTY),
    MethodMember(GridId::GetSheetCount, "GetSheetCount", VT_I2),
    MethodMember(GridId::GetSheet, "GetSheet", VT_DISPATCH, {VT_I2}),
    MethodMember(GridId::GetCurSheet, "GetCurSheet", VT_DISPATCH),
    MethodMember(GridId::SaveToXmlFile, "SaveToXmlFile", VT_BOOL, {VT_BSTR}),
    MethodMember(GridId::LoadFromXmlFile, "LoadFromXmlFile", VT_BOOL, {VT_BSTR}),
    MethodMember(GridId::SaveToXmlDOM, "SaveToXmlDOM", VT_BOOL, {VT_UNKNOWN}),
    MethodMember(GridId::LoadFromXmlDOM, "LoadFromXmlDOM", VT_BOOL, {VT_UNKNOWN}),
    MethodMember(GridId::SaveToXlsFile, "SaveToXlsFile", VT_BOOL, {VT_BSTR}),
    MethodMember(GridId::LoadFromXlsFile, "LoadFromXlsFile", VT_BOOL, {VT_BSTR}),
    MethodMember(GridId::Save, "Save", VT_BOOL, {VT_BSTR}),
    MethodMember(GridId::Load, "Load", VT_BOOL, {VT_BSTR}),
    MethodMember(GridId::LoadFromWWWXmlFile, "LoadFromWWWXmlFile", VT_BOOL, {VT_BSTR}),
    PropertyMember(GridId::LastError, "LastError", VT_BSTR, K::Get),
    MethodMember(GridId::GetCurSheetIndex, "GetCurSheetIndex", VT_I2),
    MethodMember(GridId::SetCurSheet, "SetCurSheet", VT_EMPTY, {VT_I2}),
    MethodMember(GridId::CopyToClipboard, "CopyToClipboard", VT_EMPTY),
    MethodMember(GridId::CutToClipboard, "CutToClipboard", VT_EMPTY),
    MethodMember(GridId::PastFromClipboard, "PastFromClipboard", VT_EMPTY),
    PropertyMember(GridId::SelectMode, "SelectMode", VT_ENUM),
    PropertyMember(GridId::ReadOnly, "ReadOnly", VT_BOOL),
};

// Events carry their arguments by value, apart from EditFinish's text, which is VT_BYREF_BSTR so
// that a sink can write it back. CanPast takes no arguments. SelectionChange passes the rectangle
// first and then the focus cell.
constexpr Member kGridEvents[] = {
    MethodMember(GridEvent::SheetChange, "SheetChange", VT_EMPTY, {VT_I2}),
    MethodMember(GridEvent::SelectionChange, "SelectionChange", VT_EMPTY,
                 {VT_I4, VT_I4, VT_I4, VT_I4, VT_I4, VT_I4}),
    MethodMember(GridEvent::EditFinish, "EditFinish", VT_EMPTY, {VT_I4, VT_I4, VT_BYREF_BSTR}),
    MethodMember(GridEvent::CellTextChange, "CellTextChange", VT_EMPTY, {VT_I4, VT_I4, VT_I4, VT_I4}),
    MethodMember(GridEvent::CanPast, "CanPast", VT_EMPTY),
    MethodMember(GridEvent::DblClick, "DblClick", VT_EMPTY, {VT_I4, VT_I4}),
};

// SelectCellRange, GetCurCellRange, InsertCol and InsertRow answer a range object, while
// GetFocusCell, SetFocusCell and GetCell answer a cell object. Counts, widths, heights and row
// flags are methods rather than properties, so they must be invoked with DISPATCH_METHOD, as
// KxGridSheet does. SheetName is the sheet's only property.
constexpr Member kSheet[] = {
    MethodMember(SheetId::SelectCellRange, "SelectCellRange", VT_DISPATCH, {VT_I4, VT_I4, VT_I4, VT_I4}),
    MethodMember(SheetId::GetCurCellRange, "GetCurCellRange", VT_DISPATCH),
    MethodMember(SheetId::InsertCol, "InsertCol", VT_DISPATCH, {VT_I4, VT_I4}),
    MethodMember(SheetId::InsertRow, "InsertRow", VT_DISPATCH, {VT_I4, VT_I4}),
    MethodMember(SheetId::DeleteCol, "DeleteCol", VT_EMPTY, {VT_I4, VT_I4}),
    MethodMember(SheetId::DeleteRow, "DeleteRow", VT_EMPTY, {VT_I4, VT_I4}),
    MethodMember(SheetId::GetColCnt, "GetColCnt", VT_I4),
    MethodMember(SheetId::GetRowCnt, "GetRowCnt", VT_I4),
    MethodMember(SheetId::GetColWidth, "GetColWidth", VT_I4, {VT_I4}),
    MethodMember(SheetId::SetColWidth, "SetColWidth", VT_EMPTY, {VT_I4, VT_I4}),
    MethodMember(SheetId::GetRowHeight, "GetRowHeight", VT_I4, {VT_I4}),
    MethodMember(SheetId::SetRowHeight, "SetRowHeight", VT_EMPTY, {VT_I4, VT_I4}),
    MethodMember(SheetId::GetRowFlag, "GetRowFlag", VT_I4, {VT_I4}),
    MethodMember(SheetId::SetRowFlag, "SetRowFlag", VT_EMPTY, {VT_I4, VT_I4}),
    MethodMember(SheetId::SetFixedColRow, "SetFixedColRow", VT_EMPTY, {VT_I4, VT_I4}),
    MethodMember(SheetId::GetFocusCell, "GetFocusCell", VT_DISPATCH),
    MethodMember(SheetId::SetFocusCell, "SetFocusCell", VT_DISPATCH, {VT_I4, VT_I4}),
    MethodMember(SheetId::GetCell, "GetCell", VT_DISPATCH, {VT_I4, VT_I4}),
    MethodMember(SheetId::AddPic, "AddPic", VT_BOOL, {VT_BSTR, VT_BSTR}),
    MethodMember(SheetId::DelPic, "DelPic", VT_BOOL, {VT_BSTR}),
    MethodMember(SheetId::ManagePicWin, "ManagePicWin", VT_EMPTY),
    MethodMember(SheetId::SetPrtParaWin, "SetPrtParaWin", VT_EMPTY),
    MethodMember(SheetId::PrtPreviewWin, "PrtPreviewWin", VT_EMPTY),
    MethodMember(SheetId::PrintWin, "PrintWin", VT_EMPTY),
    PropertyMember(SheetId::SheetName, "SheetName", VT_BSTR),
};

// Methods 101-106 of cells and ranges have the same names and parameters.
#define KX_FORMAT_METHODS(Ids)                                                                               \
    MethodMember(Ids::SetFont, "SetFont", VT_EMPTY, {VT_BSTR, VT_BOOL, VT_BOOL, VT_BOOL, VT_I2}),            \
        MethodMember(Ids::SetCellNumberFmtWin, "SetCellNumberFmtWin", VT_EMPTY),                             \
        MethodMember(Ids::SetCellNumberFmt_Text, "SetCellNumberFmt_Text", VT_EMPTY),                         \
        MethodMember(Ids::SetCellNumberFmt_Number, "SetCellNumberFmt_Number", VT_EMPTY,                      \
                     {VT_I2, VT_I2, VT_I2, VT_I2, VT_I2}),                                                   \
        MethodMember(Ids::SetCellNumberFmt_Percent, "SetCellNumberFmt_Percent", VT_EMPTY, {VT_I2, VT_I2}),   \
        MethodMember(Ids::SetCellNumberFmt_DateTime, "SetCellNumberFmt_DateTime", VT_EMPTY, {VT_I2})

// Col, Row and IsMergeCell are read-only. The other properties carry no kind and are both read and
// put by KxCell. The six format entries come from the macro with CellId ids, followed by the merge
// and picture methods from 107.
constexpr Member kCell[] = {
    PropertyMember(CellId::Text, "Text", VT_BSTR),
    PropertyMember(CellId::Col, "Col", VT_I4, K::Get),
    PropertyMember(CellId::Row, "Row", VT_I4, K::Get),
    PropertyMember(CellId::BgClr, "BgClr", VT_COLOR),
    PropertyMember(CellId::FgClr, "FgClr", VT_COLOR),
    PropertyMember(CellId::LeftBorder, "LeftBorder", VT_I2),
    PropertyMember(CellId::TopBorder, "TopBorder", VT_I2),
    PropertyMember(CellId::RightBorder, "RightBorder", VT_I2),
    PropertyMember(CellId::BottomBorder, "BottomBorder", VT_I2),
    PropertyMember(CellId::FontName, "FontName", VT_BSTR),
    PropertyMember(CellId::FontBold, "FontBold", VT_BOOL),
    PropertyMember(CellId::FontItalic, "FontItalic", VT_BOOL),
    PropertyMember(CellId::FontUnderline, "FontUnderline", VT_BOOL),
    PropertyMember(CellId::FontSize, "FontSize", VT_I2),
    PropertyMember(CellId::HorzAlign, "HorzAlign", VT_ENUM),
    PropertyMember(CellId::VertAlign, "VertAlign", VT_ENUM),
    PropertyMember(CellId::ReadOnly, "ReadOnly", VT_BOOL),
    PropertyMember(CellId::IsMergeCell, "IsMergeCell", VT_BOOL, K::Get),
    KX_FORMAT_METHODS(CellId),
    MethodMember(CellId::UnMergeCell, "UnMergeCell", VT_EMPTY),
    MethodMember(CellId::SetCellPic, "SetCellPic", VT_EMPTY, {VT_BSTR, VT_BOOL, VT_ENUM, VT_ENUM}),
    MethodMember(CellId::SetCellPicWin, "SetCellPicWin", VT_EMPTY),
    MethodMember(CellId::ClearCellPic, "ClearCellPic", VT_EMPTY),
};

// Only the four corners can be read; every other property is put-only, so a range reports none of
// its formatting back. The format methods follow with RangeId ids, which equal the cell's, so both
// tables answer 101-106 alike.
constexpr Member kCellRange[] = {
    PropertyMember(RangeId::Left, "Left", VT_I4, K::Get),
    PropertyMember(RangeId::Top, "Top", VT_I4, K::Get),
    PropertyMember(RangeId::Right, "Right", VT_I4, K::Get),
    PropertyMember(RangeId::Bottom, "Bottom", VT_I4, K::Get),
    PropertyMember(RangeId::BorderAll, "BorderAll", VT_I2, K::Put),
    PropertyMember(RangeId::BorderLeft, "BorderLeft", VT_I2, K::Put),
    PropertyMember(RangeId::BorderTop, "BorderTop", VT_I2, K::Put),
    PropertyMember(RangeId::BorderRight, "BorderRight", VT_I2, K::Put),
    PropertyMember(RangeId::BorderBottom, "BorderBottom", VT_I2, K::Put),
    PropertyMember(RangeId::BorderInsideAll, "BorderInsideAll", VT_I2, K::Put),
    PropertyMember(RangeId::BorderInsideHorz, "BorderInsideHorz", VT_I2, K::Put),
    PropertyMember(RangeId::BorderInsideVert, "BorderInsideVert", VT_I2, K::Put),
    PropertyMember(RangeId::BgColor, "BgColor", VT_COLOR, K::Put),
    PropertyMember(RangeId::FgColor, "FgColor", VT_COLOR, K::Put),
    PropertyMember(RangeId::FontName, "FontName", VT_BSTR, K::Put),
    PropertyMember(RangeId::FontBold, "FontBold", VT_BOOL, K::Put),
    PropertyMember(RangeId::FontItalic, "FontItalic", VT_BOOL, K::Put),
    PropertyMember(RangeId::FontUnderline, "FontUnderline", VT_BOOL, K::Put),
    PropertyMember(RangeId::FontSize, "FontSize", VT_I2, K::Put),
    PropertyMember(RangeId::HorzAlign, "HorzAlign", VT_ENUM, K::Put),
    PropertyMember(RangeId::VertAlign, "VertAlign", VT_ENUM, K::Put),
    PropertyMember(RangeId::ReadOnly, "ReadOnly", VT_BOOL, K::Put),
    PropertyMember(RangeId::MergeCell, "MergeCell", VT_BOOL, K::Put),
    KX_FORMAT_METHODS(RangeId),
};

#undef KX_FORMAT_METHODS

// All five interfaces name kSource, so an error from any of the control's objects reports the same
// source.
constexpr DispInterface kGridItf{IID_DKXGrid, kSource, kGrid};
// The events table is a DispInterface too, although the control fires these members instead of
// being called on them. IID_DKXGridEvents is the id a host's sink advises on.
constexpr DispInterface kGridEventsItf{IID_DKXGridEvents, kSource, kGridEvents};
constexpr DispInterface kSheetItf{IID_IKXGridSheetInf, kSource, kSheet};
constexpr DispInterface kCellItf{IID_IKXCellInf, kSource, kCell};
constexpr DispInterface kCellRangeItf{IID_IKXCellRangeInf, kSource, kCellRange};

} // namespace

// Each accessor returns a reference to a constexpr object of static storage that stays valid for
// the whole run; nothing is built on a call.
const DispInterface& Grid() {
    return kGridItf;
}
const DispInterface& GridEvents() {
    return kGridEventsItf;
}
const DispInterface& Sheet() {
    return kSheetItf;
}
const DispInterface& Cell() {
    return kCellItf;
}
const DispInterface& CellRange() {
    return kCellRangeItf;
}

} // namespace KXGridDispatch
