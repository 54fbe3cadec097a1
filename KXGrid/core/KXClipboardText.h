#pragma once
// The grid's clipboard text, the plain text other programs read and write: the rows of a range
// from top to bottom, in each row the raw texts of its cells from left to right separated by one
// TAB, every row (the last too) ended by CR LF, and one NUL after all. A merge gives each of its
// cells, the covered ones with their own texts. Code page 936 bytes; no widget code, so the view
// (CKXGridEditor) and the fuzz harness share it.
#include "KXRANGE.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>

class CKXGridSheet;

// Bytes of the text of the range, NUL included: the texts' lengths + (columns + 1) x rows + 1.
// A range that does not lie wholly in the sheet gives the NUL alone (1).
std::int64_t KXClipboardTextSize(const CKXGridSheet& sheet, const KXRANGE& range);
// The text of the range with its final NUL (only the NUL for a range outside the sheet).
QByteArray KXBuildClipboardText(const CKXGridSheet& sheet, const KXRANGE& range);

// Writes a clipboard text into the sheet from (col, row): fields end at TAB, CR or LF; TAB moves
// one column on, CR, CR LF or a bare LF one row down to column `col`; a NUL or the end of the
// text ends it, and so does a row below the last. A non-empty field inside the sheet becomes its
// cell's raw text (no read-only check, covered cells included, no event); an empty field leaves
// its cell alone and fields beyond the last column are skipped. Each written cell invalidates the
// view as SetCellText does: a caller that pastes much suspends that.
void KXPasteClipboardText(CKXGridSheet& sheet, std::int32_t col, std::int32_t row, QByteArrayView text);
