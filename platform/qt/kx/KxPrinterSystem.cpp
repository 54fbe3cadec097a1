/*
 * Puts two printer back ends behind one interface: CupsPrinterSystem asks CUPS through Qt Print
 * Support and libcups, and PdfPrinterSystem serves a configured list of PDF printers. Each OpenJob
 * builds a PrintJob subclass that owns a QPrinter and sets the page to A4 portrait. StartDoc
 * points the QPrinter at a temporary spool file, and HandOver passes that file to the subclass's
 * Deliver: a CUPS job submission, or a copy to the PDF printer's output path. Printers() picks the
 * system in use, in this order: the innermost ScopedPrinterSystem, then the source set with
 * SetPrinterSystemSource, then a lazily built CupsPrinterSystem.
 */
#include "kx/KxPrinterSystem.h"

#include "kx/AtomicSave.h"
#include "kx/NumberText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryFile>

#include <cups/cups.h>
#include <cups/ppd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace kx {

namespace {

// A PPD larger than this is no PPD; reading stops there.
constexpr qint64 kMaxPpdBytes = 8 * 1024 * 1024;

// Strips spaces, tabs, CR and LF from both ends, so a PPD line ending in CR LF still compares
// equal to its bare value.
std::string_view Trim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

QString MillimetreText(double mm) {
    // Rounds to hundredths before formatting, so values from point conversions come out short:
    // 209.9972 becomes 20999.72, then 21000, then 210.
    return QString::fromStdString(FormatShortest(std::round(mm * 100.0) / 100.0));
}

// Why a spool file could not be made in dir: errno of the failed open, else what the folder says.
QString SpoolFailure(const QString& dir, int error) {
    const QFileInfo info(dir);
    // A failed open that left errno at 0 gets a reason from the folder itself: ENOENT if it is
    // missing, ENOTDIR if it is not a folder, otherwise EACCES.
    if (error == 0)
        error = !info.exists() ? ENOENT : !info.isDir() ? ENOTDIR : EACCES;
    return ErrnoReasonString(error);
}

// libcups keeps the server it found; asking again makes every question see the current
// CUPS_SERVER, as the printer list must reflect the queues of now.
void ResetCupsServer() {
    cupsSetServer(nullptr);
}

// The margins of a portrait page as they lie on the page turned to landscape: with 90 the
// portrait bottom edge becomes the landscape left edge, otherwise the portrait top does.
QMarginsF TurnMargins(const QMarginsF& m, int orientationCaps) {
    // QMarginsF takes left, top, right, bottom. Portrait (10, 20, 30, 40) turns into (40, 10, 20,
    // 30) with 90 and into (20, 30, 40, 10) otherwise.
    if (orientationCaps == 90)
        return QMarginsF(m.bottom(), m.left(), m.top(), m.right());
    return QMarginsF(m.top(), m.right(), m.bottom(), m.left());
}

} // namespace

int OrientationCapsFromPpd(std::string_view ppd) {
    constexpr std::string_view key = "*LandscapeOrientation:";
    // Goes line by line and the first line that starts with the key decides. The key must begin in
    // the first column, and a PPD without it gives 270.
    while (!ppd.empty()) {
        const std::size_t eol = ppd.find('\n');
        std::string_view line = ppd.substr(0, eol);
        ppd = eol == std::string_view::npos ? std::string_view() : ppd.substr(eol + 1);
        if (line.substr(0, key.size()) != key)
            continue;
        // Only Plus90 turns the other way; Minus90, Any and anything else land as 270.
        return Trim(line.substr(key.size())) == "Plus90" ? 90 : 270;
    }
    return 270;
}

std::optional<QPageSize> MatchPageSize(const QList<QPageSize>& sizes, QSizeF millimetres) {
    // The epsilon lets a difference of exactly 0.2 mm pass despite floating error. A4 listed as
    // 595 x 842 pt is about 209.90 x 297.04 mm, so a request of 210 x 297 matches it.
    constexpr double tolerance = 0.2 + 1e-9;
    for (const QPageSize& s : sizes) {
        const QSizeF d = s.size(QPageSize::Millimeter);
        if (std::abs(d.width() - millimetres.width()) <= tolerance &&
            std::abs(d.height() - millimetres.height()) <= tolerance)
            return s;
    }
    return std::nullopt;
}

QString MediaForPage(const QList<QPageSize>& listed, const QPageSize& page) {
    const QSizeF mm = page.size(QPageSize::Millimeter);
    if (const auto match = MatchPageSize(listed, mm))
        return match->key();
    // For example 100 x 150.5 mm with no listed match gives "Custom." followed by both sides
    // rounded to hundredths and then "mm".
    return QStringLiteral("Custom.%1x%2mm").arg(MillimetreText(mm.width()), MillimetreText(mm.height()));
}

// ---- PrintJob

PrintJob::PrintJob(QString printerName, std::unique_ptr<QPrinter> printer, QString spoolDir)
    : pageSize_(QPageSize::A4)
    , printerName_(std::move(printerName))
    , printer_(std::move(printer))
    , spoolDir_(std::move(spoolDir)) {
    // Sets printable-area mode at once, so margins are never applied to a full page before the
    // first SetPage.
    printer_->setFullPage(false);
}

PrintJob::~PrintJob() = default;

void PrintJob::SetPage(const QPageSize& size, QPageLayout::Orientation orientation) {
    pageSize_ = size;
    orientation_ = orientation;
    ApplyPage();
}

// Size and orientation come before the margins because CupsPrintJob::PrintableMargins reads the
// printer's current page layout; set in any other order, it would give the minimum margins of the
// previous page.
void PrintJob::ApplyPage() {
    printer_->setPageSize(pageSize_);
    printer_->setPageOrientation(orientation_);
    // The origin is the printable-area corner: margins exactly the printer's own.
    printer_->setFullPage(false);
    printer_->setPageMargins(PrintableMargins(), QPageLayout::Point);
}

void PrintJob::StartDoc(const QString& docName) {
    docName_ = docName;
    // No ".pdf" suffix: with it Qt would turn a queue's printer into a bare PDF writer.
    auto spool =
        std::make_unique<QTemporaryFile>(QDir(spoolDir_).filePath(QStringLiteral("kxprint-XXXXXX.spool")));
    // Cleared so that SpoolFailure can tell whether the failed open set errno.
    errno = 0;
    if (!spool->open())
        throw PrinterError(QStringLiteral("无法创建打印缓冲文件 %1：%2")
                               .arg(QDir::toNativeSeparators(spoolDir_), SpoolFailure(spoolDir_, errno))
                               .toStdString());
    // Only the name is needed; QPrinter writes the file itself. The QTemporaryFile object keeps
    // the file on disk until it is destroyed, and a second StartDoc replaces it and so deletes the
    // earlier file.
    spool->close();
    spool_ = std::move(spool);
    printer_->setOutputFileName(spool_->fileName());
    printer_->setDocName(docName);
    // Applies the page again once the output file is named, so the spooled document carries the
    // job's size, orientation and margins.
    ApplyPage();
}

void PrintJob::HandOver() {
    if (!spool_)
        throw PrinterError("打印作业尚未开始");
    if (printer_->printerState() == QPrinter::Error)
        throw PrinterError("打印机报告错误");
    // handedOver_ becomes true only once Deliver returns. If Deliver throws, the spool file stays
    // until Discard or the job's destruction.
    Deliver(spool_->fileName());
    handedOver_ = true;
    Discard();
}

void PrintJob::Discard() {
    // Destroying the QTemporaryFile removes its file from disk; a null spool_ also makes a later
    // HandOver throw.
    spool_.reset();
}

// ---- PrinterSystem

PrinterSystem::~PrinterSystem() = default;

QString PrinterSystem::SpoolDir() const {
    // An empty folder setting means the system temporary folder.
    return spoolDir_.isEmpty() ? QDir::tempPath() : spoolDir_;
}

// ---- CUPS

namespace {

class CupsPrintJob : public PrintJob {
public:
    CupsPrintJob(QString name, std::unique_ptr<QPrinter> printer, QString spoolDir, QList<QPageSize> listed)
        : PrintJob(std::move(name), std::move(printer), std::move(spoolDir))
        , listed_(std::move(listed)) {}

protected:
    QMarginsF PrintableMargins() const override {
        // Printer() is non-const, hence the cast; the margins are the minimum ones Qt reports for
        // the page already applied, in points.
        QPageLayout layout = const_cast<CupsPrintJob*>(this)->Printer().pageLayout();
        layout.setUnits(QPageLayout::Point);
        return layout.minimumMargins();
    }

    void Deliver(const QString& spoolFile) override {
        ResetCupsServer();
        const QByteArray name = PrinterName().toUtf8();
        const QByteArray file = QFile::encodeName(spoolFile);
        const QByteArray title = docName_.toUtf8();
        const QByteArray media = MediaForPage(listed_, pageSize_).toUtf8();
        cups_option_t* options = nullptr;
        // Starting from zero options and a null array, cupsAddOption allocates a one-entry array,
        // which is freed below before any throw.
        const int count = cupsAddOption("media", media.constData(), 0, &options);
        // cupsPrintFile2 returns the new job id, or 0 when the server refused the job.
        const int id = cupsPrintFile2(CUPS_HTTP_DEFAULT, name.constData(), file.constData(),
                                      title.constData(), count, options);
        cupsFreeOptions(count, options);
        if (id == 0)
            throw PrinterError(std::string("打印机没有接受打印作业（") + cupsLastErrorString() + "）");
    }

private:
    // The queue's sizes as captured when the job was opened, used to map the page to a media name.
    QList<QPageSize> listed_;
};

} // namespace

QStringList CupsPrinterSystem::PrinterNames() {
    ResetCupsServer();
    return QPrinterInfo::availablePrinterNames();
}

QString CupsPrinterSystem::DefaultPrinterName() {
    ResetCupsServer();
    return QPrinterInfo::defaultPrinterName();
}

bool CupsPrinterSystem::HasPrinter(const QString& name) {
    ResetCupsServer();
    const QPrinterInfo info = QPrinterInfo::printerInfo(name);
    // The name check stops Qt's substitute queue from counting as the one asked for.
    return !info.isNull() && info.printerName() == name;
}

QList<QPageSize> CupsPrinterSystem::SupportedPageSizes(const QString& name) {
    ResetCupsServer();
    return QPrinterInfo::printerInfo(name).supportedPageSizes();
}

QPageSize CupsPrinterSystem::DefaultPageSize(const QString& name) {
    ResetCupsServer();
    return QPrinterInfo::printerInfo(name).defaultPageSize();
}

bool CupsPrinterSystem::SupportsCustomPageSizes(const QString& name) {
    ResetCupsServer();
    return QPrinterInfo::printerInfo(name).supportsCustomPageSizes();
}

int CupsPrinterSystem::OrientationCaps(const QString& name) {
    ResetCupsServer();
    const QByteArray queue = name.toUtf8();
    char path[1024] = "";
    time_t modified = 0;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    const http_status_t status =
        cupsGetPPD3(CUPS_HTTP_DEFAULT, queue.constData(), &modified, path, sizeof path);
#pragma GCC diagnostic pop
    // An empty path means libcups wrote no PPD file, so there is nothing to read or delete.
    if (path[0] == '\0')
        return -1;
    int caps = -1;
    if (status == HTTP_STATUS_OK) {
        QFile ppd(QFile::decodeName(path));
        if (ppd.open(QIODevice::ReadOnly)) {
            // Reads at most kMaxPpdBytes, so a huge file costs no more than that.
            const QByteArray text = ppd.read(kMaxPpdBytes);
            caps = OrientationCapsFromPpd(
                std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
        }
    }
    // The file (or link to the server's copy) is ours to delete.
    ::unlink(path);
    return caps;
}

QMarginsF CupsPrinterSystem::PrintableMargins(const QString& name, const QPageSize& size,
                                              QPageLayout::Orientation orientation) {
    ResetCupsServer();
    // Builds a throw-away QPrinter only to read the layout Qt gives that size and orientation; an
    // unknown or substituted queue gives zero margins.
    const QPrinterInfo info = QPrinterInfo::printerInfo(name);
    if (info.isNull())
        return {};
    QPrinter printer(info, QPrinter::HighResolution);
    if (printer.printerName() != name)
        return {};
    printer.setPageSize(size);
    printer.setPageOrientation(orientation);
    QPageLayout layout = printer.pageLayout();
    layout.setUnits(QPageLayout::Point);
    return layout.minimumMargins();
}

std::unique_ptr<PrintJob> CupsPrinterSystem::OpenJob(const QString& name) {
    ResetCupsServer();
    const QPrinterInfo info = QPrinterInfo::printerInfo(name);
    // Qt quietly falls back to another queue for a name it does not know: check both ways.
    if (info.isNull() || info.printerName() != name)
        throw PrinterError(kInvalidPrinterName);
    auto printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    // A non-native output format would write a file rather than feed the queue, so the job is
    // refused.
    if (printer->printerName() != name || printer->outputFormat() != QPrinter::NativeFormat)
        throw PrinterError(kInvalidPrinterName);
    auto job =
        std::make_unique<CupsPrintJob>(name, std::move(printer), SpoolDir(), info.supportedPageSizes());
    job->SetPage(QPageSize(QPageSize::A4), QPageLayout::Portrait);
    return job;
}

// ---- PDF printers

namespace {

class PdfPrintJob : public PrintJob {
public:
    PdfPrintJob(const PdfPrinter& p, std::unique_ptr<QPrinter> printer, QString spoolDir)
        : PrintJob(p.name, std::move(printer), std::move(spoolDir))
        , printer_(p) {}

protected:
    QMarginsF PrintableMargins() const override {
        // Taken from the configured portrait margins, turned for landscape, so no QPrinter is
        // asked.
        return orientation_ == QPageLayout::Landscape
                   ? TurnMargins(printer_.margins, printer_.orientationCaps)
                   : printer_.margins;
    }

    void Deliver(const QString& spoolFile) override {
        QFile in(spoolFile);
        // Cleared so that FileErrorReason can tell whether this open set errno.
        errno = 0;
        if (!in.open(QIODevice::ReadOnly))
            throw PrinterError(
                QStringLiteral("无法读取打印缓冲文件：%1").arg(FileErrorReason(in, errno)).toStdString());
        const QByteArray bytes = in.readAll();
        if (in.error() != QFileDevice::NoError)
            throw PrinterError(
                QStringLiteral("无法读取打印缓冲文件：%1").arg(FileErrorReason(in, errno)).toStdString());
        // SaveWholeFile returns a reason only on failure; an empty optional means the PDF landed
        // whole.
        if (const std::optional<QString> failure = SaveWholeFile(printer_.outputPath, bytes))
            throw PrinterError(QStringLiteral("无法写入 %1：%2")
                                   .arg(QDir::toNativeSeparators(printer_.outputPath), *failure)
                                   .toStdString());
    }

private:
    // A copy, so RemovePrinter or AddPrinter after OpenJob leaves the job's settings and output
    // path unchanged.
    PdfPrinter printer_;
};

} // namespace

PdfPrinterSystem::PdfPrinterSystem(std::vector<PdfPrinter> printers)
    : printers_(std::move(printers)) {}

void PdfPrinterSystem::AddPrinter(PdfPrinter printer) {
    printers_.push_back(std::move(printer));
}

void PdfPrinterSystem::RemovePrinter(const QString& name) {
    // Removes every printer of that name, and invalidates pointers that Find returned earlier.
    std::erase_if(printers_, [&](const PdfPrinter& p) { return p.name == name; });
}

const PdfPrinter* PdfPrinterSystem::Find(const QString& name) const {
    const auto it =
        std::find_if(printers_.begin(), printers_.end(), [&](const PdfPrinter& p) { return p.name == name; });
    return it == printers_.end() ? nullptr : &*it;
}

QStringList PdfPrinterSystem::PrinterNames() {
    // Counts the PrinterNames calls, which EnumerationCount reports.
    ++enumerations_;
    QStringList names;
    for (const PdfPrinter& p : printers_)
        names << p.name;
    return names;
}

QString PdfPrinterSystem::DefaultPrinterName() {
    return printers_.empty() ? QString() : printers_.front().name;
}

bool PdfPrinterSystem::HasPrinter(const QString& name) {
    return Find(name) != nullptr;
}

QList<QPageSize> PdfPrinterSystem::SupportedPageSizes(const QString& name) {
    const PdfPrinter* p = Find(name);
    return p ? p->sizes : QList<QPageSize>();
}

QPageSize PdfPrinterSystem::DefaultPageSize(const QString& name) {
    const PdfPrinter* p = Find(name);
    // The first listed size is the default; with no sizes the result is an invalid QPageSize.
    return p && !p->sizes.isEmpty() ? p->sizes.front() : QPageSize();
}

bool PdfPrinterSystem::SupportsCustomPageSizes(const QString& name) {
    const PdfPrinter* p = Find(name);
    return p && p->customSizes;
}

int PdfPrinterSystem::OrientationCaps(const QString& name) {
    const PdfPrinter* p = Find(name);
    return p ? p->orientationCaps : -1;
}

// The page size is not used, so every size gets the same margins.
QMarginsF PdfPrinterSystem::PrintableMargins(const QString& name, const QPageSize&,
                                             QPageLayout::Orientation orientation) {
    const PdfPrinter* p = Find(name);
    if (!p)
        return {};
    return orientation == QPageLayout::Landscape ? TurnMargins(p->margins, p->orientationCaps) : p->margins;
}

std::unique_ptr<PrintJob> PdfPrinterSystem::OpenJob(const QString& name) {
    const PdfPrinter* p = Find(name);
    if (!p)
        throw PrinterError(kInvalidPrinterName);
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    auto job = std::make_unique<PdfPrintJob>(*p, std::move(printer), SpoolDir());
    job->SetPage(QPageSize(QPageSize::A4), QPageLayout::Portrait);
    return job;
}

namespace {
// Set only by ScopedPrinterSystem; it overrides the source and the CUPS fallback.
PrinterSystem* g_currentPrinters = nullptr;
PrinterSystem& (*g_printersSource)() = nullptr;
} // namespace

PrinterSystem& Printers() {
    if (g_currentPrinters)
        return *g_currentPrinters;
    if (g_printersSource)
        return g_printersSource();
    // Built on the first call that falls through, and lives until the program ends.
    static CupsPrinterSystem cups;
    return cups;
}

void SetPrinterSystemSource(PrinterSystem& (*source)()) {
    // Our own Printers as the source would call itself for ever.
    g_printersSource = source == &Printers ? nullptr : source;
}

ScopedPrinterSystem::ScopedPrinterSystem(PrinterSystem& printers)
    : previous_(g_currentPrinters) {
    g_currentPrinters = &printers;
}

ScopedPrinterSystem::~ScopedPrinterSystem() {
    g_currentPrinters = previous_;
}

} // namespace kx
