/*
 * Defines the item kinds of a layout and how each one is stored, placed and hit-tested. Each kind
 * has a single Transfer method that a TKxArchive runs as reader, writer or byte counter, so the
 * order of calls inside Transfer is the record layout for both the template form and the clipboard
 * form. The geometry helpers do their sums in 64 bits and clamp the results into 32-bit
 * rectangles. Rectangle-based items build eight resize handles and a body area from these
 * rectangles, and pick a cursor code from them. Repaints go through the item's Owner, with a
 * margin that widens with the pen. The factories turn a kind byte into a class; loading builds the
 * item with zeroed fields and then calls LoadRecord, which runs Transfer and then Loaded.
 */
#include "untKXItem.h"

#include "kxBarcod.h"
#include "untKxWndHelper.h"

#include "kx/Base64.h"
#include "kx/Clock.h"
#include "kx/Cp936.h"
#include "kx/DateText.h"
#include "kx/NumberText.h"
#include "kx/QtBytes.h"

#include <QBuffer>
#include <QImageReader>
#include <QPolygon>

#include <algorithm>
#include <array>
#include <limits>

namespace {

// Side of the square resize handles; GetHandleRect places them just outside the item's edges.
constexpr std::int32_t kHandleSize = 4;
// The smallest repaint margin; InvalidateMargin uses it whenever the pen is thin or absent.
constexpr std::int32_t kRepaintMargin = 4;

const QByteArray& DefaultFontName() {
    static const QByteArray name("\xCB\xCE\xCC\xE5"); // 宋体
    return name;
}

kx::Ext80 DefaultFontSize() {
    return kx::Ext80::fromDouble(-10.0);
}

// Saturates instead of wrapping: 2147483647 + 10 computed in 64 bits comes back as 2147483647.
std::int32_t Clamp32(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

kx::LRect MakeRect(std::int64_t l, std::int64_t t, std::int64_t r, std::int64_t b) {
    return {Clamp32(l), Clamp32(t), Clamp32(r), Clamp32(b)};
}

// Each side moves outward by `by`. The sums are done in 64 bits, so a rectangle at the int32 limit
// saturates instead of overflowing.
kx::LRect Grow(const kx::LRect& r, std::int64_t by) {
    return MakeRect(std::int64_t(r.left) - by, std::int64_t(r.top) - by, std::int64_t(r.right) + by,
                    std::int64_t(r.bottom) + by);
}

bool Contains(const kx::LRect& r, QPoint p) {
    return r.contains(p.x(), p.y());
}

// Converts the CP936 text to UTF-8 and wraps it in fixed UTF-8 marks, giving the quoted part of
// KxConvertError messages.
std::string QuotedUtf8(const QByteArray& text) {
    return "\xE2\x80\x9C" + kx::Cp936ToUtf8(kx::View(text)) + "\xE2\x80\x9D";
}

// A number text with the given decimals, for the number kinds' SetValue.
QByteArray FormatNumberOrThrow(const QByteArray& text, std::int32_t decimals) {
    // A nullopt from FormatFixed means the text is not a number. The thrown error also carries the
    // original bytes, and the caller's Value is left untouched.
    const std::optional<std::string> fixed = kx::FormatFixed(kx::View(text), decimals);
    if (!fixed)
        throw KxConvertError(QuotedUtf8(text) + "\xE4\xB8\x8D\xE6\x98\xAF\xE6\x9C\x89\xE6\x95\x88\xE7\x9A\x84"
                                                "\xE6\x95\xB0\xE5\xAD\x97", // 不是有效的数字
                             text);
    return kx::ToQByteArray(*fixed);
}

bool AllDigits(const QByteArray& s) {
    // An empty string counts as not all digits, so a lone sign such as "-" is returned ungrouped.
    return !s.isEmpty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "1234567" -> "1,234,567"; a leading sign stays in front; anything else as it stands.
QByteArray GroupThousands(const QByteArray& integerPart) {
    qsizetype signLen = 0;
    if (!integerPart.isEmpty() && (integerPart[0] == '-' || integerPart[0] == '+'))
        signLen = 1;
    const QByteArray digits = integerPart.mid(signLen);
    // Anything that is not a plain digit run after the sign, such as "12a" or "1e5", is returned
    // exactly as given.
    if (!AllDigits(digits))
        return integerPart;
    QByteArray out = integerPart.left(signLen);
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        // A comma goes before each digit whose count of remaining digits is a multiple of three.
        // For "1234567" (n=7), that happens at i=1 and i=4, giving "1,234,567". Index 0 never gets
        // a comma, so "123" stays as it is.
        if (i > 0 && (n - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Record archive

void TKxArchive::Byte(std::uint8_t& v) {
    if (in_)
        v = in_->u8();
    else if (out_)
        out_->u8(v);
    // The size grows in every mode, so a sizer with neither stream counts the same bytes a writer
    // would emit, and after a read Size() equals the bytes consumed.
    size_ += 1;
}

void TKxArchive::I32(std::int32_t& v) {
    if (in_)
        v = in_->i32();
    else if (out_)
        out_->i32(v);
    size_ += 4;
}

void TKxArchive::Color(std::uint32_t& v) {
    if (in_)
        v = in_->u32();
    else if (out_)
        out_->u32(v);
    size_ += 4;
}

void TKxArchive::F64(double& v) {
    if (in_)
        v = in_->f64();
    else if (out_)
        out_->f64(v);
    size_ += 8;
}

void TKxArchive::Ext(kx::Ext80& v) {
    if (in_)
        v = in_->ext80();
    else if (out_)
        out_->ext80(v);
    // The 80-bit extended value takes 10 bytes in the record.
    size_ += 10;
}

void TKxArchive::Str(QByteArray& v) {
    if (in_)
        v = ReadStreamStr(*in_);
    else if (out_)
        WriteStreamStr(*out_, v);
    // Counts a 4-byte length prefix plus the string's bytes. On a read, v is already the string
    // just read, so the count matches what was consumed.
    size_ += 4 + v.size();
}

void TKxArchive::StrList(QList<QByteArray>& v) {
    if (in_) {
        v.clear();
        const std::int32_t count = in_->i32();
        size_ += 4;
        // A zero or negative count gives an empty list; only the 4 count bytes are added to the
        // size.
        if (count <= 0)
            return;
        // Each entry needs at least its count: refuse before allocating anything.
        if (static_cast<std::size_t>(count) > in_->remaining())
            throw kx::FormatError("entry count larger than the bytes left");
        // Each entry goes through Str, which adds its own prefix and bytes to the size.
        for (std::int32_t i = 0; i < count; ++i) {
            QByteArray entry;
            Str(entry);
            v.append(std::move(entry));
        }
        return;
    }
    // This is the writer and sizer path. Going through I32 means the count is both written and
    // counted.
    std::int32_t count = static_cast<std::int32_t>(v.size());
    I32(count);
    for (QByteArray& entry : v)
        Str(entry);
}

// ---------------------------------------------------------------------------------------------
// Field groups

TKxFontFields::TKxFontFields()
    : FontName(DefaultFontName())
    , FontSize(DefaultFontSize()) {}

// The record order is name, two flag bytes, then the 10-byte size, for 4 + name length + 12 bytes
// in all.
void TKxFontFields::Transfer(TKxArchive& ar) {
    ar.Str(FontName);
    ar.Byte(Bold);
    ar.Byte(Italic);
    ar.Ext(FontSize);
}

// Empty text clears the value. Any other text is fixed to two decimals, and text that is not a
// number throws without changing Value.
void TKxAmountValue::SetValue(const QByteArray& text) {
    if (text.isEmpty())
        Value.clear();
    else
        Value = FormatNumberOrThrow(text, 2);
}

// ---------------------------------------------------------------------------------------------
// TKxItem

void TKxItem::Transfer(TKxArchive& ar) {
    // Every kind's Transfer starts with these 17 bytes: four int32 values and one byte.
    ar.I32(Left);
    ar.I32(Top);
    ar.I32(Width);
    ar.I32(Height);
    ar.Byte(PrintSelf);
}

std::int32_t TKxItem::BufferSize() const {
    // The size is counted in the clipboard form. In the Transfer methods shown, the two forms only
    // reorder fields and never change how many bytes are written, so the count fits both.
    TKxArchive ar = TKxArchive::Sizer(TKxRecordForm::Clipboard);
    // Writers and the sizer only read the fields.
    const_cast<TKxItem*>(this)->Transfer(ar);
    return Clamp32(ar.Size());
}

void TKxItem::SaveToStream(kx::ByteWriter& out) const {
    TKxArchive ar = TKxArchive::Writer(out, TKxRecordForm::Template);
    const_cast<TKxItem*>(this)->Transfer(ar);
}

void TKxItem::SaveToBuffer(kx::ByteWriter& out) const {
    TKxArchive ar = TKxArchive::Writer(out, TKxRecordForm::Clipboard);
    const_cast<TKxItem*>(this)->Transfer(ar);
}

void TKxItem::LoadRecord(kx::ByteReader& in, TKxRecordForm form) {
    TKxArchive ar = TKxArchive::Reader(in, form);
    Transfer(ar);
    // Loaded runs only after every field is read, so a subclass can rebuild state that depends on
    // several fields, as TKxPicture does with its image.
    Loaded();
}

std::int32_t TKxItem::InvalidateMargin() const {
    // A pen reaches half its width beyond the geometry; square caps of a line as well.
    const std::int64_t pen = WidestPen();
    // For example, a pen of 7 gives (7+1)/2+1 = 5, so the margin is 5. A pen of 6 gives 4, and a
    // pen of 0 gives 0, so kRepaintMargin wins for every pen up to 6.
    const std::int64_t byPen = pen > 0 ? (pen + 1) / 2 + 1 : 0;
    return Clamp32(std::max<std::int64_t>(kRepaintMargin, byPen));
}

kx::LRect TKxItem::InvalidRect() const {
    return Grow(GetRect(), InvalidateMargin());
}

void TKxItem::Invalidate() const {
    // An item with no Owner has nothing to repaint.
    if (!Owner)
        return;
    Owner->InvalidateDevice(Owner->LogicalToDevice(InvalidRect()), true);
    Owner->UpdateNow();
}

void TKxItem::SetBounds(QPoint topLeft, std::int32_t width, std::int32_t height) {
    // Only stores the values, without repainting; MoveTo wraps it when the item is already on an
    // owner.
    Left = topLeft.x();
    Top = topLeft.y();
    Width = width;
    Height = height;
}

void TKxItem::MoveTo(QPoint topLeft, std::int32_t width, std::int32_t height) {
    // The old area is taken before the bounds change. Invalidating both the old and the new area
    // clears the item from where it was and draws it where it is.
    const kx::LRect before = InvalidRect();
    SetBounds(topLeft, width, height);
    if (!Owner)
        return;
    Owner->InvalidateDevice(Owner->LogicalToDevice(before), false);
    Owner->InvalidateDevice(Owner->LogicalToDevice(InvalidRect()), false);
    Owner->UpdateNow();
}

// ---------------------------------------------------------------------------------------------
// TKxLine

void TKxLine::Transfer(TKxArchive& ar) {
    TKxItem::Transfer(ar);
    ar.I32(LineWidth);
}

QPoint TKxLine::StartPoint() const {
    return {Left, Top};
}

QPoint TKxLine::EndPoint() const {
    // Width and Height may be negative for a line, since the end point is simply start plus size;
    // each sum is clamped.
    return {Clamp32(std::int64_t(Left) + Width), Clamp32(std::int64_t(Top) + Height)};
}

kx::LRect TKxLine::GetRect() const {
    const QPoint a = StartPoint();
    const QPoint b = EndPoint();
    // Padded by 4 on every side so that horizontal and vertical lines still have area. For
    // example, the line (0,0)-(100,0) gives (-4,-4,104,4).
    return MakeRect(std::int64_t(std::min(a.x(), b.x())) - 4, std::int64_t(std::min(a.y(), b.y())) - 4,
                    std::int64_t(std::max(a.x(), b.x())) + 4, std::int64_t(std::max(a.y(), b.y())) + 4);
}

std::optional<kx::LRect> TKxLine::GetHandleRect(std::uint8_t index) const {
    QPoint p;
    if (index == kLineStartHandle)
        p = StartPoint();
    else if (index == kLineEndHandle)
        p = EndPoint();
    else
        return std::nullopt;
    // The drawn grip runs from p-2 to p+5, so it is not centred on p: at (10,10) it is
    // (8,8,15,15). HitTest uses the smaller square from p-2 to p+3.
    return MakeRect(std::int64_t(p.x()) - 2, std::int64_t(p.y()) - 2, std::int64_t(p.x()) + 5,
                    std::int64_t(p.y()) + 5);
}

bool TKxLine::HitTest(QPoint point, std::int16_t& cursor) const {
    // Only a selected item reacts to the pointer.
    if (!Selected)
        return false;
    // The end grips are tested before the body, so they win where the two overlap.
    for (const QPoint p : {StartPoint(), EndPoint()}) {
        const kx::LRect square = MakeRect(std::int64_t(p.x()) - 2, std::int64_t(p.y()) - 2,
                                          std::int64_t(p.x()) + 3, std::int64_t(p.y()) + 3);
        if (Contains(square, point)) {
            cursor = hcArrow2;
            return true;
        }
    }
    if (ContainsPoint(point)) {
        cursor = hcSizeAll;
        return true;
    }
    return false;
}

bool TKxLine::ContainsPoint(QPoint point) const {
    const std::array<QPoint, 4> c = LineHitPolygon(StartPoint(), EndPoint());
    // The band: start + n, end + n, end - n, start - n.
    const QPolygon band({c[0], c[3], c[2], c[1]});
    // The four corners are reordered so they trace the band's outline in sequence before
    // containsPoint tests the point.
    return band.containsPoint(point, Qt::WindingFill);
}

void TKxLine::PlaceDrawn(QPoint a, QPoint b, std::int32_t) {
    // Keeps a signed size, so a line drawn right to left stores a negative Width; unlike TKXRect,
    // nothing is normalised here.
    SetBounds(a, Clamp32(std::int64_t(b.x()) - a.x()), Clamp32(std::int64_t(b.y()) - a.y()));
}

void TKxLine::DragHandle(std::uint8_t handle, QPoint p, std::int32_t) {
    const std::int64_t x = p.x();
    const std::int64_t y = p.y();
    // Moving the start keeps the end fixed, with the new size being the old end minus p. For
    // example, Left 10 and Width 50 (end 60) with the start dragged to x 20 gives Width 40. Any
    // other handle keeps the start and moves the end.
    if (handle == kLineStartHandle)
        MoveTo(p, Clamp32(std::int64_t(Left) + Width - x), Clamp32(std::int64_t(Top) + Height - y));
    else
        MoveTo(QPoint(Left, Top), Clamp32(x - Left), Clamp32(y - Top));
}

// ---------------------------------------------------------------------------------------------
// TKXRect

TKXRect::TKXRect()
    : BGColor(0xFFFFFF)
    , Transparent(1)
    , TopBorderWidth(1)
    , LeftBorderWidth(1)
    , BottomBorderWidth(1)
    , RightBorderWidth(1) {}

void TKXRect::SetNoBorders() {
    TopBorderWidth = LeftBorderWidth = BottomBorderWidth = RightBorderWidth = 0;
}

void TKXRect::Transfer(TKxArchive& ar) {
    TKxItem::Transfer(ar);
    // The only difference between the two record forms.
    if (ar.Form() == TKxRecordForm::Template) {
        // The template form stores Transparent before the colour and the clipboard form stores
        // them the other way round; both take 5 bytes.
        ar.Byte(Transparent);
        ar.Color(BGColor);
    } else {
        ar.Color(BGColor);
        ar.Byte(Transparent);
    }
    // The border widths are stored in left, top, right, bottom order.
    ar.I32(LeftBorderWidth);
    ar.I32(TopBorderWidth);
    ar.I32(RightBorderWidth);
    ar.I32(BottomBorderWidth);
}

std::int64_t TKXRect::WidestPen() const {
    // Feeds InvalidateMargin, so the thickest border decides how far a repaint reaches.
    return std::max({TopBorderWidth, LeftBorderWidth, BottomBorderWidth, RightBorderWidth});
}

kx::LRect TKXRect::GetRect() const {
    return MakeRect(Left, Top, std::int64_t(Left) + Width, std::int64_t(Top) + Height);
}

std::optional<kx::LRect> TKXRect::GetHandleRect(std::uint8_t index) const {
    const kx::LRect r = GetRect();
    const std::int64_t L = r.left, T = r.top, R = r.right, B = r.bottom;
    // For example, L=0 and R=10 give midX = (10-4)/2 = 3, so the handle spans 3 to 7, centred on
    // 5.
    const std::int64_t midX = L + (R - L - kHandleSize) / 2; // truncates towards zero
    const std::int64_t midY = T + (B - T - kHandleSize) / 2;
    std::int64_t x = 0, y = 0;
    switch (index) {
    case 0:
        // Indices 0 to 3 are the middles of the left, top, right and bottom edges. Indices 4 to 7
        // are the top-left, bottom-left, top-right and bottom-right corners. Each handle lies
        // outside the rectangle.
        x = L - kHandleSize, y = midY;
        break;
    case 1:
        x = midX, y = T - kHandleSize;
        break;
    case 2:
        x = R, y = midY;
        break;
    case 3:
        x = midX, y = B;
        break;
    case 4:
        x = L - kHandleSize, y = T - kHandleSize;
        break;
    case 5:
        x = L - kHandleSize, y = B;
        break;
    case 6:
        x = R, y = T - kHandleSize;
        break;
    case 7:
        x = R, y = B;
        break;
    // The body is the rectangle itself, widened by one on each side of any zero-size dimension so
    // that a flat item can still be hit.
    case kBodyHandle: {
        std::int64_t l = L, t = T, rr = R, b = B;
        if (l == rr)
            --l, ++rr;
        if (t == b)
            --t, ++b;
        return MakeRect(l, t, rr, b);
    }
    default:
        return std::nullopt;
    }
    return MakeRect(x, y, x + kHandleSize, y + kHandleSize);
}

bool TKXRect::HitTest(QPoint point, std::int16_t& cursor) const {
    if (!Selected)
        return false;
    // Each entry is the cursor code for the handle index at the same position.
    static constexpr std::array<std::int16_t, 8> codes = {hcSizeWE,   hcSizeNS,   hcSizeWE,   hcSizeNS,
                                                          hcSizeNWSE, hcSizeNESW, hcSizeNESW, hcSizeNWSE};
    for (std::uint8_t i = 0; i < 8; ++i) {
        // Indices 0 to 7 and kBodyHandle always return a rectangle, so dereferencing here and
        // below never meets nullopt.
        if (Contains(*GetHandleRect(i), point)) {
            cursor = codes[i];
            return true;
        }
    }
    if (Contains(*GetHandleRect(kBodyHandle), point)) {
        cursor = hcSizeAll;
        return true;
    }
    return false;
}

bool TKXRect::ContainsPoint(QPoint point) const {
    return Contains(GetRect(), point);
}

std::array<QPoint, 2> TKXRect::Anchors() const {
    const kx::LRect r = GetRect();
    return {QPoint(r.left, r.top), QPoint(r.right, r.bottom)};
}

void TKXRect::PlaceDrawn(QPoint a, QPoint b, std::int32_t minExtent) {
    const std::int64_t l = std::min(a.x(), b.x());
    const std::int64_t t = std::min(a.y(), b.y());
    // The drag direction does not matter, and each side gets at least minExtent. For example,
    // a=(50,50), b=(48,60) and minExtent 5 give l=48, t=50, w=max(2,5)=5 and h=10.
    const std::int64_t w = std::max<std::int64_t>(std::max(a.x(), b.x()) - l, minExtent);
    const std::int64_t h = std::max<std::int64_t>(std::max(a.y(), b.y()) - t, minExtent);
    SetBounds(QPoint(Clamp32(l), Clamp32(t)), Clamp32(w), Clamp32(h));
}

void TKXRect::DragHandle(std::uint8_t h, QPoint p, std::int32_t minExtent) {
    const std::int64_t x = p.x();
    const std::int64_t y = p.y();
    const kx::LRect r = GetRect();
    std::int64_t l = r.left, t = r.top, rr = r.right, b = r.bottom;
    // Handles 0, 4 and 5 move the left edge; 1, 4 and 6 move the top; 2, 6 and 7 move the right;
    // 3, 5 and 7 move the bottom. For example, with rect (0,0,100,50) and minExtent 10, dragging
    // handle 0 to x=95 gives l=min(95,90)=90.
    if (h == 0 || h == 4 || h == 5)
        l = std::min(x, rr - minExtent);
    if (h == 1 || h == 4 || h == 6)
        t = std::min(y, b - minExtent);
    if (h == 2 || h == 6 || h == 7)
        rr = std::max(x, l + minExtent);
    if (h == 3 || h == 5 || h == 7)
        b = std::max(y, t + minExtent);
    MoveTo(QPoint(Clamp32(l), Clamp32(t)), Clamp32(rr - l), Clamp32(b - t));
}

// ---------------------------------------------------------------------------------------------
// TKxText, TKxLabel

TKxText::TKxText()
    : HorzAlign(2)
    , VertAlign(1) {
    // TKXRect defaults Transparent to 1; this kind starts opaque instead.
    Transparent = 0;
}

void TKxText::Transfer(TKxArchive& ar) {
    TKXRect::Transfer(ar);
    ar.Color(TextColor);
    ar.Byte(HorzAlign);
    ar.Byte(VertAlign);
    ar.I32(TextSpace);
    TKxFontFields::Transfer(ar);
    ar.Byte(TextOrie);
}

TKxLabel::TKxLabel()
    : Caption("\xB1\xEA\xC7\xA9") /* 标签 */ {}

void TKxLabel::Transfer(TKxArchive& ar) {
    TKxText::Transfer(ar);
    ar.Str(Caption);
}

// ---------------------------------------------------------------------------------------------
// TKxEdit

TKxEdit::TKxEdit()
    : VertAlign(1)
    , OnlyDigit(1)
    , Decimal(2)
    , Reserved(1)
    , AutoUpper(1)
    , ThousandSplit(1)
    , AutoFit(1) {
    Transparent = 0;
}

void TKxEdit::Transfer(TKxArchive& ar) {
    TKXRect::Transfer(ar);
    // The lambda is how this kind passes its own value fields to TKxRecordFields::Transfer.
    TKxRecordFields::Transfer(ar, [&] { TKxTextValue::Transfer(ar); });
    ar.Color(TextColor);
    ar.Byte(HorzAlign);
    ar.Byte(VertAlign);
    TKxFontFields::Transfer(ar);
    ar.Byte(OnlyDigit);
    ar.I32(Decimal);
    ar.Byte(Reserved);
    ar.Byte(AutoUpper);
    ar.Str(CurrencySymbol);
    ar.Byte(ThousandSplit);
    ar.Str(Prefix);
    ar.Str(Suffix);
    TKxInputFields::Transfer(ar, [&] { ar.Byte(AutoFit); });
    ar.Byte(TextOrie);
}

void TKxEdit::SetValue(const QByteArray& text) {
    // When OnlyDigit is off, any text is stored verbatim, empty text included.
    if (!OnlyDigit) {
        Value = text;
        return;
    }
    if (text.isEmpty()) {
        Value.clear();
        return;
    }
    // Decimal comes from the file as any i32; the pattern would have that many zeros.
    const QByteArray formatted = FormatNumberOrThrow(text, std::clamp<std::int32_t>(Decimal, 0, 18));
    if (formatted != Value)
        Value = formatted;
}

// An empty value gives empty text, without the prefix or suffix.
QByteArray TKxEdit::GetText() const {
    if (Value.isEmpty())
        return {};
    if (!OnlyDigit)
        return Prefix + Value + Suffix;
    QByteArray number;
    if (AutoUpper == 1) {
        number = AmountInCapitals(Value);
    } else if (AutoUpper == 0) {
        const std::optional<double> v = kx::ParseNumber(kx::View(Value));
        // A value that parses as zero, such as "0.00", has no number part but still yields prefix,
        // currency symbol and suffix. Text that does not parse is shown as it is.
        if (!(v && *v == 0.0)) {
            if (ThousandSplit) {
                const qsizetype dot = Value.indexOf('.');
                const QByteArray integerPart = dot < 0 ? Value : Value.left(dot);
                // For example, "-1234567.50" splits into "-1234567" and "50", and the result is
                // "-1,234,567.50".
                const QByteArray decimals = dot < 0 ? QByteArray() : Value.mid(dot + 1);
                number = GroupThousands(integerPart);
                if (!decimals.isEmpty())
                    number += '.' + decimals;
            } else {
                number = Value;
            }
        }
    }
    // Any other AutoUpper (2 is "English") has no number part.
    return Prefix + CurrencySymbol + number + Suffix;
}

// ---------------------------------------------------------------------------------------------
// TKxComboBox

TKxComboBox::TKxComboBox()
    : VertAlign(1)
    , AutoFit(1) {
    Transparent = 0;
}

void TKxComboBox::Transfer(TKxArchive& ar) {
    TKXRect::Transfer(ar);
    TKxRecordFields::Transfer(ar, [&] { TKxTextValue::Transfer(ar); });
    TKxChoiceFields::Transfer(ar);
    ar.Color(TextColor);
    ar.Byte(HorzAlign);
    ar.Byte(VertAlign);
    TKxFontFields::Transfer(ar);
    TKxInputFields::Transfer(ar, [&] { ar.Byte(AutoFit); });
    ar.Str(Group);
}

// ---------------------------------------------------------------------------------------------
// TKxDate

TKxDate::TKxDate()
    : Value(kx::Now())
    , PartWidth1(68)
    , PartWidth2(68)
    , PartWidth3(68) {
    Transparent = 0;
}

void TKxDate::Transfer(TKxArchive& ar) {
    TKXRect::Transfer(ar);
    // The date is stored as an F64 inside the record fields.
    TKxRecordFields::Transfer(ar, [&] { ar.F64(Value); });
    ar.Byte(Type);
    ar.Byte(Format);
    TKxFontFields::Transfer(ar);
    ar.Color(TextColor);
    ar.I32(PartWidth1);
    ar.I32(PartWidth2);
    ar.I32(PartWidth3);
    ar.I32(UnitWidth);
    TKxInputFields::Transfer(ar);
}

void TKxDate::SetValue(const QByteArray& text) {
    if (text.isEmpty()) {
        // Empty text only sets the flag; the previous date stays in Value.
        ValueEmpty = 1;
        return;
    }
    const std::optional<std::int32_t> days = kx::ParseDate(kx::View(text));
    if (!days)
        throw KxConvertError(QuotedUtf8(text) + "\xE4\xB8\x8D\xE6\x98\xAF\xE6\x9C\x89\xE6\x95\x88\xE7\x9A\x84"
                                                "\xE6\x97\xA5\xE6\x9C\x9F", // 不是有效的日期
                             text);
    Value = *days;
    ValueEmpty = 0;
}

QByteArray TKxDate::GetValueText() const {
    if (ValueEmpty)
        return {};
    return kx::ToQByteArray(kx::FormatDateOfValue(Value));
}

std::int32_t TKxDate::PartCount() const {
    static constexpr std::array<std::int32_t, 4> counts = {3, 2, 1, 2};
    // Layout() indexes this table directly, so it must return 0 to 3.
    return counts[Layout()];
}

std::optional<kx::LRect> TKxDate::GetPartRect(std::int32_t index, bool shifted, std::int32_t yOffset,
                                              std::int32_t xOffset) const {
    // Parts are numbered from 1 up to PartCount().
    if (index < 1 || index > PartCount())
        return std::nullopt;
    const std::array<std::int64_t, 3> widths = {PartWidth1, PartWidth2, PartWidth3};
    std::int64_t left = Left;
    // Each part starts where the earlier ones end. For example, with Left 0 and widths 68, 68, 68,
    // part 2 spans 68 to 136.
    for (std::int32_t i = 1; i < index; ++i)
        left += widths[static_cast<std::size_t>(i - 1)];
    const std::int64_t right = left + widths[static_cast<std::size_t>(index - 1)];
    std::int64_t top = Top;
    std::int64_t bottom = std::int64_t(Top) + Height;
    std::int64_t l = left, r = right;
    if (shifted) {
        l += xOffset, r += xOffset;
        top += yOffset, bottom += yOffset;
    }
    return MakeRect(l, top, r, bottom);
}

std::optional<kx::LRect> TKxDate::GrabZone(std::int32_t index) const {
    std::optional<kx::LRect> part = GetPartRect(index);
    if (!part)
        return std::nullopt;
    // The grab zone is the rightmost UnitWidth of the part, or the whole part when UnitWidth is at
    // least its width. For example, part 68..136 with UnitWidth 10 gives 126..136.
    if (std::int64_t(UnitWidth) < part->width())
        part->left = Clamp32(std::int64_t(part->right) - UnitWidth);
    return part;
}

bool TKxDate::HitPartDivider(QPoint point) const {
    for (std::int32_t i = 1; i <= PartCount(); ++i)
        if (Contains(*GrabZone(i), point))
            return true;
    return false;
}

std::optional<TKxPartGrab> TKxDate::GrabPartDivider(QPoint point) const {
    for (std::int32_t i = 1; i <= PartCount(); ++i) {
        const std::optional<kx::LRect> zone = GrabZone(i);
        if (zone && Contains(*zone, point))
            return TKxPartGrab{i, Clamp32(std::int64_t(point.x()) - zone->left),
                               Clamp32(std::int64_t(zone->right) - UnitWidth)};
    }
    return std::nullopt;
}

std::optional<std::int32_t> TKxDate::MovePartDivider(std::int32_t part, std::int64_t pos) {
    const std::int64_t u = UnitWidth;
    std::array<std::int32_t*, 3> widths = {&PartWidth1, &PartWidth2, &PartWidth3};
    const std::size_t index = static_cast<std::size_t>(std::clamp(part, 1, 3) - 1);
    std::int64_t start = Left;
    for (std::size_t i = 0; i < index; ++i)
        start += *widths[i];
    // The width changes only when pos lies right of the part's start. The part's right edge
    // becomes pos+u, so its grab zone starts at pos. For example, Left 0, PartWidth1 68, part 2,
    // pos 150 and u 10 give PartWidth2 = 92, and 150 is returned.
    if (pos > start) {
        *widths[index] = Clamp32(pos + u - start);
        Invalidate();
    }
    if (const std::optional<kx::LRect> r = GetPartRect(part))
        return Clamp32(std::int64_t(r->right) - u);
    return std::nullopt;
}

bool TKxDate::HitTest(QPoint point, std::int16_t& cursor) const {
    if (!TKXRect::HitTest(point, cursor))
        return false;
    // Over a divider zone, a body hit turns into a horizontal resize cursor; the edge handles keep
    // their own codes.
    if (cursor == hcSizeAll && HitPartDivider(point))
        cursor = hcSizeWE;
    return true;
}

// ---------------------------------------------------------------------------------------------
// TKxCurrency

TKxCurrency::TKxCurrency()
    : TKxPlaceFields(10)
    , CurrencySign("\xA3\xA4") // ￥
    , ShowCurrencySign(1)
    , ShowCurrencyColumn(1)
    , ShowLimitation(1) {
    Transparent = 0;
}

void TKxCurrency::Transfer(TKxArchive& ar) {
    TKXRect::Transfer(ar);
    TKxPlaceFields::Transfer(ar);
    ar.Byte(Reserved);
    ar.Str(CurrencySign);
    ar.Byte(ShowCurrencySign);
    ar.Byte(ShowCurrencyColumn);
    ar.Byte(ShowLimitation);
    ar.Str(Limitation);
    TKxFontFields::Transfer(ar);
    ar.Color(TextColor);
    TKxRecordFields::Transfer(ar, [&] { TKxAmountValue::Transfer(ar); });
    TKxInputFields::Transfer(ar);
}

// ---------------------------------------------------------------------------------------------
// TKxBarcode

TKxBarcode::TKxBarcode()
    : Typ(14)
    , Reserved1(2)
    , Reserved2(1)
    , ModuleWidth(kx::Ext80::fromDouble(1.0))
    , Data("9787302101994")
    , Encoder(std::make_unique<TkxBarcod>()) {
    Transparent = 0;
    SetNoBorders();
}

// Used when loading: the fields start zeroed instead of with the defaults above, but an encoder is
// still created.
TKxBarcode::TKxBarcode(TKxZeroFields z)
    : TKxGrouped(z)
    , TKxRecordFields(z)
    , TKxInputFields(z)
    , Encoder(std::make_unique<TkxBarcod>()) {}

TKxBarcode::~TKxBarcode() = default;

void TKxBarcode::Transfer(TKxArchive& ar) {
    TKXRect::Transfer(ar);
    ar.Byte(Typ);
    ar.Byte(Checksum);
    ar.Byte(Reserved1);
    ar.I32(Angle);
    ar.Byte(Reserved2);
    ar.Ext(ModuleWidth);
    TKxRecordFields::Transfer(ar, [&] { ar.Str(Data); });
    TKxInputFields::Transfer(ar);
}

// ---------------------------------------------------------------------------------------------
// TKxPicture

TKxPicture::TKxPicture()
    : Stretch(1) {
    SaveToPrtRec = 0;
    Transparent = 0;
    SetNoBorders();
}

void TKxPicture::Transfer(TKxArchive& ar) {
    TKXRect::Transfer(ar);
    TKxRecordFields::Transfer(ar, [&] { ar.Str(Data); });
}

void TKxPicture::Loaded() {
    // Decodes the text just read; an image left from before never survives a read.
    SetData(QByteArray(Data));
}

void TKxPicture::SetData(const QByteArray& base64) {
    // Resetting first means a failed decode leaves no stale image behind.
    Image = QImage();
    Data = base64;
    if (Data.isEmpty())
        return;
    QByteArray jpeg = kx::ToQByteArray(kx::Base64Decode(kx::View(Data)));
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    // The picture is shown as stored, as it always was; EXIF rotation stays off.
    reader.setAutoTransform(false);
    QImage image;
    // An empty decode or an unreadable JPEG also clears Data. Afterwards either both Data and
    // Image hold the picture, or Data is empty.
    if (jpeg.isEmpty() || !reader.read(&image)) {
        Data.clear();
        return;
    }
    Image = std::move(image);
}

// ---------------------------------------------------------------------------------------------
// TKxPassword

TKxPassword::TKxPassword() {
    Transparent = 0;
}

void TKxPassword::Transfer(TKxArchive& ar) {
    TKXRect::Transfer(ar);
    ar.Byte(Type);
    TKxFontFields::Transfer(ar);
    ar.Color(TextColor);
    TKxRecordFields::Transfer(ar, [&] { TKxTextValue::Transfer(ar); });
    TKxInputFields::Transfer(ar);
}

// ---------------------------------------------------------------------------------------------
// TKxUpperCurrency

TKxUpperCurrency::TKxUpperCurrency()
    : TKxPlaceFields(8) {
    Transparent = 0;
    SetNoBorders();
}

void TKxUpperCurrency::Transfer(TKxArchive& ar) {
    TKXRect::Transfer(ar);
    TKxPlaceFields::Transfer(ar);
    TKxFontFields::Transfer(ar);
    ar.Color(TextColor);
    TKxRecordFields::Transfer(ar, [&] { TKxAmountValue::Transfer(ar); });
    TKxInputFields::Transfer(ar);
}

// ---------------------------------------------------------------------------------------------
// TKxCheck

TKxCheck::TKxCheck()
    : Checked(1) {
    SaveToPrtRec = 0;
}

void TKxCheck::Transfer(TKxArchive& ar) {
    TKXRect::Transfer(ar);
    TKxRecordFields::Transfer(ar, [&] {
        ar.Byte(SignStyle);
        ar.Byte(Checked);
        ar.Str(Group);
    });
    TKxOrderField::Transfer(ar);
}

// ---------------------------------------------------------------------------------------------
// TKxPostalCode

TKxPostalCode::TKxPostalCode()
    : CellCount(6) {
    Transparent = 0;
}

void TKxPostalCode::Transfer(TKxArchive& ar) {
    TKXRect::Transfer(ar);
    TKxRecordFields::Transfer(ar, [&] { TKxTextValue::Transfer(ar); });
    TKxFontFields::Transfer(ar);
    ar.Color(TextColor);
    ar.I32(CellCount);
    ar.I32(SpaceWidth);
    TKxInputFields::Transfer(ar);
}

// ---------------------------------------------------------------------------------------------
// Factories

namespace {

// Called with no arguments for default items, and with TKxZeroFields when loading.
template <class... Args> std::unique_ptr<TKxItem> Make(std::uint8_t kind, Args... args) {
    switch (kind) {
    case ikLine:
        return std::make_unique<TKxLine>(args...);
    case ikRect:
        return std::make_unique<TKXRect>(args...);
    case ikLabel:
        return std::make_unique<TKxLabel>(args...);
    case ikEdit:
        return std::make_unique<TKxEdit>(args...);
    case ikComboBox:
        return std::make_unique<TKxComboBox>(args...);
    case ikDate:
        return std::make_unique<TKxDate>(args...);
    case ikCurrency:
        return std::make_unique<TKxCurrency>(args...);
    case ikBarcode:
        return std::make_unique<TKxBarcode>(args...);
    case ikPicture:
        return std::make_unique<TKxPicture>(args...);
    case ikPassword:
        return std::make_unique<TKxPassword>(args...);
    case ikUpperCurrency:
        return std::make_unique<TKxUpperCurrency>(args...);
    case ikCheck:
        return std::make_unique<TKxCheck>(args...);
    case ikPostalCode:
        return std::make_unique<TKxPostalCode>(args...);
    default:
        // An unknown kind byte from a stream ends the load with FormatError.
        throw kx::FormatError("unknown item kind " + std::to_string(kind));
    }
}

std::unique_ptr<TKxItem> Read(std::uint8_t kind, kx::ByteReader& in, TKxRecordForm form) {
    // The item starts from zeroed fields; LoadRecord then fills them in the order of the given
    // form.
    std::unique_ptr<TKxItem> item = Make(kind, TKxZeroFields{});
    item->LoadRecord(in, form);
    return item;
}

} // namespace

std::unique_ptr<TKxItem> CreateItem(TKxItemKind kind) {
    // Rejected here with invalid_argument, before Make could throw FormatError.
    if (kind >= kKxItemKindCount)
        throw std::invalid_argument("unknown item kind " + std::to_string(kind));
    return Make(kind);
}

std::unique_ptr<TKxItem> CreateItemFromStream(std::uint8_t kind, kx::ByteReader& in) {
    return Read(kind, in, TKxRecordForm::Template);
}

std::unique_ptr<TKxItem> CreateItemFromBuffer(std::uint8_t kind, kx::ByteReader& in) {
    return Read(kind, in, TKxRecordForm::Clipboard);
}

bool IsInputItem(const TKxItem& item) {
    // An item counts as an input exactly when it has record fields.
    return item.RecordFields() != nullptr;
}

const QByteArray* ItemName(const TKxItem& item) {
    const TKxRecordFields* record = item.RecordFields();
    return record ? &record->Name : nullptr;
}

const char* ItemNamePrefix(std::uint8_t kind) {
    static constexpr std::array<const char*, kKxItemKindCount> prefixes = {
        nullptr,   nullptr,   nullptr,    "Edit",          "ComboBox", "Date",      "Currency",
        "BarCode", "Picture", "Password", "UpperCurrency", "Check",    "PostalCode"};
    // Indexed by kind byte. A null entry means no prefix, and any kind past the table also gives
    // null.
    return kind < prefixes.size() ? prefixes[kind] : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Data sources

namespace {
[[noreturn]] void ListIndexError(std::int32_t index) {
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
}
} // namespace

QByteArray TKxDataSource::GetColumn(std::int32_t index) const {
    // A negative or too-large index throws out_of_range with the index in the message.
    if (index < 0 || index >= ColumnCount())
        ListIndexError(index);
    return Columns[index];
}

TKxDataSource& TKxDataSources::Add(const QByteArray& name) {
    // Each source is held through a pointer, so the reference returned by Add stays valid when the
    // list grows.
    list_.push_back(std::make_unique<TKxDataSource>(name));
    return *list_.back();
}

TKxDataSource& TKxDataSources::Items(std::int32_t index) const {
    if (index < 0 || index >= Count())
        ListIndexError(index);
    return *list_[static_cast<std::size_t>(index)];
}
