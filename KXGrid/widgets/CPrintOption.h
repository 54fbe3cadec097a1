#pragma once
// The print-options dialog "打印选项": the printer and the pages to print. OK gives 1 with the
// chosen printer and a page range inside the layout; Cancel, Esc and the close box give 2.
#include "KXGridPrinting.h"

#include <QDialog>

#include <cstdint>
#include <vector>

class CKXUpDown;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class CPrintOption : public QDialog {
    Q_OBJECT

public:
    // pageCount is that of the layout to print (at least 1).
    CPrintOption(std::int32_t pageCount, QWidget* parent = nullptr);

    // After OK: 0-based pages, both inclusive, and the chosen printer.
    std::int32_t From() const { return from_; }
    std::int32_t To() const { return to_; }
    const KXPrinterEntry& Printer() const { return printer_; }

    void reject() override;

    QComboBox* cboxPrinter;
    QRadioButton* rbAll;
    QRadioButton* rbRange;
    QLineEdit* edtFrom;
    CKXUpDown* udFrom;
    QLineEdit* edtTo;
    CKXUpDown* udTo;
    QPushButton* btnOk;
    QPushButton* btnCancel;

private:
    void Step(QLineEdit* edit, int step);
    void OkClick();

    std::int32_t pageCount_;
    std::vector<KXPrinterEntry> printers_;
    std::int32_t from_ = 0;
    std::int32_t to_ = -1;
    KXPrinterEntry printer_;
};
