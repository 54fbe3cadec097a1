#pragma once
// The data-source association dialog of a combo box: choose a table and one of its columns.
// Results: 1 bind the chosen names, 2 remove the binding ("取消关联"), 5 change nothing ("关闭",
// the close box and Esc: closing the window never removes a binding).
#include "untKXItem.h"

#include <QByteArray>
#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;

class TfrmAssociateDataSource : public QDialog {
    Q_OBJECT
public:
    static constexpr int mrClose = 5;

    explicit TfrmAssociateDataSource(QWidget* parent = nullptr);

    // Set by the caller before showing: the sources offered and the binding to preselect.
    const TKxDataSources* DataSources = nullptr;
    QByteArray TableName;
    QByteArray ColumnName;

    // The chosen names, exactly as the data source holds them; empty when nothing is chosen.
    QByteArray SelectedTable() const;
    QByteArray SelectedColumn() const;

    QLabel* lblTable = nullptr;
    QListWidget* lboxTable = nullptr;
    QLabel* lblField = nullptr;
    QListWidget* lboxField = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnClose = nullptr;

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void ListColumns();
    void btnOkClick(int ownResult);
    const TKxDataSource* ChosenSource() const;

    bool shown_ = false;
};
