/*
 * Defaults, copying, equality and hashing for the two pooled cell style kinds. Copy takes every
 * field from the other style but keeps this object's RefCount and SaveIndex, so a pooled entry
 * keeps its pool bookkeeping. IsEqual and Hash read the same fields, which the pool's hash lookup
 * relies on: two styles that compare equal must land under the same hash.
 */
#include "CKXDataShowStyle.h"
#include "CKXGeneralStyle.h"

#include "kx/QtBytes.h"

#include <functional>
#include <string_view>

namespace {

// boost-style mixing; the pools look entries up by this hash.
std::size_t Mix(std::size_t seed, std::size_t v) {
    return seed ^ (v + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

} // namespace

QByteArray KXDefaultFontName() {
    return QByteArray("\xCB\xCE\xCC\xE5"); // 宋体
}

void CKXGeneralStyle::Init() {
    FontName = KXDefaultFontName();
    FontSize = 9;
    Bold = Italic = Underline = StrikeOut = false;
    HorzAlign = haLeft;
    VertAlign = vaBottom;
    LeftBorder = TopBorder = RightBorder = BottomBorder = 0;
    BgColor = 0xFFFFFF;
    FgColor = 0;
    ReadOnly = false;
}

// Copying into a pooled entry must not change how many cells use it or where it was saved, so both
// counters are kept around the assignment.
void CKXGeneralStyle::Copy(const CKXGeneralStyle& other) {
    const std::int32_t refCount = RefCount;
    const std::int32_t saveIndex = SaveIndex;
    *this = other;
    RefCount = refCount;
    SaveIndex = saveIndex;
}

// RefCount and SaveIndex are left out, so entries with different usage still intern together.
bool CKXGeneralStyle::IsEqual(const CKXGeneralStyle& o) const {
    return FontName == o.FontName && FontSize == o.FontSize && Bold == o.Bold && Italic == o.Italic &&
           Underline == o.Underline && StrikeOut == o.StrikeOut && HorzAlign == o.HorzAlign &&
           VertAlign == o.VertAlign && LeftBorder == o.LeftBorder && TopBorder == o.TopBorder &&
           RightBorder == o.RightBorder && BottomBorder == o.BottomBorder && BgColor == o.BgColor &&
           FgColor == o.FgColor && ReadOnly == o.ReadOnly;
}

// Hashes exactly the fields IsEqual compares; adding a field to one and not the other would let
// equal styles miss each other in the pool.
std::size_t CKXGeneralStyle::Hash() const {
    std::size_t h = std::hash<std::string_view>{}(kx::View(FontName));
    h = Mix(h, static_cast<std::uint16_t>(FontSize));
    // The flags share one value, for example Bold with ReadOnly gives 1 | 16 = 17.
    h = Mix(h, (Bold ? 1u : 0u) | (Italic ? 2u : 0u) | (Underline ? 4u : 0u) | (StrikeOut ? 8u : 0u) |
                   (ReadOnly ? 16u : 0u));
    h = Mix(h, (std::uint64_t(std::uint32_t(HorzAlign)) << 32) | std::uint32_t(VertAlign));
    // Each border is cut to 16 bits and given its own 16-bit lane, so the four cannot overlap.
    h = Mix(h, (std::uint64_t(std::uint16_t(LeftBorder)) << 48) |
                   (std::uint64_t(std::uint16_t(TopBorder)) << 32) |
                   (std::uint64_t(std::uint16_t(RightBorder)) << 16) | std::uint16_t(BottomBorder));
    return Mix(h, (std::uint64_t(BgColor) << 32) | FgColor);
}

void CKXDataShowStyle::Init() {
    ShowFormat = kText;
    Number = NumberPart{false, 2, true, 3, 0};
    Percent = PercentPart{false, 2};
    DataTimeFormat = 3;
}

void CKXDataShowStyle::Copy(const CKXDataShowStyle& other) {
    const std::int32_t refCount = RefCount;
    const std::int32_t saveIndex = SaveIndex;
    *this = other;
    RefCount = refCount;
    SaveIndex = saveIndex;
}

// Only the part chosen by ShowFormat counts: two number styles with different Percent fields are
// still equal. Any format other than number or percent, text included, compares DataTimeFormat.
bool CKXDataShowStyle::IsEqual(const CKXDataShowStyle& o) const {
    if (ShowFormat != o.ShowFormat)
        return false;
    switch (ShowFormat) {
    case kNumber:
        return Number == o.Number;
    case kPercent:
        return Percent == o.Percent;
    default:
        return DataTimeFormat == o.DataTimeFormat;
    }
}

// Follows IsEqual case by case, so equal styles hash alike.
std::size_t CKXDataShowStyle::Hash() const {
    std::size_t h = std::hash<std::int32_t>{}(ShowFormat);
    switch (ShowFormat) {
    case kNumber:
        h = Mix(h, (Number.HideZero ? 1u : 0u) | (Number.ThousandSplit ? 2u : 0u));
        return Mix(h, (std::uint64_t(std::uint16_t(Number.DecimalWidth)) << 32) |
                          (std::uint64_t(std::uint16_t(Number.NegativeFmt)) << 16) |
                          std::uint16_t(Number.CurSymbol));
    case kPercent:
        // HideZero sits at bit 16, above the 16-bit DecimalWidth.
        return Mix(h, (Percent.HideZero ? 0x10000u : 0u) | std::uint16_t(Percent.DecimalWidth));
    default:
        return Mix(h, std::uint16_t(DataTimeFormat));
    }
}
