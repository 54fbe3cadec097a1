#pragma once
#include <cstdint>

// One cell, 16 bytes: a full sheet holds 16.8 million of them. Styles and text are ids into
// the sheet's pools and text store (0 = none: the sheet's default style, an empty text).
struct KXGRIDCELL {
    std::uint32_t GeneralShowStyle = 0; // id in StyleList
    std::uint32_t NumberShowStyle = 0;  // id in NumberShowStyleList
    std::uint32_t Text = 0;             // handle in the sheet's text store
    std::uint8_t PicIndex = 0;          // bit 7: shows a picture; bits 0-6: its index in PictureList
    std::uint8_t Flags = 0;             // high nibble PicAlign; low nibble unused (zero as made and read)
    std::uint8_t Reserved[2] = {0, 0};

    static constexpr std::uint8_t kHasPicture = 0x80;
    static constexpr std::uint8_t kPicAlignStretch = 9;

    bool HasPicture() const { return (PicIndex & kHasPicture) != 0; }
    int PictureIndex() const { return PicIndex & 0x7F; }
    // Placement: vertical x 3 + horizontal (0 left/top, 1 centre, 2 right/bottom), 9 stretch.
    std::uint8_t PicAlign() const { return static_cast<std::uint8_t>(Flags >> 4); }
};
static_assert(sizeof(KXGRIDCELL) == 16);
