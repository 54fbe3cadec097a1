#pragma once
// The sheet tab strip along the bottom of the grid control: one tab per sheet, the current one
// raised and bold, scrolled by two small arrows at the right. The control adds, removes, renames
// and selects tabs as its sheets change; a click on another tab tells the control through its
// event sink (SelectSheet). Geometry is Windows-style: a rectangle holds left <= x < right and
// top <= y < bottom.
#include <QByteArray>
#include <QFont>
#include <QRect>
#include <QWidget>

#include <cstdint>
#include <vector>

class IKXGridEventSink;

// One tab: its text (code page 936) and the text's extent in the bold tab font.
struct TABCTRLITEM {
    QByteArray text;
    int cx = 0;
    int cy = 0;
};

class CKXTabCtrl : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMargin = 8;     // each side of a tab's text
    static constexpr int kTabHeight = 21; // a tab runs from y 4 to 4 + this
    static constexpr int kTabTop = 4;
    static constexpr int kTabsEnd = 40; // tabs end at most this far left of the right edge

    explicit CKXTabCtrl(QWidget* parent = nullptr);

    // Not owned; null calls nothing.
    void SetEventSink(IKXGridEventSink* sink) { sink_ = sink; }

    // Appends a tab and makes it current; while the strip is visible, scrolls to it.
    void AddItem(const QByteArray& text);
    // Removes one tab. An index outside the tabs throws KXInvalidArg before anything changes.
    // The current and the first shown tab each move one back when the removed tab lay before
    // it, or was it and was the last; removing the only tab leaves current -1, first shown 0.
    void DeleteItem(std::int32_t index);
    // Removes every tab: current -1, the first shown tab stays.
    void DeleteAllItems();
    // Makes a tab current and scrolls it into view; an index outside the tabs does nothing.
    void SetCurSel(std::int32_t index);
    // Scrolls so that the tab is drawn: a tab before the first shown becomes it; otherwise the
    // first shown moves on to the smallest index from which the tabs up to this one fit.
    void EnsureVisible(std::int32_t index);
    // Renames a tab (measured again); an index outside the tabs throws KXInvalidArg.
    void SetItemText(std::int32_t index, const QByteArray& text);

    std::int32_t GetItemCount() const { return static_cast<std::int32_t>(items_.size()); }
    std::int32_t GetCurSel() const { return current_; }
    std::int32_t GetFirstShown() const { return firstShown_; }
    const TABCTRLITEM& Item(std::int32_t index) const;
    // A tab's rectangle when it is drawn, else empty.
    QRect ItemRect(std::int32_t index) const;
    // The scroll arrows, laid out from the right edge: (R - 30, 10)-(R - 21, 19) and
    // (R - 20, 10)-(R - 11, 19).
    QRect LeftArrowRect() const;
    QRect RightArrowRect() const;
    const QFont& NormalFont() const { return normalFont_; }
    const QFont& BoldFont() const { return boldFont_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    TABCTRLITEM Measure(const QByteArray& text) const;
    int TabWidth(std::int32_t index) const;
    // Whether the tabs first..last fit from x = margin with every right edge at most R - 40.
    bool Fits(std::int32_t first, std::int32_t last) const;
    // Calls f(index, rect) for each tab drawn, from the first shown, until f says stop.
    template <class F> void ForEachShown(F f) const;
    void CheckIndex(std::int32_t index) const;

    QFont normalFont_;
    QFont boldFont_;
    std::vector<TABCTRLITEM> items_;
    std::int32_t current_ = 0;
    std::int32_t firstShown_ = 0;
    IKXGridEventSink* sink_ = nullptr;
};
