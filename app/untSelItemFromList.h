#pragma once
// The list picker "选择内容" of a choice box without a data source.
#include <QByteArray>
#include <QDialog>
#include <QList>

class QListWidget;
class QPushButton;

class TfrmSelItemFromList : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSelItemFromList(QWidget* parent = nullptr);

    // The entries, code page 936 bytes; none selected.
    void SetItems(const QList<QByteArray>& items);
    // The selected entry's bytes as given; -1 / empty when none is selected.
    int SelectedIndex() const;
    QByteArray SelectedItem() const;

    QListWidget* lboxItems = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

public slots:
    void reject() override;

private:
    void btnOkClick();

    QList<QByteArray> items_;
};
