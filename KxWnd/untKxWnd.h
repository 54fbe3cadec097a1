#pragma once
// The design canvas: the window on which a template is laid out. It shows and edits one design
// document (TKxDesignDoc: the template, its data sources, the operations that need no selection
// and the template stream) and keeps the selection in selection order. It paints the page in
// design mode, draws new items, selects, moves and resizes them with the mouse and the keys,
// aligns and restacks the selected ones, copies them through the clipboard and tells its host
// what changed. The document's page, items, names and streams are also offered here.
//
// Events are plain callbacks. Each fires once the canvas is consistent; a handler may call
// back into the canvas (the designer turns IsCreate off in OnCreated and shows the selected
// item in OnSelectedChanged). Calls from the host raise their errors to the host; errors
// inside the canvas's own Qt handlers are shown with RunGuarded.
#include "untKXItem.h"
#include "untKxDesignDoc.h"
#include "untKxTemplate.h"
#include "untKxWndView.h"

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QByteArrayView>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QIODevice;

// The private clipboard format of copied items.
inline constexpr char kKxClipboardFormat[] = "KXCERTIFICATEDATA";

// The font dialog answers with the family a face resolves to ("AR PL UMing CN" for "宋体"):
// when the chosen family is the one presetFace resolves to, presetFace is kept, so a template
// keeps its face; otherwise the family is taken in code page 936. A family that code page 936
// cannot hold raises std::runtime_error.
TKxFontChoice FontChoiceFromDialog(const QFont& chosen, const QByteArray& presetFace);
// The font dialog's preset for an item's font: the family the face resolves to (Qt's dialog
// knows only installed families), the size in whole points (at least 1), bold and italic.
QFont FontDialogPreset(const TKxFontChoice& font);

// The state of a mouse drag. MouseState: 0 idle, 1 drawing a new item, 2 band selection,
// 3 moving, 4 resizing, 5 dragging a date sub-field's boundary.
struct TKxDragState {
    std::uint8_t MouseState = 0;
    bool Dragging = false;
    QPoint DragStart; // logical units
    QPoint DragEnd;
    // HotItem's origin minus the grab point while moving; its X is the grab offset inside
    // the boundary zone during a date drag.
    QPoint DragOffset;
    std::int32_t DatePart = 0; // 1-based sub-field of a date drag
    TKxItem* HotItem = nullptr;
    std::uint8_t HitHandle = 0; // 0..7 box handles, 10 line start, 11 line end
    std::int32_t MarkX = 0;     // the boundary mark of a date drag
};

// The drag feedback painted over the page, last, in the not-XOR raster mode.
struct TKxDragOverlay {
    enum Shape : std::uint8_t { None, Line, Rectangle };
    Shape RubberShape = None; // dotted blue, from RubberFrom to RubberTo
    QPoint RubberFrom;
    QPoint RubberTo;
    std::vector<QPoint> Marks;           // position marks: arrows at the left and top edges
    std::optional<std::int32_t> TopMark; // the date drag's boundary mark: the top arrow only
    bool Empty() const { return RubberShape == None && Marks.empty() && !TopMark; }
    friend bool operator==(const TKxDragOverlay&, const TKxDragOverlay&) = default;
};

class TKxWnd : public QAbstractScrollArea, public IKxItemOwner {
    Q_OBJECT
public:
    explicit TKxWnd(QWidget* parent = nullptr);
    // Frees the items; a running drag is dropped without events.
    ~TKxWnd() override;

    // The design document the canvas shows. Changes made to it directly fire no event.
    TKxDesignDoc& Doc() { return doc_; }
    const TKxDesignDoc& Doc() const { return doc_; }

    // --- Page and zoom ------------------------------------------------------------------
    // TKxDesignDoc::SetPage (which raises for a page it refuses and changes nothing), then
    // lays the scroll bars out (OnLeftTopChanged), repaints and fires OnModified.
    void SetPage(std::int32_t width, std::int32_t height, const QImage& picture, bool hasPicture,
                 std::uint32_t colour);
    void GetPage(std::int32_t& width, std::int32_t& height, QImage& picture, bool& hasPicture,
                 std::uint32_t& colour) const {
        doc_.GetPage(width, height, picture, hasPicture, colour);
    }
    std::int32_t PageWidth() const { return doc_.PageWidth(); }
    std::int32_t PageHeight() const { return doc_.PageHeight(); }
    std::uint32_t BkColor() const { return doc_.BkColor(); } // 0x00BBGGRR
    bool HasPicture() const { return doc_.HasPicture(); }
    const QImage& Background() const { return doc_.Background(); }

    double Zoom() const { return zoom_; }
    // A zoom that is not finite, or not in (0, 16], is refused (false) and the zoom kept.
    // Otherwise lays the scroll bars out (OnLeftTopChanged) and repaints; no OnModified.
    bool SetZoom(double value);
    std::int32_t ScrollX() const { return scrollX_; }
    std::int32_t ScrollY() const { return scrollY_; }
    TKxViewMapping Mapping() const;

    // --- Items and selection ------------------------------------------------------------
    std::int32_t ItemCount() const { return doc_.ItemCount(); }
    // The item at that paint-order position; nullptr outside 0..ItemCount()-1.
    TKxItem* Items(std::int32_t index) const { return doc_.Items(index); }
    const std::vector<std::unique_ptr<TKxItem>>& ItemList() const { return doc_.ItemList(); }
    // Selected items in the order they were selected; Selection()[0] is the reference of the
    // align and size operations. Pointers are invalid after DeleteSelection, CutSelection or
    // a load.
    const std::vector<TKxItem*>& Selection() const { return selection_; }
    const QList<QByteArray>& ExpList() const { return doc_.ExpList(); }
    // Replaces the formula lines (code page 936, without line breaks); no event.
    void ReplaceExpList(QList<QByteArray> lines) { doc_.ReplaceExpList(std::move(lines)); }
    TKxDataSources& DataSources() { return doc_.DataSources(); }
    const TKxDataSources& DataSources() const { return doc_.DataSources(); }

    // Appends an item and does nothing else: no owner, no selection, no event, no repaint.
    TKxItem& AddItem(std::unique_ptr<TKxItem> item) { return doc_.AddItem(std::move(item)); }
    // Makes the item (one of this canvas's, or nullptr for none) the only selected one,
    // repaints, fires OnSelectedChanged.
    void SelectOnly(TKxItem* item);
    // Makes these items (each one of this canvas's, no repeats) the selection in this order,
    // repaints, fires OnSelectedChanged. Scripts and tests select several items this way.
    void SelectItems(const std::vector<TKxItem*>& items);
    // Deselects every item and repaints each; fires OnSelectedChanged, also when nothing was selected.
    void ClearSelection();
    // Ends a running drag (with its events), frees the selected items, fires
    // OnSelectedChanged and OnModified and repaints, also with nothing selected.
    void DeleteSelection();
    std::uint8_t CreateKind() const { return createKind_; }
    // The kind the next armed press draws; a kind above 12 raises std::invalid_argument.
    void SetCreateKind(std::uint8_t kind);
    // CanEdit off, then ClearSelection.
    void Lock();
    void Unlock() { CanEdit = true; }

    // The document's names: the first of prefix + 1, 2, … that no named item (kinds 3..12)
    // uses, ASCII letters compared without case. Prefixes: 3 "Edit", 4 "ComboBox", 5 "Date",
    // 6 "Currency", 7 "BarCode", 8 "Picture", 9 "Password", 10 "UpperCurrency", 11 "Check",
    // 12 "PostalCode"; other kinds raise std::invalid_argument.
    QByteArray UniqueItemName(std::uint8_t kind) const { return doc_.UniqueItemName(kind); }
    // Whether a named item other than `except` has this name (ASCII letters without case).
    bool NameInUse(const QByteArray& name, const TKxItem* except) const {
        return doc_.NameInUse(name, except);
    }

    // --- Layout of the selection (each needs two selected items; Selection()[0] leads) ---
    void AlignLefts();
    void AlignTops();
    void AlignRights();
    void AlignBottoms();
    void SameWidth();
    void SameHeight();
    void SameSize();
    // Exchanges the item with the nearest touching item below (above) it in paint order;
    // repaints and fires OnModified also when nothing was exchanged.
    void SendBackward(TKxItem* item);
    void BringForward(TKxItem* item);

    // --- Attributes of the selected items -------------------------------------------------
    // Font name, size, bold and italic into the selected labels, edits, combo boxes, dates,
    // amounts, passwords, capital amounts and postal codes; repaints; no event.
    void ApplyFont(const TKxFontChoice& font);
    // PrintSelf of every selected item; no repaint, no event.
    void SetPrintSelf(bool value);
    // Whether the items can print a cheque; on failure msg gets the first fault and the
    // result is false. Never raises.
    bool CheckChequeTemplate(QString& msg) const { return doc_.CheckChequeTemplate(msg); }

    // --- Dialogs of the designer -------------------------------------------------------------
    // The input-order dialog over the input items (edits, combo boxes, dates, amounts,
    // barcodes, passwords, check marks and postal codes, in paint order); on OK each item's
    // InputOrder becomes its place in the list. No event fires.
    void EditInputOrder();
    // The formula manager over a copy of the formula lines; on OK they replace ExpList. No
    // event fires.
    void EditFormulas();

    // --- Clipboard ------------------------------------------------------------------------
    // Puts the selected items on the clipboard; an empty selection raises
    // std::runtime_error "请选择欲复制的条目".
    void CopySelection();
    // CopySelection, then DeleteSelection.
    void CutSelection();
    // Adds the items of the clipboard block, selected after the items selected before, with
    // fresh names. False when the clipboard holds nothing in the format (no change, no event).
    // A block that is not sound raises (see ReadClipboardBlock) and adds nothing.
    bool PasteItems();
    // The paste of one block, for PasteItems and the fuzz target.
    void PasteBlock(QByteArrayView block);
    // Whether the clipboard holds items.
    static bool ClipboardHasItems();

    // --- Template stream and files ----------------------------------------------------------
    // Writes the template stream at the device's position; a failed write raises.
    void SaveToStream(QIODevice& device) const { doc_.SaveToStream(device); }
    // Reads the rest of the device as a template stream. A stream that is not a sound
    // template shows "文件格式不正确!" and leaves an empty page (size and colour kept) and the
    // result false. Either way the drag is ended first, the selection is empty afterwards and
    // OnSelectedChanged fires; OnModified never does.
    bool LoadFromStream(QIODevice& device);
    // Written atomically (kx::AtomicSaveFile): a failure raises with the reason and keeps the old file.
    void SaveToFile(const QString& fileName) const { doc_.SaveToFile(fileName); }
    // A file that cannot be opened or read raises std::runtime_error naming it.
    bool LoadFromFile(const QString& fileName);

    // --- Drag state -------------------------------------------------------------------------
    const TKxDragState& Drag() const { return drag_; }
    std::uint8_t MouseState() const { return drag_.MouseState; }
    const TKxDragOverlay& Overlay() const { return overlay_; }
    // The cursor id last set: 1 move, 2 arrow, 3 vertical, 4 horizontal, 5 and 6 diagonal
    // sizes, 7 a line's end point, 8 the hand.
    int CursorId() const { return cursorId_; }

    // IKxItemOwner
    QRect LogicalToDevice(const kx::LRect& r) const override;
    void InvalidateDevice(const QRect& r, bool erase) override;
    void UpdateNow() override;
    void Repaint() override;
    const TKxDesignDoc* DesignDoc() const override { return &doc_; }

    // The next left press draws a new item of CreateKind(); cleared by that press.
    bool IsCreate = false;
    // Editing allowed: drawing, moving, resizing, keys. Off in read-only previews.
    bool CanEdit = false;
    // With CanEdit off, a click selects the topmost item without an event.
    bool OnlySelect = false;

    std::function<void(TKxWnd& sender, TKxItem& item)> OnCreated;
    std::function<void(TKxWnd& sender, const std::vector<TKxItem*>& itemList)> OnSelectedChanged;
    std::function<void(TKxWnd& sender, int newTop, int newLeft, int width, int height, bool bHorz,
                       bool bVert)>
        OnLeftTopChanged;
    std::function<void(TKxWnd& sender)> OnModified;
    std::function<void(TKxWnd& sender, bool canPaste)> OnCanPaste;
    std::function<void(TKxWnd& sender, const std::vector<TKxItem*>& itemList)> OnDblClick;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // Events: a copy of the callback runs, so a handler may rebind it.
    void FireSelectedChanged();
    void FireModified();
    void FireLeftTopChanged(bool horz, bool vert);
    void FireCanPaste();

    void Select(TKxItem& item);
    void Layout();
    void ScrollAction(bool vertical, int action);
    void Wheel(int delta);
    void SetCursorId(int id);
    void EndLayoutChange();

    // Mouse and keys.
    void LeftPress(QPoint p, Qt::KeyboardModifiers mods);
    void Pick(QPoint p);
    void StartDrag(std::uint8_t state, QPoint p);
    void StartMove(QPoint p);
    void StartResize(QPoint p, std::uint8_t handle);
    void StartDateDrag(QPoint p, const TKxItem& date);
    void DragTo(QPoint p);
    void MoveSelection(QPoint p);
    void ResizeHot(QPoint p);
    void DragDateBoundary(QPoint p);
    void ChooseCursor(QPoint p);
    // Ends a running drag as the button release of its state does, with the same events.
    void EndDrag();
    void EndCreate();
    void EndBand();
    bool HandleKey(int key, Qt::KeyboardModifiers mods);
    void SetOverlay(TKxDragOverlay overlay);
    TKxDragOverlay MarksOf(const TKxItem& item, bool resize) const;
    QRect OverlayBounds(const TKxDragOverlay& overlay) const;
    void PaintOverlay(QPainter& p) const;
    // Reads a whole template stream into the canvas (see LoadFromStream).
    bool LoadData(const QByteArray& data);

    TKxDesignDoc doc_;
    std::vector<TKxItem*> selection_;
    double zoom_ = 1.0;
    std::int32_t scrollX_ = 0;
    std::int32_t scrollY_ = 0;
    std::uint8_t createKind_ = ikRect;
    TKxDragState drag_;
    TKxDragOverlay overlay_;
    int cursorId_ = 2;
    bool shown_ = false;
};
