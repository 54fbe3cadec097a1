#pragma once
// The page-setup dialog "打印参数": three pages over copies of a sheet's print parameters, OK and
// Cancel, no Apply. Leaving a page checks it (a refusal returns to it); OK checks the current
// page, then merges pages 2 and 3 into page 1's copy. OK gives 1; Cancel, Esc and the close box 2.
#include "PRTPARA.h"

#include <QDialog>

class CPrtParaMargin;
class CPrtParaPage;
class CPrtParaPaper;
class CPrtParaPhPf;
class QPushButton;
class QTabWidget;

class CSetPrtPara : public QDialog {
    Q_OBJECT

public:
    explicit CSetPrtPara(const PRTPARA& para, QWidget* parent = nullptr);

    // After OK: the new print parameters.
    const PRTPARA& Result() const { return result_; }

    void reject() override;

    QTabWidget* tabs;
    CPrtParaPaper* paper;
    CPrtParaMargin* margin;
    CPrtParaPhPf* headerFooter;
    QPushButton* btnOk;
    QPushButton* btnCancel;

private:
    CPrtParaPage* PageAt(int index) const;
    // Checks a page; on a refusal goes back to it, shows the message and gives false.
    bool CheckPage(int index);
    void TabChanged(int index);
    void OkClick();

    int current_ = 0;
    PRTPARA result_;
};
