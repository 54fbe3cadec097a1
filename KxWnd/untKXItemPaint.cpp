// Painting of every item kind on screen and paper. The same code draws the design canvas
// (mode 0), the offset form (1), the fill-in canvas (2) and the printed page (3); on paper
// only the bill's data is drawn, never the form's own rulings and captions.
#include "untKXItemPaint.h"

#include "kxBarcod.h"
#include "untAmountPlaces.h"
#include "untKXItem.h"
#include "untKxWndHelper.h"

#include "kx/Cp936.h"
#include "kx/NumberText.h"
#include "kx/Painter.h"
#include "kx/QtBytes.h"
#include "kx/Rounding.h"
#include "kx/Units.h"

#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

// These texts are stored as code page 936 bytes, the encoding that Cp936SplitChars and the glyph
// drawing below work in.
const QByteArray kBarcodeError("\xCC\xF5\xC2\xEB\xB2\xCE\xCA\xFD\xB4\xED\xCE\xF3"); // 条码参数错误
const QByteArray kNoPicture("\xCE\xB4\xC9\xE8\xD6\xC3\xCD\xBC\xC6\xAC");            // 未设置图片
const QByteArray kTooNarrow("\xBF\xED\xB6\xC8\xB2\xBB\xD7\xE3");                    // 宽度不足
const QByteArray kOutOfRange("\xBD\xF0\xB6\xEE\xB3\xAC\xB3\xF6\xB7\xB6\xCE\xA7");   // 金额超出范围
const QByteArray kLimit("\xCF\xDE");                                                // 限
const QByteArray kLimitText("\xCF\xDE\r\n\xB6\xEE");                                // 限 CR LF 额
const QByteArray kNoDigit("\xA1\xF9");                                              // ※
const QByteArray kMi("\xC3\xDC");                                                   // 密
const QByteArray kMa("\xC2\xEB");                                                   // 码
const QByteArray kMustFill("\xD0\xEB\xCC\xEE\xC3\xDC\xC2\xEB");                     // 须填密码
// This character is only measured: LayoutUpperCurrency reserves one width of it for each place
// caption.
const QByteArray kWideChar("\xB0\xA1");                                             // 啊
const QByteArray kSong("\xCB\xCE\xCC\xE5");                                         // 宋体
// Indexed by field number: 0 year, 1 month, 2 day, matching the field table in LayoutDate.
const std::array<QByteArray, 3> kDateUnits = {QByteArray("\xC4\xEA"), QByteArray("\xD4\xC2"),
                                              QByteArray("\xC8\xD5")}; // 年 月 日

// The arrow button of a combo box: the width of a horizontal scroll-bar arrow at 96 dpi.
constexpr std::int64_t kArrowWidth = 17;
// Postal cells drawn at most; beyond that a damaged count would only stall the painter.
constexpr std::int64_t kMaxPostalCells = 4096;

// Saturates instead of wrapping, so 64-bit coordinate arithmetic can be narrowed without changing
// sign; 3000000000 becomes 2147483647.
std::int32_t Clamp32(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

// Each edge is clamped separately and clamping keeps order, so a rectangle with left <= right
// still has it after narrowing, though it may collapse.
kx::LRect Rect64(std::int64_t l, std::int64_t t, std::int64_t r, std::int64_t b) {
    return {Clamp32(l), Clamp32(t), Clamp32(r), Clamp32(b)};
}

QRectF ToRectF(const kx::LRect& r) {
    return QRectF(r.left, r.top, static_cast<double>(r.width()), static_cast<double>(r.height()));
}

// Saves the painter, sets the common state of an item paint and applies the offsets.
class PaintScope {
public:
    // save() comes first so that restore() in the destructor also undoes the translation; design
    // and fill-in modes ignore the offsets entirely.
    PaintScope(QPainter& p, TKxPaintMode mode, int xOff, int yOff)
        : p_(p) {
        p_.save();
        p_.setRenderHint(QPainter::Antialiasing, false);
        p_.setBackgroundMode(Qt::TransparentMode);
        // Printing with no offset moves nothing: a translation would still write the graphics
        // state to a PDF page again.
        if ((mode == pmOffset || mode == pmPrint) && (xOff != 0 || yOff != 0))
            p_.translate(xOff, yOff);
    }
    ~PaintScope() { p_.restore(); }
    PaintScope(const PaintScope&) = delete;
    PaintScope& operator=(const PaintScope&) = delete;

private:
    QPainter& p_;
};

// Only printing honours PrintSelf; an item with the flag off is still painted in every screen
// mode.
bool Skipped(const TKxItem& item, TKxPaintMode mode) {
    return mode == pmPrint && !item.PrintSelf;
}

// True for modes 0, 1 and 2, so rulings, captions and outlines appear on every screen and never on
// paper.
bool DesignAids(TKxPaintMode mode) {
    return mode != pmPrint;
}

// A font size from a file that cannot make a font becomes the default -10.0.
double UsableSize(const kx::Ext80& size) {
    // A size for which FontHeightOrZero gives 0 is treated as unusable and replaced, so the
    // auto-fit paths always receive a size that can make a font.
    const double v = size.toDouble();
    return kx::FontHeightOrZero(v) == 0 ? -10.0 : v;
}

kx::LogicalFont ItemFont(const TKxFontFields& f) {
    // Weight is 700 for bold and 100 otherwise; any nonzero Italic value counts as italic.
    return {f.FontName, kx::FontHeightFromPoints(f.FontSize.toDouble()), f.Bold ? 700 : 100, f.Italic != 0};
}

int AbsHeight(const kx::LogicalFont& f) {
    // Font heights can be negative, so the layouts below take the magnitude as the text height in
    // units.
    return std::abs(f.height);
}

// Tenths of a millimetre to units.
int Tenths(std::int32_t v) {
    // Converts through kx::Units, rounds to the nearest whole unit, then saturates to 32 bits.
    return Clamp32(static_cast<std::int64_t>(std::nearbyint(kx::Units::FromTenthMm(v).Value())));
}

// The frames, cell lines and fills of an item: on the screen on whole pixels, as its clip.
kx::FramePainter Frames(QPainter& p, TKxPaintMode mode, const kx::LRect& item) {
    // Pixel snapping is on in every screen mode and off only for the printed page.
    return kx::FramePainter(p, ToRectF(item), mode != pmPrint);
}

void Line(const kx::FramePainter& f, std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2) {
    f.Line(QPointF(static_cast<double>(x1), static_cast<double>(y1)),
           QPointF(static_cast<double>(x2), static_cast<double>(y2)));
}

void Fill(const kx::FramePainter& f, const TKXRect& item) {
    // A transparent item gets no fill at all; otherwise BGColor is read as a BGR value.
    if (!item.Transparent)
        f.Fill(ToRectF(item.GetRect()), kx::ColorFromBgr(item.BGColor));
}

// The four borders of a rectangle.
void Borders(const kx::FramePainter& f, const TKXRect& item) {
    // right and bottom are exclusive, so the right and bottom sides are drawn at R - 1 and B - 1,
    // inside the item.
    const kx::LRect r = item.GetRect();
    const std::int64_t L = r.left, T = r.top, R = r.right, B = r.bottom;
    const auto border = [&](std::int32_t width, std::int64_t x1, std::int64_t y1, std::int64_t x2,
                            std::int64_t y2) {
        // A side with zero or negative width is skipped, and each drawn side sets its own pen, so
        // the four widths are independent.
        if (width <= 0)
            return;
        f.Painter().setPen(kx::BlackPen(width));
        Line(f, x1, y1, x2, y2);
    };
    border(item.LeftBorderWidth, L, T, L, B - 1);
    border(item.TopBorderWidth, L, T, R - 1, T);
    border(item.RightBorderWidth, R - 1, T, R - 1, B - 1);
    border(item.BottomBorderWidth, L, B - 1, R - 1, B - 1);
}

// Fill and the four borders of a rectangle.
void PaintBox(const kx::FramePainter& f, const TKXRect& item) {
    // Fill comes first so the borders stay on top of the background.
    Fill(f, item);
    Borders(f, item);
}

void GreyOutline(const kx::FramePainter& f, const kx::LRect& r) {
    const std::int64_t L = r.left, T = r.top, R = r.right, B = r.bottom;
    // Sides run along the exclusive edges, R - 1 and B - 1, so the outline stays within the item's
    // clip.
    f.Painter().setPen(kx::GreyOutlinePen());
    Line(f, L, B - 1, L, T);
    Line(f, L, T, R, T);
    Line(f, L, B - 1, R - 1, B - 1);
    Line(f, R - 1, B - 1, R - 1, T);
}

void BlackOutline(const kx::FramePainter& f, const kx::LRect& r) {
    const std::int64_t L = r.left, T = r.top, R = r.right, B = r.bottom;
    // Same outline as GreyOutline but with a one-unit black pen; Currency, Password and PostalCode
    // use it on screen.
    f.Painter().setPen(kx::BlackPen(1));
    Line(f, L, B - 1, L, T);
    Line(f, L, T, R - 1, T);
    Line(f, R - 1, T, R - 1, B - 1);
    Line(f, R - 1, B - 1, L, B - 1);
}

// One line of text centred both ways in the rectangle and clipped to it, in the painter's
// font and pen.
void DrawCentred(QPainter& p, const kx::LRect& rect, const QByteArray& text) {
    // Nothing at all is drawn for empty text, not even the clip.
    if (text.isEmpty())
        return;
    const TKxFontMetrics m(p.font());
    std::int64_t width = 0;
    std::vector<TKxGlyph> glyphs;
    // Each code page 936 character is measured on its own and placed at the running width, so a
    // double-byte character moves the next glyph by its full width.
    for (const std::string_view ch : kx::Cp936SplitChars(kx::View(text))) {
        glyphs.push_back({kx::ToQByteArray(ch), width, 0, false});
        width += m.CharWidth(QByteArrayView(ch.data(), static_cast<qsizetype>(ch.size())));
    }
    // Centring uses the whole run's width: a 40-unit text in a 100-unit rect starts 30 units in. A
    // text wider than the rect starts left of it, and the clip cuts both ends.
    const std::int64_t x = rect.left + (rect.width() - width) / 2;
    const std::int64_t y = rect.top + (rect.height() - m.CharHeight()) / 2;
    for (TKxGlyph& g : glyphs)
        g.x += x, g.y = y;
    const kx::ClipScope clip(p, ToRectF(rect));
    DrawGlyphs(p, glyphs);
}

// The error and notice texts: 宋体 of 9 points in black, centred, clipped to the item.
void DrawNotice(QPainter& p, const kx::LRect& rect, const QByteArray& text) {
    // Font and pen are set without a save of their own and stay set for the rest of the caller's
    // PaintScope; callers set their pen again before drawing more.
    const kx::ClipScope clip(p, ToRectF(rect));
    p.setFont(kx::MakeFont({kSong, -12, 100, false}));
    p.setPen(Qt::black);
    DrawCentred(p, rect, text);
}

void SelectionIf(QPainter& p, const TKXRect& item, TKxPaintMode mode) {
    // Selection marks are drawn only in design mode; other modes never show them.
    if (mode == pmDesign && item.Selected)
        item.DrawSelection(p);
}

// Splits on code page 936 boundaries, so a double-byte character stays whole and fills one cell.
std::vector<QByteArray> SplitChars(const QByteArray& text) {
    std::vector<QByteArray> out;
    for (const std::string_view ch : kx::Cp936SplitChars(kx::View(text)))
        out.push_back(kx::ToQByteArray(ch));
    return out;
}

bool BadPlaces(std::uint8_t high, std::uint8_t low) {
    // Places run from 0 to 11 and are used as caption indices Low + j; High < Low would mean no
    // columns at all.
    return high > 11 || low > 11 || high < low;
}

// The digits of an amount for the columns: two decimals, no point, no leading zeros, the
// last `low` dropped. hadDigits tells an empty result after the drop from no digits at all.
QByteArray CurrencyDigits(const QByteArray& value, int low, bool& hadDigits) {
    // hadDigits starts false, so an unformattable value reads as having no digits.
    hadDigits = false;
    const std::optional<std::string> fixed = kx::FormatFixed(kx::View(value), 2);
    if (!fixed)
        return {};
    QByteArray digits = kx::ToQByteArray(*fixed);
    // If FormatFixed yields "1234.50", the digits become "123450" and, with low 2, "1234". A value
    // of "0.00" leaves nothing after the zeros are stripped, so hadDigits stays false; "0.05"
    // leaves "5", so hadDigits is true even though low 2 then drops it to empty.
    digits.replace(".", "");
    qsizetype zeros = 0;
    while (zeros < digits.size() && digits[zeros] == '0')
        ++zeros;
    digits = digits.mid(zeros);
    if (digits.isEmpty())
        return {};
    hadDigits = true;
    return digits.left(std::max<qsizetype>(0, digits.size() - low));
}

// The characters of a capital amount: every "." removed, the last `low` dropped.
std::vector<QByteArray> UpperCurrencyChars(const QByteArray& value, int low) {
    // The value is used as it stands apart from removing dots: "12.34" with low 2 gives the
    // characters 1 and 2. A low above the character count leaves none.
    QByteArray v = value;
    v.replace(".", "");
    std::vector<QByteArray> chars = SplitChars(v);
    chars.resize(chars.size() - std::min<std::size_t>(chars.size(), static_cast<std::size_t>(low)));
    return chars;
}

// Writes a sign's characters leftwards from column `from`, its last character first.
void PutSign(std::vector<QByteArray>& columns, std::size_t from, const QByteArray& sign) {
    // Column 0 is the lowest place, so writing upward in index moves left on the page. A
    // two-character sign written from column 3 puts its last character in column 3 and its first
    // in column 4; characters beyond the last column are dropped.
    const std::vector<QByteArray> chars = SplitChars(sign);
    std::size_t col = from;
    for (auto it = chars.rbegin(); it != chars.rend() && col < columns.size(); ++it, ++col)
        columns[col] = *it;
}

// Widths of n cells: base each, the remainder one each to the cells listed first.
std::vector<std::int64_t> CellWidths(std::int64_t total, std::int64_t n) {
    // Needs n >= 1. Index 0 is the lowest place, drawn rightmost, so the extra units go to the
    // right-hand cells: 100 over 3 gives 34, 33, 33.
    std::vector<std::int64_t> widths(static_cast<std::size_t>(n), total / n);
    const std::int64_t rem = total % n;
    for (std::int64_t j = 0; j < rem; ++j)
        widths[static_cast<std::size_t>(j)] += 1;
    return widths;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Layouts

QByteArray DateFieldText(std::uint8_t format, int field, const kx::CivilDate& date) {
    // Any format above 11 falls back to format 0.
    if (format > 11)
        format = 0;
    const QByteArray zeroC("\xC1\xE3"); // 零
    const QByteArray zeroL("\xA1\xF0"); // ○
    const QByteArray year = QByteArray::number(date.year);
    // Field 0 is the year: capitals for formats 0, 1, 8 and 9, numerals for 4, 5 and 10, the third
    // and fourth digits of a four-digit year for 6 and 7, and plain digits otherwise.
    if (field == 0) {
        switch (format) {
        case 0:
        case 1:
        case 8:
        case 9:
            return DateCapitals(year, true, false, false);
        case 4:
        case 5:
        case 10:
            return DateNumerals(year, true, false, false);
        case 6:
        case 7:
            return year.mid(2, 2);
        default:
            return year;
        }
    }
    // Fields 1 and 2 are month and day; k is the number being written.
    const bool month = field == 1;
    const int k = month ? date.month : date.day;
    const QByteArray num = QByteArray::number(k);
    const QByteArray cn = DateCapitals(num, false, month, !month);
    const QByteArray ln = DateNumerals(num, false, month, !month);
    const bool tens = k == 10 || k == 20 || k == 30;
    const auto padded = [&](bool pad) { return pad ? '0' + num : num; };
    switch (format) {
    case 0:
        // Format 0 gives a month of 10 or less the zero prefix, and a day of 10 or less, 20 or 30.
        return (month ? k <= 10 : (k <= 10 || k == 20 || k == 30)) ? zeroC + cn : cn;
    case 1:
        return cn;
    case 2:
    case 6:
        // Formats 2 and 6 pad a single digit to two: 7 gives "07".
        return padded(k <= 9);
    case 3:
    case 7:
        return num;
    case 4:
        // Format 4 prefixes single digits, and suffixes month 10 or days 10, 20 and 30 with the
        // zero sign.
        if (k <= 9)
            return zeroL + ln;
        return (month ? k == 10 : tens) ? ln + zeroL : ln;
    case 5:
        return (month ? k == 10 : tens) ? ln + zeroL : ln;
    case 8:
        return k <= 9 ? zeroC + cn : cn;
    case 9:
        return (month ? k <= 2 : k <= 9) ? zeroC + cn : cn;
    case 10:
        // Days in format 10 are written exactly as in format 4; the recursion stops there because
        // format 4 never calls back.
        if (!month)
            return DateFieldText(4, field, date);
        if (k <= 2)
            return zeroL + ln;
        return k == 10 ? ln + zeroL : ln;
    default: // 11
        // Format 11 pads a month only when it is 1 or 2 and a day when it is 9 or less: month 2
        // gives "02", month 3 gives "3", day 5 gives "05".
        return padded(month ? k <= 2 : k <= 9);
    }
}

TKxCellLayout LayoutCurrency(const TKxCurrency& item, const IKxTextMetrics& m, int fontHeight) {
    TKxCellLayout out;
    // unitWidth is set before any check, so Paint can store the limit column's width even when no
    // cells are laid out.
    out.unitWidth = item.ShowLimitation ? m.CharWidth(kLimit) + 2 : 0;
    // Bad places are reported before the value is checked, so an item can be degenerate and
    // overflowing at once but shows as degenerate.
    if (BadPlaces(item.High, item.Low)) {
        out.state = TKxCellLayout::Degenerate;
        return out;
    }
    if (!item.ValueFits()) {
        out.state = TKxCellLayout::Overflow;
        return out;
    }
    // One column per place: High 8 and Low 0 give 9 columns.
    const std::int64_t n = item.High - item.Low + 1;
    const kx::LRect r = item.GetRect();
    const std::int64_t lw = out.unitWidth;
    // The limit column's width is taken off first, and the rest is spread over the columns counted
    // from the lowest place.
    const std::vector<std::int64_t> widths = CellWidths(std::int64_t(item.Width) - lw, n); // from column 0

    std::vector<QByteArray> columns(static_cast<std::size_t>(n));
    bool hadDigits = false;
    const QByteArray digits = CurrencyDigits(item.Value, item.Low, hadDigits);
    // Digits go in reversed, so column 0 gets the last digit. The sign goes just left of the
    // highest digit if a column remains: "1234" in 6 columns fills columns 0 to 3 and puts the
    // sign in column 4.
    if (hadDigits) {
        const std::size_t count = static_cast<std::size_t>(digits.size());
        for (std::size_t j = 0; j < count && j < columns.size(); ++j)
            columns[j] = QByteArray(1, digits[static_cast<qsizetype>(count - 1 - j)]);
        if (item.ShowCurrencySign && count < columns.size())
            PutSign(columns, count, item.CurrencySign);
    } else if (item.ShowLimitation) {
        const int place = LimitationPlace(kx::View(item.Limitation));
        if (place >= item.Low && place <= item.High)
            PutSign(columns, static_cast<std::size_t>(place - item.Low), item.CurrencySign);
    }

    const std::int64_t h = fontHeight;
    std::int64_t x = r.left;
    // Columns are emitted left to right from the highest place; with ShowCurrencyColumn each gets
    // a caption strip of height h + 2 at the top, and its cell starts below it.
    for (std::int64_t j = n - 1; j >= 0; --j) {
        const std::int64_t w = widths[static_cast<std::size_t>(j)];
        std::int64_t top = r.top;
        if (item.ShowCurrencyColumn) {
            out.captions.push_back(
                {Rect64(x, std::int64_t(r.top) + 1, x + w, std::int64_t(r.top) + h + 2),
                 kx::ToQByteArray(CurrencyCaptions[static_cast<std::size_t>(item.Low + j)])});
            top = std::int64_t(r.top) + h + 2;
        }
        out.cells.push_back({Rect64(x, top, x + w, r.bottom), columns[static_cast<std::size_t>(j)]});
        x += w;
    }
    return out;
}

// Each place takes a cell followed by a caption one wide character wide. Narrow is tested before
// Overflow, so a value that does not fit goes unreported on an item that is too narrow.
TKxCellLayout LayoutUpperCurrency(const TKxUpperCurrency& item, const IKxTextMetrics& m) {
    TKxCellLayout out;
    if (BadPlaces(item.High, item.Low)) {
        out.state = TKxCellLayout::Degenerate;
        return out;
    }
    const std::int64_t n = item.High - item.Low + 1;
    const std::int64_t cw = m.CharWidth(kWideChar);
    if (item.Width < n * cw) {
        out.state = TKxCellLayout::Narrow;
        return out;
    }
    if (!item.ValueFits()) {
        out.state = TKxCellLayout::Overflow;
        return out;
    }
    const kx::LRect r = item.GetRect();
    // The cells share what the captions leave; the check above keeps that total at zero or more.
    const std::vector<std::int64_t> widths = CellWidths(std::int64_t(item.Width) - n * cw, n);
    const std::vector<QByteArray> chars = UpperCurrencyChars(item.Value, item.Low);
    std::vector<QByteArray> columns(static_cast<std::size_t>(n));
    // Single digits become UpperNumerals, and other characters are kept as they are. Value "12"
    // with Low 0 in 4 columns gives the numerals for 2 and 1 in columns 0 and 1, the no-digit mark
    // in column 2, and an empty column 3.
    for (std::size_t j = 0; j < columns.size(); ++j) {
        if (j < chars.size()) {
            const QByteArray& c = chars[chars.size() - 1 - j];
            columns[j] = c.size() == 1 && c[0] >= '0' && c[0] <= '9'
                             ? kx::ToQByteArray(UpperNumerals[static_cast<std::size_t>(c[0] - '0')])
                             : c;
        } else {
            columns[j] = kNoDigit; // the first column without a digit; none further
            break;
        }
    }
    std::int64_t x = r.left;
    for (std::int64_t j = n - 1; j >= 0; --j) {
        const std::int64_t w = widths[static_cast<std::size_t>(j)];
        out.cells.push_back({Rect64(x, r.top, x + w, r.bottom), columns[static_cast<std::size_t>(j)]});
        // Each caption sits immediately right of its cell, and x then advances past both.
        out.captions.push_back(
            {Rect64(x + w, r.top, x + w + cw, r.bottom),
             kx::ToQByteArray(UpperCurrencyCaptions[static_cast<std::size_t>(item.Low + j)])});
        x += w + cw;
    }
    return out;
}

TKxCellLayout LayoutDate(const TKxDate& item, const IKxTextMetrics& m) {
    // Rows are indexed by Layout(), columns by part, and values are fields as in kDateUnits; -1
    // marks an unused slot.
    static constexpr std::array<std::array<int, 3>, 4> fields = {
        {{0, 1, 2}, {0, 1, -1}, {0, -1, -1}, {1, 2, -1}}};
    TKxCellLayout out;
    std::optional<kx::CivilDate> date;
    // Value is read as a day count. An empty, non-finite or non-truncatable value leaves the date
    // unset, so the parts show blank cells and still show their units.
    if (!item.ValueEmpty && std::isfinite(item.Value)) {
        if (const auto days = kx::TruncToInt<std::int64_t>(item.Value))
            date = kx::DateFromDayCount(*days);
    }
    for (std::int32_t i = 1; i <= item.PartCount(); ++i) {
        const int field = fields[item.Layout()][static_cast<std::size_t>(i - 1)];
        const QByteArray& unit = kDateUnits[static_cast<std::size_t>(field)];
        // Overwritten on each part, so unitWidth ends as the width of the last part's unit;
        // TKxDate::Paint stores it in UnitWidth.
        out.unitWidth = m.CharWidth(unit);
        const kx::LRect part = *item.GetPartRect(i);
        // The unit takes the right end of each part; the text cell exists only if room is left,
        // and the unit's rect never starts left of the part.
        const std::int64_t unitLeft = std::int64_t(part.right) - out.unitWidth;
        if (part.left < unitLeft)
            out.cells.push_back({Rect64(part.left, part.top, unitLeft, part.bottom),
                                 date ? DateFieldText(item.Format, field, *date) : QByteArray()});
        out.captions.push_back(
            {Rect64(std::max<std::int64_t>(part.left, unitLeft), part.top, part.right, part.bottom), unit});
    }
    return out;
}

TKxCellLayout LayoutPassword(const TKxPassword& item) {
    TKxCellLayout out;
    const kx::LRect r = item.GetRect();
    const std::int64_t L = r.left, T = r.top, R = r.right, B = r.bottom, H = B - T;
    // Type 1 splits the height in half: the fixed caption above and the whole value below.
    if (item.Type == 1) {
        out.captions.push_back({Rect64(L, T, R, T + H / 2), kMustFill});
        out.cells.push_back({Rect64(L, T + H / 2, R, B), item.Value});
        return out;
    }
    // Otherwise 2 rows of 6 cells, each a seventh of the width, after a leading caption column of
    // width - 6 * cell. Width 70 and height 30 give cell 10, caption column 10 and row height 10;
    // the band below the second row gets no cells.
    const std::int64_t c = item.Width, e = H / 3, cell = c / 7, g = c - 6 * (c / 7);
    const std::vector<QByteArray> chars = SplitChars(item.Value);
    // Only the first 12 characters are shown; the other cells stay empty.
    for (std::size_t i = 0; i < 12; ++i) {
        const std::int64_t row = static_cast<std::int64_t>(i / 6), col = static_cast<std::int64_t>(i % 6);
        const std::int64_t x = L + g + col * cell, y = T + row * e;
        out.cells.push_back({Rect64(x, y, x + cell, y + e), i < chars.size() ? chars[i] : QByteArray()});
    }
    out.captions.push_back({Rect64(L, T, L + g, T + e), kMi});
    out.captions.push_back({Rect64(L, T + e, L + g, T + 2 * e), kMa});
    return out;
}

TKxCellLayout LayoutPostalCode(const TKxPostalCode& item) {
    TKxCellLayout out;
    const std::int64_t n = item.CellCount, s = item.SpaceWidth;
    // A count below one is degenerate, and no cells or lines are drawn for it.
    if (n < 1) {
        out.state = TKxCellLayout::Degenerate;
        return out;
    }
    // Every cell needs at least 3 units beside the gaps: 6 cells with gaps of 2 need width 28.
    if (item.Width < (n - 1) * s + 3 * n) {
        out.state = TKxCellLayout::Narrow;
        return out;
    }
    const kx::LRect r = item.GetRect();
    const std::int64_t count = std::min(n, kMaxPostalCells);
    // Widths come from the full count even when fewer cells are drawn. Width 30, 6 cells and gaps
    // of 2 give base 3 and remainder 2, so the cells are 4, 4, 3, 3, 3 and 3 from the left.
    const std::int64_t base = (std::int64_t(item.Width) - (n - 1) * s) / n;
    const std::int64_t rem = (std::int64_t(item.Width) - (n - 1) * s) % n;
    const std::vector<QByteArray> chars = SplitChars(item.Value);
    std::int64_t x = r.left;
    for (std::int64_t i = 0; i < count; ++i) {
        const std::int64_t w = base + (i < rem ? 1 : 0);
        const std::size_t k = static_cast<std::size_t>(i);
        out.cells.push_back({Rect64(x, r.top, x + w, r.bottom), k < chars.size() ? chars[k] : QByteArray()});
        x += w + s;
    }
    return out;
}

std::optional<QRectF> BarcodeRect(int modules, double moduleWidth, const kx::LRect& r) {
    if (!std::isfinite(moduleWidth))
        return std::nullopt;
    // The symbol is modules + 8 module widths wide, rounded after adding 0.5; module width 1.0
    // with 95 modules gives 104.
    const double w = std::nearbyint((modules + 8.0) * moduleWidth + 0.5);
    // The negated test also rejects NaN, so only widths from 1 to 1048576 units pass.
    if (!(w >= 1 && w <= 1048576.0))
        return std::nullopt;
    const std::int64_t width = static_cast<std::int64_t>(w);
    // Centred in the item, then moved right by four module widths.
    std::int64_t left =
        r.left + static_cast<std::int64_t>(std::nearbyint(4 * moduleWidth)) + (r.width() - width) / 2;
    // The symbol would run past the right edge and lose its end guard: shift it back in.
    left = std::max<std::int64_t>(r.left, std::min<std::int64_t>(left, std::int64_t(r.right) - width));
    // The symbol stays one unit inside the item's top and bottom.
    const double top = std::int64_t(r.top) + 1.0, bottom = std::int64_t(r.bottom) - 1.0;
    return QRectF(static_cast<double>(left), top, w, bottom - top);
}

// ---------------------------------------------------------------------------------------------
// Value checks

bool TKxCurrency::ValueFits() const {
    // Any minus sign rejects the value; the column layout has no place for one.
    if (Value.contains('-'))
        return false;
    bool hadDigits = false;
    const QByteArray digits = CurrencyDigits(Value, Low, hadDigits);
    const std::int64_t n = std::int64_t(High) - Low + 1;
    // Only the digits left after dropping Low must fit; an unformattable value yields no digits
    // and so counts as fitting.
    return digits.size() <= std::max<std::int64_t>(n, 0);
}

bool TKxUpperCurrency::ValueFits() const {
    if (Value.contains('-'))
        return false;
    const std::vector<QByteArray> chars = UpperCurrencyChars(Value, Low);
    const std::int64_t n = std::max<std::int64_t>(std::int64_t(High) - Low + 1, 0);
    // Characters above the highest place may remain only if they are "0", so extra leading zeros
    // do not count as overflow.
    for (std::int64_t j = n; j < static_cast<std::int64_t>(chars.size()); ++j)
        if (chars[chars.size() - 1 - static_cast<std::size_t>(j)] != "0")
            return false;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Paint

void TKxLine::Paint(QPainter& p, TKxPaintMode mode, int xOff, int yOff) {
    if (Skipped(*this, mode))
        return;
    const PaintScope scope(p, mode, xOff, yOff);
    // A line is drawn without FramePainter, so it is neither pixel-snapped nor clipped to a rect.
    p.setPen(kx::BlackPen(LineWidth));
    p.drawLine(QPointF(StartPoint()), QPointF(EndPoint()));
    if (mode == pmDesign && Selected)
        for (const QPoint e : {StartPoint(), EndPoint()})
            kx::NotXorFill(p, QRectF(e.x() - 2.0, e.y() - 2.0, 5, 5), Qt::red);
}

void TKXRect::Paint(QPainter& p, TKxPaintMode mode, int xOff, int yOff) {
    if (Skipped(*this, mode))
        return;
    const PaintScope scope(p, mode, xOff, yOff);
    PaintBox(Frames(p, mode, GetRect()), *this);
    SelectionIf(p, *this, mode);
}

void TKXRect::DrawSelection(QPainter& p) const {
    const kx::LRect r = GetRect();
    // The hatched frame lies 4 units outside the item, and each band is 4 units thick.
    const std::int64_t L = std::int64_t(r.left) - 4, T = std::int64_t(r.top) - 4;
    const std::int64_t R = std::int64_t(r.right) + 4, B = std::int64_t(r.bottom) + 4;
    p.save();
    // The canvas's colours, whatever the item chose for its text.
    p.setPen(Qt::black);
    p.setBackground(Qt::white);
    const auto band = [&](std::int64_t x, std::int64_t y, std::int64_t h, std::int64_t w) {
        HatchRect(p, Clamp32(x), Clamp32(y), Clamp32(h), Clamp32(w));
    };
    // The side bands are shortened by 4 at each end so that only the top and bottom bands cover
    // the corners.
    band(L, T + 4, B - T - 8, 4);
    band(L, T, 4, R - L);
    band(R - 4, T + 4, B - T - 8, 4);
    band(L, B - 4, 4, R - L);
    // Up to 8 handles are drawn; a handle index for which GetHandleRect returns nothing is
    // skipped.
    for (std::uint8_t i = 0; i < 8; ++i)
        if (const auto handle = GetHandleRect(i))
            kx::NotXorFill(p, ToRectF(*handle), Qt::red);
    p.restore();
}

void TKxText::Paint(QPainter& p, TKxPaintMode mode, int xOff, int yOff) {
    if (Skipped(*this, mode))
        return;
    const PaintScope scope(p, mode, xOff, yOff);
    PaintBox(Frames(p, mode, GetRect()), *this);
    const QByteArray text = GetText();
    if (!text.isEmpty()) {
        const kx::LogicalFont font = ItemFont(*this);
        p.setPen(kx::ColorFromBgr(TextColor));
        // The vertical path gets the font and selects it itself; the horizontal path needs it set
        // on the painter first. Spacings are stored in tenths of a millimetre.
        if (TextOrie == 1) {
            DrawVerticalText(p, GetRect(), HorzAlign, text, font, Tenths(LineSpace), Tenths(TextSpace),
                             VertAlign);
        } else {
            p.setFont(kx::MakeFont(font));
            DrawTextBlock(p, GetRect(), HorzAlign, text, Tenths(LineSpace), Tenths(TextSpace), VertAlign);
        }
    }
    SelectionIf(p, *this, mode);
}

void TKxEdit::Paint(QPainter& p, TKxPaintMode mode, int xOff, int yOff) {
    if (Skipped(*this, mode))
        return;
    const PaintScope scope(p, mode, xOff, yOff);
    const kx::FramePainter frames = Frames(p, mode, GetRect());
    Fill(frames, *this);
    const QByteArray text = GetText();
    if (!text.isEmpty()) {
        const kx::LogicalFont font = ItemFont(*this);
        p.setPen(kx::ColorFromBgr(TextColor));
        // Auto-fit makes the font size follow the rect, so the edit's spacings are never applied
        // here.
        if (TextOrie == 1 && AutoFit) {
            DrawAutoFitVerticalText(p, GetRect(), HorzAlign, text, font, VertAlign);
        } else if (TextOrie == 1) {
            DrawVerticalText(p, GetRect(), HorzAlign, text, font, 0, 0, VertAlign);
        } else if (AutoFit) {
            DrawAutoFitText(p, GetRect(), HorzAlign, UsableSize(FontSize), Italic, Bold, FontName, text,
                            VertAlign);
        } else {
            p.setFont(kx::MakeFont(font));
            DrawTextBlock(p, GetRect(), HorzAlign, text, 0, 0, VertAlign);
        }
    }
    // The grey outline shows in design and fill-in modes only, not on the offset form.
    if (mode == pmDesign || mode == pmFillIn)
        GreyOutline(frames, GetRect());
    SelectionIf(p, *this, mode);
}

void TKxComboBox::Paint(QPainter& p, TKxPaintMode mode, int xOff, int yOff) {
    if (Skipped(*this, mode))
        return;
    const PaintScope scope(p, mode, xOff, yOff);
    const kx::LRect r = GetRect();
    const kx::FramePainter frames = Frames(p, mode, r);
    Fill(frames, *this);
    if (!Value.isEmpty()) {
        p.setPen(kx::ColorFromBgr(TextColor));
        if (AutoFit) {
            DrawAutoFitText(p, r, HorzAlign, UsableSize(FontSize), Italic, Bold, FontName, Value, VertAlign);
        } else {
            p.setFont(kx::MakeFont(ItemFont(*this)));
            DrawTextBlock(p, r, HorzAlign, Value, 0, 0, VertAlign);
        }
    }
    // The arrow button is drawn only in design and offset modes; on an item narrower than
    // kArrowWidth it is clipped to the item's left.
    if (mode == pmDesign || mode == pmOffset) {
        // A flat drop-down button over the right end, drawn by hand to keep painting widget-free.
        const kx::LRect box = Rect64(std::max<std::int64_t>(std::int64_t(r.right) - kArrowWidth, r.left),
                                     r.top, r.right, r.bottom);
        const kx::ClipScope clip(p, ToRectF(box));
        const kx::FramePainter button = Frames(p, mode, box);
        button.Fill(ToRectF(box), kx::ButtonFaceColor());
        GreyOutline(button, box);
        const double cx = (double(box.left) + box.right) / 2.0, cy = (double(box.top) + box.bottom) / 2.0;
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawPolygon(QPolygonF({QPointF(cx - 4, cy - 2), QPointF(cx + 4, cy - 2), QPointF(cx, cy + 2)}));
    }
    // Unlike the button, the outline appears in every screen mode, fill-in included.
    if (DesignAids(mode))
        GreyOutline(frames, r);
    SelectionIf(p, *this, mode);
}

void TKxDate::Paint(QPainter& p, TKxPaintMode mode, int xOff, int yOff) {
    if (Skipped(*this, mode))
        return;
    const PaintScope scope(p, mode, xOff, yOff);
    const kx::FramePainter frames = Frames(p, mode, GetRect());
    Fill(frames, *this);
    const QFont font = kx::MakeFont(ItemFont(*this));
    const TKxCellLayout layout = LayoutDate(*this, TKxFontMetrics(font));
    // Painting stores the unit width on the item, so the value is current only after a paint.
    UnitWidth = layout.unitWidth;
    {
        const kx::ClipScope clip(p, ToRectF(GetRect()));
        p.setFont(font);
        p.setPen(kx::ColorFromBgr(TextColor));
        // The value cells are drawn in every mode, print included; the unit captions and their
        // fill only in design and fill-in.
        for (const TKxCell& cell : layout.cells)
            DrawCentred(p, cell.rect, cell.text);
        if (mode == pmDesign || mode == pmFillIn) {
            for (const TKxCell& unit : layout.captions) {
                frames.Fill(ToRectF(unit.rect), kx::ButtonFaceColor());
                DrawCentred(p, unit.rect, unit.text);
            }
        }
        if (DesignAids(mode))
            GreyOutline(frames, GetRect());
    }
    SelectionIf(p, *this, mode);
}

void TKxCurrency::Paint(QPainter& p, TKxPaintMode mode, int xOff, int yOff) {
    if (Skipped(*this, mode))
        return;
    const PaintScope scope(p, mode, xOff, yOff);
    const kx::LRect r = GetRect();
    const kx::FramePainter frames = Frames(p, mode, r);
    Fill(frames, *this);
    const kx::LogicalFont lf = ItemFont(*this);
    const QFont font = kx::MakeFont(lf);
    const TKxFontMetrics m(font);
    const TKxCellLayout layout = LayoutCurrency(*this, m, AbsHeight(lf));
    // LimitColumnWidth is updated only when the limit column is shown; otherwise it keeps its last
    // value.
    if (ShowLimitation)
        LimitColumnWidth = layout.unitWidth;
    {
        const kx::ClipScope clip(p, ToRectF(r));
        // A degenerate layout draws neither notice nor cells, only the outline on screen.
        if (layout.state == TKxCellLayout::Overflow)
            DrawNotice(p, r, kOutOfRange);
        if (layout.state == TKxCellLayout::Cells) {
            p.setFont(font);
            const QColor text = kx::ColorFromBgr(TextColor);
            if (DesignAids(mode)) {
                p.setPen(text);
                for (const TKxCell& caption : layout.captions)
                    DrawCentred(p, caption.rect, caption.text);
            }
            for (const TKxCell& cell : layout.cells) {
                p.setPen(text);
                DrawCentred(p, cell.rect, cell.text);
                if (DesignAids(mode)) {
                    p.setPen(kx::BlackPen(1));
                    // A divider goes at each cell's right edge, the lowest place included, which
                    // separates the cells from the limit column.
                    Line(frames, cell.rect.right, r.top, cell.rect.right, std::int64_t(r.bottom) - 1);
                }
            }
            const std::int64_t lw = layout.unitWidth;
            if (DesignAids(mode) && ShowCurrencyColumn) {
                // The rule under the caption strip sits at top + height + 1 and stops short of the
                // limit column.
                const std::int64_t y = std::int64_t(r.top) + AbsHeight(lf) + 1;
                p.setPen(kx::BlackPen(1));
                Line(frames, r.left, y, std::int64_t(r.right) - lw - 1, y);
            }
            if (DesignAids(mode) && ShowLimitation) {
                // The limit text is two lines tall, centred vertically in the limit column.
                const std::int64_t lh = 2 * std::int64_t(m.CharHeight());
                const std::int64_t colLeft = std::max<std::int64_t>(std::int64_t(r.right) - lw, r.left);
                const std::int64_t x = colLeft + (std::int64_t(r.right) - colLeft - lw) / 2;
                const std::int64_t y = r.top + (r.height() - lh) / 2;
                p.setPen(text);
                DrawTextBlock(p, Rect64(x, y, x + lw, y + lh), 2, kLimitText, 0, 0, 1);
            }
        }
        if (DesignAids(mode))
            BlackOutline(frames, r);
    }
    SelectionIf(p, *this, mode);
}

void TKxUpperCurrency::Paint(QPainter& p, TKxPaintMode mode, int xOff, int yOff) {
    if (Skipped(*this, mode))
        return;
    const PaintScope scope(p, mode, xOff, yOff);
    const kx::LRect r = GetRect();
    const kx::FramePainter frames = Frames(p, mode, r);
    Fill(frames, *this);
    const QFont font = kx::MakeFont(ItemFont(*this));
    const TKxCellLayout layout = LayoutUpperCurrency(*this, TKxFontMetrics(font));
    {
        const kx::ClipScope clip(p, ToRectF(r));
        p.setFont(font);
        const QColor text = kx::ColorFromBgr(TextColor);
        p.setPen(text);
        // The narrow notice is inset one unit so it stays inside the outline.
        if (layout.state == TKxCellLayout::Narrow)
            DrawCentred(p, r.inflated(-1, -1), kTooNarrow);
        if (layout.state == TKxCellLayout::Overflow)
            DrawNotice(p, r, kOutOfRange);
        for (const TKxCell& cell : layout.cells)
            DrawCentred(p, cell.rect, cell.text);
        // On paper only the cell values appear; place captions, their fill and the outline are
        // screen-only.
        if (DesignAids(mode)) {
            for (const TKxCell& place : layout.captions) {
                frames.Fill(ToRectF(place.rect), kx::ButtonFaceColor());
                DrawCentred(p, place.rect, place.text);
            }
            GreyOutline(frames, r);
        }
    }
    SelectionIf(p, *this, mode);
}

void TKxBarcode::Paint(QPainter& p, TKxPaintMode mode, int xOff, int yOff) {
    if (Skipped(*this, mode))
        return;
    const PaintScope scope(p, mode, xOff, yOff);
    const kx::LRect r = GetRect();
    const kx::FramePainter frames = Frames(p, mode, r);
    // On the screen the frame goes over the symbol, whose quiet zone from T + 1 would round onto
    // the frame's pixels below 100 %; the printed page keeps the design's order.
    const bool frameOver = frames.OnPixels();
    Fill(frames, *this);
    if (!frameOver)
        Borders(frames, *this);
    {
        const kx::ClipScope clip(p, ToRectF(r));
        bool drawn = false;
        try {
            // The encoder is reconfigured from the item's fields on every paint, so its state
            // always matches the current item before it is measured.
            const double mw = ModuleWidth.toDouble();
            if (Encoder && std::isfinite(mw)) {
                Encoder->SetTyp(static_cast<TkxBarcodType>(Typ));
                Encoder->SetChecksum(Checksum != 0);
                Encoder->SetAngle(Angle);
                Encoder->SetText(Data);
                const int modules = Encoder->Width();
                // A null encoder, a non-finite module width or an unusable symbol width all fall
                // through to the error text.
                if (const std::optional<QRectF> at = BarcodeRect(modules, mw, r)) {
                    Encoder->DrawBarcode(p, *at, true);
                    drawn = true;
                }
            }
        } catch (...) {
            // Any refusal of the encoder shows as the error text; it goes no further.
            drawn = false;
        }
        if (!drawn)
            DrawNotice(p, r, kBarcodeError);
    }
    if (frameOver)
        Borders(frames, *this);
    SelectionIf(p, *this, mode);
}

void TKxPicture::Paint(QPainter& p, TKxPaintMode mode, int xOff, int yOff) {
    if (Skipped(*this, mode))
        return;
    const PaintScope scope(p, mode, xOff, yOff);
    PaintBox(Frames(p, mode, GetRect()), *this);
    const kx::LRect r = GetRect();
    // A null or empty image shows a notice instead of a picture.
    if (Image.isNull() || Image.width() <= 0 || Image.height() <= 0) {
        DrawNotice(p, r, kNoPicture);
    } else {
        // Scaled to fit while keeping its proportions, centred horizontally and aligned to the
        // bottom: a 400 by 100 image in a 200 by 100 item becomes 200 by 50, its top 50 units
        // above the item's bottom.
        const double scale = std::min(double(r.width()) / Image.width(), double(r.height()) / Image.height());
        const double w = std::nearbyint(Image.width() * scale), h = std::nearbyint(Image.height() * scale);
        if (w > 0 && h > 0) {
            const double left = static_cast<double>(r.left + (r.width() - static_cast<std::int64_t>(w)) / 2);
            p.drawImage(QRectF(left, r.bottom - h, w, h), Image);
        }
    }
    SelectionIf(p, *this, mode);
}

void TKxPassword::Paint(QPainter& p, TKxPaintMode mode, int xOff, int yOff) {
    if (Skipped(*this, mode))
        return;
    const PaintScope scope(p, mode, xOff, yOff);
    const kx::LRect r = GetRect();
    const kx::FramePainter frames = Frames(p, mode, r);
    Fill(frames, *this);
    const TKxCellLayout layout = LayoutPassword(*this);
    const std::int64_t L = r.left, T = r.top, R = r.right, B = r.bottom, H = B - T;
    {
        const kx::ClipScope clip(p, ToRectF(r));
        p.setFont(kx::MakeFont(ItemFont(*this)));
        const QColor text = kx::ColorFromBgr(TextColor);
        // The grid and captions are drawn on screen only; the characters in the cells print.
        if (DesignAids(mode)) {
            BlackOutline(frames, r);
            p.setPen(text);
            for (const TKxCell& caption : layout.captions)
                DrawCentred(p, caption.rect, caption.text);
            p.setPen(kx::BlackPen(1));
            if (Type == 1) {
                Line(frames, L, T + H / 2, R, T + H / 2);
            } else {
                // These lines repeat LayoutPassword's arithmetic so the rulings land on its cell
                // edges; both must change together.
                const std::int64_t e = H / 3, cell = std::int64_t(Width) / 7, g = Width - 6 * cell;
                for (std::int64_t row = 0; row < 2; ++row) {
                    const std::int64_t y = T + row * e;
                    Line(frames, L + g, y, L + g, y + e);
                    for (std::int64_t i = 1; i <= 5; ++i)
                        Line(frames, L + g + i * cell, y, L + g + i * cell, y + e);
                }
                // The middle rule starts after the caption column, while the rule below the second
                // row spans the whole width.
                Line(frames, L + g, T + e, R - 1, T + e);
                Line(frames, L, T + 2 * e, R - 1, T + 2 * e);
            }
        }
        p.setPen(text);
        for (const TKxCell& cell : layout.cells)
            DrawCentred(p, cell.rect, cell.text);
    }
    SelectionIf(p, *this, mode);
}

void TKxCheck::Paint(QPainter& p, TKxPaintMode mode, int xOff, int yOff) {
    if (Skipped(*this, mode))
        return;
    const PaintScope scope(p, mode, xOff, yOff);
    const kx::LRect r = GetRect();
    if (Checked) {
        // The mark is drawn in a square of side min(width, height), centred along the longer side:
        // a 30 by 20 item gives a 20 square starting 5 units in.
        const std::int64_t W = r.width(), H = r.height(), side = std::min(W, H);
        const std::int64_t x = r.left + (W > H ? (W - H) / 2 : 0), y = r.top + (H > W ? (H - W) / 2 : 0);
        if (side > 0) {
            const QRectF square(static_cast<double>(x), static_cast<double>(y), static_cast<double>(side),
                                static_cast<double>(side));
            const kx::ClipScope clip(p, square);
            p.fillRect(square, Qt::white);
            const double s = static_cast<double>(side);
            const auto at = [&](double fx, double fy) {
                return QPointF(square.left() + fx * s, square.top() + fy * s);
            };
            // The pen is an eighth of the side but at least 1, with round ends; SignStyle 0 draws
            // a tick, and any other value draws a cross.
            QPen pen(Qt::black, std::max(1.0, s / 8), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            p.setPen(pen);
            if (SignStyle == 0) {
                p.drawPolyline(QPolygonF({at(0.2, 0.55), at(0.42, 0.75), at(0.8, 0.28)}));
            } else {
                p.drawLine(at(0.25, 0.25), at(0.75, 0.75));
                p.drawLine(at(0.75, 0.25), at(0.25, 0.75));
            }
        }
    }
    // An unchecked box draws nothing except this outline on screen; it has no fill.
    if (DesignAids(mode))
        GreyOutline(Frames(p, mode, r), r);
    SelectionIf(p, *this, mode);
}

void TKxPostalCode::Paint(QPainter& p, TKxPaintMode mode, int xOff, int yOff) {
    if (Skipped(*this, mode))
        return;
    const PaintScope scope(p, mode, xOff, yOff);
    const kx::LRect r = GetRect();
    const kx::FramePainter frames = Frames(p, mode, r);
    Fill(frames, *this);
    const TKxCellLayout layout = LayoutPostalCode(*this);
    {
        const kx::ClipScope clip(p, ToRectF(r));
        p.setFont(kx::MakeFont(ItemFont(*this)));
        const QColor text = kx::ColorFromBgr(TextColor);
        p.setPen(text);
        if (layout.state == TKxCellLayout::Narrow)
            DrawCentred(p, r, kTooNarrow);
        for (const TKxCell& cell : layout.cells)
            DrawCentred(p, cell.rect, cell.text);
        // A narrow item gets no rulings; its notice fills the outline area.
        if (DesignAids(mode) && layout.state != TKxCellLayout::Narrow) {
            p.setPen(kx::BlackPen(1));
            // With gaps, each cell is outlined on its own; without gaps, dividers and one outer
            // outline draw the same grid without doubled lines.
            if (layout.state == TKxCellLayout::Cells && SpaceWidth > 0) {
                for (const TKxCell& cell : layout.cells)
                    BlackOutline(Frames(p, mode, cell.rect), cell.rect);
            } else {
                for (std::size_t i = 0; i + 1 < layout.cells.size(); ++i)
                    Line(frames, layout.cells[i].rect.right, r.top, layout.cells[i].rect.right, r.bottom);
                BlackOutline(frames, r);
            }
        }
    }
    SelectionIf(p, *this, mode);
}
