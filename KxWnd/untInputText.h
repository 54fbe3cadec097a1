#pragma once
// The multi-line text dialog (label contents). Text goes in and comes out as code page 936 bytes.
#include <QByteArray>
#include <QDialog>
#include <QString>

#include <optional>

class QPlainTextEdit;
class QPushButton;

class TfrmInputText : public QDialog {
    Q_OBJECT
public:
    explicit TfrmInputText(QWidget* parent = nullptr);

    // Shows the text; lines break at CR, LF or CR LF.
    void SetText(const QByteArray& text);
    // The text taken on OK, lines broken with CR LF.
    const QByteArray& Text() const { return text_; }

    QPlainTextEdit* mmInput = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

public slots:
    // Esc and the close box cancel.
    void reject() override;

private:
    void btnOkClick();

    QByteArray text_;
};

// Entered text as code page 936 bytes. When a character cannot be saved in code page 936,
// tells the user which one ("输入的内容含有无法保存的字符：") and gives no result.
std::optional<QByteArray> EncodeEnteredText(const QString& text);

// Text as a memo shows it: split at CR, LF or CR LF, decoded, joined with LF.
QString MemoTextFromCp936(const QByteArray& text);
