// grdprobe FILE: reads a legacy grid file (*.grd, "KXGrid 1.0") with TKXGridFile and prints it as
// JSON: per sheet its name, counts, widths, heights, the cells that hold a text, a font or a link
// (texts as UTF-8 with their byte counts), the font table with use counts, the current cell; the
// header texts, pick lists and the counts of scripts and aliases. Exit 0; or the error's what()
// on stderr and exit 1 (2 for a wrong command line).
#include "untKXGridFile.h"

#include "kx/Cp936.h"
#include "kx/QtBytes.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace {

QString Utf8(const QByteArray& cp936) {
    return QString::fromStdString(kx::Cp936ToUtf8(kx::View(cp936)));
}

QJsonObject SheetJson(const TKXGridSheet& s) {
    QJsonArray widths, heights, fonts, cells;
    for (int c = 0; c < s.ColCount(); ++c)
        widths.append(s.ColumnWidth(c));
    for (int r = 0; r < s.RowCount(); ++r)
        heights.append(s.RowHeight(r));
    for (const TKXGridFontStyle& f : s.Fonts)
        fonts.append(QJsonObject{{"face", Utf8(f.FaceName)}, {"size", f.Size}, {"uses", f.UseCount}});
    for (int r = 0; r < s.RowCount(); ++r) {
        for (int c = 0; c < s.ColCount(); ++c) {
            const TKXGridCell& cell = *s.Cell(r, c);
            const bool hasLink = cell.LinkRow >= 0 || cell.LinkCol >= 0;
            if (cell.Text.isEmpty() && cell.Font < 0 && !hasLink)
                continue;
            QJsonObject o{{"row", r}, {"col", c}, {"text", Utf8(cell.Text)}, {"bytes", cell.Text.size()}};
            if (cell.Font >= 0)
                o["font"] = cell.Font;
            if (hasLink)
                o["link"] =
                    QJsonObject{{"row", cell.LinkRow}, {"col", cell.LinkCol}, {"resolved", cell.Linked}};
            cells.append(o);
        }
    }
    return {{"name", Utf8(s.Name())},
            {"rows", s.RowCount()},
            {"cols", s.ColCount()},
            {"widths", widths},
            {"heights", heights},
            {"fonts", fonts},
            {"current", s.CurrentCell() ? QJsonValue(QJsonArray{s.CurrentRow, s.CurrentCol}) : QJsonValue()},
            {"cells", cells}};
}

QJsonObject FileJson(const TKXGridFile& f) {
    QJsonArray sheets, headers, picks;
    for (int i = 0; i < f.SheetCount(); ++i)
        sheets.append(SheetJson(*f.Sheet(i)));
    for (const QByteArray& h : f.HeaderTexts)
        headers.append(Utf8(h));
    for (const TKXGridPickItem& p : f.PickLists) {
        QJsonArray items;
        for (const QByteArray& item : p.Items)
            items.append(Utf8(item));
        picks.append(QJsonObject{{"name", Utf8(p.Name)}, {"items", items}});
    }
    return {{"headers", headers},
            {"sheets", sheets},
            {"pickLists", picks},
            {"scripts", static_cast<qint64>(f.Scripts.size())},
            {"aliases", static_cast<qint64>(f.CellAliases.size())}};
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: grdprobe FILE\n", stderr);
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    try {
        TKXGridFile file;
        if (!file.LoadFromFile(path)) {
            std::fprintf(stderr, "文件不存在：%s\n", argv[1]);
            return 1;
        }
        const QByteArray json = QJsonDocument(FileJson(file)).toJson(QJsonDocument::Indented);
        std::fwrite(json.constData(), 1, static_cast<std::size_t>(json.size()), stdout);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
