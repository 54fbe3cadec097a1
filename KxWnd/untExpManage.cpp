/*
 * Builds the formula manager dialog by hand, with fixed geometry, and fills the print-item list
 * from DesignWnd the first time it shows. The caller loads formula lines with SetLines and reads
 * them back with Lines. Each list row shows the decoded text but keeps the original code page 936
 * bytes as its data, so a line the user did not type is returned unchanged. Keypad keys,
 * double-clicked print items and btnNew all work on the line edit mmExp. btnUp, btnDown and btnDel
 * reorder and remove rows. OK ends the dialog with 1, and Cancel, Esc and the close box end it
 * with 2.
 */
#include "untExpManage.h"

#include "untInputOrder.h"
#include "untKXItem.h"
#include "untKxWnd.h"
#include "untKxWndHelper.h"

#include "kx/EnteredText.h"
#include "kx/QtBytes.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace {

// Tag order of the keypad.
constexpr std::array<const char*, 18> kKeypadNames = {"btnOne",
                                                      "btnTwo",
                                                      "btnThree",
                                                      "btnFour",
                                                      "btnFive",
                                                      "btnSix",
                                                      "btnSeven",
                                                      "btnEight",
                                                      "btnNine",
                                                      "btnZero",
                                                      "btnDot",
                                                      "btnEqu",
                                                      "btnAdd",
                                                      "btnDec",
                                                      "btnMul",
                                                      "btnDiv",
                                                      "btnLeftParenthesis",
                                                      "btnRightParenthesis"};

// Returns an item with no list, so the caller owns it until addItem takes it.
QListWidgetItem* LineEntry(const QByteArray& line) {
    auto* entry = new QListWidgetItem(kx::FromCp936(line));
    entry->setData(Qt::UserRole, line); // written back as read
    return entry;
}

} // namespace

// CustomizeWindowHint with only the title, system menu and close hints leaves the window without
// minimize or maximize buttons.
TfrmExpManage::TfrmExpManage(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("frmExpManage"));
    setWindowTitle(QStringLiteral("公式管理"));
    setFixedSize(400, 467);

    lblExpList = new QLabel(QStringLiteral("公式列表:"), this);
    lblExpList->setGeometry(8, 8, 300, 16);
    lboxExpList = new QListWidget(this);
    lboxExpList->setObjectName(QStringLiteral("lboxExpList"));
    lboxExpList->setGeometry(8, 26, 300, 150);
    lblExpList->setBuddy(lboxExpList);

    // Auto-default is off so that focusing a button never makes it the Enter target, which keeps
    // btnOk the default.
    const auto button = [this](const char* name, const QString& caption, QRect at) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(at);
        b->setAutoDefault(false);
        return b;
    };
    btnUp = button("btnUp", QStringLiteral("上移(&U)"), QRect(317, 26, 75, 23));
    btnDown = button("btnDown", QStringLiteral("下移(&D)"), QRect(317, 57, 75, 23));
    btnDel = button("btnDel", QStringLiteral("删除(&L)"), QRect(317, 88, 75, 23));
    connect(btnUp, &QPushButton::clicked, this, &TfrmExpManage::btnUpClick);
    connect(btnDown, &QPushButton::clicked, this, &TfrmExpManage::btnDownClick);
    connect(btnDel, &QPushButton::clicked, this, &TfrmExpManage::btnDelClick);

    grpDefine = new QGroupBox(QStringLiteral("定义公式"), this);
    grpDefine->setObjectName(QStringLiteral("grpDefine"));
    grpDefine->setGeometry(8, 184, 384, 244);
    lblExp = new QLabel(QStringLiteral("公式:"), grpDefine);
    lblExp->setGeometry(8, 20, 200, 16);
    mmExp = new QLineEdit(grpDefine);
    mmExp->setObjectName(QStringLiteral("mmExp"));
    mmExp->setGeometry(8, 38, 280, 23);
    lblExp->setBuddy(mmExp);
    btnNew = new QPushButton(QStringLiteral("增加公式(&N)"), grpDefine);
    btnNew->setObjectName(QStringLiteral("btnNew"));
    btnNew->setGeometry(294, 38, 82, 23);
    btnNew->setAutoDefault(false);
    connect(btnNew, &QPushButton::clicked, this, &TfrmExpManage::btnNewClick);

    lblPrintItem = new QLabel(QStringLiteral("打印项:"), grpDefine);
    lblPrintItem->setGeometry(8, 68, 180, 16);
    lboxPrintItem = new QListWidget(grpDefine);
    lboxPrintItem->setObjectName(QStringLiteral("lboxPrintItem"));
    lboxPrintItem->setGeometry(8, 86, 180, 150);
    lblPrintItem->setBuddy(lboxPrintItem);
    // Like the keypad, the list never takes the focus: the memo keeps its selection for the name.
    lboxPrintItem->setFocusPolicy(Qt::NoFocus);
    connect(lboxPrintItem, &QListWidget::itemDoubleClicked, this, &TfrmExpManage::lboxPrintItemDblClick);

    // Six keys a row.
    for (int tag = 0; tag < int(Keypad.size()); ++tag) {
        auto* key = new QPushButton(QString(QLatin1Char(kKeypadChars[tag])), grpDefine);
        key->setObjectName(QLatin1String(kKeypadNames[std::size_t(tag)]));
        // btnEquClick serves every key, not only "=", and finds the character by reading this Tag
        // back.
        key->setProperty("Tag", tag);
        key->setGeometry(200 + (tag % 6) * 30, 86 + (tag / 6) * 30, 28, 28);
        key->setAutoDefault(false);
        // Without NoFocus, a click would move the focus away from mmExp.
        key->setFocusPolicy(Qt::NoFocus);
        connect(key, &QPushButton::clicked, this, [this, key] { btnEquClick(key); });
        Keypad[std::size_t(tag)] = key;
    }

    btnOk = button("btnOk", QStringLiteral("确定(&O)"), QRect(236, 436, 75, 23));
    btnOk->setDefault(true);
    btnCancel = button("btnCancel", QStringLiteral("取消(&C)"), QRect(317, 436, 75, 23));
    // exec() returns 1 for OK and 2 for cancel through reject(), so callers must compare with
    // these values rather than with QDialog::Rejected, which is 0.
    connect(btnOk, &QPushButton::clicked, this, [this] { done(1); });
    connect(btnCancel, &QPushButton::clicked, this, &TfrmExpManage::reject);
}

void TfrmExpManage::reject() {
    done(2);
}

// FormShow runs only on the first show, so DesignWnd must be set before that. Later shows keep the
// list as it was built.
void TfrmExpManage::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

// Both ItemName and the input order are dereferenced unchecked, so every formula variable must
// have both. After the sort, a first pass lists the items with order 0 or above and a second lists
// the rest, each pass keeping the sorted order.
void TfrmExpManage::FormShow() {
    lboxPrintItem->clear();
    if (!DesignWnd)
        return;
    TTabOrdAr pairs;
    for (const std::unique_ptr<TKxItem>& item : DesignWnd->ItemList())
        if (item->IsFormulaVariable())
            pairs.push_back({item.get(), *InputOrderOf(*item)});
    SortTabOrdAr(pairs);
    for (const bool ordered : {true, false})
        for (const TTabOrd& pair : pairs)
            if ((pair.Order >= 0) == ordered) {
                const QByteArray& name = *ItemName(*pair.Item);
                // The row shows ItemEntryText, but its data holds the bare name, which is what a
                // double-click inserts.
                auto* entry = new QListWidgetItem(ItemEntryText(name, *pair.Item), lboxPrintItem);
                entry->setData(Qt::UserRole, name);
            }
}

void TfrmExpManage::SetLines(const QList<QByteArray>& lines) {
    lboxExpList->clear();
    for (const QByteArray& line : lines)
        lboxExpList->addItem(LineEntry(line));
}

// Reads the stored bytes, not the shown text, so decoding never changes what is written back.
QList<QByteArray> TfrmExpManage::Lines() const {
    QList<QByteArray> lines;
    for (int i = 0; i < lboxExpList->count(); ++i)
        lines << lboxExpList->item(i)->data(Qt::UserRole).toByteArray();
    return lines;
}

// The range check keeps the tag a valid index into both Keypad and kKeypadChars. insert() replaces
// any selection in mmExp and types at the cursor.
void TfrmExpManage::btnEquClick(QAbstractButton* sender) {
    const int tag = sender->property("Tag").toInt();
    if (tag < 0 || tag >= int(Keypad.size()))
        return;
    mmExp->insert(QString(QLatin1Char(kKeypadChars[tag])));
    mmExp->setFocus(Qt::OtherFocusReason);
}

void TfrmExpManage::lboxPrintItemDblClick(QListWidgetItem* item) {
    if (!item)
        return;
    // The whole name: a name may itself hold "(".
    mmExp->insert(kx::FromCp936(item->data(Qt::UserRole).toByteArray()));
    mmExp->setFocus(Qt::OtherFocusReason);
}

// Characters up to 0x20 are trimmed from both ends. For example, "  A=B+1 \n" becomes "A=B+1".
// Text that is empty after trimming adds no line, but the memo is still cleared.
void TfrmExpManage::btnNewClick() {
    QString text = mmExp->text();
    // A formula is one line: pasted line breaks become blanks.
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && text[from].unicode() <= 0x20)
        ++from;
    while (to > from && text[to - 1].unicode() <= 0x20)
        --to;
    text = text.mid(from, to - from);
    if (!text.isEmpty()) {
        const std::optional<QByteArray> line = kx::EncodeEnteredText(text);
        if (!line)
            return; // the memo keeps the text
        lboxExpList->addItem(LineEntry(*line));
    }
    mmExp->clear();
}

void TfrmExpManage::btnDelClick() {
    const int row = lboxExpList->currentRow();
    if (row < 0)
        return;
    // takeItem hands ownership to the caller, so the item is deleted here. With no current row,
    // nothing happens.
    delete lboxExpList->takeItem(row);
    lboxExpList->setFocus(Qt::OtherFocusReason);
}

// This is only called with adjacent rows, so take-then-insert swaps them. For example, moving row
// 3 to 2 shifts the old row 2 down to 3. Keeping the moved item current lets repeated clicks keep
// moving the same line.
void TfrmExpManage::Exchange(int row, int with) {
    QListWidgetItem* moved = lboxExpList->takeItem(row);
    lboxExpList->insertItem(with, moved);
    lboxExpList->setCurrentItem(moved);
}

void TfrmExpManage::btnUpClick() {
    const int row = lboxExpList->currentRow();
    if (row > 0)
        Exchange(row, row - 1);
}

void TfrmExpManage::btnDownClick() {
    const int row = lboxExpList->currentRow();
    // The last row cannot move down, and a current row of -1 (no selection) fails the first test.
    if (row >= 0 && row < lboxExpList->count() - 1)
        Exchange(row, row + 1);
}
