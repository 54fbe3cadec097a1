/*
 * Holds small helpers the grid's dialogs share: a warning box, an OK/Cancel button row and a list
 * filler that fires no signals.
 */
#include "KXGridDialogUtil.h"

#include "KXGridMessage.h"

#include "kx/KxDialogService.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>

void KXGridWarn(QWidget* owner, const QString& text) {
    kx::Dialogs().Message(owner, QMessageBox::Warning, KXGridMessageCaption(), text, QMessageBox::Ok,
                          QMessageBox::Ok);
}

KXOkCancel KXNewOkCancel(QWidget* parent) {
    // The row layout has no parent; it gets one when the caller adds it to the dialog's layout.
    KXOkCancel b{new QPushButton(QStringLiteral("确定"), parent),
                 new QPushButton(QStringLiteral("取消"), parent), new QHBoxLayout};
    b.ok->setDefault(true);
    b.cancel->setAutoDefault(false);
    b.row->addStretch(1);
    b.row->addWidget(b.ok);
    b.row->addWidget(b.cancel);
    return b;
}

void KXFillCombo(QComboBox* combo, const QStringList& items, int index) {
    // The blocker lasts to the end of the function, so clear, addItems and setCurrentIndex emit no
    // change signals. Callers that connect later run their own handlers for the preset.
    const QSignalBlocker block(combo);
    combo->clear();
    combo->addItems(items);
    combo->setCurrentIndex(index);
}
