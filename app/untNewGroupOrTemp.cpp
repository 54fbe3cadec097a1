/*
 * Builds the dialog in code. Both group boxes are made, and the one the mode does not need is
 * hidden and disabled, with the window sized to the box that stays. EditTemplateOf fills the
 * template box from a node and its file. MarkUnchanged records the name, cheque mark and preview
 * stream that HasUnsavedChanges compares against, and reject and Esc rely on that comparison. OK
 * encodes the name, gathers the template's entries and passes them to Commit through
 * CommitOrRefuse, which closes the dialog with 1, closes it with 2 or leaves it open.
 */
#include "untNewGroupOrTemp.h"

#include "kx/EnteredText.h"
#include "kx/QtBytes.h"
#include "untKxWnd.h"
#include "untMessage.h"
#include "untTempDesign.h"
#include "untUtility.h"

#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

bool CommitOrRefuse(QDialog& dlg, const std::function<void()>& commit,
                    const std::function<void(TLibraryRefusal::TField)>& focus, const QString& errorPrefix) {
    try {
        commit();
    } catch (const TLibraryRefusal& r) {
        // A refusal with an empty message shows nothing, but the focus still moves to its field.
        if (!r.Message().isEmpty())
            ShowInfo(r.Message());
        focus(r.Field());
        return false;
    } catch (const std::exception& e) {
        ShowError(errorPrefix + QString::fromUtf8(e.what()));
        // This is the same result as 取消, so a caller that checks only for 1 treats an unexpected
        // error like a cancel.
        dlg.done(2);
        return false;
    }
    // Only a commit that returns normally gets here.
    dlg.done(1);
    return true;
}

namespace {

QString CaptionOf(TfrmNewGroupOrTemp::TMode mode) {
    switch (mode) {
    case TfrmNewGroupOrTemp::NewGroup:
        return QStringLiteral("新建模板组");
    case TfrmNewGroupOrTemp::EditGroup:
        return QStringLiteral("修改模板组");
    case TfrmNewGroupOrTemp::NewTemplate:
        return QStringLiteral("新建模板");
    case TfrmNewGroupOrTemp::EditTemplate:
        return QStringLiteral("修改模板");
    }
    // Reached only for a value outside the four enumerators.
    return {};
}

} // namespace

TfrmNewGroupOrTemp::TfrmNewGroupOrTemp(TMode mode, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint)
    , mode_(mode) {
    setObjectName(QStringLiteral("frmNewGroupOrTemp"));
    setWindowTitle(CaptionOf(mode));
    SetFormFont(*this);

    // Both boxes start at (8, 8) and overlap, which works because only one of them stays shown.
    gbGroup = new QGroupBox(QStringLiteral("模板组信息"), this);
    gbGroup->setObjectName(QStringLiteral("gbGroup"));
    gbGroup->setGeometry(8, 8, 324, 60);
    auto* groupLabel = new QLabel(QStringLiteral("组名称:"), gbGroup);
    groupLabel->setGeometry(12, 26, 60, 16);
    edtGroupName = new QLineEdit(gbGroup);
    edtGroupName->setObjectName(QStringLiteral("edtGroupName"));
    edtGroupName->setGeometry(72, 23, 240, 22);

    gbTemp = new QGroupBox(QStringLiteral("模板信息"), this);
    gbTemp->setObjectName(QStringLiteral("gbTemp"));
    gbTemp->setGeometry(8, 8, 404, 356);
    auto* tempLabel = new QLabel(QStringLiteral("模板名称:"), gbTemp);
    tempLabel->setGeometry(12, 26, 60, 16);
    edtTempName = new QLineEdit(gbTemp);
    edtTempName->setObjectName(QStringLiteral("edtTempName"));
    edtTempName->setGeometry(72, 23, 220, 22);
    ckbChequeTemp = new QCheckBox(QStringLiteral("支票模板"), gbTemp);
    ckbChequeTemp->setObjectName(QStringLiteral("ckbChequeTemp"));
    ckbChequeTemp->setGeometry(304, 24, 90, 20);
    auto* previewLabel = new QLabel(QStringLiteral("模板预览:"), gbTemp);
    previewLabel->setGeometry(12, 54, 80, 16);
    kxWndPreview = new TKxWnd(gbTemp);
    kxWndPreview->setObjectName(QStringLiteral("kxWndPreview"));
    kxWndPreview->setGeometry(12, 72, 380, 240);
    // The preview is read-only and zoomed to 0.4; its design changes only through btnDesignClick.
    kxWndPreview->CanEdit = false;
    kxWndPreview->SetZoom(0.4);
    QPalette white = kxWndPreview->palette();
    white.setColor(QPalette::Window, Qt::white);
    kxWndPreview->setPalette(white);
    btnDesign = new QPushButton(QStringLiteral("设计模板(&D)"), gbTemp);
    btnDesign->setObjectName(QStringLiteral("btnDesign"));
    btnDesign->setGeometry(12, 320, 100, 25);
    // Not auto-default, so Enter still goes to 确定 while this button has the focus.
    btnDesign->setAutoDefault(false);
    connect(btnDesign, &QPushButton::clicked, this, &TfrmNewGroupOrTemp::btnDesignClick);

    btnOk = new QPushButton(QStringLiteral("确定(&O)"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    connect(btnOk, &QPushButton::clicked, this, &TfrmNewGroupOrTemp::btnOkClick);
    btnCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    // Calls done(2) directly rather than reject, so it never asks about unsaved changes.
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(2); });

    // The box the caller does not need is hidden and disabled.
    QGroupBox* unused = IsGroup() ? gbTemp : gbGroup;
    unused->hide();
    unused->setEnabled(false);
    const QSize client = IsGroup() ? QSize(340, 112) : QSize(420, 406);
    setFixedSize(client);
    // The buttons are placed from the bottom-right corner: for a group (340 x 112), 确定 sits at x
    // 170 and 取消 at x 253, both at y 79.
    btnOk->setGeometry(client.width() - 170, client.height() - 33, 75, 25);
    btnCancel->setGeometry(client.width() - 87, client.height() - 33, 75, 25);
    (IsGroup() ? edtGroupName : edtTempName)->setFocus();
    // For the new modes, the baseline is the empty name, the cleared cheque mark and the empty
    // preview's stream.
    MarkUnchanged();
}

void TfrmNewGroupOrTemp::EditTemplateOf(const TKxNode& node) {
    FileId = node.FileId;
    edtTempName->setText(kx::FromCp936(node.Name));
    ckbChequeTemp->setChecked(node.IsCheque != 0);
    // The bytes the preview shows are the ones stamped: a file replaced in between would
    // otherwise be overwritten unasked.
    const QString path = TemplateFilePath(node.FileId);
    QFile file(path);
    // When the file opens, the stamp and the preview come from the same bytes.
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        TemplateRead = kx::FileStamp::OfBytes(bytes);
        LoadTemplateStream(*kxWndPreview, bytes);
    } else {
        // When the file cannot be opened, the stamp is taken from the path and loading is left to
        // the preview.
        TemplateRead = kx::FileStamp::Of(path);
        kxWndPreview->LoadFromFile(path);
    }
    // Runs after loading, so the template as read, not the constructor's empty state, counts as
    // unchanged.
    MarkUnchanged();
}

void TfrmNewGroupOrTemp::MarkUnchanged() {
    unchangedName_ = edtTempName->text();
    unchangedCheque_ = ckbChequeTemp->isChecked();
    // The stream is rebuilt from the preview on every comparison, so any change the designer
    // brought back counts.
    unchangedStream_ = TemplateStreamOf(*kxWndPreview);
}

bool TfrmNewGroupOrTemp::HasUnsavedChanges() const {
    // A group dialog never counts as changed, so Esc and the close box close it without asking.
    if (IsGroup())
        return false;
    return edtTempName->text() != unchangedName_ || ckbChequeTemp->isChecked() != unchangedCheque_ ||
           TemplateStreamOf(*kxWndPreview) != unchangedStream_;
}

void TfrmNewGroupOrTemp::reject() {
    CloseAskingToSave(*this, HasUnsavedChanges(), [this] { btnOkClick(); });
}

void TfrmNewGroupOrTemp::keyPressEvent(QKeyEvent* event) {
    if (!EscClosesOnlyWithoutChanges(*this, *event, [this] { return HasUnsavedChanges(); }))
        QDialog::keyPressEvent(event);
}

void TfrmNewGroupOrTemp::btnDesignClick() {
    try {
        QByteArray stream = TemplateStreamOf(*kxWndPreview);
        // The designer works on a copy of the stream; only result 1 loads it back, so a cancelled
        // design leaves the preview and HasUnsavedChanges as they were.
        if (DesignTemplate(this, stream) == 1)
            LoadTemplateStream(*kxWndPreview, stream);
    } catch (const std::exception& e) {
        // The error is shown and the dialog stays open.
        ShowError(QStringLiteral("致命错误：\r\n") + QString::fromUtf8(e.what()));
    }
}

void TfrmNewGroupOrTemp::btnOkClick() {
    QLineEdit* nameEdit = IsGroup() ? edtGroupName : edtTempName;
    const std::optional<QByteArray> name = kx::EncodeEnteredText(nameEdit->text());
    // Without an encoded name, nothing is committed and the dialog stays open with the focus on
    // the name field.
    if (!name) {
        nameEdit->setFocus();
        return;
    }
    // For a group, the cheque mark is false and the stream empty, whatever the hidden template box
    // holds.
    const bool cheque = !IsGroup() && ckbChequeTemp->isChecked();
    const QByteArray stream = IsGroup() ? QByteArray() : TemplateStreamOf(*kxWndPreview);
    // The lambdas capture by reference; name, cheque and stream live until CommitOrRefuse returns.
    CommitOrRefuse(
        *this, [&] { Commit(*name, cheque, stream); },
        [&](TLibraryRefusal::TField field) {
            // A refusal naming any other field leaves the focus where it is.
            if (field == TLibraryRefusal::Design)
                btnDesign->setFocus();
            else if (field == TLibraryRefusal::Name)
                nameEdit->setFocus();
        },
        IsGroup() ? QStringLiteral("出现意外错误：\r\n")
                  : QStringLiteral("出现意外错误，该模板可能无法正常使用：\r\n"));
}
