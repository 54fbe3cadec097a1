#pragma once
// The grid's printing and dialog entry points, which the sheet, cell and range automation
// members forward to (sheet 21-24, cell 102 and 109, range 102). Each runs its dialogs modally
// over `owner` through the dialog service and shows refusals as the grid's warning boxes; none
// throws past a failed print. Printers, dialogs and the clock are asked at each use.
#include "KXRANGE.h"

#include <cstdint>

class CKXGridSheet;
class QWidget;

// Paginates the sheet, asks for printer and pages (CPrintOption) and prints them. A sheet
// without pages gets a message and no dialog; a failed job gets "打印失败！" and the reason.
void PrintWin(CKXGridSheet& sheet, QWidget* owner);
// The print preview; its "打印" button leads on to PrintWin.
void PrtPreviewWin(CKXGridSheet& sheet, QWidget* owner);
// The page-setup dialog; OK replaces the sheet's print parameters.
void SetPrtParaWin(CKXGridSheet& sheet, QWidget* owner);
// The picture manager; it adds and deletes the sheet's pictures while it is open.
void ManagePicWin(CKXGridSheet& sheet, QWidget* owner);
// The number-format dialog, preset from the sheet's focus cell when it lies in the range, else
// from the range's top-left cell (a cell is a 1 x 1 range); OK applies the format to the range
// by its kind. A preset cell outside the sheet throws KXInvalidArg before anything is shown.
void SetCellNumberFmtWin(CKXGridSheet& sheet, const KXRANGE& range, QWidget* owner);
// The cell-picture dialog, preset from the cell's picture and placement; OK sets the cell's
// picture. A cell outside the sheet throws KXInvalidArg before anything is shown.
void SetCellPicWin(CKXGridSheet& sheet, std::int32_t col, std::int32_t row, QWidget* owner);
