#pragma once
// Free helpers shared by the item classes: the place and numeral tables, length-prefixed
// strings in records, the amount in Chinese capital words, date numerals and the hit band
// of a line. Drawing helpers live with the painting code.
//
// All texts here are code page 936 bytes. The tables are byte literals; each entry's text
// is in the comment next to it.
#include "kx/ByteStream.h"

#include <QByteArray>
#include <QPoint>

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

// Place captions of the digit columns of an amount, index = place code 0..11.
inline constexpr std::array<std::string_view, 12> CurrencyCaptions = {
    "\xB7\xD6", // 分
    "\xBD\xC7", // 角
    "\xD4\xAA", // 元
    "\xCA\xAE", // 十
    "\xB0\xD9", // 百
    "\xC7\xA7", // 千
    "\xCD\xF2", // 万
    "\xCA\xAE", // 十
    "\xB0\xD9", // 百
    "\xC7\xA7", // 千
    "\xD2\xDA", // 亿
    "\xCA\xAE", // 十
};

// Place captions of the cells of a capital amount, index = place code 0..11.
inline constexpr std::array<std::string_view, 12> UpperCurrencyCaptions = {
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
};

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
