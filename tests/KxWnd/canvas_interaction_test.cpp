// The design canvas under the mouse, the keys, the wheel and the scroll bars: what each press,
// move and release does, in which order the events fire, and the drag feedback on screen.
#include "canvas_rig.h"

#include <QScrollBar>
#include <QTimer>

using namespace canvastest;

namespace {

using CanvasInteraction = CanvasRig;
using Log = std::vector<std::string>;

// Blue marks the rubber shapes of a create or band drag and red the position marks, as the checks
// below use them.
const QColor kBlue(0, 0, 255);
const QColor kRed(255, 0, 0);

// Scans area inclusively, row by row, and returns at the first pixel equal to colour; an empty
// area gives false.
bool HasColour(const QImage& img, const QRect& area, const QColor& colour) {
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (img.pixelColor(x, y) == colour)
                return true;
    return false;
}

} // namespace

TEST_F(CanvasInteraction, DrawingCreatesTheArmedKind) {
    canvas.IsCreate = true;
    // With IsCreate set, the press fires selected and turns IsCreate off at once, so one arming
    // draws one item.
    Press(300, 200);
    EXPECT_EQ(Events(), Log{"selected"});
    EXPECT_FALSE(canvas.IsCreate);
    MoveTo(250, 150);
    Release(250, 150);
    EXPECT_EQ(Events(), (Log{"created", "selected", "modified"}));
    ASSERT_EQ(canvas.ItemCount(), 1);
    TKxItem& box = *canvas.Items(0);
    EXPECT_EQ(created, &box);
    EXPECT_EQ(box.Kind(), ikRect);
    // Dragging up-left from (300, 200) to (250, 150) gives a normalized rect at the release point,
    // 50 by 50.
    EXPECT_EQ(QRect(box.Left, box.Top, box.Width, box.Height), QRect(250, 150, 50, 50));
    EXPECT_EQ(canvas.Selection(), std::vector<TKxItem*>{&box});
    EXPECT_EQ(box.Owner, &canvas);
    EXPECT_EQ(canvas.MouseState(), 0);

    struct Case {
        std::uint8_t kind;
        QPoint from, to;
        QRect expect;
    };
    // A rectangle clicked without a move gets 5 by 5. A line keeps zero size, and dragged from
    // (100, 100) to (60, 130) keeps the signed extent -40 by 30. An edit drawn 2 high is raised to
    // 5.
    for (const Case& c :
         {Case{ikRect, {40, 40}, {40, 40}, {40, 40, 5, 5}}, Case{ikLine, {40, 40}, {40, 40}, {40, 40, 0, 0}},
          Case{ikLine, {100, 100}, {60, 130}, {100, 100, -40, 30}},
          Case{ikEdit, {10, 300}, {110, 302}, {10, 300, 100, 5}},
          Case{ikEdit, {10, 400}, {110, 430}, {10, 400, 100, 30}}}) {
        canvas.SetCreateKind(c.kind);
        canvas.IsCreate = true;
        Press(c.from.x(), c.from.y());
        MoveTo(c.to.x(), c.to.y());
        Release(c.to.x(), c.to.y());
        TKxItem& item = *canvas.Items(canvas.ItemCount() - 1);
        EXPECT_EQ(item.Kind(), c.kind);
        EXPECT_EQ(QRect(item.Left, item.Top, item.Width, item.Height), c.expect) << int(c.kind);
    }
    // The two edits are items 4 and 5, named in creation order.
    EXPECT_EQ(static_cast<TKxEdit&>(*canvas.Items(4)).Name, "Edit1");
    EXPECT_EQ(static_cast<TKxEdit&>(*canvas.Items(5)).Name, "Edit2");
}

TEST_F(CanvasInteraction, ResizeHandlesKeepSixUnits) {
    TKxItem& box = Add(100, 100, 50, 40);
    canvas.SelectOnly(&box);
    Events();
    // (97, 119) lies on the left-middle handle of the box spanning x 100 to 150; the press enters
    // state 4 with two marks.
    Press(97, 119); // handle 0
    EXPECT_EQ(canvas.MouseState(), 4);
    EXPECT_EQ(canvas.Drag().HitHandle, 0);
    EXPECT_EQ(canvas.Overlay().Marks.size(), 2u);
    // Pulling the left edge to x 300 stops at a 6-unit width against the fixed right edge 150, so
    // left is 144.
    MoveTo(300, 119);
    EXPECT_EQ(QRect(box.Left, box.Top, box.Width, box.Height), QRect(144, 100, 6, 40));
    Release(300, 119);
    EXPECT_EQ(Events(), Log{"modified"});

    // Bottom-right handle up and left past the top-left corner.
    Press(151, 141);
    EXPECT_EQ(canvas.Drag().HitHandle, 7);
    MoveTo(1, 1); // QTest takes (0, 0) for the widget's centre
    Release(1, 1);
    // Pulled past the top-left, the bottom-right handle keeps the top-left fixed and both sides at
    // the 6-unit minimum.
    EXPECT_EQ(QRect(box.Left, box.Top, box.Width, box.Height), QRect(144, 100, 6, 6));

    // A line's end point moves alone; the start point moves with the end kept.
    TKxLine& line = AddLine(200, 200, 50, 10);
    canvas.SelectOnly(&line);
    Press(250, 210);
    EXPECT_EQ(canvas.Drag().HitHandle, kLineEndHandle);
    MoveTo(260, 190);
    Release(260, 190);
    // The end moves from (250, 210) to (260, 190): width 60, height -10, start unchanged.
    EXPECT_EQ(QRect(line.Left, line.Top, line.Width, line.Height), QRect(200, 200, 60, -10));
    Press(200, 200);
    EXPECT_EQ(canvas.Drag().HitHandle, kLineStartHandle);
    MoveTo(280, 150);
    Release(280, 150);
    // The start goes to (280, 150) while the end stays at (260, 190), so the extent becomes -20 by
    // 40.
    EXPECT_EQ(QRect(line.Left, line.Top, line.Width, line.Height), QRect(280, 150, -20, 40));
}

TEST_F(CanvasInteraction, BandCatchesItemsByTheirCentre) {
    TKxItem& box = Add(100, 100, 50, 40);
    Press(1, 1);
    // A press on empty page starts a band, state 2.
    EXPECT_EQ(canvas.MouseState(), 2);
    MoveTo(125, 200);
    Release(125, 200);
    EXPECT_TRUE(canvas.Selection().empty()); // the centre x 125 lies on the band's right edge
    // The band fires selected even when it catches nothing.
    EXPECT_EQ(Events(), Log{"selected"});
    Press(1, 1);
    // A band to (126, 121) strictly contains the centre (125, 120) and catches the box.
    MoveTo(126, 121);
    Release(126, 121);
    EXPECT_EQ(canvas.Selection(), std::vector<TKxItem*>{&box});
    // Upwards and to the left works the same.
    canvas.ClearSelection();
    Press(200, 200);
    MoveTo(1, 1);
    Release(1, 1);
    EXPECT_EQ(canvas.Selection(), std::vector<TKxItem*>{&box});
}

TEST_F(CanvasInteraction, ClicksSelectAndMove) {
    TKxItem& a = Add(100, 100, 50, 40);
    TKxItem& b = Add(300, 100, 50, 40);
    Click(120, 120);
    // A plain click on an unselected item reports modified even without a move and leaves the item
    // where it was.
    EXPECT_EQ(Events(), (Log{"selected", "modified"}));
    EXPECT_EQ(QPoint(a.Left, a.Top), QPoint(100, 100));
    Press(320, 120);
    // Pressing another item fires selected twice before the release.
    EXPECT_EQ(Events(), (Log{"selected", "selected"}));
    Release(320, 120);
    EXPECT_EQ(canvas.Selection(), std::vector<TKxItem*>{&b});
    Events();

    // Shift toggles without a drag.
    Click(120, 120, Qt::ShiftModifier);
    EXPECT_EQ(Events(), Log{"selected"});
    // Shift adds in click order, so b stays first.
    EXPECT_EQ(canvas.Selection(), (std::vector<TKxItem*>{&b, &a}));
    EXPECT_EQ(canvas.MouseState(), 0);
    Click(320, 120, Qt::ShiftModifier);
    EXPECT_EQ(canvas.Selection(), std::vector<TKxItem*>{&a});
    // With b unselected, the point over b gives cursor 2, the same as empty page.
    EXPECT_EQ(canvas.CursorId(), 2);
    Click(320, 120, Qt::ShiftModifier);
    Events();

    // Two selected move together; one mark shows HotItem's corner.
    Press(330, 110);
    EXPECT_EQ(canvas.Drag().HotItem, &b);
    MoveTo(337, 107);
    EXPECT_EQ(QPoint(a.Left, a.Top), QPoint(107, 97));
    EXPECT_EQ(QPoint(b.Left, b.Top), QPoint(307, 97));
    ASSERT_EQ(canvas.Overlay().Marks.size(), 1u);
    EXPECT_EQ(canvas.Overlay().Marks[0], QPoint(307, 97));
    const QImage during = Grab();
    EXPECT_EQ(during.pixelColor(5, 97), kRed);
    EXPECT_EQ(during.pixelColor(307, 5), kRed);
    Release(337, 107);
    EXPECT_EQ(Events(), Log{"modified"});
    EXPECT_TRUE(canvas.Overlay().Empty());
    EXPECT_NE(Grab().pixelColor(5, 97), kRed);

    // Another button during a drag changes nothing.
    Press(330, 110);
    QTest::mousePress(canvas.viewport(), Qt::RightButton, {}, QPoint(10, 10));
    // The right button neither ends nor restarts the move drag in state 3.
    EXPECT_EQ(canvas.MouseState(), 3);
    QTest::mouseRelease(canvas.viewport(), Qt::RightButton, {}, QPoint(10, 10));
    EXPECT_EQ(canvas.MouseState(), 3);
    Release(330, 110);
    EXPECT_EQ(canvas.MouseState(), 0);
}

TEST_F(CanvasInteraction, KeysNudgeAndResize) {
    TKxItem& box = Add(100, 100, 50, 5);
    TKxLine& line = AddLine(10, 10, 20, 0);
    canvas.SelectItems({&box, &line});
    Events();
    Key(Qt::Key_Up, Qt::ShiftModifier);
    // Shift+Up shrinks height by one. The box stays at its minimum of 5 while the line goes to -1.
    EXPECT_EQ(box.Height, 5);
    EXPECT_EQ(line.Height, -1);
    Key(Qt::Key_Right, Qt::ControlModifier);
    // Ctrl moves by 8 units, from 100 to 108; Shift+Ctrl then widens by one with left fixed.
    EXPECT_EQ(box.Left, 108);
    Key(Qt::Key_Right, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(box.Left, 108);
    EXPECT_EQ(box.Width, 51);
    Key(Qt::Key_Down);
    EXPECT_EQ(box.Top, 101);
    EXPECT_EQ(line.Top, 11);
    // Each of the four keys reports modified, even Shift+Up, where only the line changed.
    EXPECT_EQ(Events(), (Log{"modified", "modified", "modified", "modified"}));
    Key(Qt::Key_A);
    Key(Qt::Key_Tab);
    EXPECT_TRUE(Events().empty());
    // The canvas keeps Tab, so focus does not move.
    EXPECT_EQ(QApplication::focusWidget(), &canvas);

    // Keys act only in state 0 and with editing on.
    Press(120, 102);
    EXPECT_EQ(canvas.MouseState(), 3);
    // Delete during a move drag (state 3) is ignored.
    Key(Qt::Key_Delete);
    EXPECT_EQ(canvas.ItemCount(), 2);
    Release(120, 102);
    canvas.CanEdit = false;
    Key(Qt::Key_Delete);
    Key(Qt::Key_Left);
    EXPECT_EQ(canvas.ItemCount(), 2);
    canvas.CanEdit = true;
    Events();
    Key(Qt::Key_Delete);
    EXPECT_EQ(canvas.ItemCount(), 0);
    EXPECT_EQ(Events(), (Log{"selected", "modified"}));
    // Arrows do not scroll the page.
    EXPECT_EQ(canvas.ScrollY(), 0);
}

// A host's Delete shortcut may run in the middle of a move: the move ends first.
TEST_F(CanvasInteraction, DeleteDuringAMoveEndsTheMoveFirst) {
    Add(100, 100, 50, 40);
    Press(120, 120);
    MoveTo(130, 125);
    Events();
    QTimer::singleShot(0, &canvas, [&] { canvas.DeleteSelection(); });
    QTest::qWait(20);
    // The move is finished first (modified), then the deletion (selected, modified). HotItem is
    // null afterwards, so later moves and the release fire nothing.
    EXPECT_EQ(Events(), (Log{"modified", "selected", "modified"}));
    EXPECT_EQ(canvas.ItemCount(), 0);
    EXPECT_EQ(canvas.Drag().HotItem, nullptr);
    MoveTo(200, 200);
    Release(200, 200);
    EXPECT_TRUE(Events().empty());
}

TEST_F(CanvasInteraction, WheelAndScrollBarsStepTenUnits) {
    ASSERT_TRUE(canvas.verticalScrollBar()->isEnabled());
    Events();
    Wheel(-240);
    // Each wheel event steps ten units whatever its size: -240 moves 10, not 20; 0 does nothing;
    // +30 steps back 10.
    EXPECT_EQ(canvas.ScrollY(), 10);
    Wheel(-120);
    EXPECT_EQ(canvas.ScrollY(), 20);
    // Each scroll reports the new left-top and which bar moved.
    EXPECT_EQ(Events(), (Log{"lefttop 0,10 v", "lefttop 0,20 v"}));
    Wheel(0);
    EXPECT_TRUE(Events().empty());
    Wheel(30);
    EXPECT_EQ(canvas.ScrollY(), 10);
    EXPECT_EQ(canvas.verticalScrollBar()->value(), 10);
    // Over a bar the wheel acts as over the page.
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // A wheel event sent to the horizontal bar still scrolls vertically.
    QApplication::sendEvent(canvas.horizontalScrollBar(), &wheel);
    EXPECT_EQ(canvas.ScrollY(), 20);
    EXPECT_EQ(canvas.ScrollX(), 0);
    Events();

    QScrollBar* h = canvas.horizontalScrollBar();
    h->setSliderDown(true);
    h->setSliderPosition(57);
    h->setSliderDown(false);
    // The dragged slider position 57 is rounded down to the ten-unit grid, giving 50.
    EXPECT_EQ(canvas.ScrollX(), 50);
    EXPECT_EQ(h->value(), 50);
    EXPECT_EQ(Events(), Log{"lefttop 50,20 h"});
    h->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(canvas.ScrollX(), 60);
    h->triggerAction(QAbstractSlider::SliderToMaximum);
    // 60 is the horizontal maximum here, yet the request is reported again with the position
    // unchanged.
    EXPECT_EQ(canvas.ScrollX(), 60);
    EXPECT_EQ(Events(), (Log{"lefttop 60,20 h", "lefttop 60,20 h"}));

    // The page moves under the mouse: logical = viewport + scroll.
    TKxItem& box = Add(100, 100, 50, 40);
    // Viewport (45, 85) plus scroll (60, 20) is page (105, 105), inside the box.
    Click(100 - 60 + 5, 100 - 20 + 5);
    EXPECT_EQ(canvas.Selection(), std::vector<TKxItem*>{&box});
}

TEST_F(CanvasInteraction, FocusLossEndsADateBoundaryDrag) {
    auto& date = Add<TKxDate>(100, 100, 200, 30);
    date.PartWidth1 = 60;
    date.PartWidth2 = 40;
    date.PartWidth3 = 50;
    canvas.SelectOnly(&date);
    Grab(); // the paint measures the unit character
    const int u = date.UnitWidth;
    ASSERT_GT(u, 0);
    ASSERT_LT(u, 40);
    Events();
    // Part 1 ends at 100 + 60 = 160. Its boundary mark is u to the left of that, and a press two
    // units right of the mark catches it (state 5).
    Press(160 - u + 2, 110);
    EXPECT_EQ(canvas.MouseState(), 5);
    EXPECT_EQ(canvas.Drag().DatePart, 1);
    EXPECT_EQ(canvas.Overlay().TopMark, 160 - u);
    MoveTo(180 - u + 2, 110);
    // A 20-unit move widens part 1 from 60 to 80 and moves the mark with it.
    EXPECT_EQ(date.PartWidth1, 80);
    EXPECT_EQ(canvas.Overlay().TopMark, 180 - u);
    EXPECT_EQ(Grab().pixelColor(180 - u, 5), kRed);
    // A sub-field never gets narrower than its unit character.
    MoveTo(90, 110);
    // At x 90 the part would be narrower than u. The move is refused, and the width stays 80
    // rather than being set to u.
    EXPECT_EQ(date.PartWidth1, 80);
    other.setFocus(Qt::OtherFocusReason);
    // Losing focus ends the drag without an event, clears the overlay and keeps the width reached.
    EXPECT_EQ(canvas.MouseState(), 0);
    EXPECT_TRUE(canvas.Overlay().Empty());
    EXPECT_NE(Grab().pixelColor(180 - u, 5), kRed);
    EXPECT_TRUE(Events().empty());
    Release(90, 110);
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(date.Left, 100);
}

TEST_F(CanvasInteraction, PreviewsSelectWithoutEvents) {
    TKxItem& low = Add(100, 100, 50, 40);
    TKxItem& top = Add(120, 110, 50, 40);
    canvas.CanEdit = false;
    Click(130, 120);
    // With editing off, a click selects nothing.
    EXPECT_TRUE(canvas.Selection().empty());
    canvas.OnlySelect = true;
    Click(130, 120);
    // In select-only mode the topmost item wins: (130, 120) lies in both boxes, and top was added
    // last.
    EXPECT_EQ(canvas.Selection(), std::vector<TKxItem*>{&top});
    Click(105, 105);
    EXPECT_EQ(canvas.Selection(), std::vector<TKxItem*>{&low});
    EXPECT_FALSE(top.Selected);
    EXPECT_TRUE(Events().empty());
    // Selecting here fires no events and never moves an item.
    EXPECT_EQ(QPoint(low.Left, low.Top), QPoint(100, 100));
}

TEST_F(CanvasInteraction, DoubleClickOnTheSelectedItem) {
    TKxItem& box = Add(100, 100, 50, 40);
    canvas.SelectOnly(&box);
    Events();
    // A real double-click: press, release, double-click, release.
    Press(120, 120);
    Release(120, 120);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(120, 120),
                    canvas.viewport()->mapToGlobal(QPointF(120, 120)), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(canvas.viewport(), &dbl);
    Release(120, 120);
    EXPECT_EQ(QPoint(box.Left, box.Top), QPoint(100, 100));
    // The press and release fire modified as any click does. The double-click on the selected item
    // fires dblclick and moves nothing.
    EXPECT_EQ(Events(), (Log{"modified", "dblclick"}));
    canvas.CanEdit = false;
    QApplication::sendEvent(canvas.viewport(), &dbl);
    // With editing off, the double-click is ignored.
    EXPECT_TRUE(Events().empty());
}

TEST_F(CanvasInteraction, CursorsFollowTheHandles) {
    TKxItem& box = Add(100, 100, 50, 40);
    TKxLine& line = AddLine(300, 300, 60, 0);
    canvas.SelectOnly(&box);
    // Ids by point: 4 for the left and right middles, 3 for the top and bottom middles, 5 for
    // top-left and bottom-right, 6 for the other corners, 1 inside, 2 off the item.
    const std::vector<std::pair<QPoint, int>> points = {
        {{97, 119}, 4}, {{124, 97}, 3}, {{151, 119}, 4}, {{124, 141}, 3}, {{97, 97}, 5},
        {{97, 141}, 6}, {{151, 97}, 6}, {{151, 141}, 5}, {{120, 120}, 1}, {{400, 400}, 2},
    };
    for (const auto& [at, id] : points) {
        MoveTo(at.x(), at.y());
        EXPECT_EQ(canvas.CursorId(), id) << at.x() << "," << at.y();
    }
    MoveTo(97, 119);
    EXPECT_EQ(canvas.viewport()->cursor().shape(), Qt::SizeHorCursor);
    MoveTo(97, 97);
    EXPECT_EQ(canvas.viewport()->cursor().shape(), Qt::SizeFDiagCursor);
    canvas.SelectOnly(&line);
    MoveTo(360, 300);
    // A line's end handle gives id 7 with a cross cursor; a point on its body gives 1.
    EXPECT_EQ(canvas.CursorId(), 7);
    EXPECT_EQ(canvas.viewport()->cursor().shape(), Qt::CrossCursor);
    MoveTo(330, 301);
    EXPECT_EQ(canvas.CursorId(), 1);
    canvas.SelectItems({&box, &line});
    MoveTo(120, 120);
    EXPECT_EQ(canvas.CursorId(), 1);
    EXPECT_EQ(canvas.viewport()->cursor().shape(), Qt::SizeAllCursor);
    MoveTo(97, 119);
    // With two items selected no handle is hit, so the former left-handle point gives 2.
    EXPECT_EQ(canvas.CursorId(), 2);
}

// Drag feedback is painted over the page while the drag runs, and nowhere afterwards.
TEST_F(CanvasInteraction, RubberShapesArePaintedOnlyDuringTheDrag) {
    canvas.IsCreate = true;
    Press(50, 50);
    MoveTo(150, 120);
    const QImage during = Grab();
    // For a create from (50, 50) to (150, 120), the top and right edges are blue and the inside is
    // not.
    EXPECT_TRUE(HasColour(during, QRect(50, 50, 101, 1), kBlue));
    EXPECT_TRUE(HasColour(during, QRect(150, 50, 1, 71), kBlue));
    EXPECT_FALSE(HasColour(during, QRect(60, 60, 80, 50), kBlue));
    Release(150, 120);
    EXPECT_FALSE(HasColour(Grab(), QRect(0, 0, 300, 300), kBlue));

    // A band ended by the focus loss leaves the page as it was.
    canvas.ClearSelection();
    const QImage before = Grab();
    Press(200, 200);
    MoveTo(260, 240);
    EXPECT_TRUE(HasColour(Grab(), QRect(200, 200, 61, 1), kBlue));
    other.setFocus(Qt::OtherFocusReason);
    // The image after the focus loss equals the one taken before the band.
    EXPECT_EQ(Grab(), before);
    Release(260, 240);
}
