#include "untKxWndHelper.h"

#include "kx/NumberText.h"
#include "kx/QtBytes.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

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
    if (!(r >= std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (r > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    return static_cast<int>(r);
}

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

void WriteStreamStr(kx::ByteWriter& out, const QByteArray& text) {
    out.i32(static_cast<std::int32_t>(text.size()));
    if (!text.isEmpty())
        out.bytes(kx::View(text));
}

QByteArray ReadStreamStr(kx::ByteReader& in) {
    const std::int32_t count = in.i32();
    if (count <= 0)
        return {};
    if (static_cast<std::size_t>(count) > in.remaining())
        throw kx::FormatError("string longer than the bytes left");
    return kx::ToQByteArray(in.bytes(static_cast<std::size_t>(count)));
}

void WriteBufferStr(kx::ByteWriter& out, const QByteArray& text) {
    WriteStreamStr(out, text);
}

QByteArray ReadBufferStr(kx::ByteReader& in) {
    return ReadStreamStr(in);
}

QByteArray AmountInCapitals(const QByteArray& amount) {
    const std::optional<std::string> fixed = kx::FormatFixed(kx::View(amount), 2);
    if (!fixed)
        return {};
    // A negative amount has no words (only a non-zero one keeps its sign after rounding).
    if (!fixed->empty() && (*fixed)[0] == '-')
        return {};
    std::string digits;
    for (char c : *fixed)
        if (IsDigit(c))
            digits += c;
    const std::size_t firstNonZero = digits.find_first_not_of('0');
    if (firstNonZero == std::string::npos)
        return {};
    digits.erase(0, firstNonZero);
    // Places run to 仟亿 (14 digits); words for a larger amount would name a wrong amount.
    if (digits.size() > 14)
        return {};

    static constexpr std::array<std::string_view, 14> places = {
        "\xB7\xD6", // 分
        "\xBD\xC7", // 角
        "\xD4\xAA", // 元
        "\xCA\xB0", // 拾
        "\xB0\xDB", // 佰
        "\xC7\xAA", // 仟
        "\xCD\xF2", // 万
        "\xCA\xB0", // 拾
        "\xB0\xDB", // 佰
        "\xC7\xAA", // 仟
        "\xD2\xDA", // 亿
        "\xCA\xB0", // 拾
        "\xB0\xDB", // 佰
        "\xC7\xAA", // 仟
    };
    static constexpr std::string_view zero = "\xC1\xE3";  // 零
    static constexpr std::string_view whole = "\xD5\xFB"; // 整

    const std::size_t n = digits.size();
    auto digitAt = [&](std::size_t place) { return digits[n - 1 - place] - '0'; };
    const bool aboveTenMillions = n > 10;

    std::string out;
    auto prepend = [&](std::string_view s) { out.insert(0, s); };
    for (std::size_t place = 0; place < n; ++place) {
        const int d = digitAt(place);
        const std::string_view word = places[place];
        const std::string_view capital = UpperNumerals[static_cast<std::size_t>(d)];
        const bool rightIsZero = place > 0 && digitAt(place - 1) == 0;
        if (d != 0) {
            prepend(word);
            prepend(capital);
            continue;
        }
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

QByteArray DateNumerals(const QByteArray& digits, bool allDigits, bool month, bool day) {
    return DateWords(LowerNumerals, "\xCA\xAE" /* 十 */, digits, allDigits, month, day);
}

QByteArray DateCapitals(const QByteArray& digits, bool allDigits, bool month, bool day) {
    return DateWords(UpperNumerals, "\xCA\xB0" /* 拾 */, digits, allDigits, month, day);
}

double LineAngle(QPoint start, QPoint end) {
    if (start.x() == end.x())
        return 90.0;
    if (start.y() == end.y())
        return 0.0;
    const double dy = static_cast<double>(std::int64_t(end.y()) - start.y());
    const double dx = static_cast<double>(std::int64_t(end.x()) - start.x());
    return std::atan(dy / dx) * 180.0 / std::numbers::pi;
}

std::array<QPoint, 4> LineHitPolygon(QPoint start, QPoint end) {
    const double theta = LineAngle(start, end) * std::numbers::pi / 180.0;
    const double nx = 3.0 * std::sin(theta);
    const double ny = -3.0 * std::cos(theta);
    auto at = [](QPoint p, double dx, double dy) {
        return QPoint(ClampToInt(p.x() + dx), ClampToInt(p.y() + dy));
    };
    return {at(start, nx, ny), at(start, -nx, -ny), at(end, -nx, -ny), at(end, nx, ny)};
}

void SortTabOrdAr(TTabOrdAr& pairs) {
    for (std::size_t i = 0; i < pairs.size(); ++i)
        for (std::size_t j = i + 1; j < pairs.size(); ++j)
            if (pairs[i].Order >= pairs[j].Order)
                std::swap(pairs[i], pairs[j]);
}
