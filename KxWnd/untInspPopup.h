#pragma once
// The drop-down list of the property inspector: a borderless popup under the edit box that
// closes itself on a pick, on Esc and on a click anywhere else.
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

class QCloseEvent;
class QListWidget;
class QListWidgetItem;

// Milliseconds of the steady clock, wrapping at 32 bits: the tick the re-open guard compares.
std::uint32_t InspTickCount();
// Replaces the tick source of the whole process (tests); nullptr puts the steady clock back.
void SetInspTickSource(std::uint32_t (*source)());

// When a drop-down list last closed, shared by every inspector; none before the first close,
// so the first press on an arrow button is never swallowed.
extern std::optional<std::uint32_t> LastPopupClose;

class TfrmInspPopup : public QWidget {
    Q_OBJECT
public:
    // Entries are 12 pixels high; the popup deletes itself when it closes.
    explicit TfrmInspPopup(QWidget* parent = nullptr);

    // Called with the picked entry's text, after the popup has closed.
    std::function<void(const QString&)> OnSelect;

    QListWidget* LB = nullptr;

    // Picks the entry: closes the popup, then hands the text to OnSelect.
    void LBClick(QListWidgetItem* item);

protected:
    // Every close stamps LastPopupClose (the guard of the arrow button).
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};
