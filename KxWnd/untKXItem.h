#pragma once
// The template items: the 13 kinds a template page holds, their fields and defaults, their
// geometry (bounding rectangle, resize handles, hit tests), their value operations and their
// two record forms (template file and clipboard block).
//
// Geometry is in logical units of 1/96 inch, relative to the page's top-left corner.
// Text fields are code page 936 bytes, exactly as the files hold them. Flags and reserved
// bytes keep the stored byte (any non-zero byte reads as set). Items are plain objects held
// by std::unique_ptr; painting is added by the painting code.
#include "kx/ByteStream.h"
#include "kx/Ext80.h"
#include "kx/LRect.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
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

// The canvas that holds an item. Both canvases implement it; items only call it to repaint.
class IKxItemOwner {
public:
    // Logical rectangle to the window's device pixels, through the canvas's current mapping.
    virtual QRect LogicalToDevice(const kx::LRect& r) const = 0;
    virtual void InvalidateDevice(const QRect& r, bool erase) = 0;
    // Paints the invalidated area now.
    virtual void UpdateNow() = 0;
    // Repaints the whole canvas (the property model does so after an edit).
    virtual void Repaint() = 0;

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

class TKxItem {
public:
    virtual ~TKxItem() = default;
    TKxItem(const TKxItem&) = delete;
    TKxItem& operator=(const TKxItem&) = delete;

    virtual TKxItemKind Kind() const = 0;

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
    // The text the item shows: the label's caption, the edit box's formatted value; empty
    // for the other kinds.
    virtual QByteArray GetText() const { return {}; }
    // Draws the item; the caller has mapped 1 unit to 1/96 inch x zoom. Modes 1 and 3 add
    // the offsets to every coordinate, modes 0 and 2 ignore them. Leaves the painter as it was.
    virtual void Paint(QPainter& canvas, TKxPaintMode mode, int xOff, int yOff) = 0;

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

private:
    kx::LRect InvalidRect() const;
};

class TKxLine : public TKxItem {
public:
    TKxLine()
        : LineWidth(1) {}
    explicit TKxLine(TKxZeroFields z)
        : TKxItem(z) {}

    TKxItemKind Kind() const override { return ikLine; }
    kx::LRect GetRect() const override;
    // Only kLineStartHandle and kLineEndHandle: (x - 2, y - 2, x + 5, y + 5).
    std::optional<kx::LRect> GetHandleRect(std::uint8_t index) const override;
    bool HitTest(QPoint point, std::int16_t& cursor) const override;
    // Inside the 6-unit band around the line.
    bool ContainsPoint(QPoint point) const override;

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
    kx::LRect GetRect() const override;
    // Handles 0..7 (4 x 4 squares) and the body (8), widened by 1 on each side of a zero extent.
    std::optional<kx::LRect> GetHandleRect(std::uint8_t index) const override;
    bool HitTest(QPoint point, std::int16_t& cursor) const override;
    bool ContainsPoint(QPoint point) const override;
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

// Abstract base of texts drawn in a box (the label).
class TKxText : public TKXRect {
public:
    TKxText();
    explicit TKxText(TKxZeroFields z)
        : TKXRect(z) {}
    QByteArray GetText() const override = 0;
    void Paint(QPainter& canvas, TKxPaintMode mode, int xOff, int yOff) override;

    std::uint32_t TextColor = 0;
    std::uint8_t HorzAlign = 0; // 0 left, 1 right, 2 centre
    std::uint8_t VertAlign = 0; // 0 top, 1 centre, 2 bottom
    std::int32_t LineSpace = 0; // 0.1 mm; not stored
    std::int32_t TextSpace = 0; // 0.1 mm
    QByteArray FontName;
    std::uint8_t Bold = 0;
    std::uint8_t Italic = 0;
    kx::Ext80 FontSize;
    std::uint8_t TextOrie = 0; // 1 vertical text

protected:
    void Transfer(TKxArchive& ar) override;
};

class TKxLabel : public TKxText {
public:
    TKxLabel();
    explicit TKxLabel(TKxZeroFields z)
        : TKxText(z) {}
    TKxItemKind Kind() const override { return ikLabel; }
    QByteArray GetText() const override { return Caption; }

    QByteArray Caption;

protected:
    void Transfer(TKxArchive& ar) override;
};

class TKxEdit : public TKXRect {
public:
    TKxEdit();
    explicit TKxEdit(TKxZeroFields z)
        : TKXRect(z) {}
    TKxItemKind Kind() const override { return ikEdit; }
    // Prefix + Value + Suffix; with OnlyDigit, Prefix + CurrencySymbol + the number part
    // (capital words, digits with thousands groups, or nothing) + Suffix.
    QByteArray GetText() const override;
    // With OnlyDigit: the text as a number with Decimal decimals (clamped to 0..18), or
    // empty; throws KxConvertError for a text that is no number. Otherwise stored as given.
    void SetValue(const QByteArray& text);
    void Paint(QPainter& canvas, TKxPaintMode mode, int xOff, int yOff) override;

    QByteArray Name;
    QByteArray Value;
    std::uint8_t SaveToPrtRec = 0;
    std::uint32_t TextColor = 0;
    std::uint8_t HorzAlign = 0;
    std::uint8_t VertAlign = 0;
    QByteArray FontName;
    std::uint8_t Bold = 0;
    std::uint8_t Italic = 0;
    kx::Ext80 FontSize;
    std::uint8_t OnlyDigit = 0;
    std::int32_t Decimal = 0;
    std::uint8_t Reserved = 0;  // kept and stored, never interpreted
    std::uint8_t AutoUpper = 0; // 0 digits, 1 Chinese capital amount, 2 English (shows nothing)
    QByteArray CurrencySymbol;
    std::uint8_t ThousandSplit = 0;
    QByteArray Prefix;
    QByteArray Suffix;
    std::uint8_t ReadOnly = 0;
    std::uint8_t AutoFit = 0;
    std::int32_t InputOrder = 0;
    std::uint8_t TextOrie = 0;

protected:
    void Transfer(TKxArchive& ar) override;
};

class TKxComboBox : public TKXRect {
public:
    TKxComboBox();
    explicit TKxComboBox(TKxZeroFields z)
        : TKXRect(z) {}
    TKxItemKind Kind() const override { return ikComboBox; }
    void Paint(QPainter& canvas, TKxPaintMode mode, int xOff, int yOff) override;

    QByteArray Name;
    QByteArray Value;
    std::uint8_t SaveToPrtRec = 0;
    QList<QByteArray> Items; // the offered entries
    QByteArray DataSourceTable;
    QByteArray DataSourceColumn;
    std::uint32_t TextColor = 0;
    std::uint8_t HorzAlign = 0;
    std::uint8_t VertAlign = 0;
    QByteArray FontName;
    std::uint8_t Bold = 0;
    std::uint8_t Italic = 0;
    kx::Ext80 FontSize;
    std::uint8_t ReadOnly = 0;
    std::uint8_t AutoFit = 0;
    std::int32_t InputOrder = 0;
    QByteArray Group;

protected:
    void Transfer(TKxArchive& ar) override;
};

class TKxDate : public TKXRect {
public:
    TKxDate();
    explicit TKxDate(TKxZeroFields z)
        : TKXRect(z) {}
    TKxItemKind Kind() const override { return ikDate; }
    // The box test; a body hit inside a sub-field's grab zone answers hcSizeWE.
    bool HitTest(QPoint point, std::int16_t& cursor) const override;

    // "" sets ValueEmpty and keeps Value; a date yyyy-m-d sets Value (time 0) and clears
    // ValueEmpty; anything else throws KxConvertError and changes nothing.
    void SetValue(const QByteArray& text);
    // yyyy-mm-dd of Value (truncated to its day); "" when ValueEmpty or out of range.
    QByteArray GetValueText() const;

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
    bool HitPartDivider(QPoint point) const;
    // The layout code used for the geometry (Type, or 0 for a Type above 3).
    std::uint8_t Layout() const { return Type <= 3 ? Type : 0; }
    // Writes UnitWidth.
    void Paint(QPainter& canvas, TKxPaintMode mode, int xOff, int yOff) override;

    QByteArray Name;
    double Value = 0; // days since 1899-12-30
    std::uint8_t SaveToPrtRec = 0;
    std::uint8_t Type = 0;   // 0 y-m-d, 1 y-m, 2 y, 3 m-d
    std::uint8_t Format = 0; // digit style 0..11
    QByteArray FontName;
    std::uint8_t Bold = 0;
    std::uint8_t Italic = 0;
    kx::Ext80 FontSize;
    std::uint32_t TextColor = 0;
    std::int32_t PartWidth1 = 0;
    std::int32_t PartWidth2 = 0;
    std::int32_t PartWidth3 = 0;
    std::int32_t UnitWidth = 0; // set by every paint
    std::uint8_t ReadOnly = 0;
    std::int32_t InputOrder = 0;
    std::uint8_t ValueEmpty = 0; // not stored

protected:
    void Transfer(TKxArchive& ar) override;
};

// Amount in digit columns.
class TKxCurrency : public TKXRect {
public:
    TKxCurrency();
    explicit TKxCurrency(TKxZeroFields z)
        : TKXRect(z) {}
    TKxItemKind Kind() const override { return ikCurrency; }
    // "" empties Value; a number is stored with two decimals; otherwise KxConvertError.
    void SetValue(const QByteArray& text);
    // Value can be shown in the columns: no "-", and no digit beyond the leftmost column.
    bool ValueFits() const;
    // Writes LimitColumnWidth while ShowLimitation is set.
    void Paint(QPainter& canvas, TKxPaintMode mode, int xOff, int yOff) override;

    std::uint8_t High = 0; // place codes 0..11 (see CurrencyCaptions)
    std::uint8_t Low = 0;
    std::uint8_t Reserved = 0; // kept and stored, never interpreted
    QByteArray CurrencySign;
    std::uint8_t ShowCurrencySign = 0;
    std::uint8_t ShowCurrencyColumn = 0;
    std::uint8_t ShowLimitation = 0;
    std::int32_t LimitColumnWidth = 0; // set by painting; not stored
    QByteArray Limitation;
    QByteArray FontName;
    std::uint8_t Bold = 0;
    std::uint8_t Italic = 0;
    kx::Ext80 FontSize;
    std::uint32_t TextColor = 0;
    QByteArray Name;
    QByteArray Value;
    std::uint8_t SaveToPrtRec = 0;
    std::uint8_t ReadOnly = 0;
    std::int32_t InputOrder = 0;

protected:
    void Transfer(TKxArchive& ar) override;
};

// The barcode's stored fields. Its encoder is attached by the barcode component.
class TKxBarcode : public TKXRect {
public:
    TKxBarcode();
    explicit TKxBarcode(TKxZeroFields z);
    ~TKxBarcode() override;
    TKxItemKind Kind() const override { return ikBarcode; }
    void Paint(QPainter& canvas, TKxPaintMode mode, int xOff, int yOff) override;

    std::uint8_t Typ = 0; // barcode type code; 14 = EAN-13
    std::uint8_t Checksum = 0;
    std::uint8_t Reserved1 = 0; // kept and stored, never interpreted
    std::int32_t Angle = 0;     // degrees
    std::uint8_t Reserved2 = 0; // kept and stored, never interpreted
    kx::Ext80 ModuleWidth;      // logical units per module
    QByteArray Name;
    QByteArray Data;
    std::uint8_t SaveToPrtRec = 0;
    std::uint8_t ReadOnly = 0;
    std::int32_t InputOrder = 0;

    // Turns Data into bars when the item is painted; owned by the item, never stored.
    std::unique_ptr<TkxBarcod> Encoder;

protected:
    void Transfer(TKxArchive& ar) override;
};

class TKxPicture : public TKXRect {
public:
    TKxPicture();
    explicit TKxPicture(TKxZeroFields z)
        : TKXRect(z) {}
    TKxItemKind Kind() const override { return ikPicture; }
    // Keeps the text in Data and decodes it (base64 of a JPEG file) into Image; text that
    // does not decode empties Data and leaves Image empty.
    void SetData(const QByteArray& base64);
    void Paint(QPainter& canvas, TKxPaintMode mode, int xOff, int yOff) override;

    QByteArray Name;
    QImage Image;
    QByteArray Data;          // the JPEG file as base64 text
    std::uint8_t Stretch = 0; // not stored
    std::uint8_t SaveToPrtRec = 0;

protected:
    void Transfer(TKxArchive& ar) override;
    void Loaded() override;
};

// Payment-password cells.
class TKxPassword : public TKXRect {
public:
    TKxPassword();
    explicit TKxPassword(TKxZeroFields z)
        : TKXRect(z) {}
    TKxItemKind Kind() const override { return ikPassword; }
    void Paint(QPainter& canvas, TKxPaintMode mode, int xOff, int yOff) override;

    std::uint8_t Type = 0; // 0 twelve cells in two rows, 1 one line under a caption
    QByteArray FontName;
    std::uint8_t Bold = 0;
    std::uint8_t Italic = 0;
    kx::Ext80 FontSize;
    std::uint32_t TextColor = 0;
    QByteArray Name;
    QByteArray Value;
    std::uint8_t SaveToPrtRec = 0;
    std::uint8_t ReadOnly = 0;
    std::int32_t InputOrder = 0;

protected:
    void Transfer(TKxArchive& ar) override;
};

// Amount in Chinese capitals, one digit per cell.
class TKxUpperCurrency : public TKXRect {
public:
    TKxUpperCurrency();
    explicit TKxUpperCurrency(TKxZeroFields z)
        : TKXRect(z) {}
    TKxItemKind Kind() const override { return ikUpperCurrency; }
    // As TKxCurrency::SetValue.
    void SetValue(const QByteArray& text);
    // Value can be shown in the cells: no "-", and only zeros left of the leftmost cell.
    bool ValueFits() const;
    void Paint(QPainter& canvas, TKxPaintMode mode, int xOff, int yOff) override;

    std::uint8_t High = 0; // place codes 0..11 (see UpperCurrencyCaptions)
    std::uint8_t Low = 0;
    QByteArray FontName;
    std::uint8_t Bold = 0;
    std::uint8_t Italic = 0;
    kx::Ext80 FontSize;
    std::uint32_t TextColor = 0;
    QByteArray Name;
    QByteArray Value;
    std::uint8_t SaveToPrtRec = 0;
    std::uint8_t ReadOnly = 0;
    std::int32_t InputOrder = 0;

protected:
    void Transfer(TKxArchive& ar) override;
};

class TKxCheck : public TKXRect {
public:
    TKxCheck();
    explicit TKxCheck(TKxZeroFields z)
        : TKXRect(z) {}
    TKxItemKind Kind() const override { return ikCheck; }
    void Paint(QPainter& canvas, TKxPaintMode mode, int xOff, int yOff) override;

    QByteArray Name;
    std::uint8_t SignStyle = 0; // 0 the check mark, otherwise the cross
    std::uint8_t Checked = 0;
    QByteArray Group;
    std::uint8_t SaveToPrtRec = 0;
    std::int32_t InputOrder = 0;

protected:
    void Transfer(TKxArchive& ar) override;
};

class TKxPostalCode : public TKXRect {
public:
    TKxPostalCode();
    explicit TKxPostalCode(TKxZeroFields z)
        : TKXRect(z) {}
    TKxItemKind Kind() const override { return ikPostalCode; }
    void Paint(QPainter& canvas, TKxPaintMode mode, int xOff, int yOff) override;

    QByteArray Name;
    QByteArray Value;
    std::uint8_t SaveToPrtRec = 0;
    QByteArray FontName;
    std::uint8_t Bold = 0;
    std::uint8_t Italic = 0;
    kx::Ext80 FontSize;
    std::uint32_t TextColor = 0;
    std::int32_t CellCount = 0;
    std::int32_t SpaceWidth = 0; // gap between cells; 0 draws one frame
    std::uint8_t ReadOnly = 0;
    std::int32_t InputOrder = 0;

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
// so code that treats the kinds alike is written once, as a generic lambda.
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
