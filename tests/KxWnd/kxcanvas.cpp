// kxcanvas: the design canvas from the command line, for scripts and reviewers.
//
//   kxcanvas ops IN OUT [select=I,J,…] [alignlefts|alignrights|aligntops|alignbottoms|samewidth|
//                       sameheight|samesize] [backward=I] [forward=I] [delete] [cheque] [unique=KIND]
//       runs the operations in the order given on the template IN (items by paint-order index),
//       prints "cheque: ok" or "cheque: MESSAGE" and "unique: NAME", and saves OUT.
//   kxcanvas copy IN I[,J…] [--dump FILE] [--hold SECONDS]
//       copies the items in that order, writes the clipboard's block to FILE, prints "ready",
//       and keeps the clipboard for SECONDS (other programs read it while this one runs), or
//       until another program takes it.
//   kxcanvas paste OUT [--base IN] [--wait SECONDS]
//       waits up to SECONDS for items on the clipboard, pastes them onto IN (or an empty page),
//       prints "kind name left top width height" per pasted item ("-" for no name) and saves OUT.
//   kxcanvas watch SECONDS
//       shows a canvas for SECONDS and prints "canpaste 0|1" for every paste notice.
//   kxcanvas shot IN OUT.png [select=I,J,…] [drag=X1,Y1,X2,Y2] [zoom=Z]
//       shows IN on a 640 x 480 canvas, selects the items, holds a left-button drag (a band, a move or a
//       resize) from (X1, Y1) to (X2, Y2) in viewport pixels, and saves a picture of the canvas.
//
// Exit codes: 0 done; 1 bad arguments; 2 a template that cannot be read or written (message on
// stderr); 3 a copy or paste refused (message on stderr, nothing written); 4 nothing to paste.
// Without a display and without QT_QPA_PLATFORM the offscreen platform is used.
#include "canvas_tool.h"
#include "untKxFillInDoc.h"
#include "untKxWnd.h"

#include "kx/AtomicSave.h"
#include "kx/FontSubstitutes.h"
#include "kx/KxDialogService.h"
#include "kx/QtBytes.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

using namespace kxtool;

constexpr int kNothing = 4;

std::vector<TKxItem*> ItemsAt(TKxWnd& canvas, const QString& list) {
    std::vector<TKxItem*> items;
    for (const QString& part : list.split(QLatin1Char(','), Qt::SkipEmptyParts))
        items.push_back(ItemAt(canvas, part));
    if (items.empty())
        throw Failure{kBadArguments, QStringLiteral("no items given")};
    return items;
}

// Runs the event loop for the seconds given (other processes talk to the clipboard meanwhile).
void RunFor(double seconds) {
    QTimer::singleShot(static_cast<int>(seconds * 1000), qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
}

double Seconds(const QString& text) {
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || v < 0 || v > 3600)
        throw Failure{kBadArguments, QStringLiteral("not a number of seconds: ") + text};
    return v;
}

// --option VALUE pairs after the positional arguments.
std::map<QString, QString> Options(const QStringList& args, int from, const QStringList& known) {
    std::map<QString, QString> options;
    for (int i = from; i < args.size(); i += 2) {
        if (!known.contains(args[i]) || i + 1 >= args.size())
            throw Failure{kBadArguments, QStringLiteral("unknown option or no value: ") + args[i]};
        options[args[i]] = args[i + 1];
    }
    return options;
}

int Ops(TKxWnd& canvas, const QStringList& args) {
    if (args.size() < 4)
        throw Failure{kBadArguments, QStringLiteral("ops IN OUT ...")};
    const std::map<QString, void (TKxWnd::*)()> layout = {
        {QStringLiteral("alignlefts"), &TKxWnd::AlignLefts},
        {QStringLiteral("alignrights"), &TKxWnd::AlignRights},
        {QStringLiteral("aligntops"), &TKxWnd::AlignTops},
        {QStringLiteral("alignbottoms"), &TKxWnd::AlignBottoms},
        {QStringLiteral("samewidth"), &TKxWnd::SameWidth},
        {QStringLiteral("sameheight"), &TKxWnd::SameHeight},
        {QStringLiteral("samesize"), &TKxWnd::SameSize},
        {QStringLiteral("delete"), &TKxWnd::DeleteSelection},
    };
    Load(canvas, args[2]);
    for (int i = 4; i < args.size(); ++i) {
        const QString& op = args[i];
        const QString value = op.section(QLatin1Char('='), 1);
        if (const auto it = layout.find(op); it != layout.end()) {
            (canvas.*(it->second))();
        } else if (op.startsWith(QLatin1String("select="))) {
            canvas.SelectItems(ItemsAt(canvas, value));
        } else if (op.startsWith(QLatin1String("backward="))) {
            canvas.SendBackward(ItemAt(canvas, value));
        } else if (op.startsWith(QLatin1String("forward="))) {
            canvas.BringForward(ItemAt(canvas, value));
        } else if (op == QLatin1String("cheque")) {
            QString msg;
            Print(QStringLiteral("cheque: ") +
                  (canvas.CheckChequeTemplate(msg) ? QStringLiteral("ok") : msg));
        } else if (op.startsWith(QLatin1String("unique="))) {
            const int kind = ParseIndex(value);
            if (kind < ikEdit || kind > ikPostalCode)
                throw Failure{kBadArguments, QStringLiteral("no name for kind ") + value};
            Print(QStringLiteral("unique: ") +
                  QString::fromLatin1(canvas.UniqueItemName(std::uint8_t(kind))));
        } else {
            throw Failure{kBadArguments, QStringLiteral("unknown operation: ") + op};
        }
    }
    Save(canvas, args[3]);
    return kOk;
}

int Copy(TKxWnd& canvas, const QStringList& args) {
    if (args.size() < 4)
        throw Failure{kBadArguments, QStringLiteral("copy IN I[,J...] [--dump FILE] [--hold SECONDS]")};
    const std::map<QString, QString> options =
        Options(args, 4, {QStringLiteral("--dump"), QStringLiteral("--hold")});
    const double hold =
        options.contains(QStringLiteral("--hold")) ? Seconds(options.at(QStringLiteral("--hold"))) : 0;
    Load(canvas, args[2]);
    canvas.SelectItems(ItemsAt(canvas, args[3]));
    try {
        canvas.CopySelection();
    } catch (const std::runtime_error& e) {
        throw Failure{kRefused, QString::fromUtf8(e.what())};
    }
    if (const auto dump = options.find(QStringLiteral("--dump")); dump != options.end()) {
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
        if (!mime ||
            kx::SaveWholeFile(dump->second, mime->data(QString::fromLatin1(kKxClipboardFormat))).has_value())
            throw Failure{kBadTemplate, QStringLiteral("cannot write ") + dump->second};
    }
    Print(QStringLiteral("ready"));
    if (hold > 0) {
        // Once another program owns the clipboard there is nothing left to hold.
        QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, qApp, [] {
            if (!QGuiApplication::clipboard()->ownsClipboard())
                QCoreApplication::quit();
        });
        RunFor(hold);
    }
    return kOk;
}

int Paste(TKxWnd& canvas, const QStringList& args) {
    if (args.size() < 3)
        throw Failure{kBadArguments, QStringLiteral("paste OUT [--base IN] [--wait SECONDS]")};
    const std::map<QString, QString> options =
        Options(args, 3, {QStringLiteral("--base"), QStringLiteral("--wait")});
    const double wait =
        options.contains(QStringLiteral("--wait")) ? Seconds(options.at(QStringLiteral("--wait"))) : 0;
    if (const auto base = options.find(QStringLiteral("--base")); base != options.end())
        Load(canvas, base->second);
    QElapsedTimer clock;
    clock.start();
    while (!TKxWnd::ClipboardHasItems() && clock.elapsed() < wait * 1000) {
        QEventLoop loop;
        QTimer::singleShot(100, &loop, &QEventLoop::quit);
        loop.exec();
    }
    const std::size_t before = canvas.Selection().size();
    try {
        if (!canvas.PasteItems())
            throw Failure{kNothing, QStringLiteral("nothing to paste")};
    } catch (const std::runtime_error& e) {
        throw Failure{kRefused, QString::fromUtf8(e.what())};
    }
    const std::vector<TKxItem*>& pasted = canvas.Selection();
    for (std::size_t i = before; i < pasted.size(); ++i) {
        const TKxItem& item = *pasted[i];
        const QByteArray* name = ItemName(item);
        Print(QStringLiteral("%1 %2 %3 %4 %5 %6")
                  .arg(int(item.Kind()))
                  .arg(name && !name->isEmpty() ? kx::FromCp936(*name) : QStringLiteral("-"))
                  .arg(item.Left)
                  .arg(item.Top)
                  .arg(item.Width)
                  .arg(item.Height));
    }
    Save(canvas, args[2]);
    return kOk;
}

int Watch(TKxWnd& canvas, const QStringList& args) {
    if (args.size() != 3)
        throw Failure{kBadArguments, QStringLiteral("watch SECONDS")};
    const double seconds = Seconds(args[2]);
    canvas.OnCanPaste = [](TKxWnd&, bool can) {
        Print(can ? QStringLiteral("canpaste 1") : QStringLiteral("canpaste 0"));
    };
    canvas.resize(320, 240);
    canvas.show();
    RunFor(seconds);
    return kOk;
}

QPoint PointAt(const QStringList& numbers, int i) {
    bool okX = false, okY = false;
    const QPoint p(numbers.value(i).toInt(&okX), numbers.value(i + 1).toInt(&okY));
    if (!okX || !okY)
        throw Failure{kBadArguments, QStringLiteral("not a point")};
    return p;
}

void SendMouse(QWidget* to, QEvent::Type type, QPoint at, Qt::MouseButtons held) {
    QMouseEvent e(type, QPointF(at), to->mapToGlobal(QPointF(at)), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(to, &e);
}

int Shot(TKxWnd& canvas, const QStringList& args) {
    if (args.size() < 4)
        throw Failure{kBadArguments,
                      QStringLiteral("shot IN OUT.png [select=I,J] [drag=X1,Y1,X2,Y2] [zoom=Z]")};
    Load(canvas, args[2]);
    canvas.CanEdit = true;
    canvas.show();
    QCoreApplication::processEvents();
    for (int i = 4; i < args.size(); ++i) {
        const QString value = args[i].section(QLatin1Char('='), 1);
        if (args[i].startsWith(QLatin1String("select="))) {
            canvas.SelectItems(ItemsAt(canvas, value));
        } else if (args[i].startsWith(QLatin1String("zoom="))) {
            if (!canvas.SetZoom(value.toDouble()))
                throw Failure{kBadArguments, QStringLiteral("bad zoom")};
        } else if (args[i].startsWith(QLatin1String("drag="))) {
            const QStringList n = value.split(QLatin1Char(','));
            SendMouse(canvas.viewport(), QEvent::MouseButtonPress, PointAt(n, 0), Qt::LeftButton);
            SendMouse(canvas.viewport(), QEvent::MouseMove, PointAt(n, 2), Qt::LeftButton);
        } else {
            throw Failure{kBadArguments, QStringLiteral("unknown option: ") + args[i]};
        }
    }
    if (!canvas.grab().save(args[3]))
        throw Failure{kBadTemplate, QStringLiteral("cannot write ") + args[3]};
    return kOk;
}

} // namespace

int main(int argc, char** argv) {
    kx::IgnoreFileSizeSignal(); // a write over the size limit fails and says so
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    kx::InstallFontSubstitutes();
    ToolDialogs dialogs;
    kx::ScopedDialogService scope(dialogs);
    const QStringList args = QCoreApplication::arguments();
    TKxWnd canvas;
    canvas.resize(640, 480);
    try {
        const QString command = args.value(1);
        if (command == QLatin1String("ops"))
            return Ops(canvas, args);
        if (command == QLatin1String("copy"))
            return Copy(canvas, args);
        if (command == QLatin1String("paste"))
            return Paste(canvas, args);
        if (command == QLatin1String("watch"))
            return Watch(canvas, args);
        if (command == QLatin1String("shot"))
            return Shot(canvas, args);
        throw Failure{kBadArguments, QStringLiteral("usage: kxcanvas ops|copy|paste|watch|shot ...")};
    } catch (const Failure& f) {
        if (!f.message.isEmpty())
            std::fprintf(stderr, "%s\n", f.message.toUtf8().constData());
        return f.code;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return kBadArguments;
    }
}
