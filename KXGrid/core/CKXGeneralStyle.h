#pragma once
#include "CKXStyle.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

enum HorzAlignType : std::int32_t { haLeft = 0, haCenter = 1, haRight = 2 };
enum VertAlignType : std::int32_t { vaTop = 0, vaCenter = 1, vaBottom = 2 };

// The look of a cell: font, alignment, borders, colours, read-only. A new object has an empty
// FontName and zero fields; Init() sets the defaults, Copy() takes another style's fields.
class CKXGeneralStyle final : public CKXStyle {
public:
    void Init() override;
    // Every field but RefCount and SaveIndex.
    void Copy(const CKXGeneralStyle& other);
    // All fifteen fields; FontName byte for byte.
    bool IsEqual(const CKXGeneralStyle& other) const;
    // Over exactly the fields IsEqual compares.
    std::size_t Hash() const;

    QByteArray FontName; // code page 936 bytes
    std::int16_t FontSize = 0;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
    std::int32_t HorzAlign = haLeft;
    std::int32_t VertAlign = vaTop;
    std::int16_t LeftBorder = 0;
    std::int16_t TopBorder = 0;
    std::int16_t RightBorder = 0;
    std::int16_t BottomBorder = 0;
    std::uint32_t BgColor = 0; // 0x00BBGGRR
    std::uint32_t FgColor = 0;
    bool ReadOnly = false;
};

// "宋体", the default face of cells, headers and footers.
QByteArray KXDefaultFontName();
