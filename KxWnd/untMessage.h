#pragma once
// The program's error form and notice box.
#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QWidget;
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
// The plain message box of the canvases: caption the application's title, no icon, one OK button.
void ShowPlainMessage(QWidget* parent, const QString& text);

// Runs the work of a Qt event handler. An error is shown as the application shows an
// unhandled one ("出现错误！" CR LF and the message), so nothing unwinds through the event loop.
void RunGuarded(const std::function<void()>& work) noexcept;
