#pragma once
// The template items: the 13 kinds a template page holds, their fields and defaults, their
// geometry (bounding rectangle, resize handles, hit tests), their values and their two record
// forms (template file and clipboard block), and what the inspector lists for each.
//
// Items answer for themselves: the canvases, the fill-in document, the property model and the
// print-record writer ask an item what it does (its value text, whether it takes input, its
// name, its inspector rows …) through the virtual operations of TKxItem, never by its kind.
// Kind() is the file format's code.
//
// Geometry is in logical units of 1/96 inch, relative to the page's top-left corner.
// Text fields are code page 936 bytes, exactly as the files hold them. Flags and reserved
// bytes keep the stored byte (any non-zero byte reads as set). Items are plain objects held
// by std::unique_ptr. Code: untKXItem.cpp (fields, geometry, records), untKXItemValues.cpp
// (fill-in values), untKXItemPaint.cpp (painting), untKXItemInspector.cpp (inspector rows).
#include "untPropClass.h"

#include "kx/ByteStream.h"
#include "kx/Ext80.h"
#include "kx/LRect.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

class QPainter;
class TkxBarcod;

// How an item is painted: on the design canvas, at an offset (no caller yet), on the fill-in
// canvas, or on paper (only the bill's data; offsets added).
enum TKxPaintMode : std::uint8_t { pmDesign = 0, pmOffset = 1, pmFillIn = 2, pmPrint = 3 };

// The kind code written ahead of every item record and carried in item values.
enum TKxItemKind : std::uint8_t {
    ikLine = 0,
    ikRect = 1,
    ikLabel = 2,
    ikEdit = 3,
    ikComboBox = 4,
    ikDate = 5,
    ikCurrency = 6,
    ikBarcode = 7,
    ikPicture = 8,
    ikPassword = 9,
    ikUpperCurrency = 10,
    ikCheck = 11,
    ikPostalCode = 12,
};
inline constexpr std::uint8_t kKxItemKindCount = 13;

// Cursor codes answered by HitTest; the design canvas maps them to its cursors.
enum TKxHitCursor : std::int16_t {
    hcNone = 0,
    hcSizeAll = 1,  // body
    hcSizeNS = 3,   // handle 1 or 3
    hcSizeWE = 4,   // handle 0 or 2, or a date sub-field's grab zone
    hcSizeNWSE = 5, // handle 4 or 7
    hcSizeNESW = 6, // handle 5 or 6
    hcArrow2 = 7,   // end point of a line
};

// Handle indexes of GetHandleRect: 0..7 the resize handles of a box, 8 its body, 10 and 11
// the start and end point of a line.
inline constexpr std::uint8_t kBodyHandle = 8;
inline constexpr std::uint8_t kLineStartHandle = 10;
inline constexpr std::uint8_t kLineEndHandle = 11;

class TKxDesignDoc;

// The canvas that holds an item. Both canvases implement it; items only call it to repaint,
// the property model to reach the template being designed.
class IKxItemOwner {
public:
    // Logical rectangle to the window's device pixels, through the canvas's current mapping.
    virtual QRect LogicalToDevice(const kx::LRect& r) const = 0;
    virtual void InvalidateDevice(const QRect& r, bool erase) = 0;
    // Paints the invalidated area now.
    virtual void UpdateNow() = 0;
    // Repaints the whole canvas (the property model does so after an edit).
    virtual void Repaint() = 0;
    // The design document the item belongs to; none on the fill-in canvas.
    virtual const TKxDesignDoc* DesignDoc() const { return nullptr; }

protected:
    ~IKxItemOwner() = default;
};

// A text that is no number or no date, given to SetValue. what() is UTF-8; Text() keeps the
// offending text as code page 936 bytes.
class KxConvertError : public std::runtime_error {
public:
    KxConvertError(const std::string& what, QByteArray text)
        : std::runtime_error(what)
        , text_(std::move(text)) {}
    const QByteArray& Text() const { return text_; }

private:
    QByteArray text_;
};

// An amount that its item cannot show whole: negative, or more digits than its columns (or
// than capital words) hold. Entry, printing and formulas refuse it, so a bill never prints a
// cut amount. what() is the message to show, UTF-8.
class KxAmountError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The two record forms. They differ only in the order of the box block's first two fields.
enum class TKxRecordForm { Template, Clipboard };

// Walks an item's record fields once for reading, writing or sizing. Each class names its
// fields in Transfer() after its parent's, so the three can never disagree.
class TKxArchive {
public:
    static TKxArchive Reader(kx::ByteReader& in, TKxRecordForm form) {
        return TKxArchive(&in, nullptr, form);
    }
    static TKxArchive Writer(kx::ByteWriter& out, TKxRecordForm form) {
        return TKxArchive(nullptr, &out, form);
    }
    static TKxArchive Sizer(TKxRecordForm form) { return TKxArchive(nullptr, nullptr, form); }

    TKxRecordForm Form() const { return form_; }
    bool Reading() const { return in_ != nullptr; }
    // Bytes walked so far.
    std::int64_t Size() const { return size_; }

    void Byte(std::uint8_t& v);
    void I32(std::int32_t& v);
    void Color(std::uint32_t& v);
    void F64(double& v);
    void Ext(kx::Ext80& v);
    // Length-prefixed string; a count beyond the bytes left is a format error.
    void Str(QByteArray& v);
    // i32 entry count, then the entries as strings; a count of 0 or less is no entries.
    void StrList(QList<QByteArray>& v);

private:
    TKxArchive(kx::ByteReader* in, kx::ByteWriter* out, TKxRecordForm form)
        : in_(in)
        , out_(out)
        , form_(form) {}
    kx::ByteReader* in_;
    kx::ByteWriter* out_;
    TKxRecordForm form_;
    std::int64_t size_ = 0;
};

// Tag of the constructors that leave every field zero; records are read into such items.
struct TKxZeroFields {};

// ---------------------------------------------------------------------------------------------
// Field groups
//
// Fields that several kinds share are declared once, in a group the kinds derive from, so a
// field keeps its name on every kind (item.FontName) and is streamed by one Transfer. A kind
// calls a group's Transfer where the group's fields stand in its record. The default
// constructors give the defaults, the TKxZeroFields ones leave every field zero.

// The face of an item's text and its colour. The colour stands before the alignment in the
// records of the label, the edit and the combo box and after the face in the others, so each
// kind streams it where its record has it.
struct TKxFontFields {
    TKxFontFields();
    explicit TKxFontFields(TKxZeroFields) {}
    // FontName, Bold, Italic, FontSize.
    void Transfer(TKxArchive& ar);

    QByteArray FontName;
    std::uint8_t Bold = 0;
    std::uint8_t Italic = 0;
    kx::Ext80 FontSize;
    std::uint32_t TextColor = 0;
};

// The name an input item is known by in formulas and print records, and whether its value
// goes into the print record. Every record holds the two around the item's value.
struct TKxRecordFields {
    TKxRecordFields()
        : SaveToPrtRec(1) {}
    explicit TKxRecordFields(TKxZeroFields) {}
    // Name, then what `value` streams, then SaveToPrtRec.
    template <class F> void Transfer(TKxArchive& ar, F&& value) {
        ar.Str(Name);
        value();
        ar.Byte(SaveToPrtRec);
    }

    QByteArray Name;
    std::uint8_t SaveToPrtRec = 0;
};

// The place in the fill-in order (-1 none yet): every input kind but the picture has one.
struct TKxOrderField {
    TKxOrderField()
        : InputOrder(-1) {}
    explicit TKxOrderField(TKxZeroFields) {}
    void Transfer(TKxArchive& ar) { ar.I32(InputOrder); }

    std::int32_t InputOrder = 0;
};

// The kinds a clerk types into: the read-only flag and the fill-in order.
struct TKxInputFields : TKxOrderField {
    TKxInputFields() = default;
    explicit TKxInputFields(TKxZeroFields z)
        : TKxOrderField(z) {}
    // ReadOnly, then what `between` streams, then InputOrder.
    template <class F> void Transfer(TKxArchive& ar, F&& between) {
        ar.Byte(ReadOnly);
        between();
        TKxOrderField::Transfer(ar);
    }
    void Transfer(TKxArchive& ar) {
        Transfer(ar, [] {});
    }

    std::uint8_t ReadOnly = 0; // the fill-in canvas does not edit the item
};

// A value kept as text (edit, combo box, the two amounts, password and postal-code cells).
struct TKxTextValue {
    void Transfer(TKxArchive& ar) { ar.Str(Value); }

    QByteArray Value;
};

// The value of the two amounts: a number text with two decimals, or empty.
struct TKxAmountValue : TKxTextValue {
    // "" empties Value; a number is stored with two decimals; otherwise KxConvertError.
    void SetValue(const QByteArray& text);
};

// The places of an amount's leftmost and rightmost column or cell, place codes 0..11 (their
// names in untAmountPlaces.h). High must not be below Low.
struct TKxPlaceFields {
    explicit TKxPlaceFields(std::uint8_t high)
        : High(high) {}
    explicit TKxPlaceFields(TKxZeroFields) {}
    void Transfer(TKxArchive& ar) {
        ar.Byte(High);
        ar.Byte(Low);
    }

    std::uint8_t High = 0;
    std::uint8_t Low = 0;
};

// A combo box's offered entries and the preset data it is bound to. Boxes of one Group are
// filled together from one preset-data row; the group stands at the end of the record.
struct TKxChoiceFields {
    // Items, DataSourceTable, DataSourceColumn.
    void Transfer(TKxArchive& ar) {
        ar.StrList(Items);
        ar.Str(DataSourceTable);
        ar.Str(DataSourceColumn);
    }

    QList<QByteArray> Items; // the offered entries
    QByteArray DataSourceTable;
    QByteArray DataSourceColumn;
    QByteArray Group;
};

// ---------------------------------------------------------------------------------------------
// What items answer for the fill-in canvas, the print records and the inspector

// The picker the fill-in editor's button opens for an item.
enum class TKxPicker : std::uint8_t { None, List, Date };

// How a print-record table keeps an item's value.
struct TKxValueColumn {
    enum Storage : std::uint8_t { Text, Number, DateTime };
    Storage Type = Text;
    std::int32_t Width = 255;
    std::int32_t Decimals = 0;
};

// Where the designer grabbed a date's sub-field boundary.
struct TKxPartGrab {
    std::int32_t Part = 0;   // 1-based sub-field
    std::int32_t Offset = 0; // grab point minus the grab zone's left edge
    std::int32_t MarkX = 0;  // the boundary's mark on the ruler
};

// A field the inspector shows and edits, handed out by the item that holds it.
struct TKxDataSourceRef {
    QByteArray* Table = nullptr;
    QByteArray* Column = nullptr;
};
class TKxPicture;
using TKxFieldRef = std::variant<std::int32_t*, std::uint8_t*, std::uint32_t*, QByteArray*, TKxFontFields*,
                                 QList<QByteArray>*, TKxDataSourceRef, TKxPicture*>;
struct TKxInspectorRow {
    TPropClass Class;
    TKxFieldRef Field;
};
// One foldable group of the inspector: its caption (UTF-8) and rows.
struct TKxInspectorGroup {
    const char* Caption;
    std::vector<TKxInspectorRow> Rows;
};

struct TKxItemValue;

class TKxItem {
public:
    virtual ~TKxItem() = default;
    TKxItem(const TKxItem&) = delete;
    TKxItem& operator=(const TKxItem&) = delete;

    // The kind code of the file format. Code that wants to know what an item does asks the
    // item (below) instead.
    virtual TKxItemKind Kind() const = 0;
    // The class name the designer's lists show ("TKxEdit").
    virtual const char* ClassName() const = 0;

    // The field groups the item's kind has; nullptr for a group it lacks.
    TKxFontFields* FontFields() { return FontGroup(); }
    const TKxFontFields* FontFields() const { return Mutable().FontGroup(); }
    TKxRecordFields* RecordFields() { return RecordGroup(); }
    const TKxRecordFields* RecordFields() const { return Mutable().RecordGroup(); }
    TKxOrderField* OrderField() { return OrderGroup(); }
    const TKxOrderField* OrderField() const { return Mutable().OrderGroup(); }
    TKxInputFields* InputFields() { return InputGroup(); }
    const TKxInputFields* InputFields() const { return Mutable().InputGroup(); }
    TKxTextValue* TextValue() { return TextValueGroup(); }
    const TKxTextValue* TextValue() const { return Mutable().TextValueGroup(); }
    TKxPlaceFields* PlaceFields() { return PlaceGroup(); }
    const TKxPlaceFields* PlaceFields() const { return Mutable().PlaceGroup(); }
    TKxChoiceFields* ChoiceFields() { return ChoiceGroup(); }
    const TKxChoiceFields* ChoiceFields() const { return Mutable().ChoiceGroup(); }

    // --- Geometry ----------------------------------------------------------------------------
    // Bounding rectangle: a box's (Left, Top, Left + Width, Top + Height); a line's spanned
    // rectangle grown by 4. Sums beyond the i32 range are clamped.
    virtual kx::LRect GetRect() const = 0;
    // Rectangle of a handle (see kBodyHandle etc.); no result for an index the item lacks.
    virtual std::optional<kx::LRect> GetHandleRect(std::uint8_t index) const = 0;
    // For a selected item: what lies under the point, as a TKxHitCursor. False when not
    // selected or nothing is hit.
    virtual bool HitTest(QPoint point, std::int16_t& cursor) const = 0;
    // The point lies on the item (answers whether or not the item is selected).
    virtual bool ContainsPoint(QPoint point) const = 0;
    // A line's extents are signed (its end is anchor + extent); a box's are positive.
    virtual bool SignedExtent() const { return false; }
    // The two points the designer marks on the rulers: a line's start and end, a box's
    // top-left and bottom-right corners.
    virtual std::array<QPoint, 2> Anchors() const = 0;
    // Takes the geometry of a new item drawn from a to b: a line runs from a to b; a box spans
    // the two points and is at least minExtent wide and high.
    virtual void PlaceDrawn(QPoint a, QPoint b, std::int32_t minExtent) = 0;
    // Moves the resize handle to the point and repaints: a line's end point (10, 11), or a
    // box's side or corner (0..7) without making the box narrower or lower than minExtent.
    virtual void DragHandle(std::uint8_t handle, QPoint point, std::int32_t minExtent) = 0;
    // A date's sub-field boundaries: the point lies in a grab zone; which one is grabbed
    // there; and the drag of that boundary to x = pos (repaints; the new mark, when the part
    // exists). Other kinds have none.
    virtual bool HitPartDivider(QPoint) const { return false; }
    virtual std::optional<TKxPartGrab> GrabPartDivider(QPoint) const { return std::nullopt; }
    virtual std::optional<std::int32_t> MovePartDivider(std::int32_t, std::int64_t) { return std::nullopt; }

    // --- Painting ----------------------------------------------------------------------------
    // The text the item shows: the label's caption, the edit box's formatted value; empty
    // for the other kinds.
    virtual QByteArray GetText() const { return {}; }
    // Draws the item; the caller has mapped 1 unit to 1/96 inch x zoom. Modes 1 and 3 add
    // the offsets to every coordinate, modes 0 and 2 ignore them. Leaves the painter as it was.
    virtual void Paint(QPainter& canvas, TKxPaintMode mode, int xOff, int yOff) = 0;

    // --- Fill-in values (code in untKXItemValues.cpp) -------------------------------------------
    // The value as formulas read it and the fill-in editor shows it: a date yyyy-mm-dd, a
    // check mark "TRUE"/"FALSE", a barcode its data; empty for pictures and the kinds without
    // a value.
    virtual QByteArray ValueText() const;
    // Stores a typed or computed text: a number or date the item cannot take throws
    // KxConvertError, an amount it cannot show KxAmountError, both before anything changed.
    // False for the kinds that take no text: check marks and pictures have their own ways in.
    virtual bool SetValueText(const QByteArray& text);
    // The fill-in editor types into the item: the kinds with a read-only flag.
    bool TakesText() const { return InputFields() != nullptr; }
    // Read-only, or a kind that takes no text.
    bool IsReadOnly() const;
    // Its place in the fill-in order; none for a read-only item and the kinds without one.
    std::optional<std::int32_t> FillInOrder() const;
    // Listed by the designer's input-order dialog (the kinds with an order but the capital
    // amount).
    virtual bool ListedInOrderDialog() const { return OrderField() != nullptr; }
    // A variable of the template's formulas: the input kinds but the picture.
    virtual bool IsFormulaVariable() const { return RecordFields() != nullptr; }
    // The value as a formula's number: the value text's number (0 when none); a date its day
    // count, a check mark 1 or 0.
    virtual double NumberValue() const;
    // As a formula's integer: the value text's number when it is whole (else 0); a date's and
    // a check mark's number rounded.
    virtual std::int32_t IntegerValue() const;
    // Stores a formula's result when it differs from the value text; true when it changed.
    // A check mark takes true/false or a number.
    virtual bool SetFormulaResult(const QByteArray& text);
    // A click or Space switches the item instead of an editor (the check mark).
    virtual bool Toggles() const { return false; }
    // Switches it; true when it is on afterwards.
    virtual bool Toggle() { return false; }
    // Turns the item off when it is on and in the same trimmed group as `on`, another
    // toggling item that was just switched on; true when it changed.
    virtual bool ReleaseForGroupOf(const TKxItem&) { return false; }
    // The picker of the fill-in editor's button.
    virtual TKxPicker Picker() const { return TKxPicker::None; }
    // The logical point lies on the amount's limitation column (shown ones only).
    virtual bool HitsLimitColumn(QPoint) const { return false; }
    // Opens for filling in: a date shows today (a day count).
    virtual void StartFillIn(std::int64_t) {}
    // Print records (input items only): the item's value, and back; ClearValue empties it
    // (a barcode keeps its data). SetRecordValue throws as SetValueText does.
    virtual void GetRecordValue(TKxItemValue& value) const;
    virtual void SetRecordValue(const TKxItemValue& value);
    virtual void ClearValue();
    // How a print-record table keeps the value (input items only).
    virtual TKxValueColumn ValueColumn() const { return {}; }

    // --- Inspector (code in untKXItemInspector.cpp) ---------------------------------------------
    // The inspector's groups and rows for the item, in display order.
    virtual std::vector<TKxInspectorGroup> InspectorGroups() = 0;

    // --- Records -----------------------------------------------------------------------------
    // Bytes of the clipboard record; the template record has the same size.
    std::int32_t BufferSize() const;
    // Appends the template record (without the kind byte).
    void SaveToStream(kx::ByteWriter& out) const;
    // Appends the clipboard record (without the kind byte).
    void SaveToBuffer(kx::ByteWriter& out) const;
    // Reads a record into this item; used by the factories on a zero-field item.
    void LoadRecord(kx::ByteReader& in, TKxRecordForm form);

    // Invalidates the item's area on the owner's window (with erasing) and updates it.
    void Invalidate() const;
    // Sets position and size; repaints nothing.
    void SetBounds(QPoint topLeft, std::int32_t width, std::int32_t height);
    // Sets position and size and repaints the old and the new area (without erasing).
    void MoveTo(QPoint topLeft, std::int32_t width, std::int32_t height);
    // How far Invalidate and MoveTo grow the rectangle: 4, or more for a wide pen.
    std::int32_t InvalidateMargin() const;

    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::uint8_t Selected = 0; // not stored
    std::uint8_t PrintSelf = 0;
    IKxItemOwner* Owner = nullptr; // not owned

protected:
    TKxItem()
        : PrintSelf(1) {}
    explicit TKxItem(TKxZeroFields) {}
    // Names the record fields of this class after its parent's.
    virtual void Transfer(TKxArchive& ar);
    // Called after a record was read.
    virtual void Loaded() {}
    // Widest pen the item draws with (0 when none), for the repaint margin.
    virtual std::int64_t WidestPen() const { return 0; }
    // The groups behind the accessors above; TKxGrouped answers them for the kinds.
    virtual TKxFontFields* FontGroup() { return nullptr; }
    virtual TKxRecordFields* RecordGroup() { return nullptr; }
    virtual TKxOrderField* OrderGroup() { return nullptr; }
    virtual TKxInputFields* InputGroup() { return nullptr; }
    virtual TKxTextValue* TextValueGroup() { return nullptr; }
    virtual TKxPlaceFields* PlaceGroup() { return nullptr; }
    virtual TKxChoiceFields* ChoiceGroup() { return nullptr; }

private:
    kx::LRect InvalidRect() const;
    // A group accessor only hands out a pointer; the const ones give it back const.
    TKxItem& Mutable() const { return const_cast<TKxItem&>(*this); }
};

class TKxLine : public TKxItem {
public:
    TKxLine()
        : LineWidth(1) {}
    explicit TKxLine(TKxZeroFields z)
        : TKxItem(z) {}

    TKxItemKind Kind() const override { return ikLine; }
    const char* ClassName() const override { return "TKxLine"; }
    kx::LRect GetRect() const override;
    // Only kLineStartHandle and kLineEndHandle: (x - 2, y - 2, x + 5, y + 5).
    std::optional<kx::LRect> GetHandleRect(std::uint8_t index) const override;
    bool HitTest(QPoint point, std::int16_t& cursor) const override;
    // Inside the 6-unit band around the line.
    bool ContainsPoint(QPoint point) const override;
    bool SignedExtent() const override { return true; }
    std::array<QPoint, 2> Anchors() const override { return {StartPoint(), EndPoint()}; }
    void PlaceDrawn(QPoint a, QPoint b, std::int32_t minExtent) override;
    void DragHandle(std::uint8_t handle, QPoint point, std::int32_t minExtent) override;
    std::vector<TKxInspectorGroup> InspectorGroups() override;

    QPoint StartPoint() const;
    QPoint EndPoint() const; // start + extent, clamped to the int range
    void Paint(QPainter& canvas, TKxPaintMode mode, int xOff, int yOff) override;

    std::int32_t LineWidth = 0;

protected:
    void Transfer(TKxArchive& ar) override;
    std::int64_t WidestPen() const override { return LineWidth; }
};

// The rectangle, and the base of every box kind.
class TKXRect : public TKxItem {
public:
    TKXRect();
    explicit TKXRect(TKxZeroFields z)
        : TKxItem(z) {}

    TKxItemKind Kind() const override { return ikRect; }
    const char* ClassName() const override { return "TKXRect"; }
    kx::LRect GetRect() const override;
    // Handles 0..7 (4 x 4 squares) and the body (8), widened by 1 on each side of a zero extent.
    std::optional<kx::LRect> GetHandleRect(std::uint8_t index) const override;
    bool HitTest(QPoint point, std::int16_t& cursor) const override;
    bool ContainsPoint(QPoint point) const override;
    std::array<QPoint, 2> Anchors() const override;
    void PlaceDrawn(QPoint a, QPoint b, std::int32_t minExtent) override;
    void DragHandle(std::uint8_t handle, QPoint point, std::int32_t minExtent) override;
    std::vector<TKxInspectorGroup> InspectorGroups() override;
    void Paint(QPainter& canvas, TKxPaintMode mode, int xOff, int yOff) override;
    // The design canvas's selection look: hatched bands around the item, red handles.
    void DrawSelection(QPainter& canvas) const;

    std::uint32_t BGColor = 0;
    std::uint8_t Transparent = 0;
    std::int32_t TopBorderWidth = 0;
    std::int32_t LeftBorderWidth = 0;
    std::int32_t BottomBorderWidth = 0;
    std::int32_t RightBorderWidth = 0;

protected:
    void Transfer(TKxArchive& ar) override;
    std::int64_t WidestPen() const override;
    void SetNoBorders();
};

// The base of the kinds that compose field groups: answers TKxItem's group accessors from the
// groups the kind derives from, so deriving from a group is all a kind does to expose it.
template <class Kind, class Base> class TKxGrouped : public Base {
public:
    using Base::Base;

protected:
    TKxFontFields* FontGroup() override { return Composed<TKxFontFields>(); }
    TKxRecordFields* RecordGroup() override { return Composed<TKxRecordFields>(); }
    TKxOrderField* OrderGroup() override { return Composed<TKxOrderField>(); }
    TKxInputFields* InputGroup() override { return Composed<TKxInputFields>(); }
    TKxTextValue* TextValueGroup() override { return Composed<TKxTextValue>(); }
    TKxPlaceFields* PlaceGroup() override { return Composed<TKxPlaceFields>(); }
    TKxChoiceFields* ChoiceGroup() override { return Composed<TKxChoiceFields>(); }

private:
    template <class G> G* Composed() {
        if constexpr (std::is_base_of_v<G, Kind>)
            return static_cast<Kind*>(this);
        else
            return nullptr;
    }
};

// Abstract base of texts drawn in a box (the label).
class TKxText : public TKxGrouped<TKxText, TKXRect>, public TKxFontFields {
public:
    TKxText();
    explicit TKxText(TKxZeroFields z)
        : TKxGrouped(z)
        , TKxFontFields(z) {}
    QByteArray GetText() const override = 0;
    void Paint(QPainter& canvas, TKxPaintMode mode, int xOff, int yOff) override;

    std::uint8_t HorzAlign = 0; // 0 left, 1 right, 2 centre
    std::uint8_t VertAlign = 0; // 0 top, 1 centre, 2 bottom
    std::int32_t LineSpace = 0; // 0.1 mm; not stored
    std::int32_t TextSpace = 0; // 0.1 mm
    std::uint8_t TextOrie = 0;  // 1 vertical text

protected:
    void Transfer(TKxArchive& ar) override;
};

class TKxLabel : public TKxText {
public:
    TKxLabel();
    explicit TKxLabel(TKxZeroFields z)
        : TKxText(z) {}
    TKxItemKind Kind() const override { return ikLabel; }
    const char* ClassName() const override { return "TKxLabel"; }
    QByteArray GetText() const override { return Caption; }
    std::vector<TKxInspectorGroup> InspectorGroups() override;

    QByteArray Caption;

protected:
    void Transfer(TKxArchive& ar) override;
};

class TKxEdit : public TKxGrouped<TKxEdit, TKXRect>,
                public TKxRecordFields,
                public TKxTextValue,
                public TKxFontFields,
                public TKxInputFields {
public:
    TKxEdit();
    explicit TKxEdit(TKxZeroFields z)
        : TKxGrouped(z)
        , TKxRecordFields(z)
        , TKxFontFields(z)
        , TKxInputFields(z) {}
    TKxItemKind Kind() const override { return ikEdit; }
    const char* ClassName() const override { return "TKxEdit"; }
    // Prefix + Value + Suffix; with OnlyDigit, Prefix + CurrencySymbol + the number part
    // (capital words, digits with thousands groups, or nothing) + Suffix.
    QByteArray GetText() const override;
    // With OnlyDigit: the text as a number with Decimal decimals (clamped to 0..18), or
    // empty; throws KxConvertError for a text that is no number. Otherwise stored as given.
    void SetValue(const QByteArray& text);
    bool SetValueText(const QByteArray& text) override;
    TKxValueColumn ValueColumn() const override;
    std::vector<TKxInspectorGroup> InspectorGroups() override;
    void Paint(QPainter& canvas, TKxPaintMode mode, int xOff, int yOff) override;

    std::uint8_t HorzAlign = 0;
    std::uint8_t VertAlign = 0;
    std::uint8_t OnlyDigit = 0;
    std::int32_t Decimal = 0;
    std::uint8_t Reserved = 0;  // kept and stored, never interpreted
    std::uint8_t AutoUpper = 0; // 0 digits, 1 Chinese capital amount, 2 English (shows nothing)
    QByteArray CurrencySymbol;
    std::uint8_t ThousandSplit = 0;
    QByteArray Prefix;
    QByteArray Suffix;
    std::uint8_t AutoFit = 0;
    std::uint8_t TextOrie = 0;

protected:
    void Transfer(TKxArchive& ar) override;
};

class TKxComboBox : public TKxGrouped<TKxComboBox, TKXRect>,
                    public TKxRecordFields,
                    public TKxTextValue,
                    public TKxChoiceFields,
                    public TKxFontFields,
                    public TKxInputFields {
public:
    TKxComboBox();
    explicit TKxComboBox(TKxZeroFields z)
        : TKxGrouped(z)
        , TKxRecordFields(z)
        , TKxFontFields(z)
        , TKxInputFields(z) {}
    TKxItemKind Kind() const override { return ikComboBox; }
    const char* ClassName() const override { return "TKxComboBox"; }
    TKxPicker Picker() const override { return TKxPicker::List; }
    std::vector<TKxInspectorGroup> InspectorGroups() override;
    void Paint(QPainter& canvas, TKxPaintMode mode, int xOff, int yOff) override;

    std::uint8_t HorzAlign = 0;
    std::uint8_t VertAlign = 0;
    std::uint8_t AutoFit = 0;

protected:
    void Transfer(TKxArchive& ar) override;
};

class TKxDate : public TKxGrouped<TKxDate, TKXRect>,
                public TKxRecordFields,
                public TKxFontFields,
                public TKxInputFields {
public:
    TKxDate();
    explicit TKxDate(TKxZeroFields z)
        : TKxGrouped(z)
        , TKxRecordFields(z)
        , TKxFontFields(z)
        , TKxInputFields(z) {}
    TKxItemKind Kind() const override { return ikDate; }
    const char* ClassName() const override { return "TKxDate"; }
    // The box test; a body hit inside a sub-field's grab zone answers hcSizeWE.
    bool HitTest(QPoint point, std::int16_t& cursor) const override;

    // "" sets ValueEmpty and keeps Value; a date yyyy-m-d sets Value (time 0) and clears
    // ValueEmpty; anything else throws KxConvertError and changes nothing.
    void SetValue(const QByteArray& text);
    // yyyy-mm-dd of Value (truncated to its day); "" when ValueEmpty or out of range.
    QByteArray GetValueText() const;
    QByteArray ValueText() const override { return GetValueText(); }
    bool SetValueText(const QByteArray& text) override;
    double NumberValue() const override;
    std::int32_t IntegerValue() const override;
    TKxPicker Picker() const override { return TKxPicker::Date; }
    void StartFillIn(std::int64_t today) override;
    void ClearValue() override;
    TKxValueColumn ValueColumn() const override;
    std::vector<TKxInspectorGroup> InspectorGroups() override;

    // Sub-fields of the layout: 3 for Type 0, 2 for 1 and 3, 1 for 2; a Type above 3 acts as 0.
    std::int32_t PartCount() const;
    // Sub-field index (1-based) over the full height, shifted by the offsets when asked;
    // no result for an index the layout lacks.
    std::optional<kx::LRect> GetPartRect(std::int32_t index, bool shifted = false, std::int32_t yOffset = 0,
                                         std::int32_t xOffset = 0) const;
    // The grab zone of a sub-field: its rightmost UnitWidth units (all of it when narrower);
    // no result for an index the layout lacks.
    std::optional<kx::LRect> GrabZone(std::int32_t index) const;
    // The point lies in a sub-field's grab zone.
    bool HitPartDivider(QPoint point) const override;
    // The first sub-field whose grab zone holds the point.
    std::optional<TKxPartGrab> GrabPartDivider(QPoint point) const override;
    // The right edge of sub-field `part` (1..3) to x = pos + UnitWidth, when pos lies right of
    // the sub-field's left edge; the mark is the sub-field's right edge minus UnitWidth.
    std::optional<std::int32_t> MovePartDivider(std::int32_t part, std::int64_t pos) override;
    // The layout code used for the geometry (Type, or 0 for a Type above 3).
    std::uint8_t Layout() const { return Type <= 3 ? Type : 0; }
    // Writes UnitWidth.
    void Paint(QPainter& canvas, TKxPaintMode mode, int xOff, int yOff) override;

    double Value = 0;        // days since 1899-12-30
    std::uint8_t Type = 0;   // 0 y-m-d, 1 y-m, 2 y, 3 m-d
    std::uint8_t Format = 0; // digit style 0..11
    std::int32_t PartWidth1 = 0;
    std::int32_t PartWidth2 = 0;
    std::int32_t PartWidth3 = 0;
    std::int32_t UnitWidth = 0;  // set by every paint
    std::uint8_t ValueEmpty = 0; // not stored

protected:
    void Transfer(TKxArchive& ar) override;
};

// Amount in digit columns.
class TKxCurrency : public TKxGrouped<TKxCurrency, TKXRect>,
                    public TKxPlaceFields,
                    public TKxFontFields,
                    public TKxRecordFields,
                    public TKxAmountValue,
                    public TKxInputFields {
public:
    TKxCurrency();
    explicit TKxCurrency(TKxZeroFields z)
        : TKxGrouped(z)
        , TKxPlaceFields(z)
        , TKxFontFields(z)
        , TKxRecordFields(z)
        , TKxInputFields(z) {}
    TKxItemKind Kind() const override { return ikCurrency; }
    const char* ClassName() const override { return "TKxCurrency"; }
    // Value can be shown in the columns: no "-", and no digit beyond the leftmost column.
    bool ValueFits() const;
    bool SetValueText(const QByteArray& text) override;
    bool HitsLimitColumn(QPoint point) const override;
    // The limitation goes with the value as its extra text; a record's extra text shows the column.
    void GetRecordValue(TKxItemValue& value) const override;
    void SetRecordValue(const TKxItemValue& value) override;
    void ClearValue() override;
    TKxValueColumn ValueColumn() const override;
    std::vector<TKxInspectorGroup> InspectorGroups() override;
    // Writes LimitColumnWidth while ShowLimitation is set.
    void Paint(QPainter& canvas, TKxPaintMode mode, int xOff, int yOff) override;

    std::uint8_t Reserved = 0; // kept and stored, never interpreted
    QByteArray CurrencySign;
    std::uint8_t ShowCurrencySign = 0;
    std::uint8_t ShowCurrencyColumn = 0;
    std::uint8_t ShowLimitation = 0;
    std::int32_t LimitColumnWidth = 0; // set by painting; not stored
    QByteArray Limitation;

protected:
    void Transfer(TKxArchive& ar) override;
};

// The barcode's stored fields. Its encoder is attached by the barcode component.
class TKxBarcode : public TKxGrouped<TKxBarcode, TKXRect>, public TKxRecordFields, public TKxInputFields {
public:
    TKxBarcode();
    explicit TKxBarcode(TKxZeroFields z);
    ~TKxBarcode() override;
    TKxItemKind Kind() const override { return ikBarcode; }
    const char* ClassName() const override { return "TKxBarcode"; }
    QByteArray ValueText() const override { return Data; }
    bool SetValueText(const QByteArray& text) override;
    std::vector<TKxInspectorGroup> InspectorGroups() override;
    void Paint(QPainter& canvas, TKxPaintMode mode, int xOff, int yOff) override;

    std::uint8_t Typ = 0; // barcode type code; 14 = EAN-13
    std::uint8_t Checksum = 0;
    std::uint8_t Reserved1 = 0; // kept and stored, never interpreted
    std::int32_t Angle = 0;     // degrees
    std::uint8_t Reserved2 = 0; // kept and stored, never interpreted
    kx::Ext80 ModuleWidth;      // logical units per module
    QByteArray Data;

    // Turns Data into bars when the item is painted; owned by the item, never stored.
    std::unique_ptr<TkxBarcod> Encoder;

protected:
    void Transfer(TKxArchive& ar) override;
};

class TKxPicture : public TKxGrouped<TKxPicture, TKXRect>, public TKxRecordFields {
public:
    TKxPicture();
    explicit TKxPicture(TKxZeroFields z)
        : TKxGrouped(z)
        , TKxRecordFields(z) {}
    TKxItemKind Kind() const override { return ikPicture; }
    const char* ClassName() const override { return "TKxPicture"; }
    // Keeps the text in Data and decodes it (base64 of a JPEG file) into Image; text that
    // does not decode empties Data and leaves Image empty.
    void SetData(const QByteArray& base64);
    // No formula reads or sets a picture; its record value is Data.
    bool IsFormulaVariable() const override { return false; }
    void GetRecordValue(TKxItemValue& value) const override;
    void SetRecordValue(const TKxItemValue& value) override;
    void ClearValue() override;
    std::vector<TKxInspectorGroup> InspectorGroups() override;
    void Paint(QPainter& canvas, TKxPaintMode mode, int xOff, int yOff) override;

    QImage Image;
    QByteArray Data;          // the JPEG file as base64 text
    std::uint8_t Stretch = 0; // not stored

protected:
    void Transfer(TKxArchive& ar) override;
    void Loaded() override;
};

// Payment-password cells.
class TKxPassword : public TKxGrouped<TKxPassword, TKXRect>,
                    public TKxFontFields,
                    public TKxRecordFields,
                    public TKxTextValue,
                    public TKxInputFields {
public:
    TKxPassword();
    explicit TKxPassword(TKxZeroFields z)
        : TKxGrouped(z)
        , TKxFontFields(z)
        , TKxRecordFields(z)
        , TKxInputFields(z) {}
    TKxItemKind Kind() const override { return ikPassword; }
    const char* ClassName() const override { return "TKxPassword"; }
    std::vector<TKxInspectorGroup> InspectorGroups() override;
    void Paint(QPainter& canvas, TKxPaintMode mode, int xOff, int yOff) override;

    std::uint8_t Type = 0; // 0 twelve cells in two rows, 1 one line under a caption

protected:
    void Transfer(TKxArchive& ar) override;
};

// Amount in Chinese capitals, one digit per cell.
class TKxUpperCurrency : public TKxGrouped<TKxUpperCurrency, TKXRect>,
                         public TKxPlaceFields,
                         public TKxFontFields,
                         public TKxRecordFields,
                         public TKxAmountValue,
                         public TKxInputFields {
public:
    TKxUpperCurrency();
    explicit TKxUpperCurrency(TKxZeroFields z)
        : TKxGrouped(z)
        , TKxPlaceFields(z)
        , TKxFontFields(z)
        , TKxRecordFields(z)
        , TKxInputFields(z) {}
    TKxItemKind Kind() const override { return ikUpperCurrency; }
    const char* ClassName() const override { return "TKxUpperCurrency"; }
    // Value can be shown in the cells: no "-", and only zeros left of the leftmost cell.
    bool ValueFits() const;
    bool SetValueText(const QByteArray& text) override;
    // Has an input order, but the designer's dialog does not list it.
    bool ListedInOrderDialog() const override { return false; }
    TKxValueColumn ValueColumn() const override;
    std::vector<TKxInspectorGroup> InspectorGroups() override;
    void Paint(QPainter& canvas, TKxPaintMode mode, int xOff, int yOff) override;

protected:
    void Transfer(TKxArchive& ar) override;
};

class TKxCheck : public TKxGrouped<TKxCheck, TKXRect>, public TKxRecordFields, public TKxOrderField {
public:
    TKxCheck();
    explicit TKxCheck(TKxZeroFields z)
        : TKxGrouped(z)
        , TKxRecordFields(z)
        , TKxOrderField(z) {}
    TKxItemKind Kind() const override { return ikCheck; }
    const char* ClassName() const override { return "TKxCheck"; }
    QByteArray ValueText() const override;
    double NumberValue() const override;
    std::int32_t IntegerValue() const override;
    bool SetFormulaResult(const QByteArray& text) override;
    bool Toggles() const override { return true; }
    bool Toggle() override;
    bool ReleaseForGroupOf(const TKxItem& on) override;
    // "Y"/"N" in print records; 勾选, 是, Y or YES (any case) check it.
    void GetRecordValue(TKxItemValue& value) const override;
    void SetRecordValue(const TKxItemValue& value) override;
    void ClearValue() override;
    TKxValueColumn ValueColumn() const override;
    std::vector<TKxInspectorGroup> InspectorGroups() override;
    void Paint(QPainter& canvas, TKxPaintMode mode, int xOff, int yOff) override;

    std::uint8_t SignStyle = 0; // 0 the check mark, otherwise the cross
    std::uint8_t Checked = 0;
    QByteArray Group;

protected:
    void Transfer(TKxArchive& ar) override;
};

class TKxPostalCode : public TKxGrouped<TKxPostalCode, TKXRect>,
                      public TKxRecordFields,
                      public TKxTextValue,
                      public TKxFontFields,
                      public TKxInputFields {
public:
    TKxPostalCode();
    explicit TKxPostalCode(TKxZeroFields z)
        : TKxGrouped(z)
        , TKxRecordFields(z)
        , TKxFontFields(z)
        , TKxInputFields(z) {}
    TKxItemKind Kind() const override { return ikPostalCode; }
    const char* ClassName() const override { return "TKxPostalCode"; }
    std::vector<TKxInspectorGroup> InspectorGroups() override;
    void Paint(QPainter& canvas, TKxPaintMode mode, int xOff, int yOff) override;

    std::int32_t CellCount = 0;
    std::int32_t SpaceWidth = 0; // gap between cells; 0 draws one frame

protected:
    void Transfer(TKxArchive& ar) override;
};

namespace kxdetail {
template <class T, class Item> decltype(auto) KindCast(Item& item) {
    if constexpr (std::is_const_v<Item>)
        return static_cast<const T&>(item);
    else
        return static_cast<T&>(item);
}
} // namespace kxdetail

// Calls f with the item as its own class (TKxLine& … TKxPostalCode&, const when the item is),
// so code that looks at fields by name is written once, as a generic lambda (tests and tools;
// the program asks the item's virtual operations).
template <class Item, class F> decltype(auto) VisitItem(Item& item, F&& f) {
    static_assert(std::is_base_of_v<TKxItem, std::remove_const_t<Item>>);
    using kxdetail::KindCast;
    switch (item.Kind()) {
    case ikLine:
        return f(KindCast<TKxLine>(item));
    case ikRect:
        return f(KindCast<TKXRect>(item));
    case ikLabel:
        return f(KindCast<TKxLabel>(item));
    case ikEdit:
        return f(KindCast<TKxEdit>(item));
    case ikComboBox:
        return f(KindCast<TKxComboBox>(item));
    case ikDate:
        return f(KindCast<TKxDate>(item));
    case ikCurrency:
        return f(KindCast<TKxCurrency>(item));
    case ikBarcode:
        return f(KindCast<TKxBarcode>(item));
    case ikPicture:
        return f(KindCast<TKxPicture>(item));
    case ikPassword:
        return f(KindCast<TKxPassword>(item));
    case ikUpperCurrency:
        return f(KindCast<TKxUpperCurrency>(item));
    case ikCheck:
        return f(KindCast<TKxCheck>(item));
    case ikPostalCode:
        break;
    }
    // Kind() answers only the thirteen kinds; the last one closes the switch so every path returns.
    return f(KindCast<TKxPostalCode>(item));
}

// The kinds a clerk fills in carry a name and the flag that keeps their value in print records.
template <class T>
concept KxRecordedItem = requires(T& item) {
    item.Name;
    item.SaveToPrtRec;
};

// The item kinds that hold an input value (codes 3..12): the ones with a name.
bool IsInputItem(const TKxItem& item);
// Name of an input item; nullptr for lines, rectangles and labels.
const QByteArray* ItemName(const TKxItem& item);
// item.ValueText(), for the callers that take it as a function.
inline QByteArray ValueText(const TKxItem& item) {
    return item.ValueText();
}
// The prefix of the names the designer gives new items of a kind: "Edit" for 3 … "PostalCode"
// for 12; nullptr for the kinds without a name.
const char* ItemNamePrefix(std::uint8_t kind);

// Sets the value of an edit, an amount in columns or an amount in capitals through its setter,
// then refuses (KxAmountError, the old value kept) what the item cannot show.
void SetCheckedValue(TKxEdit& edit, const QByteArray& text);
void SetCheckedValue(TKxCurrency& amount, const QByteArray& text);
void SetCheckedValue(TKxUpperCurrency& amount, const QByteArray& text);

// A new item of the kind with its defaults.
std::unique_ptr<TKxItem> CreateItem(TKxItemKind kind);
// An item read from its template record (every field the record lacks is zero). A kind
// above 12 or a record that overruns throws kx::FormatError.
std::unique_ptr<TKxItem> CreateItemFromStream(std::uint8_t kind, kx::ByteReader& in);
// The same from a clipboard record.
std::unique_ptr<TKxItem> CreateItemFromBuffer(std::uint8_t kind, kx::ByteReader& in);

// A named table of preset data and its column names.
class TKxDataSource {
public:
    explicit TKxDataSource(QByteArray name)
        : Name(std::move(name)) {}
    void AddColumn(const QByteArray& column) { Columns.append(column); }
    // Throws std::out_of_range for an index outside 0..ColumnCount()-1.
    QByteArray GetColumn(std::int32_t index) const;
    std::int32_t ColumnCount() const { return static_cast<std::int32_t>(Columns.size()); }

    QByteArray Name;
    QList<QByteArray> Columns;
};

class TKxDataSources {
public:
    TKxDataSource& Add(const QByteArray& name);
    // Throws std::out_of_range for an index outside 0..Count()-1.
    TKxDataSource& Items(std::int32_t index) const;
    std::int32_t Count() const { return static_cast<std::int32_t>(list_.size()); }

private:
    std::vector<std::unique_ptr<TKxDataSource>> list_;
};
