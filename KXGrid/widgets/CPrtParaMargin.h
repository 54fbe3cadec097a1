#pragma once
// Page "页边距/打印顺序" of the page-setup dialog: margins, header and footer distances,
// centring and the page order.
#include "CPrtParaPage.h"

class QCheckBox;
class QLineEdit;
class QRadioButton;

class CPrtParaMargin : public CPrtParaPage {
    Q_OBJECT

public:
    CPrtParaMargin(const PRTPARA& para, QWidget* parent = nullptr);

    std::optional<KXPageRefusal> Check() const override;
    // Left, Top, Right, Bottom, PaperHeaderPos, PaperFooterPos, the centring and PrintOrder.
    void WriteBack(PRTPARA& result) const override;

    QLineEdit* edtTop;
    QLineEdit* edtBottom;
    QLineEdit* edtLeft;
    QLineEdit* edtRight;
    QLineEdit* edtHeader;
    QLineEdit* edtFooter;
    QCheckBox* chkHorzCenter;
    QCheckBox* chkVertCenter;
    QRadioButton* rbRowsFirst;
    QRadioButton* rbColsFirst;
};
