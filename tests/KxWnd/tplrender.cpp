// tplrender: paints a template file with the items' own painting, for scripts and reviewers.
//   tplrender [--mode N] [--offset X,Y] [--select] [--scale S] [--dump FILE] OUT FILE.tpl
// OUT by extension: .pdf (one page of the template's size, 1 unit = 1/96 inch, no margins),
// .png or .ppm (an image at 96 x S dpi on white). --dump writes the recorded operations.
// Exit 0 ok, 1 bad arguments, 2 unreadable template.
#include "RecordingDevice.h"
#include "untKXItem.h"
#include "untKxTemplate.h"

#include "kx/AtomicSave.h"
#include "kx/FontSubstitutes.h"
#include "kx/Painter.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Kind() is used as an index here, so its values must stay within these 13 names and keep the same
// order as the item kinds. The names appear only in the dump's per-item notes.
const char* const kKinds[] = {"line",    "rectangle", "label",    "edit",     "combo", "date",  "currency",
                              "barcode", "picture",   "password", "capitals", "check", "postal"};

// Prints the synopsis and returns 1, so every argument error can end main with `return Usage();`
// and the bad-arguments exit code.
int Usage() {
    std::fputs(
        "usage: tplrender [--mode N] [--offset X,Y] [--select] [--scale S] [--dump FILE] OUT FILE.tpl\n",
        stderr);
    return 1;
}

// Defaults give paint mode 0, no offset, no selection and scale 1, which is 96 dpi for images.
struct Options {
    int mode = 0;
    int xOff = 0, yOff = 0;
    bool select = false;
    double scale = 1.0;
    QString dump, out, tpl;
};

// Items are painted in ItemList order, so later items draw over earlier ones. With a recorder, a
// note such as "item 2 label" goes into the log before that item's operations, so the dump is
// grouped by item.
void PaintAll(QPainter& p, TKxTemplate& tpl, const Options& o, RecordingDevice* rec) {
    int index = 0;
    for (auto& item : tpl.ItemList) {
        if (rec)
            rec->Note("item " + std::to_string(index) + " " + kKinds[item->Kind()]);
        item->Paint(p, static_cast<TKxPaintMode>(o.mode), o.xOff, o.yOff);
        ++index;
    }
}

} // namespace

int main(int argc, char** argv) {
    kx::IgnoreFileSizeSignal(); // a write over the size limit fails and says so
    // This must run before QGuiApplication is built so the tool works without a display. A
    // platform the caller already set is left alone.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    kx::InstallFontSubstitutes();

    Options o;
    QStringList positional;
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // An option that needs a value but comes last is not matched below. It falls through to
        // the "--" branch and is rejected.
        const bool hasValue = i + 1 < args.size();
        bool ok = true;
        if (a == "--mode" && hasValue) {
            o.mode = args[++i].toInt(&ok);
            ok = ok && o.mode >= 0 && o.mode <= 3;
        } else if (a == "--offset" && hasValue) {
            const QStringList xy = args[++i].split(',');
            ok = xy.size() == 2;
            bool okY = false;
            if (ok) {
                o.xOff = xy[0].toInt(&ok);
                o.yOff = xy[1].toInt(&okY);
            }
            ok = ok && okY;
        } else if (a == "--select") {
            o.select = true;
        } else if (a == "--scale" && hasValue) {
            o.scale = args[++i].toDouble(&ok);
            ok = ok && o.scale > 0 && o.scale <= 64;
        } else if (a == "--dump" && hasValue) {
            o.dump = args[++i];
        } else if (a.startsWith("--")) {
            ok = false;
        } else {
            positional << a;
        }
        if (!ok)
            return Usage();
    }
    if (positional.size() != 2)
        return Usage();
    o.out = positional[0];
    o.tpl = positional[1];
    // The extension is the text after the last dot, lowercased, so "out.PNG" selects PNG.
    const QString ext = o.out.section('.', -1).toLower();
    if (ext != "pdf" && ext != "png" && ext != "ppm")
        return Usage();

    QFile file(o.tpl);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(o.tpl), qPrintable(file.errorString()));
        return 2;
    }
    TKxTemplate tpl;
    const TKxReadResult read = ReadTemplateStream(file.readAll(), tpl);
    if (!read.ok) {
        std::fprintf(stderr, "%s\n", qPrintable(read.message));
        return 2;
    }
    // Every item is marked selected, so all of them paint in their selected state.
    if (o.select)
        for (auto& item : tpl.ItemList)
            item->Selected = 1;

    // A zero or negative page size is raised to 1, so the PDF page and the image are never empty.
    const int pw = std::max(1, tpl.PageWidth), ph = std::max(1, tpl.PageHeight);
    if (ext == "pdf") {
        QPdfWriter pdf(o.out);
        pdf.setResolution(96);
        pdf.setPageSize(
            QPageSize(QSizeF(pw / 96.0, ph / 96.0), QPageSize::Inch, QString(), QPageSize::ExactMatch));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter p(&pdf);
        p.setWorldTransform(kx::LogicalMapping(pdf, 1.0));
        PaintAll(p, tpl, o, nullptr);
    } else {
        // Sizes round up. For example, a page 500 wide at scale 1.5 gives an image 750 pixels
        // wide.
        const double w = std::ceil(pw * o.scale), h = std::ceil(ph * o.scale);
        // The product is checked as a double, before the int conversion, so oversized requests
        // never reach QImage.
        if (w * h > 400e6) {
            std::fputs("tplrender: image too large\n", stderr);
            return 1;
        }
        QImage image(static_cast<int>(w), static_cast<int>(h), QImage::Format_RGB32);
        // Converts 96 x S dpi to dots per metre. At scale 1 that is 96 / 0.0254 ≈ 3780.
        const int dpm = static_cast<int>(std::lround(96.0 * o.scale / 0.0254));
        image.setDotsPerMeterX(dpm);
        image.setDotsPerMeterY(dpm);
        image.fill(Qt::white);
        {
            // The painter lives in its own scope, so drawing is finished before the image is
            // saved.
            QPainter p(&image);
            p.setWorldTransform(kx::LogicalMapping(image, 1.0));
            PaintAll(p, tpl, o, nullptr);
        }
        if (!image.save(o.out, ext == "ppm" ? "PPM" : "PNG")) {
            std::fprintf(stderr, "tplrender: cannot write %s\n", qPrintable(o.out));
            return 1;
        }
    }
    // The dump is a separate pass on a recorder of the page's size, made after OUT is written. A
    // failed dump still returns 1 with OUT already on disk.
    if (!o.dump.isEmpty()) {
        RecordingDevice rec(pw, ph);
        {
            QPainter p(&rec);
            PaintAll(p, tpl, o, &rec);
        }
        // The log is read only after the painter's scope has closed. Each entry becomes one
        // newline-ended line.
        QByteArray dump;
        for (const std::string& line : rec.Log())
            dump += QByteArray::fromStdString(line) + '\n';
        // SaveWholeFile returns a message only on failure.
        if (const std::optional<QString> failure = kx::SaveWholeFile(o.dump, dump)) {
            std::fprintf(stderr, "tplrender: cannot write %s: %s\n", qPrintable(o.dump),
                         qPrintable(*failure));
            return 1;
        }
    }
    return 0;
}
