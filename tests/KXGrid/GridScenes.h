#pragma once
// Sheets the grid view's tests and gridshot paint, built the same way in both.
#include "CKXGridSheet.h"

#include <QByteArray>
#include <QColor>
#include <QSize>

#include <memory>

namespace gridtest {

// Code page 936 bytes of a UTF-8 literal (the tests' texts are all representable).
QByteArray Cp936(const char* utf8);

// A solid picture w x h in one colour, as PNG bytes.
QByteArray SolidPng(int w, int h, const QColor& colour);
// Adds a picture of those bytes to the sheet under `name`.
void AddPicture(CKXGridSheet& sheet, const char* name, const QByteArray& bytes);

// "showcase": 8 x 16 cells, one fixed column and row, hidden column 3 and row 5, headers, number,
// percent and date formats, a bordered merge, a picture centred and one stretched, two lines
// in one cell and a selection of (1,9)-(2,11). Shown in a 640 x 360 client.
std::unique_ptr<CKXGridSheet> MakeShowcase();
constexpr QSize kShowcaseClient(640, 360);

} // namespace gridtest
