#pragma once
// The multi-line text dialog (label contents). Text goes in and comes out as code page 936 bytes.
#include <QByteArray>
#include <QDialog>
#include <QList>
#include <QStringList>

#include <QString>
#include <optional>

class QPlainTextEdit;
class QPushButton;

class TfrmInputText : public QDialog {
    Q_OBJECT
public:
    explicit TfrmInputText(QWidget* parent = nullptr);

    // Shows the text; lines break at CR, LF or CR LF (a final break shows as an empty last line).
    void SetText(const QByteArray& text);
    // The text taken on OK, lines broken with CR LF. Untouched text comes back byte for byte,
    // and a line left as it was keeps its bytes, also bytes that do not decode.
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
    QByteArray original_; // as SetText got it
    QString shown_;       // the memo as SetText filled it
};

// Text as a memo shows it: split at CR, LF or CR LF, decoded, joined with LF.
QString MemoTextFromCp936(const QByteArray& text);

// The memo's lines as code page 936 bytes for OK. A line the user left as it was keeps its bytes
// from originalLines (also bytes that do not decode), wherever it now stands; any other line is
// encoded as typed. Nothing when a line cannot be encoded (the notice has been shown).
std::optional<QList<QByteArray>> EncodeMemoLines(const QStringList& lines,
                                                 const QList<QByteArray>& originalLines);
