#pragma once
// The print dialog's arithmetic: calibration margins, where the template lands on the sheet, and
// which paper a job asks for. The dialog itself (TfrmPrint) builds on these.
#include "KxPrinters.h"

#include <QPageSize>
#include <QPoint>
#include <QSize>
#include <QString>

#include <optional>

// Template units are 1/96 inch.
inline constexpr double kUnitsPerMm = 3.779527;

// Paper entry modes and print extents, as the dialog's lists index them.
enum TPaperEntryMode { pemCentre = 0, pemLeft = 1, pemRight = 2 };
enum TPrintExtent { peA4 = 0, peA3 = 1, peTemplate = 2 };

// A margin typed in millimetres ("." as the decimal point, whatever the locale) in template units,
// rounded halves to even. No result for text that is no number, or beyond +-1000 mm: no sheet is
// that large.
std::optional<int> MarginTextToUnits(const QString& text);

struct TPrintPlacement {
    int Extent = peA4;
    bool Landscape = false;
    int OrientationCaps = -1; // of the printer: 90, 270, 0 or -1
    int PageWidth = 0;        // template page, units
    int PageHeight = 0;
    int EntryMode = pemCentre;
    int Left0 = 0; // calibration margins, units
    int Top0 = 0;
};

// Where the template's top-left corner lands, in units from the printable-area corner: the
// margins plus the shift that puts a template smaller than the sheet where the feed puts the paper.
QPoint PrintOffset(const TPrintPlacement& p);

// The paper of an extent in whole millimetres: A4 210x297, A3 297x420, or the template page
// rounded halves to even.
QSize PaperSizeMm(int extent, int pageWidth, int pageHeight);

struct TPaperChoice {
    QPageSize Page;
    QSize Millimetres;
    // False when the printer lists no such size and takes no custom sizes: the dialog warns.
    bool Supported = true;
};

// The page to ask the printer for. The template's own size is found among the printer's sizes
// or kept as a paper form of this run (EnsurePaperForm).
TPaperChoice ChoosePaper(TKxPrinter& printers, const TPrinterHandle& handle, int extent, int pageWidth,
                         int pageHeight);

// The question asked before printing on paper the printer cannot take.
QString PaperWarningText(const QSize& millimetres);
