#pragma once
// The grid view: the window that shows one sheet with its row and column headers, scrolls it by
// whole columns and rows, and turns mouse and keys into selections, size changes and edit starts.
// All geometry belongs to the sheet; the view keeps only interaction state. It is the sheet's
// owner window (IKXSheetView): the host calls sheet.SetOwnerWnd(&view), then AttachSheet, and
// detaches in the reverse order before either goes away.
//
// Events go to the host's IKXGridEventSink. Without a sheet the view is white and every input
// goes on to the parent.
//
// In-place editing: BeginEdit opens a CKXInplaceEdit over a cell and gives it the focus;
// EndEdit takes its text, fires EditFinish (the host may replace the text) and stores it. The
// clipboard carries the selection as tab-separated text (KXClipboardText.h); every change of
// the system clipboard fires CanPast while a sheet is shown.
#include "CKXInplaceEdit.h"
#include "IKXSheetView.h"
#include "KXRANGE.h"

#include "kx/Painter.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QByteArray>
#include <QByteArrayView>
#include <QColor>
#include <QFont>
#include <QPoint>
#include <QPointer>
#include <QRegion>

#include <cstdint>
#include <memory>

class CKXGridSheet;
class CKXTipWnd;
class IKXGridEventSink;
class QScrollBar;

class CKXGridEditor : public QAbstractScrollArea, public IKXSheetView {
    Q_OBJECT

public:
    enum SelectMode : int { smAny = 0, smCol = 1, smRow = 2 };
    enum DragMode : int {
        dmNone = 0,
        dmSelectCells = 1,
        dmSelectCols = 2,
        dmSelectRows = 3,
        dmSizeCol = 4,
        dmSizeRow = 5,
    };
    // The cursor resources: resize a row, resize a column, select a row, select a column.
    static constexpr int kCursorSizeRow = 101;
    static constexpr int kCursorSizeCol = 102;
    static constexpr int kCursorSelectRow = 103;
    static constexpr int kCursorSelectCol = 104;
    static constexpr int kDragInterval = 50; // ms between auto-scroll steps

    explicit CKXGridEditor(QWidget* parent = nullptr);
    ~CKXGridEditor() override;

    // Ends an open edit, shows the sheet (or nothing), lays out the bars, applies the select
    // mode to the sheet's selection and repaints.
    void AttachSheet(CKXGridSheet* sheet);
    CKXGridSheet* Sheet() const { return sheet_; }
    // Not owned; null fires nothing.
    void SetEventSink(IKXGridEventSink* sink) { sink_ = sink; }

    // 0 any, 1 whole columns, 2 whole rows; widens the selection to match. Any other value is
    // refused (false, nothing changes).
    bool SetSelectMode(int mode);
    int GetSelectMode() const { return selectMode_; }
    // No in-place edit starts while set; setting ends an open one.
    bool IsReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly);

    // Ranges, pages and positions of both bars from the sheet and the client size.
    void UpdateScrollBars();
    // One column (colDir) or row (rowDir) forward (1) or back (-1); exactly one is non-zero.
    // The caller checks the bounds.
    void ScrollOneStep(int colDir, int rowDir);
    void EnsureColVisible(std::int32_t col);
    void EnsureRowVisible(std::int32_t row);
    std::int32_t MaxColOrigin() const { return maxColOrigin_; }
    std::int32_t MaxRowOrigin() const { return maxRowOrigin_; }

    // The arrows, Home and End, alone or with Shift: the keys the view and its edit keep from the
    // host's shortcuts.
    static bool IsMovingKey(const QKeyEvent& key);

    // A, B, … Z, AA … ZZ, AAA … (bijective base 26).
    static QString GetColLabel(std::int32_t col);

    // The in-place edit. BeginEdit ends an open edit, then opens one over the cell (widened to
    // the merge it starts, one pixel off its right and bottom grid lines) with the cell's raw
    // text and gives it the focus; nothing opens for a cell that is not on screen. No read-only
    // check here: the edit starts (double click, typing) check.
    void BeginEdit(std::int32_t col, std::int32_t row);
    // Nothing while no edit is open, and nothing when called again from inside (a host's
    // EditFinish handler). Takes the text (an untouched text as its bytes; a character code page
    // 936 cannot hold closes the edit with a notice, no event and no change), hides the edit,
    // fires EditFinish, stores the text when the same sheet is shown and the cell still exists,
    // and gives the view the focus when the edit had it.
    void EndEdit();
    bool IsEditing() const { return editing_; }
    std::int32_t EditCol() const { return editCol_; }
    std::int32_t EditRow() const { return editRow_; }
    // The open edit, null when none.
    CKXInplaceEdit* InplaceEdit() const { return editor_.data(); }
    // The window that shows the size while a column or row is resized.
    CKXTipWnd& TipWnd() const { return *tip_; }

    // The clipboard text of the selection (KXClipboardText.h), NUL included; empty without a
    // sheet.
    std::int64_t GetClipboardTextSize() const;
    QByteArray BuildClipboardText() const;
    // Puts the selection on the clipboard as text (line ends stay CR LF); false without a sheet.
    bool CopyToClipboard();
    // Copies, and only when that worked empties every selected cell (read-only ones too, no
    // event) with one repaint. The copy's result.
    bool CutToClipboard();
    // Pastes the clipboard's text at the selection's top-left cell; nothing without a sheet or
    // text. Text code page 936 cannot hold shows the notice of kx::EncodeEnteredText and pastes
    // nothing.
    void PasteFromClipboard();
    // Writes a clipboard text into the sheet from the selection's top-left cell (rules in
    // KXClipboardText.h), then repaints once.
    void PasteText(QByteArrayView text);

    // 0 (the default shape) or 101-104 for a client point, as the pointer shows it there.
    int CursorIdAt(QPoint pos) const;
    int GetDragMode() const { return dragMode_; }
    bool IsDragTimerActive() const { return dragTimer_.isActive(); }
    // While resizing: the old edge (red line one pixel left of it) and the moving edge (blue).
    std::int32_t ResizeStart() const { return resizeStart_; }
    std::int32_t TrackingLine() const { return trackingLine_; }
    const QColor& FaceColor() const { return faceColor_; }
    const QFont& EditFont() const { return editFont_; }

    // Paints the part `area` of the client as the view shows it.
    void PaintTo(QPainter& painter, const QRect& area);

    // IKXSheetView
    void Relayout() override;
    void InvalidateAll(bool erase) override;
    void InvalidateRect(const kx::LRect& rect) override;
    void UpdateNow() override;
    kx::LRect ClientRect() const override;
    void FireSelectionChange(std::int32_t col1, std::int32_t row1, std::int32_t col2, std::int32_t row2,
                             std::int32_t focusCol, std::int32_t focusRow) override;

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    struct Axis; // one direction of the sheet as the view walks it
    Axis AxisOf(bool cols) const;
    std::int32_t HeaderWidth() const;
    std::int32_t HeaderHeight() const;

    void OnBarAction(bool cols, int action);
    void SetBar(bool cols);
    std::int32_t ComputeMaxOrigin(bool cols) const;
    void EnsureVisible(bool cols, std::int32_t index);

    void PaintHeaders(QPainter& p, const QRect& area, bool cols);
    void PaintHeaderBox(QPainter& p, std::int64_t l, std::int64_t t, std::int64_t r, std::int64_t b,
                        const QString& text, bool hiddenBefore, bool cols);
    void PaintCells(QPainter& p, const QRect& area);
    void PaintSelection(QPainter& p);
    void PaintDragLines(QPainter& p);
    QRect DragLine(std::int32_t at) const;

    // Selections the way the mouse and keys make them.
    KXRANGE Grown(KXRANGE range) const;
    KXRANGE Widened(KXRANGE range) const;
    void MoveFocusTo(std::int32_t col, std::int32_t row);
    void SelectSpan(KXRANGE range);
    bool HandleKey(int key, bool shift);
    bool StartHeaderDrag(QPoint pos, bool cols);
    void DragTo(QPoint pos);
    void AutoScrollStep();
    void EndDrag(bool repaint);
    // Opens the edit on the focus cell for typed text; false when it may not or did not open.
    bool StartTypedEdit();
    void TypeIntoEdit(const QKeyEvent& event);
    void FocusLost(Qt::FocusReason reason);
    // From the open edit: an arrow it does not keep, and the loss of its focus.
    friend class CKXInplaceEdit;
    void EditKeyPress(QKeyEvent* event);
    void EditFocusOut(Qt::FocusReason reason);
    bool EditTabOut(bool next);
    void OnClipboardChanged();
    // While set, the sheet's invalidations wait; one full repaint follows (large pastes).
    class InvalidationPause;

    QFont editFont_; // "宋体" 12 pixels: headers and the in-place edit
    kx::UnitMetrics editMetrics_;
    bool gridLines_ = true;
    CKXGridSheet* sheet_ = nullptr;
    IKXGridEventSink* sink_ = nullptr;
    bool editing_ = false;
    bool endingEdit_ = false;
    std::int32_t editCol_ = -1;
    std::int32_t editRow_ = -1;
    QPointer<CKXInplaceEdit> editor_; // deleted later, never from inside its own handlers
    std::unique_ptr<CKXTipWnd> tip_;
    int invalidationPaused_ = 0;
    std::int32_t anchorRow_ = 0;
    std::int32_t anchorCol_ = 0;
    int selectMode_ = smAny;
    int dragMode_ = dmNone;
    std::int32_t resizeIndex_ = 0;
    std::int32_t resizeStart_ = 0;
    std::int32_t trackingLine_ = 0;
    std::int32_t maxColOrigin_ = 0;
    std::int32_t maxRowOrigin_ = 0;
    std::int32_t grabOffset_ = 0;
    QColor faceColor_;
    bool readOnly_ = false;

    QBasicTimer dragTimer_;
    QPoint dragPos_;             // the drag's last pointer position, for the timer
    std::int64_t wheelRest_ = 0; // wheel turns not yet worth a row
    QRegion pending_;            // invalidated and not painted yet, for UpdateNow
};
