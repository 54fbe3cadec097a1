/*
 * The print, preview, page-setup and picture entries return at once and show nothing. The two cell
 * entries only call GetCell on the cell they would edit. That is the focus cell when the range
 * holds it, otherwise the range's top-left corner.
 */
#include "KXGridDialogs.h"

#include "CKXGridSheet.h"

void PrintWin(CKXGridSheet&, QWidget*) {}
void PrtPreviewWin(CKXGridSheet&, QWidget*) {}
void SetPrtParaWin(CKXGridSheet&, QWidget*) {}
void ManagePicWin(CKXGridSheet&, QWidget*) {}
void SetCellNumberFmtWin(CKXGridSheet& sheet, const KXRANGE& range, QWidget*) {
    const KXCELLPOS f = sheet.GetFocusCell();
    if (range.Contains(f.Col, f.Row))
        sheet.GetCell(f.Col, f.Row);
    else
        sheet.GetCell(range.Col1, range.Row1);
}
void SetCellPicWin(CKXGridSheet& sheet, std::int32_t col, std::int32_t row, QWidget*) {
    sheet.GetCell(col, row);
}
