/*
 * Edits the sheet's picture collection in place: each add or delete goes to the sheet at once.
 * Each list item shows the name decoded from code page 936 and keeps the raw name bytes under
 * Qt::UserRole. Those bytes are the key handed to FindPicture, GetPicture and DelPic, so the
 * displayed text is never encoded back. Browse keeps the full path in chosenFile_ while the
 * read-only edit shows only the file name, and Add hands chosenFile_ to the sheet. The preview
 * follows the list's current row through ShowChosen.
 */
#include "CPicManageDlg.h"

#include "CKXGridSheet.h"
#include "CKXPicView.h"
#include "KXGridDialogUtil.h"

#include "kx/EnteredText.h"
#include "kx/KxDialogService.h"
#include "kx/QtBytes.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

CPicManageDlg::CPicManageDlg(CKXGridSheet& sheet, QWidget* parent)
    : QDialog(parent)
    , sheet_(sheet) {
    setObjectName(QStringLiteral("CPicManageDlg"));
    setWindowTitle(QStringLiteral("图片管理"));

    lstPictures = new QListWidget(this);
    lstPictures->setFixedSize(200, 220);
    picView = new CKXPicView(this);
    picView->setFixedSize(260, 220);
    auto* lists = new QGridLayout;
    lists->addWidget(new QLabel(QStringLiteral("全部图片列表:"), this), 0, 0);
    lists->addWidget(new QLabel(QStringLiteral("图片预览:"), this), 0, 1);
    lists->addWidget(lstPictures, 1, 0);
    lists->addWidget(picView, 1, 1);

    auto* add = new QGroupBox(QStringLiteral("添加图片"), this);
    edtName = new QLineEdit(add);
    edtFile = new QLineEdit(add);
    edtFile->setReadOnly(true);
    btnBrowse = new QPushButton(QStringLiteral("浏览"), add);
    btnAdd = new QPushButton(QStringLiteral("添加"), add);
    auto* addLayout = new QGridLayout(add);
    addLayout->addWidget(new QLabel(QStringLiteral("图片名称:"), add), 0, 0);
    addLayout->addWidget(edtName, 0, 1);
    addLayout->addWidget(new QLabel(QStringLiteral("图片文件:"), add), 1, 0);
    addLayout->addWidget(edtFile, 1, 1);
    addLayout->addWidget(btnBrowse, 1, 2);
    addLayout->addWidget(btnAdd, 1, 3);

    btnDelete = new QPushButton(QStringLiteral("删除图片"), this);
    btnClose = new QPushButton(QStringLiteral("关闭窗口"), this);
    // Only Close is the default button, so Enter presses Close, and the other buttons do not
    // become the default when they take the focus.
    for (QPushButton* b : {btnBrowse, btnAdd, btnDelete})
        b->setAutoDefault(false);
    btnClose->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnDelete);
    buttons->addStretch(1);
    buttons->addWidget(btnClose);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(lists);
    layout->addWidget(add);
    layout->addLayout(buttons);
    setFixedSize(sizeHint());

    connect(lstPictures, &QListWidget::currentRowChanged, this, &CPicManageDlg::ShowChosen);
    connect(btnBrowse, &QPushButton::clicked, this, &CPicManageDlg::BrowseClick);
    connect(btnAdd, &QPushButton::clicked, this, &CPicManageDlg::AddClick);
    connect(btnDelete, &QPushButton::clicked, this, &CPicManageDlg::DeleteClick);
    connect(btnClose, &QPushButton::clicked, this, [this] { done(1); });
    LoadList();
}

void CPicManageDlg::reject() {
    done(2);
}

void CPicManageDlg::LoadList() {
    lstPictures->clear();
    for (std::int32_t i = 0; i < sheet_.PictureCount(); ++i) {
        const QByteArray& name = sheet_.GetPicture(i)->name;
        auto* item = new QListWidgetItem(kx::FromCp936(name), lstPictures);
        // The raw bytes, not the decoded text, serve as the lookup key later.
        item->setData(Qt::UserRole, name);
    }
    // After each reload no row is current, and the preview is cleared to match.
    lstPictures->setCurrentRow(-1);
    ShowPicture(nullptr);
}

void CPicManageDlg::ShowPicture(const CKXPicture* picture) {
    picView->SetPicture(picture);
    picView->update();
}

void CPicManageDlg::ShowChosen() {
    const QListWidgetItem* item = lstPictures->currentItem();
    ShowPicture(item ? sheet_.GetPicture(sheet_.FindPicture(item->data(Qt::UserRole).toByteArray()))
                     : nullptr);
}

void CPicManageDlg::BrowseClick() {
    const QString path = kx::Dialogs().OpenFileName(
        this, QString(), QStringLiteral("图片文件|*.bmp;*.jpeg;*.jpg;*.gif||"), QString(), 1);
    if (path.isEmpty())
        return;
    chosenFile_ = path;
    edtFile->setText(QFileInfo(path).fileName());
}

void CPicManageDlg::AddClick() {
    // The file edit is read-only, so it is filled only by a successful Browse; both the name and a
    // file are required.
    if (edtName->text().isEmpty() || edtFile->text().isEmpty()) {
        KXGridWarn(this, QStringLiteral("请输入图片名称并且选择图片文件!"));
        return;
    }
    const std::optional<QByteArray> name = kx::EncodeEnteredText(edtName->text());
    // When the typed name yields no bytes, nothing is added.
    if (!name)
        return;
    if (!sheet_.AddPic(*name, chosenFile_)) {
        KXGridWarn(this, QStringLiteral("增加图片失败, 可能是图片数量太多或者图片名称已存在!"));
        return;
    }
    // The list is rebuilt from the sheet so the new picture appears in the sheet's order; this
    // also clears the selection and the preview.
    LoadList();
    KXGridWarn(this, QStringLiteral("增加图片成功!"));
}

void CPicManageDlg::DeleteClick() {
    const int row = lstPictures->currentRow();
    if (row < 0)
        return;
    // If the sheet refuses the deletion, the list and the preview stay as they are.
    if (!sheet_.DelPic(lstPictures->item(row)->data(Qt::UserRole).toByteArray()))
        return;
    // Only this item is removed instead of reloading; takeItem hands the item back to the caller,
    // hence the delete.
    delete lstPictures->takeItem(row);
    lstPictures->setCurrentRow(-1);
    ShowPicture(nullptr);
}
