// The print preview: its layout arithmetic, the page on grey, the bars, dragging, the page
// buttons and the way on to printing.
#include "CKXGridPreview.h"
#include "CKXGridPreviewDlg.h"
#include "CPrintLayout.h"
#include "KXGridDialogs.h"
#include "PrintRig.h"
#include "Shots.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using gridtest::ChangePrt;

namespace {

// The client size most tests use. The layout cases show a 20-pixel grey border on each side, so a
// 794 by 1123 page at 100% needs 834 by 1163: it fits across but not down.
constexpr QSize kClient(1000, 700);

// A preview dialog over a sheet, shown, its preview window's client resized to `client`.
struct PreviewRig {
    // The sheet is paginated before the dialog is built from the layout, and the window must be
    // exposed before it is measured. The dialog is expected to open maximized, so Resize has to
    // leave that state before a new size can take effect.
    explicit PreviewRig(std::unique_ptr<CKXGridSheet> s, QSize client = kClient)
        : sheet(std::move(s)) {
        layout.Paginate(*sheet);
        dlg = std::make_unique<CKXGridPreviewDlg>(layout);
        dlg->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
        EXPECT_TRUE(dlg->windowState() & Qt::WindowMaximized);
        Resize(client);
    }
    // Changes the whole dialog by the difference between the wanted and the current viewport size,
    // so the frame, toolbar and bar sizes need not be known. Processing events lets the layout
    // settle before the viewport is checked.
    void Resize(QSize client) {
        dlg->setWindowState(Qt::WindowNoState);
        dlg->resize(dlg->size() + client - Viewport()->size());
        QApplication::processEvents();
        EXPECT_EQ(Viewport()->size(), client);
    }
    QWidget* Viewport() const { return dlg->preview->viewport(); }
    QScrollBar* HBar() const { return dlg->preview->horizontalScrollBar(); }
    QScrollBar* VBar() const { return dlg->preview->verticalScrollBar(); }
    // Converting to RGB32 gives each pixel an opaque 0xFFRRGGBB value, which Px then masks down to
    // the colour.
    QImage Picture() const { return Viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    // Members are destroyed in reverse order. The dialog goes first, then the layout and sheet it
    // was built from, and the print rig goes last.
    gridtest::PrintRig rig;
    std::unique_ptr<CKXGridSheet> sheet;
    CPrintLayout layout;
    std::unique_ptr<CKXGridPreviewDlg> dlg;
};

// Drops the alpha byte so that pixels compare against plain 0xRRGGBB values.
QRgb Px(const QImage& image, int x, int y) {
    return image.pixel(x, y) & 0xFFFFFF;
}

} // namespace

TEST(GridPreview, LayoutOfThePage) {
    struct Case {
        const char* what;
        std::int32_t w, h;
        double zoom;
        QSize client;
        KXPreviewAxis hbar, vbar;
    };
    // When the page plus 40 pixels of border is narrower than the client, the bar is off and its
    // maximum is 0. The first field is then the centring offset, truncated: (1000 - 834) / 2 = 83.
    const KXPreviewAxis off1000{83, false, 0, 1000, 0};
    // At 50% the page is 397 + 40 = 437 wide, and (1000 - 437) / 2 = 281.5 becomes 281; down,
    // 561.5 + 40 = 601.5 and (700 - 601.5) / 2 = 49.25 becomes 49. When the page does not fit, the
    // offset is 0, the bar is on and its maximum is the overhang: 1163 - 700 = 463 down at 100%,
    // 1163 - 1000 = 163 across for landscape. An extent exactly equal to the client (834) still
    // turns the bar on, with maximum 0.
    for (const Case& c : std::vector<Case>{
             {"100 %", 794, 1123, 1, kClient, off1000, {0, true, 463, 700, 0}},
             {"50 %", 794, 1123, 0.5, kClient, {281, false, 0, 1000, 0}, {49, false, 0, 700, 0}},
             {"25 %", 794, 1123, 0.25, kClient, {380, false, 0, 1000, 0}, {189, false, 0, 700, 0}},
             {"landscape", 1123, 794, 1, kClient, {0, true, 163, 1000, 0}, {0, true, 134, 700, 0}},
             {"a client exactly the page and border wide",
              794,
              1123,
              1,
              QSize(834, 700),
              {0, true, 0, 834, 0},
              {0, true, 463, 700, 0}},
         }) {
        // The last two arguments are the current bar positions, zero here, so every expected
        // position is 0.
        const KXPreviewLayout l = CKXGridPreview::RecalcLayout(c.w, c.h, c.zoom, c.client, 0, 0);
        EXPECT_EQ(l.h, c.hbar) << c.what;
        EXPECT_EQ(l.v, c.vbar) << c.what;
    }
    // A bar position beyond the range is brought back into it.
    EXPECT_EQ(CKXGridPreview::RecalcLayout(794, 1123, 1, kClient, 0, 900).v.value, 463);
}

TEST(GridPreview, PageOnGrey) {
    PreviewRig r(gridtest::WideLong());
    EXPECT_EQ(r.dlg->windowTitle(), QStringLiteral("打印预览"));
    EXPECT_EQ(r.dlg->edtPage->text(), "1/6");
    EXPECT_EQ(r.dlg->cboxZoom->currentText(), "100%");
    EXPECT_FALSE(r.HBar()->isEnabled());
    EXPECT_TRUE(r.VBar()->isEnabled());
    EXPECT_EQ(r.VBar()->maximum(), 463);
    // The page starts at x = 83 + 20 = 103 and y = 0 + 20 = 20, the centring offset plus the
    // border. The probes check both sides of that corner and of the right edge at 103 + 794.
    const QImage picture = r.Picture();
    EXPECT_EQ(Px(picture, 0, 0), 0x808080u);
    EXPECT_EQ(Px(picture, 102, 20), 0x808080u);
    EXPECT_EQ(Px(picture, 103, 19), 0x808080u);
    EXPECT_EQ(Px(picture, 103, 20), 0xFFFFFFu);
    EXPECT_EQ(Px(picture, 103 + 793, 20), 0xFFFFFFu);
    EXPECT_EQ(Px(picture, 103 + 794, 20), 0x808080u);
    kxtest::SaveShot(*r.dlg, "grid-preview-100");
    QLabel icon;
    icon.setPixmap(r.dlg->windowIcon().pixmap(32, 32));
    ASSERT_FALSE(r.dlg->windowIcon().isNull());
    kxtest::SaveShot(icon, "grid-preview-icon");

    // Setting the combo text alone lays the preview out again. At 200% the page is 1588 wide, so
    // with the border the horizontal bar has 1628 - 1000 of overhang.
    r.dlg->cboxZoom->setCurrentText("200%");
    EXPECT_TRUE(r.HBar()->isEnabled());
    EXPECT_EQ(r.HBar()->maximum(), 1588 + 40 - 1000);
    kxtest::SaveShot(*r.dlg, "grid-preview-200");
}

TEST(GridPreview, BarsAndDragging) {
    PreviewRig r(gridtest::WideLong());
    // A page step down lands at 20 here, and a single step back returns to 0. A further page step
    // back is clamped at 0.
    r.VBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(r.VBar()->value(), 20);
    r.VBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(r.VBar()->value(), 0);
    r.VBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(r.VBar()->value(), 0);

    const QPoint centre = r.Viewport()->rect().center();
    // Pressing the left button starts a drag and shows a closed hand; releasing the button brings
    // back the open hand.
    QTest::mousePress(r.Viewport(), Qt::LeftButton, {}, centre);
    EXPECT_TRUE(r.dlg->preview->Dragging());
    EXPECT_EQ(r.Viewport()->cursor().shape(), Qt::ClosedHandCursor);
    // Moving the mouse up by 20 scrolls down by 20, so the bar moves against the drag. The
    // horizontal bar stays at 0 because at 100% its maximum is 0.
    QTest::mouseMove(r.Viewport(), centre + QPoint(-50, -20));
    QTest::mouseRelease(r.Viewport(), Qt::LeftButton, {}, centre + QPoint(-50, -20));
    EXPECT_EQ(r.HBar()->value(), 0);
    EXPECT_EQ(r.VBar()->value(), 20);
    EXPECT_EQ(r.Viewport()->cursor().shape(), Qt::OpenHandCursor);
    // The page moved up with the mouse: its top edge is now above the client.
    EXPECT_EQ(Px(r.Picture(), 103, 0), 0xFFFFFFu);
}

TEST(GridPreview, PageButtons) {
    PreviewRig r(gridtest::WideLong());
    // Prev on the first page and Next on the last leave the page as it is; the field reads current
    // page over page count.
    r.dlg->btnPrev->click();
    EXPECT_EQ(r.dlg->edtPage->text(), "1/6");
    r.dlg->btnNext->click();
    EXPECT_EQ(r.dlg->edtPage->text(), "2/6");
    r.dlg->btnLast->click();
    EXPECT_EQ(r.dlg->edtPage->text(), "6/6");
    r.dlg->btnNext->click();
    EXPECT_EQ(r.dlg->edtPage->text(), "6/6");
    r.dlg->btnFirst->click();
    EXPECT_EQ(r.dlg->edtPage->text(), "1/6");

    // Without pages: blank paper, "0/0", and the buttons change nothing.
    auto empty = gridtest::WideLong();
    // 500 title rows leave the paginator with no page at all, as the "0/0" below shows.
    ChangePrt(*empty, [](PRTPARA& p) { p.TopTitleRowCount = 500; });
    PreviewRig none(std::move(empty));
    EXPECT_EQ(none.dlg->edtPage->text(), "0/0");
    for (QPushButton* b : {none.dlg->btnFirst, none.dlg->btnNext, none.dlg->btnLast, none.dlg->btnPrev})
        b->click();
    EXPECT_EQ(none.dlg->edtPage->text(), "0/0");
    const QImage picture = none.Picture();
    EXPECT_EQ(Px(picture, 0, 0), 0x808080u);
    // Samples every seventh pixel over the page's place, from its top at y = 20 down to the
    // client's bottom. A single non-white sample fails the check.
    bool onlyWhite = true;
    for (int y = 20; y < 700; y += 7)
        for (int x = 103; x < 103 + 794; x += 7)
            onlyWhite = onlyWhite && Px(picture, x, y) == 0xFFFFFFu;
    EXPECT_TRUE(onlyWhite);
    kxtest::SaveShot(*none.dlg, "grid-preview-no-pages");
}

TEST(GridPreview, PrintLeadsToTheOptions) {
    gridtest::PrintRig rig({gridtest::PrintRig::Pdf("pdf0", gridtest::GridPrintOutputDir() + "/unused.pdf")});
    auto sheet = gridtest::WideLong();
    // The first dialog run is the preview. Clicking its print button ends it, and its result
    // becomes the exec result, which leads PrtPreviewWin on to the options dialog.
    rig.dialogs.ExpectExec([](QDialog& dlg) {
        auto& preview = dynamic_cast<CKXGridPreviewDlg&>(dlg);
        preview.btnPrint->click();
        return preview.result();
    });
    rig.dialogs.ExpectExec(2); // the options dialog, cancelled
    // The rig records each dialog run by its object name, in order.
    PrtPreviewWin(*sheet, nullptr);
    ASSERT_EQ(rig.dialogs.Calls().size(), 2u);
    EXPECT_EQ(rig.dialogs.Calls()[0].objectName, "CKXGridPreviewDlg");
    EXPECT_EQ(rig.dialogs.Calls()[1].objectName, "CPrintOption");

    // Closed without printing: nothing follows; without pages, "打印" leads to the message.
    rig.dialogs.ExpectExec(2);
    // The preview returns 2 this time and no second dialog is expected, so closing without
    // printing ends the call.
    PrtPreviewWin(*sheet, nullptr);
    // Margins of 105 on both sides leave nothing to print, and the message checked below reports
    // exactly that.
    ChangePrt(*sheet, [](PRTPARA& p) { p.Left = p.Right = 105; });
    // The preview returns 1, as if print were chosen. With no pages the options dialog is skipped,
    // and a message box answered with Ok is shown instead.
    rig.dialogs.ExpectExec(1);
    rig.dialogs.ExpectMessage(QMessageBox::Ok);
    PrtPreviewWin(*sheet, nullptr);
    EXPECT_EQ(rig.Shown(), QStringList{QStringLiteral("页边距过大, 纸张上没有可打印的区域!")});
}
