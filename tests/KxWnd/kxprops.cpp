// kxprops: the property inspector and the designer's two dialogs from the command line, for
// scripts and reviewers. A template is loaded into a design canvas (offscreen); dialogs are
// answered by the command (OK unless said otherwise), messages go to stderr.
//
//   kxprops rows IN I
//       the inspector's rows for item I (paint order): "== caption" for a group,
//       "class<TAB>caption<TAB>value<TAB>editor kind<TAB>read-only" for a property.
//   kxprops choices IN I CAPTION
//       the drop-down choices of the item's first property of that caption, one a line.
//   kxprops set IN I OUT CAPTION=TEXT…
//       commits each text as Enter does (typed properties) or as a pick does (list properties),
//       prints each new value, then saves OUT.
//   kxprops inputorder IN OUT [up=ROWS|down=ROWS]…
//       runs the input-order dialog, selects the rows (0-based, comma-separated) and moves them
//       for each argument in turn, prints the entries, presses OK and saves OUT.
//   kxprops printitems IN
//       prints the print items of the formula dialog.
//   kxprops formulas IN OUT LINE…
//       adds each line with "增加公式", presses OK and saves OUT.
//   kxprops shot IN I|inputorder|formulas OUT.png [row=R] [fold=R] [popup]
//       a picture of the inspector showing item I (row R current, the group at row R folded,
//       the drop-down list open), or of one of the two dialogs over the template.
//
// Exit codes: 0 done; 1 bad arguments; 2 a template that cannot be read or written (message on
// stderr); 3 a value or line refused (message on stderr, nothing written).
#include "canvas_tool.h"
#include "untExpManage.h"
#include "untInputOrder.h"
#include "untInspFrame.h"
#include "untKxWnd.h"

#include "kx/FontSubstitutes.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <stdexcept>

namespace {

using namespace kxtool;

// The inspector showing item I of the template IN.
void ShowItem(TKxWnd& canvas, TframeInsp& inspector, const QStringList& args) {
    Load(canvas, args.value(2));
    inspector.ShowItem(ItemAt(canvas, args.value(3)));
}

TProp& PropByCaption(const TframeInsp& inspector, const QString& caption) {
    for (const auto& group : inspector.Groups)
        for (const auto& prop : group->Props)
            if (prop->Caption == caption)
                return *prop;
    throw Failure{kBadArguments, QStringLiteral("no property ") + caption};
}

int Rows(TKxWnd& canvas, TframeInsp& inspector, const QStringList& args) {
    if (args.size() != 4)
        throw Failure{kBadArguments, QStringLiteral("rows IN I")};
    ShowItem(canvas, inspector, args);
    for (const auto& group : inspector.Groups) {
        Print(QStringLiteral("== ") + group->Caption);
        for (const auto& p : group->Props)
            Print(QStringLiteral("%1\t%2\t%3\t%4\t%5")
                      .arg(QLatin1String(PropClassName(p->Class())), p->Caption, p->Value)
                      .arg(int(p->EditorKind))
                      .arg(p->ReadOnly ? 1 : 0));
    }
    return kOk;
}

int Choices(TKxWnd& canvas, TframeInsp& inspector, const QStringList& args) {
    if (args.size() != 5)
        throw Failure{kBadArguments, QStringLiteral("choices IN I CAPTION")};
    ShowItem(canvas, inspector, args);
    QStringList values;
    PropByCaption(inspector, args[4]).GetValues(values);
    for (const QString& value : values)
        Print(value);
    return kOk;
}

int Set(TKxWnd& canvas, TframeInsp& inspector, const QStringList& args) {
    if (args.size() < 6)
        throw Failure{kBadArguments, QStringLiteral("set IN I OUT CAPTION=TEXT...")};
    ShowItem(canvas, inspector, args);
    for (int i = 5; i < args.size(); ++i) {
        const qsizetype eq = args[i].indexOf(QLatin1Char('='));
        if (eq < 0)
            throw Failure{kBadArguments, QStringLiteral("not CAPTION=TEXT: ") + args[i]};
        TProp& p = PropByCaption(inspector, args[i].left(eq));
        const QString text = args[i].mid(eq + 1);
        try {
            if (p.EditorKind == ekInPlace && !p.ReadOnly) {
                // As Enter commits.
                if (p.Validate(text)) {
                    p.Value = text;
                    p.SetValue(text);
                }
            } else if (p.EditorKind == ekList) {
                // As a pick commits.
                inspector.Edit1->setText(text);
                p.SetValue(text);
            } else {
                throw Failure{kBadArguments, p.Caption + QStringLiteral(" is not typed or picked")};
            }
        } catch (const TPropRefused& e) {
            throw Failure{kRefused, QString::fromUtf8(e.what())};
        }
        Print(p.Value);
    }
    Save(canvas, args[4]);
    return kOk;
}

std::vector<int> RowList(const QString& list) {
    std::vector<int> rows;
    for (const QString& part : list.split(QLatin1Char(','), Qt::SkipEmptyParts))
        rows.push_back(ParseIndex(part));
    return rows;
}

void PrintEntries(const QListWidget& list) {
    for (int i = 0; i < list.count(); ++i)
        Print(list.item(i)->text());
}

int InputOrder(TKxWnd& canvas, ToolDialogs& dialogs, const QStringList& args) {
    if (args.size() < 4)
        throw Failure{kBadArguments, QStringLiteral("inputorder IN OUT [up=ROWS|down=ROWS]...")};
    Load(canvas, args[2]);
    dialogs.OnExec = [&](QDialog& d) {
        auto& frm = dynamic_cast<TfrmInputOrder&>(d);
        frm.show();
        for (int i = 4; i < args.size(); ++i) {
            const bool up = args[i].startsWith(QLatin1String("up="));
            if (!up && !args[i].startsWith(QLatin1String("down=")))
                throw Failure{kBadArguments, QStringLiteral("unknown move: ") + args[i]};
            frm.lboxKxItems->clearSelection();
            for (int row : RowList(args[i].section(QLatin1Char('='), 1)))
                if (QListWidgetItem* entry = frm.lboxKxItems->item(row))
                    entry->setSelected(true);
                else
                    throw Failure{kBadArguments, QStringLiteral("no row %1").arg(row)};
            (up ? frm.btnUp : frm.btnDown)->click();
        }
        PrintEntries(*frm.lboxKxItems);
        frm.btnOk->click();
        return frm.result();
    };
    canvas.EditInputOrder();
    Save(canvas, args[3]);
    return kOk;
}

int PrintItems(TKxWnd& canvas, ToolDialogs& dialogs, const QStringList& args) {
    if (args.size() != 3)
        throw Failure{kBadArguments, QStringLiteral("printitems IN")};
    Load(canvas, args[2]);
    dialogs.OnExec = [](QDialog& d) {
        auto& frm = dynamic_cast<TfrmExpManage&>(d);
        frm.show();
        PrintEntries(*frm.lboxPrintItem);
        frm.btnCancel->click();
        return frm.result();
    };
    canvas.EditFormulas();
    return kOk;
}

int Formulas(TKxWnd& canvas, ToolDialogs& dialogs, const QStringList& args) {
    if (args.size() < 4)
        throw Failure{kBadArguments, QStringLiteral("formulas IN OUT LINE...")};
    Load(canvas, args[2]);
    dialogs.OnExec = [&](QDialog& d) {
        auto& frm = dynamic_cast<TfrmExpManage&>(d);
        frm.show();
        for (int i = 4; i < args.size(); ++i) {
            frm.mmExp->setText(args[i]);
            frm.btnNew->click();
            if (!frm.mmExp->text().isEmpty())
                throw Failure{kRefused, QString()}; // the dialog has shown its message
        }
        frm.btnOk->click();
        return frm.result();
    };
    canvas.EditFormulas();
    Save(canvas, args[3]);
    return kOk;
}

// The window's picture with the popup drawn where it lies on the screen.
QImage Picture(QWidget& window, QWidget* popup) {
    QImage shot = window.grab().toImage();
    if (!popup || !popup->isVisible())
        return shot;
    const QPoint at = window.mapFromGlobal(popup->pos());
    QImage both(std::max(shot.width(), at.x() + popup->width()),
                std::max(shot.height(), at.y() + popup->height()), QImage::Format_RGB32);
    both.fill(Qt::darkGray);
    QPainter p(&both);
    p.drawImage(0, 0, shot);
    p.drawImage(at, popup->grab().toImage());
    return both;
}

int Shot(QWidget& window, TKxWnd& canvas, TframeInsp& inspector, ToolDialogs& dialogs,
         const QStringList& args) {
    if (args.size() < 5)
        throw Failure{kBadArguments,
                      QStringLiteral("shot IN I|inputorder|formulas OUT.png [row=R] [fold=R] [popup]")};
    const QString out = args[4];
    const auto save = [&](const QImage& image) {
        if (!image.save(out))
            throw Failure{kBadTemplate, QStringLiteral("cannot write ") + out};
    };
    if (args[3] == QLatin1String("inputorder") || args[3] == QLatin1String("formulas")) {
        Load(canvas, args[2]);
        dialogs.OnExec = [&](QDialog& d) {
            d.show();
            QCoreApplication::processEvents();
            if (auto* frm = qobject_cast<TfrmExpManage*>(&d)) {
                frm->lboxPrintItem->setCurrentRow(0);
                frm->mmExp->setText(QStringLiteral("合计=Edit1*2"));
            }
            save(d.grab().toImage());
            return 2;
        };
        if (args[3] == QLatin1String("inputorder"))
            canvas.EditInputOrder();
        else
            canvas.EditFormulas();
        return kOk;
    }
    ShowItem(canvas, inspector, args);
    window.show();
    QCoreApplication::processEvents();
    bool popup = false;
    for (int i = 5; i < args.size(); ++i) {
        const QString value = args[i].section(QLatin1Char('='), 1);
        if (args[i].startsWith(QLatin1String("row=")))
            inspector.PBMouseDown(inspector.SplitterX + 10, ParseIndex(value) * inspector.RowHeight + 1);
        else if (args[i].startsWith(QLatin1String("fold=")))
            inspector.PBMouseDown(2, ParseIndex(value) * inspector.RowHeight + 1);
        else if (args[i] == QLatin1String("popup"))
            popup = true;
        else
            throw Failure{kBadArguments, QStringLiteral("unknown option: ") + args[i]};
    }
    if (popup) {
        inspector.ComboBtnMouseDown();
        inspector.ComboBtnClick();
    }
    QCoreApplication::processEvents();
    save(Picture(inspector, inspector.Popup()));
    return kOk;
}

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    kx::InstallFontSubstitutes();
    ToolDialogs dialogs;
    kx::ScopedDialogService scope(dialogs);
    const QStringList args = QCoreApplication::arguments();
    QWidget window;
    TKxWnd canvas(&window);
    TframeInsp inspector(&window);
    inspector.setGeometry(640, 0, 300, 600);
    canvas.setGeometry(0, 0, 640, 600);
    try {
        const QString command = args.value(1);
        if (command == QLatin1String("rows"))
            return Rows(canvas, inspector, args);
        if (command == QLatin1String("choices"))
            return Choices(canvas, inspector, args);
        if (command == QLatin1String("set"))
            return Set(canvas, inspector, args);
        if (command == QLatin1String("inputorder"))
            return InputOrder(canvas, dialogs, args);
        if (command == QLatin1String("printitems"))
            return PrintItems(canvas, dialogs, args);
        if (command == QLatin1String("formulas"))
            return Formulas(canvas, dialogs, args);
        if (command == QLatin1String("shot"))
            return Shot(window, canvas, inspector, dialogs, args);
        throw Failure{kBadArguments,
                      QStringLiteral("usage: kxprops rows|choices|set|inputorder|printitems|formulas ...")};
    } catch (const Failure& f) {
        if (!f.message.isEmpty())
            std::fprintf(stderr, "%s\n", f.message.toUtf8().constData());
        return f.code;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return kBadArguments;
    }
}
