/*
 * Builds a sheet from what a workbook reader collected: the layout first in one fixed order, then
 * pictures one at a time and cells one record at a time. CreateCells runs first because the fixed
 * counts, sizes, flags, merges and selection all refer to the cells it makes.
 */
#include "KXLoadedSheet.h"

#include <algorithm>
#include <memory>

void ApplyLoadedLayout(CKXGridSheet& sheet, const KXLoadedLayout& layout) {
    sheet.CreateCells(layout.cols, layout.rows);
    // Fixed counts are clamped into the sheet: with 10 columns, a stored 12 fixed columns becomes
    // 10 and -1 becomes 0.
    sheet.SetFixedColRow(std::clamp(layout.fixedCols, 0, layout.cols),
                         std::clamp(layout.fixedRows, 0, layout.rows));
    sheet.ScrollCol = 0;
    sheet.ScrollRow = 0;
    PRTPARA prtPara = layout.prtPara;
    prtPara.PaperHeader.Content = KXBuiltInHeaderText(); // whatever the file says
    KXBoundPaperSize(prtPara);
    sheet.SetPrtPara(prtPara);
    for (const KXRANGE& m : layout.merges)
        sheet.AddLoadedMerge(m);
    for (const auto& [row, height] : layout.heights)
        sheet.SetRowHeight(row, height);
    for (const auto& [col, width] : layout.widths)
        sheet.SetColWidth(col, width);
    for (const auto& [row, flag] : layout.flags)
        sheet.SetRowFlag(row, flag);
    sheet.LoadSelection(layout.selection, layout.focus);
}

std::int32_t KeepLoadedPicture(CKXGridSheet& sheet, QByteArray name, QByteArray bytes) {
    if (sheet.PictureCount() >= CKXGridSheet::kMaxPictures)
        return -1;
    auto picture = std::make_unique<CKXPicture>();
    if (!picture->SetData(std::move(bytes)))
        return -1;
    picture->name = std::move(name);
    // The position is taken before appending, so the first picture of an empty sheet gets 0; a
    // refused append gives -1 instead.
    const std::int32_t at = sheet.PictureCount();
    return sheet.AppendPicture(std::move(picture)) ? at : -1;
}

void ApplyLoadedCell(CKXGridSheet& sheet, std::int32_t col, std::int32_t row, QByteArrayView text,
                     std::uint32_t styleId, std::uint32_t formatId, std::uint8_t picIndex,
                     std::uint8_t picFlags) {
    sheet.SetCellText(col, row, text);
    sheet.SetCellStyleIds(col, row, styleId, formatId);
    sheet.SetCellPicBytes(col, row, picIndex, picFlags);
}
