/*
 * Builds the print preview dialog: a strip of hand-placed buttons, a read-only page box and a zoom
 * list above a CKXGridPreview that fills the rest. The page buttons all go through ShowPage, which
 * keeps the index within the layout's pages, moves the preview and rewrites the page box. The zoom
 * list turns its index into a zoom through kZoomSteps. The dialog maximises on its first show, and
 * each resize puts the preview below the strip. The print button ends it with 1; reject ends it
 * with 2.
 */
#include "CKXGridPreviewDlg.h"

#include "CKXGridPreview.h"
#include "CPrintLayout.h"

#include <QComboBox>
#include <QIcon>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QShowEvent>

#include <algorithm>

// Index 3 is 100, which matches the constructor's SetZoom(1.0) and setCurrentIndex(3).
const int CKXGridPreviewDlg::kZoomSteps[7] = {25, 50, 75, 100, 125, 150, 200};

// Draws the same page on a 16-unit grid for 16 and 32 pixels, so each size is drawn at its own
// resolution; at 32 pixels u is 2.
QIcon KXPreviewIcon() {
    QIcon icon;
    for (const int side : {16, 32}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        const double u = side / 16.0;
        p.scale(u, u);
        // A sheet with a folded corner and lines of text.
        const QPolygonF sheet{{2.5, 0.5}, {10.5, 0.5}, {13.5, 3.5}, {13.5, 15.5}, {2.5, 15.5}};
        p.setRenderHint(QPainter::Antialiasing, side > 16);
        // The pen is set after p.scale, so dividing by u gives one device pixel at 16 and 1.5 at
        // 32. The .5 coordinates put one-pixel strokes on pixel centres.
        p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1.0 / u * (side > 16 ? 1.5 : 1)));
        p.setBrush(Qt::white);
        p.drawPolygon(sheet);
        p.drawPolyline(QPolygonF{{10.5, 0.5}, {10.5, 3.5}, {13.5, 3.5}});
        p.setPen(QPen(QColor(0x30, 0x60, 0xC0), 1.0 / u));
        // The last line stops at 8.5 instead of 11.5.
        for (double y : {6.0, 8.0, 10.0, 12.0})
            p.drawLine(QPointF(4.5, y), QPointF(y == 12.0 ? 8.5 : 11.5, y));
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

CKXGridPreviewDlg::CKXGridPreviewDlg(CPrintLayout& layout, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint)
    , layout_(layout) {
    setObjectName(QStringLiteral("CKXGridPreviewDlg"));
    setWindowTitle(QStringLiteral("打印预览"));
    setWindowIcon(KXPreviewIcon());
    setSizeGripEnabled(false);

    // Each button sits 2 pixels down and is kStripHeight - 4 = 22 high, inside the 26-pixel strip.
    // With autoDefault off, a focused button does not take Return from btnClose, the default.
    const auto button = [this](const char* text, int x, int width) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setGeometry(x, 2, width, kStripHeight - 4);
        b->setAutoDefault(false);
        return b;
    };
    btnPrint = button("打印", 4, 60);
    btnFirst = button("第一页", 72, 64);
    btnPrev = button("上一页", 138, 64);
    btnNext = button("下一页", 204, 64);
    btnLast = button("最末页", 270, 64);
    edtPage = new QLineEdit(this);
    edtPage->setObjectName(QStringLiteral("edtPage"));
    edtPage->setReadOnly(true);
    edtPage->setAlignment(Qt::AlignCenter);
    edtPage->setFocusPolicy(Qt::NoFocus);
    edtPage->setGeometry(340, 2, 80, kStripHeight - 4);
    cboxZoom = new QComboBox(this);
    cboxZoom->setObjectName(QStringLiteral("cboxZoom"));
    cboxZoom->setGeometry(426, 2, 76, kStripHeight - 4);
    for (int step : kZoomSteps)
        cboxZoom->addItem(QStringLiteral("%1%").arg(step));
    // This is set before the zoom handler is connected, so it does not call SetZoom a second time.
    cboxZoom->setCurrentIndex(3);
    btnClose = button("关闭", 510, 60);
    btnClose->setDefault(true);

    preview = new CKXGridPreview(this);
    preview->SetLayout(&layout_);
    preview->SetZoom(1.0);
    preview->SetPage(0);
    ShowPageNumber();
    resize(800, 600);

    // done(1) tells the caller to print.
    connect(btnPrint, &QPushButton::clicked, this, [this] { done(1); });
    connect(btnClose, &QPushButton::clicked, this, &CKXGridPreviewDlg::reject);
    connect(btnFirst, &QPushButton::clicked, this, [this] { ShowPage(0); });
    connect(btnPrev, &QPushButton::clicked, this, [this] {
        if (preview->Page() > 0)
            ShowPage(preview->Page() - 1);
    });
    connect(btnNext, &QPushButton::clicked, this, [this] {
        if (preview->Page() < layout_.GetPageCount() - 1)
            ShowPage(preview->Page() + 1);
    });
    // With no pages this asks for -1, and ShowPage returns before using it.
    connect(btnLast, &QPushButton::clicked, this, [this] { ShowPage(layout_.GetPageCount() - 1); });
    // The guard drops -1, which the combo box reports when it has no current item.
    connect(cboxZoom, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0 && index < int(std::size(kZoomSteps)))
            preview->SetZoom(kZoomSteps[index] / 100.0);
    });
}

// Esc and the close box both come here, so the dialog ends with 2 rather than QDialog's 0.
void CKXGridPreviewDlg::reject() {
    done(2);
}

void CKXGridPreviewDlg::ShowPage(std::int32_t index) {
    // Without pages there is nothing to go to.
    const std::int32_t count = layout_.GetPageCount();
    if (count <= 0)
        return;
    // For example, 5 pages and index 7 show page 4; -3 shows page 0.
    preview->SetPage(std::clamp(index, 0, count - 1));
    ShowPageNumber();
}

void CKXGridPreviewDlg::ShowPageNumber() {
    const std::int32_t count = layout_.GetPageCount();
    // The index is zero-based, so the third of 5 pages reads "3/5"; with no pages the box reads
    // "0/0".
    edtPage->setText(QStringLiteral("%1/%2").arg(count > 0 ? preview->Page() + 1 : 0).arg(count));
}

void CKXGridPreviewDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only the first show maximises, so a later show keeps the window state the user left.
    if (!shown_) {
        shown_ = true;
        setWindowState(windowState() | Qt::WindowMaximized);
    }
}

void CKXGridPreviewDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // The max keeps the height from going negative when the dialog is shorter than the strip.
    preview->setGeometry(0, kStripHeight, width(), std::max(0, height() - kStripHeight));
}
