/*
 * Lets a cell take one of the sheet's pictures, with a live preview and either stretching or a 3 x
 * 3 alignment. The constructor builds the widgets and fills the lists with signals blocked. It
 * then applies the preset by calling PictureChosen and StretchToggled itself, and only connects
 * the signals after that. The chosen picture's stored bytes live in name_, which PictureChosen
 * updates. OkClick checks the choices before closing with 1; reject closes with 2.
 */
#include "CSetPicForCell.h"

#include "CKXGridSheet.h"
#include "CKXPicView.h"
#include "KXGRIDCELL.h"
#include "KXGridDialogUtil.h"

#include "kx/QtBytes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CSetPicForCell::CSetPicForCell(const CKXGridSheet& sheet, const QByteArray& name, std::int32_t placement,
                               QWidget* parent)
    : QDialog(parent)
    , sheet_(sheet) {
    setObjectName(QStringLiteral("CSetPicForCell"));
    setWindowTitle(QStringLiteral("设置单元格图片"));

    cboxPicture = new QComboBox(this);
    cboxPicture->setMinimumWidth(200);
    auto* pictureRow = new QHBoxLayout;
    pictureRow->addWidget(new QLabel(QStringLiteral("可供选择图片:"), this));
    pictureRow->addWidget(cboxPicture, 1);

    auto* previewBox = new QGroupBox(QStringLiteral("所选图片预览"), this);
    picView = new CKXPicView(previewBox);
    picView->setFixedSize(300, 180);
    auto* previewLayout = new QVBoxLayout(previewBox);
    previewLayout->addWidget(picView, 0, Qt::AlignCenter);

    auto* placeBox = new QGroupBox(QStringLiteral("所选图片在单元格中的显示方式"), this);
    chkStretch = new QCheckBox(QStringLiteral("拉伸"), placeBox);
    cboxHorz = new QComboBox(placeBox);
    cboxVert = new QComboBox(placeBox);
    auto* placeLayout = new QGridLayout(placeBox);
    placeLayout->addWidget(chkStretch, 0, 0, 1, 4);
    placeLayout->addWidget(new QLabel(QStringLiteral("水平对齐:"), placeBox), 1, 0);
    placeLayout->addWidget(cboxHorz, 1, 1);
    placeLayout->addWidget(new QLabel(QStringLiteral("垂直对齐:"), placeBox), 1, 2);
    placeLayout->addWidget(cboxVert, 1, 3);
    placeLayout->setColumnStretch(4, 1);

    const KXOkCancel buttons = KXNewOkCancel(this);
    btnOk = buttons.ok;
    btnCancel = buttons.cancel;
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(pictureRow);
    layout->addWidget(previewBox);
    layout->addWidget(placeBox);
    layout->addLayout(buttons.row);
    // The size is frozen here, before any list is filled, so long picture names cannot grow the
    // dialog.
    setFixedSize(sizeHint());

    QStringList names;
    int chosen = -1;
    for (std::int32_t i = 0; i < sheet_.PictureCount(); ++i) {
        // Names are compared as raw bytes. When several match, the last one wins; an empty preset
        // matches none.
        const QByteArray& n = sheet_.GetPicture(i)->name;
        if (!name.isEmpty() && n == name)
            chosen = i;
        names << kx::FromCp936(n);
    }
    // The items show names decoded from code page 936, while each item's data keeps the raw bytes,
    // so Name() gives back exactly what the sheet stores.
    KXFillCombo(cboxPicture, names, -1);
    for (std::int32_t i = 0; i < sheet_.PictureCount(); ++i)
        cboxPicture->setItemData(i, sheet_.GetPicture(i)->name);
    KXFillCombo(cboxHorz, {QStringLiteral("居左"), QStringLiteral("居中"), QStringLiteral("居右")}, -1);
    KXFillCombo(cboxVert, {QStringLiteral("居上"), QStringLiteral("居中"), QStringLiteral("居下")}, -1);
    // If the preset name is not among the pictures, chosen stays -1. The list then shows nothing
    // and the preview is cleared, but name_ still holds the preset, and OK is refused until a
    // picture is picked.
    if (!name.isEmpty()) {
        cboxPicture->setCurrentIndex(chosen);
        PictureChosen(chosen);
        name_ = name;
        // Example: placement 7 selects horizontal 7 % 3 = 1 (居中) and vertical 7 / 3 = 2 (居下). A
        // code of kPicAlignStretch or more ticks 拉伸 and leaves both alignment lists unselected.
        const bool stretch = placement >= KXGRIDCELL::kPicAlignStretch;
        chkStretch->setChecked(stretch);
        StretchToggled(stretch);
        if (!stretch) {
            cboxHorz->setCurrentIndex(placement % 3);
            cboxVert->setCurrentIndex(placement / 3);
        }
    }

    // Connected last, so the preset applied above triggers no handler.
    connect(cboxPicture, &QComboBox::currentIndexChanged, this, &CSetPicForCell::PictureChosen);
    connect(chkStretch, &QCheckBox::toggled, this, &CSetPicForCell::StretchToggled);
    connect(btnOk, &QPushButton::clicked, this, &CSetPicForCell::OkClick);
    connect(btnCancel, &QPushButton::clicked, this, &CSetPicForCell::reject);
}

void CSetPicForCell::reject() {
    // Cancel, Esc and the close box all arrive here and give 2 rather than QDialog::Rejected (0).
    done(2);
}

std::int32_t CSetPicForCell::Placement() const {
    if (chkStretch->isChecked())
        return KXGRIDCELL::kPicAlignStretch;
    // Example: 居右 (2) with 居中 (1) gives 2 + 1 * 3 = 5. OkClick has made sure both lists have a
    // selection unless stretched.
    return cboxHorz->currentIndex() + cboxVert->currentIndex() * 3;
}

void CSetPicForCell::PictureChosen(int index) {
    // A cleared list (-1) keeps the previous name_.
    if (index >= 0)
        name_ = cboxPicture->itemData(index).toByteArray();
    // Combo positions equal the sheet's picture indices because the list is filled in that order;
    // -1 clears the preview through a null picture.
    picView->SetPicture(index >= 0 ? sheet_.GetPicture(index) : nullptr);
    picView->update();
}

void CSetPicForCell::StretchToggled(bool on) {
    // Disabled lists keep their selection, so turning stretch off again restores the earlier
    // alignment.
    cboxHorz->setEnabled(!on);
    cboxVert->setEnabled(!on);
}

void CSetPicForCell::OkClick() {
    // The checks run in order (picture, then horizontal, then vertical), and each warns about the
    // first missing choice and keeps the dialog open.
    if (cboxPicture->currentIndex() < 0) {
        KXGridWarn(this, QStringLiteral("请选择一幅图片!"));
        return;
    }
    if (!chkStretch->isChecked()) {
        if (cboxHorz->currentIndex() < 0) {
            KXGridWarn(this, QStringLiteral("请选择水平对齐方式!"));
            return;
        }
        if (cboxVert->currentIndex() < 0) {
            KXGridWarn(this, QStringLiteral("请选择垂直对齐方式!"));
            return;
        }
    }
    done(1);
}
