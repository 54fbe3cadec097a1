#pragma once
// The designer window "模板设计": a design canvas between two rulers, the property inspector on
// the right and two toolbars. Callers load a template stream into the canvas, call Prepare(), run
// the window and on 1 take the stream back (DesignTemplate does all of it); the window itself
// never writes the template file, though a caller may hand 确认 its writer (OnConfirm).
//
// Work is never lost to a stray key: Esc closes the window only while nothing is unsaved, and
// the close box then asks "是否保存所做的修改？" (是 = 确认, 否 = 放弃, 取消 = stay).
#include "kx/Units.h"

#include <QByteArray>
#include <QDialog>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class QAction;
class QActionGroup;
class QLabel;
class QSplitter;
class QToolBar;
class TKxItem;
class TKxWnd;
class TframeInsp;
class TfrmTempDesign;
class TKxDataSources;
namespace kxcom {
class IDispatch;
class KxControlHost;
} // namespace kxcom

// ---- Rulers: one template unit a pixel, a tick every 2 mm -----------------------------------

inline constexpr double kRulerTickUnits = 2 * kx::kUnitsPerMm;

struct TRulerTick {
    int Index = 0;
    int Pos = 0;       // round(i * kRulerTickUnits), in units from the page's edge
    bool Long = false; // every fifth from i = 5 on
    int Label = 0;     // i / 5 on long ticks (whole centimetres), else 0
    friend bool operator==(const TRulerTick&, const TRulerTick&) = default;
};
// round(page width / kRulerTickUnits) + 1; round(page height in mm / 2) + 1; halves to even.
int HorzRulerTickCount(std::int32_t pageWidth);
int VertRulerTickCount(std::int32_t pageHeight);
// Ticks 0..count-1; none for a count below 1.
std::vector<TRulerTick> RulerTicks(int count);
// Where a tick's label starts (top-left of its text), in ruler pixels before scrolling.
QPoint HorzRulerLabelPos(const TRulerTick& tick); // (round(i * kRulerTickUnits + 1), 4)
QPoint VertRulerLabelPos(const TRulerTick& tick); // (7, p + 1)
// A tick's line runs from 20 to this coordinate across the ruler: 10 long, 15 short.
inline int RulerTickEnd(const TRulerTick& tick) {
    return tick.Long ? 10 : 15;
}

// pboxHorzRuler / pboxVertRuler: paints the ticks of the page under the canvas's scroll position.
class TRulerBox : public QWidget {
    Q_OBJECT
public:
    TRulerBox(Qt::Orientation orientation, TfrmTempDesign& form, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::Orientation orientation_;
    TfrmTempDesign& form_;
};

// pnlDesign: lays out the unit box, the rulers and the canvas on every resize.
class TDesignPanel : public QWidget {
    Q_OBJECT
public:
    TDesignPanel(TfrmTempDesign& form, QWidget* parent);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    TfrmTempDesign& form_;
};

class TfrmTempDesign : public QDialog {
    Q_OBJECT
public:
    // Sized to the screen's work area and shown maximised.
    explicit TfrmTempDesign(QWidget* parent = nullptr);
    ~TfrmTempDesign() override;

    // When GetDataDir() + "predata.pd" exists: the hidden grid control, made by its ProgID, loads
    // it and each sheet becomes a data source of the canvas named after the sheet, with the
    // trimmed, non-empty texts of its row 0 as columns. Raises std::runtime_error when the control
    // cannot be made (a module not registered included), the file does not load or a call fails.
    // Call it once, before the window runs.
    void Prepare();

    // Whether closing now would lose work: the canvas's template differs from the one
    // MarkUnchanged took (a new window: the empty page), or the inspector holds typed text it
    // has not taken yet. In doubt (the template cannot be written out) true.
    bool HasUnsavedChanges() const;
    // The canvas's template as it is now is the unchanged one; callers call it after loading.
    void MarkUnchanged();
    // 确认's writer, when the caller has one: it gets the template stream and answers whether it
    // was saved, having shown why not; false keeps the window open with the design. Without one
    // 确认 closes with 1 and the caller takes the stream.
    std::function<bool(const QByteArray& stream)> OnConfirm;

    // The one selected item; nullptr unless exactly one item is selected.
    TKxItem* CurrentItem = nullptr;
    // The numbers of the last OnLeftTopChanged (template units).
    std::int32_t PageWidth = 794;
    std::int32_t PageHeight = 1123;
    std::int32_t ScrollX = 0;
    std::int32_t ScrollY = 0;

    // Handlers.
    void pnlMainResize();
    void pboxHorzRulerPaint(QPainter& p) const;
    void pboxVertRulerPaint(QPainter& p) const;
    void kxWnd1Created();
    void kxWnd1CanPaste(bool canPaste);
    void kxWnd1LeftTopChanged(int newTop, int newLeft, int width, int height, bool horz, bool vert);
    void kxWnd1SelectedChanged(const std::vector<TKxItem*>& itemList);
    void ToolClick(int kind); // biArrow: -1
    void biFontClick();
    void biPrintSelfClick();
    void biLockClick();
    void biOpenClick();
    void biSaveClick();
    void TBXItem2Click(); // 确认
    void TBXItem1Click(); // 放弃
    void biTempSetClick();

    QToolBar* tbarMain = nullptr;
    QAction* biOpen = nullptr;
    QAction* biSave = nullptr;
    QAction* biTempSet = nullptr;
    QAction* TBXItem2 = nullptr;
    QAction* TBXItem1 = nullptr;

    QToolBar* tbarDesign = nullptr;
    QActionGroup* agTools = nullptr;
    QAction* biArrow = nullptr;
    // The item tools by kind 0..12 (biLine … biPostalCode).
    std::array<QAction*, 13> biTools{};
    QAction* biCopy = nullptr;
    QAction* biCut = nullptr;
    QAction* biPaste = nullptr;
    QAction* biDelete = nullptr;
    QAction* biLeft = nullptr;
    QAction* biRight = nullptr;
    QAction* biTop = nullptr;
    QAction* biBottom = nullptr;
    QAction* biSameWidth = nullptr;
    QAction* biSameHeight = nullptr;
    QAction* biSameSize = nullptr;
    QAction* biToTop = nullptr;
    QAction* biToBottom = nullptr;
    QAction* biFont = nullptr;
    QAction* biPrintSelf = nullptr;
    QAction* biInputOrder = nullptr;
    QAction* biDefineExp = nullptr;
    QAction* biLock = nullptr;

    QSplitter* splitter = nullptr;
    TDesignPanel* pnlDesign = nullptr;
    QLabel* pnlUnitText = nullptr;
    QWidget* pnlVertRuler = nullptr;
    TRulerBox* pboxVertRuler = nullptr;
    QWidget* pnlHorzRuler = nullptr;
    TRulerBox* pboxHorzRuler = nullptr;
    TKxWnd* kxWnd1 = nullptr;
    TframeInsp* frameInsp1 = nullptr;
    // The hidden grid control; made by Prepare when there is preset data.
    QPointer<kxcom::KxControlHost> KXGrid1;

public slots:
    // The close box: without unsaved changes it closes with 2; with them it asks
    // "是否保存所做的修改？" (caption "提示", Yes/No/Cancel): 是 runs 确认 (a failed save keeps the
    // window), 否 closes with 2, 取消 stays.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    // Esc closes with 2 only without unsaved changes; with them it does nothing.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildToolbars();
    QAction* AddDesignAction(const char* name, const QString& hint, const QString& glyph,
                             void (TfrmTempDesign::*handler)());
    // Enables the editing buttons for the selection's size.
    void EnableEditing(std::size_t selected);
    // The inspector takes the text typed into its editor, as Enter would.
    void CommitTypedProperty();

    bool shown_ = false;
    QByteArray unchanged_; // the template stream MarkUnchanged took
};

// The preset data as data sources: the grid control loads file (a false answer raises
// "无法读取预置数据文件：" + path); each sheet becomes a source named after the sheet, with the
// trimmed, non-empty texts of its row 0 as columns. A failed call raises its message.
void FillDataSourcesFromGrid(kxcom::IDispatch* grid, const QString& file, TKxDataSources& sources);

// A canvas's template stream, and a canvas loaded from one (false: it did not read and the
// canvas has said so).
QByteArray TemplateStreamOf(const TKxWnd& canvas);
bool LoadTemplateStream(TKxWnd& canvas, const QByteArray& stream);

// Runs the designer on a template stream: the canvas loads it, Prepare() fills the data sources,
// and on 1 the stream becomes the canvas's template. With a writer, 确认 hands it the stream
// first and closes only when it answers true (OnConfirm). Answers the window's result; 2 without
// running it when the stream does not read (the canvas has said so). Raises what Prepare() raises.
int DesignTemplate(QWidget* parent, QByteArray& stream,
                   std::function<bool(const QByteArray& stream)> write = {});
