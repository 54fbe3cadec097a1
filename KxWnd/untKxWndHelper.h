#pragma once
// Free helpers shared by the item classes: the numeral tables (the place names are in
// untAmountPlaces.h), length-prefixed strings in records, the amount in Chinese capital words, date numerals
// and the hit band of a line. Drawing helpers live with the painting code.
//
// All texts here are code page 936 bytes. The tables are byte literals; each entry's text
// is in the comment next to it.
#include "kx/ByteStream.h"
#include "kx/LRect.h"
#include "kx/Painter.h"

#include <QByteArray>
#include <QPoint>
#include <QSize>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

class QWidget;

// Lower-case numerals of digits 0..9 (the zero is U+25CB, not U+3007).
inline constexpr std::array<std::string_view, 10> LowerNumerals = {
    "\xA1\xF0", // ○
    "\xD2\xBB", // 一
    "\xB6\xFE", // 二
    "\xC8\xFD", // 三
    "\xCB\xC4", // 四
    "\xCE\xE5", // 五
    "\xC1\xF9", // 六
    "\xC6\xDF", // 七
    "\xB0\xCB", // 八
    "\xBE\xC5", // 九
};

// Capital numerals of digits 0..9, for dates and amounts alike.
inline constexpr std::array<std::string_view, 10> UpperNumerals = {
    "\xC1\xE3", // 零
    "\xD2\xBC", // 壹
    "\xB7\xA1", // 贰
    "\xC8\xFE", // 叁
    "\xCB\xC1", // 肆
    "\xCE\xE9", // 伍
    "\xC2\xBD", // 陆
    "\xC6\xE2", // 柒
    "\xB0\xC6", // 捌
    "\xBE\xC1", // 玖
};

// Length-prefixed strings: an i32 byte count, then the bytes. A count of 0 or less is the
// empty string and nothing follows it. Reading a count larger than the bytes left throws
// kx::FormatError before anything is allocated. The stream and buffer twins are one
// routine over our bounded reader and writer; both names are kept for the callers.
void WriteStreamStr(kx::ByteWriter& out, const QByteArray& text);
QByteArray ReadStreamStr(kx::ByteReader& in);
void WriteBufferStr(kx::ByteWriter& out, const QByteArray& text);
QByteArray ReadBufferStr(kx::ByteReader& in);

// The amount in Chinese capital words ("10050.00" -> 壹万零伍拾元整). Empty for a text that
// is no number, for zero, for a negative amount and for more than 14 digits (above
// 999999999999.99). Never throws.
QByteArray AmountInCapitals(const QByteArray& amount);

// Numerals of a year (allDigits: every digit character in turn, others dropped) or of a
// month or day (tens word 十/拾 between two digits). The all-digits flag is tested first;
// with no flag, or a non-digit among the characters used, the result is empty.
QByteArray DateNumerals(const QByteArray& digits, bool allDigits, bool month, bool day);
QByteArray DateCapitals(const QByteArray& digits, bool allDigits, bool month, bool day);

// Angle of a line in degrees: 90 when vertical, 0 when horizontal, else atan of the slope.
double LineAngle(QPoint start, QPoint end);
// Corners of the 6-unit hit band around a line: start + n, start - n, end - n, end + n,
// with n = (3 sin a, -3 cos a), each coordinate rounded (halves to even).
std::array<QPoint, 4> LineHitPolygon(QPoint start, QPoint end);

// One input item's value as it leaves the fill-in canvas; a print record is a list of them.
struct TKxItemValue {
    std::uint8_t ItemKind = 0; // TKxItemKind of the item, 3..12
    QByteArray Name;
    QByteArray Value; // dates yyyy-mm-dd, check marks "Y"/"N", pictures as base64 text
    QByteArray Extra; // an amount's limitation text when its limitation column is shown
};
using TKxPrintRecord = std::vector<TKxItemValue>;

class TKxItem;

// An item with its input order, as the input order is built and as the formula manager
// lists the items.
struct TTabOrd {
    TKxItem* Item = nullptr; // not owned
    std::int32_t Order = 0;
};
using TTabOrdAr = std::vector<TTabOrd>;

// Ascending by Order with the exchange sort the input order has always used: pairs of equal
// order end in the reverse of their original sequence.
void SortTabOrdAr(TTabOrdAr& pairs);

// The picture step of the fill-in canvas and the property inspector: asks for a JPEG file
// through the dialog service and reads it whole as picture text (base64, lines of 76 joined by
// CR LF) for TKxPicture::SetData. No result when the user cancels; a file that cannot be read
// raises std::runtime_error "打开文件失败：" CR LF and the reason.
std::optional<QByteArray> ChoosePictureData(QWidget* parent);

// ---------------------------------------------------------------------------------------------
// Drawing helpers. Each works in the caller's logical units and limits its drawing to its
// rectangle. Alignments: horizontal 0 left, 1 right, 2 centre; vertical 0 top, 1 centre,
// 2 bottom. Integer halving truncates towards zero. Layout is kept apart from drawing so
// it can be checked with fixed metrics.

class QPainter;

// Whole-unit extents of the characters of one font.
class IKxTextMetrics {
public:
    virtual ~IKxTextMetrics() = default;
    // Width of one character (its code page 936 bytes).
    virtual int CharWidth(QByteArrayView ch) const = 0;
    // Height of the font's characters.
    virtual int CharHeight() const = 0;
};

// The metrics of a real font.
class TKxFontMetrics : public IKxTextMetrics {
public:
    explicit TKxFontMetrics(const QFont& font);
    int CharWidth(QByteArrayView ch) const override;
    int CharHeight() const override { return metrics_.Height(); }
    const kx::UnitMetrics& Unit() const { return metrics_; }

    struct WidthCache;

private:
    kx::UnitMetrics metrics_;
    // Widths already measured in this font (measuring one character shapes it; a bill
    // measures the same few characters thousands of times).
    std::shared_ptr<WidthCache> widths_;
};

// One character placed by a layout. Upright: (x, y) is its top-left corner. Turned (a
// single-byte character of vertical text, laid on its side): x is the right edge of the
// turned glyph, y its top.
struct TKxGlyph {
    QByteArray ch;
    std::int64_t x = 0;
    std::int64_t y = 0;
    bool turned = false;
    friend bool operator==(const TKxGlyph&, const TKxGlyph&) = default;
};

// The lines of a text: the maximal runs of characters without CR and LF.
std::vector<std::vector<QByteArray>> SplitTextLines(QByteArrayView text);

std::vector<TKxGlyph> LayoutTextBlock(const IKxTextMetrics& m, const kx::LRect& rect, int horzAlign,
                                      QByteArrayView text, int lineSpace, int charSpace, int vertAlign);
// Multi-line text in the painter's font and pen colour, wrapped to the rectangle.
void DrawTextBlock(QPainter& p, const kx::LRect& rect, int horzAlign, const QByteArray& text, int lineSpace,
                   int charSpace, int vertAlign);

// A text's extent at one trial height, in whole units.
struct TKxTextExtent {
    std::int64_t width = 0;
    std::int64_t height = 0;
};
// The heights the fit search tries: heightAt(f) of its factors f = k / 256 (k = 1 … 255), smallest
// first (a factor's height grows with it), each once, without 0 (unusable: it never fits).
std::vector<int> AutoFitHeights(const std::function<int(double factor)>& heightAt);
// Where the fit search over `heights` ends, found with few measurements. The search ends on the
// largest factor whose text fits the box; as the extent grows with the height, its height is the
// largest of `heights` that fits. Measures the largest (the own size) first, as most texts fit;
// else starts from the height the own size's extent scaled into the box gives, and steps from
// there (one or two measurements, the extent being nearly proportional to the height). 0 when no
// height fits.
int AutoFitHeight(const std::vector<int>& heights, std::int64_t boxWidth, std::int64_t boxHeight,
                  const std::function<TKxTextExtent(int height)>& measure);
// The height DrawAutoFitText draws `line` (its text with CR and LF as spaces) in: the largest
// height of the fit search up to fontSize (points) that fits the rectangle, -1 (one unit) when
// none does.
int AutoFitTextHeight(const kx::LRect& rect, double fontSize, bool italic, bool bold,
                      const QByteArray& fontName, const QString& line);
// One line in the largest size up to fontSize (points) that fits the rectangle; at one
// point with an end ellipsis when nothing fits.
void DrawAutoFitText(QPainter& p, const kx::LRect& rect, int horzAlign, double fontSize, bool italic,
                     bool bold, const QByteArray& fontName, const QByteArray& text, int vertAlign);

// A column of vertical text: double-byte characters upright (their width across the
// column), single-byte ones turned (their height across).
int VerticalLineWidth(const IKxTextMetrics& m, const std::vector<QByteArray>& column);
int VerticalLineHeight(const IKxTextMetrics& m, const std::vector<QByteArray>& column, int charSpace);
// Width and height of the whole text as one unwrapped column, without spacing.
QSize MeasureVerticalText(const IKxTextMetrics& m, QByteArrayView text);

std::vector<TKxGlyph> LayoutVerticalText(const IKxTextMetrics& m, const kx::LRect& rect, int horzAlign,
                                         QByteArrayView text, int columnSpace, int charSpace, int vertAlign);
// Text in columns from right to left.
void DrawVerticalText(QPainter& p, const kx::LRect& rect, int horzAlign, const QByteArray& text,
                      const kx::LogicalFont& font, int columnSpace, int charSpace, int vertAlign);
std::vector<TKxGlyph> LayoutVerticalColumn(const IKxTextMetrics& m, const kx::LRect& rect, int horzAlign,
                                           QByteArrayView text, int vertAlign);
// The height DrawAutoFitVerticalText draws in: the largest height of the fit search up to the
// font's that fits the rectangle, -1 (one unit) when none does.
int AutoFitVerticalHeight(const kx::LRect& rect, const QByteArray& text, const kx::LogicalFont& font);
// One column in the largest size of the font that fits.
void DrawAutoFitVerticalText(QPainter& p, const kx::LRect& rect, int horzAlign, const QByteArray& text,
                             const kx::LogicalFont& font, int vertAlign);

// Draws laid-out glyphs with the painter's font and pen (turned ones rotated a quarter turn).
void DrawGlyphs(QPainter& p, const std::vector<TKxGlyph>& glyphs);

// Fills (x, y, width, height) with the 50 % pattern in the painter's pen and background colours.
void HatchRect(QPainter& p, int x, int y, int height, int width);
