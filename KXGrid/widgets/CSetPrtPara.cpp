/*
 * Shows three print-parameter pages in tabs, each built from the same incoming PRTPARA. current_
 * is the page last known to pass its check. Switching tabs checks the page being left, and a
 * refusal switches back with signals blocked, so current_ does not move. OkClick checks only the
 * visible page, then has each page write its fields into one PRTPARA, which becomes Result().
 */
#include "CSetPrtPara.h"

#include "CPrtParaMargin.h"
#include "CPrtParaPaper.h"
#include "CPrtParaPhPf.h"
#include "KXGridDialogUtil.h"

#include "kx/EnteredText.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

CSetPrtPara::CSetPrtPara(const PRTPARA& para, QWidget* parent)
    : QDialog(parent)
    , result_(para) {
    setObjectName(QStringLiteral("CSetPrtPara"));
    setWindowTitle(QStringLiteral("打印参数"));

    tabs = new QTabWidget(this);
    paper = new CPrtParaPaper(para, tabs);
    margin = new CPrtParaMargin(para, tabs);
    headerFooter = new CPrtParaPhPf(para, tabs);
    tabs->addTab(paper, QStringLiteral("页面"));
    tabs->addTab(margin, QStringLiteral("页边距/打印顺序"));
    tabs->addTab(headerFooter, QStringLiteral("页眉/页脚"));

    const KXOkCancel buttons = KXNewOkCancel(this);
    btnOk = buttons.ok;
    btnCancel = buttons.cancel;
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addLayout(buttons.row);
    setFixedSize(sizeHint());

    connect(tabs, &QTabWidget::currentChanged, this, &CSetPrtPara::TabChanged);
    connect(btnOk, &QPushButton::clicked, this, &CSetPrtPara::OkClick);
    connect(btnCancel, &QPushButton::clicked, this, &CSetPrtPara::reject);
}

void CSetPrtPara::reject() {
    done(2);
}

CPrtParaPage* CSetPrtPara::PageAt(int index) const {
    // The static_cast holds because the constructor adds only CPrtParaPage pages to the tabs.
    return static_cast<CPrtParaPage*>(tabs->widget(index));
}

bool CSetPrtPara::CheckPage(int index) {
    const std::optional<KXPageRefusal> refusal = PageAt(index)->Check();
    if (!refusal)
        return true;
    if (tabs->currentIndex() != index) {
        // A tab widget cannot refuse a change: go back without announcing it again.
        const QSignalBlocker block(tabs);
        tabs->setCurrentIndex(index);
    }
    // A refusal that carries unencodable text is handed to EncodeEnteredText; any other refusal
    // shows its message as a grid warning.
    if (refusal->unencodable)
        kx::EncodeEnteredText(*refusal->unencodable);
    else
        KXGridWarn(this, refusal->message);
    if (refusal->field)
        refusal->field->setFocus();
    return false;
}

void CSetPrtPara::TabChanged(int index) {
    // On a refusal current_ stays on the failed page, which CheckPage has just made current again.
    if (CheckPage(current_))
        current_ = index;
}

void CSetPrtPara::OkClick() {
    if (!CheckPage(tabs->currentIndex()))
        return;
    PRTPARA result;
    // The paper page writes its whole copy, so it must go first; the margin and header/footer
    // pages then overwrite their own fields.
    paper->WriteBack(result);
    margin->WriteBack(result);
    headerFooter->WriteBack(result);
    result_ = result;
    done(1);
}
