/*
 * Shows combo-box entries as lines in a plain-text memo, decoded from code page 936, and turns the
 * edited lines back into byte entries on OK. SetEntries must run before the dialog is shown: it
 * keeps the original bytes and the memo text as filled, so OK can tell whether the memo is
 * untouched. OK ends the dialog with result 1 and stores Entries(); Cancel, Esc and the close box
 * end it with 2.
 */
#include "untDropdownList.h"

#include "untInputText.h"

#include "kx/Lines.h"
#include "kx/QtBytes.h"

#include <QPlainTextEdit>
#include <QPushButton>

TfrmDropdownList::TfrmDropdownList(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("frmDropdownList"));
    setWindowTitle(QStringLiteral("下拉列表"));
    setFixedSize(329, 334);

    mmDropdownList = new QPlainTextEdit(this);
    mmDropdownList->setObjectName(QStringLiteral("mmDropdownList"));
    mmDropdownList->setGeometry(8, 8, 313, 281);

    btnOk = new QPushButton(QStringLiteral("确定"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setGeometry(162, 301, 75, 23);
    connect(btnOk, &QPushButton::clicked, this, &TfrmDropdownList::btnOkClick);

    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(246, 301, 75, 23);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmDropdownList::reject);
}

void TfrmDropdownList::SetEntries(const QList<QByteArray>& entries) {
    original_ = entries;
    QStringList lines;
    for (const QByteArray& entry : entries)
        lines << MemoTextFromCp936(entry);
    mmDropdownList->setPlainText(lines.join(QLatin1Char('\n')));
    // Read back from the memo, so btnOkClick compares against what the editor actually holds.
    shown_ = mmDropdownList->toPlainText();
}

void TfrmDropdownList::reject() {
    done(2);
}

void TfrmDropdownList::btnOkClick() {
    const QString text = mmDropdownList->toPlainText();
    // An untouched memo returns original_ unchanged, so undecodable bytes survive.
    if (text == shown_) {
        entries_ = original_;
        done(1);
        return;
    }
    QStringList lines = text.split(QLatin1Char('\n'));
    // split always yields at least one element; for example, "a\nb\n" gives "a", "b", "" and keeps
    // two entries.
    if (lines.last().isEmpty())
        lines.removeLast(); // a final break adds no entry
    // The originals are broken at CR, LF and CR LF as SetEntries showed them, giving per-line
    // bytes to pass with the edited lines.
    QList<QByteArray> originalLines;
    for (const QByteArray& entry : original_)
        for (std::string_view line : kx::SplitLines(kx::View(entry)))
            originalLines << kx::ToQByteArray(line);
    std::optional<QList<QByteArray>> entries = EncodeMemoLines(lines, originalLines);
    if (!entries)
        return; // stays open
    entries_ = std::move(*entries);
    done(1);
}
