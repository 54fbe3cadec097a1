#pragma once
// The printers layer: the machine's printers behind one interface, over CUPS for users and over
// PDF files for tests. Jobs are spooled into a private file and handed over whole only after the
// last page, so a cancelled or failed job never reaches the printer.
#include <QList>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class QPrinter;
class QTemporaryFile;

namespace kx {

// A printer operation failed; what() is UTF-8 text for the user.
class PrinterError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The text of a name the printer system does not know.
inline constexpr const char* kInvalidPrinterName = "找不到这台打印机，可能已被删除（Invalid printer name）";

// Degrees by which a printer turns a portrait page to make landscape: 90 or 270; 0 when it has no
// landscape; -1 when it cannot be told.
int OrientationCapsFromPpd(std::string_view ppd);

// The first listed size whose two sides are each within 0.2 mm of the size asked for, in the same
// order (never rotated). Printers give their sizes in points, so an exact match is impossible.
std::optional<QPageSize> MatchPageSize(const QList<QPageSize>& sizes, QSizeF millimetres);

// The media option for a page: the key of the printer's matching listed size ("A4"), else
// "Custom.<w>x<h>mm".
QString MediaForPage(const QList<QPageSize>& listed, const QPageSize& page);

// One job on one printer. The printer to paint on exists from the start; StartDoc creates the
// spool file. Destroying a job that was not handed over deletes its spool file (that is the abort).
class PrintJob {
public:
    virtual ~PrintJob();
    PrintJob(const PrintJob&) = delete;
    PrintJob& operator=(const PrintJob&) = delete;

    const QString& PrinterName() const { return printerName_; }
    QPrinter& Printer() { return *printer_; }

    // Size and orientation before painting; the origin is then the printable-area corner.
    void SetPage(const QPageSize& size, QPageLayout::Orientation orientation);
    // Creates the spool file in the system's spool folder and names the document; throws
    // PrinterError when the file cannot be created.
    void StartDoc(const QString& docName);
    // After a successful QPainter::end(): hands the spooled file over. Throws PrinterError.
    void HandOver();
    // Deletes the spool file now; nothing reaches the printer.
    void Discard();
    bool HandedOver() const { return handedOver_; }

protected:
    PrintJob(QString printerName, std::unique_ptr<QPrinter> printer, QString spoolDir);
    // The margins of the printable area for the page set (points, oriented page).
    virtual QMarginsF PrintableMargins() const = 0;
    virtual void Deliver(const QString& spoolFile) = 0;
    void ApplyPage();

    QString docName_;
    QPageSize pageSize_;
    QPageLayout::Orientation orientation_ = QPageLayout::Portrait;

private:
    QString printerName_;
    std::unique_ptr<QPrinter> printer_;
    QString spoolDir_;
    std::unique_ptr<QTemporaryFile> spool_;
    bool handedOver_ = false;
};

// The machine's printers. Every question goes to the printer system afresh.
class PrinterSystem {
public:
    virtual ~PrinterSystem();
    // Names in the printer system's order.
    virtual QStringList PrinterNames() = 0;
    virtual QString DefaultPrinterName() = 0;
    virtual bool HasPrinter(const QString& name) = 0;
    virtual QList<QPageSize> SupportedPageSizes(const QString& name) = 0;
    // The paper the printer uses unless a job asks for another; invalid when it cannot be told.
    virtual QPageSize DefaultPageSize(const QString& name) = 0;
    virtual bool SupportsCustomPageSizes(const QString& name) = 0;
    virtual int OrientationCaps(const QString& name) = 0;
    // Margins of the printable area in points for that page on that printer.
    virtual QMarginsF PrintableMargins(const QString& name, const QPageSize& size,
                                       QPageLayout::Orientation orientation) = 0;
    // A job on the named printer; throws PrinterError(kInvalidPrinterName) for an unknown one.
    virtual std::unique_ptr<PrintJob> OpenJob(const QString& name) = 0;

    // Where jobs are spooled (the system's temporary folder unless set).
    void SetSpoolDir(const QString& dir) { spoolDir_ = dir; }
    QString SpoolDir() const;

private:
    QString spoolDir_;
};

// The CUPS queues, through Qt Print Support and libcups. The server is the one libcups finds
// (CUPS_SERVER, client.conf, the local socket), looked up again on every question.
class CupsPrinterSystem : public PrinterSystem {
public:
    QStringList PrinterNames() override;
    QString DefaultPrinterName() override;
    bool HasPrinter(const QString& name) override;
    QList<QPageSize> SupportedPageSizes(const QString& name) override;
    QPageSize DefaultPageSize(const QString& name) override;
    bool SupportsCustomPageSizes(const QString& name) override;
    int OrientationCaps(const QString& name) override;
    QMarginsF PrintableMargins(const QString& name, const QPageSize& size,
                               QPageLayout::Orientation orientation) override;
    std::unique_ptr<PrintJob> OpenJob(const QString& name) override;
};

// Printers that write PDF files: each job lands whole at the printer's output path.
struct PdfPrinter {
    QString name;
    QString outputPath;
    // The first is the printer's default paper.
    QList<QPageSize> sizes{QPageSize(QPageSize::A4), QPageSize(QPageSize::A3)};
    bool customSizes = true;
    int orientationCaps = 90;
    // Printable-area margins of a portrait page, in points; turned with the page for landscape.
    QMarginsF margins;
};

// The printer system of this module (each module that links kxplatform has its own): the
// innermost ScopedPrinterSystem, else the source set with SetPrinterSystemSource, else a
// CupsPrinterSystem. The grid's printing asks it; the application's printer manager keeps its own.
PrinterSystem& Printers();
// A host hands its Printers to the modules it loads, so that the printers it installs reach them.
// Null (or this module's own Printers) removes the source.
void SetPrinterSystemSource(PrinterSystem& (*source)());

// Installs a printer system for the lifetime of this object and puts the previous one back.
class ScopedPrinterSystem {
public:
    explicit ScopedPrinterSystem(PrinterSystem& printers);
    ~ScopedPrinterSystem();
    ScopedPrinterSystem(const ScopedPrinterSystem&) = delete;
    ScopedPrinterSystem& operator=(const ScopedPrinterSystem&) = delete;

private:
    PrinterSystem* previous_;
};

class PdfPrinterSystem : public PrinterSystem {
public:
    explicit PdfPrinterSystem(std::vector<PdfPrinter> printers = {});
    void AddPrinter(PdfPrinter printer);
    void RemovePrinter(const QString& name);
    // How many times the printers were listed.
    int EnumerationCount() const { return enumerations_; }

    QStringList PrinterNames() override;
    QString DefaultPrinterName() override;
    bool HasPrinter(const QString& name) override;
    QList<QPageSize> SupportedPageSizes(const QString& name) override;
    QPageSize DefaultPageSize(const QString& name) override;
    bool SupportsCustomPageSizes(const QString& name) override;
    int OrientationCaps(const QString& name) override;
    QMarginsF PrintableMargins(const QString& name, const QPageSize& size,
                               QPageLayout::Orientation orientation) override;
    std::unique_ptr<PrintJob> OpenJob(const QString& name) override;

private:
    const PdfPrinter* Find(const QString& name) const;

    std::vector<PdfPrinter> printers_;
    int enumerations_ = 0;
};

} // namespace kx
