#include "KXGridPrinting.h"

#include "CKXGridSheet.h"
#include "CPrintLayout.h"

#include "kx/KxPrinterSystem.h"
#include "kx/Painter.h"
#include "kx/QtBytes.h"

#include <QPainter>
#include <QPrinter>
#include <QSet>

#include <cmath>

namespace {

// Qt gives every size it does not know by number the user-defined code 256; neither that nor 0
// names a paper that a stored code could find again.
bool HasPaperCode(const QPageSize& size) {
    const int code = size.windowsId();
    return code > 0 && size.id() != QPageSize::Custom;
}

// The printer's papers that have a code of their own, the first of each code kept.
QList<QPageSize> CodedSizes(const QString& deviceName) {
    QList<QPageSize> out;
    QSet<int> seen;
    for (const QPageSize& size : kx::Printers().SupportedPageSizes(deviceName)) {
        if (!HasPaperCode(size) || seen.contains(size.windowsId()))
            continue;
        seen.insert(size.windowsId());
        out << size;
    }
    return out;
}

} // namespace

std::vector<KXPrinterEntry> EnumPrinterList() {
    std::vector<KXPrinterEntry> list;
    for (const QString& name : kx::Printers().PrinterNames())
        list.push_back({name, QString(), name, QString()});
    return list;
}

std::optional<QString> GetDefaultPrinterName() {
    QString name = kx::Printers().DefaultPrinterName();
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

std::vector<KXPaperName> GetPaperNameList(const QString& deviceName, const QString&) {
    std::vector<KXPaperName> papers;
    for (const QPageSize& size : CodedSizes(deviceName))
        papers.push_back({static_cast<std::int16_t>(size.windowsId()), size.name().left(64)});
    return papers;
}

std::optional<QSize> GetPaperSizeByCode(const QString& deviceName, const QString&, std::int32_t code) {
    for (const QPageSize& size : CodedSizes(deviceName)) {
        if (size.windowsId() != code)
            continue;
        const QSizeF mm = size.size(QPageSize::Millimeter);
        return QSize(static_cast<int>(std::lround(mm.width() * 10)),
                     static_cast<int>(std::lround(mm.height() * 10)));
    }
    return std::nullopt;
}

QPageSize KXJobPageSize(std::int16_t paperCode, std::int32_t width, std::int32_t height) {
    const QPageSize::PageSizeId id = QPageSize::id(paperCode);
    if (id != QPageSize::Custom)
        return QPageSize(id);
    return QPageSize(QSizeF(width / 10.0, height / 10.0), QPageSize::Millimeter, QString(),
                     QPageSize::ExactMatch);
}

QString KXJobDocName(const QByteArray& sheetName) {
    return QStringLiteral("KXGrid Document - ") + kx::FromCp936(sheetName);
}

void KXPrintPages(CPrintLayout& layout, const QString& printerName, std::int32_t from, std::int32_t to) {
    const PRTPARA& para = layout.PrtPara();
    std::unique_ptr<kx::PrintJob> job = kx::Printers().OpenJob(printerName);
    job->SetPage(KXJobPageSize(para.PaperCode, para.Width, para.Height),
                 para.PaperOrientation == 1 ? QPageLayout::Portrait : QPageLayout::Landscape);
    job->StartDoc(KXJobDocName(layout.Sheet()->SheetName));
    QPrinter& printer = job->Printer();
    // The printer's whole sheet of paper in device pixels from the printable area's corner, the
    // origin. A layout whose paper is larger (its code names a smaller paper) is clipped to it,
    // so that a page draws only the cells that land on the paper; on other pages the page's own
    // clip to its paper is enough, and a second one would only repeat itself in every cell's clip.
    const QRect paper = printer.paperRect(QPrinter::DevicePixel)
                            .translated(-printer.pageRect(QPrinter::DevicePixel).topLeft())
                            .toAlignedRect();
    const QTransform mapping = kx::LogicalMapping(printer, 1.0);
    // (A unit of slack: the layout's paper is the printer's rounded to whole pixels.)
    const bool clipToPaper = !mapping.inverted()
                                  .mapRect(QRectF(paper))
                                  .adjusted(-1, -1, 1, 1)
                                  .contains(QRectF(0, 0, layout.GetPaperWidth(), layout.GetPaperHeight()));
    QPainter painter;
    if (!painter.begin(&printer))
        throw kx::PrinterError("无法开始打印作业");
    try {
        for (std::int32_t i = from; i <= to; ++i) {
            if (i > from && !printer.newPage())
                throw kx::PrinterError("无法开始新的一页");
            // One logical unit is one 96-dpi pixel, each axis at its own resolution.
            painter.resetTransform();
            if (clipToPaper)
                painter.setClipRect(paper);
            painter.setWorldTransform(mapping);
            layout.DrawPage(painter, i, false);
            if (printer.printerState() == QPrinter::Error)
                throw kx::PrinterError("打印机报告错误");
        }
    } catch (...) {
        painter.end();
        throw;
    }
    if (!painter.end())
        throw kx::PrinterError("无法结束打印作业");
    job->HandOver();
}
