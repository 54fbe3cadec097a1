/*
 * Declares a tab strip widget and its item record. The current index is -1 while there are no
 * tabs. A click on another tab is reported to the IKXGridEventSink given to SetEventSink; the
 * widget holds it by raw pointer and does not own it.
 */
#pragma once
// Stand-in for the sheet tab strip until the editing issue lands (same interface).
#include <QByteArray>
#include <QWidget>

#include <cstdint>
#include <vector>

class IKXGridEventSink;

struct TABCTRLITEM {
    QByteArray text;
    // Label width and widget height in pixels, taken when the item is added.
    int cx = 0;
    int cy = 0;
};

class CKXTabCtrl : public QWidget {
    Q_OBJECT

public:
    explicit CKXTabCtrl(QWidget* parent = nullptr);
    void SetEventSink(IKXGridEventSink* sink) { sink_ = sink; }
    void AddItem(const QByteArray& text);
    void DeleteItem(std::int32_t index);
    void DeleteAllItems();
    void SetCurSel(std::int32_t index);
    // Does nothing; all tabs are always painted from the left edge.
    void EnsureVisible(std::int32_t) {}
    void SetItemText(std::int32_t index, const QByteArray& text);
    std::int32_t GetItemCount() const { return static_cast<std::int32_t>(items_.size()); }
    std::int32_t GetCurSel() const { return current_; }
    const TABCTRLITEM& Item(std::int32_t index) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void CheckIndex(std::int32_t index) const;
    std::vector<TABCTRLITEM> items_;
    std::int32_t current_ = -1;
    IKXGridEventSink* sink_ = nullptr;
};
