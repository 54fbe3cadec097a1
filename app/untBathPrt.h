#pragma once
// Batch printing, "批量打印向导": the open template printed once per row of an Excel sheet. Step
// one loads the workbook into a grid control, step two shows the template with a lettered marker
// on every input item and lets the user give each marker a sheet column, step three prints the
// rows through the print dialog and stores what was printed.
//
// The headless parts come first: the column letters, the input items and their markers, and the
// records of a batch.
#include "KXGridLib.h"
#include "KxPrinters.h"

#include "untKxWndHelper.h"

#include "kx/FileStamp.h"

#include <QByteArray>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class TKxEdit;
class TKxItem;
class TKxWnd;
namespace kxcom {
class KxControlHost;
} // namespace kxcom

// Spreadsheet column letters of a column index from 0: A … Z, AA … ZZ, AAA … (bijective base
// 26, for every n >= 0); empty for a negative n.
QString ColumnLetters(int n);
// The column choices of a sheet of that many columns: "列 A", "列 B" …
QStringList ColumnChoices(int columnCount);

// One input item of the template and its marker on the wizard's canvas.
struct TItemNamePos {
    QByteArray Name; // code page 936
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Right = 0;
    std::int32_t Bottom = 0;
    TKxEdit* Marker = nullptr; // owned by the canvas
    std::int32_t InputOrder = 0;
};

// Walks the canvas's items from the last to the first, lists the input items a row fills (the
// eight kinds with a value that are neither read-only nor a formula's target, and every check
// mark) and removes every item of those nine kinds; lines, rectangles, labels and pictures stay.
// The list comes sorted by input order.
std::vector<TItemNamePos> TakeInputItems(TKxWnd& canvas);
// Adds marker k (an edit showing ColumnLetters(k), bold, 12 points, centred, on a white ground)
// on entry k's rectangle and sets the entry's Marker.
void PlaceMarkers(TKxWnd& canvas, std::vector<TItemNamePos>& entries);
// The marker background of a chosen row, and of the others.
inline constexpr std::uint32_t kMarkerChosen = 0x0000FF;
inline constexpr std::uint32_t kMarkerPlain = 0xFFFFFF;

// One mapped value-list row: the entry's item name and the sheet column chosen for it.
struct TBatchField {
    QByteArray Name;
    int Column = 0;
};

// A row whose value the template refuses (an impossible date, an amount its item cannot show).
class TBatchRowError : public std::runtime_error {
public:
    TBatchRowError(int row, const std::string& message)
        : std::runtime_error(message)
        , Row(row) {}
    int Row; // sheet row, from 0
};

// The text of a sheet cell (column, row), code page 936; "" for a column beyond the sheet.
using TBatchCellText = std::function<QByteArray(int column, int row)>;

// The records of a batch: each starts from the template's own values (fixed texts, pictures,
// today's dates), takes the row's cells for the mapped names, and goes through a fill-in
// document so that formula targets hold what will print. Raises std::runtime_error when the
// template cannot be read and TBatchRowError for the first row with a refused value; nothing
// is returned then.
std::vector<TKxPrintRecord> BuildBatchRecords(const QString& templateFile,
                                              const std::vector<TBatchField>& fields,
                                              const std::vector<int>& rows, const TBatchCellText& cellText);

// "打印失败，可能是输入数据格式错误！" with the row (from 1), as the print dialog words a refusal.
QString BatchRowErrorText(const TBatchRowError& e);

// ---- The wizard ----------------------------------------------------------------------------

// Run it modally through the dialog service after setting the three inputs. Its grid control is
// made from the ProgID "KXGRID.KXGridCtrl.1" (registered with kxregsvr); printing goes through
// the print dialog on the given printers and the records are stored in the template's table.
class TfrmBathPrt : public QDialog {
    Q_OBJECT
public:
    explicit TfrmBathPrt(QWidget* parent = nullptr, TKxPrinter& printers = PrinterHelper());
    ~TfrmBathPrt() override;

    // Inputs: the template's display name (the print job's name), its file id (the print-record
    // table) and its file.
    QString TempName;
    QString FileId;
    QString TempFile;

    // The input items, one per marker, in marker order.
    const std::vector<TItemNamePos>& ItemList() const { return itemList_; }
    // "列 A" … of the loaded workbook's first sheet.
    const QStringList& DataCols() const { return dataCols_; }
    // The control; raises when it could not be made.
    KXGridLib::KxGrid Grid() const;

    QPlainTextEdit* mmTip = nullptr;
    QTabWidget* pcBathPrt = nullptr;
    QWidget* tsImport = nullptr;
    QLabel* lblImportTip = nullptr;
    QLineEdit* edtFileName = nullptr;
    QPushButton* btnBrowse = nullptr;
    QPushButton* btnNext1 = nullptr;
    QPushButton* btnClose1 = nullptr;
    QWidget* tsMatch = nullptr;
    QLabel* lblItemsTip = nullptr;
    TKxWnd* KxWnd1 = nullptr;
    QLabel* lblMatchTip = nullptr;
    QTableWidget* vlePrtPartDataCol = nullptr;
    QPushButton* btnPrev1 = nullptr;
    QPushButton* btnNext2 = nullptr;
    QPushButton* btnClose2 = nullptr;
    QWidget* tsPrint = nullptr;
    QPointer<kxcom::KxControlHost> KXGrid1;
    QPushButton* btnPrev2 = nullptr;
    QPushButton* btnBeginPrt = nullptr;
    QPushButton* btnClose3 = nullptr;

    void FormCreate();
    void FormShow();
    void btnBrowseClick();
    void btnNext1Click();
    void btnNext2Click();
    void btnPrev1Click();
    void btnPrev2Click();
    void btnClose1Click();
    void btnBeginPrtClick();
    void pcBathPrtChange();
    void vlePrtPartDataColSelectCell(int row);

    // The value-list row's chosen column text ("" for none); setting it is what the pick list does.
    QString ChosenColumn(int row) const;
    void SetChosenColumn(int row, const QString& choice);

public slots:
    // Esc and the close box close with 2, as "关闭" does.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The value-list rows that name a column of the choices: (entry's name, column index).
    std::vector<TBatchField> MappedFields() const;
    int FirstSheetColumns() const;
    // The records of the current sheet's rows (all, or the selected ones); none when a message
    // said why.
    std::optional<std::vector<TKxPrintRecord>> BatchRecords(bool allRows) const;

    TKxPrinter& printers_;
    std::vector<TItemNamePos> itemList_;
    QStringList dataCols_;
    TKxEdit* chosenMarker_ = nullptr;
    bool shown_ = false;
    // TempFile when the wizard read it: the print dialog prints only on that template.
    std::optional<kx::FileStamp> templateRead_;
};
