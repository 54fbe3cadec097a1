// The grid's small windows: the sheet tab strip, the resize tip and the picture view.
#include "CKXPicView.h"
#include "CKXTabCtrl.h"
#include "CKXTipWnd.h"
#include "GridScenes.h"
#include "KXInvalidArg.h"
#include "KXSysColor.h"
#include "Shots.h"
#include "ViewRig.h"

#include <QFile>
#include <QPainter>

#include <gtest/gtest.h>

#include <numeric>

namespace {

using gridtest::Px;
using gridtest::ViewRig;

QRgb Rgb(const QColor& c) {
    return c.rgb() & 0xFFFFFF;
}

// A shown strip of the given width with the tabs "Sheet1" … "Sheet<count>".
struct TabRig {
    TabRig(int count, int width) {
        tabs.SetEventSink(&sink);
        tabs.resize(width, 28);
        tabs.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&tabs));
        for (int i = 1; i <= count; ++i)
            tabs.AddItem("Sheet" + QByteArray::number(i));
        sink.Clear();
    }
    // A tab's width from the bold font, as the strip measures it.
    int Width(int index) const {
        return QFontMetrics(tabs.BoldFont()).horizontalAdvance("Sheet" + QString::number(index + 1)) +
               2 * CKXTabCtrl::kMargin;
    }
    // The smallest first tab from which the tabs up to `last` have right edges at most R - 40.
    int FirstThatFits(int last) const {
        int first = last;
        while (first > 0 && CKXTabCtrl::kMargin + Sum(first - 1, last) <= tabs.width() - 40)
            --first;
        return first;
    }
    int Sum(int first, int last) const {
        int sum = 0;
        for (int i = first; i <= last; ++i)
            sum += Width(i);
        return sum;
    }
    void Click(QPoint at) { QTest::mousePress(&tabs, Qt::LeftButton, Qt::NoModifier, at); }
    QImage Shown() { return tabs.grab().toImage().convertToFormat(QImage::Format_RGB32); }

    gridtest::RecordingSink sink;
    CKXTabCtrl tabs;
};

TEST(GridTabs, AddingScrollsToTheNewTab) {
    TabRig rig(20, 400);
    EXPECT_EQ(rig.tabs.GetItemCount(), 20);
    EXPECT_EQ(rig.tabs.GetCurSel(), 19);
    const int first = rig.FirstThatFits(19);
    ASSERT_GT(first, 0);
    EXPECT_EQ(rig.tabs.GetFirstShown(), first);
    const QRect last = rig.tabs.ItemRect(19);
    EXPECT_EQ(last, QRect(8 + rig.Sum(first, 18), 4, rig.Width(19), 21));
    EXPECT_LE(last.right() + 1, 400 - 40);
    EXPECT_TRUE(rig.tabs.ItemRect(first - 1).isEmpty());
    EXPECT_EQ(rig.tabs.Item(19).cx, rig.Width(19) - 16);
    EXPECT_EQ(rig.tabs.Item(19).cy, QFontMetrics(rig.tabs.BoldFont()).height());

    // Hidden, adding leaves the strip where it is; SetCurSel scrolls.
    rig.tabs.hide();
    rig.tabs.SetCurSel(0);
    EXPECT_EQ(rig.tabs.GetFirstShown(), 0);
    rig.tabs.AddItem("Sheet21");
    EXPECT_EQ(rig.tabs.GetCurSel(), 20);
    EXPECT_EQ(rig.tabs.GetFirstShown(), 0);
    rig.tabs.SetCurSel(20);
    EXPECT_EQ(rig.tabs.GetFirstShown(), rig.FirstThatFits(20));
    rig.tabs.SetCurSel(99); // outside: nothing
    EXPECT_EQ(rig.tabs.GetCurSel(), 20);

    // A tab wider than the strip comes first.
    rig.tabs.SetItemText(10, QByteArray(80, 'W'));
    EXPECT_GT(rig.tabs.Item(10).cx, 400);
    rig.tabs.EnsureVisible(10);
    EXPECT_EQ(rig.tabs.GetFirstShown(), 10);
    EXPECT_TRUE(rig.tabs.ItemRect(10).isEmpty()); // and still is not drawn
    EXPECT_THROW(rig.tabs.SetItemText(21, "x"), KXInvalidArg);
}

TEST(GridTabs, Deleting) {
    TabRig rig(20, 400);
    const int first = rig.tabs.GetFirstShown();
    // The last tab while current: the one before becomes current; the first shown stays.
    rig.tabs.DeleteItem(19);
    EXPECT_EQ(rig.tabs.GetCurSel(), 18);
    EXPECT_EQ(rig.tabs.GetFirstShown(), first);
    EXPECT_FALSE(rig.tabs.ItemRect(18).isEmpty());
    // A tab before the current and the first shown: both move back.
    rig.tabs.DeleteItem(2);
    EXPECT_EQ(rig.tabs.GetCurSel(), 17);
    EXPECT_EQ(rig.tabs.GetFirstShown(), first - 1);
    EXPECT_EQ(rig.tabs.Item(2).text, "Sheet4");
    // A tab after the current: neither moves.
    rig.tabs.SetCurSel(10);
    const int shown = rig.tabs.GetFirstShown();
    rig.tabs.DeleteItem(12);
    EXPECT_EQ(rig.tabs.GetCurSel(), 10);
    EXPECT_EQ(rig.tabs.GetFirstShown(), shown);
    // Outside the tabs: an error before anything changes.
    const int count = rig.tabs.GetItemCount();
    EXPECT_THROW(rig.tabs.DeleteItem(-1), KXInvalidArg);
    EXPECT_THROW(rig.tabs.DeleteItem(count), KXInvalidArg);
    EXPECT_EQ(rig.tabs.GetItemCount(), count);
    EXPECT_EQ(rig.tabs.GetCurSel(), 10);
    // All of them: no current tab, the first shown stays.
    rig.tabs.DeleteAllItems();
    EXPECT_EQ(rig.tabs.GetItemCount(), 0);
    EXPECT_EQ(rig.tabs.GetCurSel(), -1);
    EXPECT_EQ(rig.tabs.GetFirstShown(), shown);
    // The only tab: no current tab, the first shown 0.
    rig.tabs.AddItem("A");
    rig.tabs.DeleteItem(0);
    EXPECT_EQ(rig.tabs.GetCurSel(), -1);
    EXPECT_EQ(rig.tabs.GetFirstShown(), 0);
    rig.tabs.repaint(); // nothing to draw but the strip
}

TEST(GridTabs, Clicks) {
    TabRig rig(20, 400);
    rig.tabs.SetCurSel(0);
    ASSERT_EQ(rig.tabs.GetFirstShown(), 0);
    // Another tab: current, repainted, the control told once.
    const QRect third = rig.tabs.ItemRect(2);
    rig.Click(QPoint(third.left(), 0)); // tabs are hit from y 0
    EXPECT_EQ(rig.tabs.GetCurSel(), 2);
    EXPECT_EQ(rig.sink.selectedSheets, std::vector<std::int32_t>{2});
    rig.Click(QPoint(third.right(), 20));
    EXPECT_EQ(rig.sink.selectedSheets.size(), 1u); // the current tab: nothing
    rig.Click(QPoint(third.right() + 1, 21));      // below the tab height: nothing
    EXPECT_EQ(rig.tabs.GetCurSel(), 2);

    // The arrows move the first shown tab within 0 … count - 1.
    const QPoint left = rig.tabs.LeftArrowRect().center(), right = rig.tabs.RightArrowRect().center();
    EXPECT_EQ(rig.tabs.LeftArrowRect(), QRect(370, 10, 9, 9));
    EXPECT_EQ(rig.tabs.RightArrowRect(), QRect(380, 10, 9, 9));
    rig.Click(left);
    EXPECT_EQ(rig.tabs.GetFirstShown(), 0);
    for (int i = 0; i < 25; ++i)
        rig.Click(right);
    EXPECT_EQ(rig.tabs.GetFirstShown(), 19);
    rig.Click(left);
    EXPECT_EQ(rig.tabs.GetFirstShown(), 18);
    EXPECT_EQ(rig.sink.selectedSheets.size(), 1u);

    // Mend: a tab that is not drawn (its right edge between R - 40 and R - 30) is not hit there.
    rig.tabs.SetCurSel(0);
    rig.tabs.EnsureVisible(0);
    ASSERT_EQ(rig.tabs.GetFirstShown(), 0);
    int k = 0;
    while (rig.tabs.ItemRect(k + 1).isValid())
        ++k;
    const int undrawnRight = 8 + rig.Sum(0, k + 1); // tab k + 1's right edge
    rig.tabs.resize(undrawnRight + 35, 28);         // R - 40 < that edge <= R - 30
    ASSERT_TRUE(rig.tabs.ItemRect(k + 1).isEmpty());
    rig.sink.Clear();
    rig.Click(QPoint(undrawnRight - 2, 10));
    EXPECT_EQ(rig.tabs.GetCurSel(), 0);
    EXPECT_TRUE(rig.sink.selectedSheets.empty());
}

TEST(GridTabs, Pixels) {
    CKXTabCtrl tabs;
    tabs.resize(gridtest::kTabsSize);
    tabs.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tabs));
    gridtest::FillTabs(tabs);
    const QImage shown = tabs.grab().toImage().convertToFormat(QImage::Format_RGB32);
    kxtest::SaveShot(tabs, "grid-tabs");
    const QRgb strip = 0xF7F3E9, black = 0;
    const QRgb face = Rgb(KXSysColor(15)), darkShadow = Rgb(KXSysColor(21)), light = Rgb(KXSysColor(20));
    EXPECT_EQ(Px(shown, 605, 20), strip);
    EXPECT_EQ(Px(shown, 605, 1), face);
    EXPECT_EQ(Px(shown, 605, 3), darkShadow);
    EXPECT_EQ(darkShadow, 0x767676u); // Fusion's shadow offscreen
    for (const QPoint p : {QPoint(612, 14), QPoint(615, 11), QPoint(622, 17), QPoint(625, 14)})
        EXPECT_EQ(Px(shown, p.x(), p.y()), black) << p.x() << "," << p.y();
    for (const QPoint p : {QPoint(612, 13), QPoint(615, 10), QPoint(625, 13)})
        EXPECT_EQ(Px(shown, p.x(), p.y()), strip) << p.x() << "," << p.y();
    // The current tab: the face colour joined to the band above, a light left edge, dark right
    // and bottom edges.
    const QRect cur = tabs.ItemRect(19);
    ASSERT_TRUE(cur.isValid());
    EXPECT_LE(cur.right(), 600 - 1);
    EXPECT_EQ(Px(shown, cur.left() + 2, cur.top() + 2), face);
    EXPECT_EQ(Px(shown, cur.left() + 2, 3), face);
    EXPECT_EQ(Px(shown, cur.left(), cur.top() + 5), light);
    EXPECT_EQ(Px(shown, cur.right(), cur.top() + 5), darkShadow);
    EXPECT_EQ(Px(shown, cur.left() + 5, cur.bottom()), darkShadow);
    // A tab before another one that is not current has a shadow line on its right.
    const QRect other = tabs.ItemRect(17);
    EXPECT_EQ(Px(shown, other.right(), other.top() + 5), Rgb(KXSysColor(16)));
    EXPECT_EQ(Px(shown, other.right(), other.top() + 1), strip);
    EXPECT_EQ(Px(shown, tabs.ItemRect(18).right(), other.top() + 5), strip); // the next one is current
}

TEST(GridTip, GrowsNeverShrinks) {
    CKXTipWnd tip;
    EXPECT_TRUE(tip.windowFlags().testFlag(Qt::ToolTip));
    EXPECT_TRUE(tip.testAttribute(Qt::WA_ShowWithoutActivating));
    tip.resize(0, 0);
    const QFontMetrics m(tip.TipFont());
    const QString wide = QStringLiteral("宽度 120 像素");
    tip.SetTipText(wide);
    const QSize size(m.horizontalAdvance(wide) + 8, m.height() + 8);
    EXPECT_EQ(tip.size(), size);
    tip.SetTipText(QStringLiteral("宽度 5 像素"));
    EXPECT_EQ(tip.size(), size);
    EXPECT_EQ(tip.TipText(), QStringLiteral("宽度 5 像素"));
    // A 1-pixel black frame, the info background inside, black text from (4, 4).
    const QImage shown = tip.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(Px(shown, 0, 0), 0u);
    EXPECT_EQ(Px(shown, size.width() - 1, size.height() - 1), 0u);
    EXPECT_EQ(Px(shown, 1, 1), Rgb(KXSysColor(24)));
    EXPECT_EQ(Px(shown, 3, 3), Rgb(KXSysColor(24)));
    int dark = 0;
    for (int y = 4; y < size.height() - 1; ++y)
        for (int x = 4; x < size.width() - 1; ++x)
            dark += qGray(shown.pixel(x, y)) < 96;
    EXPECT_GT(dark, 20);
}

// The tip follows a resize in the view: shown at its start, the size on every move, hidden at
// the end; the view keeps the focus throughout.
TEST(GridTip, FollowsAResize) {
    ViewRig rig(10, 10);
    rig.Activate();
    CKXTipWnd& tip = rig.view.TipWnd();
    EXPECT_FALSE(tip.isVisible());
    QTest::mousePress(rig.view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 9)); // B's edge
    ASSERT_EQ(rig.view.GetDragMode(), CKXGridEditor::dmSizeCol);
    EXPECT_TRUE(tip.isVisible());
    EXPECT_EQ(tip.pos(), rig.view.viewport()->mapToGlobal(QPoint(120, 0)));
    EXPECT_EQ(QApplication::focusWidget(), &rig.view);
    QTest::mouseMove(rig.view.viewport(), QPoint(150, 9));
    EXPECT_EQ(tip.TipText(), QStringLiteral("宽度 30 像素"));
    const QFontMetrics m(tip.TipFont());
    EXPECT_EQ(tip.size(), QSize(m.horizontalAdvance(tip.TipText()) + 8, m.height() + 8));
    ViewRig::Settle();
    // The view and the tip as the screen shows them together, for reviewers.
    QImage composed = rig.Shown();
    {
        QPainter p(&composed);
        p.drawImage(tip.pos() - rig.view.viewport()->mapToGlobal(QPoint(0, 0)), tip.grab().toImage());
    }
    if (const QString dir = qEnvironmentVariable("KX_SHOT_DIR"); !dir.isEmpty()) {
        QDir().mkpath(dir);
        EXPECT_TRUE(composed.save(dir + "/grid-resize-tip.png"));
    }
    QTest::mouseMove(rig.view.viewport(), QPoint(5, 9));
    EXPECT_EQ(tip.TipText(), QStringLiteral("宽度 0 像素"));
    EXPECT_EQ(QApplication::focusWidget(), &rig.view);
    QTest::mouseRelease(rig.view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 9));
    EXPECT_FALSE(tip.isVisible());
    EXPECT_EQ(rig.sheet->GetColWidth(1), 0);

    // Rows: the tip at the row's start on the left edge, heights; focus loss hides it.
    QTest::mousePress(rig.view.viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(20, 38)); // row 0's bottom edge
    ASSERT_EQ(rig.view.GetDragMode(), CKXGridEditor::dmSizeRow);
    EXPECT_EQ(tip.pos(), rig.view.viewport()->mapToGlobal(QPoint(0, 19)));
    QTest::mouseMove(rig.view.viewport(), QPoint(20, 50));
    EXPECT_EQ(tip.TipText(), QStringLiteral("高度 31 像素"));
    EXPECT_TRUE(tip.isVisible());
    rig.view.clearFocus();
    EXPECT_FALSE(tip.isVisible());
    QTest::mouseRelease(rig.view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 50));
}

TEST(GridPicView, ShrinksLargePicturesToFit) {
    const std::unique_ptr<CKXPicture> big = gridtest::MakeGreenPicture();
    CKXPicture small;
    ASSERT_TRUE(small.SetData(gridtest::SolidPng(100, 50, QColor(255, 0, 0))));
    CKXPicture metafile;
    {
        QFile f(QString(KX_GRID_FUZZ_DIR) + "/picture-seeds/wmf");
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        ASSERT_TRUE(metafile.SetData(f.readAll().mid(1)));
        ASSERT_TRUE(metafile.image().isNull());
    }
    CKXPicView view;
    view.resize(gridtest::kPicViewSize);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const auto shown = [&] { return view.grab().toImage().convertToFormat(QImage::Format_RGB32); };
    const QRgb white = 0xFFFFFF, grey = 0x808080;

    view.SetPicture(big.get());
    EXPECT_EQ(view.DrawnRect(view.size()), QRect(0, 25, 200, 150));
    QImage image = shown();
    kxtest::SaveShot(view, "grid-picview");
    for (const QPoint p : {QPoint(100, 24), QPoint(100, 175)})
        EXPECT_EQ(Px(image, p.x(), p.y()), white);
    for (const QPoint p : {QPoint(100, 25), QPoint(100, 174), QPoint(0, 100), QPoint(199, 100)})
        EXPECT_EQ(Px(image, p.x(), p.y()), 0x00FF00u);

    view.SetPicture(&small); // never enlarged
    EXPECT_EQ(view.DrawnRect(view.size()), QRect(50, 75, 100, 50));
    image = shown();
    EXPECT_EQ(Px(image, 50, 75), 0xFF0000u);
    EXPECT_EQ(Px(image, 149, 124), 0xFF0000u);
    EXPECT_EQ(Px(image, 49, 75), white);
    EXPECT_EQ(Px(image, 150, 124), white);

    view.SetPicture(nullptr);
    image = shown();
    for (int y = 0; y < 200; y += 7)
        for (int x = 0; x < 200; x += 7)
            ASSERT_EQ(Px(image, x, y), white);

    view.SetPicture(&metafile);
    EXPECT_TRUE(view.DrawnRect(view.size()).isEmpty());
    image = shown();
    for (const QPoint p : {QPoint(2, 2), QPoint(197, 2), QPoint(2, 197), QPoint(197, 197), QPoint(100, 2)})
        EXPECT_EQ(Px(image, p.x(), p.y()), grey) << p.x() << "," << p.y();
    for (const QPoint p : {QPoint(1, 1), QPoint(3, 3), QPoint(198, 198), QPoint(100, 100)})
        EXPECT_EQ(Px(image, p.x(), p.y()), white) << p.x() << "," << p.y();
}

} // namespace
