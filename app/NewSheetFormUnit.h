#pragma once
// "新增一种预置数据": the name and the first size of a new preset table (a grid sheet).
#include <QByteArray>
#include <QDialog>
#include <QString>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

// A count typed as [+]digits (blanks around it ignored) within 1..max; no result otherwise.
std::optional<int> ParseSheetCount(const QString& text, int max);

// The most a grid sheet holds.
inline constexpr int kMaxSheetRows = 65536;
inline constexpr int kMaxSheetCols = 256;

class TNewSheetForm : public QDialog {
    Q_OBJECT
public:
    explicit TNewSheetForm(QWidget* parent = nullptr);

    // After OK: the trimmed name in code page 936 and the two counts.
    const QByteArray& SheetName() const { return name_; }
    int RowCount() const { return rows_; }
    int ColCount() const { return cols_; }

    QLabel* lblSheetName = nullptr;
    QLineEdit* edtSheetName = nullptr;
    QLabel* lblRowCount = nullptr;
    QLineEdit* edtRowCount = nullptr;
    QLabel* lblColCount = nullptr;
    QLineEdit* edtColCount = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

    // Checks in order (name, rows, columns); a refusal is a plain message and the dialog stays.
    void btnOkClick();

public slots:
    void reject() override;

private:
    QByteArray name_;
    int rows_ = 0;
    int cols_ = 0;
};
