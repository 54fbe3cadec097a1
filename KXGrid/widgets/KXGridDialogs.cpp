/*
 * Runs the grid's modal dialogs through kx::Dialogs().Exec and applies an accepted result to the
 * sheet. Each dialog here gives 1 for OK, compared with kOk; any other result changes nothing.
 * Printing paginates a CPrintLayout, asks for printer and page range, and turns a std::exception
 * from the print job into a warning.
 */
#include "KXGridDialogs.h"

#include "CCellNumShowFmt.h"
#include "CKXGridPreviewDlg.h"
#include "CKXGridSheet.h"
#include "CPrintLayout.h"
#include "CPicManageDlg.h"
#include "CPrintOption.h"
#include "CSetPicForCell.h"
#include "CSetPrtPara.h"
#include "KXGridDialogUtil.h"
#include "KXGridPrinting.h"

#include "kx/KxDialogService.h"

#include <exception>

namespace {

constexpr int kOk = 1;

} // namespace

void PrintWin(CKXGridSheet& sheet, QWidget* owner) {
    CPrintLayout layout;
    layout.Paginate(sheet);
    // An empty job would come out as a blank sheet.
    if (layout.GetPageCount() == 0) {
        // HasPrintableArea tells a sheet with nothing to print apart from margins that leave no
        // room on the paper.
        KXGridWarn(owner, layout.HasPrintableArea() ? QStringLiteral("工作表没有可打印的内容!")
                                                    : QStringLiteral("页边距过大, 纸张上没有可打印的区域!"));
        return;
    }
    CPrintOption options(layout.GetPageCount(), owner);
    if (kx::Dialogs().Exec(options) != kOk)
        return;
    // Only the print job itself is inside the try; pagination and the option dialog are outside
    // it.
    try {
        KXPrintPages(layout, options.Printer().DeviceName, options.From(), options.To());
    } catch (const std::exception& e) {
        KXGridWarn(owner, QStringLiteral("打印失败！\r\n") + QString::fromUtf8(e.what()));
    }
}

void PrtPreviewWin(CKXGridSheet& sheet, QWidget* owner) {
    int result = 0;
    {
        // The layout and the preview dialog live only inside this block, so both are destroyed
        // before PrintWin runs.
        CPrintLayout layout;
        layout.Paginate(sheet);
        CKXGridPreviewDlg preview(layout, owner);
        result = kx::Dialogs().Exec(preview);
    }
    // Printing lays the sheet out afresh.
    if (result == kOk)
        PrintWin(sheet, owner);
}

void SetPrtParaWin(CKXGridSheet& sheet, QWidget* owner) {
    // The dialog starts from the sheet's current parameters, and Cancel leaves them unchanged.
    CSetPrtPara dlg(sheet.GetPrtPara(), owner);
    if (kx::Dialogs().Exec(dlg) == kOk)
        sheet.SetPrtPara(dlg.Result());
}

void SetCellNumberFmtWin(CKXGridSheet& sheet, const KXRANGE& range, QWidget* owner) {
    const KXCELLPOS focus = sheet.GetFocusCell();
    // Example: a range of columns 2-5 and rows 3-8 with the focus at (4, 10) does not contain the
    // focus, so the preset comes from (2, 3).
    const bool focusInside = focus.Col >= range.Col1 && focus.Col <= range.Col2 && focus.Row >= range.Row1 &&
                             focus.Row <= range.Row2;
    const std::int32_t col = focusInside ? focus.Col : range.Col1;
    const std::int32_t row = focusInside ? focus.Row : range.Row1;
    CCellNumShowFmt dlg(sheet.GetCellDataShowStyle(col, row), owner);
    if (kx::Dialogs().Exec(dlg) != kOk)
        return;
    const CKXDataShowStyle& f = dlg.Style;
    const KXRANGE& r = range;
    // Any kind other than text, number and percent is applied as a date-time format.
    switch (f.ShowFormat) {
    case CKXDataShowStyle::kText:
        sheet.SetNumberFmtText(r.Col1, r.Row1, r.Col2, r.Row2);
        break;
    case CKXDataShowStyle::kNumber:
        sheet.SetNumberFmtNumber(r.Col1, r.Row1, r.Col2, r.Row2, f.Number.HideZero, f.Number.DecimalWidth,
                                 f.Number.ThousandSplit, f.Number.NegativeFmt, f.Number.CurSymbol);
        break;
    case CKXDataShowStyle::kPercent:
        sheet.SetNumberFmtPercent(r.Col1, r.Row1, r.Col2, r.Row2, f.Percent.HideZero, f.Percent.DecimalWidth);
        break;
    default:
        sheet.SetNumberFmtDateTime(r.Col1, r.Row1, r.Col2, r.Row2, f.DataTimeFormat);
        break;
    }
}

void ManagePicWin(CKXGridSheet& sheet, QWidget* owner) {
    // The manager changes the sheet as it goes: its result changes nothing more.
    CPicManageDlg dlg(sheet, owner);
    kx::Dialogs().Exec(dlg);
}

void SetCellPicWin(CKXGridSheet& sheet, std::int32_t col, std::int32_t row, QWidget* owner) {
    const KXGRIDCELL& cell = sheet.GetCell(col, row);
    // A cell without a picture gets an empty name and placement 0 as its preset.
    const CKXPicture* picture = cell.HasPicture() ? sheet.GetPicture(cell.PictureIndex()) : nullptr;
    CSetPicForCell dlg(sheet, picture ? picture->name : QByteArray(), picture ? cell.PicAlign() : 0, owner);
    if (kx::Dialogs().Exec(dlg) != kOk)
        return;
    const std::int32_t p = dlg.Placement();
    // The placement code is split into a stretch flag, horizontal p % 3 and vertical p / 3; for
    // example 5 gives horizontal 2 and vertical 1.
    sheet.SetCellPic(col, row, dlg.Name(), p == KXGRIDCELL::kPicAlignStretch, static_cast<std::int16_t>(p % 3),
                     static_cast<std::int16_t>(p / 3));
}
