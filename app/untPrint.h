#pragma once
// The print dialog: bills onto pre-printed stock. The arithmetic (calibration margins, where the
// template lands on the sheet, which paper a job asks for) is kept in plain functions below it.
#include "KxPrinters.h"

#include "untKxWndHelper.h"

#include "kx/FileStamp.h"

#include <QDialog>
#include <QPageSize>
#include <QPoint>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPainter;
class QProgressBar;
class QPushButton;
class QRadioButton;
class TKxFillInDoc;
class TKxWnd_RT;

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
    // The short and long side of the sheet in units when the job goes on paper other than the
    // extent's (the printer's own, in place of A4); empty for the extent's own paper.
    QSize Sheet;
};

// Where the template's top-left corner lands, in units from the printable-area corner: the
// margins plus the shift that puts a template smaller than the sheet where the feed puts the paper.
// On another sheet the template lands as extent A4 would put it on A4, with that sheet's sides.
QPoint PrintOffset(const TPrintPlacement& p);

// The short and long side of a paper in units, each rounded halves to even (A4: 794 x 1123).
QSize SheetSides(const QPageSize& paper);

// The paper of an extent in whole millimetres: A4 210x297, A3 297x420, or the template page
// rounded halves to even. The template's own paper is the sheet as it enters the printer: for a
// landscape feed, which turns the page a quarter, it is turned too, so that the page the job
// draws on has the template's width and height whichever orientation was chosen.
QSize PaperSizeMm(int extent, int pageWidth, int pageHeight, bool landscape);

struct TPaperChoice {
    QPageSize Page;
    // The paper as the clerk knows it: A4, A3, or the template's width x height as the page setup
    // shows it, whichever the orientation.
    QSize Millimetres;
    // False when the printer lists no such size and takes no custom sizes: the dialog warns, and
    // a job the clerk lets go on goes on PrinterPaper instead.
    bool Supported = true;
    // The printer's own paper (its default; A4 when it names none).
    QPageSize PrinterPaper;
};

// The page to ask the printer for. The template's own size is found among the printer's sizes
// or kept as a paper form of this run (EnsurePaperForm).
TPaperChoice ChoosePaper(TKxPrinter& printers, const TPrinterHandle& handle, int extent, int pageWidth,
                         int pageHeight, bool landscape);

// The question asked before printing on paper the printer cannot take.
QString PaperWarningText(const QSize& millimetres);

// Modal results of the print dialog; prReopenTemplate only from PrintCurrentBill.
enum TPrintResult { prNone = 0, prPrinted = 1, prClosed = 2, prAdjustTemplate = 4, prReopenTemplate = 8 };

// The print dialog "打印". The caller sets JobName, TemplateFile, Records and btnTip's visibility,
// runs it through the dialog service and reads the result: 1 when the printer system accepted the
// whole job, 2 when it was closed, cancelled or failed, 4 when the user chose to adjust the template.
class TfrmPrint : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPrint(QWidget* parent = nullptr, TKxPrinter& printers = PrinterHelper());
    ~TfrmPrint() override;

    // Inputs.
    QString JobName;
    QString TemplateFile;
    std::vector<TKxPrintRecord> Records;
    // What TemplateFile was when the records were filled in: when the file is no longer that one
    // (another program saved or removed the template), the dialog says so and cannot print.
    std::optional<kx::FileStamp> TemplateRead;

    // Set by Cancel or by a failed step; the job is then discarded.
    bool Aborted = false;
    // True while a job runs.
    bool Printing() const { return printing_; }

    // The template the records are printed with; never shown.
    std::unique_ptr<TKxFillInDoc> KxWnd_RT;

    // The settings panel.
    QWidget* pnlPrint = nullptr;
    QLabel* lblPrinter = nullptr;
    QComboBox* cboxPrinter = nullptr;
    QLabel* lblPaperEntryMode = nullptr;
    QComboBox* cboxPaperEntryMode = nullptr;
    QLabel* lblPrintExtent = nullptr;
    QComboBox* cboxPrintExtent = nullptr;
    QGroupBox* grpOrientation = nullptr;
    QLabel* imgPortrait = nullptr;
    QRadioButton* rbPortrait = nullptr;
    QLabel* imgLandscape = nullptr;
    QRadioButton* rbLandscape = nullptr;
    QGroupBox* grpMargins = nullptr;
    QLabel* lblLeftMargin = nullptr;
    QLineEdit* edtLeftMargin = nullptr;
    QLabel* lblTopMargin = nullptr;
    QLineEdit* edtTopMargin = nullptr;
    QLabel* lblNote = nullptr;
    QPushButton* btnTip = nullptr;
    QPushButton* btnPrt = nullptr;
    QPushButton* btnClose = nullptr;
    // The progress panel, shown while more than one record prints.
    QWidget* pnlPrintProgress = nullptr;
    QLabel* pnlInfo = nullptr;
    QProgressBar* pgsbarPrintProgress = nullptr;
    QPushButton* btnCancel = nullptr;

    void FormCreate();
    void FormShow();
    void cboxPrinterChange();
    void btnPrtClick();
    void btnCloseClick();
    void btnCancelClick();
    void btnTipClick();
    // Checks the settings in order, showing the first that is missing; stores them when all pass.
    bool ValidatePrintSettings();

public slots:
    // Esc and the close box cancel a running job; otherwise they close with 2.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // One record as one page; first tells whether a new page must be started.
    void PrintOnePage(QPainter& painter, QPrinter& printer, const TKxPrintRecord& record, bool first);
    void SetPrinting(bool printing, bool progress);
    void ShowLoadMessage(const QString& text);

    TKxPrinter& printers_;
    QPoint offset_;
    bool printing_ = false;
    bool formShown_ = false;
};

// Where print records of printed bills go (the print-record table); raises on failure.
using TPrintRecordStore =
    std::function<void(const QString& fileId, const std::vector<TKxPrintRecord>& records)>;
// Asked before anything is printed whether the store would take the records; raises with the
// reason when it would not (CheckPrintRecordsCanBeStored).
using TPrintRecordCheck = TPrintRecordStore;

// The main window's Print command: the canvas's bill (its open editor committed first) through
// the print dialog, with the template of fileId (empty: none open). On 1 the record goes to the
// store. Gives the dialog's result (4: the caller opens the designer), 0 when no dialog ran.
// Given templateRead (what the template file was when the canvas read it), a file another
// program changed or removed since is told first and nothing is printed or recorded: 8 when
// the clerk chose to open the template again, else 0.
int PrintCurrentBill(QWidget* owner, TKxWnd_RT& canvas, const QString& fileId, const TPrintRecordStore& store,
                     TKxPrinter& printers = PrinterHelper(), const TPrintRecordCheck& check = {},
                     const kx::FileStamp* templateRead = nullptr);

// Runs a prepared print dialog through the dialog service; when it printed (1) its records go to
// the store, a failure shown as "保存打印记录失败！" with the reason. Gives the dialog's result.
// The store step of Print and of batch printing. No print without its record: a check that
// refuses the records first is shown ("无法保存打印记录，票据没有打印：" and the reason) and no
// dialog opens (0).
int ExecPrintDialog(TfrmPrint& frm, const QString& fileId, const TPrintRecordStore& store,
                    const TPrintRecordCheck& check = {});
