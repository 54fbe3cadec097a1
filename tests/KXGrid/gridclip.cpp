// gridclip: the grid view's clipboard between processes, for scripts (the X11 exchange test).
//   gridclip copy [--wait MS] COLS ROWS TEXT…   texts row-major, UTF-8; selects the whole sheet,
//                                              copies, prints "ready" and serves the clipboard
//                                              for MS milliseconds (default 3000)
//   gridclip paste COLS ROWS COL ROW            selects (COL, ROW), pastes, and prints every
//                                              non-empty cell row-major as "COL,ROW<TAB>text"
//   gridclip watch MS                           prints "CanPast" for each event during MS ms
//                                              ("watching" on stderr once it listens)
// Messages the view would show go to stderr. Exit 0, 1 bad arguments.
#include "CKXGridEditor.h"
#include "CKXGridSheet.h"
#include "IKXGridEventSink.h"

#include "AnsweringDialogService.h"
#include "kx/FontSubstitutes.h"
#include "kx/KxDialogService.h"
#include "kx/QtBytes.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

namespace {

int Usage() {
    std::fputs("usage: gridclip copy [--wait MS] COLS ROWS TEXT...\n"
               "       gridclip paste COLS ROWS COL ROW\n"
               "       gridclip watch MS\n",
               stderr);
    return 1;
}

std::optional<int> Number(const QString& text, int lo, int hi) {
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < lo || v > hi)
        return std::nullopt;
    return v;
}

class PrintingSink : public IKXGridEventSink {
public:
    void FireSelectionChange(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                             std::int32_t) override {}
    void FireDblClick(std::int32_t, std::int32_t) override {}
    void FireEditFinish(std::int32_t, std::int32_t, QByteArray&) override {}
    void FireCanPast() override {
        std::puts("CanPast");
        std::fflush(stdout);
    }
    void SelectSheet(std::int32_t) override {}
};

// A message goes to stderr and is answered with its default button; no window opens.

// The view over a sheet, as the control sets them up.
struct Grid {
    Grid(int cols, int rows)
        : sheet("Sheet1", cols, rows, 80, 19, 0) {
        sheet.SetOwnerWnd(&view);
        view.SetEventSink(&sink);
        view.AttachSheet(&sheet);
    }
    ~Grid() {
        view.AttachSheet(nullptr);
        sheet.SetOwnerWnd(nullptr);
    }
    PrintingSink sink;
    CKXGridEditor view;
    CKXGridSheet sheet;
};

void RunFor(int ms) {
    QTimer::singleShot(ms, qApp, &QCoreApplication::quit);
    QApplication::exec();
}

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    kx::InstallFontSubstitutes();
    kxtest::AnsweringDialogService dialogs;
    dialogs.Echo = true;
    const kx::ScopedDialogService scope(dialogs);

    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return Usage();
    const QString command = args.takeFirst();
    if (command == "copy") {
        int wait = 3000;
        if (const qsizetype at = args.indexOf("--wait"); at >= 0) {
            const std::optional<int> ms =
                at + 1 < args.size() ? Number(args[at + 1], 0, 3600000) : std::nullopt;
            if (!ms)
                return Usage();
            wait = *ms;
            args.remove(at, 2);
        }
        if (args.size() < 2)
            return Usage();
        const std::optional<int> cols = Number(args[0], 1, 256), rows = Number(args[1], 1, 65536);
        if (!cols || !rows || args.size() - 2 > qsizetype(*cols) * *rows)
            return Usage();
        Grid grid(*cols, *rows);
        for (qsizetype i = 2; i < args.size(); ++i) {
            const std::optional<QByteArray> text = kx::ToCp936(args[i]);
            if (!text) {
                std::fprintf(stderr, "gridclip: code page 936 cannot hold %s\n", qPrintable(args[i]));
                return 1;
            }
            const qsizetype n = i - 2;
            grid.sheet.SetCellText(std::int32_t(n % *cols), std::int32_t(n / *cols), *text);
        }
        grid.sheet.SetSelection(0, 0, *cols - 1, *rows - 1, 0, 0);
        if (!grid.view.CopyToClipboard())
            return 1;
        std::puts("ready");
        std::fflush(stdout);
        RunFor(wait);
        return 0;
    }
    if (command == "paste") {
        if (args.size() != 4)
            return Usage();
        const std::optional<int> cols = Number(args[0], 1, 256), rows = Number(args[1], 1, 65536);
        if (!cols || !rows)
            return Usage();
        const std::optional<int> col = Number(args[2], 0, *cols - 1), row = Number(args[3], 0, *rows - 1);
        if (!col || !row)
            return Usage();
        Grid grid(*cols, *rows);
        grid.sheet.SetSelection(*col, *row, *col, *row, *col, *row);
        grid.view.PasteFromClipboard();
        for (int r = 0; r < *rows; ++r)
            for (int c = 0; c < *cols; ++c)
                if (const QByteArray text = grid.sheet.GetCellText(c, r); !text.isEmpty())
                    std::printf("%d,%d\t%s\n", c, r, kx::FromCp936(text).toUtf8().constData());
        return 0;
    }
    if (command == "watch") {
        const std::optional<int> ms = args.size() == 1 ? Number(args[0], 0, 3600000) : std::nullopt;
        if (!ms)
            return Usage();
        Grid grid(1, 1);
        // On stderr, so that stdout holds the events alone: scripts wait for it before they
        // change the clipboard.
        QTimer::singleShot(0, [] { std::fputs("watching\n", stderr); });
        RunFor(*ms);
        return 0;
    }
    return Usage();
}
