#pragma once
// What the amount-limit and list pickers share: a list, OK that needs a selected entry (else a
// notice and the focus back on the list), a double-click on an entry as OK, Cancel, the close box
// and Esc as 2.
#include <QDialog>
#include <QSize>

class QListWidget;
class QPushButton;

class TListPickerDialog : public QDialog {
    Q_OBJECT
public:
    // The selected entry's row; -1 when none is selected.
    int SelectedRow() const;

    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

public slots:
    void reject() override;

protected:
    struct Layout {
        const char* objectName;
        QString title;
        const char* listName;
        QString okText;
        QString cancelText;
        QString refusal; // shown when OK finds no selection
        QSize client;
    };
    TListPickerDialog(QWidget* parent, const Layout& layout);

    QListWidget* list_ = nullptr;

private:
    void btnOkClick();

    QString refusal_;
};
