/*
 * Helpers for templates and their drawing: the length-prefixed strings of the template stream,
 * amounts and dates in Chinese numerals, a line's angle and hit area, a sort of tab-order pairs,
 * the choice of a picture file, and the layout and painting of code page 936 text. Text is split
 * into characters and lines, wrapped to a box and turned into glyphs with top-left positions in
 * logical units, measured through IKxTextMetrics. DrawGlyphs then paints them, in a PDF mostly as
 * one glyph run. The auto-fit functions search a per-thread list of candidate font heights for the
 * largest one whose text fits its box, then draw with it.
 */
#include "untKxWndHelper.h"

#include "untAmountPlaces.h"

#include "kx/AtomicSave.h"
#include "kx/Base64.h"
#include "kx/KxDialogService.h"
#include "kx/NumberText.h"
#include "kx/QtBytes.h"

#include <QFile>
#include <QString>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace {

QByteArray Bytes(std::string_view s) {
    return kx::ToQByteArray(s);
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// A point coordinate from a sum that may leave the int range (file values are any i32).
int ClampToInt(double v) {
    const double r = std::nearbyint(v);
    // The negated test also catches NaN, which fails every comparison, so NaN becomes the int
    // minimum.
    if (!(r >= std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (r > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    return static_cast<int>(r);
}

// With allDigits each digit becomes its numeral and other bytes are dropped. Otherwise only a
// month or day is written, from its first two characters: "7" gives numeral 7, "12" gives numeral
// 1, the tens word and numeral 2, and "10" leaves the last numeral out. A non-digit among those
// two gives empty, as does a field that is neither month nor day.
template <std::size_t N>
QByteArray DateWords(const std::array<std::string_view, N>& numerals, std::string_view tens,
                     const QByteArray& digits, bool allDigits, bool month, bool day) {
    QByteArray out;
    if (allDigits) {
        for (char c : digits)
            if (IsDigit(c))
                out += Bytes(numerals[static_cast<std::size_t>(c - '0')]);
        return out;
    }
    if (!month && !day)
        return out;
    if (digits.isEmpty())
        return out;
    const char first = digits[0];
    if (!IsDigit(first))
        return {};
    if (digits.size() == 1)
        return Bytes(numerals[static_cast<std::size_t>(first - '0')]);
    const char second = digits[1];
    if (!IsDigit(second))
        return {};
    out = Bytes(numerals[static_cast<std::size_t>(first - '0')]);
    out += Bytes(tens);
    if (second != '0')
        out += Bytes(numerals[static_cast<std::size_t>(second - '0')]);
    return out;
}

} // namespace

// A string is its byte count as an i32 followed by the bytes; an empty one is the count 0 alone.
void WriteStreamStr(kx::ByteWriter& out, const QByteArray& text) {
    out.i32(static_cast<std::int32_t>(text.size()));
    if (!text.isEmpty())
        out.bytes(kx::View(text));
}

QByteArray ReadStreamStr(kx::ByteReader& in) {
    const std::int32_t count = in.i32();
    // A zero or negative count reads as empty and consumes nothing past the count.
    if (count <= 0)
        return {};
    // The count is checked against the bytes left before anything is read, so a damaged count
    // raises FormatError instead of reading past the end.
    if (static_cast<std::size_t>(count) > in.remaining())
        throw kx::FormatError("string longer than the bytes left");
    return kx::ToQByteArray(in.bytes(static_cast<std::size_t>(count)));
}

// Buffer strings share the stream strings' format, so each reader accepts what either writer
// wrote.
void WriteBufferStr(kx::ByteWriter& out, const QByteArray& text) {
    WriteStreamStr(out, text);
}

QByteArray ReadBufferStr(kx::ByteReader& in) {
    return ReadStreamStr(in);
}

// The amount is rounded to two decimals and its digits, decimals included, are read from the
// lowest place up: places 0 and 1 are the two decimals, place 2 the units. Text that does not
// parse, a negative amount, zero and an amount with more digits than CapitalPlaceWords has words
// give empty.
QByteArray AmountInCapitals(const QByteArray& amount) {
    const std::optional<std::string> fixed = kx::FormatFixed(kx::View(amount), 2);
    if (!fixed)
        return {};
    // A negative amount has no words (only a non-zero one keeps its sign after rounding).
    if (!fixed->empty() && (*fixed)[0] == '-')
        return {};
    // Only digits are kept, so the decimal point drops out: "1.05" becomes "105".
    std::string digits;
    for (char c : *fixed)
        if (IsDigit(c))
            digits += c;
    // Leading zeros go, so place n-1 is the highest non-zero digit.
    const std::size_t firstNonZero = digits.find_first_not_of('0');
    if (firstNonZero == std::string::npos)
        return {};
    digits.erase(0, firstNonZero);
    // Place words run out after 14 digits; words for a larger amount would name a wrong amount.
    if (digits.size() > CapitalPlaceWords.size())
        return {};

    static constexpr std::string_view zero = "\xC1\xE3";  // 零
    static constexpr std::string_view whole = "\xD5\xFB"; // 整

    const std::size_t n = digits.size();
    auto digitAt = [&](std::size_t place) { return digits[n - 1 - place] - '0'; };
    // Set when the amount has a digit at place 10 or above; only then may the place-6 word be left
    // out.
    const bool aboveTenMillions = n > 10;

    // Words are built right to left, each place prepended before the one below it. Trace "1.00":
    // digits "100"; place 0 is zero, so the whole marker; place 1 is zero next to a zero, nothing;
    // place 2 gives numeral 1 and its place word.
    std::string out;
    auto prepend = [&](std::string_view s) { out.insert(0, s); };
    for (std::size_t place = 0; place < n; ++place) {
        const int d = digitAt(place);
        const std::string_view word = CapitalPlaceWords[place];
        const std::string_view capital = UpperNumerals[static_cast<std::size_t>(d)];
        // A zero writes the zero word only when the place just below is non-zero, so a run of
        // zeros gives one zero word and trailing zeros none: "1.05" ("105") yields numeral 1,
        // place word 2, zero, numeral 5, place word 0.
        const bool rightIsZero = place > 0 && digitAt(place - 1) == 0;
        if (d != 0) {
            prepend(word);
            prepend(capital);
            continue;
        }
        // Places 2, 6 and 10 keep their place word when their digit is zero (place 6 with the
        // exception below), so the units and the larger groups stay named; other zero places write
        // no word.
        switch (place) {
        case 0:
            if (n > 1)
                prepend(whole);
            break;
        case 2:
            if (!rightIsZero)
                prepend(zero);
            prepend(word);
            break;
        case 6:
            if (!rightIsZero)
                prepend(zero);
            // With a digit at place 10 or above and places 6 to 9 all zero, the place-6 word is
            // dropped, so that empty group adds no word of its own.
            if (!(aboveTenMillions && digitAt(7) == 0 && digitAt(8) == 0 && digitAt(9) == 0))
                prepend(word);
            break;
        case 10:
            if (!rightIsZero)
                prepend(zero);
            prepend(word);
            break;
        default:
            if (!rightIsZero)
                prepend(zero);
            break;
        }
    }
    return Bytes(out);
}

// DateNumerals and DateCapitals differ only in the numeral table and tens word they pass.
QByteArray DateNumerals(const QByteArray& digits, bool allDigits, bool month, bool day) {
    return DateWords(LowerNumerals, "\xCA\xAE" /* 十 */, digits, allDigits, month, day);
}

QByteArray DateCapitals(const QByteArray& digits, bool allDigits, bool month, bool day) {
    return DateWords(UpperNumerals, "\xCA\xB0" /* 拾 */, digits, allDigits, month, day);
}

// Degrees in (-90, 90]: vertical lines give 90 and horizontal ones 0 without dividing; y grows
// downwards, so (0,0) to (10,10) gives 45.
double LineAngle(QPoint start, QPoint end) {
    if (start.x() == end.x())
        return 90.0;
    if (start.y() == end.y())
        return 0.0;
    // The differences are taken in 64 bits so coordinates near the int limits cannot overflow.
    const double dy = static_cast<double>(std::int64_t(end.y()) - start.y());
    const double dx = static_cast<double>(std::int64_t(end.x()) - start.x());
    return std::atan(dy / dx) * 180.0 / std::numbers::pi;
}

// The hit area of a line: a quadrilateral reaching 3 units to either side of it.
std::array<QPoint, 4> LineHitPolygon(QPoint start, QPoint end) {
    const double theta = LineAngle(start, end) * std::numbers::pi / 180.0;
    // (nx, ny) is the line's normal scaled to 3; for a horizontal line theta is 0 and the offset
    // is (0, -3).
    const double nx = 3.0 * std::sin(theta);
    const double ny = -3.0 * std::cos(theta);
    auto at = [](QPoint p, double dx, double dy) {
        return QPoint(ClampToInt(p.x() + dx), ClampToInt(p.y() + dy));
    };
    // Start plus, start minus, end minus, end plus walks the corners in turn, so the polygon does
    // not cross itself; ClampToInt keeps corners of lines near the int limits in range.
    return {at(start, nx, ny), at(start, -nx, -ny), at(end, -nx, -ny), at(end, nx, ny)};
}

// Sorts by Order ascending in place: after the inner loop pairs[i] holds the smallest Order from i
// on. Pairs with equal Order are swapped too, so their relative order is not kept.
void SortTabOrdAr(TTabOrdAr& pairs) {
    for (std::size_t i = 0; i < pairs.size(); ++i)
        for (std::size_t j = i + 1; j < pairs.size(); ++j)
            if (pairs[i].Order >= pairs[j].Order)
                std::swap(pairs[i], pairs[j]);
}

// Asks for a JPEG file and gives its bytes in Base64; a cancelled dialog gives nullopt. The
// contents are not checked as a picture.
std::optional<QByteArray> ChoosePictureData(QWidget* parent) {
    const QString fileName = kx::Dialogs().OpenFileName(
        parent, QString(), QStringLiteral("jpg 文件|*.jpg|jpeg 文件|*.jpeg"), QStringLiteral("*.jpg"), 0);
    if (fileName.isEmpty())
        return std::nullopt;
    QFile file(fileName);
    QByteArray bytes;
    // errno is cleared so a value left by earlier calls does not colour the reason reported.
    errno = 0;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    if (!file.isOpen() || file.error() != QFileDevice::NoError)
        throw std::runtime_error("打开文件失败：\r\n" + kx::FileErrorReason(file, errno).toStdString());
    return kx::ToQByteArray(kx::Base64Encode(kx::View(bytes)));
}

// ---------------------------------------------------------------------------------------------
// Drawing helpers

#include "kx/Cp936.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPaintEngine>
#include <QPainter>
#include <QRawFont>

#include <algorithm>
#include <array>
#include <unordered_map>

namespace {

bool IsLineBreak(const QByteArray& ch) {
    return ch == "\r" || ch == "\n";
}

// A code page 936 character is one or two bytes; in vertical text two-byte ones stand upright and
// single-byte ones are turned.
bool IsDoubleByte(const QByteArray& ch) {
    return ch.size() == 2;
}

std::int64_t Div(std::int64_t a, std::int64_t b) {
    return a / b; // truncates towards zero
}

// Cuts one line into pieces no wider (or taller) than `limit`; each piece keeps at least
// one character. `extent` gives a character's extent along the line.
template <class Extent>
std::vector<std::vector<QByteArray>> Wrap(const std::vector<QByteArray>& line, std::int64_t limit,
                                          int spacing, Extent extent) {
    // Each character's step counts its extent plus the spacing after it, so the last character's
    // spacing counts towards the limit. With limit 20, extents of 8 and spacing 2, two characters
    // fill 20 and the third starts a new piece; a character wider than the limit gets a piece of
    // its own.
    std::vector<std::vector<QByteArray>> out;
    std::vector<QByteArray> current;
    std::int64_t running = 0;
    for (const QByteArray& ch : line) {
        const std::int64_t step = std::int64_t(extent(ch)) + spacing;
        if (!current.empty() && running + step > limit) {
            out.push_back(std::move(current));
            current.clear();
            running = 0;
        }
        current.push_back(ch);
        running += step;
    }
    if (!current.empty())
        out.push_back(std::move(current));
    return out;
}

// Start of a run of `extent` in [lo, hi) by alignment: 0 at lo, 1 at the end, 2 centred.
std::int64_t Place(std::int64_t lo, std::int64_t hi, std::int64_t extent, int align) {
    switch (align) {
    case 1:
        return hi - extent;
    case 2:
        // Centring lo 0, hi 100, extent 30 gives 35; a wider extent starts before lo by half the
        // excess, so 130 gives -15.
        return lo + Div(hi - lo - extent, 2);
    default:
        return lo;
    }
}

// The same for vertical alignment codes (0 top, 1 centre, 2 bottom).
std::int64_t PlaceV(std::int64_t lo, std::int64_t hi, std::int64_t extent, int align) {
    // Unlike Place, code 1 centres and code 2 puts the run at the end.
    switch (align) {
    case 1:
        return lo + Div(hi - lo - extent, 2);
    case 2:
        return hi - extent;
    default:
        return lo;
    }
}

// In a column an upright two-byte character spans its width across and its height along; a turned
// single-byte one spans the reverse, as AlongExtent gives.
int CrossExtent(const IKxTextMetrics& m, const QByteArray& ch) {
    return IsDoubleByte(ch) ? m.CharWidth(ch) : m.CharHeight();
}

int AlongExtent(const IKxTextMetrics& m, const QByteArray& ch) {
    return IsDoubleByte(ch) ? m.CharHeight() : m.CharWidth(ch);
}

QRectF ToRectF(const kx::LRect& r) {
    return QRectF(r.left, r.top, static_cast<double>(r.width()), static_cast<double>(r.height()));
}

// The text as one run of characters with CR and LF removed, for single-column layouts.
std::vector<QByteArray> CharsWithoutBreaks(QByteArrayView text) {
    std::vector<QByteArray> out;
    for (const std::string_view ch : kx::Cp936SplitChars(kx::View(text))) {
        QByteArray c = kx::ToQByteArray(ch);
        if (!IsLineBreak(c))
            out.push_back(std::move(c));
    }
    return out;
}

} // namespace

// One character of code page 936 as text; ASCII needs no converter.
static QString CharText(QByteArrayView ch) {
    if (ch.size() == 1 && static_cast<unsigned char>(ch[0]) < 0x80)
        return QString(QLatin1Char(ch[0]));
    return kx::FromCp936(ch);
}

// Widths for one font: ASCII in a table, other characters in a map keyed by their bytes.
struct TKxFontMetrics::WidthCache {
    QFont font;
    std::array<int, 128> ascii; // -1: not measured yet
    std::unordered_map<std::uint32_t, int> others;
};

TKxFontMetrics::TKxFontMetrics(const QFont& font)
    : metrics_(font) {
    // One cache per font and thread; the few fonts of the templates in use are kept.
    thread_local std::vector<std::shared_ptr<WidthCache>> caches;
    // Each thread keeps its own list, searched by font equality; metrics built for equal fonts
    // share one cache through the shared pointer.
    for (const std::shared_ptr<WidthCache>& c : caches)
        if (c->font == font) {
            widths_ = c;
            return;
        }
    // At 64 fonts the list is emptied rather than trimmed; caches still held by live metrics stay
    // valid, as those own a share.
    if (caches.size() >= 64)
        caches.clear(); // metrics still alive keep theirs
    widths_ = std::make_shared<WidthCache>();
    widths_->font = font;
    widths_->ascii.fill(-1);
    caches.push_back(widths_);
}

int TKxFontMetrics::CharWidth(QByteArrayView ch) const {
    if (ch.size() == 1 && static_cast<unsigned char>(ch[0]) < 0x80) {
        int& w = widths_->ascii[static_cast<unsigned char>(ch[0])];
        if (w < 0)
            w = metrics_.CharWidth(QString(QLatin1Char(ch[0])));
        return w;
    }
    if (ch.size() > 2) // not one character: measured as it is
        return metrics_.CharWidth(kx::FromCp936(ch));
    // The seed keeps lengths apart in 32 bits: one byte b gives 0x1000000|b, two bytes b1 b2 push
    // the seed out and give b1<<8|b2, below 0x10000, and an empty view stays 0x10000.
    std::uint32_t key = 0x10000;
    for (char c : ch)
        key = (key << 8) | static_cast<unsigned char>(c);
    // The entry is added as 0 and measured only when new, so each character is measured once per
    // cache.
    const auto [it, added] = widths_->others.try_emplace(key, 0);
    if (added)
        it->second = metrics_.CharWidth(kx::FromCp936(ch));
    return it->second;
}

// Each CR or LF ends a line and empty lines are dropped, so "\r\n" is one break and blank lines
// leave no gap.
std::vector<std::vector<QByteArray>> SplitTextLines(QByteArrayView text) {
    std::vector<std::vector<QByteArray>> lines;
    std::vector<QByteArray> current;
    for (const std::string_view ch : kx::Cp936SplitChars(kx::View(text))) {
        QByteArray c = kx::ToQByteArray(ch);
        if (IsLineBreak(c)) {
            if (!current.empty())
                lines.push_back(std::move(current));
            current.clear();
        } else {
            current.push_back(std::move(c));
        }
    }
    if (!current.empty())
        lines.push_back(std::move(current));
    return lines;
}

// Each line is wrapped to the box width, the block is placed vertically and each piece
// horizontally by its own width; each glyph gets the top-left corner of its cell. Text with no
// characters gives no glyphs.
std::vector<TKxGlyph> LayoutTextBlock(const IKxTextMetrics& m, const kx::LRect& rect, int horzAlign,
                                      QByteArrayView text, int lineSpace, int charSpace, int vertAlign) {
    std::vector<std::vector<QByteArray>> lines;
    for (const auto& line : SplitTextLines(text))
        for (auto& piece :
             Wrap(line, rect.width(), charSpace, [&](const QByteArray& ch) { return m.CharWidth(ch); }))
            lines.push_back(std::move(piece));
    if (lines.empty())
        return {};
    const std::int64_t lineHeight = m.CharHeight();
    const std::int64_t count = static_cast<std::int64_t>(lines.size());
    // Line spacing goes between lines only: 2 lines of height 12 with spacing 3 make a block of
    // 27, which PlaceV centres in top 0, bottom 100 at 36.
    const std::int64_t blockHeight = count * lineHeight + (count - 1) * lineSpace;
    std::int64_t y = PlaceV(rect.top, rect.bottom, blockHeight, vertAlign);
    std::vector<TKxGlyph> glyphs;
    for (const auto& line : lines) {
        std::int64_t width = 0;
        for (const QByteArray& ch : line)
            width += m.CharWidth(ch);
        // Here the character spacing counts only between characters, unlike the wrap step.
        width += (static_cast<std::int64_t>(line.size()) - 1) * charSpace;
        std::int64_t x = Place(rect.left, rect.right, width, horzAlign);
        for (const QByteArray& ch : line) {
            glyphs.push_back({ch, x, y, false});
            x += std::int64_t(m.CharWidth(ch)) + charSpace;
        }
        y += lineHeight + lineSpace;
    }
    return glyphs;
}

namespace {

// Printing: a glyph run of the upright characters that the font's first face holds, placed where
// drawText places each character alone, so the page is the same. Drawn one text at a time, each
// character is shaped again and becomes a text object of its own in the PDF: most of a bill's
// print time. Gives back the glyphs left for drawText: turned ones, ones another face must draw,
// and every one of an italic font (its slant is set per text object, and the PDF's relative
// positions would round the slanted ones differently by a fraction of a device pixel).
std::vector<const TKxGlyph*> DrawAsGlyphRun(QPainter& p, const std::vector<TKxGlyph>& glyphs, double ascent) {
    std::vector<const TKxGlyph*> rest;
    const QFont& font = p.font();
    const QRawFont raw = QRawFont::fromFont(font);
    // Without a valid raw font, or with an italic or decorated font, every glyph goes to drawText.
    if (!raw.isValid() || font.italic() || font.underline() || font.strikeOut() || font.overline()) {
        for (const TKxGlyph& g : glyphs)
            rest.push_back(&g);
        return rest;
    }
    QList<quint32> indexes;
    QList<QPointF> positions;
    indexes.reserve(static_cast<qsizetype>(glyphs.size()));
    positions.reserve(static_cast<qsizetype>(glyphs.size()));
    for (const TKxGlyph& g : glyphs) {
        // Turned glyphs, characters that do not map to exactly one glyph, and those the face lacks
        // (index 0) are left to drawText.
        const QList<quint32> one = g.turned ? QList<quint32>() : raw.glyphIndexesForString(CharText(g.ch));
        if (one.size() != 1 || one.front() == 0) {
            rest.push_back(&g);
            continue;
        }
        indexes.push_back(one.front());
        // Positions are baselines, the glyph's top plus the ascent, as drawText receives below.
        positions.push_back(QPointF(static_cast<double>(g.x), static_cast<double>(g.y) + ascent));
    }
    if (!indexes.isEmpty()) {
        QGlyphRun run;
        run.setRawFont(raw);
        run.setGlyphIndexes(indexes);
        run.setPositions(positions);
        p.drawGlyphRun(QPointF(0, 0), run);
    }
    return rest;
}

} // namespace

// Glyph tops become baselines by adding the painter's font ascent. Only a PDF paint engine takes
// the glyph-run path; any other device draws each glyph with drawText.
void DrawGlyphs(QPainter& p, const std::vector<TKxGlyph>& glyphs) {
    const double ascent = QFontMetricsF(p.font()).ascent();
    std::vector<const TKxGlyph*> each;
    if (p.paintEngine() && p.paintEngine()->type() == QPaintEngine::Pdf) {
        each = DrawAsGlyphRun(p, glyphs, ascent);
    } else {
        for (const TKxGlyph& g : glyphs)
            each.push_back(&g);
    }
    for (const TKxGlyph* gp : each) {
        const TKxGlyph& g = *gp;
        const QString ch = CharText(g.ch);
        const double x = static_cast<double>(g.x), y = static_cast<double>(g.y);
        if (!g.turned) {
            p.drawText(QPointF(x, y + ascent), ch);
            continue;
        }
        // Escapement 270 degrees: the glyph's top points right, its baseline runs down.
        p.save();
        // After the translation and a 90-degree turn, the point (0, ascent) lands at (x - ascent,
        // y): the turned glyph lies to the left of x, so x is its right edge.
        p.translate(x, y);
        p.rotate(90);
        p.drawText(QPointF(0, ascent), ch);
        p.restore();
    }
}

void DrawTextBlock(QPainter& p, const kx::LRect& rect, int horzAlign, const QByteArray& text, int lineSpace,
                   int charSpace, int vertAlign) {
    // Text is clipped to the box and measured with the painter's current font, which the caller
    // sets.
    const kx::ClipScope clip(p, ToRectF(rect));
    const TKxFontMetrics m(p.font());
    DrawGlyphs(p, LayoutTextBlock(m, rect, horzAlign, text, lineSpace, charSpace, vertAlign));
}

// Candidate heights: the height at each fraction k/256 of the size for k from 1 to 255, skipping
// zeros and repeats of the previous one. AutoFitHeight takes the last entry as the own size.
std::vector<int> AutoFitHeights(const std::function<int(double factor)>& heightAt) {
    std::vector<int> heights;
    for (int k = 1; k < 256; ++k)
        if (const int h = heightAt(k / 256.0); h != 0 && (heights.empty() || heights.back() != h))
            heights.push_back(h);
    return heights;
}

int AutoFitHeight(const std::vector<int>& heights, std::int64_t boxWidth, std::int64_t boxHeight,
                  const std::function<TKxTextExtent(int height)>& measure) {
    if (heights.empty())
        return 0;
    const auto fits = [&](const TKxTextExtent& e) { return e.width <= boxWidth && e.height <= boxHeight; };
    // The own size is tried first; when it fits no other height is measured.
    const int own = heights.back();
    const TKxTextExtent ownExtent = measure(own);
    if (fits(ownExtent))
        return own;
    // Scaled into the box, the own size's extent gives the height to start from (to the nearest
    // height: the characters' widths are rounded).
    const auto share = [](std::int64_t box, std::int64_t extent) {
        return extent <= box ? 1.0 : box > 0 ? double(box) / double(extent) : 0.0;
    };
    const double start = std::fabs(double(own)) *
                             std::min(share(boxWidth, ownExtent.width), share(boxHeight, ownExtent.height)) +
                         0.5;
    // Only heights before the own one are searched, as it is known not to fit.
    const std::size_t below = heights.size() - 1; // the own size does not fit
    std::size_t i = 0;
    // i climbs to the last height whose magnitude does not exceed the start, staying at the first
    // entry when none does.
    while (i + 1 < below && std::fabs(double(heights[i + 1])) <= start)
        ++i;
    // Only a list holding the own size alone reaches here with i equal to below, giving 0.
    if (i == below)
        return 0;
    // From a fitting start it climbs while the next height also fits; from one that does not, it
    // steps down to the first that fits. 0 means no height fits.
    if (fits(measure(heights[i]))) {
        while (i + 1 < below && fits(measure(heights[i + 1])))
            ++i;
        return heights[i];
    }
    while (i > 0)
        if (fits(measure(heights[--i])))
            return heights[i];
    return 0;
}

namespace {

// The fit search's heights for one size, kept per thread: a batch asks for the same few sizes on
// every page. A size that is not a number is not kept.
template <class Size>
const std::vector<int>& KeptHeights(std::unordered_map<Size, std::vector<int>>& kept, Size size,
                                    const std::function<int(double factor)>& heightAt) {
    if (const auto it = kept.find(size); it != kept.end())
        return it->second;
    if (kept.size() >= 64)
        kept.clear();
    // A NaN size never equals itself, so it would add a map entry on every call; its heights go to
    // a scratch vector that the next NaN call overwrites.
    if constexpr (std::is_floating_point_v<Size>) {
        thread_local std::vector<int> unkept;
        if (std::isnan(size))
            return unkept = AutoFitHeights(heightAt);
    }
    return kept.emplace(size, AutoFitHeights(heightAt)).first->second;
}

} // namespace

int AutoFitTextHeight(const kx::LRect& rect, double fontSize, bool italic, bool bold,
                      const QByteArray& fontName, const QString& line) {
    const int weight = bold ? 700 : 100;
    thread_local std::unordered_map<double, std::vector<int>> kept;
    // The candidates depend only on fontSize, which is why it alone keys the map; the measure uses
    // the whole line's width and the font's height at weight 700 or 100.
    const std::vector<int>& heights =
        KeptHeights(kept, fontSize, [&](double f) { return kx::FontHeightOrZero(f * fontSize); });
    const int height = AutoFitHeight(heights, rect.width(), rect.height(), [&](int h) {
        const auto made = kx::CachedFont({fontName, h, weight, italic});
        return TKxTextExtent{made->metrics.TextWidth(line), made->metrics.Height()};
    });
    // -1 tells callers that no height fits.
    return height == 0 ? -1 : height;
}

namespace {

// Whether the ink of the line that drawText lays out in `rect` stays inside it, so that clipping to
// it would cut nothing. Estimated from the characters' exact advances and outlines (no kerning);
// an eighth of the font's size more where the estimate rests on the summed advances (a ligature)
// or the line's height, and two device pixels for a renderer that snaps glyphs to its grid. Bold
// and italic (which may be synthetic) and a turning transform say no.
bool InkWellInside(const QPainter& p, const QRectF& rect, const kx::MadeFont& made, const QString& line,
                   int flags) {
    // A transform with rotation or shear, or a bold or italic font, answers no at once.
    const QTransform& device = p.deviceTransform();
    if (device.type() > QTransform::TxScale || made.font.bold() || made.font.italic())
        return false;
    const kx::UnitMetrics& m = made.metrics;
    const kx::UnitMetrics::LineInk ink = m.Ink(line);
    const double lineHeight = m.Ascent() + m.Descent();
    // Where drawText places the line follows from the alignment flags, the ink advance and the
    // line height; left and top are the defaults.
    const bool left = !(flags & (Qt::AlignRight | Qt::AlignHCenter));
    const bool top = !(flags & (Qt::AlignBottom | Qt::AlignVCenter));
    const double x = flags & Qt::AlignRight     ? rect.right() - ink.advance
                     : flags & Qt::AlignHCenter ? rect.left() + (rect.width() - ink.advance) / 2
                                                : rect.left();
    const double y = flags & Qt::AlignBottom    ? rect.bottom() - lineHeight
                     : flags & Qt::AlignVCenter ? rect.top() + (rect.height() - lineHeight) / 2
                                                : rect.top();
    // The right side always gets the slack; the left only when the line is not left-aligned, and
    // top and bottom only when it is not top-aligned.
    const double slack = made.font.pixelSize() / 8.0;
    const QRectF needed = ink.ink.translated(x, y + m.Ascent())
                              .adjusted(left ? 0 : -slack, top ? 0 : -slack, slack, top ? 0 : slack);
    // Both are compared in device pixels, the box shrunk by 2 pixels on each side.
    return device.mapRect(rect).adjusted(2, 2, -2, -2).contains(device.mapRect(needed));
}

} // namespace

void DrawAutoFitText(QPainter& p, const kx::LRect& rect, int horzAlign, double fontSize, bool italic,
                     bool bold, const QByteArray& fontName, const QByteArray& text, int vertAlign) {
    // An empty or inverted box draws nothing.
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    QString line = kx::FromCp936(text);
    // Line breaks become spaces, so the text is always drawn as one line.
    line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    const int height = AutoFitTextHeight(rect, fontSize, italic, bold, fontName, line);
    const auto made = kx::CachedFont({fontName, height, bold ? 700 : 100, italic});
    bool elided = false;
    // The fitted font can still leave the line too wide; it is then cut with an ellipsis at the
    // box width.
    if (made->metrics.TextWidth(line) > rect.width()) {
        line = QFontMetricsF(made->font).elidedText(line, Qt::ElideRight, static_cast<double>(rect.width()));
        elided = true;
    }
    // Horizontal codes 1 right and 2 centre, vertical codes 1 centre and 2 bottom, as in Place and
    // PlaceV.
    const int h = horzAlign == 1 ? Qt::AlignRight : horzAlign == 2 ? Qt::AlignHCenter : Qt::AlignLeft;
    const int v = vertAlign == 1 ? Qt::AlignVCenter : vertAlign == 2 ? Qt::AlignBottom : Qt::AlignTop;
    const QRectF box = ToRectF(rect);
    // Printing, a clip is a clip path and the graphics state written again, a good part of a
    // page's bytes: left out where it would cut nothing, as for most fitted texts.
    const bool pdf = p.paintEngine() && p.paintEngine()->type() == QPaintEngine::Pdf;
    std::optional<kx::ClipScope> clip;
    // Other devices are always clipped; a PDF only when the text was elided or its ink may leave
    // the box.
    if (!pdf || elided || !InkWellInside(p, box, *made, line, h | v))
        clip.emplace(p, box);
    const QFont before = p.font();
    p.setFont(made->font);
    p.drawText(box, Qt::TextSingleLine | h | v, line);
    // The painter's font is put back so the fitted font does not reach the caller's later drawing.
    p.setFont(before);
}

// A column is as wide as its widest character across it.
int VerticalLineWidth(const IKxTextMetrics& m, const std::vector<QByteArray>& column) {
    int width = 0;
    for (const QByteArray& ch : column)
        width = std::max(width, CrossExtent(m, ch));
    return width;
}

int VerticalLineHeight(const IKxTextMetrics& m, const std::vector<QByteArray>& column, int charSpace) {
    std::int64_t height = 0;
    for (const QByteArray& ch : column)
        height += std::int64_t(AlongExtent(m, ch)) + charSpace;
    // Spacing goes between characters only; the sum, kept in 64 bits, is clamped to the int range.
    if (!column.empty())
        height -= charSpace;
    return static_cast<int>(std::clamp<std::int64_t>(height, 0, std::numeric_limits<int>::max()));
}

// The text's size as one column without spacing, the measure of the vertical fit search.
QSize MeasureVerticalText(const IKxTextMetrics& m, QByteArrayView text) {
    const std::vector<QByteArray> column = CharsWithoutBreaks(text);
    return QSize(VerticalLineWidth(m, column), VerticalLineHeight(m, column, 0));
}

// Each line is wrapped into columns at the box height; the columns run right to left, each placed
// vertically on its own. Upright characters stand at right - width, turned ones at x = right,
// their right edge once drawn.
std::vector<TKxGlyph> LayoutVerticalText(const IKxTextMetrics& m, const kx::LRect& rect, int horzAlign,
                                         QByteArrayView text, int columnSpace, int charSpace, int vertAlign) {
    std::vector<std::vector<QByteArray>> columns;
    for (const auto& line : SplitTextLines(text))
        for (auto& piece :
             Wrap(line, rect.height(), charSpace, [&](const QByteArray& ch) { return AlongExtent(m, ch); }))
            columns.push_back(std::move(piece));
    if (columns.empty())
        return {};
    std::int64_t blockWidth = 0;
    for (const auto& column : columns)
        blockWidth += VerticalLineWidth(m, column);
    blockWidth += (static_cast<std::int64_t>(columns.size()) - 1) * columnSpace;
    // The block's right edge: alignment 1 the box's right, 2 centred, otherwise left plus the
    // block width. Two columns 12 and 10 wide with spacing 4 in a box from 0 make a block of 26;
    // upright characters land at x 14, then 0.
    std::int64_t right = horzAlign == 1   ? std::int64_t(rect.right)
                         : horzAlign == 2 ? rect.left + Div(rect.width() - blockWidth, 2) + blockWidth
                                          : rect.left + blockWidth;
    std::vector<TKxGlyph> glyphs;
    for (const auto& column : columns) {
        const std::int64_t width = VerticalLineWidth(m, column);
        std::int64_t y = PlaceV(rect.top, rect.bottom, VerticalLineHeight(m, column, charSpace), vertAlign);
        for (const QByteArray& ch : column) {
            if (IsDoubleByte(ch))
                glyphs.push_back({ch, right - width, y, false});
            else
                glyphs.push_back({ch, right, y, true});
            y += std::int64_t(AlongExtent(m, ch)) + charSpace;
        }
        right -= width + columnSpace;
    }
    return glyphs;
}

void DrawVerticalText(QPainter& p, const kx::LRect& rect, int horzAlign, const QByteArray& text,
                      const kx::LogicalFont& font, int columnSpace, int charSpace, int vertAlign) {
    const kx::ClipScope clip(p, ToRectF(rect));
    const QFont f = kx::MakeFont(font);
    p.setFont(f);
    const TKxFontMetrics m(f);
    DrawGlyphs(p, LayoutVerticalText(m, rect, horzAlign, text, columnSpace, charSpace, vertAlign));
}

std::vector<TKxGlyph> LayoutVerticalColumn(const IKxTextMetrics& m, const kx::LRect& rect, int horzAlign,
                                           QByteArrayView text, int vertAlign) {
    // One column of the whole text with no wrapping or spacing, placed as a run of its width;
    // turned characters get the column's right edge.
    const std::vector<QByteArray> column = CharsWithoutBreaks(text);
    const std::int64_t width = VerticalLineWidth(m, column);
    const std::int64_t left = Place(rect.left, rect.right, width, horzAlign);
    std::int64_t y = PlaceV(rect.top, rect.bottom, VerticalLineHeight(m, column, 0), vertAlign);
    std::vector<TKxGlyph> glyphs;
    for (const QByteArray& ch : column) {
        if (IsDoubleByte(ch))
            glyphs.push_back({ch, left, y, false});
        else
            glyphs.push_back({ch, left + width, y, true});
        y += AlongExtent(m, ch);
    }
    return glyphs;
}

int AutoFitVerticalHeight(const kx::LRect& rect, const QByteArray& text, const kx::LogicalFont& font) {
    const auto heightAt = [&](double f) {
        // Heights are the font height scaled and rounded; a non-finite one, or one beyond ±32767,
        // is 0 and so skipped.
        const double h = std::nearbyint(font.height * f);
        return std::isfinite(h) && std::fabs(h) <= 32767 ? static_cast<int>(h) : 0;
    };
    // Keyed by font.height alone, as the candidates depend on nothing else; the measure builds the
    // whole font at each height.
    thread_local std::unordered_map<int, std::vector<int>> kept;
    const int height =
        AutoFitHeight(KeptHeights(kept, font.height, heightAt), rect.width(), rect.height(), [&](int h) {
            kx::LogicalFont lf = font;
            lf.height = h;
            const QSize size = MeasureVerticalText(TKxFontMetrics(kx::CachedFont(lf)->font), text);
            return TKxTextExtent{size.width(), size.height()};
        });
    return height == 0 ? -1 : height;
}

void DrawAutoFitVerticalText(QPainter& p, const kx::LRect& rect, int horzAlign, const QByteArray& text,
                             const kx::LogicalFont& font, int vertAlign) {
    kx::LogicalFont lf = font;
    // Only the height changes; the face and other attributes of the font are kept.
    lf.height = AutoFitVerticalHeight(rect, text, font);
    const kx::ClipScope clip(p, ToRectF(rect));
    const auto made = kx::CachedFont(lf);
    p.setFont(made->font);
    DrawGlyphs(p, LayoutVerticalColumn(TKxFontMetrics(made->font), rect, horzAlign, text, vertAlign));
}

// Fills the box with a hatch in the pen's colour; height comes before width. Zero or negative
// sizes draw nothing.
void HatchRect(QPainter& p, int x, int y, int height, int width) {
    if (width <= 0 || height <= 0)
        return;
    p.save();
    // Opaque mode makes Qt fill the gaps of a patterned brush with the background brush; save and
    // restore put the mode back.
    p.setBackgroundMode(Qt::OpaqueMode);
    p.fillRect(QRectF(x, y, width, height), kx::HatchBrush(p.pen().color()));
    p.restore();
}
