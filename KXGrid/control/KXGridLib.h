/*
 * Wraps each interface in a proxy class built on one shared KxDispatchProxy, which holds a counted
 * IDispatch pointer and routes every call through kxcom::Call with a method, get or put flag.
 * KxFormatProxy adds the six format methods using the CellId ids, which RangeId repeats, so KxCell
 * and KxCellRange both inherit them. Members that answer an object take the IDispatch out of the
 * result variant and wrap it in a new proxy of the matching type. A host therefore walks from
 * KxGrid to KxGridSheet to KxCell or KxCellRange. Text crosses as UTF-16 through QString, and
 * integers keep the widths of the member tables.
 */
#pragma once
// The grid control as a host sees it. Header only: a host links nothing of libKXGrid.so. It holds
// the identities the module registers, the dispatch ids of its five interfaces, the type
// library's enumerations and thin proxies that call the control and its sheet, cell and range
// objects by dispatch id.
//
// A host places the control with kxcom::KxControlHost on CLSID_KXGrid (or the class id of
// ProgID "KXGRID.KXGridCtrl.1"), wraps host.dispatch() in a KxGrid and drives it; events arrive
// at a kxcom::KxEventSink advised on IID_DKXGridEvents, with the dispatch ids of GridEvent. Every
// proxy call throws kxcom::KxOleError when the control answers an error; object results are
// proxies that are empty (false) where the control answers no object.
#include "kx/kxcom.h"

#include <QString>

#include <cstdint>
#include <utility>

namespace KXGridLib {

using kxcom::DISPID;
using kxcom::Guid;
using kxcom::GuidLiteral;

// ---- Identities
inline constexpr Guid LIBID_KXGridLib = GuidLiteral("{344A61C6-6012-4D80-AAE2-5EF6EACD4AD0}");
// The class a host creates the control from, and the key under CLSID that registration writes.
inline constexpr Guid CLSID_KXGrid = GuidLiteral("{65203A61-1682-48A7-8263-16C31A76DD35}");
// Maps back to CLSID_KXGrid through the registry's own ProgID key, which registration writes
// beside the class key.
inline constexpr const char* ProgID_KXGrid = "KXGRID.KXGridCtrl.1";
// The property page class, registered beside the control with the same module path and threading
// model.
inline constexpr Guid CLSID_KXGridPropPage = GuidLiteral("{43C31CC5-5201-4EA1-BD92-F216969D4FF9}");
// The five interface ids that KXGridDispatch pairs with its member tables; _DKXGridEvents is the
// one an event sink advises on.
inline constexpr Guid IID_DKXGrid = GuidLiteral("{81D03200-D610-433F-B6C6-D6A8D6F0C449}");
inline constexpr Guid IID_DKXGridEvents = GuidLiteral("{F7706AB2-E86B-48AF-AC6A-431B8650B2EB}");
inline constexpr Guid IID_IKXGridSheetInf = GuidLiteral("{815F8F59-931B-4E36-B688-D818BADA0CBD}");
inline constexpr Guid IID_IKXCellInf = GuidLiteral("{30364F7B-C87D-41DC-B832-F1A36C38E6E0}");
inline constexpr Guid IID_IKXCellRangeInf = GuidLiteral("{81B10AC6-0A63-4DBF-9626-E97635D862B8}");

// ---- Enumerations of the type library
enum HorzAlignType : std::int32_t { haLeft = 0, haCenter = 1, haRight = 2 };
// Fixed at 32 bits because these values cross as VT_I4 in both directions.
enum VertAlignType : std::int32_t { vaTop = 0, vaCenter = 1, vaBottom = 2 };
// The type library's SelectMode, renamed so that it does not clash with the property.
enum SelectModeType : std::int32_t { smAny = 0, smCol = 1, smRow = 2 };

// ---- Dispatch ids
namespace GridId { // _DKXGrid
inline constexpr DISPID AboutBox = -552;
inline constexpr DISPID AddSheet = 1;
inline constexpr DISPID DeleteSheet = 2;
inline constexpr DISPID DeleteAllSheet = 3;
inline constexpr DISPID GetSheetCount = 4;
inline constexpr DISPID GetSheet = 5;
inline constexpr DISPID GetCurSheet = 6;
// Members 201-209 answer true or false instead of throwing on an unsuccessful file operation, and
// after false LastError holds the reason.
inline constexpr DISPID SaveToXmlFile = 201;
inline constexpr DISPID LoadFromXmlFile = 202;
inline constexpr DISPID SaveToXmlDOM = 203;
inline constexpr DISPID LoadFromXmlDOM = 204;
inline constexpr DISPID SaveToXlsFile = 205;
inline constexpr DISPID LoadFromXlsFile = 206;
inline constexpr DISPID Save = 207;
inline constexpr DISPID Load = 208;
inline constexpr DISPID LoadFromWWWXmlFile = 209;
// Read-only BSTR: why the last file member (201-209) answered false; "" after one that succeeded.
inline constexpr DISPID LastError = 210;
// Sheet indexes are shorts (VT_I2) here, as in DeleteSheet and GetSheet.
inline constexpr DISPID GetCurSheetIndex = 301;
inline constexpr DISPID SetCurSheet = 302;
inline constexpr DISPID CopyToClipboard = 401;
inline constexpr DISPID CutToClipboard = 402;
inline constexpr DISPID PastFromClipboard = 403;
// The grid's only two properties besides LastError, both of which can be read and put.
inline constexpr DISPID SelectMode = 801;
inline constexpr DISPID ReadOnly = 802;
} // namespace GridId

namespace GridEvent {                        // _DKXGridEvents
inline constexpr DISPID SheetChange = 1;     // (short Sheet)
inline constexpr DISPID SelectionChange = 2; // (long Col1, Row1, Col2, Row2, FocusCellCol, FocusCellRow)
inline constexpr DISPID EditFinish = 3;      // (long Col, long Row, BSTR* CellText): may be assigned
inline constexpr DISPID CellTextChange = 4;  // (long Col1, Row1, Col2, Row2): never fired
inline constexpr DISPID CanPast = 5;         // ()
inline constexpr DISPID DblClick = 6;        // (long XPos, long YPos)
} // namespace GridEvent

namespace SheetId { // IKXGridSheetInf
// Ids 1-24 are methods in the order of the sheet table; SheetName, at 25, is the sheet's single
// property.
inline constexpr DISPID SelectCellRange = 1;
inline constexpr DISPID GetCurCellRange = 2;
inline constexpr DISPID InsertCol = 3;
inline constexpr DISPID InsertRow = 4;
inline constexpr DISPID DeleteCol = 5;
inline constexpr DISPID DeleteRow = 6;
inline constexpr DISPID GetColCnt = 7;
inline constexpr DISPID GetRowCnt = 8;
inline constexpr DISPID GetColWidth = 9;
inline constexpr DISPID SetColWidth = 10;
inline constexpr DISPID GetRowHeight = 11;
inline constexpr DISPID SetRowHeight = 12;
inline constexpr DISPID GetRowFlag = 13;
inline constexpr DISPID SetRowFlag = 14;
inline constexpr DISPID SetFixedColRow = 15;
inline constexpr DISPID GetFocusCell = 16;
inline constexpr DISPID SetFocusCell = 17;
inline constexpr DISPID GetCell = 18;
inline constexpr DISPID AddPic = 19;
inline constexpr DISPID DelPic = 20;
inline constexpr DISPID ManagePicWin = 21;
inline constexpr DISPID SetPrtParaWin = 22;
inline constexpr DISPID PrtPreviewWin = 23;
inline constexpr DISPID PrintWin = 24;
inline constexpr DISPID SheetName = 25;
} // namespace SheetId

namespace CellId { // IKXCellInf
// Properties take ids 1-18 and methods start at 101.
inline constexpr DISPID Text = 1;
inline constexpr DISPID Col = 2;
inline constexpr DISPID Row = 3;
inline constexpr DISPID BgClr = 4;
inline constexpr DISPID FgClr = 5;
inline constexpr DISPID LeftBorder = 6;
inline constexpr DISPID TopBorder = 7;
inline constexpr DISPID RightBorder = 8;
inline constexpr DISPID BottomBorder = 9;
inline constexpr DISPID FontName = 10;
inline constexpr DISPID FontBold = 11;
inline constexpr DISPID FontItalic = 12;
inline constexpr DISPID FontUnderline = 13;
inline constexpr DISPID FontSize = 14;
inline constexpr DISPID HorzAlign = 15;
inline constexpr DISPID VertAlign = 16;
inline constexpr DISPID ReadOnly = 17;
inline constexpr DISPID IsMergeCell = 18;
// These must stay equal to RangeId 101-106, because KxFormatProxy sends these ids to ranges as
// well. The control's shared handler checks the match at build time.
inline constexpr DISPID SetFont = 101;
inline constexpr DISPID SetCellNumberFmtWin = 102;
inline constexpr DISPID SetCellNumberFmt_Text = 103;
inline constexpr DISPID SetCellNumberFmt_Number = 104;
inline constexpr DISPID SetCellNumberFmt_Percent = 105;
inline constexpr DISPID SetCellNumberFmt_DateTime = 106;
inline constexpr DISPID UnMergeCell = 107;
inline constexpr DISPID SetCellPic = 108;
inline constexpr DISPID SetCellPicWin = 109;
inline constexpr DISPID ClearCellPic = 110;
} // namespace CellId

namespace RangeId { // IKXCellRangeInf
// Left, Top, Right and Bottom are the only members a range lets a host read.
inline constexpr DISPID Left = 1;
inline constexpr DISPID Top = 2;
inline constexpr DISPID Right = 3;
inline constexpr DISPID Bottom = 4;
// From here to MergeCell at 23, every property is put-only.
inline constexpr DISPID BorderAll = 5;
inline constexpr DISPID BorderLeft = 6;
inline constexpr DISPID BorderTop = 7;
inline constexpr DISPID BorderRight = 8;
inline constexpr DISPID BorderBottom = 9;
inline constexpr DISPID BorderInsideAll = 10;
inline constexpr DISPID BorderInsideHorz = 11;
inline constexpr DISPID BorderInsideVert = 12;
inline constexpr DISPID BgColor = 13;
inline constexpr DISPID FgColor = 14;
inline constexpr DISPID FontName = 15;
inline constexpr DISPID FontBold = 16;
inline constexpr DISPID FontItalic = 17;
inline constexpr DISPID FontUnderline = 18;
inline constexpr DISPID FontSize = 19;
inline constexpr DISPID HorzAlign = 20;
inline constexpr DISPID VertAlign = 21;
inline constexpr DISPID ReadOnly = 22;
inline constexpr DISPID MergeCell = 23;
inline constexpr DISPID SetFont = 101;
inline constexpr DISPID SetCellNumberFmtWin = 102;
inline constexpr DISPID SetCellNumberFmt_Text = 103;
inline constexpr DISPID SetCellNumberFmt_Number = 104;
inline constexpr DISPID SetCellNumberFmt_Percent = 105;
inline constexpr DISPID SetCellNumberFmt_DateTime = 106;
} // namespace RangeId

// ---- Proxies

// What the four proxies share: the object's dispatch interface and the calls by dispatch id.
class KxDispatchProxy {
public:
    // An empty proxy, the same state as when the control answers no object.
    KxDispatchProxy() = default;
    // Takes over the caller's reference by moving the pointer in.
    explicit KxDispatchProxy(kxcom::ComPtr<kxcom::IDispatch> disp)
        : disp_(std::move(disp)) {}
    // Adds a reference; null gives an empty proxy.
    explicit KxDispatchProxy(kxcom::IDispatch* disp)
        : disp_(disp) {}

    // No reference is added; the pointer stays valid only as long as this proxy holds it.
    kxcom::IDispatch* dispatch() const { return disp_.Get(); }
    // False for a default proxy, after Reset, or when a call answered no object.
    explicit operator bool() const { return static_cast<bool>(disp_); }
    // Lets the object go (the proxy becomes empty).
    void Reset() { disp_.Reset(); }

protected:
    using Variant = kxcom::Variant;

    // Arguments go in the order given, which must match the parameter order of the member table,
    // since the control reads them by position.
    Variant Method(DISPID id, std::initializer_list<Variant> args = {}) const {
        return kxcom::Call(disp_.Get(), id, kxcom::DISPATCH_METHOD, args);
    }
    // Reads and puts go to the control on every call; the proxy caches nothing. Put always sends
    // exactly one value.
    Variant Get(DISPID id) const { return kxcom::Call(disp_.Get(), id, kxcom::DISPATCH_PROPERTYGET); }
    void Put(DISPID id, Variant value) const {
        kxcom::Call(disp_.Get(), id, kxcom::DISPATCH_PROPERTYPUT, {std::move(value)});
    }

    // QString's UTF-16 goes over unchanged. Where the control stores text in code page 936 it
    // converts the text itself and refuses characters outside the code page with an
    // invalid-argument error.
    static Variant Str(const QString& text) { return Variant::Str(text.toStdU16String()); }
    static QString Text(const Variant& v) { return QString::fromStdU16String(v.bstr()); }
    // Any nonzero VARIANT_BOOL reads as true, not only -1.
    static bool Bool(const Variant& v) { return v.boolVal() != 0; }
    // Builds a ComPtr of its own from the variant's pointer, so the object outlives the temporary
    // result variant. A null pointer gives an empty proxy.
    static kxcom::ComPtr<kxcom::IDispatch> Object(const Variant& v) {
        return kxcom::ComPtr<kxcom::IDispatch>(v.dispatch());
    }

private:
    // The only state of every proxy; none of the derived classes adds a field.
    kxcom::ComPtr<kxcom::IDispatch> disp_;
};

// Methods 101-106, which cells and ranges share (the same ids in both).
class KxFormatProxy : public KxDispatchProxy {
public:
    using KxDispatchProxy::KxDispatchProxy;

    // Sends five arguments in the member table's order. The control treats each flag as set when
    // nonzero, takes the size as a short, and refuses a font name the code page cannot hold.
    void SetFont(const QString& name, bool bold, bool italic, bool underline, std::int16_t size) const {
        Method(CellId::SetFont, {Str(name), Variant::Bool(bold), Variant::Bool(italic),
                                 Variant::Bool(underline), Variant::I2(size)});
    }
    // Opens the control's number-format dialog for this cell or range; nothing is returned.
    void SetCellNumberFmtWin() const { Method(CellId::SetCellNumberFmtWin); }
    void SetCellNumberFmt_Text() const { Method(CellId::SetCellNumberFmt_Text); }
    // The control reads hideZero and thousandSplit as on when nonzero, and passes decimalWidth,
    // negativeFmt and curSymbol through as numbers.
    void SetCellNumberFmt_Number(std::int16_t hideZero, std::int16_t decimalWidth, std::int16_t thousandSplit,
                                 std::int16_t negativeFmt, std::int16_t curSymbol) const {
        Method(CellId::SetCellNumberFmt_Number,
               {Variant::I2(hideZero), Variant::I2(decimalWidth), Variant::I2(thousandSplit),
                Variant::I2(negativeFmt), Variant::I2(curSymbol)});
    }
    // hideZero is on when nonzero, as in the number format above.
    void SetCellNumberFmt_Percent(std::int16_t hideZero, std::int16_t decimalWidth) const {
        Method(CellId::SetCellNumberFmt_Percent, {Variant::I2(hideZero), Variant::I2(decimalWidth)});
    }
    void SetCellNumberFmt_DateTime(std::int16_t format) const {
        Method(CellId::SetCellNumberFmt_DateTime, {Variant::I2(format)});
    }
};

// IKXCellInf: one cell of a sheet.
class KxCell : public KxFormatProxy {
public:
    using KxFormatProxy::KxFormatProxy;

    // Each read asks the control again, so the text always reflects the cell's current state.
    QString Text() const { return KxDispatchProxy::Text(Get(CellId::Text)); }
    void SetText(const QString& text) const { Put(CellId::Text, Str(text)); }
    // Col and Row are read-only, with no setter here or in the member table.
    std::int32_t Col() const { return Get(CellId::Col).i4(); }
    std::int32_t Row() const { return Get(CellId::Row).i4(); }
    // Colors travel as VT_UI4 OLE_COLOR values, matching VT_COLOR in the dispatch tables.
    std::uint32_t BgClr() const { return Get(CellId::BgClr).ui4(); }
    void SetBgClr(std::uint32_t oleColor) const { Put(CellId::BgClr, Variant::UI4(oleColor)); }
    std::uint32_t FgClr() const { return Get(CellId::FgClr).ui4(); }
    void SetFgClr(std::uint32_t oleColor) const { Put(CellId::FgClr, Variant::UI4(oleColor)); }
    std::int16_t LeftBorder() const { return Get(CellId::LeftBorder).i2(); }
    void SetLeftBorder(std::int16_t v) const { Put(CellId::LeftBorder, Variant::I2(v)); }
    std::int16_t TopBorder() const { return Get(CellId::TopBorder).i2(); }
    void SetTopBorder(std::int16_t v) const { Put(CellId::TopBorder, Variant::I2(v)); }
    std::int16_t RightBorder() const { return Get(CellId::RightBorder).i2(); }
    void SetRightBorder(std::int16_t v) const { Put(CellId::RightBorder, Variant::I2(v)); }
    std::int16_t BottomBorder() const { return Get(CellId::BottomBorder).i2(); }
    void SetBottomBorder(std::int16_t v) const { Put(CellId::BottomBorder, Variant::I2(v)); }
    QString FontName() const { return KxDispatchProxy::Text(Get(CellId::FontName)); }
    void SetFontName(const QString& name) const { Put(CellId::FontName, Str(name)); }
    bool FontBold() const { return Bool(Get(CellId::FontBold)); }
    void SetFontBold(bool on) const { Put(CellId::FontBold, Variant::Bool(on)); }
    bool FontItalic() const { return Bool(Get(CellId::FontItalic)); }
    void SetFontItalic(bool on) const { Put(CellId::FontItalic, Variant::Bool(on)); }
    bool FontUnderline() const { return Bool(Get(CellId::FontUnderline)); }
    void SetFontUnderline(bool on) const { Put(CellId::FontUnderline, Variant::Bool(on)); }
    std::int16_t FontSize() const { return Get(CellId::FontSize).i2(); }
    void SetFontSize(std::int16_t points) const { Put(CellId::FontSize, Variant::I2(points)); }
    // The long is cast unchecked, so a value outside 0-2 comes back as an enumerator the type does
    // not name.
    HorzAlignType HorzAlign() const { return static_cast<HorzAlignType>(Get(CellId::HorzAlign).i4()); }
    void SetHorzAlign(HorzAlignType a) const { Put(CellId::HorzAlign, Variant::I4(a)); }
    VertAlignType VertAlign() const { return static_cast<VertAlignType>(Get(CellId::VertAlign).i4()); }
    void SetVertAlign(VertAlignType a) const { Put(CellId::VertAlign, Variant::I4(a)); }
    bool ReadOnly() const { return Bool(Get(CellId::ReadOnly)); }
    void SetReadOnly(bool on) const { Put(CellId::ReadOnly, Variant::Bool(on)); }
    // Read-only; a cell has no setter for merging, only the UnMergeCell method below.
    bool IsMergeCell() const { return Bool(Get(CellId::IsMergeCell)); }

    void UnMergeCell() const { Method(CellId::UnMergeCell); }
    // The two alignments cross as VT_I4 like the alignment properties, and stretch crosses as a
    // VARIANT_BOOL.
    void SetCellPic(const QString& picName, bool stretch, HorzAlignType horz, VertAlignType vert) const {
        Method(CellId::SetCellPic,
               {Str(picName), Variant::Bool(stretch), Variant::I4(horz), Variant::I4(vert)});
    }
    void SetCellPicWin() const { Method(CellId::SetCellPicWin); }
    void ClearCellPic() const { Method(CellId::ClearCellPic); }
};

// IKXCellRangeInf: a rectangle of cells. Apart from its corners its properties can only be put.
class KxCellRange : public KxFormatProxy {
public:
    using KxFormatProxy::KxFormatProxy;

    // Each corner is a separate call into the control.
    std::int32_t Left() const { return Get(RangeId::Left).i4(); }
    std::int32_t Top() const { return Get(RangeId::Top).i4(); }
    std::int32_t Right() const { return Get(RangeId::Right).i4(); }
    std::int32_t Bottom() const { return Get(RangeId::Bottom).i4(); }
    // These are setters only. The member table has no get for any of them, so a host that needs
    // the values back must keep its own copy of what it put.
    void SetBorderAll(std::int16_t v) const { Put(RangeId::BorderAll, Variant::I2(v)); }
    void SetBorderLeft(std::int16_t v) const { Put(RangeId::BorderLeft, Variant::I2(v)); }
    void SetBorderTop(std::int16_t v) const { Put(RangeId::BorderTop, Variant::I2(v)); }
    void SetBorderRight(std::int16_t v) const { Put(RangeId::BorderRight, Variant::I2(v)); }
    void SetBorderBottom(std::int16_t v) const { Put(RangeId::BorderBottom, Variant::I2(v)); }
    void SetBorderInsideAll(std::int16_t v) const { Put(RangeId::BorderInsideAll, Variant::I2(v)); }
    void SetBorderInsideHorz(std::int16_t v) const { Put(RangeId::BorderInsideHorz, Variant::I2(v)); }
    void SetBorderInsideVert(std::int16_t v) const { Put(RangeId::BorderInsideVert, Variant::I2(v)); }
    void SetBgColor(std::uint32_t oleColor) const { Put(RangeId::BgColor, Variant::UI4(oleColor)); }
    void SetFgColor(std::uint32_t oleColor) const { Put(RangeId::FgColor, Variant::UI4(oleColor)); }
    void SetFontName(const QString& name) const { Put(RangeId::FontName, Str(name)); }
    void SetFontBold(bool on) const { Put(RangeId::FontBold, Variant::Bool(on)); }
    void SetFontItalic(bool on) const { Put(RangeId::FontItalic, Variant::Bool(on)); }
    void SetFontUnderline(bool on) const { Put(RangeId::FontUnderline, Variant::Bool(on)); }
    void SetFontSize(std::int16_t points) const { Put(RangeId::FontSize, Variant::I2(points)); }
    void SetHorzAlign(HorzAlignType a) const { Put(RangeId::HorzAlign, Variant::I4(a)); }
    void SetVertAlign(VertAlignType a) const { Put(RangeId::VertAlign, Variant::I4(a)); }
    void SetReadOnly(bool on) const { Put(RangeId::ReadOnly, Variant::Bool(on)); }
    // True merges the range (a message refuses more than 100 columns or rows); false removes the
    // merge equal to it.
    void SetMergeCell(bool on) const { Put(RangeId::MergeCell, Variant::Bool(on)); }
};

// IKXGridSheetInf: one sheet of the workbook.
class KxGridSheet : public KxDispatchProxy {
public:
    using KxDispatchProxy::KxDispatchProxy;

    // Answers a range proxy, which is empty if the control answers no object.
    KxCellRange SelectCellRange(std::int32_t col1, std::int32_t row1, std::int32_t col2,
                                std::int32_t row2) const {
        return KxCellRange(Object(Method(SheetId::SelectCellRange, {Variant::I4(col1), Variant::I4(row1),
                                                                    Variant::I4(col2), Variant::I4(row2)})));
    }
    KxCellRange GetCurCellRange() const { return KxCellRange(Object(Method(SheetId::GetCurCellRange))); }
    // The insertions answer a range proxy; the deletions below answer nothing.
    KxCellRange InsertCol(std::int32_t pos, std::int32_t count) const {
        return KxCellRange(Object(Method(SheetId::InsertCol, {Variant::I4(pos), Variant::I4(count)})));
    }
    KxCellRange InsertRow(std::int32_t pos, std::int32_t count) const {
        return KxCellRange(Object(Method(SheetId::InsertRow, {Variant::I4(pos), Variant::I4(count)})));
    }
    void DeleteCol(std::int32_t pos, std::int32_t count) const {
        Method(SheetId::DeleteCol, {Variant::I4(pos), Variant::I4(count)});
    }
    void DeleteRow(std::int32_t pos, std::int32_t count) const {
        Method(SheetId::DeleteRow, {Variant::I4(pos), Variant::I4(count)});
    }
    // Counts and sizes are methods in the sheet's table, so they are called with the method flag
    // rather than read as properties.
    std::int32_t GetColCnt() const { return Method(SheetId::GetColCnt).i4(); }
    std::int32_t GetRowCnt() const { return Method(SheetId::GetRowCnt).i4(); }
    std::int32_t GetColWidth(std::int32_t col) const {
        return Method(SheetId::GetColWidth, {Variant::I4(col)}).i4();
    }
    void SetColWidth(std::int32_t col, std::int32_t width) const {
        Method(SheetId::SetColWidth, {Variant::I4(col), Variant::I4(width)});
    }
    std::int32_t GetRowHeight(std::int32_t row) const {
        return Method(SheetId::GetRowHeight, {Variant::I4(row)}).i4();
    }
    void SetRowHeight(std::int32_t row, std::int32_t height) const {
        Method(SheetId::SetRowHeight, {Variant::I4(row), Variant::I4(height)});
    }
    std::int32_t GetRowFlag(std::int32_t row) const {
        return Method(SheetId::GetRowFlag, {Variant::I4(row)}).i4();
    }
    void SetRowFlag(std::int32_t row, std::int32_t flag) const {
        Method(SheetId::SetRowFlag, {Variant::I4(row), Variant::I4(flag)});
    }
    void SetFixedColRow(std::int32_t cols, std::int32_t rows) const {
        Method(SheetId::SetFixedColRow, {Variant::I4(cols), Variant::I4(rows)});
    }
    // The cell members answer a cell proxy, which is empty where the control answers no object.
    KxCell GetFocusCell() const { return KxCell(Object(Method(SheetId::GetFocusCell))); }
    KxCell SetFocusCell(std::int32_t col, std::int32_t row) const {
        return KxCell(Object(Method(SheetId::SetFocusCell, {Variant::I4(col), Variant::I4(row)})));
    }
    KxCell GetCell(std::int32_t col, std::int32_t row) const {
        return KxCell(Object(Method(SheetId::GetCell, {Variant::I4(col), Variant::I4(row)})));
    }
    // Answers the control's boolean result, reading any nonzero value as true.
    bool AddPic(const QString& picName, const QString& picFileName) const {
        return Bool(Method(SheetId::AddPic, {Str(picName), Str(picFileName)}));
    }
    bool DelPic(const QString& picName) const { return Bool(Method(SheetId::DelPic, {Str(picName)})); }
    // The four dialog methods take no arguments and answer nothing.
    void ManagePicWin() const { Method(SheetId::ManagePicWin); }
    void SetPrtParaWin() const { Method(SheetId::SetPrtParaWin); }
    void PrtPreviewWin() const { Method(SheetId::PrtPreviewWin); }
    void PrintWin() const { Method(SheetId::PrintWin); }
    // SheetName is a property, unlike the rest of the sheet's members, so it is read with the get
    // flag.
    QString SheetName() const { return Text(Get(SheetId::SheetName)); }
    // Renames the sheet and its tab.
    void SetSheetName(const QString& name) const { Put(SheetId::SheetName, Str(name)); }
};

// _DKXGrid: the control.
class KxGrid : public KxDispatchProxy {
public:
    using KxDispatchProxy::KxDispatchProxy;

    void AboutBox() const { Method(GridId::AboutBox); }
    // Answers the new sheet as a proxy. The name goes as UTF-16 and both counts as longs.
    KxGridSheet AddSheet(const QString& name, std::int32_t colCount, std::int32_t rowCount) const {
        return KxGridSheet(
            Object(Method(GridId::AddSheet, {Str(name), Variant::I4(colCount), Variant::I4(rowCount)})));
    }
    // Sheet indexes are shorts, as VT_I2 in the member table.
    void DeleteSheet(std::int16_t index) const { Method(GridId::DeleteSheet, {Variant::I2(index)}); }
    void DeleteAllSheet() const { Method(GridId::DeleteAllSheet); }
    std::int16_t GetSheetCount() const { return Method(GridId::GetSheetCount).i2(); }
    KxGridSheet GetSheet(std::int16_t index) const {
        return KxGridSheet(Object(Method(GridId::GetSheet, {Variant::I2(index)})));
    }
    KxGridSheet GetCurSheet() const { return KxGridSheet(Object(Method(GridId::GetCurSheet))); }
    // A false result does not throw; read LastError for the reason.
    bool SaveToXmlFile(const QString& file) const { return Bool(Method(GridId::SaveToXmlFile, {Str(file)})); }
    bool LoadFromXmlFile(const QString& file) const {
        return Bool(Method(GridId::LoadFromXmlFile, {Str(file)}));
    }
    // The document: kxcom::WrapXmlDocument of the caller's xmlDoc.
    bool SaveToXmlDOM(kxcom::IUnknown* document) const {
        // The pointer goes in a VT_UNKNOWN variant as given.
        return Bool(Method(GridId::SaveToXmlDOM, {Variant::Unknown(document)}));
    }
    bool LoadFromXmlDOM(kxcom::IUnknown* document) const {
        return Bool(Method(GridId::LoadFromXmlDOM, {Variant::Unknown(document)}));
    }
    bool SaveToXlsFile(const QString& file) const { return Bool(Method(GridId::SaveToXlsFile, {Str(file)})); }
    bool LoadFromXlsFile(const QString& file) const {
        return Bool(Method(GridId::LoadFromXlsFile, {Str(file)}));
    }
    bool Save(const QString& file) const { return Bool(Method(GridId::Save, {Str(file)})); }
    bool Load(const QString& file) const { return Bool(Method(GridId::Load, {Str(file)})); }
    bool LoadFromWWWXmlFile(const QString& url) const {
        return Bool(Method(GridId::LoadFromWWWXmlFile, {Str(url)}));
    }
    // Why the last file member answered false, for the user (Chinese); empty after a success.
    QString LastError() const { return Text(Get(GridId::LastError)); }
    std::int16_t GetCurSheetIndex() const { return Method(GridId::GetCurSheetIndex).i2(); }
    void SetCurSheet(std::int16_t index) const { Method(GridId::SetCurSheet, {Variant::I2(index)}); }
    void CopyToClipboard() const { Method(GridId::CopyToClipboard); }
    void CutToClipboard() const { Method(GridId::CutToClipboard); }
    void PastFromClipboard() const { Method(GridId::PastFromClipboard); }
    // Cast unchecked from the long, as with the alignments, so an unnamed value passes through.
    SelectModeType SelectMode() const { return static_cast<SelectModeType>(Get(GridId::SelectMode).i4()); }
    void SetSelectMode(SelectModeType mode) const { Put(GridId::SelectMode, Variant::I4(mode)); }
    bool ReadOnly() const { return Bool(Get(GridId::ReadOnly)); }
    void SetReadOnly(bool on) const { Put(GridId::ReadOnly, Variant::Bool(on)); }
};

} // namespace KXGridLib
