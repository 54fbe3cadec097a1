/*
 * Implements the property inspector. TframeInsp owns the groups of properties, and small
 * components forward their events to it: PB for painting and the mouse, Edit1 for Enter and focus
 * loss, and the tool buttons for the dialog and list editors. Rows are found by walking Groups
 * (one header per group, then its properties while Expanded), so RowCount, GroupAtRow and
 * PropAtRow share that layout and CurrentRow indexes into it. LayoutEditors sizes the panel and
 * places the editors over the current row after every change of rows, width, splitter or current
 * row. Value changes run through Commit, which catches errors and reports them at once or queued.
 */
#include "untInspFrame.h"

#include "untMessage.h"

#include "kx/Painter.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

namespace {

constexpr int kMargin = 14;     // the button-face margin left of every row
constexpr int kButtonSize = 15; // the ellipsis and arrow buttons
constexpr int kPopupItemHeight = 12;
constexpr int kSplitterMin = 44; // the splitter stays right of this x …
constexpr int kSplitterGap = 30; // … and this far from the right edge
// A press on the drop-down button less than this many milliseconds after the list last closed does
// not open it again; see ComboBtnMouseDown.
constexpr std::uint32_t kReopenGuardMs = 100;

QColor WindowColour() {
    return QColor(255, 255, 255);
}

// The 9 x 9 boxed plus (folded) and minus (unfolded).
QPixmap FoldImage(bool plus) {
    QPixmap pm(9, 9);
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setPen(QColor(128, 128, 128));
    p.drawRect(0, 0, 8, 8);
    p.setPen(Qt::black);
    p.drawLine(2, 4, 6, 4);
    if (plus)
        p.drawLine(4, 2, 4, 6);
    return pm;
}

// Shows a commit's error: a refusal with its own message, anything else as the handler guard
// shows an unhandled error.
void ReportError(const std::exception_ptr& error) {
    // Rethrowing inside the guard lets the exception's type choose the message: a TPropRefused
    // stops here, and any other exception leaves the lambda for RunGuarded.
    RunGuarded([&] {
        try {
            std::rethrow_exception(error);
        } catch (const TPropRefused& e) {
            ShowError(QString::fromUtf8(e.what()));
        }
    });
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Components

TInspPanel::TInspPanel(QWidget* parent)
    : QWidget(parent) {
    // PB always covers the panel, so marking it opaque and painting nothing skips a background
    // fill under the rows.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
}

void TInspPanel::paintEvent(QPaintEvent*) {}

TInspPaintBox::TInspPaintBox(TframeInsp& frame, QWidget* parent)
    : QWidget(parent)
    , frame_(frame) {
    setObjectName(QStringLiteral("PB"));
    // PaintGroup fills every row, including its separator, so Qt need not clear PB before
    // painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Tracking lets PBMouseMove switch to the splitter cursor while no button is held.
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
}

void TInspPaintBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    frame_.PBPaint(p);
}

void TInspPaintBox::mousePressEvent(QMouseEvent* event) {
    // Only the left button starts a splitter drag or a row click, but a release of any button ends
    // the drag.
    if (event->button() == Qt::LeftButton)
        frame_.PBMouseDown(event->position().toPoint().x(), event->position().toPoint().y());
}

void TInspPaintBox::mouseMoveEvent(QMouseEvent* event) {
    frame_.PBMouseMove(event->position().toPoint().x());
}

void TInspPaintBox::mouseReleaseEvent(QMouseEvent*) {
    frame_.PBMouseUp();
}

TInspEdit::TInspEdit(TframeInsp& frame, QWidget* parent)
    : QLineEdit(parent)
    , frame_(frame) {
    setObjectName(QStringLiteral("Edit1"));
    setFrame(false);
}

void TInspEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter commits here and goes no further (no default button of the host fires).
        event->accept();
        frame_.Edit1KeyDown();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TInspEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // The base handler runs first, then the frame commits any typed text without validating it.
    frame_.Edit1Exit();
}

// ---------------------------------------------------------------------------------------------
// Construction

TframeInsp::TframeInsp(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("frameInsp"));
    setFocusPolicy(Qt::NoFocus);
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(12);
    setFont(f);

    Box = new QScrollArea(this);
    Box->setObjectName(QStringLiteral("Box"));
    Box->setFrameShape(QFrame::NoFrame);
    // The panel always takes the viewport's width, so the rows never need a horizontal bar.
    Box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Not resizable: LayoutEditors sizes InspPanel by hand to the viewport width and RowCount() *
    // RowHeight.
    Box->setWidgetResizable(false);
    Box->setFocusPolicy(Qt::NoFocus);
    Box->viewport()->setFocusPolicy(Qt::NoFocus);
    Box->verticalScrollBar()->setFocusPolicy(Qt::NoFocus);
    QPalette face = Box->viewport()->palette();
    face.setColor(QPalette::Window, kx::ButtonFaceColor());
    Box->viewport()->setPalette(face);
    Box->viewport()->setAutoFillBackground(true);
    // The rows are as wide as the viewport, which a scroll bar coming or going changes.
    Box->viewport()->installEventFilter(this);

    // Created without a parent; setWidget below hands it to the scroll area, which then owns and
    // deletes it.
    InspPanel = new TInspPanel;
    InspPanel->setObjectName(QStringLiteral("InspPanel"));
    PB = new TInspPaintBox(*this, InspPanel);

    ComboPanel = new QWidget(InspPanel);
    ComboPanel->setObjectName(QStringLiteral("ComboPanel"));
    ComboBtn = new QToolButton(ComboPanel);
    ComboBtn->setObjectName(QStringLiteral("ComboBtn"));
    ComboBtn->setArrowType(Qt::DownArrow);
    // The filter sees the press before clicked fires, so ComboBtnMouseDown decides first whether
    // this click may open the list.
    ComboBtn->installEventFilter(this);
    connect(ComboBtn, &QToolButton::clicked, this, [this] { ComboBtnClick(); });

    EditPanel = new QWidget(InspPanel);
    EditPanel->setObjectName(QStringLiteral("EditPanel"));
    EditBtn = new QToolButton(EditPanel);
    EditBtn->setObjectName(QStringLiteral("EditBtn"));
    EditBtn->setText(QStringLiteral("…"));
    connect(EditBtn, &QToolButton::clicked, this, [this] { EditBtnClick(); });

    for (QWidget* panel : {ComboPanel, EditPanel}) {
        panel->setFocusPolicy(Qt::NoFocus);
        panel->resize(kButtonSize, kButtonSize);
        panel->hide();
    }
    for (QToolButton* button : {ComboBtn, EditBtn}) {
        button->setFocusPolicy(Qt::NoFocus);
        button->setGeometry(0, 0, kButtonSize, kButtonSize);
        button->setAutoRaise(false);
    }

    Edit1 = new TInspEdit(*this, InspPanel);
    Edit1->hide();

    // PaintGroup picks il[1] for an unfolded group and il[0] for a folded one.
    il = {FoldImage(true), FoldImage(false)};
    Box->setWidget(InspPanel);

    // Rows are the font height plus 4 pixels; a font height of 14 gives 18-pixel rows, which is
    // also the scroll step.
    RowHeight = QFontMetrics(font()).height() + 4;
    Box->verticalScrollBar()->setSingleStep(RowHeight);
    Box->verticalScrollBar()->setTracking(true);
    CurrentRow = -1;
    // FrameResize replaces this value at once with one taken from the frame's own width.
    SplitterX = (PB->width() - kMargin) / 2 + kMargin;
    PaintEnabled = true;
    FrameResize();
}

TframeInsp::~TframeInsp() {
    // Closing the list and dropping the properties comes before any widget is deleted.
    ClearGroups();
    // The filters are removed before Box goes, so deletion events of the viewport and button no
    // longer reach eventFilter.
    Box->viewport()->removeEventFilter(this);
    ComboBtn->removeEventFilter(this);
    // The editors go while the frame is whole: a focus loss on the way commits nothing.
    delete Box;
    Box = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Rows

void TframeInsp::ShowItem(TKxItem* item) {
    // For nullptr no row is current after ClearGroups, so LayoutEditors hides every editor and the
    // focus request has no effect.
    if (!item) {
        ClearGroups();
        LayoutEditors(true);
        return;
    }
    Build(*item);
}

void TframeInsp::Build(TKxItem& item) {
    ClearGroups();
    // CurrentRow is -1 after ClearGroups, so LayoutEditors(false) hides the editors until a row is
    // clicked.
    Groups = BuildGroups(item, Edit1);
    LayoutEditors(false);
}

void TframeInsp::ClearGroups() {
    // A list still open belongs to the rows that go.
    if (popup_)
        popup_->close();
    Groups.clear();
    CurrentRow = -1;
}

int TframeInsp::RowCount() const {
    // Groups of 3 and 5 properties with the second folded give 1 + 3 + 1 = 5 rows.
    int rows = 0;
    for (const auto& group : Groups)
        rows += 1 + (group->Expanded ? group->PropCount() : 0);
    return rows;
}

TPropGroup* TframeInsp::GroupAtRow(int row) const {
    // at is the header row of the group being checked; a row after that header but before the next
    // one is a property row and gives nullptr.
    int at = 0;
    for (const auto& group : Groups) {
        if (row == at)
            return group.get();
        at += 1 + (group->Expanded ? group->PropCount() : 0);
        if (row < at)
            return nullptr;
    }
    return nullptr;
}

TProp* TframeInsp::PropAtRow(int row) const {
    int at = 0;
    for (const auto& group : Groups) {
        const int rows = 1 + (group->Expanded ? group->PropCount() : 0);
        // A row equal to at is the header and gives nullptr; with a first group of 3 properties,
        // rows 1 to 3 give props 0 to 2. A negative row such as CurrentRow -1 also lands here and
        // gives nullptr.
        if (row < at + rows)
            return row > at ? group->GetProp(row - at - 1) : nullptr;
        at += rows;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Layout and painting

void TframeInsp::LayoutEditors(bool focus) {
    // PBPaint draws nothing while this is false, so no paint uses half-updated sizes.
    PaintEnabled = false;
    // The panel height follows RowCount, so folding or rebuilding also changes the scroll range.
    InspPanel->resize(Box->viewport()->width(), RowCount() * RowHeight);
    PB->setGeometry(InspPanel->rect());
    TProp* p = PropAtRow(CurrentRow);
    if (p) {
        const int top = CurrentRow * RowHeight;
        const int w = PB->width();
        // The value column starts 2 pixels right of the splitter line, where PaintGroup draws
        // values.
        const int left = SplitterX + 2;
        switch (p->EditorKind) {
        case ekInPlace:
            Edit1->setGeometry(left, top, w - SplitterX - 2, RowHeight - 1);
            break;
        case ekDialog:
            // 17 is the 2-pixel gap plus kButtonSize, so the box ends exactly where the button at
            // w - kButtonSize begins.
            Edit1->setGeometry(left, top, w - SplitterX - 17, RowHeight - 1);
            EditPanel->move(w - kButtonSize, top);
            break;
        // Any kind other than in-place and dialog is laid out as a list editor, with a box one
        // pixel shorter.
        default:
            Edit1->setGeometry(left, top, w - SplitterX - 17, RowHeight - 2);
            ComboPanel->move(w - kButtonSize, top);
            break;
        }
        // setText also clears the modified flag.
        Edit1->setText(p->Value);
        Edit1->setReadOnly(p->ReadOnly);
        Edit1->setModified(false);
    }
    // Hidden only when no row needs it: hiding the focused box would move the focus away.
    Edit1->setVisible(p != nullptr);
    EditPanel->setVisible(p && p->EditorKind == ekDialog);
    ComboPanel->setVisible(p && p->EditorKind == ekList);
    if (p && focus)
        Edit1->setFocus(Qt::OtherFocusReason);
    PaintEnabled = true;
    PB->update();
}

void TframeInsp::PBPaint(QPainter& canvas) {
    if (!PaintEnabled)
        return;
    canvas.setFont(font());
    int y = 0;
    for (const auto& group : Groups)
        y = PaintGroup(canvas, *group, y);
}

int TframeInsp::PaintGroup(QPainter& canvas, const TPropGroup& group, int y) {
    const int w = PB->width();
    const int r = RowHeight;
    const QColor face = kx::ButtonFaceColor();
    // Headers get the button face across the full width, and their last pixel row is the separator
    // line.
    canvas.fillRect(QRect(0, y, w, r - 1), face);
    canvas.setPen(face);
    canvas.drawLine(0, y + r - 1, w, y + r - 1);
    // The fold image is centred in the row height above the separator.
    canvas.drawPixmap(2, y + (r - 1 - il[0].height()) / 2, il[group.Expanded ? 1 : 0]);
    canvas.setPen(Qt::black);
    DrawRowText(canvas, QRect(16, y, w - 16, r - 1), group.Caption);
    y += r;
    if (!group.Expanded)
        return y;
    for (const auto& prop : group.Props) {
        // A property row keeps the button face in the left margin and is white from there on.
        canvas.fillRect(QRect(0, y, kMargin, r - 1), face);
        canvas.fillRect(QRect(kMargin, y, w - kMargin, r - 1), WindowColour());
        canvas.setPen(Qt::black);
        DrawRowText(canvas, QRect(16, y, SplitterX - 16, r - 1), prop->Caption);
        prop->DrawValue(canvas, QRect(SplitterX + 2, y, w - SplitterX - 2, r - 1));
        canvas.setPen(face);
        canvas.drawLine(0, y + r - 1, w, y + r - 1);
        // The vertical line at SplitterX divides the caption column from the value column.
        canvas.drawLine(SplitterX, y, SplitterX, y + r - 1);
        y += r;
    }
    return y;
}

void TframeInsp::FrameResize() {
    Box->setGeometry(rect());
    // Every resize puts the splitter back in the middle of the area right of the margin: a width
    // of 214 gives (214 - 14) / 2 + 14 = 114.
    SplitterX = (width() - kMargin) / 2 + kMargin;
    LayoutEditors(true);
}

void TframeInsp::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FrameResize();
}

bool TframeInsp::eventFilter(QObject* watched, QEvent* event) {
    // Only a viewport width change triggers a new layout; height changes leave the rows as they
    // are.
    if (Box && watched == Box->viewport() && event->type() == QEvent::Resize) {
        // A scroll bar coming or going changes the width of the rows.
        if (InspPanel->width() != Box->viewport()->width())
            LayoutEditors(false);
    } else if (watched == ComboBtn && event->type() == QEvent::MouseButtonPress) {
        // The press comes before clicked, so SkipDropDown is ready for the click that follows.
        ComboBtnMouseDown();
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Mouse

void TframeInsp::PBMouseMove(int x) {
    if (!Splitting) {
        // The grab zone is 5 pixels wide, from SplitterX - 3 to SplitterX + 1.
        if (SplitterX - 4 < x && x < SplitterX + 2)
            PB->setCursor(Qt::SplitHCursor);
        else
            PB->setCursor(Qt::ArrowCursor);
        return;
    }
    // During a drag, positions outside the range are ignored rather than clamped, so the splitter
    // stays at the last accepted x.
    if (x >= kSplitterMin && x <= PB->width() - kSplitterGap) {
        SplitterX = x;
        LayoutEditors(true);
    }
}

void TframeInsp::PBMouseUp() {
    Splitting = false;
}

void TframeInsp::PBMouseDown(int x, int y) {
    // The cursor set by the last mouse move decides whether this press grabs the splitter instead
    // of picking a row.
    if (PB->cursor().shape() == Qt::SplitHCursor) {
        Splitting = true;
        return;
    }
    if (y < 0 || RowHeight <= 0)
        return;
    // y is in PB's coordinates, which scroll with the panel, so no offset is needed: with 18-pixel
    // rows, y = 40 is row 2.
    const int row = y / RowHeight;
    if (row >= RowCount())
        return;
    try {
        bool committed = false;
        // Pending typing in the old row is committed first, but only if it validates; otherwise
        // nothing is committed, the row still changes, and LayoutEditors replaces the typed text
        // with the new row's value.
        if (TProp* current = PropAtRow(CurrentRow);
            current && current->EditorKind == ekInPlace && Edit1->isModified()) {
            const QString text = Edit1->text();
            if (current->Validate(text)) {
                current->SetValue(text);
                committed = true;
            }
        }
        if (TPropGroup* group = GroupAtRow(row)) {
            // A click anywhere on a header makes it current; only a click in the left margin folds
            // or unfolds it.
            CurrentRow = row;
            if (x < kMargin)
                group->Expanded = !group->Expanded;
            LayoutEditors(true);
        } else if (PropAtRow(row)) {
            if (committed)
                Edit1->setModified(false);
            CurrentRow = row;
            LayoutEditors(true);
        }
    } catch (const std::exception& e) {
        // A SetValue error lands here before CurrentRow changes, so the old row stays current with
        // its text selected for retyping.
        ShowError(QString::fromUtf8(e.what()));
        Edit1->selectAll();
        Edit1->setFocus(Qt::OtherFocusReason);
    } catch (...) {
        ShowError(QStringLiteral("未知错误"));
    }
}

// ---------------------------------------------------------------------------------------------
// Keys, focus, buttons and the list

void TframeInsp::Commit(const std::function<void()>& work, bool queued) {
    try {
        work();
    } catch (...) {
        // Keeping the exception as an exception_ptr lets the queued call rethrow it later, after
        // the focus change has finished.
        const std::exception_ptr error = std::current_exception();
        if (queued)
            QMetaObject::invokeMethod(
                this, [error] { ReportError(error); }, Qt::QueuedConnection);
        else
            ReportError(error);
    }
    // PB repaints after success and after failure alike, so each row shows its property's current
    // state.
    PB->update();
}

void TframeInsp::Edit1KeyDown() {
    CommitTyped(true, false);
}

void TframeInsp::Edit1Exit() {
    // Not validated; a refusal waits until the focus has moved.
    CommitTyped(false, true);
}

void TframeInsp::CommitTyped(bool validate, bool queued) {
    TProp* p = PropAtRow(CurrentRow);
    // Only an in-place property whose text was typed commits here; list and dialog properties
    // change through PickValue and EditBtnClick.
    if (!p || p->EditorKind != ekInPlace || !Edit1->isModified())
        return;
    const QString text = Edit1->text();
    if (validate && !p->Validate(text))
        return;
    Commit(
        [&] {
            // Value takes the typed text before SetValue runs, so the row keeps showing it even if
            // SetValue throws.
            p->Value = text;
            p->SetValue(text);
        },
        queued);
}

void TframeInsp::EditBtnClick() {
    if (TProp* p = PropAtRow(CurrentRow))
        Commit([&] { p->Edit(); }, false);
}

void TframeInsp::ComboBtnMouseDown() {
    // The unsigned difference stays correct across a wrap of the tick counter: closing at
    // 4294967290 and pressing at 20 gives 26 ms, under the guard.
    SkipDropDown = LastPopupClose && std::uint32_t(InspTickCount() - *LastPopupClose) < kReopenGuardMs;
}

void TframeInsp::ComboBtnClick() {
    if (SkipDropDown)
        return;
    TProp* p = PropAtRow(CurrentRow);
    if (!p || p->EditorKind != ekList)
        return;
    QStringList values;
    p->GetValues(values);
    // popup_ is a QPointer, so it reads null once the popup is destroyed.
    auto* popup = new TfrmInspPopup(this);
    for (const QString& value : values) {
        auto* entry = new QListWidgetItem(value, popup->LB);
        entry->setSizeHint(QSize(0, kPopupItemHeight));
    }
    const QPoint at = Edit1->mapToGlobal(QPoint(0, Edit1->height()));
    // The list is as wide as the value column and tall enough for every value at 12 pixels each
    // plus 2: 5 values give 62 pixels.
    popup->setGeometry(at.x() - 3, at.y(), PB->width() - SplitterX - 1,
                       static_cast<int>(values.size()) * kPopupItemHeight + 2);
    // The frame is held by QPointer, so a pick that arrives after the frame is gone does nothing.
    popup->OnSelect = [self = QPointer<TframeInsp>(this)](const QString& text) {
        if (self)
            self->PickValue(text);
    };
    // The current value is preselected by a case-insensitive match, and the first match wins.
    for (int i = 0; i < values.size(); ++i)
        if (values[i].compare(p->Value, Qt::CaseInsensitive) == 0) {
            popup->LB->setCurrentRow(i);
            break;
        }
    popup_ = popup;
    popup->show();
}

void TframeInsp::PickValue(const QString& text) {
    TProp* p = PropAtRow(CurrentRow);
    if (!p)
        return;
    // Edit1 shows the pick at once; setText leaves it unmodified, so a later focus loss does not
    // commit the value a second time.
    Edit1->setText(text);
    Commit([&] { p->SetValue(text); }, false);
}
