#pragma once
#include "CKXStyle.h"

#include <cstddef>
#include <cstdint>

// The number format of a cell. Each kind uses its own group of options; changing the kind
// keeps the other groups' values.
class CKXDataShowStyle final : public CKXStyle {
public:
    enum Kind : std::int32_t { kText = 0, kNumber = 1, kPercent = 2, kDateTime = 3 };

    struct NumberPart {
        bool HideZero = false;
        std::int16_t DecimalWidth = 0; // -1: as many as the default conversion gives
        bool ThousandSplit = false;
        std::int16_t NegativeFmt = 0;
        std::int16_t CurSymbol = 0;
        friend bool operator==(const NumberPart&, const NumberPart&) = default;
    };
    struct PercentPart {
        bool HideZero = false;
        std::int16_t DecimalWidth = 0;
        friend bool operator==(const PercentPart&, const PercentPart&) = default;
    };

    void Init() override;
    // Every field but RefCount and SaveIndex.
    void Copy(const CKXDataShowStyle& other);
    // Kinds differ: false. Kind 1 compares the number part, kind 2 the percent part, any
    // other kind (text and date-time alike) DataTimeFormat.
    bool IsEqual(const CKXDataShowStyle& other) const;
    // Over exactly the fields IsEqual compares.
    std::size_t Hash() const;

    std::int32_t ShowFormat = kText;
    NumberPart Number;
    PercentPart Percent;
    std::int16_t DataTimeFormat = 0;
};
