// The floor of the batch benchmark: the pages bathprint-driver prints, drawn the way a small program
// doing only the essential work would, with Qt alone. A QPdfWriter at 1200 dpi, as our PDF printer,
// the painter scaled from template units (1/96 inch); for each row a page with its twenty texts, each
// one drawText into its box in "AR PL UMing CN" of 13 units (an auto-fit box's font scaled down from
// one measurement at that size when the text is wider than the box; one font per size, made once),
// and the Code 128B bars of its code, each bar one fillRect, with the code in 12 units under them.
//
//   batch_floor LAYOUT ROWS_CSV OUT_PDF
//
// LAYOUT (floor.txt of make_bench_batch.py): "page WIDTH HEIGHT PAPER_W_MM PAPER_H_MM", twenty lines
// "text LEFT TOP WIDTH HEIGHT FIT" in the rows' column order, "barcode LEFT TOP WIDTH HEIGHT".
// ROWS_CSV: a title line, then one row a page. Prints "pages N" and exits 0; 1 on bad input.
#include "kxBarcod.h"

#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextStream>

#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

namespace {

struct Box {
    QRectF rect;
    bool fit = false;
};

struct Layout {
    QSizeF paperMm;
    std::vector<Box> texts;
    QRectF barcode;
};

bool ReadLayout(const QString& path, Layout& layout) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QStringList w = in.readLine().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (w.size() >= 5 && w[0] == QLatin1String("page"))
            layout.paperMm = QSizeF(w[3].toDouble(), w[4].toDouble());
        else if (w.size() >= 6 && w[0] == QLatin1String("text"))
            layout.texts.push_back(
                {QRectF(w[1].toDouble(), w[2].toDouble(), w[3].toDouble(), w[4].toDouble()), w[5] == "1"});
        else if (w.size() >= 5 && w[0] == QLatin1String("barcode"))
            layout.barcode = QRectF(w[1].toDouble(), w[2].toDouble(), w[3].toDouble(), w[4].toDouble());
    }
    return !layout.texts.empty() && layout.paperMm.isValid();
}

const QFont& FontOfSize(int pixels) {
    static std::map<int, QFont> fonts;
    auto it = fonts.find(pixels);
    if (it == fonts.end()) {
        QFont font(QStringLiteral("AR PL UMing CN"));
        font.setPixelSize(pixels);
        it = fonts.emplace(pixels, font).first;
    }
    return it->second;
}

void DrawText(QPainter& p, const Box& box, const QString& text) {
    constexpr int own = 13;
    int size = own;
    if (box.fit) {
        const double width = QFontMetricsF(FontOfSize(own)).horizontalAdvance(text);
        if (width > box.rect.width())
            size = std::max(1, static_cast<int>(own * box.rect.width() / width));
    }
    p.setFont(FontOfSize(size));
    p.drawText(box.rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
}

void DrawBars(QPainter& p, const QRectF& rect, const QByteArray& code) {
    TkxBarcod encoder;
    encoder.SetTyp(bcCode128B);
    encoder.SetText(code);
    const QByteArray pattern = encoder.MakeData();
    const std::array<int, 4> w = encoder.ModuleWidths();
    const double scale = rect.width() / encoder.PatternWidth(pattern);
    const double bars = std::round(rect.height() / scale) - 16;
    p.save();
    p.translate(rect.topLeft());
    p.scale(scale, scale);
    int x = 0;
    for (const char e : pattern) {
        const int width = w[static_cast<std::size_t>(e >= 'A' ? e - 'A' : (e - '0') % 5)];
        if (e >= '5')
            p.fillRect(QRectF(x, 0, width, bars + 1), Qt::black);
        x += width;
    }
    p.setFont(FontOfSize(12));
    p.drawText(QRectF(0, bars + 2, x, 14), Qt::AlignHCenter | Qt::AlignTop, QString::fromLatin1(code));
    p.restore();
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: batch_floor LAYOUT ROWS_CSV OUT_PDF\n");
        return 1;
    }
    Layout layout;
    QFile rows(QString::fromLocal8Bit(argv[2]));
    if (!ReadLayout(QString::fromLocal8Bit(argv[1]), layout) ||
        !rows.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "batch_floor: cannot read the layout or the rows\n");
        return 1;
    }
    QPdfWriter writer(QString::fromLocal8Bit(argv[3]));
    writer.setPageSize(QPageSize(layout.paperMm, QPageSize::Millimeter));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(1200);
    QPainter p(&writer);
    p.scale(1200.0 / 96.0, 1200.0 / 96.0);
    p.setPen(Qt::black);
    QTextStream in(&rows);
    in.readLine(); // the title line
    int pages = 0;
    while (!in.atEnd()) {
        const QStringList cells = in.readLine().split(QLatin1Char(','));
        if (cells.size() < static_cast<qsizetype>(layout.texts.size()) + 1)
            continue;
        if (pages++ > 0)
            writer.newPage();
        for (std::size_t i = 0; i < layout.texts.size(); ++i)
            DrawText(p, layout.texts[i], cells[static_cast<qsizetype>(i)]);
        DrawBars(p, layout.barcode, cells[static_cast<qsizetype>(layout.texts.size())].toLatin1());
    }
    p.end();
    std::printf("pages %d\n", pages);
    return 0;
}
