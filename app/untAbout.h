#pragma once
// The about box "关于".
#include <QDialog>

class QLabel;
class QPushButton;

class TfrmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget* parent = nullptr);

    QLabel* imgLogo = nullptr;
    QLabel* lblName = nullptr;
    QLabel* lblBuildDate = nullptr;
    QLabel* lblWEB = nullptr;   // opens the home page
    QLabel* lblEmail = nullptr; // writes to the support address
    QLabel* lblCopyright = nullptr;
    QPushButton* btnOk = nullptr;

protected:
    // The two links: red while pointed at, blue otherwise; a click opens them.
    bool eventFilter(QObject* watched, QEvent* event) override;
};
