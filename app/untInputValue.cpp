/*
 * Builds the one-line input dialog and runs it through InputValue. The caller's code-page-936
 * bytes are decoded into the edit. On OK the entry is encoded again, offered to Accept, and then
 * kept in value_ as the dialog ends with 1. Cancel, Esc and the close box end with 2.
 */
#include "untInputValue.h"

#include "kx/EnteredText.h"
#include "untMessage.h"
#include "untUtility.h"

#include "kx/KxDialogService.h"
#include "kx/QtBytes.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

TfrmInputValue::TfrmInputValue(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("frmInputValue"));
    SetFormFont(*this);
    setFixedSize(298, 80);

    edtValue = new QLineEdit(this);
    edtValue->setObjectName(QStringLiteral("edtValue"));
    edtValue->setGeometry(8, 10, 282, 22);

    btnOk = new QPushButton(QStringLiteral("确定(&O)"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setGeometry(132, 46, 75, 25);
    btnOk->setDefault(true);
    connect(btnOk, &QPushButton::clicked, this, &TfrmInputValue::btnOkClick);

    btnCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(215, 46, 75, 25);
    btnCancel->setAutoDefault(false);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmInputValue::reject);

    // Centred on the desktop, not on the owner.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect r = geometry();
        r.moveCenter(screen->availableGeometry().center());
        move(r.topLeft());
    }
}

void TfrmInputValue::reject() {
    done(2);
}

void TfrmInputValue::btnOkClick() {
    const std::optional<QByteArray> value = kx::EncodeEnteredText(edtValue->text());
    // An entry the encoder rejects and one that Accept refuses both keep the dialog open with
    // focus on the edit; an empty Accept lets every encodable entry through.
    if (!value || (Accept && !Accept(*value))) {
        edtValue->setFocus();
        return;
    }
    value_ = *value;
    done(1);
}

int InputValue(QWidget* parent, const QString& prompt, QByteArray& text,
               std::function<bool(const QByteArray&)> accept) {
    TfrmInputValue dlg(parent);
    dlg.setWindowTitle(prompt);
    dlg.edtValue->setText(kx::FromCp936(text));
    // Selected so that typing replaces the old value at once.
    dlg.edtValue->selectAll();
    dlg.Accept = std::move(accept);
    const int result = kx::Dialogs().Exec(dlg);
    // Any other result leaves the caller's text untouched.
    if (result == 1)
        text = dlg.Value();
    return result;
}
