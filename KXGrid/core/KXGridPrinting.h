#pragma once
// The grid's printer helpers and its page-printing loop, over the module's printer system
// (kx::Printers(), asked afresh at every use). Widget-free: the dialogs sit on top.
#include <QPageSize>
#include <QSize>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

class CPrintLayout;

// One printer as the print-options dialog lists it. CUPS queues have no ports: every printer is
// one entry whose display name and device name are its name, with empty driver and port.
struct KXPrinterEntry {
    QString DisplayName;
    QString Driver;
    QString DeviceName;
    QString Port;
};

// The printers in the printer system's order.
std::vector<KXPrinterEntry> EnumPrinterList();
// The default printer's name; none when the printer system names none.
std::optional<QString> GetDefaultPrinterName();

// A paper of a printer: its code (the Windows paper number of the size) and name.
struct KXPaperName {
    std::int16_t Code = 0;
    QString Name; // at most 64 characters
};
// The printer's papers in its order. Sizes without a code and repeated codes are left out (the
// first is kept): the code is what the print parameters store.
std::vector<KXPaperName> GetPaperNameList(const QString& deviceName, const QString& port);
// The size in tenths of a millimetre of the printer's paper with that code; none when the
// printer lists no such paper.
std::optional<QSize> GetPaperSizeByCode(const QString& deviceName, const QString& port, std::int32_t code);

// The page size a job is given for the print parameters: the size of the paper code, or for a
// code Qt does not know, the stored width and height (tenths of a millimetre) as they are.
QPageSize KXJobPageSize(std::int16_t paperCode, std::int32_t width, std::int32_t height);
// "KXGrid Document - " and the sheet's name: the job's and the PDF's title.
QString KXJobDocName(const QByteArray& sheetName);

// Prints pages from..to (0-based, both inclusive, inside the layout) of a paginated layout on
// the named printer, in one job. Any failing step throws (kx::PrinterError or another
// std::exception with a UTF-8 text); the job is then dropped and nothing reaches the printer.
void KXPrintPages(CPrintLayout& layout, const QString& printerName, std::int32_t from, std::int32_t to);
