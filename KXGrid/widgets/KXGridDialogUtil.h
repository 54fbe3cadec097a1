#pragma once
// Small pieces the grid's dialogs share.
#include <QString>
#include <QStringList>

class QComboBox;
class QHBoxLayout;
class QPushButton;
class QWidget;

// A refusal or a notice of the grid: a warning box with OK and the grid's caption, through the
// dialog service.
void KXGridWarn(QWidget* owner, const QString& text);
// "确定" (the default button) and "取消" at the right end of a row; the caller connects them.
struct KXOkCancel {
    QPushButton* ok;
    QPushButton* cancel;
    QHBoxLayout* row;
};
KXOkCancel KXNewOkCancel(QWidget* parent);
// Fills a list without the signals a fill sends, then chooses `index` (-1: none).
void KXFillCombo(QComboBox* combo, const QStringList& items, int index);
