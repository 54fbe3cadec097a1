#pragma once
// The program's error form and notice box.
#include <QDialog>
#include <QString>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// The error form "出现错误": the message in a scrolling box, the note to call the developer under it.
class TfrmMessage : public QDialog {
    Q_OBJECT
public:
    explicit TfrmMessage(QWidget* parent = nullptr);

    // CR LF (and a lone CR or LF) shows as a line break.
    void SetText(const QString& text);

    QWidget* pnlMsg = nullptr;
    QPlainTextEdit* mmMsg = nullptr;
    QLabel* pnlConSoftDeve = nullptr;
    QWidget* pnlToolbar = nullptr;
    QPushButton* btnOk = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
};

// Shows text in the error form, modally, over the active window.
void ShowError(const QString& text);
// The notice box: caption "提示", information icon, one OK button.
void ShowInfo(const QString& text);
