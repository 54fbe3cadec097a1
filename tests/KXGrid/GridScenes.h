#pragma once
// Sheets the grid view's tests and gridshot paint, built the same way in both.
#include "CKXGridSheet.h"

#include <QByteArray>
#include <QColor>
#include <QSize>

#include <memory>

class CKXGridEditor;
class CKXTabCtrl;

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

// "editing": the showcase's merge (1, 2) opened for editing in the view and "新" typed at the
// start, so the edit reads "新合并单元格".
void OpenShowcaseEdit(CKXGridEditor& view);
// "tabs": a strip of 640 x 28 with the tabs "Sheet1" … "Sheet20", the last current.
constexpr QSize kTabsSize(640, 28);
void FillTabs(CKXTabCtrl& tabs);
// "picview": a picture view of 200 x 200 showing a picture of 800 x 600 in RGB(0, 255, 0).
constexpr QSize kPicViewSize(200, 200);
std::unique_ptr<CKXPicture> MakeGreenPicture();

} // namespace gridtest
