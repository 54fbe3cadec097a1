#pragma once
// The control's about box "关于 KXGrid Control": name and version, a copyright line and a contact
// line, and "确定" (result 1; Esc and the close box give 2). Shown through the dialog service.
#include <QDialog>

class QPushButton;

class CAboutKXGridDlg : public QDialog {
    Q_OBJECT

public:
    explicit CAboutKXGridDlg(QWidget* parent = nullptr);

    QPushButton* OkButton() const { return ok_; }

    void reject() override { done(2); }

private:
    QPushButton* ok_;
};
