#pragma once
// The program's printer manager: the printer list of the print dialog, printers and device
// contexts opened by list name, paper forms found or added by size in whole millimetres, and the
// way a printer turns landscape pages. It works over a printer system of the printers layer, so
// tests run it over PDF printers.
#include "kx/KxPrinterSystem.h"

#include <QPageSize>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <utility>
#include <vector>

class QPrinter;

// One entry of the printer list. Every entry has an empty Driver; CUPS has no ports either.
struct TPrinterDevice {
    QString Driver;
    QString Device;
    QString Port;
};

// The names shown to the user, each with its device, in the printer system's order.
class TPrinterList {
public:
    int Count() const { return static_cast<int>(entries_.size()); }
    bool IsEmpty() const { return entries_.empty(); }
    const QString& Name(int index) const { return entries_.at(static_cast<std::size_t>(index)).first; }
    const TPrinterDevice& Device(int index) const {
        return entries_.at(static_cast<std::size_t>(index)).second;
    }
    // -1 when the name is not listed.
    int IndexOf(const QString& name) const;
    QStringList Names() const;

    void Append(QString name, TPrinterDevice device) {
        entries_.emplace_back(std::move(name), std::move(device));
    }
    void Clear() { entries_.clear(); }

private:
    std::vector<std::pair<QString, TPrinterDevice>> entries_;
};

// An open printer, by which paper forms are asked for. Move-only; closed when closed or destroyed.
class TPrinterHandle {
public:
    TPrinterHandle() = default;
    TPrinterHandle(TPrinterHandle&& other) noexcept
        : name_(std::exchange(other.name_, QString())) {}
    TPrinterHandle& operator=(TPrinterHandle&& other) noexcept {
        name_ = std::exchange(other.name_, QString());
        return *this;
    }
    TPrinterHandle(const TPrinterHandle&) = delete;
    TPrinterHandle& operator=(const TPrinterHandle&) = delete;

    bool IsOpen() const { return !name_.isEmpty(); }
    const QString& PrinterName() const { return name_; }

private:
    friend class TKxPrinter;
    explicit TPrinterHandle(QString name)
        : name_(std::move(name)) {}
    QString name_;
};

// A printer device context: one print job on one printer, painted through its QPrinter.
// Deleting it (or destroying it) before the job was handed over discards every page drawn.
class TPrinterDC {
public:
    TPrinterDC() = default;
    bool IsValid() const { return job_ != nullptr; }
    kx::PrintJob& Job() { return *job_; }
    QPrinter& Printer() { return job_->Printer(); }

private:
    friend class TKxPrinter;
    explicit TPrinterDC(std::unique_ptr<kx::PrintJob> job)
        : job_(std::move(job)) {}
    std::unique_ptr<kx::PrintJob> job_;
};

// A paper form added in this run (CUPS has no forms database; nothing reaches the system).
struct TPaperForm {
    QString Name;
    int Width = 0; // mm
    int Height = 0;
};

class TKxPrinter {
public:
    explicit TKxPrinter(std::unique_ptr<kx::PrinterSystem> system);

    kx::PrinterSystem& System() { return *system_; }

    // Built on the first call; the same list afterwards, until ClearPrinterList.
    const TPrinterList& GetPrinterList();
    void ClearPrinterList();

    // Both throw kx::PrinterError(kx::kInvalidPrinterName) for a name that is not listed or that
    // the printer system no longer knows.
    TPrinterHandle OpenPrinterByName(const QString& name);
    void ClosePrinterHandle(TPrinterHandle& handle);
    TPrinterDC CreatePrinterDC(const QString& name);
    void DeletePrinterDC(TPrinterDC& dc);

    // 90 or 270 (degrees a portrait page is turned for landscape), 0 without landscape, -1 when
    // it cannot be told. The port is unused: CUPS has none.
    int GetOrientationCaps(const QString& device, const QString& port);

    // The first size the printer lists within 0.2 mm of width x height (same order), else a form
    // added in this run of exactly that size. Gives the form name.
    bool FindPaperForm(const TPrinterHandle& handle, int width, int height, QString& formName);
    // Keeps a form of that size for the printer for the rest of the run.
    void AddPaperForm(const TPrinterHandle& handle, int width, int height, const QString& formName);
    // The name of a form of that size, found or added now (named from the clock).
    QString EnsurePaperForm(const TPrinterHandle& handle, int width, int height);
    // The page of a form that FindPaperForm or EnsurePaperForm named; invalid for another name.
    QPageSize PaperFormPageSize(const TPrinterHandle& handle, const QString& formName);
    // The forms added for a printer in this run, oldest first.
    std::vector<TPaperForm> AddedPaperForms(const QString& printerName) const;

private:
    const TPrinterDevice* FindDevice(const QString& name);
    void CheckPrinter(const QString& name);
    static const QString& OpenName(const TPrinterHandle& handle);

    std::unique_ptr<kx::PrinterSystem> system_;
    TPrinterList list_;
    bool listBuilt_ = false;
    std::map<QString, std::vector<TPaperForm>> forms_;
};

// The program's printer manager, over the CUPS queues.
TKxPrinter& PrinterHelper();

// "F_" + year, month, day, hour, minute, second and millisecond of a date-time value, each
// without leading zeros: the name of a paper form added at that moment.
QString FormNameFromClock(double now);
