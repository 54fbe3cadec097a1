#pragma once
#include "CKXGeneralStyle.h"

#include <QByteArray>

#include <cstdint>

// A page header or footer: its text (which may hold the page placeholders) and its font.
struct PRTHEADERFOOTER {
    QByteArray Content;     // code page 936 bytes
    std::int32_t Align = 1; // 1 centre, 2 right, any other value left
    QByteArray FontName = KXDefaultFontName();
    std::int32_t FontSize = 12; // points
    bool FontBold = false;
    bool FontItalic = false;
    bool Underline = false;
    bool StrikeOut = false;
    friend bool operator==(const PRTHEADERFOOTER&, const PRTHEADERFOOTER&) = default;
};
