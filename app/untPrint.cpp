#include "untPrint.h"

#include "kx/NumberText.h"
#include "kx/Rounding.h"

#include <cmath>

std::optional<int> MarginTextToUnits(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    const auto mm =
        kx::ParseNumber(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    if (!mm || !std::isfinite(*mm) || std::abs(*mm) > 1000.0)
        return std::nullopt;
    return kx::RoundToInt<int>(*mm * kUnitsPerMm);
}

namespace {

// The shift across the sheet for a side of the template smaller than the sheet's side:
// nothing, half the gap (integer halving) or the whole gap.
int Shift(int sheet, int side, int mode) {
    if (side >= sheet)
        return 0;
    const int gap = sheet - side;
    switch (mode) {
    case pemCentre:
        return gap / 2;
    case pemRight:
        return gap;
    default:
        return 0;
    }
}

} // namespace

QPoint PrintOffset(const TPrintPlacement& p) {
    if (p.Extent == peTemplate)
        return QPoint(p.Left0, p.Top0);
    const int shortSide = p.Extent == peA3 ? 1123 : 794;
    const int longSide = p.Extent == peA3 ? 1587 : 1123;
    if (!p.Landscape)
        return QPoint(p.Left0 + Shift(shortSide, p.PageWidth, p.EntryMode), p.Top0);
    if (p.OrientationCaps == 90) {
        // The sheet's leading edge is landscape X = long side; its left edge is landscape Y = 0.
        const int x = p.PageWidth < longSide ? longSide - p.PageWidth : 0;
        return QPoint(p.Left0 + x, p.Top0 + Shift(shortSide, p.PageHeight, p.EntryMode));
    }
    // Turned the other way: the sheet's left edge is landscape Y = short side.
    const int mode = p.EntryMode == pemLeft ? pemRight : p.EntryMode == pemRight ? pemLeft : p.EntryMode;
    return QPoint(p.Left0, p.Top0 + Shift(shortSide, p.PageHeight, mode));
}

QSize PaperSizeMm(int extent, int pageWidth, int pageHeight) {
    switch (extent) {
    case peA4:
        return QSize(210, 297);
    case peA3:
        return QSize(297, 420);
    default:
        return QSize(kx::RoundToInt<int>(pageWidth / kUnitsPerMm).value_or(0),
                     kx::RoundToInt<int>(pageHeight / kUnitsPerMm).value_or(0));
    }
}

TPaperChoice ChoosePaper(TKxPrinter& printers, const TPrinterHandle& handle, int extent, int pageWidth,
                         int pageHeight) {
    TPaperChoice choice;
    choice.Millimetres = PaperSizeMm(extent, pageWidth, pageHeight);
    kx::PrinterSystem& system = printers.System();
    const QString& name = handle.PrinterName();
    choice.Supported =
        system.SupportsCustomPageSizes(name) ||
        kx::MatchPageSize(system.SupportedPageSizes(name), QSizeF(choice.Millimetres)).has_value();
    if (extent == peA4 || extent == peA3) {
        choice.Page = QPageSize(extent == peA4 ? QPageSize::A4 : QPageSize::A3);
    } else {
        const QString form =
            printers.EnsurePaperForm(handle, choice.Millimetres.width(), choice.Millimetres.height());
        choice.Page = printers.PaperFormPageSize(handle, form);
    }
    return choice;
}

QString PaperWarningText(const QSize& millimetres) {
    return QStringLiteral(
               "当前打印机不支持%1×%2毫米的纸张，打印结果的位置和大小可能不正确。\r\n\r\n确实要继续打印吗？")
        .arg(millimetres.width())
        .arg(millimetres.height());
}
