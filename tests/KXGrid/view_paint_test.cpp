// The grid view: what it paints and how it scrolls.
#include "GridScenes.h"
#include "ViewRig.h"

#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

using gridtest::Px;
using gridtest::ViewRig;

constexpr QRgb kFace = 0xEFEFEF; // the offscreen palette's Button
constexpr QRgb kWhite = 0xFFFFFF, kBlack = 0x000000, kRed = 0xFF0000, kBlue = 0x0000FF;

TEST(GridViewPaint, Showcase) {
    ViewRig rig(gridtest::MakeShowcase(), gridtest::kShowcaseClient);
    ASSERT_EQ(rig.view.FaceColor().rgb() & 0xFFFFFF, kFace);
    const QImage image = rig.Fresh();
    const struct {
        int x, y;
        QRgb rgb;
    } probes[] = {
        {20, 9, kFace},     {20, 0, kWhite},     {39, 9, kBlack},    // corner box
        {10, 119, kRed},    {10, 120, kWhite},   {290, 9, kRed},     // hidden row 5, column 3
        {89, 300, kBlue},   {400, 42, kBlue},                        // fixed separators
        {630, 100, kFace},  {300, 345, kFace},                       // beyond the sheet
        {45, 25, 0xE0E0E0}, {100, 70, 0xFFFFCC},                     // backgrounds
        {289, 90, kBlack},  {150, 118, kBlack},                      // the merge's borders
        {394, 90, kBlue},   {370, 90, kWhite},   {394, 70, kWhite},  // centred picture
        {394, 150, kBlue},  {330, 150, kWhite},  {460, 150, kWhite}, // stretched picture
        {150, 205, kWhite}, {150, 214, kBlack},                      // focus mark inside
        {250, 195, kBlack}, {250, 198, kWhite},                      // selection frame
        {88, 240, kBlack},  {89, 240, 0xFFFF00}, {90, 240, kBlack},  // scan line y 240
        {91, 240, kWhite},  {92, 240, kBlack},   {200, 240, kBlack}, //
        {287, 240, kWhite}, {288, 240, kBlack},  {290, 240, kBlack}, //
        {291, 240, kWhite},                                          //
    };
    for (const auto& p : probes)
        EXPECT_EQ(Px(image, p.x, p.y), p.rgb) << p.x << "," << p.y;
    EXPECT_TRUE(gridtest::SamePicture(rig.Shown(), image));
    rig.Shot("grid-showcase.png");
}

TEST(GridViewPaint, WithoutASheetAllWhite) {
    CKXGridEditor view;
    view.resize(300, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const QImage image = view.viewport()->grab().toImage();
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7)
            ASSERT_EQ(Px(image, x, y), kWhite) << x << "," << y;
    EXPECT_FALSE(view.horizontalScrollBar()->isEnabled());
    EXPECT_FALSE(view.verticalScrollBar()->isEnabled());
}

// A hidden line marks the header after it red, in the fixed band too; headers show labels.
TEST(GridViewPaint, HeadersAndHiddenLines) {
    ViewRig rig(10, 10, QSize(600, 300));
    rig.sheet->SetFixedColRow(2, 0);
    rig.sheet->SetColWidth(1, 0);
    rig.sheet->SetSelection(5, 5, 5, 5, 5, 5); // its frame reaches into the headers
    ViewRig::Settle();
    QImage image = rig.Fresh();
    EXPECT_EQ(Px(image, 120, 9), kRed);    // column 2's left edge: 40 + 80
    EXPECT_EQ(Px(image, 121, 9), kWhite);  // the white edge one pixel in
    EXPECT_EQ(Px(image, 119, 100), kBlue); // the fixed band ends at 120
    EXPECT_EQ(Px(image, 40, 9), kWhite);   // column 0 follows nothing hidden

    // Row header texts are 1-based and centred: "1" is one digit wide, "10" two.
    const auto inkWidth = [&](int top) {
        QRect box;
        for (int y = top + 1; y < top + 18; ++y)
            for (int x = 1; x < 39; ++x)
                if (qGray(image.pixel(x, y)) < 128)
                    box |= QRect(x, y, 1, 1);
        return box;
    };
    const QRect one = inkWidth(19), ten = inkWidth(19 + 9 * 19);
    EXPECT_LE(one.width(), 6);
    EXPECT_GT(ten.width(), 6);
    EXPECT_NEAR(one.center().x(), 20, 2);
    EXPECT_NEAR(ten.center().x(), 20, 2);
}

TEST(GridViewPaint, ColumnLabels) {
    const struct {
        std::int32_t col;
        const char* label;
    } cases[] = {{0, "A"},    {25, "Z"},    {26, "AA"},   {51, "AZ"},     {52, "BA"},
                 {701, "ZZ"}, {702, "AAA"}, {703, "AAB"}, {18277, "ZZZ"}, {18278, "AAAA"}};
    for (const auto& c : cases)
        EXPECT_EQ(CKXGridEditor::GetColLabel(c.col), QString(c.label)) << c.col;
}

TEST(GridViewScroll, BarsFollowTheSheetAndTheClient) {
    ViewRig rig(10, 10, QSize(400, 300));
    QScrollBar* bar = rig.view.horizontalScrollBar();
    EXPECT_EQ(rig.view.MaxColOrigin(), 6);
    EXPECT_TRUE(bar->isEnabled());
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 6);
    EXPECT_EQ(bar->pageStep(), 5);
    rig.sheet->ScrollCol = 6;
    rig.sheet->SetFixedColRow(2, 0);
    EXPECT_EQ(rig.view.MaxColOrigin(), 6);
    EXPECT_EQ(bar->pageStep(), 3);
    EXPECT_EQ(bar->value(), 6);
    // Rows: 10 x 19 fit into 300 - 19.
    EXPECT_FALSE(rig.view.verticalScrollBar()->isEnabled());
    EXPECT_EQ(rig.view.MaxRowOrigin(), 0);

    // Wider: two columns less to scroll, the origin comes down with the maximum.
    rig.Resize(QSize(520, 300));
    ViewRig::Settle();
    EXPECT_EQ(rig.view.MaxColOrigin(), 4);
    EXPECT_EQ(rig.sheet->ScrollCol, 4);
    // Everything fits (40 + 10 x 80): origin 0, bar disabled with an empty range.
    rig.Resize(QSize(840, 300));
    ViewRig::Settle();
    EXPECT_EQ(rig.view.viewport()->width(), 840);
    EXPECT_EQ(rig.sheet->ScrollCol, 0);
    EXPECT_FALSE(bar->isEnabled());
    EXPECT_EQ(bar->maximum(), 0);
}

TEST(GridViewScroll, StepsRepaintWhatTheyUncover) {
    ViewRig rig(12, 40, QSize(500, 250));
    CKXGridSheet& s = *rig.sheet;
    s.SetFixedColRow(1, 2);
    s.SetColWidth(3, 0);
    s.SetColWidth(4, 130);
    s.SetRowHeight(5, 40);
    // A merge cut by the right edge and one across the fixed band's seam, with text and borders.
    s.MergeCells(4, 3, 6, 5);
    s.SetCellText(4, 3, gridtest::Cp936("合并单元格"));
    s.SetHorzAlign(4, 3, 4, 3, 1);
    s.SetBorderAll(4, 3, 6, 5, 1);
    s.MergeCells(1, 6, 2, 8);
    s.SetCellText(1, 6, "seam");
    s.SetBgColor(1, 6, 2, 8, 0x00CCFFFF);
    s.SetSelection(1, 3, 2, 9, 1, 3);
    ViewRig::Settle();
    ASSERT_TRUE(gridtest::SamePicture(rig.Shown(), rig.Fresh()));
    const auto step = [&](int dc, int dr, std::int32_t col, std::int32_t row) {
        rig.view.ScrollOneStep(dc, dr);
        ViewRig::Settle();
        EXPECT_EQ(s.ScrollCol, col);
        EXPECT_EQ(s.ScrollRow, row);
        EXPECT_EQ(rig.view.horizontalScrollBar()->value(), col);
        EXPECT_EQ(rig.view.verticalScrollBar()->value(), row);
        EXPECT_TRUE(gridtest::SamePicture(rig.Shown(), rig.Fresh()))
            << "after " << dc << "," << dr << " at " << col << "," << row;
    };
    for (std::int32_t c = 1; c <= 5; ++c)
        step(1, 0, c, 0);
    for (std::int32_t r = 1; r <= 6; ++r)
        step(0, 1, 5, r);
    for (std::int32_t c = 4; c >= 0; --c)
        step(-1, 0, c, 6);
    for (std::int32_t r = 5; r >= 0; --r)
        step(0, -1, 0, r);
    // Nothing before the first line; both or neither direction is no step.
    rig.view.ScrollOneStep(-1, 0);
    rig.view.ScrollOneStep(1, 1);
    rig.view.ScrollOneStep(0, 0);
    EXPECT_EQ(s.ScrollCol, 0);
    EXPECT_EQ(s.ScrollRow, 0);
}

TEST(GridViewScroll, BarActionsWheelAndThumb) {
    ViewRig rig(10, 40, QSize(400, 200));
    QScrollBar* h = rig.view.horizontalScrollBar();
    QScrollBar* v = rig.view.verticalScrollBar();
    CKXGridSheet& s = *rig.sheet;
    h->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(s.ScrollCol, 1);
    h->triggerAction(QAbstractSlider::SliderPageStepAdd); // a page is one column
    EXPECT_EQ(s.ScrollCol, 2);
    EXPECT_EQ(h->value(), 2);
    h->triggerAction(QAbstractSlider::SliderPageStepSub);
    h->triggerAction(QAbstractSlider::SliderSingleStepSub);
    h->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(s.ScrollCol, 0);
    EXPECT_EQ(h->value(), 0);
    h->triggerAction(QAbstractSlider::SliderToMaximum); // not a step: nothing
    EXPECT_EQ(s.ScrollCol, 0);
    EXPECT_EQ(h->value(), 0);
    v->setSliderPosition(17); // the thumb
    EXPECT_EQ(s.ScrollRow, 17);
    EXPECT_EQ(v->value(), 17);
    ViewRig::Settle();
    EXPECT_TRUE(gridtest::SamePicture(rig.Shown(), rig.Fresh()));
    for (int i = 0; i < 40; ++i)
        v->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(s.ScrollRow, rig.view.MaxRowOrigin());
    EXPECT_EQ(v->value(), rig.view.MaxRowOrigin());

    // One row per 120 of accumulated turn; towards the user is forward.
    v->setSliderPosition(5);
    const auto wheel = [&](int delta) {
        QWheelEvent e(QPointF(100, 100), rig.view.mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(rig.view.viewport(), &e);
        EXPECT_TRUE(e.isAccepted());
    };
    for (int i = 0; i < 3; ++i)
        wheel(-40);
    EXPECT_EQ(s.ScrollRow, 6);
    wheel(-240);
    EXPECT_EQ(s.ScrollRow, 8);
    EXPECT_EQ(v->value(), 8);
    wheel(60);
    wheel(60);
    EXPECT_EQ(s.ScrollRow, 7);
    v->setSliderPosition(0);
    wheel(120);
    EXPECT_EQ(s.ScrollRow, 0);
    wheel(-120000);
    EXPECT_EQ(s.ScrollRow, rig.view.MaxRowOrigin());
    // Sideways turns do not scroll.
    QWheelEvent side(QPointF(100, 100), rig.view.mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(-240, 0),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(rig.view.viewport(), &side);
    EXPECT_EQ(s.ScrollCol, 0);
}

TEST(GridViewScroll, EnsureVisibleBringsLinesIn) {
    ViewRig rig(20, 40, QSize(400, 200));
    CKXGridSheet& s = *rig.sheet;
    rig.view.EnsureColVisible(4); // 40 + 5 x 80 > 400: column 1 becomes the first shown
    EXPECT_EQ(s.ScrollCol, 1);
    rig.view.EnsureColVisible(3); // shown whole: nothing
    EXPECT_EQ(s.ScrollCol, 1);
    rig.view.EnsureColVisible(0); // left of the first shown
    EXPECT_EQ(s.ScrollCol, 0);
    rig.view.EnsureColVisible(19);
    EXPECT_EQ(s.ScrollCol, 16);
    EXPECT_EQ(rig.view.horizontalScrollBar()->value(), 16);
    rig.view.EnsureRowVisible(30);
    EXPECT_EQ(s.ScrollRow, 22); // 200 - 19 holds 9 rows: 22..30
    s.SetFixedColRow(2, 0);
    rig.view.EnsureColVisible(1); // fixed: always shown
    EXPECT_EQ(s.ScrollCol, 16);
}

} // namespace
