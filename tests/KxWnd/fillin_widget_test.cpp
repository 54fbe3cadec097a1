// The fill-in canvas on an offscreen window: keys, clicks, checks, scrolling, the editor.
#include "untKxWnd_RT.h"

#include "ScriptedDialogService.h"

#include "kx/Clock.h"
#include "kx/QtBytes.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QScrollBar>
#include <QStyleFactory>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Reads a template from the fixture directory. A file that will not open fails the test and gives
// empty bytes.
QByteArray Fixture(const char* name) {
    QFile f(QStringLiteral(KX_FIXTURE_DIR "/") + QString::fromLatin1(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

// Each test gets a fresh 600×500 canvas that is shown and active. A fixed clock gives date items a
// known starting value. The scripted dialog service must have used every expected dialog by
// TearDown.
class FillInWidget : public testing::Test {
protected:
    void SetUp() override {
        // Fusion gives the same style on every platform, so the geometry and pixel checks do not
        // depend on the host style.
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        canvas.resize(600, 500);
        canvas.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&canvas));
    }
    void TearDown() override {
        canvas.close();
        // Runs pending deferred deletions before the dialog expectations are verified.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        dialogs.VerifyAllUsed();
    }
    // Sends the key to whichever widget has focus, either the canvas or the open editor. It then
    // runs deferred deletions, so objects queued for deletion by the key are gone before the next
    // check.
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWidget* w = QApplication::focusWidget();
        ASSERT_NE(w, nullptr);
        QTest::keyClick(w, static_cast<Qt::Key>(key), mods);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void Type(const QString& text) { QTest::keyClicks(QApplication::focusWidget(), text); }
    TKxItem* Item(const char* name) { return canvas.Doc().FindItemByName(name); }
    QByteArray EditorName() {
        // The name of the item the open editor is bound to, or empty when no editor is open.
        return canvas.EditorOpen && canvas.Editor ? *ItemName(*canvas.Editor->Item) : QByteArray();
    }

    kx::FixedClock clock{kx::EncodeDateTime(2008, 1, 5)};
    kxtest::ScriptedDialogService dialogs;
    kx::ScopedDialogService scope{dialogs};
    TKxWnd_RT canvas;
};

TEST_F(FillInWidget, KeysWalkTheInputOrder) {
    ASSERT_TRUE(canvas.LoadFromStream(Fixture("fill_keys.tpl")));
    canvas.setFocus();
    canvas.OnItemButtonClick = [](TKxItem&, QString& text) { text = QStringLiteral("2008-02-05"); };
    auto& price = static_cast<TKxEdit&>(*Item("Price"));
    auto& amt = static_cast<TKxCurrency&>(*Item("Amt"));

    // Tab right after a load opens the first input instead of moving past it. Return commits the
    // text and moves on. 12.5 is stored as 12.50, and once Qty is 3, Amt recalculates to 3 × 12.50
    // = 37.50.
    Key(Qt::Key_Tab);
    EXPECT_EQ(EditorName(), "Price"); // no advance after a load
    Type(QStringLiteral("12.5"));
    Key(Qt::Key_Return);
    EXPECT_EQ(price.Value, "12.50");
    EXPECT_EQ(amt.Value, "0.00");
    EXPECT_EQ(EditorName(), "Qty");
    Type(QStringLiteral("3"));
    Key(Qt::Key_Return);
    EXPECT_EQ(static_cast<TKxEdit&>(*Item("Qty")).Value, "3");
    EXPECT_EQ(amt.Value, "37.50");
    // After the last text input the editor closes, CurrentInput stays at 2 and the canvas takes
    // focus back.
    EXPECT_FALSE(canvas.EditorOpen);
    EXPECT_EQ(canvas.CurrentInput, 2);
    EXPECT_EQ(QApplication::focusWidget(), &canvas);
    // Space toggles the check item, and Flag then reads TRUE.
    Key(Qt::Key_Space);
    EXPECT_TRUE(static_cast<TKxCheck&>(*Item("K")).Checked);
    EXPECT_EQ(static_cast<TKxEdit&>(*Item("Flag")).Value, "TRUE");
    // Shift+Tab goes back to the read-only date D. F2 runs OnItemButtonClick, whose text replaces
    // the shown date, and Escape closes the editor while keeping that value.
    Key(Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_EQ(EditorName(), "D");
    EXPECT_TRUE(canvas.Editor->EditBox->isReadOnly());
    EXPECT_EQ(canvas.Editor->EditBox->toPlainText(), QStringLiteral("2008-01-05"));
    Key(Qt::Key_F2);
    EXPECT_EQ(canvas.Editor->EditBox->toPlainText(), QStringLiteral("2008-02-05"));
    Key(Qt::Key_Escape);
    EXPECT_EQ(static_cast<TKxDate&>(*Item("D")).GetValueText(), "2008-02-05");
    EXPECT_FALSE(canvas.EditorOpen);
    EXPECT_EQ(QApplication::focusWidget(), &canvas);
    // Return on the focused canvas reopens the current input D. Tab then goes forward to Price,
    // which shows its committed 12.50.
    Key(Qt::Key_Return);
    EXPECT_EQ(EditorName(), "D");
    Key(Qt::Key_Tab);
    ASSERT_EQ(EditorName(), "Price");
    EXPECT_EQ(canvas.Editor->EditBox->toPlainText(), QStringLiteral("12.50"));
}

TEST_F(FillInWidget, CommitBeforePrint) {
    ASSERT_TRUE(canvas.LoadFromStream(Fixture("fill_keys.tpl")));
    // Qty is preset to 3, so committing 12.5 into Price must recalculate Amt to 37.50.
    canvas.SetItemValues({{3, "Qty", "3", ""}});
    canvas.setFocus();
    Key(Qt::Key_Tab);
    Type(QStringLiteral("12.5"));
    TKxPrintRecord before;
    canvas.GetItemValues(before);
    EXPECT_EQ(before[0].Value, ""); // the typed text is not in the record until committed
    // CommitEdit moves the editor text into the item and triggers the recalculation; before it,
    // the print record still holds the old empty value.
    canvas.CommitEdit();
    TKxPrintRecord after;
    canvas.GetItemValues(after);
    EXPECT_EQ(after[0].Value, "12.50");
    EXPECT_EQ(static_cast<TKxCurrency&>(*Item("Amt")).Value, "37.50");
}

TEST_F(FillInWidget, ChecksClicksAndEditorText) {
    ASSERT_TRUE(canvas.LoadFromStream(Fixture("fill_clicks.tpl")));
    // Clicks a point offset from the item's top-left corner, mapped from logical units to viewport
    // pixels.
    auto click = [&](const char* name, int dx = 5, int dy = 5) {
        const QRect r = canvas.LogicalToDevice(Item(name)->GetRect());
        QTest::mouseClick(canvas.viewport(), Qt::LeftButton, {}, r.topLeft() + QPoint(dx, dy));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    auto checked = [&](const char* name) { return static_cast<TKxCheck&>(*Item(name)).Checked != 0; };
    // X1 to X3 act as one exclusive set, and E2 reads TRUE once X1 is checked. The G1 items end
    // with only G1b and G1c checked after clicks on a, then c, then b.
    click("X1");
    EXPECT_TRUE(checked("X1") && !checked("X2") && !checked("X3"));
    EXPECT_EQ(static_cast<TKxEdit&>(*Item("E2")).Value, "TRUE");
    click("X2");
    EXPECT_TRUE(!checked("X1") && checked("X2") && !checked("X3"));
    click("G1a");
    click("G1c");
    click("G1b");
    EXPECT_TRUE(!checked("G1a") && checked("G1b") && checked("G1c"));

    // The label over the edit decides; the read-only edit opens nothing.
    click("E1", 150, 5);
    EXPECT_FALSE(canvas.EditorOpen);
    click("RO");
    EXPECT_FALSE(canvas.EditorOpen);
    click("E1");
    ASSERT_TRUE(canvas.EditorOpen);
    // The editor is placed exactly over the item's device rectangle.
    EXPECT_EQ(canvas.Editor->geometry(), canvas.LogicalToDevice(Item("E1")->GetRect()));
    canvas.Editor->EditBox->selectAll();
    canvas.Editor->EditBox->insertPlainText(QString::fromUtf8("单价"));
    // Escape commits the typed text, stored as CP936 bytes.
    Key(Qt::Key_Escape);
    EXPECT_EQ(static_cast<TKxEdit&>(*Item("E1")).Value, "\xB5\xA5\xBC\xDB");

    // A character code page 936 cannot hold is refused with a message.
    dialogs.ExpectMessage(QMessageBox::Ok);
    click("E1");
    canvas.Editor->EditBox->insertPlainText(QString::fromUtf8("\xF0\x9F\x98\x80"));
    Key(Qt::Key_Escape);
    // The refused text leaves the previously committed value in place.
    EXPECT_EQ(static_cast<TKxEdit&>(*Item("E1")).Value, "\xB5\xA5\xBC\xDB");

    // The narrow combo's panel has neither box nor button placed; the canvas keeps the focus.
    click("NC", 2, 5);
    ASSERT_TRUE(canvas.EditorOpen);
    EXPECT_FALSE(canvas.Editor->EditBox->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), &canvas);
}

// Scroll offsets move in steps of 10. A page step gives 10, a single step back gives 0, and a
// slider position of 57 gives 50. The first -60 wheel event leaves the offset at 50, and the
// second moves it to 60.
TEST_F(FillInWidget, ScrollStepsAndPaint) {
    ASSERT_TRUE(canvas.LoadFromStream(Fixture("fill_keys.tpl")));
    QScrollBar* v = canvas.verticalScrollBar();
    ASSERT_TRUE(v->isEnabled());
    v->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(canvas.ScrollY(), 10);
    v->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(canvas.ScrollY(), 0);
    v->setSliderPosition(57);
    EXPECT_EQ(canvas.ScrollY(), 50);
    QWheelEvent wheel(QPointF(10, 10), canvas.mapToGlobal(QPointF(10, 10)), {}, QPoint(0, -60), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(canvas.viewport(), &wheel);
    EXPECT_EQ(canvas.ScrollY(), 50);
    QApplication::sendEvent(canvas.viewport(), &wheel);
    EXPECT_EQ(canvas.ScrollY(), 60);

    // At 1000×1400 the whole page fits, so the scroll bar is disabled and the offset returns to 0.
    // The grab then shows grey at x 850, off the page, and white at x 700, on it.
    canvas.resize(1000, 1400);
    QCoreApplication::processEvents();
    EXPECT_FALSE(v->isEnabled());
    EXPECT_EQ(canvas.ScrollY(), 0);

    const QImage img = canvas.viewport()->grab().toImage();
    EXPECT_EQ(img.pixelColor(850, 20), QColor(0x80, 0x80, 0x80));
    EXPECT_EQ(img.pixelColor(700, 20), QColor(Qt::white));

    // A zero or NaN zoom is refused, and the zoom stays at 1.0.
    EXPECT_FALSE(canvas.SetZoom(0));
    EXPECT_FALSE(canvas.SetZoom(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_EQ(canvas.Zoom(), 1.0);
}

TEST_F(FillInWidget, BadTemplateShowsItsMessage) {
    // A wrong file header and a path that cannot be opened each show one message and return false,
    // leaving the document empty. The open-failure text starts with a CRLF-terminated prefix.
    dialogs.ExpectMessage(QMessageBox::Ok);
    EXPECT_FALSE(canvas.LoadFromStream(Fixture("bad_magic.tpl")));
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_EQ(dialogs.Calls()[0].text, QStringLiteral("文件格式不正确!"));
    dialogs.ExpectMessage(QMessageBox::Ok);
    EXPECT_FALSE(canvas.LoadFromFile(QStringLiteral("/nonexistent.tpl")));
    EXPECT_TRUE(dialogs.Calls()[1].text.startsWith(QStringLiteral("打开文件失败：\r\n")));
    EXPECT_TRUE(canvas.Doc().Empty());
}

} // namespace
