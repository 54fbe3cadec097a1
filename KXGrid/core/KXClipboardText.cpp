#include "KXClipboardText.h"

#include "CKXGridSheet.h"

#include <algorithm>
#include <vector>

namespace {

bool Inside(const CKXGridSheet& sheet, const KXRANGE& r) {
    return r.Col1 >= 0 && r.Row1 >= 0 && r.Col1 <= r.Col2 && r.Row1 <= r.Row2 && r.Col2 < sheet.ColCount() &&
           r.Row2 < sheet.RowCount();
}

} // namespace

std::int64_t KXClipboardTextSize(const CKXGridSheet& sheet, const KXRANGE& range) {
    if (!Inside(sheet, range))
        return 1;
    const std::int64_t cols = std::int64_t(range.Col2) - range.Col1 + 1;
    const std::int64_t rows = std::int64_t(range.Row2) - range.Row1 + 1;
    std::int64_t size = (cols + 1) * rows + 1;
    for (std::int32_t col = range.Col1; col <= range.Col2; ++col)
        for (std::int32_t row = range.Row1; row <= range.Row2; ++row)
            size += sheet.GetCellText(col, row).size();
    return size;
}

QByteArray KXBuildClipboardText(const CKXGridSheet& sheet, const KXRANGE& range) {
    QByteArray text;
    if (Inside(sheet, range)) {
        const std::int32_t cols = range.Col2 - range.Col1 + 1;
        const std::int64_t rows = std::int64_t(range.Row2) - range.Row1 + 1;
        // The separators and 8 bytes a cell; longer texts grow the array geometrically. Pages
        // reserved and not written are never touched.
        text.reserve(static_cast<qsizetype>((cols * 9 + 1) * rows + 1));
        // Cells are stored column by column: a band of rows is read down each column, then
        // written out row by row, so that a large sheet is not walked across its columns.
        constexpr std::int32_t kBand = 256;
        std::vector<QByteArray> band(static_cast<std::size_t>(cols) * kBand);
        for (std::int32_t top = range.Row1; top <= range.Row2;) {
            const std::int32_t height = std::min<std::int32_t>(kBand, range.Row2 - top + 1);
            for (std::int32_t c = 0; c < cols; ++c)
                for (std::int32_t r = 0; r < height; ++r)
                    band[std::size_t(r) * cols + c] = sheet.GetCellText(range.Col1 + c, top + r);
            for (std::int32_t r = 0; r < height; ++r) {
                for (std::int32_t c = 0; c < cols; ++c) {
                    if (c > 0)
                        text += '\t';
                    text += band[std::size_t(r) * cols + c];
                }
                text += "\r\n";
            }
            top += height;
        }
    }
    text += '\0';
    return text;
}

void KXPasteClipboardText(CKXGridSheet& sheet, std::int32_t col, std::int32_t row, QByteArrayView text) {
    // The text ends at its first NUL, as the clipboard block does.
    const qsizetype nul = text.indexOf('\0');
    const qsizetype end = nul < 0 ? text.size() : nul;
    const std::int64_t colCount = sheet.ColCount(), rowCount = sheet.RowCount();
    std::int64_t c = col, r = row;
    if (col < 0 || row < 0 || r >= rowCount)
        return;
    for (qsizetype pos = 0;;) {
        qsizetype stop = pos;
        while (stop < end && text[stop] != '\t' && text[stop] != '\r' && text[stop] != '\n')
            ++stop;
        if (stop > pos && c < colCount)
            sheet.SetCellText(static_cast<std::int32_t>(c), static_cast<std::int32_t>(r),
                              text.sliced(pos, stop - pos));
        if (stop >= end)
            return;
        const char sep = text[stop];
        pos = stop + 1;
        if (sep == '\t') {
            ++c;
            continue;
        }
        // CR LF is one line end; a lone CR or a bare LF (Linux programs end lines so) is one too.
        if (sep == '\r' && pos < end && text[pos] == '\n')
            ++pos;
        if (++r >= rowCount)
            return;
        c = col;
    }
}
