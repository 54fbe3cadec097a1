/*
 * Encodes text as a bar pattern for many one-dimensional barcode types and paints it, optionally
 * with its readable text. In a pattern, '0'-'3' are spaces, '5'-'8' full bars and 'A'-'D' short
 * bars, and the offset within each range picks one of the four widths in w_. The setters only
 * store a value and mark the encoding stale. Width and DrawBarcode both call MakeData, which
 * recomputes the widths, checks the text and encodes it, leaving the encoded text in text_ for
 * DrawText. Errors are thrown as TkxBarcodError.
 */
#include "kxBarcod.h"

#include "kx/Cp936.h"
#include "kx/QtBytes.h"
#include "kx/Rounding.h"

#include <QBrush>
#include <QFont>
#include <QFontMetricsF>
#include <QPaintEngine>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

using namespace kxbarcod;

namespace {

constexpr const char* kClassName = "TkxBarcod";

[[noreturn]] void Fail(const std::string& message) {
    throw TkxBarcodError(message);
}

[[noreturn]] void FailInternal() {
    Fail(std::string(kClassName) + ": internal Error");
}

[[noreturn]] void FailNumeric() {
    Fail("Barcode must be numeric");
}

// "TkxBarcod:<what> bad Data <text>"; the message is UTF-8, the bytes stay in the error.
[[noreturn]] void FailBadData(const char* what, const QByteArray& source) {
    // The message shows the source converted from code page 936 to UTF-8; the raw bytes travel in
    // the exception.
    throw TkxBarcodError(std::string(kClassName) + ":" + what + " bad Data <" +
                             kx::Cp936ToUtf8(kx::View(source)) + ">",
                         source);
}

[[noreturn]] void FailLength(TkxBarcodType typ) {
    Fail(std::string("Invalid Text len (") + TBCdata[typ].Name + ")");
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// An empty text counts as all digits, so numeric types can reach their encoders with no digits and
// get padded with zeros.
bool IsDigits(const QByteArray& text) {
    return std::all_of(text.begin(), text.end(), IsDigit);
}

int DigitAt(const QByteArray& text, qsizetype i) {
    return text[i] - '0';
}

// Blanks and control bytes go from both ends; a byte above 127 is no blank.
QByteArray TrimBlanks(const QByteArray& text) {
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

QByteArray FillTo(const QByteArray& text, qsizetype n) {
    // Pads on the left with '0' and never cuts a text that is already n or longer: "123" to 5
    // gives "00123".
    return text.size() >= n ? text : QByteArray(n - text.size(), '0') + text;
}

// Weights 3, 1, 3, ... from the rightmost digit.
char Modulo10(const QByteArray& digits) {
    int sum = 0;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        const qsizetype fromRight = digits.size() - 1 - i;
        sum += DigitAt(digits, i) * (fromRight % 2 == 0 ? 3 : 1);
    }
    // Example: "12345" sums 5*3 + 4 + 3*3 + 2 + 1*3 = 33, giving (10 - 3) % 10 = 7. The outer % 10
    // turns a sum ending in 0 into '0' rather than ':'.
    return static_cast<char>('0' + (10 - sum % 10) % 10);
}

// A string of module widths becomes pattern characters: even positions are bars.
QByteArray WidthsToPattern(const QByteArray& widths) {
    QByteArray pattern;
    pattern.reserve(widths.size());
    for (qsizetype i = 0; i < widths.size(); ++i) {
        const int d = widths[i] - '0';
        if (d < 1 || d > 4)
            FailInternal();
        // A bar of width d becomes '4' + d ('5'-'8') and a space becomes '0' + d - 1 ('0'-'3'):
        // "3211" gives "7150".
        pattern += static_cast<char>(i % 2 == 0 ? '0' + d + 4 : '0' + d - 1);
    }
    return pattern;
}

// Elements given as wide/narrow flags, bar first: "5"/"6" bars, "0"/"1" spaces.
void AppendFlags(QByteArray& pattern, const char* flags) {
    // Example: flags "10" append '6' then '0', a wide bar and a narrow space.
    for (int k = 0; flags[k] != 0; ++k) {
        const bool wide = flags[k] == '1';
        pattern += k % 2 == 0 ? (wide ? '6' : '5') : (wide ? '1' : '0');
    }
}

bool IsEanUpc(TkxBarcodType typ) {
    return typ == bcCodeEAN8 || typ == bcCodeEAN13 || typ == bcCodeUPC_A || typ == bcCodeUPC_E0 ||
           typ == bcCodeUPC_E1;
}

// One digit of the EAN/UPC family in set A, B or C, as module widths.
const char* EanDigit(char set, int digit) {
    switch (set) {
    case 'A':
        return kEanA[digit];
    case 'B':
        return kEanB[digit];
    default:
        return kEanC[digit];
    }
}

// Check digit of UPC-E: that of the UPC-A number it stands for.
char UpcECheck(int numberSystem, const QByteArray& six) {
    const auto d = [&](int i) { return six[i - 1]; };
    // d is one-based. Example: number system 0 with "123450" expands to "01200000345", whose check
    // digit is 5.
    QByteArray upca(1, static_cast<char>('0' + numberSystem));
    switch (six[5]) {
    case '0':
    case '1':
    case '2':
        upca += QByteArray() + d(1) + d(2) + d(6) + "0000" + d(3) + d(4) + d(5);
        break;
    case '3':
        upca += QByteArray() + d(1) + d(2) + d(3) + "00000" + d(4) + d(5);
        break;
    case '4':
        upca += QByteArray() + d(1) + d(2) + d(3) + d(4) + "00000" + d(5);
        break;
    default:
        upca += QByteArray() + d(1) + d(2) + d(3) + d(4) + d(5) + "0000" + d(6);
        break;
    }
    return Modulo10(upca);
}

int SuppCheck(const QByteArray& digits) {
    int sum = 0;
    // The weights alternate 3 and 9 from the left, and the sum's last digit is used as it is,
    // without being subtracted from 10: "52495" sums 141 and gives 1.
    for (qsizetype i = 0; i < digits.size(); ++i)
        sum += DigitAt(digits, i) * (i % 2 == 0 ? 3 : 9);
    return sum % 10;
}

// Code set of a Code 128 or EAN-128 type: 0 A, 1 B, 2 C.
int Code128Set(TkxBarcodType typ) {
    switch (typ) {
    case bcCode128A:
    case bcCodeEAN128A:
        return 0;
    case bcCode128B:
    case bcCodeEAN128B:
        return 1;
    case bcCode128C:
    case bcCodeEAN128C:
        return 2;
    default:
        // Fail never returns, so no value is needed after it.
        Fail(std::string(kClassName) + ": wrong BarcodeType in Code_128");
    }
}

// Each range indexes w_ by its offset, so a narrow space, a narrow bar and a short narrow bar are
// all w_[0] wide; any other character is an internal error.
int ElementWidth(const std::array<int, 4>& w, char c) {
    if (c >= '0' && c <= '3')
        return w[c - '0'];
    if (c >= '5' && c <= '8')
        return w[c - '5'];
    if (c >= 'A' && c <= 'D')
        return w[c - 'A'];
    FailInternal();
}

} // namespace

// Each setter only stores its value and marks the encoding stale; nothing is checked until
// MakeData.
void TkxBarcod::SetText(const QByteArray& text) {
    source_ = text;
    encoded_ = false;
}

void TkxBarcod::SetModul(int modul) {
    modul_ = modul;
    encoded_ = false;
}

void TkxBarcod::SetRatio(double ratio) {
    ratio_ = ratio;
    encoded_ = false;
}

void TkxBarcod::SetTyp(TkxBarcodType typ) {
    typ_ = typ;
    encoded_ = false;
}

void TkxBarcod::SetChecksum(bool checksum) {
    checksum_ = checksum;
    encoded_ = false;
}

void TkxBarcod::SetCheckSumMethod(TkxCheckSumMethod method) {
    checkSumMethod_ = method;
    encoded_ = false;
}

void TkxBarcod::ComputeWidths() {
    if (modul_ < 1)
        FailInternal();
    // Matrix 2 of 5 clamps the ratio to 2.25-3.0, the listed types keep it as set, and all others
    // clamp it to 2.0-3.0. The clamped value is stored back in ratio_.
    switch (typ_) {
    case bcCode_2_5_matrix:
        ratio_ = std::clamp(ratio_, 2.25, 3.0);
        break;
    case bcCode128A:
    case bcCode128B:
    case bcCode128C:
    case bcCode93:
    case bcCode93Extended:
    case bcCodeMSI:
    case bcCodePostNet:
    case bcCodeEAN128A:
    case bcCodeEAN128B:
    case bcCodeEAN128C:
        break;
    default:
        ratio_ = std::clamp(ratio_, 2.0, 3.0);
        break;
    }
    // An empty result from RoundToInt, or a wide width outside 1..INT_MAX / 2, is an internal
    // error; the upper bound keeps 2 * w1 within int.
    const auto w1 = kx::RoundToInt<int>(modul_ * ratio_);
    if (!w1 || *w1 < 1 || *w1 > INT_MAX / 2)
        FailInternal();
    // Example: modul 2 and ratio 2.5 give w1 = 5, so w_ = {2, 5, 7, 10}, where 5 * 3 / 2 truncates
    // to 7.
    w_ = {modul_, *w1, *w1 * 3 / 2, 2 * *w1};
}

int TkxBarcod::PatternWidth(const QByteArray& pattern) const {
    // The sum is kept in 64 bits and checked after each element, so a long pattern at wide modules
    // raises an error instead of overflowing int.
    long long sum = 0;
    for (char c : pattern) {
        sum += ElementWidth(w_, c);
        if (sum > INT_MAX)
            FailInternal();
    }
    return static_cast<int>(sum);
}

QByteArray TkxBarcod::MakeData() {
    // Cleared first, so a throw anywhere below leaves the barcode marked as not encoded.
    encoded_ = false;
    if (typ_ >= kBarcodTypeCount)
        Fail(std::string(kClassName) + ": wrong BarcodeType");
    ComputeWidths();
    QByteArray text = source_;
    // Numeric types lose leading and trailing blanks and must then be all digits. Encode may still
    // pad the text or add check digits before it becomes text_.
    if (TBCdata[typ_].Num) {
        text = TrimBlanks(text);
        if (!IsDigits(text))
            FailNumeric();
    }
    const QByteArray pattern = Encode(text, typ_);
    PatternWidth(pattern); // every character must be of the alphabet
    text_ = text;
    encoded_ = true;
    return pattern;
}

// Re-encodes in full on each call and returns the pattern's total width in device units.
int TkxBarcod::Width() {
    return PatternWidth(MakeData());
}

QByteArray TkxBarcod::Encode(QByteArray& text, TkxBarcodType typ) {
    // The check digit of the EAN, UPC and EAN-128 paths; csmNone adds none.
    const bool mod10 = checksum_ && checkSumMethod_ == csmModulo10;
    QByteArray pattern;
    QByteArray widths;

    switch (typ) {
    case bcCode_2_5_interleaved: {
        // Digits go in pairs; an odd count gets a leading zero, which the text shows.
        if (text.size() % 2 != 0)
            text.prepend('0');
        // The start "5050" alternates narrow bars and spaces. Each digit pair interleaves the
        // first digit's five flags as bars with the second's as spaces, and "605" closes the
        // symbol.
        pattern = "5050";
        for (qsizetype i = 0; i < text.size(); i += 2) {
            const char* bars = k25Digits[DigitAt(text, i)];
            const char* spaces = k25Digits[DigitAt(text, i + 1)];
            for (int k = 0; k < 5; ++k) {
                pattern += bars[k] == '1' ? '6' : '5';
                pattern += spaces[k] == '1' ? '1' : '0';
            }
        }
        pattern += "605";
        return pattern;
    }
    case bcCode_2_5_industrial:
        // Every digit element is a bar followed by a narrow space, so the wide/narrow flags set
        // only the bar widths.
        pattern = "606050";
        for (char c : text) {
            const char* bars = k25Digits[c - '0'];
            for (int k = 0; k < 5; ++k) {
                pattern += bars[k] == '1' ? '6' : '5';
                pattern += '0';
            }
        }
        pattern += "60506";
        return pattern;
    case bcCode_2_5_matrix:
        // The start and stop here use '8', the widest element w_[3].
        pattern = "805050";
        for (char c : text) {
            AppendFlags(pattern, k25Digits[c - '0']);
            pattern += '0';
        }
        pattern += "80505";
        return pattern;
    case bcCode39:
    case bcCode39Extended: {
        QByteArray chars;
        for (char c : text) {
            const auto b = static_cast<unsigned char>(c);
            // The extended form maps each ASCII byte through kCode39Ascii to plain Code 39
            // characters and refuses bytes above 127.
            if (typ == bcCode39Extended) {
                if (b > 127)
                    FailBadData("Code39", source_);
                chars += kCode39Ascii[b];
            } else {
                // NUL is refused separately because strchr would match the string's terminator.
                if (b == 0 || std::strchr(kCode39Chars, c) == nullptr)
                    FailBadData("Code39", source_);
                chars += c;
            }
        }
        std::vector<int> values;
        // A value is the character's position in kCode39Chars.
        for (char c : chars)
            values.push_back(static_cast<int>(std::strchr(kCode39Chars, c) - kCode39Chars));
        // The optional check character is the sum of all values mod 43.
        if (checksum_) {
            int sum = 0;
            for (int v : values)
                sum += v;
            values.push_back(sum % 43);
        }
        // kCode39Patterns[43] opens and closes the symbol, with a narrow space after every
        // character but the last.
        AppendFlags(pattern, kCode39Patterns[43]);
        pattern += '0';
        for (int v : values) {
            AppendFlags(pattern, kCode39Patterns[v]);
            pattern += '0';
        }
        AppendFlags(pattern, kCode39Patterns[43]);
        return pattern;
    }
    case bcCode128A:
    case bcCode128B:
    case bcCode128C:
    case bcCodeEAN128A:
    case bcCodeEAN128B:
    case bcCodeEAN128C: {
        const bool ean = typ >= bcCodeEAN128A;
        const int set = Code128Set(typ); // 0 A, 1 B, 2 C
        // For EAN-128 with modulo 10, the text must be digits and gets its check digit appended
        // before the set rules below apply.
        if (ean && mod10) {
            if (!IsDigits(text))
                FailNumeric();
            text += Modulo10(text);
        }
        if (set == 2) {
            if (!IsDigits(text))
                FailNumeric();
            // Set C packs two digits per value, so an odd count gets a leading zero: "123" becomes
            // "0123", giving values 1 and 23.
            if (text.size() % 2 != 0)
                text.prepend('0');
        }
        std::vector<int> values{103 + set};
        if (ean)
            values.push_back(102);
        if (set == 2) {
            for (qsizetype i = 0; i < text.size(); i += 2)
                values.push_back(DigitAt(text, i) * 10 + DigitAt(text, i + 1));
        } else {
            for (char c : text) {
                const auto b = static_cast<unsigned char>(c);
                // Set A maps control bytes 0x00-0x1F to 64-95 and 0x20-0x5F to 0-63, set B maps
                // 0x20-0x7F to 0-95, and anything else is refused; 'A' (0x41) gives 33 in both
                // sets.
                if (set == 0 && b < 0x20)
                    values.push_back(b + 64);
                else if (b >= 0x20 && b <= (set == 0 ? 0x5F : 0x7F))
                    values.push_back(b - 32);
                else
                    FailBadData("Code128", source_);
            }
        }
        // The start value counts once and each later value is weighted by its position, mod 103.
        // Example: 104 (set B start) with 'A' (33) and 'B' (34) gives 104 + 33 + 68 = 205, and 205
        // % 103 = 102.
        int sum = values[0];
        for (std::size_t i = 1; i < values.size(); ++i)
            sum += values[i] * static_cast<int>(i);
        values.push_back(sum % 103);
        values.push_back(106);
        for (int v : values)
            widths += kCode128Widths[v];
        return WidthsToPattern(widths);
    }
    case bcCode93:
    case bcCode93Extended: {
        QByteArray chars;
        for (char c : text) {
            const auto b = static_cast<unsigned char>(c);
            if (typ == bcCode93Extended) {
                if (b > 127)
                    FailBadData("Code93", source_);
                chars += kCode93Ascii[b];
            } else {
                if (b == 0 || std::strchr(kCode93Chars, c) == nullptr)
                    FailBadData("Code93", source_);
                chars += c;
            }
        }
        std::vector<int> values;
        // Characters 1-4, which only the extended map produces, take values 43-46; others take
        // their position in kCode93Chars.
        for (char c : chars)
            values.push_back(
                c >= 1 && c <= 4 ? 42 + c : static_cast<int>(std::strchr(kCode93Chars, c) - kCode93Chars));
        // C weighs 1 to 20, K 1 to 15, both from the rightmost character and starting over.
        auto check = [&](int maxWeight) {
            int sum = 0;
            const std::size_t n = values.size();
            for (std::size_t i = 0; i < n; ++i)
                sum += values[i] * static_cast<int>((n - 1 - i) % maxWeight + 1);
            return sum % 47;
        };
        // K is computed after C has been appended, so it covers C as well.
        values.push_back(check(20));
        values.push_back(check(15));
        // kCode93Widths[47] frames the values on both sides.
        widths = kCode93Widths[47];
        for (int v : values)
            widths += kCode93Widths[v];
        widths += kCode93Widths[47];
        widths += '1'; // termination bar
        return WidthsToPattern(widths);
    }
    case bcCodeMSI: {
        int sum = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const int d = DigitAt(text, i);
            // Digits at an even distance from the right are doubled and their decimal digits added
            // (7 gives 14, counted as 5); the others count as they are. "1234" sums 8 + 3 + 4 + 1
            // = 16, so check digit 4 is appended, whatever checksum_ says.
            if ((text.size() - 1 - i) % 2 == 0)
                sum += d * 2 / 10 + d * 2 % 10;
            else
                sum += d;
        }
        const QByteArray digits = text + static_cast<char>('0' + (10 - sum % 10) % 10);
        pattern = "60";
        for (char c : digits) {
            const int d = c - '0';
            // Each digit is written as four bits, most significant first: a 1 bit is wide bar plus
            // narrow space "60", a 0 bit narrow bar plus wide space "51".
            for (int bit = 3; bit >= 0; --bit)
                pattern += (d >> bit) & 1 ? "60" : "51";
        }
        pattern += "515";
        return pattern;
    }
    case bcCodePostNet:
        pattern = "50";
        for (char c : text) {
            for (const char* f = kPostNetDigits[c - '0']; *f != 0; ++f) {
                // A 1 flag draws a full bar and a 0 flag a short bar 'A', each followed by a
                // narrow space, and full bars frame the whole code.
                pattern += *f == '1' ? '5' : 'A';
                pattern += '0';
            }
        }
        pattern += '5';
        return pattern;
    case bcCodeCodabar: {
        AppendFlags(pattern, kCodabarPatterns[16]); // start A
        pattern += '0';
        for (char c : text) {
            // A-D are start and stop only: inside the symbol they would end it.
            const char* p = c == 0 ? nullptr : std::strchr(kCodabarChars, c);
            // NUL is refused as well, since strchr would match the terminator.
            if (p == nullptr || p - kCodabarChars >= 16)
                FailBadData("Codabar", source_);
            AppendFlags(pattern, kCodabarPatterns[p - kCodabarChars]);
            pattern += '0';
        }
        AppendFlags(pattern, kCodabarPatterns[17]); // stop B
        return pattern;
    }
    case bcCodeEAN8:
        if (text.size() > 8)
            FailLength(typ);
        // With modulo 10, a text shorter than 8 is padded to 7 and completed, so "123" becomes
        // "0000123" + '6'. A full 8-digit text is used as typed, last digit included.
        if (mod10 && text.size() < 8) {
            text = FillTo(text, 7);
            text += Modulo10(text);
        } else {
            text = FillTo(text, 8);
        }
        // The guards are "111" at both ends and "11111" in the middle; the first four digits use
        // set A and the last four set C.
        widths = "111";
        for (int i = 0; i < 4; ++i)
            widths += kEanA[DigitAt(text, i)];
        widths += "11111";
        for (int i = 4; i < 8; ++i)
            widths += kEanC[DigitAt(text, i)];
        widths += "111";
        return WidthsToPattern(widths);
    case bcCodeEAN13: {
        if (text.size() > 13)
            FailLength(typ);
        // A 13-digit text is used as typed. A shorter one is padded to 12 and completed, or padded
        // to 13 without modulo 10.
        if (text.size() < 13) {
            if (mod10) {
                text = FillTo(text, 12);
                text += Modulo10(text);
            } else {
                text = FillTo(text, 13);
            }
        }
        // The first digit draws no bars of its own; it selects the A/B sets of the next six.
        const char* parity = kEan13Parity[DigitAt(text, 0)];
        widths = "111";
        for (int i = 1; i < 7; ++i)
            widths += EanDigit(parity[i - 1], DigitAt(text, i));
        widths += "11111";
        for (int i = 7; i < 13; ++i)
            widths += kEanC[DigitAt(text, i)];
        widths += "111";
        return WidthsToPattern(widths);
    }
    case bcCodeUPC_A:
        if (text.size() > 12)
            FailLength(typ);
        // With modulo 10 the twelfth digit is always recomputed, and a 12-digit text first loses
        // its last digit.
        if (mod10) {
            text = text.size() == 12 ? text.left(11) : FillTo(text, 11);
            text += Modulo10(text);
        } else {
            text = FillTo(text, 12);
        }
        widths = "111";
        for (int i = 0; i < 6; ++i)
            widths += kEanA[DigitAt(text, i)];
        widths += "11111";
        for (int i = 6; i < 12; ++i)
            widths += kEanC[DigitAt(text, i)];
        widths += "111";
        return WidthsToPattern(widths);
    case bcCodeUPC_E0:
    case bcCodeUPC_E1: {
        if (text.size() > 7)
            FailLength(typ);
        const int numberSystem = typ == bcCodeUPC_E1 ? 1 : 0;
        QByteArray six;
        char check = 0;
        if (mod10) {
            six = text.size() == 7 ? text.left(6) : FillTo(text, 6);
            check = UpcECheck(numberSystem, six);
            text = six + check;
        } else {
            // The seventh digit is shown as typed; the parity always follows the real check digit.
            text = FillTo(text, 7);
            six = text.left(6);
            check = UpcECheck(numberSystem, six);
        }
        // The parity row is chosen by the computed check digit, and number system 1 swaps A and B
        // in it.
        const char* parity = kUpcE0Parity[check - '0'];
        widths = "111";
        for (int i = 0; i < 6; ++i) {
            char set = parity[i];
            if (numberSystem == 1)
                set = set == 'A' ? 'B' : 'A';
            widths += EanDigit(set, DigitAt(six, i));
        }
        // UPC-E ends with the six-module guard and has no middle guard.
        widths += "111111";
        return WidthsToPattern(widths);
    }
    case bcCodeUPC_Supp5:
    case bcCodeUPC_Supp2: {
        const qsizetype n = typ == bcCodeUPC_Supp5 ? 5 : 2;
        // With checksum_, one extra typed digit is allowed and dropped, since the check is
        // recomputed.
        if (text.size() > (checksum_ ? n + 1 : n))
            FailLength(typ);
        QByteArray digits = text.size() > n ? text.left(n) : FillTo(text, n);
        const int suppCheck = SuppCheck(digits);
        text = checksum_ ? digits + static_cast<char>('0' + suppCheck) : digits;
        // Five-digit add-ons take their sets from the check value, two-digit ones from the number
        // mod 4: "34" gives 34 % 4 = 2.
        const char* parity = n == 5 ? kSupp5Parity[suppCheck]
                                    : kSupp2Parity[(DigitAt(digits, 0) * 10 + DigitAt(digits, 1)) % 4];
        // The start is "112", then "11" goes between digits, with no end guard.
        widths = "112";
        for (qsizetype i = 0; i < n; ++i) {
            if (i > 0)
                widths += "11";
            widths += EanDigit(parity[i], DigitAt(digits, i));
        }
        return WidthsToPattern(widths);
    }
    }
    // Reached only for a type the switch does not list.
    Fail(std::string(kClassName) + ": wrong BarcodeType");
}

void TkxBarcod::DrawBarcode(QPainter& canvas, const QRectF& rect, bool showText) {
    // The negated comparisons also catch NaN, so empty, negative or NaN sizes draw nothing and
    // encode nothing.
    if (!(rect.width() > 0) || !(rect.height() > 0))
        return;
    // Encode before the painter is touched, so a refusal leaves it as it was.
    const QByteArray pattern = MakeData();
    const int m = PatternWidth(pattern);

    // The angle is brought into [0, 360): a non-finite angle becomes 0 and -90 becomes 270.
    double angle = std::isfinite(angle_) ? std::fmod(angle_, 360.0) : 0.0;
    if (angle < 0)
        angle += 360.0;
    const bool horizontal = angle == 0.0 || angle == 180.0;
    // scale is device units per module along the symbol, and cross is the frame's height in
    // modules. Example: 190 modules in a 380 x 100 rect at 0 degrees give scale 2 and cross 50.
    const double scale = (horizontal ? rect.width() : rect.height()) / m;
    const auto cross = kx::RoundToInt<int>((horizontal ? rect.height() : rect.width()) / scale);
    // A rect too thin for one module row draws nothing, though MakeData has already run.
    if (!cross || *cross < 1)
        return;
    const int c = *cross;
    const bool eanUpc = IsEanUpc(typ_);
    // The bars leave 7 rows (EAN/UPC) or 16 rows below them for the text; with cross 50, a non-EAN
    // type gets height_ 34.
    height_ = c - (eanUpc ? 7 : 16);
    barsLeft_ = angle == 270.0 ? (eanUpc ? 8 : 16) : 0;
    barsTop_ = angle == 180.0 ? (eanUpc ? 8 : 16) : 0;

    // Frame: module i, row r, m x c, text at the bottom. Turned counter-clockwise on the page.
    QTransform frameToSurface;
    QSizeF surface(m, c);
    // At 0 degrees the frame maps to the surface unchanged.
    if (angle == 0.0) {
    } else if (angle == 90.0) {
        // The right angles use exact matrices: 90 degrees maps frame (x, y) to (y, m - x), on a
        // surface c wide and m high.
        frameToSurface = QTransform(0, -1, 1, 0, 0, m);
        surface = QSizeF(c, m);
    } else if (angle == 180.0) {
        frameToSurface = QTransform(-1, 0, 0, -1, m, c);
    } else if (angle == 270.0) {
        frameToSurface = QTransform(0, 1, -1, 0, c, 0);
        surface = QSizeF(c, m);
    } else {
        // Any other angle rotates by -angle and moves the rotated bounding box to the origin, so
        // the whole symbol fits inside rect at a smaller size.
        QTransform turn;
        turn.rotate(-angle);
        const QRectF bounds = turn.mapRect(QRectF(0, 0, m, c));
        frameToSurface = turn * QTransform::fromTranslate(-bounds.left(), -bounds.top());
        surface = bounds.size();
    }
    // The surface is stretched to the rect separately in each direction, then moved to the rect's
    // top-left corner.
    const QTransform surfaceToRect =
        QTransform::fromScale(rect.width() / surface.width(), rect.height() / surface.height()) *
        QTransform::fromTranslate(rect.left(), rect.top());

    canvas.save();
    // The transform is combined with the painter's existing one, so the caller's own mapping still
    // applies.
    canvas.setWorldTransform(frameToSurface * surfaceToRect, true);
    canvas.setRenderHint(QPainter::Antialiasing, false);
    // A negative height_ (fewer rows than the text reserve) skips the bars but still allows the
    // text.
    if (height_ >= 0) {
        // An item far taller than its symbol gives a cross size near the int limit: the bar
        // heights are summed in 64 bits.
        const std::int64_t h = height_;
        // Short bars start two fifths of the way down: for h = 34, shortTop = 34 - 13 = 21.
        const std::int64_t shortTop = h - h * 2 / 5;
        // The elements are filled from left to right. On a PDF device (printing) fillRect takes the pen
        // off and puts it back for each one, a state change of its own: there the pen stays off and
        // the two brushes are made once, which draws the same.
        const bool pdf = canvas.paintEngine() && canvas.paintEngine()->type() == QPaintEngine::Pdf;
        const QBrush barBrush(colorBar_), spaceBrush(color_);
        if (pdf)
            canvas.setPen(Qt::NoPen);
        int x = 0;
        for (char e : pattern) {
            const int w = ElementWidth(w_, e);
            const bool bar = e >= '5'; // the short ones ('A' on) are bars too
            // Full elements cover rows 0 to h inclusive, which is h + 1 rows.
            const QRectF r = e >= 'A' ? QRectF(x, double(shortTop), w, double(h - shortTop + 1))
                                      : QRectF(x, 0, w, double(h + 1));
            if (pdf) {
                canvas.setBrush(bar ? barBrush : spaceBrush);
                canvas.drawRect(r);
            } else {
                canvas.fillRect(r, bar ? colorBar_ : color_);
            }
            // x advances in frame units by each element's width, so bars and spaces tile with no
            // gaps.
            x += w;
        }
    }
    if (showText)
        DrawText(canvas, m, c);
    canvas.restore();
}

// The human-readable text under the bars, in frame units: strips of rows c-16..c-1.
void TkxBarcod::DrawText(QPainter& canvas, int m, int c) {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(12);
    font.setHintingPreference(QFont::PreferNoHinting);
    const QFontMetricsF metrics(font);
    canvas.setFont(font);
    canvas.setPen(colorBar_);
    canvas.setBrush(Qt::NoBrush);
    // The baseline sits one ascent below row c - 14, inside the 16-row text strip.
    const double baseline = c - 14 + metrics.ascent();
    const QByteArray& text = text_;

    // A strip fills rows c-16 to c-1 over columns first..last in the space colour, so the bars
    // behind the digits are covered; an empty span draws nothing.
    auto strip = [&](int first, int last) {
        if (last >= first)
            canvas.fillRect(QRectF(first, c - 16, last - first + 1, 16), color_);
    };
    auto run = [&](double x, qsizetype from, qsizetype count) {
        // fromLatin1 shows each byte as one character.
        canvas.drawText(QPointF(x, baseline), QString::fromLatin1(text.mid(from, count)));
    };

    switch (typ_) {
    case bcCodeEAN8:
        strip(3, 30);
        run(3, 0, 4);
        strip(35, m - 4);
        run(35, 4, 4);
        break;
    case bcCodeEAN13:
        // EAN-13's first digit is drawn left of the frame at x = -8, and is left out when it is
        // '0'.
        if (text[0] != '0')
            run(-8, 0, 1);
        strip(3, 44);
        run(3, 1, 6);
        strip(49, m - 4);
        run(49, 7, 6);
        break;
    case bcCodeUPC_A:
        // UPC-A draws its first digit left of the frame at x = -8 and its last digit right of it
        // at m + 1.
        run(-8, 0, 1);
        strip(10, 44);
        run(10, 1, 5);
        strip(49, 83);
        run(49, 6, 5);
        run(m + 1, 11, 1);
        break;
    case bcCodeUPC_E0:
    case bcCodeUPC_E1:
        strip(3, 44);
        run(3, 0, 6);
        // UPC-E draws the seventh digit right of the frame at m + 1.
        run(m + 1, 6, 1);
        break;
    default: {
        // Other types centre the whole of text_, with any padding and added check digits, over a
        // strip as wide as the symbol.
        const QString shown = QString::fromLatin1(text);
        strip(0, m - 1);
        canvas.drawText(QPointF((m - metrics.horizontalAdvance(shown)) / 2, baseline), shown);
        break;
    }
    }
}
