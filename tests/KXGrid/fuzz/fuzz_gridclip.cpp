// Fuzz harness of the grid's clipboard text, the text other programs put on the clipboard: it
// is pasted into a sheet through the view (CKXGridEditor::PasteText), the whole sheet copied
// back (BuildClipboardText), that copy pasted into a fresh sheet and copied again (it must come
// back byte for byte), and both sheets painted. libFuzzer builds it alone
// (scripts/fuzz-gridclip.sh); the test build replays the seeds and findings through it.
#include "fuzz_gridclip.h"

#include "CKXGridEditor.h"
#include "CKXGridSheet.h"

#include "kx/QtBytes.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <optional>

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

// The sheet shown in a view (not on screen), as the control sets them up.
struct Shown {
    Shown(std::int32_t cols, std::int32_t rows)
        : sheet("S", cols, rows, 40, 19, 0) {
        sheet.SetOwnerWnd(&view);
        view.AttachSheet(&sheet);
    }
    ~Shown() {
        view.AttachSheet(nullptr);
        sheet.SetOwnerWnd(nullptr);
    }
    QByteArray CopyAll() {
        sheet.SetSelection(0, 0, sheet.ColCount() - 1, sheet.RowCount() - 1, 0, 0);
        const QByteArray text = view.BuildClipboardText();
        Check(text.size() == view.GetClipboardTextSize());
        return text;
    }
    void Paint() {
        QImage canvas(sheet.ColCount() * 40, sheet.RowCount() * 19, QImage::Format_RGB32);
        canvas.fill(Qt::white);
        QPainter p(&canvas);
        std::int32_t y = 0;
        for (std::int32_t row = 0; row < sheet.RowCount(); ++row) {
            std::int32_t x = 0;
            sheet.DrawRow(p, row, 0, sheet.ColCount() - 1, x, y, 1.0, true);
        }
    }
    CKXGridEditor view;
    CKXGridSheet sheet;
};

} // namespace

void fuzzGridClipOne(const std::uint8_t* data, std::size_t size) {
    if (size < 4)
        return;
    const std::int32_t cols = data[0] % 16 + 1, rows = data[1] % 16 + 1;
    const std::int32_t col = data[2] % cols, row = (data[3] & 0x3F) % rows;
    QByteArray text(reinterpret_cast<const char*>(data + 4), static_cast<qsizetype>(size - 4));
    if (data[3] & 0x80) {
        const std::optional<QByteArray> encoded = kx::ToCp936(QString::fromUtf8(text));
        if (!encoded)
            return;
        text = *encoded;
    }

    Shown first(cols, rows);
    if ((data[3] & 0x40) && cols >= 2 && rows >= 2)
        first.sheet.MergeCells(0, 0, 1, 1);
    first.sheet.SetSelection(col, row, col, row, col, row);
    first.view.PasteText(text);
    for (std::int32_t c = 0; c < cols; ++c) {
        for (std::int32_t r = 0; r < rows; ++r) {
            const QByteArray cell = first.sheet.GetCellText(c, r);
            // Fields end at TAB, CR, LF and NUL; nothing is written above or left of the start.
            Check(!cell.contains('\t') && !cell.contains('\r') && !cell.contains('\n') &&
                  !cell.contains('\0'));
            Check(cell.isEmpty() || (c >= col && r >= row));
        }
    }

    // Copied back: one CR LF per row, the NUL last and alone; pasted into a fresh sheet and
    // copied again, the same bytes.
    const QByteArray copy = first.CopyAll();
    Check(copy.endsWith(QByteArray("\r\n\0", 3)) && copy.count('\0') == 1 && copy.count("\r\n") == rows);
    Shown second(cols, rows);
    second.view.PasteText(copy);
    for (std::int32_t c = 0; c < cols; ++c)
        for (std::int32_t r = 0; r < rows; ++r)
            Check(second.sheet.GetCellText(c, r) == first.sheet.GetCellText(c, r));
    Check(second.CopyAll() == copy);

    first.Paint();
    second.Paint();
}

#ifdef KX_FUZZ_MAIN
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // The view is a widget: an application object, never a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzGridClipOne(data, size);
    return 0;
}
#endif
