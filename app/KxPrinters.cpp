/*
 * Implements the printer manager. The printer list is built once from the printer system's names,
 * and a list name can be opened as a handle or a print job only while it is both listed and still
 * known to the system. A handle carries nothing but the printer name, so every paper-form call
 * first checks that the name is non-empty and then uses it as the key into forms_. A size is
 * looked up first among the printer's own page sizes and then among the forms added in this run,
 * which live only in memory. PrinterHelper gives the single process-wide manager over CUPS.
 */
#include "KxPrinters.h"

#include "kx/Clock.h"
#include "kx/DateText.h"

#include <QPrinter>

#include <algorithm>
#include <cmath>

// A linear scan from the front, so if a name is listed twice the first entry wins.
int TPrinterList::IndexOf(const QString& name) const {
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].first == name)
            return static_cast<int>(i);
    return -1;
}

QStringList TPrinterList::Names() const {
    QStringList names;
    for (const auto& e : entries_)
        names << e.first;
    return names;
}

TKxPrinter::TKxPrinter(std::unique_ptr<kx::PrinterSystem> system)
    : system_(std::move(system)) {}

// The list is a snapshot: printers added or removed later are not seen until ClearPrinterList.
// Each entry's Device is the listed name itself, with an empty Driver and Port.
const TPrinterList& TKxPrinter::GetPrinterList() {
    if (!listBuilt_) {
        list_.Clear();
        for (const QString& name : system_->PrinterNames())
            list_.Append(name, TPrinterDevice{QString(), name, QString()});
        listBuilt_ = true;
    }
    return list_;
}

void TKxPrinter::ClearPrinterList() {
    list_.Clear();
    listBuilt_ = false;
}

// The returned pointer points into list_ and is valid only until the list is cleared or rebuilt.
const TPrinterDevice* TKxPrinter::FindDevice(const QString& name) {
    const TPrinterList& list = GetPrinterList();
    const int i = list.IndexOf(name);
    return i < 0 ? nullptr : &list.Device(i);
}

// A listed name whose queue is gone (deleted after the list was built) is as unknown as any.
void TKxPrinter::CheckPrinter(const QString& name) {
    const TPrinterDevice* device = FindDevice(name);
    // A null device means the name is not in the list; HasPrinter asks the system again, so a
    // listed but vanished queue fails the same way.
    if (!device || !system_->HasPrinter(device->Device))
        throw kx::PrinterError(kx::kInvalidPrinterName);
}

// An empty name marks a closed handle (default-built, moved from or closed), and it is refused
// before any form lookup.
const QString& TKxPrinter::OpenName(const TPrinterHandle& handle) {
    if (!handle.IsOpen())
        throw kx::PrinterError("Invalid printer handle");
    return handle.PrinterName();
}

TPrinterHandle TKxPrinter::OpenPrinterByName(const QString& name) {
    CheckPrinter(name);
    // FindDevice cannot be null here, because CheckPrinter has just passed for the same name.
    return TPrinterHandle(FindDevice(name)->Device);
}

void TKxPrinter::ClosePrinterHandle(TPrinterHandle& handle) {
    // Closing only empties the handle; nothing is released at the printer system.
    handle = TPrinterHandle();
}

TPrinterDC TKxPrinter::CreatePrinterDC(const QString& name) {
    CheckPrinter(name);
    // The job is owned by the returned DC, and emptying or destroying the DC drops it.
    return TPrinterDC(system_->OpenJob(FindDevice(name)->Device));
}

void TKxPrinter::DeletePrinterDC(TPrinterDC& dc) {
    dc = TPrinterDC();
}

int TKxPrinter::GetOrientationCaps(const QString& device, const QString& /*port*/) {
    return system_->OrientationCaps(device);
}

bool TKxPrinter::FindPaperForm(const TPrinterHandle& handle, int width, int height, QString& formName) {
    const QString& printer = OpenName(handle);
    // The printer's own sizes are tried first, so an added form whose size the printer already
    // lists is never found by size. For example, 210 x 297 on a printer that lists A4 gives A4's
    // key.
    if (const auto listed = kx::MatchPageSize(system_->SupportedPageSizes(printer), QSizeF(width, height))) {
        formName = listed->key();
        return true;
    }
    const auto it = forms_.find(printer);
    if (it == forms_.end())
        return false;
    // Added forms are searched oldest first and must match in whole millimetres, so the oldest
    // form of a size wins here.
    for (const TPaperForm& form : it->second) {
        if (form.Width == width && form.Height == height) {
            formName = form.Name;
            return true;
        }
    }
    return false;
}

void TKxPrinter::AddPaperForm(const TPrinterHandle& handle, int width, int height, const QString& formName) {
    const QString& printer = OpenName(handle);
    if (width <= 0 || height <= 0)
        throw kx::PrinterError("Invalid paper size");
    // Forms are appended without checking for a repeated name or size.
    forms_[printer].push_back(TPaperForm{formName, width, height});
}

QString TKxPrinter::EnsurePaperForm(const TPrinterHandle& handle, int width, int height) {
    QString name;
    if (FindPaperForm(handle, width, height, name))
        return name;
    // The new form goes under a name taken from the current clock, so a later FindPaperForm for
    // this size finds it.
    name = FormNameFromClock(kx::Now());
    AddPaperForm(handle, width, height, name);
    return name;
}

QPageSize TKxPrinter::PaperFormPageSize(const TPrinterHandle& handle, const QString& formName) {
    const QString& printer = OpenName(handle);
    // Listed keys are checked first, so an added form that carries the same name as a listed key
    // is never reached.
    for (const QPageSize& size : system_->SupportedPageSizes(printer))
        if (size.key() == formName)
            return size;
    const auto it = forms_.find(printer);
    if (it != forms_.end()) {
        // The newest form of that name wins, as a later AddForm of the same name would replace it.
        for (auto f = it->second.rbegin(); f != it->second.rend(); ++f)
            if (f->Name == formName)
                return QPageSize(QSizeF(f->Width, f->Height), QPageSize::Millimeter, f->Name,
                                 QPageSize::ExactMatch);
    }
    // A default QPageSize, which is invalid, for a name that neither source knows.
    return QPageSize();
}

std::vector<TPaperForm> TKxPrinter::AddedPaperForms(const QString& printerName) const {
    const auto it = forms_.find(printerName);
    // Returns a copy, so later additions do not change it.
    return it == forms_.end() ? std::vector<TPaperForm>() : it->second;
}

TKxPrinter& PrinterHelper() {
    // A function-local static: it is built on the first call only, and C++ makes that
    // initialisation thread-safe.
    static TKxPrinter helper(std::make_unique<kx::CupsPrinterSystem>());
    return helper;
}

QString FormNameFromClock(double now) {
    // The whole day and the time of day as the date-time value holds them (the time part of a
    // value before 1899-12-30 counts forward from midnight too).
    if (!std::isfinite(now) || std::abs(now) > 1e7)
        return QStringLiteral("F_0");
    double day = std::trunc(now);
    // The time part is made positive before scaling. For example, now = 12.75 gives day 12 and ms
    // 64800000, which reads as 18:00:00.000; now = -1.25 gives day -1 and ms 21600000, which reads
    // as 6:00.
    long long ms = std::llround(std::abs(now - day) * 86400000.0);
    // Rounding can reach a full day (e.g. a fraction of 0.9999999999); that carries into the next
    // day, away from zero.
    if (ms >= 86400000LL) {
        ms -= 86400000LL;
        day += now < 0 ? -1 : 1;
    }
    const auto date = kx::DateFromDayCount(static_cast<long long>(day));
    // A day count the date routine cannot turn into a date gives "F_0" too.
    if (!date)
        return QStringLiteral("F_0");
    return QStringLiteral("F_%1%2%3%4%5%6%7")
        .arg(date->year)
        .arg(date->month)
        .arg(date->day)
        .arg(ms / 3600000)
        .arg(ms / 60000 % 60)
        .arg(ms / 1000 % 60)
        .arg(ms % 1000);
}
