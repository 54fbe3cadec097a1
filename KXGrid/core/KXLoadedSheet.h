#pragma once
// What both workbook readers (CKXGridSheetFile.cpp, CKXGridSheetXml.cpp) collect before the cells,
// applied to a sheet made by the empty constructor in one step, and the pieces they share.
#include "CKXGridSheet.h"

#include <QByteArray>

#include <cstdint>
#include <utility>
#include <vector>

struct KXLoadedLayout {
    std::int32_t cols = 0; // already checked against the sheet's limits
    std::int32_t rows = 0;
    std::int32_t fixedCols = 0;
    std::int32_t fixedRows = 0;
    PRTPARA prtPara;
    KXRANGE selection;
    KXCELLPOS focus;
    std::vector<KXRANGE> merges;
    // (index, value); every index already checked against the sheet.
    std::vector<std::pair<std::int32_t, std::int32_t>> heights;
    std::vector<std::pair<std::int32_t, std::int32_t>> widths;
    std::vector<std::pair<std::int32_t, std::int32_t>> flags;
};

// Empty cells with the sizes and flags, the merges that lie inside the sheet (inverted ones are
// not), the selection, focus and fixed counts clamped into it, the print parameters with the
// built-in header text and a paper size no paper has read as A4, scrolled to the start.
void ApplyLoadedLayout(CKXGridSheet& sheet, const KXLoadedLayout& layout);

// Appends a picture of bytes that decode while the sheet has room for one more; its position in
// the sheet, or -1 when it is left out.
std::int32_t KeepLoadedPicture(CKXGridSheet& sheet, QByteArray name, QByteArray bytes);

// One cell record; a second record for a cell replaces the first and gives back its references.
void ApplyLoadedCell(CKXGridSheet& sheet, std::int32_t col, std::int32_t row, QByteArrayView text,
                     std::uint32_t styleId, std::uint32_t formatId, std::uint8_t picIndex,
                     std::uint8_t picFlags);
