#pragma once
// The property inspector: an owner-drawn two-column list (name, value) of the selected item's
// properties in foldable groups, with one in-place edit box over the current row's value and
// a button beside it for dialog and list properties. The host calls ShowItem with the one
// selected item, or with nothing; the inspector reaches the canvas only through the
// properties' repaint.
//
// Only Edit1 takes the keyboard focus: a click in the list never moves it, so the row click
// is the one commit path of the list, and the buttons never commit pending typing.
#include "untInspPopup.h"
#include "untProp.h"

#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

class QScrollArea;
class QToolButton;
class TframeInsp;

// The inner panel of the scroll box, as high as all rows; the paint box covers it, so it
// paints nothing.
class TInspPanel : public QWidget {
    Q_OBJECT
public:
    explicit TInspPanel(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// PB: paints the rows and takes the mouse for the frame.
class TInspPaintBox : public QWidget {
    Q_OBJECT
public:
    TInspPaintBox(TframeInsp& frame, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    TframeInsp& frame_;
};

// Edit1: Enter and focus loss commit through the frame.
class TInspEdit : public QLineEdit {
    Q_OBJECT
public:
    TInspEdit(TframeInsp& frame, QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    TframeInsp& frame_;
};

class TframeInsp : public QWidget {
    Q_OBJECT
public:
    explicit TframeInsp(QWidget* parent = nullptr);
    ~TframeInsp() override;

    // Rebuilds the rows for the item (every group unfolded, no row current), or empties them
    // for nullptr. The host calls it whenever the canvas's selection changes, before the
    // items of the old rows are freed or as soon as they are.
    void ShowItem(TKxItem* item);

    // Rows: each group's header, then its properties while it is unfolded.
    int RowCount() const;
    // The group whose header is at the row; nullptr for any other row.
    TPropGroup* GroupAtRow(int row) const;
    // The property shown at the row; nullptr for any other row.
    TProp* PropAtRow(int row) const;
    void ClearGroups();
    // Sizes the panel to the rows, places the editor of the current row and repaints.
    void LayoutEditors(bool focus);
    // The current property takes the picked text (a pick from the drop-down list).
    void PickValue(const QString& text);
    // The drop-down list while it is open.
    TfrmInspPopup* Popup() const { return popup_; }

    // Handlers of the components.
    void PBPaint(QPainter& canvas);
    void PBMouseDown(int x, int y);
    void PBMouseMove(int x);
    void PBMouseUp();
    void Edit1KeyDown();
    void Edit1Exit();
    void EditBtnClick();
    void ComboBtnMouseDown();
    void ComboBtnClick();
    void FrameResize();

    // Components.
    QScrollArea* Box = nullptr;
    TInspPaintBox* PB = nullptr;
    TInspEdit* Edit1 = nullptr;
    QWidget* EditPanel = nullptr;
    QToolButton* EditBtn = nullptr;
    QWidget* ComboPanel = nullptr;
    QToolButton* ComboBtn = nullptr;
    std::array<QPixmap, 2> il; // 0 folded (boxed plus), 1 unfolded (boxed minus)

    TInspPanel* InspPanel = nullptr;
    std::vector<std::unique_ptr<TPropGroup>> Groups;
    int RowHeight = 0;
    int CurrentRow = -1;
    int SplitterX = 0;
    bool PaintEnabled = true;
    bool Splitting = false;
    bool SkipDropDown = false;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The groups the item lists, then the editors without focus.
    void Build(TKxItem& item);
    int PaintGroup(QPainter& canvas, const TPropGroup& group, int y);
    // Runs a commit or a dialog. A refusal is shown with its own message, any other error as
    // an unhandled one; after a focus loss the message waits until the focus has moved.
    void Commit(const std::function<void()>& work, bool queued);
    // Commits the typed text of the current in-place property (its modified flag set).
    void CommitTyped(bool validate, bool queued);

    QPointer<TfrmInspPopup> popup_;
};
