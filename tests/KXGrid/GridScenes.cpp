/*
 * Builds the sheets, pictures and widget states that the grid view tests and gridshot paint, from
 * fixed data so every run draws the same scene. Sheet text goes in as code page 936 bytes through
 * Cp936, and pictures as PNG bytes made by SolidPng. Input that cannot be encoded or decoded
 * throws invalid_argument instead of quietly changing the scene.
 */
#include "GridScenes.h"

#include "CKXGridEditor.h"
#include "CKXInplaceEdit.h"
#include "CKXTabCtrl.h"

#include "kx/QtBytes.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>

#include <stdexcept>

namespace gridtest {

// Throwing, rather than returning empty bytes, makes a literal that code page 936 cannot hold fail
// the test at once.
QByteArray Cp936(const char* utf8) {
    const std::optional<QByteArray> bytes = kx::ToCp936(QString::fromUtf8(utf8));
    if (!bytes)
        throw std::invalid_argument("not representable in code page 936");
    return *bytes;
}

// RGB32 has no alpha, so the picture is fully opaque.
QByteArray SolidPng(int w, int h, const QColor& colour) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void AddPicture(CKXGridSheet& sheet, const char* name, const QByteArray& bytes) {
    auto picture = std::make_unique<CKXPicture>();
    if (!picture->SetData(bytes))
        throw std::invalid_argument("picture bytes do not decode");
    picture->name = name;
    sheet.AppendPicture(std::move(picture));
}

std::unique_ptr<CKXGridSheet> MakeShowcase() {
    auto sheet = std::make_unique<CKXGridSheet>(Cp936("示例"), 8, 16, 80, 19, 0);
    CKXGridSheet& s = *sheet;
    s.SetFixedColRow(1, 1);
    // The width of 0 for column 3 and, below, the height of 0 for row 5 are what hide them. That
    // is why the title list has an empty entry for column 3.
    const int widths[] = {50, 120, 80, 0, 130, 80, 80, 40};
    for (int c = 0; c < 8; ++c)
        s.SetColWidth(c, widths[c]);
    s.SetRowHeight(0, 24);
    s.SetRowHeight(5, 0);
    s.SetRowHeight(6, 40);

    s.SetBold(0, 0, 7, 0, true);
    s.SetHorzAlign(0, 0, 7, 0, 1);
    s.SetVertAlign(0, 0, 7, 0, 1);
    s.SetBgColor(0, 0, 7, 0, 0x00E0E0E0);
    // There are seven titles for columns 0 to 6, and column 7 is left untitled. Column 0 then
    // numbers rows 1 to 15.
    const char* titles[] = {"序号", "金额", "比例", "", "日期", "备注", "图片"};
    for (int c = 0; c < 7; ++c)
        s.SetCellText(c, 0, Cp936(titles[c]));
    for (int r = 1; r < 16; ++r)
        s.SetCellText(0, r, QByteArray::number(r));
    s.SetHorzAlign(0, 1, 0, 15, 1);

    s.SetCellText(1, 1, "-1234567.891");
    s.SetNumberFmtNumber(1, 1, 1, 1, false, 2, true, 0, 1);
    s.SetHorzAlign(1, 1, 1, 1, 2);
    s.SetCellText(2, 1, "0.125");
    s.SetNumberFmtPercent(2, 1, 2, 1, false, 1);
    s.SetCellText(4, 1, "2007-10-20");
    s.SetNumberFmtDateTime(4, 1, 4, 1, 0);
    s.SetCellText(5, 1, "R&D");
    s.SetItalic(5, 1, 5, 1, true);
    s.SetUnderline(5, 1, 5, 1, true);
    s.SetFgColor(5, 1, 5, 1, 0x000000FF);

    s.MergeCells(1, 2, 2, 4);
    s.SetCellText(1, 2, Cp936("合并单元格"));
    s.SetHorzAlign(1, 2, 2, 4, 1);
    s.SetVertAlign(1, 2, 2, 4, 1);
    s.SetBgColor(1, 2, 2, 4, 0x00CCFFFF);
    s.SetBorderAll(1, 2, 2, 4, 1);

    AddPicture(s, "blue", SolidPng(32, 24, QColor(0, 0, 255)));
    // The same "blue" picture is placed in two merges. The first is centred and the second, with
    // true, is stretched.
    s.MergeCells(4, 2, 5, 4);
    s.SetCellPic(4, 2, "blue", false, 1, 1);
    s.MergeCells(4, 6, 5, 8);
    s.SetCellPic(4, 6, "blue", true, 0, 0);

    s.SetCellText(1, 6, Cp936("第一行\r\n第二行"));
    s.SetCellText(2, 6, "1234");
    s.SetNumberFmtNumber(2, 6, 2, 6, false, 0, true, 3, 0);
    s.SetHorzAlign(2, 6, 2, 6, 2);

    s.SetSelection(1, 9, 2, 11, 1, 9);
    return sheet;
}

void OpenShowcaseEdit(CKXGridEditor& view) {
    // The edit opens on the merge's top-left cell. The key event carries only text, so nothing is
    // typed if no in-place edit opened.
    view.BeginEdit(1, 2);
    if (CKXInplaceEdit* edit = view.InplaceEdit()) {
        QKeyEvent typed(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8("新"));
        QCoreApplication::sendEvent(edit, &typed);
    }
}

void FillTabs(CKXTabCtrl& tabs) {
    for (int i = 1; i <= 20; ++i)
        tabs.AddItem("Sheet" + QByteArray::number(i));
    // Index 19 is the twentieth tab, the last one.
    tabs.SetCurSel(19);
}

std::unique_ptr<CKXPicture> MakeGreenPicture() {
    auto picture = std::make_unique<CKXPicture>();
    if (!picture->SetData(SolidPng(800, 600, QColor(0, 255, 0))))
        throw std::invalid_argument("picture bytes do not decode");
    picture->name = "green";
    return picture;
}

} // namespace gridtest
