#pragma once
// Typed access to the rows of config.ini. Each reader and writer opens the file, reads or
// writes its keys and drops it; nothing is cached. Readers return the values as stored (range
// rules belong to the windows); a missing file or key, or a bad number, gives the default.
// Writers raise kx::KxIniError (UTF-8 text) when a name or text cannot be stored or the file
// cannot be written.
#include <QList>
#include <QString>

// [Interface]
struct TInterfaceSettings {
    bool ViewTempTree = true;
    int TempTreeWidth = 200;
    bool ViewToolbar = true;
    bool ViewStatusbar = true;
};
TInterfaceSettings ReadInterfaceSettings();
void WriteInterfaceSettings(const TInterfaceSettings& settings);

// [RecentTemp] Name: the file id of the template open at exit, empty when none.
QString ReadRecentTemplate();
void WriteRecentTemplate(const QString& fileId);

// [RecentlyPrinter] Name: the printer list name.
QString ReadRecentPrinter();
void WriteRecentPrinter(const QString& printer);

// The printer's own section. The margins are kept per template file path.
struct TPrinterSettings {
    int PaperEntryMode = -1;                    // 0 centre, 1 left, 2 right; -1 nothing selected
    int PrintExtent = -1;                       // 0 A4, 1 A3, 2 template size; -1 nothing selected
    int Orientation = -1;                       // 1 portrait, 2 landscape
    QString LeftMargin = QStringLiteral("0.0"); // millimetres as typed
    QString TopMargin = QStringLiteral("0.0");

    friend bool operator==(const TPrinterSettings&, const TPrinterSettings&) = default;
};
// A printer or template name that code page 936 cannot hold reads as the defaults.
TPrinterSettings ReadPrinterSettings(const QString& printer, const QString& templateFile);
// Writes [RecentlyPrinter] Name = printer, then the printer's section: PaperEntryMode, PrintExtent,
// Orientation, templateFile + "_LeftMargin", templateFile + "_TopMargin".
void WritePrinterSettings(const QString& printer, const QString& templateFile,
                          const TPrinterSettings& settings);
// Whether config.ini already reads as these settings of the printer and template, with the printer
// as [RecentlyPrinter] Name: writing them would change nothing.
bool PrinterSettingsStored(const QString& printer, const QString& templateFile,
                           const TPrinterSettings& settings);

// [DbgColWidth_PrtRec] "Col" + index: the print-record list's column widths by position, default 100.
QList<int> ReadColumnWidths(int count);
void WriteColumnWidths(const QList<int>& widths);
