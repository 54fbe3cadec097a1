// The template fuzz target's round. libFuzzer runs it through fuzz_template_main.cpp
// (scripts/fuzz-template.sh); the test build replays the seeds and the findings through it.
#include "fuzz_template.h"

#include "untKXItem.h"
#include "untKxFillInDoc.h"
#include "untKxTemplate.h"
#include "untKxWnd_RT.h"

#include "AnsweringDialogService.h"
#include "kx/KxDialogService.h"
#include "kx/Painter.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QScrollBar>

#include <cstdint>
#include <memory>
#include <stdexcept>

namespace {

// Answers every dialog as if the user pressed its default button: a refused template
// shows no box.

// Screen (96 dpi) and a 600 dpi printer: one unit is one or 6.25 device pixels.
constexpr double kScales[] = {1.0, 600.0 / 96.0};

// Every item in every mode onto a small image; the design mode shows the selection.
void PaintItems(const TKxTemplate& tpl) {
    QImage image(48, 40, QImage::Format_RGB32);
    for (const double scale : kScales) {
        image.fill(Qt::white);
        QPainter p(&image);
        p.setWorldTransform(QTransform::fromScale(scale, scale));
        for (const std::unique_ptr<TKxItem>& item : tpl.ItemList) {
            for (const TKxPaintMode mode : {pmDesign, pmOffset, pmFillIn, pmPrint}) {
                item->Selected = mode == pmDesign ? 1 : 0;
                item->Paint(p, mode, 17, -9);
            }
            item->Selected = 0;
        }
    }
}

// The bill as printing draws it (a PDF at 600 dpi, offsets added) and the page as the canvas
// draws it, at screen and printer resolution.
void PaintDocument(const TKxFillInDoc& doc) {
    QBuffer pdfBytes;
    pdfBytes.open(QIODevice::WriteOnly);
    {
        QPdfWriter pdf(&pdfBytes);
        pdf.setResolution(600);
        QPainter p(&pdf);
        p.setWorldTransform(kx::LogicalMapping(pdf, 1.0));
        doc.PaintTo(p, 23, -5);
    }
    QImage image(48, 40, QImage::Format_RGB32);
    for (const double scale : kScales) {
        QPainter p(&image);
        p.setWorldTransform(QTransform::fromScale(scale, scale));
        doc.PaintPage(p, QRect(-8, -8, 64, 48));
        doc.PaintPage(p, QRect(doc.PageWidth() - 40, doc.PageHeight() - 30, 48, 40));
        // Far beyond the page, where a canvas never looks but damaged items may lie.
        doc.PaintPage(p, QRect(QPoint(-(1 << 30), -(1 << 30)), QPoint(1 << 30, 1 << 30)));
    }
}

// The canvas widget at its own zoom and at a high one, scrolled to both ends.
void PaintCanvas(TKxWnd_RT& canvas) {
    canvas.resize(120, 90);
    for (const double zoom : {1.0, 6.0}) {
        canvas.SetZoom(zoom);
        canvas.viewport()->grab();
        canvas.horizontalScrollBar()->setValue(canvas.horizontalScrollBar()->maximum());
        canvas.verticalScrollBar()->setValue(canvas.verticalScrollBar()->maximum());
        canvas.viewport()->grab();
    }
}

bool SameValues(const TKxPrintRecord& a, const TKxPrintRecord& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].ItemKind != b[i].ItemKind || a[i].Name != b[i].Name || a[i].Value != b[i].Value ||
            a[i].Extra != b[i].Extra)
            return false;
    return true;
}

// Values out and back in. A value read from the file may be refused or normalised once; what
// the items give out after that must go back in unchanged (without formulas, which may
// change values on every recalculation).
std::string RoundTripValues(TKxWnd_RT& canvas) {
    TKxPrintRecord first;
    canvas.GetItemValues(first);
    try {
        canvas.SetItemValues(first);
    } catch (const KxConvertError&) {
        return {};
    } catch (const KxAmountError&) {
        return {};
    }
    TKxPrintRecord second;
    canvas.GetItemValues(second);
    try {
        canvas.SetItemValues(second);
    } catch (const std::exception& e) {
        return std::string("values the items gave out were refused: ") + e.what();
    }
    TKxPrintRecord third;
    canvas.GetItemValues(third);
    if (canvas.Doc().ExpList().isEmpty() && !SameValues(second, third))
        return "values changed on their way out and back in";
    return {};
}

} // namespace

std::string FuzzTemplateOne(QByteArrayView data) {
    kxtest::AnsweringDialogService answers;
    const kx::ScopedDialogService dialogs(answers);

    TKxTemplate tpl;
    const bool read = ReadTemplateStream(data, tpl).ok;
    TKxFillInDoc doc;
    const bool loaded = doc.LoadFromStream(data);
    TKxWnd_RT canvas;
    const bool shown = canvas.LoadFromStream(data);
    // The document also refuses a page side that no canvas could show.
    const auto side = [](std::int32_t v) { return v >= 1 && v <= 32767; };
    if (loaded != (read && side(tpl.PageWidth) && side(tpl.PageHeight)) || shown != loaded)
        return "the reader, the document and the canvas disagree";
    if (!read)
        return {};

    const QByteArray saved = WriteTemplateStream(tpl);
    TKxTemplate again;
    if (!ReadTemplateStream(saved, again).ok)
        return "a saved template does not read back";
    if (WriteTemplateStream(again) != saved)
        return "a saved template saves differently after reloading";
    PaintItems(tpl);
    if (!loaded)
        return {};

    // The file's own values are painted above; here the recalculated ones.
    doc.Recalculate();
    PaintDocument(doc);
    canvas.Recalculate();
    const std::string values = RoundTripValues(canvas);
    PaintCanvas(canvas);
    return values;
}
