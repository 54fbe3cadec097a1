// The grid view's in-place edit: how it opens, what keys do in it, how it ends and what it
// stores.
#include "CKXInplaceEdit.h"
#include "GridScenes.h"
#include "KXSysColor.h"
#include "ScriptedDialogService.h"
#include "ViewRig.h"

#include <QAction>
#include <QDialog>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

using gridtest::Px;
using gridtest::ViewRig;

QWidget* Focused() {
    return QApplication::focusWidget();
}

// The middle of a cell of a sheet of 80 x 19 cells, not scrolled, no fixed lines.
QPoint CellPoint(int col, int row) {
    return QPoint(40 + col * 80 + 40, 19 + row * 19 + 9);
}

void Key(QWidget* to, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    ASSERT_NE(to, nullptr);
    QTest::keyClick(to, Qt::Key(key), mods);
}

// Text committed by an input method into whatever has the focus.
void Type(const QString& text) {
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(Focused(), &commit);
}

QByteArray Bytes(std::initializer_list<unsigned char> bytes) {
    QByteArray out;
    for (const unsigned char b : bytes)
        out += char(b);
    return out;
}

// The editing fixture: 10 x 10 cells of 80 x 19, "abc" at (1, 1), the window active.
struct EditRig : ViewRig {
    EditRig()
        : ViewRig(10, 10) {
        sheet->SetCellText(1, 1, "abc");
        Activate();
        sink.Clear();
    }
    CKXInplaceEdit* Edit() const { return view.InplaceEdit(); }
    QString Shows() const { return Edit() ? Edit()->toPlainText() : QString(); }
    int Caret() const { return Edit() ? Edit()->textCursor().position() : -1; }
    void DoubleClick(int col, int row) {
        QTest::mouseDClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, CellPoint(col, row));
    }
    void Press(int col, int row) {
        QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::NoModifier, CellPoint(col, row));
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::NoModifier, CellPoint(col, row));
    }
    // Opens (1, 1) by a double click and waits for the edit to take the focus.
    void Open() {
        DoubleClick(1, 1);
        ASSERT_NE(Edit(), nullptr);
        ASSERT_EQ(Focused(), Edit());
        sink.Clear();
    }
    void FocusOn(int col, int row) { sheet->SetSelection(col, row, col, row, col, row); }
};

// The view in a host window (a dialog or a plain window) with a sheet of 10 x 10, and whatever
// the test adds to the window's layout after it.
template <class Host> struct HostedView {
    HostedView()
        : layout(new QVBoxLayout(&host))
        , view(new CKXGridEditor)
        , sheet("S", 10, 10, 80, 19, 0) {
        layout->addWidget(view);
        sheet.SetOwnerWnd(view);
        view->AttachSheet(&sheet);
        view->SetEventSink(&sink);
    }
    ~HostedView() {
        view->AttachSheet(nullptr);
        sheet.SetOwnerWnd(nullptr);
    }
    // Shown and active, the focus in the view.
    void Show() {
        host.resize(600, 400);
        host.show();
        host.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
        view->setFocus();
        ASSERT_EQ(Focused(), view);
    }

    gridtest::RecordingSink sink;
    Host host;
    QVBoxLayout* layout;
    CKXGridEditor* view;
    CKXGridSheet sheet;
};

TEST(GridEdit, DoubleClickOpensTheEditOverTheCell) {
    EditRig rig;
    bool editBeforeEvent = true;
    rig.sink.onDblClick = [&] { editBeforeEvent = rig.Edit() != nullptr; };
    rig.DoubleClick(1, 1);
    ASSERT_EQ(rig.sink.dblClicks.size(), 1u);
    EXPECT_FALSE(editBeforeEvent); // the event comes first
    CKXInplaceEdit* edit = rig.Edit();
    ASSERT_NE(edit, nullptr);
    const kx::LRect cell = rig.sheet->GetCellRect(1, 1, 3);
    EXPECT_EQ(edit->geometry(), QRect(cell.left, cell.top, cell.width() - 1, cell.height() - 1));
    EXPECT_EQ(edit->parentWidget(), rig.view.viewport());
    EXPECT_EQ(rig.Shows(), "abc");
    EXPECT_EQ(rig.Caret(), 0);
    EXPECT_EQ(Focused(), edit);
    EXPECT_TRUE(rig.view.IsEditing());
    EXPECT_EQ(rig.view.EditCol(), 1);
    EXPECT_EQ(rig.view.EditRow(), 1);
    // Borderless, unwrapped, without bars or menu, in the view's edit font and the window colours.
    EXPECT_EQ(edit->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(edit->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(edit->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(edit->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(edit->contextMenuPolicy(), Qt::NoContextMenu);
    EXPECT_EQ(edit->document()->documentMargin(), 0.0);
    EXPECT_TRUE(edit->tabChangesFocus());
    EXPECT_EQ(edit->font(), rig.view.EditFont());
    EXPECT_EQ(edit->font().pixelSize(), 12);
    EXPECT_EQ(edit->palette().color(QPalette::Base), KXSysColor(5));
    EXPECT_EQ(edit->palette().color(QPalette::Text), KXSysColor(8));
    EXPECT_TRUE(rig.sink.edits.empty());

    // A merge: the edit covers the whole merge, less the grid lines.
    rig.view.EndEdit();
    rig.sheet->MergeCells(1, 1, 2, 2);
    rig.DoubleClick(2, 2); // a covered cell opens its merge
    ASSERT_NE(rig.Edit(), nullptr);
    EXPECT_EQ(rig.Edit()->geometry(), QRect(120, 38, 159, 37));
}

TEST(GridEdit, NoEditOnReadOnlyCellsOrAReadOnlyView) {
    EditRig rig;
    rig.sheet->SetReadOnly(1, 1, 1, 1, true);
    rig.DoubleClick(1, 1);
    rig.view.SetReadOnly(true);
    rig.DoubleClick(3, 3);
    EXPECT_EQ(rig.sink.dblClicks.size(), 2u);
    EXPECT_EQ(rig.Edit(), nullptr);
    EXPECT_FALSE(rig.view.IsEditing());
}

TEST(GridEdit, TypingOpensTheEdit) {
    EditRig rig;
    rig.FocusOn(1, 1);
    Key(Focused(), Qt::Key_5);
    EXPECT_EQ(rig.Shows(), "5abc");
    EXPECT_EQ(rig.Caret(), 1);
    rig.view.EndEdit();
    EXPECT_EQ(Focused(), &rig.view); // the focus came back with the end
    EXPECT_EQ(rig.sheet->GetCellText(1, 1), "5abc");

    rig.sheet->SetCellText(1, 1, "abc");
    Key(Focused(), Qt::Key_Space);
    EXPECT_EQ(rig.Shows(), "abc"); // a space only opens it
    EXPECT_EQ(rig.Caret(), 0);
    rig.view.EndEdit();

    // An input method: the composition goes to the edit that it opens.
    QInputMethodEvent compose(QStringLiteral("zhong"), {});
    compose.setCommitString(QString::fromUtf8("中"));
    QCoreApplication::sendEvent(Focused(), &compose);
    EXPECT_EQ(rig.Shows(), QString::fromUtf8("中abc"));
    rig.view.EndEdit();
    EXPECT_EQ(rig.sheet->GetCellText(1, 1), gridtest::Cp936("中abc"));

    // The focus cell scrolled out of view: the key is dropped.
    rig.sheet->SetCellText(1, 1, "abc");
    rig.view.ScrollOneStep(0, 1);
    rig.view.ScrollOneStep(0, 1);
    ASSERT_TRUE(rig.sheet->GetCellRect(1, 1, 3).isEmpty());
    rig.sink.Clear();
    Key(Focused(), Qt::Key_5);
    EXPECT_EQ(rig.Edit(), nullptr);
    EXPECT_FALSE(rig.view.IsEditing());
    EXPECT_EQ(rig.sheet->GetCellText(1, 1), "abc");
    EXPECT_TRUE(rig.sink.edits.empty());
}

// Keys a dialog takes open nothing on the view and still reach the dialog.
TEST(GridEdit, KeysThatOpenNothing) {
    for (const int key : {Qt::Key_Return, Qt::Key_Escape, Qt::Key_Backspace, Qt::Key_C}) {
        HostedView<QDialog> hosted;
        auto* ok = new QPushButton("OK");
        ok->setDefault(true);
        ok->setFocusPolicy(Qt::NoFocus);
        hosted.layout->addWidget(ok);
        QObject::connect(ok, &QPushButton::clicked, &hosted.host, &QDialog::accept);
        hosted.Show();
        const Qt::KeyboardModifiers mods = key == Qt::Key_C ? Qt::ControlModifier : Qt::NoModifier;
        QTest::keyClick(hosted.view, Qt::Key(key), mods);
        EXPECT_FALSE(hosted.view->IsEditing()) << key;
        // Return presses the default button, Escape rejects; the others leave the dialog open.
        EXPECT_EQ(hosted.host.isVisible(), key != Qt::Key_Return && key != Qt::Key_Escape) << key;
        if (key == Qt::Key_Return) {
            EXPECT_EQ(hosted.host.result(), QDialog::Accepted);
        } else if (key == Qt::Key_Escape) {
            EXPECT_EQ(hosted.host.result(), QDialog::Rejected);
        }
    }
}

TEST(GridEdit, KeepsArrowKey) {
    EditRig rig;
    rig.Open();
    CKXInplaceEdit* edit = rig.Edit();
    const auto at = [&](int position) {
        QTextCursor c = edit->textCursor();
        c.setPosition(position);
        edit->setTextCursor(c);
    };
    struct Case {
        int caret;
        bool left, right;
    };
    for (const Case& c : {Case{0, false, true}, Case{3, true, false}, Case{1, true, true}}) {
        at(c.caret);
        EXPECT_EQ(edit->KeepsArrowKey(Qt::Key_Left), c.left) << c.caret;
        EXPECT_EQ(edit->KeepsArrowKey(Qt::Key_Right), c.right) << c.caret;
        EXPECT_FALSE(edit->KeepsArrowKey(Qt::Key_Up)) << c.caret;
        EXPECT_FALSE(edit->KeepsArrowKey(Qt::Key_Down)) << c.caret;
        EXPECT_TRUE(edit->KeepsArrowKey(Qt::Key_Return)) << c.caret;
        EXPECT_TRUE(edit->KeepsArrowKey(Qt::Key_Enter)) << c.caret;
        EXPECT_FALSE(edit->KeepsArrowKey(Qt::Key_Home)) << c.caret;
    }
    edit->setPlainText("x\ny\nz");
    at(2); // in "y"
    EXPECT_TRUE(edit->KeepsArrowKey(Qt::Key_Up));
    EXPECT_TRUE(edit->KeepsArrowKey(Qt::Key_Down));
    at(0);
    EXPECT_FALSE(edit->KeepsArrowKey(Qt::Key_Up));
    EXPECT_TRUE(edit->KeepsArrowKey(Qt::Key_Down));
    at(5);
    EXPECT_TRUE(edit->KeepsArrowKey(Qt::Key_Up));
    EXPECT_FALSE(edit->KeepsArrowKey(Qt::Key_Down));
}

TEST(GridEdit, ArrowsLeaveAtTheEdges) {
    EditRig rig;
    rig.FocusOn(1, 1);
    rig.Open();
    // Inside the text the caret moves.
    Key(Focused(), Qt::Key_Right);
    Key(Focused(), Qt::Key_Left);
    EXPECT_EQ(rig.Caret(), 0);
    EXPECT_TRUE(rig.view.IsEditing());
    // At the start, Left ends the edit and moves the focus cell.
    Key(Focused(), Qt::Key_Left);
    ASSERT_EQ(rig.sink.edits.size(), 1u);
    EXPECT_EQ(rig.sink.edits[0].col, 1);
    EXPECT_EQ(rig.sink.edits[0].row, 1);
    EXPECT_EQ(rig.sink.edits[0].text, "abc");
    EXPECT_EQ(rig.sheet->GetCellText(1, 1), "abc");
    EXPECT_EQ(rig.Focus(), (KXCELLPOS{0, 1}));
    EXPECT_FALSE(rig.view.IsEditing());
    EXPECT_EQ(Focused(), &rig.view);

    // Up in one line: at row 1 the focus moves up; at row 0 it stays.
    rig.FocusOn(1, 1);
    rig.Open();
    Key(Focused(), Qt::Key_Up);
    EXPECT_EQ(rig.sink.edits.size(), 1u);
    EXPECT_EQ(rig.Focus(), (KXCELLPOS{1, 0}));
    rig.FocusOn(1, 0);
    rig.DoubleClick(1, 0);
    ASSERT_NE(rig.Edit(), nullptr);
    rig.sink.Clear();
    Key(Focused(), Qt::Key_Up);
    EXPECT_EQ(rig.sink.edits.size(), 1u);
    EXPECT_FALSE(rig.view.IsEditing());
    EXPECT_EQ(rig.Focus(), (KXCELLPOS{1, 0}));

    // Home and End stay in the edit, also against a host's shortcut.
    QAction home(&rig.view);
    home.setShortcut(QKeySequence(Qt::Key_Home));
    int triggered = 0;
    QObject::connect(&home, &QAction::triggered, [&] { ++triggered; });
    rig.view.addAction(&home);
    rig.FocusOn(1, 1);
    rig.Open();
    Key(Focused(), Qt::Key_End);
    EXPECT_EQ(rig.Caret(), 3);
    Key(Focused(), Qt::Key_Home);
    EXPECT_EQ(rig.Caret(), 0);
    EXPECT_EQ(triggered, 0);
    EXPECT_TRUE(rig.view.IsEditing());
}

// What the edit stores: lines as CR LF, untouched bytes as they were, the host's replacement.
TEST(GridEdit, TheStoredText) {
    EditRig rig;
    rig.Open();
    Key(Focused(), Qt::Key_Return); // a new line, the edit stays open
    EXPECT_TRUE(rig.view.IsEditing());
    Key(Focused(), Qt::Key_D);
    rig.Press(5, 5);
    ASSERT_EQ(rig.sink.edits.size(), 1u);
    EXPECT_EQ(rig.sink.edits[0].text, Bytes({0x0D, 0x0A, 0x64, 0x61, 0x62, 0x63}));
    EXPECT_EQ(rig.sheet->GetCellText(1, 1), rig.sink.edits[0].text);

    // A final break is kept; Ctrl+End reaches the end of the last line.
    rig.sheet->SetCellText(1, 1, Bytes({0x61, 0x0D, 0x0A, 0x62}));
    rig.Open();
    EXPECT_EQ(rig.Shows(), "a\nb");
    Key(Focused(), Qt::Key_End, Qt::ControlModifier);
    Key(Focused(), Qt::Key_C);
    rig.Press(5, 5);
    ASSERT_EQ(rig.sink.edits.size(), 1u);
    EXPECT_EQ(rig.sink.edits[0].text, Bytes({0x61, 0x0D, 0x0A, 0x62, 0x63}));
    rig.sheet->SetCellText(1, 1, "a\r\n");
    rig.Open();
    EXPECT_EQ(rig.Edit()->document()->blockCount(), 2);
    rig.view.EndEdit();
    EXPECT_EQ(rig.sheet->GetCellText(1, 1), "a\r\n");

    // Bytes that do not decode survive an edit that changes nothing.
    rig.sheet->SetCellText(1, 1, Bytes({0x41, 0x81}));
    rig.Open();
    rig.Press(5, 5);
    ASSERT_EQ(rig.sink.edits.size(), 1u);
    EXPECT_EQ(rig.sink.edits[0].text, Bytes({0x41, 0x81}));
    EXPECT_EQ(rig.sheet->GetCellText(1, 1), Bytes({0x41, 0x81}));

    // The host's text is stored, not the typed one.
    rig.sheet->SetCellText(1, 1, "abc");
    rig.Open();
    rig.sink.onEditFinish = [](std::int32_t, std::int32_t, QByteArray& text) { text = "X"; };
    Key(Focused(), Qt::Key_5);
    rig.Press(5, 5);
    EXPECT_EQ(rig.sheet->GetCellText(1, 1), "X");
}

TEST(GridEdit, TextCodePage936CannotHold) {
    EditRig rig;
    kxtest::ScriptedDialogService dialogs;
    const kx::ScopedDialogService scope(dialogs);
    dialogs.ExpectMessage(QMessageBox::Ok);
    rig.Open();
    Type(QString::fromUtf8("😀"));
    EXPECT_EQ(rig.Shows(), QString::fromUtf8("😀abc"));
    rig.Press(5, 5);
    EXPECT_TRUE(rig.sink.edits.empty());
    EXPECT_EQ(rig.sheet->GetCellText(1, 1), "abc");
    EXPECT_FALSE(rig.view.IsEditing());
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_EQ(dialogs.Calls()[0].caption, QStringLiteral("提示"));
    EXPECT_EQ(dialogs.Calls()[0].icon, QMessageBox::Information);
    EXPECT_EQ(dialogs.Calls()[0].text, QString::fromUtf8("输入的内容含有无法保存的字符：😀"));
}

TEST(GridEdit, EscapeStaysInTheEditAndTheDialog) {
    HostedView<QDialog> hosted;
    hosted.Show();
    QTest::keyClick(hosted.view, Qt::Key_A);
    ASSERT_TRUE(hosted.view->IsEditing());
    QTest::keyClick(Focused(), Qt::Key_Escape);
    EXPECT_TRUE(hosted.view->IsEditing());
    EXPECT_TRUE(hosted.host.isVisible());
    EXPECT_EQ(Focused(), hosted.view->InplaceEdit());
    hosted.view->EndEdit();
    EXPECT_EQ(hosted.sheet.GetCellText(0, 0), "a");
}

// Tab moves the focus on, out of the edit, which ends it.
TEST(GridEdit, TabLeaves) {
    HostedView<QWidget> hosted;
    auto* next = new QLineEdit;
    hosted.layout->addWidget(next);
    hosted.Show();
    QTest::keyClick(hosted.view, Qt::Key_A);
    ASSERT_TRUE(hosted.view->IsEditing());
    QTest::keyClick(Focused(), Qt::Key_Tab);
    EXPECT_FALSE(hosted.view->IsEditing());
    EXPECT_EQ(hosted.sink.edits.size(), 1u);
    EXPECT_EQ(hosted.sheet.GetCellText(0, 0), "a");
    EXPECT_EQ(Focused(), next);
}

// Every way an edit ends fires EditFinish once and stores the text.
TEST(GridEdit, EveryEndStoresOnce) {
    CKXGridSheet other("T", 10, 10, 80, 19, 0);
    QLineEdit elsewhere;
    struct Ending {
        const char* name;
        std::function<void(EditRig&)> end;
        bool intoOldSheet = false;
    };
    const Ending endings[] = {
        {"press on (5,5)", [](EditRig& r) { r.Press(5, 5); }},
        {"scroll action",
         [](EditRig& r) { r.view.verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd); }},
        {"wheel",
         [](EditRig& r) {
             QWheelEvent wheel(QPointF(300, 100), r.view.viewport()->mapToGlobal(QPointF(300, 100)), QPoint(),
                               QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
             QApplication::sendEvent(r.view.viewport(), &wheel);
         }},
        {"AttachSheet(other)",
         [&](EditRig& r) {
             r.sheet->SetOwnerWnd(nullptr);
             other.SetOwnerWnd(&r.view);
             r.view.AttachSheet(&other);
         },
         true},
        {"AttachSheet(nullptr)",
         [](EditRig& r) {
             r.view.AttachSheet(nullptr);
             r.sheet->SetOwnerWnd(nullptr);
         },
         true},
        {"SetReadOnly(true)", [](EditRig& r) { r.view.SetReadOnly(true); }},
        {"BeginEdit(2,2)", [](EditRig& r) { r.view.BeginEdit(2, 2); }},
        {"focus to another widget",
         [&](EditRig&) {
             elsewhere.show();
             elsewhere.activateWindow();
             ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
         }},
    };
    for (const Ending& e : endings) {
        EditRig rig;
        rig.Open();
        Key(Focused(), Qt::Key_5);
        e.end(rig);
        ASSERT_EQ(rig.sink.edits.size(), 1u) << e.name;
        EXPECT_EQ(rig.sink.edits[0].text, "5abc") << e.name;
        EXPECT_EQ(rig.sheet->GetCellText(1, 1), "5abc") << e.name;
        EXPECT_EQ(rig.view.EditCol(), e.name == std::string("BeginEdit(2,2)") ? 2 : -1) << e.name;
        if (e.intoOldSheet) {
            EXPECT_EQ(other.GetCellText(1, 1), "") << e.name;
            rig.view.AttachSheet(nullptr);
            other.SetOwnerWnd(nullptr);
            rig.sheet->SetOwnerWnd(&rig.view);
            rig.view.AttachSheet(rig.sheet.get());
        }
        rig.view.EndEdit();
        EXPECT_EQ(rig.sink.edits.size(), e.name == std::string("BeginEdit(2,2)") ? 2u : 1u) << e.name;
        elsewhere.hide();
    }
}

// A host's EditFinish handler may move the focus, detach the sheet or remove the cell.
TEST(GridEdit, HandlersThatChangeTheView) {
    QLineEdit elsewhere;
    struct Handler {
        const char* name;
        std::function<void(EditRig&)> run;
        bool stored;
    };
    const Handler handlers[] = {
        {"moves the focus",
         [&](EditRig& r) {
             elsewhere.setParent(&r.view);
             elsewhere.move(0, 0);
             elsewhere.show();
             elsewhere.setFocus();
         },
         true},
        {"detaches the sheet", [](EditRig& r) { r.view.AttachSheet(nullptr); }, false},
        {"deletes rows", [](EditRig& r) { r.sheet->DeleteRows(1, 9); }, false},
    };
    for (const Handler& h : handlers) {
        EditRig rig;
        rig.Open();
        Key(Focused(), Qt::Key_5);
        rig.sink.onEditFinish = [&](std::int32_t, std::int32_t, QByteArray&) { h.run(rig); };
        rig.view.SetReadOnly(true); // an end that takes no focus itself
        EXPECT_EQ(rig.sink.edits.size(), 1u) << h.name;
        if (h.name == std::string("moves the focus")) {
            EXPECT_EQ(Focused(), &elsewhere); // not taken back
        }
        EXPECT_FALSE(rig.view.IsEditing()) << h.name;
        EXPECT_EQ(rig.view.InplaceEdit(), nullptr) << h.name;
        if (h.stored) {
            EXPECT_EQ(rig.sheet->GetCellText(1, 1), "5abc") << h.name;
        } else if (rig.sheet->RowCount() > 1) {
            EXPECT_EQ(rig.sheet->GetCellText(1, 1), "abc") << h.name;
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        rig.sink.onEditFinish = nullptr;
        rig.view.SetReadOnly(false);
        if (!rig.view.Sheet())
            rig.view.AttachSheet(rig.sheet.get());
        elsewhere.setParent(nullptr);
    }
}

// The showcase's merge open with "新" typed, as gridshot --scene editing shows it.
TEST(GridEdit, EditingScene) {
    ViewRig rig(gridtest::MakeShowcase(), gridtest::kShowcaseClient);
    rig.Activate();
    gridtest::OpenShowcaseEdit(rig.view);
    ASSERT_NE(rig.view.InplaceEdit(), nullptr);
    EXPECT_EQ(rig.view.InplaceEdit()->toPlainText(), QString::fromUtf8("新合并单元格"));
    EXPECT_EQ(rig.view.InplaceEdit()->geometry(), QRect(90, 62, 199, 56));
    ViewRig::Settle();
    const QImage shown = rig.Shown();
    EXPECT_EQ(Px(shown, 100, 100), 0xFFFFFFu);
    EXPECT_EQ(Px(shown, 288, 90), 0xFFFFFFu);
    EXPECT_EQ(Px(shown, 289, 90), 0x000000u);
    EXPECT_EQ(Px(shown, 150, 118), 0x000000u);
    EXPECT_EQ(Px(shown, 150, 117), 0xFFFFFFu);
    rig.Shot("grid-editing.png");
    rig.view.EndEdit();
}

} // namespace
