#pragma once
#include "PRTHEADERFOOTER.h"

#include <QByteArray>

#include <cstdint>

// The built-in page-header text: new sheets and every workbook reader put it into
// PaperHeader.Content.
inline QByteArray KXBuiltInHeaderText() {
    return QByteArray("#SheetName#");
}

// A sheet's print parameters; a value-initialised PRTPARA holds the defaults (A4 portrait).
// Nothing here is checked: the page-setup dialogs limit what users enter, readers store what
// files hold, but for a paper size no paper has (KXBoundPaperSize).
struct PRTPARA {
    std::int32_t PaperOrientation = 1; // 1 portrait, any other value landscape
    std::int16_t PaperCode = 9;        // printer paper code, 9 = A4
    std::int32_t Width = 2100;         // 0.1 mm, as in portrait
    std::int32_t Height = 2970;
    std::int32_t Left = 19; // margins, mm
    std::int32_t Top = 25;
    std::int32_t Right = 19;
    std::int32_t Bottom = 25;
    std::int32_t PaperHeaderPos = 18; // from the paper's top edge, mm
    std::int32_t PaperFooterPos = 18; // from the paper's bottom edge, mm
    bool HorzCenter = false;
    bool VertCenter = false;
    std::int32_t ZoomScale = 100; // percent
    bool AdjustOnePage = false;
    std::int32_t TopTitleRowCount = 0;
    std::int32_t LeftTitleColCount = 0;
    std::int32_t BottomTitleRowCount = 0;
    std::int32_t PrintOrder = 0;
    PRTHEADERFOOTER PaperHeader{.Content = KXBuiltInHeaderText()};
    PRTHEADERFOOTER PaperFooter;
    friend bool operator==(const PRTPARA&, const PRTPARA&) = default;
};

// The paper sizes a workbook file may give, tenths of a millimetre (1 mm .. 5 m).
constexpr std::int32_t kKXMinPaperTenths = 10;
constexpr std::int32_t kKXMaxPaperTenths = 50000;

// A width or height outside those makes both the default A4, as a damaged file's other values read
// as their defaults: a paper of kilometres would make one page of a whole sheet.
inline void KXBoundPaperSize(PRTPARA& p) {
    const auto fits = [](std::int32_t v) { return v >= kKXMinPaperTenths && v <= kKXMaxPaperTenths; };
    if (fits(p.Width) && fits(p.Height))
        return;
    const PRTPARA defaults;
    p.Width = defaults.Width;
    p.Height = defaults.Height;
}
