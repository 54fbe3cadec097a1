/*
 * Builds the import dialog by hand at fixed geometry: a name edit, a cheque check box, a read-only
 * preview at 0.4 zoom, and Browse, OK and Cancel buttons. Browse asks for a .tpl file and loads it
 * into the preview through LoadFile, which records fileName_ only when the load succeeds. OK
 * encodes the name and takes the preview's template stream only when a file is loaded. It hands
 * both, with the cheque mark, to the caller's Commit through CommitOrRefuse, whose refusal handler
 * sends the user back to the field at fault.
 */
#include "untImportTemp.h"

#include "kx/EnteredText.h"
#include "untKxWnd.h"
#include "untMessage.h"
#include "untNewGroupOrTemp.h"
#include "untTempDesign.h"
#include "untUtility.h"

#include "kx/KxDialogService.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TfrmImportTemp::TfrmImportTemp(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("frmImportTemp"));
    setWindowTitle(QStringLiteral("导入模板"));
    SetFormFont(*this);
    setFixedSize(420, 370);

    auto* nameLabel = new QLabel(QStringLiteral("模板名称:"), this);
    nameLabel->setGeometry(12, 15, 60, 16);
    edtTempName = new QLineEdit(this);
    edtTempName->setObjectName(QStringLiteral("edtTempName"));
    edtTempName->setGeometry(72, 12, 220, 22);
    ckbChequeTemp = new QCheckBox(QStringLiteral("支票模板"), this);
    ckbChequeTemp->setObjectName(QStringLiteral("ckbChequeTemp"));
    ckbChequeTemp->setGeometry(304, 13, 100, 20);
    auto* previewLabel = new QLabel(QStringLiteral("模板预览:"), this);
    previewLabel->setGeometry(12, 44, 80, 16);
    ywPreviewTemp = new TKxWnd(this);
    ywPreviewTemp->setObjectName(QStringLiteral("ywPreviewTemp"));
    ywPreviewTemp->setGeometry(12, 62, 396, 258);
    ywPreviewTemp->CanEdit = false;
    ywPreviewTemp->SetZoom(0.4);

    btnBrowse = new QPushButton(QStringLiteral("浏览(&B)"), this);
    btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    btnBrowse->setGeometry(12, 334, 75, 25);
    // Only OK is a default button, so Enter in the name edit presses OK, never Browse.
    btnBrowse->setAutoDefault(false);
    connect(btnBrowse, &QPushButton::clicked, this, &TfrmImportTemp::btnBrowseClick);
    btnOk = new QPushButton(QStringLiteral("确定(&O)"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setGeometry(250, 334, 75, 25);
    btnOk->setDefault(true);
    connect(btnOk, &QPushButton::clicked, this, &TfrmImportTemp::btnOkClick);
    btnCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(333, 334, 75, 25);
    btnCancel->setAutoDefault(false);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmImportTemp::reject);
    edtTempName->setFocus();
}

void TfrmImportTemp::reject() {
    // Cancel, Esc and the close box all end with 2 instead of QDialog's 0.
    done(2);
}

bool TfrmImportTemp::LoadFile(const QString& path) {
    // Cleared first, so a failed load leaves no file counted as chosen and OK then sends an empty
    // stream.
    fileName_.clear();
    try {
        if (!ywPreviewTemp->LoadFromFile(path))
            return false;
    } catch (const std::exception& e) {
        // A thrown error is shown here and then reported as a plain false, like any other failed
        // load.
        ShowError(QStringLiteral("出现错误！\r\n") + QString::fromUtf8(e.what()));
        return false;
    }
    fileName_ = path;
    return true;
}

void TfrmImportTemp::btnBrowseClick() {
    const QString path = kx::Dialogs().OpenFileName(this, QString(), QStringLiteral("模板文件|*.tpl"),
                                                    QStringLiteral("*.tpl"), 1);
    if (!path.isEmpty())
        LoadFile(path);
    // Focus returns to the name whether or not a file was picked or loaded.
    edtTempName->setFocus();
}

void TfrmImportTemp::btnOkClick() {
    const std::optional<QByteArray> name = kx::EncodeEnteredText(edtTempName->text());
    if (!name) {
        // Text the encoder cannot take keeps the dialog open with the name focused.
        edtTempName->setFocus();
        return;
    }
    const QByteArray stream = fileName_.isEmpty() ? QByteArray() : TemplateStreamOf(*ywPreviewTemp);
    CommitOrRefuse(
        *this, [&] { Commit(*name, ckbChequeTemp->isChecked(), stream); },
        [&](TLibraryRefusal::TField field) {
            // A File refusal reruns Browse, so a file can be chosen without leaving the dialog.
            if (field == TLibraryRefusal::File)
                btnBrowseClick();
            else if (field == TLibraryRefusal::Name)
                edtTempName->setFocus();
        },
        QStringLiteral("出现意外错误，该模板可能无法正常使用：\r\n"));
}
