/*
 * A dialog where the user picks a table from DataSources and one of its columns, with the rows
 * that match TableName and ColumnName chosen in advance. The table list is filled once, on the
 * first show, and every change of the selected table refills the column list. Each row holds its
 * index into DataSources or the table's columns. ChosenSource maps the selected table row back to
 * its entry, and SelectedTable and SelectedColumn read from that entry. The dialog ends with 1
 * when a table and a column are chosen, 2 on "取消关联", and mrClose on closing.
 */
#include "untAssociateDataSource.h"

#include "kx/Cp936Case.h"
#include "kx/KxDialogService.h"
#include "kx/QtBytes.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace {

// Compares names ignoring case, in code page 936 bytes, so a stored name finds its table or column
// however the letters are cased.
bool SameName(const QByteArray& a, const QByteArray& b) {
    return kx::Cp936EqualsNoCase(kx::View(a), kx::View(b));
}

} // namespace

TfrmAssociateDataSource::TfrmAssociateDataSource(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("frmAssociateDataSource"));
    setWindowTitle(QStringLiteral("关联数据源"));
    setFixedSize(268, 347);

    lblTable = new QLabel(QStringLiteral("表名:"), this);
    lblTable->setGeometry(8, 8, 252, 16);
    lboxTable = new QListWidget(this);
    lboxTable->setObjectName(QStringLiteral("lboxTable"));
    lboxTable->setGeometry(8, 26, 252, 129);
    lblTable->setBuddy(lboxTable);

    lblField = new QLabel(QStringLiteral("列名:"), this);
    lblField->setGeometry(8, 163, 252, 16);
    lboxField = new QListWidget(this);
    lboxField->setObjectName(QStringLiteral("lboxField"));
    lboxField->setGeometry(8, 181, 252, 127);
    lblField->setBuddy(lboxField);

    btnOk = new QPushButton(QStringLiteral("关联"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setGeometry(8, 316, 75, 23);
    btnCancel = new QPushButton(QStringLiteral("取消关联"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(96, 316, 75, 23);
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setGeometry(185, 316, 75, 23);
    for (QPushButton* b : {btnOk, btnCancel, btnClose})
        b->setAutoDefault(false);

    // Ok passes 0, so an incomplete choice warns and leaves the dialog open.
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(0); });
    // Close passes mrClose: with a full choice it still ends with 1, otherwise it warns and then
    // closes.
    connect(btnClose, &QPushButton::clicked, this, [this] { btnOkClick(mrClose); });
    // Ends with 2 without checking any selection.
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(2); });
    // The columns follow every change of the chosen table, by mouse or by keys.
    // (Selection, not the current row: a click makes the row current before it selects it.)
    connect(lboxTable, &QListWidget::itemSelectionChanged, this, [this] { ListColumns(); });
}

void TfrmAssociateDataSource::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // FormShow runs only on the first show, so hiding and showing the dialog again keeps what the
    // user chose.
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

void TfrmAssociateDataSource::FormShow() {
    // The blocker holds for the whole function, so clearing and setCurrentRow do not reach the
    // selection handler. That is why ListColumns is called by hand after a table is chosen.
    const QSignalBlocker block(lboxTable);
    lboxTable->clear();
    lboxField->clear();
    if (!DataSources)
        return;
    int chosen = -1;
    for (int i = 0; i < DataSources->Count(); ++i) {
        const TKxDataSource& source = DataSources->Items(i);
        auto* item = new QListWidgetItem(kx::FromCp936(source.Name), lboxTable);
        item->setData(Qt::UserRole, i); // the entry attached to the row
        // Only the first matching table is taken. An empty TableName chooses none.
        if (chosen < 0 && !TableName.isEmpty() && SameName(source.Name, TableName))
            chosen = i;
    }
    // With no matching table, nothing is selected and the column list stays empty.
    if (chosen < 0)
        return;
    lboxTable->setCurrentRow(chosen);
    ListColumns();
    const TKxDataSource* source = ChosenSource();
    // A column is chosen only after its table matched. The column row number equals the column
    // index because ListColumns adds them in order.
    for (int c = 0; source && c < source->ColumnCount(); ++c) {
        if (!ColumnName.isEmpty() && SameName(source->Columns.at(c), ColumnName)) {
            lboxField->setCurrentRow(c);
            break;
        }
    }
}

const TKxDataSource* TfrmAssociateDataSource::ChosenSource() const {
    const QList<QListWidgetItem*> chosen = lboxTable->selectedItems();
    if (!DataSources || chosen.isEmpty())
        return nullptr;
    // Reads the index stored on the row, not the row's position. An index out of range yields no
    // source.
    const int index = chosen.first()->data(Qt::UserRole).toInt();
    if (index < 0 || index >= DataSources->Count())
        return nullptr;
    return &DataSources->Items(index);
}

void TfrmAssociateDataSource::ListColumns() {
    lboxField->clear();
    const TKxDataSource* source = ChosenSource();
    if (!source)
        return;
    for (int c = 0; c < source->ColumnCount(); ++c) {
        auto* item = new QListWidgetItem(kx::FromCp936(source->Columns.at(c)), lboxField);
        item->setData(Qt::UserRole, c);
    }
}

QByteArray TfrmAssociateDataSource::SelectedTable() const {
    const TKxDataSource* source = ChosenSource();
    return source ? source->Name : QByteArray();
}

QByteArray TfrmAssociateDataSource::SelectedColumn() const {
    const TKxDataSource* source = ChosenSource();
    const QList<QListWidgetItem*> chosen = lboxField->selectedItems();
    if (!source || chosen.isEmpty())
        return {};
    const int c = chosen.first()->data(Qt::UserRole).toInt();
    return (c >= 0 && c < source->ColumnCount()) ? source->Columns.at(c) : QByteArray();
}

void TfrmAssociateDataSource::btnOkClick(int ownResult) {
    // A column can be selected only while a table is, since the column list is cleared when the
    // table selection changes.
    if (ChosenSource() && !lboxField->selectedItems().isEmpty()) {
        done(1);
        return;
    }
    kx::Dialogs().Message(this, QMessageBox::Warning, kx::AppCaption(),
                          QStringLiteral("请选择关联数据源表名及列名！"), QMessageBox::Ok, QMessageBox::Ok);
    if (ownResult != 0)
        done(ownResult);
}

void TfrmAssociateDataSource::reject() {
    // Escape and the title bar's close button end with mrClose, without the check that Close
    // makes.
    done(mrClose);
}
