#pragma once
// The fill-in canvas: the window on which a clerk fills in a bill. It shows one fill-in
// document at a zoom, lays an in-place editor over the input item being filled in, moves
// through the input order with Tab and Enter, toggles checks and offers a picture menu.
#include "untKxFillInDoc.h"
#include "untKxWndView.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

class QMenu;
class TKxInplaceEdit;
class TKxWnd_RT;

// The three-dot button of a choice box or date editor; it never takes the focus.
class TKxWndSpeedButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit TKxWndSpeedButton(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The edit box of the in-place editor: frameless, multi-line, no scroll bars.
class TKxWndMaskEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    TKxWndMaskEdit(TKxWnd_RT* host, TKxInplaceEdit* panel);

    TKxWnd_RT* Host;
    TKxInplaceEdit* Panel;
    TKxWndSpeedButton* EllipsisButton = nullptr;

protected:
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// The panel laid over the item being filled in; it owns its edit box and button.
class TKxInplaceEdit : public QWidget {
    Q_OBJECT
public:
    TKxInplaceEdit(TKxWnd_RT* host, TKxItem* item);
    ~TKxInplaceEdit() override;

    // Builds and places the edit box (and the button of a choice box or date) and gives the
    // edit box the focus.
    void Setup();
    void ButtonClick();
    void EditDblClick();
    void EditExit();
    // The text to store: the original bytes when nothing was edited, otherwise the edited
    // text with CR LF line breaks. No result when a character has no code page 936 form;
    // badChar then names it.
    std::optional<QByteArray> TextBytes(QString* badChar) const;
    // Puts a text into the edit box as if typed.
    void SetEditedText(const QString& text);
    // After the item's value was stored with the editor open: the box shows the stored value,
    // unedited.
    void ShowStoredValue();

    TKxWnd_RT* Host;
    TKxItem* Item;
    TKxWndMaskEdit* EditBox = nullptr;
    TKxWndSpeedButton* EllipsisButton = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void RunEvent(bool button);
    QByteArray original_;
};

class TKxWnd_RT : public QAbstractScrollArea, public IKxItemOwner {
    Q_OBJECT
public:
    explicit TKxWnd_RT(QWidget* parent = nullptr);
    ~TKxWnd_RT() override;

    TKxFillInDoc& Doc() { return *doc_; }
    const TKxFillInDoc& Doc() const { return *doc_; }

    // Loading shows its failure in a message box and answers false.
    bool LoadFromStream(QIODevice& device);
    bool LoadFromStream(QByteArrayView data);
    // The same; given failure, the message is left there for the caller to show instead.
    bool LoadFromFile(const QString& fileName, QString* failure = nullptr);
    void Clear();

    double Zoom() const { return zoom_; }
    // A zoom that is not a positive finite number is refused (false) and the zoom kept.
    bool SetZoom(double value);
    std::int32_t ScrollX() const { return scrollX_; }
    std::int32_t ScrollY() const { return scrollY_; }

    void InvalidateItem(const TKxItem& item);
    std::int32_t ItemCount() const { return doc_->ItemCount(); }
    TKxItem& GetItem(std::int32_t index) const { return doc_->GetItem(index); }
    void Recalculate() { doc_->Recalculate(); }
    void ClearValues();
    void GetItemValues(TKxPrintRecord& list) const { doc_->GetItemValues(list); }
    void SetItemValues(const TKxPrintRecord& list);
    void PaintTo(QPainter& painter, std::int32_t xOff, std::int32_t yOff) const {
        doc_->PaintTo(painter, xOff, yOff);
    }

    // Stores the open editor's text into its item and closes the editor. Callers that take
    // the values (printing, reloading) call it first.
    void CommitEdit();
    // Opens the editor over the item; R in client (viewport) pixels.
    void OpenEditor(TKxItem& item, const QRect& r);
    // Stores the text an editor event's handler (a picker) gave for an item, at once and as a
    // typed value is stored: with the editor still open over the item the box shows the stored
    // value and stays open; with the editor closed meanwhile the item takes the text all the
    // same. Nothing when the canvas was loaded or cleared since loadCount, which dropped the item.
    void StorePickedText(TKxItem* item, std::uint64_t loadCount, const QString& text);
    // Counts loads and clears: an item pointer taken before a modal dialog is still one of this
    // canvas's items only while the count stays.
    std::uint64_t LoadCount() const { return loadCount_; }

    // The mapping shared by painting, hit tests, the editor and invalidation.
    TKxViewMapping Mapping() const;
    double Scale() const;
    QRect LogicalToDevice(const kx::LRect& r) const override;
    QPoint DeviceToLogical(QPoint client) const;

    // Rebuilds the picture menu for the picture under the client point; false when there is
    // none (MenuPicture is then nullptr and no menu is shown).
    bool BuildPictureMenu(QPoint clientPos);
    void SetPictureClick();
    void ClearPictureClick();
    void AutoScalePictureClick();

    QPointer<TKxInplaceEdit> Editor;
    bool EditorOpen = false;
    std::int32_t CurrentInput = 0;
    TKxPicture* MenuPicture = nullptr; // not owned
    std::unique_ptr<QMenu> PictureMenu;

    std::function<void(TKxItem&, QString&)> OnItemButtonClick;
    std::function<void(TKxItem&, QString&)> OnItemEditDbClick;
    std::function<void(TKxCurrency&, QPoint clientPos)> OnCurrencyLimitFlagClick;
    std::function<void(QString&)> OnGetTipInfo;

    // The canvas's keys; the edit box passes Enter, Esc, Tab and Shift+Tab here.
    void HandleKey(int key);

protected:
    bool event(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // IKxItemOwner
    void InvalidateDevice(const QRect& r, bool erase) override;
    void UpdateNow() override;
    void Repaint() override;

    void Layout();
    void AfterLoad(bool ok, const QString& message, QString* failure = nullptr);
    void ScrollAction(bool vertical, int action);
    void LeftClick(QPoint client);
    // Stores an entered text into the item and recalculates; false when the item's setter
    // refused it (an amount it cannot show is said).
    bool StoreValue(TKxItem& item, const QByteArray& text);

    std::unique_ptr<TKxFillInDoc> doc_;
    double zoom_ = 1.0;
    std::int32_t scrollX_ = 0;
    std::int32_t scrollY_ = 0;
    int wheelAccum_ = 0;
    std::uint64_t loadCount_ = 0;
    bool filtering_ = false;
};
