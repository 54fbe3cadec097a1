// Painting what the workbook harnesses loaded.
#include "fuzz_grid.h"

#include <QImage>
#include <QPainter>

void fuzzPaintSheets(const KXSheetList& sheets) {
    QImage canvas(48, 32, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    for (const auto& sheet : sheets) {
        for (std::int32_t i = 0; i < sheet->PictureCount(); ++i) {
            const CKXPicture& p = *sheet->GetPicture(i);
            if (!p.image().isNull())
                painter.drawImage(QRect(2, 2, 44, 28), p.image());
            else
                painter.drawRect(QRect(2, 2, 43, 27)); // metafiles show a frame
        }
    }
}
