/*
 * Builds the about box as a fixed-size dialog. Three labels sit in column 0, and the default "确定"
 * button spans rows 0 and 1 in column 1. Margins and the final size are given in dialog units and
 * converted by KXDialogUnits.
 */
#include "CAboutKXGridDlg.h"

#include "CKXGridSheet.h"
#include "KXDialogUnits.h"

#include "kx/Painter.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

CAboutKXGridDlg::CAboutKXGridDlg(QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("CAboutKXGridDlg"));
    setWindowTitle(QStringLiteral("关于 KXGrid Control"));
    // Removes the context-help button from the title bar.
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // 宋体 9 points: 12 pixels.
    setFont(kx::MakeFont(kx::LogicalFont{KXDefaultFontName(), -12, 400, false}));

    auto* name = new QLabel(QStringLiteral("KXGrid Control, Version 2.0"), this);
    name->setObjectName(QStringLiteral("lblName"));
    auto* copyright = new QLabel(QStringLiteral("Copyright (C) 2007 墨岚. 保留所有权利。"), this);
    copyright->setObjectName(QStringLiteral("lblCopyright"));
    auto* contact = new QLabel(QStringLiteral("联系我们：support@example.com"), this);
    contact->setObjectName(QStringLiteral("lblContact"));
    ok_ = new QPushButton(QStringLiteral("确定"), this);
    ok_->setObjectName(QStringLiteral("btnOK"));
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, [this] { done(1); });

    auto* grid = new QGridLayout(this);
    // Called after setFont, so the conversion sees the final font.
    const QSize margin = KXDialogUnits(*this, 7, 7);
    grid->setContentsMargins(margin.width(), margin.height(), margin.width(), margin.height());
    grid->addWidget(name, 0, 0, Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(copyright, 1, 0, Qt::AlignLeft | Qt::AlignTop);
    // Row 2 is empty and takes all the spare height (setRowStretch), which pushes the contact line
    // to the bottom.
    grid->addWidget(contact, 3, 0, Qt::AlignLeft | Qt::AlignBottom);
    grid->addWidget(ok_, 0, 1, 2, 1, Qt::AlignRight | Qt::AlignTop);
    grid->setRowStretch(2, 1);
    grid->setColumnStretch(0, 1);
    setFixedSize(KXDialogUnits(*this, 271, 59));
}
