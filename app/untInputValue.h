#pragma once
// The one-line input dialog: its caption is the prompt, one edit, OK and Cancel.
#include <QByteArray>
#include <QDialog>
#include <QString>

#include <functional>

class QLineEdit;
class QPushButton;

class TfrmInputValue : public QDialog {
    Q_OBJECT
public:
    explicit TfrmInputValue(QWidget* parent = nullptr);

    // The text after OK, in code page 936.
    const QByteArray& Value() const { return value_; }
    // Asked on OK with the entered text; false keeps the dialog open (it has said why).
    std::function<bool(const QByteArray&)> Accept;

    QLineEdit* edtValue = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

public slots:
    void reject() override;

private:
    void btnOkClick();

    QByteArray value_;
};

// Runs the dialog with the prompt as caption and text in the edit; on 1 text becomes what was
// entered. accept, when given, may refuse the text with the dialog left open. Answers the
// modal result (1 OK, 2 Cancel).
int InputValue(QWidget* parent, const QString& prompt, QByteArray& text,
               std::function<bool(const QByteArray&)> accept = {});
