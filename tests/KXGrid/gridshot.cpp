// gridshot: shows a scene in the grid's windows and writes what they show; optionally prints
// the scene's rows to a PDF, for scripts and reviewers.
//   gridshot [--scene NAME] [--print FILE.pdf] [--zoom Z] OUT.png|OUT.ppm
// Scenes: showcase (default) and editing (the showcase with its merge open for editing) in the
// view, sized so that its client is exactly the scene's size, the image being the client (no
// scroll bars); tabs (the tab strip) and picview (the picture view), the image being the
// window. --print draws every row of the view's sheet with the print drawing at (48, 48) on an
// A4 page, 1 unit = 1/96 inch, at zoom Z (default 1), without headers. Exit 0 ok, 1 bad arguments.
#include "CKXGridEditor.h"
#include "CKXPicView.h"
#include "CKXTabCtrl.h"
#include "GridScenes.h"

#include "kx/FontSubstitutes.h"
#include "kx/Painter.h"

#include <QApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QScrollBar>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

int Usage() {
    std::fputs("usage: gridshot [--scene NAME] [--print FILE.pdf] [--zoom Z] OUT.png|OUT.ppm\n", stderr);
    return 1;
}

bool PrintRows(CKXGridSheet& sheet, const QString& path, double zoom) {
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter p(&writer);
    if (!p.isActive())
        return false;
    p.setTransform(kx::LogicalMapping(writer, 1.0));
    std::int32_t y = 48;
    for (std::int32_t row = 0; row < sheet.RowCount(); ++row) {
        std::int32_t x = 48;
        sheet.DrawRowPrint(p, row, 0, sheet.ColCount() - 1, x, y, zoom);
    }
    return p.end();
}

bool Save(const QImage& image, const QString& out, const QString& suffix) {
    if (image.save(out, suffix.toLatin1().constData()))
        return true;
    std::fprintf(stderr, "gridshot: cannot write %s\n", qPrintable(out));
    return false;
}

// A window of the given size, shown, as the image of itself.
QImage ShowAndGrab(QWidget& w, QSize size) {
    w.resize(size);
    w.show();
    QApplication::processEvents();
    return w.grab().toImage();
}

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    kx::InstallFontSubstitutes();

    QString scene = "showcase", pdf, out;
    double zoom = 1.0;
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--scene" && hasValue) {
            scene = args[++i];
        } else if (a == "--print" && hasValue) {
            pdf = args[++i];
        } else if (a == "--zoom" && hasValue) {
            bool ok = false;
            zoom = args[++i].toDouble(&ok);
            if (!ok || !std::isfinite(zoom) || zoom <= 0 || zoom > 16)
                return Usage();
        } else if (a.startsWith("--") || !out.isEmpty()) {
            return Usage();
        } else {
            out = a;
        }
    }
    const QString suffix = out.section('.', -1).toLower();
    if (out.isEmpty() || (suffix != "png" && suffix != "ppm"))
        return Usage();
    if (scene == "tabs" || scene == "picview") {
        if (!pdf.isEmpty())
            return Usage();
        if (scene == "tabs") {
            CKXTabCtrl tabs;
            tabs.resize(gridtest::kTabsSize);
            tabs.show();
            gridtest::FillTabs(tabs);
            return Save(ShowAndGrab(tabs, gridtest::kTabsSize), out, suffix) ? 0 : 1;
        }
        const std::unique_ptr<CKXPicture> picture = gridtest::MakeGreenPicture();
        CKXPicView view;
        view.SetPicture(picture.get());
        return Save(ShowAndGrab(view, gridtest::kPicViewSize), out, suffix) ? 0 : 1;
    }
    if (scene != "showcase" && scene != "editing") {
        std::fprintf(stderr, "gridshot: unknown scene %s\n", qPrintable(scene));
        return 1;
    }

    const std::unique_ptr<CKXGridSheet> sheet = gridtest::MakeShowcase();
    const QSize client = gridtest::kShowcaseClient;
    CKXGridEditor view;
    sheet->SetOwnerWnd(&view);
    view.AttachSheet(sheet.get());
    view.resize(client);
    view.show();
    QApplication::processEvents();
    // The bars are always on: grow the window by whatever they take.
    view.resize(client + (client - view.viewport()->size()));
    QApplication::processEvents();
    if (view.viewport()->size() != client) {
        std::fputs("gridshot: cannot size the view\n", stderr);
        return 1;
    }
    if (scene == "editing") {
        gridtest::OpenShowcaseEdit(view);
        QApplication::processEvents();
    }
    if (!Save(view.viewport()->grab().toImage(), out, suffix))
        return 1;
    if (!pdf.isEmpty() && !PrintRows(*sheet, pdf, zoom)) {
        std::fprintf(stderr, "gridshot: cannot write %s\n", qPrintable(pdf));
        return 1;
    }
    view.AttachSheet(nullptr);
    sheet->SetOwnerWnd(nullptr);
    return 0;
}
