#pragma once
// The formula manager "公式管理": the template's formula lines (item name, "=", expression),
// written with a keypad and the names of the print items. Lines are kept as code page 936
// bytes; a line the user did not type is written back exactly as it was read.
#include <QByteArray>
#include <QDialog>
#include <QList>

#include <array>

class QAbstractButton;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class TKxWnd;

class TfrmExpManage : public QDialog {
    Q_OBJECT
public:
    // The characters of the keypad buttons, by their Tag.
    static constexpr char kKeypadChars[] = "1234567890.=+-*/()";

    explicit TfrmExpManage(QWidget* parent = nullptr);

    // The canvas whose items are listed when the dialog shows; none lists no item.
    TKxWnd* DesignWnd = nullptr;

    // Fills lboxExpList.
    void SetLines(const QList<QByteArray>& lines);
    // The lines of lboxExpList in list order.
    QList<QByteArray> Lines() const;

    // The handlers.
    void btnEquClick(QAbstractButton* sender);
    void btnNewClick();
    void btnDelClick();
    void btnUpClick();
    void btnDownClick();
    void lboxPrintItemDblClick(QListWidgetItem* item);

    QLabel* lblExpList = nullptr;
    QListWidget* lboxExpList = nullptr;
    QPushButton* btnUp = nullptr;
    QPushButton* btnDown = nullptr;
    QPushButton* btnDel = nullptr;
    QGroupBox* grpDefine = nullptr;
    QLabel* lblExp = nullptr;
    QLineEdit* mmExp = nullptr;
    QPushButton* btnNew = nullptr;
    QLabel* lblPrintItem = nullptr;
    QListWidget* lboxPrintItem = nullptr;
    // btnOne … btnRightParenthesis, indexed by Tag.
    std::array<QPushButton*, 18> Keypad{};
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

public slots:
    // Esc and the close box cancel.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Lists the print items of DesignWnd: input order 0 and up first, then the others.
    void FormShow();
    void Exchange(int row, int with);

    bool shown_ = false;
};
