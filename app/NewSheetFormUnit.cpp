/*
 * A dialog asking for the name, row count and column count of a new preset table. OK checks the
 * three fields in order, stores the name as code page 936 bytes together with both counts, and
 * ends with result 1. Cancel, the close button and Escape all end with result 2 through reject.
 * The getters hold meaningful values only after result 1.
 */
#include "NewSheetFormUnit.h"

#include "untMessage.h"
#include "untUtility.h"

#include "kx/EnteredText.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

std::optional<int> ParseSheetCount(const QString& text, int max) {
    // For example, " +12 " gives 12; "-3" fails at '-'; "0" fails the range check; "1e3" fails at
    // 'e'.
    QStringView digits = QStringView(text).trimmed();
    if (digits.startsWith(QLatin1Char('+')))
        digits = digits.mid(1);
    // At most nine digits, so value * 10 + digit stays within int (999999999 at most) and the loop
    // cannot overflow.
    if (digits.isEmpty() || digits.size() > 9)
        return std::nullopt;
    int value = 0;
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    // The range check comes after parsing, so "70000" is refused for rows (max 65536) without any
    // overflow.
    if (value < 1 || value > max)
        return std::nullopt;
    return value;
}

TNewSheetForm::TNewSheetForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("NewSheetForm"));
    setWindowTitle(QStringLiteral("新增一种预置数据"));
    SetFormFont(*this);
    setFixedSize(272, 150);

    // Each label sits 3 pixels below its 22-pixel edit to line up with its text, and setBuddy
    // makes the label's mnemonic move focus to the edit.
    const auto row = [this](QLabel*& label, QLineEdit*& edit, const char* labelName, const char* editName,
                            const QString& caption, int top) {
        label = new QLabel(caption, this);
        label->setObjectName(QLatin1String(labelName));
        label->setGeometry(16, top + 3, 90, 16);
        edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(editName));
        edit->setGeometry(106, top, 150, 22);
        label->setBuddy(edit);
    };
    row(lblSheetName, edtSheetName, "lblSheetName", "edtSheetName", QStringLiteral("预置数据名称:"), 14);
    row(lblRowCount, edtRowCount, "lblRowCount", "edtRowCount", QStringLiteral("初始行数:"), 44);
    row(lblColCount, edtColCount, "lblColCount", "edtColCount", QStringLiteral("初始列数:"), 74);

    btnOk = new QPushButton(QStringLiteral("确定"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setGeometry(100, 112, 75, 25);
    // The default button, so Enter anywhere in the dialog runs the checks.
    btnOk->setDefault(true);
    connect(btnOk, &QPushButton::clicked, this, &TNewSheetForm::btnOkClick);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(181, 112, 75, 25);
    // Not auto-default, so focusing Cancel does not take Enter away from OK.
    btnCancel->setAutoDefault(false);
    connect(btnCancel, &QPushButton::clicked, this, &TNewSheetForm::reject);
}

void TNewSheetForm::reject() {
    // Every cancelling path ends with 2, so callers test for 1.
    done(2);
}

void TNewSheetForm::btnOkClick() {
    const QString name = edtSheetName->text().trimmed();
    if (name.isEmpty()) {
        ShowPlainMessage(this, QStringLiteral("请输入预置数据名称！"));
        edtSheetName->setFocus();
        return;
    }
    // Sheet names are code page 936 bytes: a character it cannot hold is refused, never kept as "?".
    const std::optional<QByteArray> bytes = kx::EncodeEnteredText(name);
    // No message is shown here when the name cannot be encoded; focus only returns to the name
    // field.
    if (!bytes) {
        edtSheetName->setFocus();
        return;
    }
    const std::optional<int> rows = ParseSheetCount(edtRowCount->text(), kMaxSheetRows);
    if (!rows) {
        ShowPlainMessage(this, QStringLiteral("行数输入错误！"));
        edtRowCount->setFocus();
        return;
    }
    const std::optional<int> cols = ParseSheetCount(edtColCount->text(), kMaxSheetCols);
    if (!cols) {
        ShowPlainMessage(this, QStringLiteral("列数输入错误！"));
        edtColCount->setFocus();
        return;
    }
    // The results are written only after all three checks pass, so a refused OK leaves the earlier
    // values unchanged.
    name_ = *bytes;
    rows_ = *rows;
    cols_ = *cols;
    done(1);
}
