#pragma once
// A page of the page-setup dialog: it edits its own copy of the print parameters, checks its
// fields when it is left, and writes them back on OK.
#include "CKXUpDown.h"
#include "PRTPARA.h"

#include <QLineEdit>

#include <QString>
#include <QWidget>

#include <optional>

struct KXPageRefusal {
    QString message;
    QWidget* field = nullptr; // gets the focus after the message
    // Typed text code page 936 cannot hold: refused with the shared notice instead.
    std::optional<QString> unencodable;
};

class CPrtParaPage : public QWidget {
    Q_OBJECT

public:
    CPrtParaPage(const PRTPARA& para, QWidget* parent)
        : QWidget(parent)
        , Para(para) {}

    // The first field that fails, or none.
    virtual std::optional<KXPageRefusal> Check() const = 0;
    // The page's fields written into `result`.
    virtual void WriteBack(PRTPARA& result) const = 0;

    PRTPARA Para; // the page's own copy
};

// The number of an edit that showed `stored`: unchanged text gives `stored` back, so a value
// no edit could hold (a negative one from a file) survives; otherwise its digits.
inline std::int32_t KXEditValue(const QLineEdit& edit, std::int32_t stored) {
    if (edit.text() == QString::number(stored))
        return stored;
    return KXNumberOf(edit.text()).value_or(stored);
}
