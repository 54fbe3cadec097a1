#pragma once
// The barcode encoder of the barcode item: turns a text into the bars of one of 23 linear
// symbologies and draws them, turned and with the human-readable text, through any QPainter.
#include <QByteArray>
#include <QColor>
#include <QRectF>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>

class QPainter;

// The code byte stored in the template; any byte value is safe to hold.
enum TkxBarcodType : std::uint8_t {
    bcCode_2_5_interleaved,
    bcCode_2_5_industrial,
    bcCode_2_5_matrix,
    bcCode39,
    bcCode39Extended,
    bcCode128A,
    bcCode128B,
    bcCode128C,
    bcCode93,
    bcCode93Extended,
    bcCodeMSI,
    bcCodePostNet,
    bcCodeCodabar,
    bcCodeEAN8,
    bcCodeEAN13,
    bcCodeUPC_A,
    bcCodeUPC_E0,
    bcCodeUPC_E1,
    bcCodeUPC_Supp2,
    bcCodeUPC_Supp5,
    bcCodeEAN128A,
    bcCodeEAN128B,
    bcCodeEAN128C,
};

enum TkxCheckSumMethod : std::uint8_t { csmNone, csmModulo10 };

struct TBCdataRow {
    const char* Name;
    bool Num; // digits only: the text is trimmed and must be "0"-"9"
};
inline constexpr int kBarcodTypeCount = 23;
extern const std::array<TBCdataRow, kBarcodTypeCount> TBCdata;

// Every refusal of the encoder. what() is UTF-8; Text() keeps the offending bytes.
class TkxBarcodError : public std::runtime_error {
public:
    explicit TkxBarcodError(const std::string& message, QByteArray text = {})
        : std::runtime_error(message)
        , text_(std::move(text)) {}
    const QByteArray& Text() const { return text_; }

private:
    QByteArray text_;
};

class TkxBarcod {
public:
    TkxBarcod() = default;

    // Copies every property, the source text, the last encoding and the origin.
    void Assign(const TkxBarcod& source) { *this = source; }

    // The source text as set; after a successful encoding the text as encoded and shown
    // (trimmed, leading zeros, check digits).
    QByteArray Text() const { return encoded_ ? text_ : source_; }
    void SetText(const QByteArray& text);

    int Modul() const { return modul_; }
    void SetModul(int modul);
    double Ratio() const { return ratio_; }
    void SetRatio(double ratio);
    TkxBarcodType Typ() const { return typ_; }
    void SetTyp(TkxBarcodType typ);
    bool Checksum() const { return checksum_; }
    void SetChecksum(bool checksum);
    TkxCheckSumMethod CheckSumMethod() const { return checkSumMethod_; }
    void SetCheckSumMethod(TkxCheckSumMethod method);
    double Angle() const { return angle_; }
    void SetAngle(double angle) { angle_ = angle; }
    int Height() const { return height_; }
    void SetHeight(int height) { height_ = height; }
    QColor Color() const { return color_; }
    void SetColor(const QColor& color) { color_ = color; }
    QColor ColorBar() const { return colorBar_; }
    void SetColorBar(const QColor& color) { colorBar_ = color; }

    int BarsLeft() const { return barsLeft_; }
    int BarsTop() const { return barsTop_; }
    // w0..w3 of the last encoding.
    std::array<int, 4> ModuleWidths() const { return w_; }

    // Validates the text for Typ and returns the pattern string (one character per element).
    // Raises TkxBarcodError on a text the symbology cannot hold.
    QByteArray MakeData();
    // Total width of the bars in drawing units; encodes first.
    int Width();
    // Width of a pattern string in drawing units with the current module widths.
    int PatternWidth(const QByteArray& pattern) const;
    // Draws the barcode stretched into rect. Encodes first (and raises before touching the
    // painter); an empty rectangle draws nothing.
    void DrawBarcode(QPainter& canvas, const QRectF& rect, bool showText);

private:
    void ComputeWidths();
    QByteArray Encode(QByteArray& text, TkxBarcodType typ);
    void DrawText(QPainter& canvas, int m, int c);

    QByteArray source_;
    QByteArray text_; // the rewritten text of the last successful encoding
    bool encoded_ = false;
    int modul_ = 1;
    double ratio_ = 2.0;
    TkxBarcodType typ_ = bcCodeEAN13;
    bool checksum_ = false;
    TkxCheckSumMethod checkSumMethod_ = csmModulo10;
    double angle_ = 0.0;
    int height_ = 0;
    QColor color_ = Qt::white;
    QColor colorBar_ = Qt::black;
    std::array<int, 4> w_{1, 2, 3, 4};
    int barsLeft_ = 0;
    int barsTop_ = 0;
};

// Symbology tables (published patterns, as module widths or element flags).
namespace kxbarcod {
extern const std::array<const char*, 10> k25Digits;        // 2 of 5: "1" = wide
extern const char* const kCode39Chars;                     // the 43 characters, value = index
extern const std::array<const char*, 44> kCode39Patterns;  // bwbwbwbwb, "1" = wide; [43] = "*"
extern const std::array<const char*, 128> kCode39Ascii;    // full-ASCII pairs
extern const std::array<const char*, 107> kCode128Widths;  // module widths, [106] = stop
extern const char* const kCode93Chars;                     // the 43 typeable characters
extern const std::array<const char*, 48> kCode93Widths;    // 47 values and start/stop [47]
extern const std::array<const char*, 128> kCode93Ascii;    // full-ASCII pairs, shifts as \x01-\x04
extern const std::array<const char*, 10> kPostNetDigits;   // "1" = full bar
extern const char* const kCodabarChars;                    // 0-9 - $ : / . + A B C D
extern const std::array<const char*, 20> kCodabarPatterns; // bsbsbsb, "1" = wide
extern const std::array<const char*, 10> kEanA;            // set A (odd), space first
extern const std::array<const char*, 10> kEanB;            // set B (even), space first
extern const std::array<const char*, 10> kEanC;            // set C (right), bar first
extern const std::array<const char*, 10> kEan13Parity;     // digits 2-7 by the first digit
extern const std::array<const char*, 10> kUpcE0Parity;     // by the check digit
extern const std::array<const char*, 10> kSupp5Parity;     // by the supplement check digit
extern const std::array<const char*, 4> kSupp2Parity;      // by the value mod 4
} // namespace kxbarcod
