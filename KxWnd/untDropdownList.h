#pragma once
// The combo-box entries dialog: one entry a line. Entries go in and come out as code page 936 bytes.
#include <QByteArray>
#include <QDialog>
#include <QList>
#include <QString>

class QPlainTextEdit;
class QPushButton;

class TfrmDropdownList : public QDialog {
    Q_OBJECT
public:
    explicit TfrmDropdownList(QWidget* parent = nullptr);

    // One entry a line; an entry holding CR, LF or CR LF shows as several lines.
    void SetEntries(const QList<QByteArray>& entries);
    // The entries taken on OK: one per line; a final line break adds no entry, empty lines inside
    // stay. An untouched list comes back as SetEntries got it, and a line left as it was keeps its
    // bytes, also bytes that do not decode.
    const QList<QByteArray>& Entries() const { return entries_; }

    QPlainTextEdit* mmDropdownList = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

public slots:
    // Esc and the close box cancel.
    void reject() override;

private:
    void btnOkClick();

    QList<QByteArray> entries_;
    QList<QByteArray> original_; // as SetEntries got them
    QString shown_;              // the memo as SetEntries filled it
};
