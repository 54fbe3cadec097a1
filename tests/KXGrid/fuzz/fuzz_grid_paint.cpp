// Painting what the workbook harnesses loaded.
#include "CPrintLayout.h"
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
    painter.end();

    // Each sheet's first page as the print preview shows it at 50 % in a small window: laid out
    // from the file's print parameters and drawn within the window's clip, which must take what
    // the window shows, however large the page.
    QImage window(400, 300, QImage::Format_RGB32);
    for (const auto& sheet : sheets) {
        CPrintLayout layout;
        layout.Paginate(*sheet);
        window.fill(Qt::gray);
        QPainter preview(&window);
        preview.setClipRect(window.rect());
        KXDrawPreviewPage(preview, layout, 0, QPoint(20, 20), 0.5);
    }
}
