#pragma once
// The grid dialogs' up-down control: two arrow buttons stacked beside a number edit, repeating
// while held. It only reports steps; the dialog decides what a step does to the number. The Up
// and Down keys in the edit step too.
#include <QWidget>

#include <cstdint>
#include <optional>

class QLineEdit;
class QToolButton;

class CKXUpDown : public QWidget {
    Q_OBJECT

public:
    // Sits at the right of `buddy`, its height.
    explicit CKXUpDown(QLineEdit* buddy, QWidget* parent = nullptr);

    QToolButton* UpButton() const { return up_; }
    QToolButton* DownButton() const { return down_; }
    QLineEdit* Buddy() const { return buddy_; }
    QSize sizeHint() const override;

signals:
    // +1 for the up arrow, -1 for the down arrow.
    void Stepped(int step);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* buddy_;
    QToolButton* up_;
    QToolButton* down_;
};

// A number edit of the grid dialogs: digits only, possibly empty.
QLineEdit* KXNewNumberEdit(QWidget* parent);
// Its digits, saturating at INT_MAX; none when it is empty or holds anything but digits.
std::optional<std::int32_t> KXNumberOf(const QString& text);
// The number the arrows start from: an empty or unreadable edit counts as 0.
std::int32_t KXArrowNumber(const QLineEdit& edit);
