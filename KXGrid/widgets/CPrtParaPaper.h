#pragma once
// Page "页面" of the page-setup dialog: orientation, zoom, title rows and columns, and the paper
// of the default printer.
#include "CPrtParaPage.h"
#include "KXGridPrinting.h"

#include <vector>

class CKXUpDown;
class QComboBox;
class QLineEdit;
class QRadioButton;

class CPrtParaPaper : public CPrtParaPage {
    Q_OBJECT

public:
    CPrtParaPaper(const PRTPARA& para, QWidget* parent = nullptr);

    std::optional<KXPageRefusal> Check() const override;
    // The whole copy, with this page's fields.
    void WriteBack(PRTPARA& result) const override;

    // The papers listed, with their codes, and the printer they come from.
    const std::vector<KXPaperName>& Papers() const { return papers_; }
    const KXPrinterEntry& PaperPrinter() const { return printer_; }

    QRadioButton* rbPortrait;
    QRadioButton* rbLandscape;
    QRadioButton* rbZoom;
    QLineEdit* edtZoom;
    CKXUpDown* udZoom;
    QRadioButton* rbFitOnePage;
    QLineEdit* edtTopTitle;
    CKXUpDown* udTopTitle;
    QLineEdit* edtLeftTitle;
    CKXUpDown* udLeftTitle;
    QLineEdit* edtBottomTitle;
    CKXUpDown* udBottomTitle;
    QComboBox* cboxPaper;
    QLineEdit* edtPaperWidth;
    QLineEdit* edtPaperHeight;

private:
    void LoadPapers();
    void ShowPaperSize();
    void StepZoom(int step);

    KXPrinterEntry printer_;
    std::vector<KXPaperName> papers_;
};
