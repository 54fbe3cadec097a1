// The fill-in canvas on an offscreen window: keys, clicks, checks, scrolling, the editor.
#include "untKxTemplate.h"
#include "untKxWnd_RT.h"

#include "RecordingDevice.h"
#include "ScriptedDialogService.h"

#include "kx/Base64.h"
#include "kx/Clock.h"
#include "kx/QtBytes.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

QByteArray Fixture(const char* name) {
    QFile f(QStringLiteral(KX_FIXTURE_DIR "/") + QString::fromLatin1(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

class FillInWidget : public testing::Test {
protected:
    void SetUp() override {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        window.resize(700, 500);
        canvas.setGeometry(0, 0, 600, 500);
        tool.setGeometry(620, 10, 40, 24);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    void TearDown() override {
        window.close();
        Flush();
        dialogs.VerifyAllUsed();
    }
    // The window manager gives the activation back when a modal picker closes; offscreen
    // nobody does.
    void Reactivate() {
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    static void Flush() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWidget* w = QApplication::focusWidget();
        ASSERT_NE(w, nullptr);
        QTest::keyClick(w, static_cast<Qt::Key>(key), mods);
        Flush();
    }
    // Key presses that carry the characters, as an input method gives Chinese text.
    void Type(const QString& text) {
        for (QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(QApplication::focusWidget(), &press);
        }
    }
    // The first item of that name in paint order, pictures included.
    TKxItem* Item(const char* name) {
        for (const std::unique_ptr<TKxItem>& item : canvas.Doc().ItemList())
            if (const QByteArray* n = ItemName(*item); n && *n == name)
                return item.get();
        ADD_FAILURE() << "no item " << name;
        return nullptr;
    }
    template <class T> T& As(const char* name) { return static_cast<T&>(*Item(name)); }
    QByteArray EditorName() {
        return canvas.EditorOpen && canvas.Editor ? *ItemName(*canvas.Editor->Item) : QByteArray();
    }
    QString EditorText() { return canvas.Editor->EditBox->toPlainText(); }
    // Client point of a logical point.
    QPoint At(int x, int y) { return canvas.LogicalToDevice(kx::LRect{x, y, x + 1, y + 1}).topLeft(); }
    // Client point inside an item, by logical offsets from its top-left corner.
    QPoint In(const char* name, int dx = 5, int dy = 5) {
        const kx::LRect r = Item(name)->GetRect();
        return At(r.left + dx, r.top + dy);
    }
    void Click(QPoint client, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(canvas.viewport(), button, {}, client);
        Flush();
    }
    // Opens the editor on an item by a click and gives its edit box the focus.
    void Open(const char* name) {
        Click(In(name));
        ASSERT_EQ(EditorName(), name);
    }

    kx::FixedClock clock{kx::EncodeDateTime(2008, 1, 5)};
    kxtest::ScriptedDialogService dialogs;
    kx::ScopedDialogService scope{dialogs};
    QWidget window;
    TKxWnd_RT canvas{&window};
    QToolButton tool{&window}; // takes no focus when clicked
};

TEST_F(FillInWidget, KeysWalkTheInputOrder) {
    ASSERT_TRUE(canvas.LoadFromStream(Fixture("fill_keys.tpl")));
    canvas.setFocus();
    canvas.OnItemButtonClick = [](TKxItem&, QString& text) { text = QStringLiteral("2008-02-05"); };
    auto& price = static_cast<TKxEdit&>(*Item("Price"));
    auto& amt = static_cast<TKxCurrency&>(*Item("Amt"));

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
    EXPECT_FALSE(canvas.EditorOpen);
    EXPECT_EQ(canvas.CurrentInput, 2);
    EXPECT_EQ(QApplication::focusWidget(), &canvas);
    Key(Qt::Key_Space);
    EXPECT_TRUE(static_cast<TKxCheck&>(*Item("K")).Checked);
    EXPECT_EQ(static_cast<TKxEdit&>(*Item("Flag")).Value, "TRUE");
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
    Key(Qt::Key_Return);
    EXPECT_EQ(EditorName(), "D");
    Key(Qt::Key_Tab);
    ASSERT_EQ(EditorName(), "Price");
    EXPECT_EQ(canvas.Editor->EditBox->toPlainText(), QStringLiteral("12.50"));
}

TEST_F(FillInWidget, CommitBeforePrint) {
    ASSERT_TRUE(canvas.LoadFromStream(Fixture("fill_keys.tpl")));
    canvas.SetItemValues({{3, "Qty", "3", ""}});
    canvas.setFocus();
    Key(Qt::Key_Tab);
    Type(QStringLiteral("12.5"));
    TKxPrintRecord before;
    canvas.GetItemValues(before);
    EXPECT_EQ(before[0].Value, ""); // the typed text is not in the record until committed
    canvas.CommitEdit();
    TKxPrintRecord after;
    canvas.GetItemValues(after);
    EXPECT_EQ(after[0].Value, "12.50");
    EXPECT_EQ(static_cast<TKxCurrency&>(*Item("Amt")).Value, "37.50");

    // Printing takes the record into a document of its own and paints it.
    auto printed = [](const TKxPrintRecord& record) {
        TKxFillInDoc print;
        EXPECT_TRUE(print.LoadFromStream(Fixture("fill_keys.tpl")));
        print.SetItemValues(record);
        RecordingDevice device;
        QPainter painter(&device);
        print.PaintTo(painter, 0, 0);
        painter.end();
        QString text; // the characters are drawn one by one
        for (const RecordedText& t : RecordedTexts(device.Log()))
            text += t.text;
        return text;
    };
    EXPECT_TRUE(printed(after).contains(QStringLiteral("12.50")));
    EXPECT_FALSE(printed(before).contains(QStringLiteral("12.50")));
}

// The mouse at the zooms a clerk uses: what opens an editor and what does not.
TEST_F(FillInWidget, ClicksOpenEditorsOverTheirItems) {
    ASSERT_TRUE(canvas.LoadFromStream(Fixture("fill_clicks.tpl")));
    for (double zoom : {1.0, 0.7}) {
        SCOPED_TRACE(zoom);
        ASSERT_TRUE(canvas.SetZoom(zoom));
        // The label over the edit decides; the read-only edit opens nothing.
        Click(In("E1", 160));
        EXPECT_FALSE(canvas.EditorOpen);
        Click(In("RO"));
        EXPECT_FALSE(canvas.EditorOpen);
        Open("E1");
        EXPECT_EQ(canvas.Editor->geometry(), canvas.LogicalToDevice(Item("E1")->GetRect()));
        EXPECT_EQ(QApplication::focusWidget(), canvas.Editor->EditBox);

        // The limitation column is known once painted.
        canvas.viewport()->grab();
        auto& cl = As<TKxCurrency>("CL");
        ASSERT_GT(cl.LimitColumnWidth, 0);
        const QPoint column = In("CL", static_cast<int>(cl.GetRect().width()) - cl.LimitColumnWidth / 2, 30);
        QPoint got;
        TKxCurrency* flagged = nullptr;
        canvas.OnCurrencyLimitFlagClick = [&](TKxCurrency& c, QPoint p) {
            flagged = &c;
            got = p;
        };
        Click(column);
        EXPECT_EQ(flagged, &cl);
        EXPECT_EQ(got, column);
        EXPECT_FALSE(canvas.EditorOpen); // the click also committed the editor on E1
        canvas.OnCurrencyLimitFlagClick = nullptr;
        Click(column);
        EXPECT_FALSE(canvas.EditorOpen);
        // Outside the column, and on an amount without one, the editor opens.
        Open("CL");
        Click(In("CN", static_cast<int>(As<TKxCurrency>("CN").GetRect().width()) - 5, 30));
        EXPECT_EQ(EditorName(), "CN");

        // The narrow combo's panel places neither box nor button; the canvas keeps the focus.
        Click(In("NC", 2, 5));
        ASSERT_EQ(EditorName(), "NC");
        EXPECT_FALSE(canvas.Editor->EditBox->isVisible());
        EXPECT_FALSE(canvas.Editor->EllipsisButton->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), &canvas);
        canvas.CommitEdit();
        Flush();
    }
}

TEST_F(FillInWidget, ClicksSizeEditorFontsByZoom) {
    ASSERT_TRUE(canvas.LoadFromStream(Fixture("fill_clicks.tpl")));
    struct Row {
        double zoom;
        int edit, combo;
    };
    for (const Row& r :
         {Row{1.0, 10, 9}, Row{0.9, 9, 8}, Row{0.8, 8, 7}, Row{0.7, 7, 6}, Row{0.6, 6, 5}, Row{0.5, 5, 4}}) {
        ASSERT_TRUE(canvas.SetZoom(r.zoom));
        Open("E1");
        EXPECT_EQ(canvas.Editor->EditBox->font().pointSize(), r.edit) << r.zoom;
        Open("CB");
        EXPECT_EQ(canvas.Editor->EditBox->font().pointSize(), r.combo) << r.zoom;
        EXPECT_EQ(canvas.Editor->EditBox->font().family(), QStringLiteral("宋体"));
        canvas.CommitEdit();
        Flush();
    }
}

TEST_F(FillInWidget, ChecksToggleByGroupAndRecalculate) {
    ASSERT_TRUE(canvas.LoadFromStream(Fixture("fill_clicks.tpl")));
    auto checked = [&](const char* name) { return As<TKxCheck>(name).Checked != 0; };
    for (double zoom : {1.0, 0.7}) {
        SCOPED_TRACE(zoom);
        ASSERT_TRUE(canvas.SetZoom(zoom));
        canvas.ClearValues();
        Click(In("X1"));
        EXPECT_TRUE(checked("X1") && !checked("X2") && !checked("X3"));
        EXPECT_EQ(As<TKxEdit>("E2").Value, "TRUE"); // recalculated
        Click(In("X2"));
        EXPECT_TRUE(!checked("X1") && checked("X2") && !checked("X3"));
        EXPECT_EQ(As<TKxEdit>("E2").Value, "FALSE");
        // " G1" and "G1 " are one group, "g1" another.
        Click(In("G1a"));
        Click(In("G1c"));
        Click(In("G1b"));
        EXPECT_TRUE(!checked("G1a") && checked("G1b") && checked("G1c"));
        // A fast double-click toggles once: through the window, as the platform sends it
        // (press, release, double-click, release).
        QTest::mouseDClick(window.windowHandle(), Qt::LeftButton, {},
                           canvas.viewport()->mapTo(&window, In("X3")));
        EXPECT_TRUE(checked("X3") && !checked("X2"));
    }
}

TEST_F(FillInWidget, ScrollStepsClampAndIgnoreAnEmptyPage) {
    ASSERT_TRUE(canvas.LoadFromStream(Fixture("fill_keys.tpl")));
    QScrollBar* v = canvas.verticalScrollBar();
    ASSERT_TRUE(v->isEnabled());
    const int vh = static_cast<int>(std::nearbyint(canvas.viewport()->height() / canvas.Scale()));
    EXPECT_EQ(v->maximum(), 1123 - vh);
    EXPECT_EQ(v->pageStep(), vh);
    for (auto [action, expected] : {std::pair{QAbstractSlider::SliderPageStepAdd, 10},
                                    std::pair{QAbstractSlider::SliderSingleStepAdd, 20},
                                    std::pair{QAbstractSlider::SliderPageStepSub, 10},
                                    std::pair{QAbstractSlider::SliderSingleStepSub, 0},
                                    std::pair{QAbstractSlider::SliderSingleStepSub, 0}}) {
        v->triggerAction(action);
        EXPECT_EQ(canvas.ScrollY(), expected) << action;
    }
    // A drag moves in tens; the release changes nothing.
    v->setSliderDown(true);
    v->setSliderPosition(57);
    EXPECT_EQ(canvas.ScrollY(), 50);
    v->setSliderDown(false);
    EXPECT_EQ(canvas.ScrollY(), 50);
    EXPECT_EQ(v->value(), 50);
    // Near the end a line step stops at the last position.
    v->setValue(v->maximum() - 3);
    v->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(canvas.ScrollY(), 1123 - vh);

    // The wheel: one step per 120, touchpad halves add up.
    v->setValue(0);
    auto wheel = [&](int delta) {
        QWheelEvent e(QPointF(10, 10), canvas.mapToGlobal(QPointF(10, 10)), {}, QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(canvas.viewport(), &e);
    };
    wheel(-120);
    EXPECT_EQ(canvas.ScrollY(), 10);
    wheel(-60);
    EXPECT_EQ(canvas.ScrollY(), 10);
    wheel(-60);
    EXPECT_EQ(canvas.ScrollY(), 20);
    wheel(120);
    EXPECT_EQ(canvas.ScrollY(), 10);

    // A size that fits the page disables the bar and scrolls home.
    canvas.resize(1000, 1400);
    QCoreApplication::processEvents();
    EXPECT_FALSE(v->isEnabled());
    EXPECT_EQ(canvas.ScrollY(), 0);
    canvas.resize(600, 500);
    QCoreApplication::processEvents();
    ASSERT_TRUE(v->isEnabled());

    canvas.Clear();
    EXPECT_FALSE(v->isEnabled());
    EXPECT_FALSE(canvas.horizontalScrollBar()->isEnabled());
    wheel(-240);
    v->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(canvas.ScrollY(), 0);

    EXPECT_FALSE(canvas.SetZoom(0));
    EXPECT_FALSE(canvas.SetZoom(-1));
    EXPECT_FALSE(canvas.SetZoom(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(canvas.SetZoom(std::numeric_limits<double>::infinity()));
    EXPECT_EQ(canvas.Zoom(), 1.0);
}

// Frames and cell lines at every zoom: each item's four borders on the first and last pixel rows
// and columns of its rectangle on the screen (the item's own clip), whatever its position.
TEST_F(FillInWidget, FramesAndCellLinesAtEveryZoom) {
    const TKxItemKind kinds[] = {ikRect,    ikLabel,   ikEdit,     ikComboBox,      ikDate,  ikCurrency,
                                 ikBarcode, ikPicture, ikPassword, ikUpperCurrency, ikCheck, ikPostalCode};
    // Left, top, width and height: odd and even edges, so that each edge rounds both ways.
    const int places[][4] = {{10, 10, 150, 50}, {171, 13, 151, 51}, {332, 15, 153, 52}, {497, 19, 155, 53}};
    TKxTemplate tpl;
    int row = 0;
    for (const TKxItemKind kind : kinds) {
        for (const auto& at : places) {
            auto item = CreateItem(kind);
            item->SetBounds({at[0], at[1] + row * 66}, at[2], at[3]);
            if (auto* box = dynamic_cast<TKXRect*>(item.get()))
                box->TopBorderWidth = box->LeftBorderWidth = box->BottomBorderWidth = box->RightBorderWidth =
                    1;
            if (kind == ikCurrency)
                static_cast<TKxCurrency&>(*item).Value = "12.50";
            tpl.ItemList.push_back(std::move(item));
        }
        ++row;
    }
    ASSERT_TRUE(canvas.LoadFromStream(WriteTemplateStream(tpl)));
    window.resize(900, 900);
    canvas.setGeometry(0, 0, 900, 900);
    const auto dark = [](const QImage& img, int x, int y) { return qGray(img.pixel(x, y)) < 200; };
    for (const double zoom : {1.0, 0.9, 0.75, 0.5}) {
        ASSERT_TRUE(canvas.SetZoom(zoom));
        const QImage img = canvas.viewport()->grab().toImage();
        for (const std::unique_ptr<TKxItem>& item : canvas.Doc().ItemList()) {
            const QRect d = canvas.LogicalToDevice(item->GetRect());
            ASSERT_TRUE(img.rect().contains(d)) << zoom;
            const auto line = [&](const char* side, int x0, int y0, int dx, int dy, int n) {
                int missing = 0;
                for (int i = 0; i < n; ++i)
                    missing += !dark(img, x0 + i * dx, y0 + i * dy);
                EXPECT_EQ(missing, 0) << item->ClassName() << " " << side << " at zoom " << zoom << " in "
                                      << d.x() << "," << d.y() << " " << d.width() << "x" << d.height();
            };
            line("left", d.left(), d.top(), 0, 1, d.height());
            line("right", d.right(), d.top(), 0, 1, d.height());
            line("top", d.left(), d.top(), 1, 0, d.width());
            line("bottom", d.left(), d.bottom(), 1, 0, d.width());
            if (item->Kind() == ikCurrency || item->Kind() == ikPostalCode) {
                // The rulings between the cells: one dark column each, from top to bottom.
                int columns = 0;
                for (int x = d.left() + 1; x < d.right(); ++x) {
                    int n = 0;
                    for (int y = d.top() + d.height() / 2; y < d.bottom(); ++y)
                        n += dark(img, x, y);
                    columns += n == d.bottom() - d.top() - d.height() / 2;
                }
                const TKxPlaceFields* places = item->PlaceFields();
                EXPECT_EQ(columns, places ? places->High - places->Low + 1 : 5)
                    << item->ClassName() << " cells at zoom " << zoom << " in " << d.x() << "," << d.y();
            }
        }
    }
}

TEST_F(FillInWidget, ScrollPaintsPageColoursAndBackground) {
    ASSERT_TRUE(canvas.LoadFromStream(Fixture("fill_bg.tpl")));
    const QImage img = canvas.viewport()->grab().toImage();
    const QColor grey(0x80, 0x80, 0x80);
    EXPECT_EQ(img.pixelColor(450, 50), grey);                      // right of the page
    EXPECT_EQ(img.pixelColor(50, 350), grey);                      // below it
    EXPECT_EQ(img.pixelColor(150, 50), QColor(0xA0, 0x20, 0x40));  // the bitmap
    EXPECT_EQ(img.pixelColor(50, 150), QColor(0xC0, 0xFF, 0xC0));  // BkColor beyond the bitmap
    EXPECT_EQ(img.pixelColor(300, 170), QColor(0xFF, 0xFF, 0x00)); // the item's BGColor
}

// What the viewport shows after scrolling in steps equals a fresh paint at that position.
TEST_F(FillInWidget, ScrollRepaintEqualsFreshPaint) {
    ASSERT_TRUE(canvas.LoadFromStream(Fixture("fill_keys.tpl")));
    canvas.Doc().SetItemValues({{3, "Price", "12.5", ""}, {3, "Qty", "3", ""}, {11, "K", "Y", ""}});
    QScrollBar* v = canvas.verticalScrollBar();
    QScrollBar* h = canvas.horizontalScrollBar();
    auto shown = [&] {
        QCoreApplication::processEvents();
        return window.screen()
            ->grabWindow(window.winId())
            .toImage()
            .copy(QRect(canvas.viewport()->mapTo(&window, QPoint()), canvas.viewport()->size()));
    };
    shown();
    for (int i = 0; i < 7; ++i) {
        v->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        shown();
    }
    v->setSliderPosition(133);
    h->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    const QImage scrolled = shown();
    ASSERT_EQ(canvas.ScrollY(), 130);
    ASSERT_EQ(canvas.ScrollX(), 10);
    const QImage fresh = canvas.viewport()->grab().toImage().convertToFormat(scrolled.format());
    EXPECT_EQ(scrolled, fresh);
}

TEST_F(FillInWidget, ScrollTipWhileEmpty) {
    int calls = 0;
    canvas.OnGetTipInfo = [&](QString& tip) {
        ++calls;
        tip = QStringLiteral("http://www.example.com/");
    };
    canvas.viewport()->grab();
    const QImage img = canvas.viewport()->grab().toImage();
    EXPECT_EQ(calls, 2); // on every paint
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(12);
    const QSize size = QFontMetrics(font).size(Qt::TextSingleLine, QStringLiteral("http://www.example.com/"));
    const QRect tip(img.width() - size.width() - 18, img.height() - size.height() - 12, size.width(),
                    size.height());
    // Anti-aliased RGB(128, 0, 0) on the grey: red stays 128, green and blue fall together.
    int strongest = 0x80;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (c == QColor(0x80, 0x80, 0x80))
                continue;
            ASSERT_TRUE(tip.contains(x, y)) << x << "," << y;
            ASSERT_EQ(c.red(), 128) << x << "," << y;
            ASSERT_EQ(c.green(), c.blue()) << x << "," << y;
            strongest = std::min(strongest, c.green());
        }
    EXPECT_LT(strongest, 0x30);
}

// Callbacks of the editor: what they may do to the canvas while they run.
TEST_F(FillInWidget, PickerModalDialogKeepsTheEditor) {
    ASSERT_TRUE(canvas.LoadFromStream(Fixture("fill_keys.tpl")));
    canvas.setFocus();
    canvas.OnItemButtonClick = [&](TKxItem&, QString& text) {
        QDialog picker(&window);
        // A press inside the picker, another top-level window, leaves the editor open.
        QTimer::singleShot(10, &picker, [&] { QTest::mouseClick(&picker, Qt::LeftButton); });
        QTimer::singleShot(50, &picker, &QDialog::accept);
        picker.exec();
        Reactivate();
        text = QStringLiteral("2008-02-05");
    };
    for (int i = 0; i < 4; ++i)
        Key(Qt::Key_Tab); // Price, Qty, K, D
    ASSERT_EQ(EditorName(), "D");
    Key(Qt::Key_F2);
    ASSERT_EQ(EditorName(), "D");
    EXPECT_EQ(EditorText(), QStringLiteral("2008-02-05"));
    EXPECT_EQ(QApplication::focusWidget(), canvas.Editor->EditBox);
    Key(Qt::Key_Return);
    EXPECT_EQ(As<TKxDate>("D").GetValueText(), "2008-02-05");
}

// A picker's answer is stored as a typed value is, at once (formulas follow), whatever opened
// it: the mouse on the button, twice over, or F2.
TEST_F(FillInWidget, PickerAnswerIsStoredAtOnce) {
    ASSERT_TRUE(canvas.LoadFromStream(Fixture("fill_keys.tpl")));
    QString answer;
    canvas.OnItemButtonClick = [&](TKxItem&, QString& text) { text = answer; };
    Open("D");
    for (const char* date : {"2008-02-05", "2008-03-06"}) {
        answer = QString::fromLatin1(date);
        // A press on the button, which takes no focus, must not hand the focus to the canvas.
        QTest::mouseClick(canvas.Editor->EllipsisButton, Qt::LeftButton);
        Flush();
        ASSERT_EQ(EditorName(), "D") << date;
        EXPECT_EQ(As<TKxDate>("D").GetValueText(), date);
        EXPECT_EQ(EditorText(), answer);
        EXPECT_EQ(QApplication::focusWidget(), canvas.Editor->EditBox);
    }
    // The same press while another window is active (the picker just closed, no window manager
    // gave the activation back): the window comes back with the focus in the edit box.
    {
        QWidget other;
        other.show();
        other.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        answer = QStringLiteral("2008-04-07");
        QTest::mouseClick(canvas.Editor->EllipsisButton, Qt::LeftButton);
    }
    Reactivate();
    Flush();
    ASSERT_EQ(EditorName(), "D");
    EXPECT_EQ(As<TKxDate>("D").GetValueText(), "2008-04-07");
    EXPECT_EQ(QApplication::focusWidget(), canvas.Editor->EditBox);
    Open("Price");
    Type(QStringLiteral("2.5"));
    Key(Qt::Key_Return);
    ASSERT_EQ(EditorName(), "Qty");
    answer = QStringLiteral("4");
    Key(Qt::Key_F2);
    EXPECT_EQ(As<TKxEdit>("Qty").Value, "4");
    EXPECT_EQ(As<TKxCurrency>("Amt").Value, "10.00");
    EXPECT_FALSE(canvas.Editor->EditBox->document()->isModified());
    // A text the item refuses stays in the box as typed, and is dropped when the editor closes.
    answer = QStringLiteral("x");
    Key(Qt::Key_F2);
    EXPECT_EQ(EditorText(), answer);
    EXPECT_EQ(As<TKxEdit>("Qty").Value, "4");
    Key(Qt::Key_Escape);
    EXPECT_EQ(As<TKxEdit>("Qty").Value, "4");
}

TEST_F(FillInWidget, PickerAnswerReachesTheItemWhileItIsOnTheCanvas) {
    const QByteArray keys = Fixture("fill_keys.tpl");
    const QByteArray clicks = Fixture("fill_clicks.tpl");
    enum { ClearFirst, LoadFirst, ToolButton } mode{};
    canvas.OnItemButtonClick = [&](TKxItem&, QString& text) {
        if (mode == ClearFirst)
            canvas.Clear();
        else if (mode == LoadFirst)
            canvas.LoadFromStream(clicks);
        else
            QTest::mouseClick(&tool, Qt::LeftButton); // another control of the window
        QDialog picker(&window);
        QTimer::singleShot(20, &picker, &QDialog::accept);
        picker.exec();
        Reactivate();
        text = QStringLiteral("8");
    };
    for (auto m : {ClearFirst, LoadFirst, ToolButton}) {
        mode = m;
        ASSERT_TRUE(canvas.LoadFromStream(keys));
        Open("Price");
        Type(QStringLiteral("7"));
        Key(Qt::Key_F2);
        EXPECT_FALSE(canvas.EditorOpen) << m;
        EXPECT_TRUE(canvas.Editor.isNull()) << m;
        if (m == LoadFirst) {
            EXPECT_EQ(As<TKxEdit>("E1").Value, "e1"); // the item went with the load
        } else if (m == ToolButton) {
            // The press committed the typed 7; the answer came after it, for the same item.
            EXPECT_EQ(As<TKxEdit>("Price").Value, "8.00");
            EXPECT_EQ(As<TKxCurrency>("Amt").Value, "0.00");
        }
    }
}

TEST_F(FillInWidget, PickerEditEventsAndMenus) {
    ASSERT_TRUE(canvas.LoadFromStream(Fixture("fill_clicks.tpl")));
    // A double-click in the edit box: the handler gets the text and its answer is shown.
    QString seen;
    canvas.OnItemEditDbClick = [&](TKxItem& item, QString& text) {
        EXPECT_EQ(&item, Item("E1"));
        seen = text;
        text = QStringLiteral("picked");
    };
    Open("E1");
    QTest::mouseDClick(canvas.Editor->EditBox->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    Flush();
    EXPECT_EQ(seen, QStringLiteral("e1"));
    ASSERT_EQ(EditorName(), "E1");
    EXPECT_EQ(EditorText(), QStringLiteral("picked"));
    Key(Qt::Key_Return);
    EXPECT_EQ(As<TKxEdit>("E1").Value, "picked");

    // F2 with the text left alone changes nothing.
    canvas.OnItemButtonClick = [](TKxItem&, QString&) {};
    Open("E1");
    Key(Qt::Key_F2);
    EXPECT_EQ(EditorText(), QStringLiteral("picked"));
    EXPECT_FALSE(canvas.Editor->EditBox->document()->isModified());

    // A right-click and the edit box's own menu keep the editor open.
    QTest::mouseClick(canvas.Editor->EditBox->viewport(), Qt::RightButton, {}, QPoint(5, 5));
    QTimer::singleShot(50, [] {
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    });
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5),
                           canvas.Editor->EditBox->viewport()->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(canvas.Editor->EditBox->viewport(), &menu);
    Flush();
    EXPECT_EQ(EditorName(), "E1");
}

TEST_F(FillInWidget, PickerEditorTextBytes) {
    ASSERT_TRUE(canvas.LoadFromStream(Fixture("fill_clicks.tpl")));
    auto& e1 = As<TKxEdit>("E1");
    Open("E1");
    canvas.Editor->EditBox->selectAll();
    Type(QString::fromUtf8("单价"));
    Key(Qt::Key_Escape);
    EXPECT_EQ(e1.Value, "\xB5\xA5\xBC\xDB");

    // A character code page 936 cannot hold is refused with a message naming it.
    dialogs.ExpectMessage(QMessageBox::Ok);
    Open("E1");
    canvas.Editor->EditBox->insertPlainText(QString::fromUtf8("\xF0\x9F\x98\x80"));
    Key(Qt::Key_Escape);
    EXPECT_EQ(e1.Value, "\xB5\xA5\xBC\xDB");
    ASSERT_FALSE(dialogs.Calls().empty());
    EXPECT_TRUE(dialogs.Calls().back().text.contains(QString::fromUtf8("\xF0\x9F\x98\x80")));

    // An amount its columns cannot show is refused with its message; the item keeps its value.
    auto& cn = As<TKxCurrency>("CN");
    for (auto [typed, message] :
         {std::pair{"1234567", "金额超出该项目的位数！"}, std::pair{"-5", "金额不能为负数！"}}) {
        dialogs.ExpectMessage(QMessageBox::Ok);
        Open("CN");
        Type(QString::fromLatin1(typed));
        Key(Qt::Key_Return);
        EXPECT_EQ(dialogs.Calls().back().text, QString::fromUtf8(message)) << typed;
        EXPECT_EQ(cn.Value, "") << typed;
    }

    // Line breaks: unchanged text keeps its bytes; Shift+Return stores CR LF.
    e1.Value = "A\r\nB";
    Open("E1");
    EXPECT_EQ(EditorText(), QStringLiteral("A\nB"));
    Key(Qt::Key_Return);
    EXPECT_EQ(e1.Value, "A\r\nB");
    Open("E1");
    Key(Qt::Key_Return, Qt::ShiftModifier);
    Type(QStringLiteral("C"));
    Key(Qt::Key_Return);
    EXPECT_EQ(e1.Value, "A\r\nB\r\nC");
}

TEST_F(FillInWidget, PickerPictureMenu) {
    ASSERT_TRUE(canvas.LoadFromStream(Fixture("fill_clicks.tpl")));
    auto& picture = As<TKxPicture>("P");
    // Over the label that lies on the picture, the menu acts on the picture.
    ASSERT_TRUE(canvas.BuildPictureMenu(In("P", 20, 10)));
    EXPECT_EQ(canvas.MenuPicture, &picture);
    const QList<QAction*> actions = canvas.PictureMenu->actions();
    ASSERT_EQ(actions.size(), 4);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("设置图片(&S)"));
    EXPECT_EQ(actions[1]->text(), QStringLiteral("清除图片(&C)"));
    EXPECT_TRUE(actions[2]->isSeparator());
    EXPECT_EQ(actions[3]->text(), QStringLiteral("自动缩放图片(&A)"));
    EXPECT_FALSE(actions[3]->isChecked()); // a loaded picture is not stretched

    QTemporaryDir dir;
    const QString jpeg = dir.filePath(QStringLiteral("p.jpg"));
    QImage image(120, 90, QImage::Format_RGB32);
    image.fill(QColor(10, 200, 30));
    ASSERT_TRUE(image.save(jpeg, "JPG"));
    QFile file(jpeg);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_GT(bytes.size(), 57); // more than one line of base64
    dialogs.ExpectOpenFile(jpeg);
    actions[0]->trigger();
    EXPECT_EQ(dialogs.Calls().back().filter, QStringLiteral("jpg 文件|*.jpg|jpeg 文件|*.jpeg"));
    EXPECT_EQ(kx::ToQByteArray(kx::Base64Decode(kx::View(picture.Data))), bytes);
    const QList<QByteArray> lines = picture.Data.split('\n');
    ASSERT_GT(lines.size(), 1);
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        EXPECT_EQ(lines[i].size(), 77) << i; // 76 characters and CR
    EXPECT_LE(lines.back().size(), 76);
    EXPECT_FALSE(lines.back().endsWith('\r'));
    EXPECT_FALSE(picture.Image.isNull());

    // An unreadable file: a message, the picture stays.
    dialogs.ExpectOpenFile(dir.filePath(QStringLiteral("gone.jpg")));
    dialogs.ExpectMessage(QMessageBox::Ok);
    actions[0]->trigger();
    EXPECT_TRUE(dialogs.Calls().back().text.startsWith(QStringLiteral("打开文件失败：\r\n")));
    EXPECT_FALSE(picture.Data.isEmpty());

    actions[3]->trigger();
    EXPECT_EQ(picture.Stretch, 1);
    ASSERT_TRUE(canvas.BuildPictureMenu(In("P", 150, 50)));
    EXPECT_TRUE(canvas.PictureMenu->actions()[3]->isChecked());
    canvas.PictureMenu->actions()[3]->trigger();
    EXPECT_EQ(picture.Stretch, 0);
    EXPECT_FALSE(canvas.PictureMenu->actions()[3]->isChecked());

    canvas.PictureMenu->actions()[1]->trigger();
    EXPECT_EQ(picture.Data, "");
    EXPECT_TRUE(picture.Image.isNull());

    // Elsewhere there is no menu.
    EXPECT_FALSE(canvas.BuildPictureMenu(In("E1")));
    EXPECT_EQ(canvas.MenuPicture, nullptr);
    EXPECT_FALSE(canvas.BuildPictureMenu(At(700, 900)));
}

TEST_F(FillInWidget, BadTemplateShowsItsMessage) {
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
