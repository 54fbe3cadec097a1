#pragma once
// Stand-in for the printing and dialog entry points until the printing issue lands.
#include "KXRANGE.h"

#include <cstdint>

class CKXGridSheet;
class QWidget;

void PrintWin(CKXGridSheet& sheet, QWidget* owner);
void PrtPreviewWin(CKXGridSheet& sheet, QWidget* owner);
void SetPrtParaWin(CKXGridSheet& sheet, QWidget* owner);
void ManagePicWin(CKXGridSheet& sheet, QWidget* owner);
void SetCellNumberFmtWin(CKXGridSheet& sheet, const KXRANGE& range, QWidget* owner);
void SetCellPicWin(CKXGridSheet& sheet, std::int32_t col, std::int32_t row, QWidget* owner);
