// The fill-in document on the benchmark template (100 input items, 20 labels and lines, 50
// formula lines) and its 1000 records: filling in and printing a bill onto a 600 dpi PDF page,
// a batch of 1000 bills into one PDF file, one committed value with its recalculation, the
// print painting alone, and bare QPainter::drawText of the same texts as a yardstick.
// Goals: at least 200 bills/s for the batch; under 1 ms for a commit with its recalculation.
#include "untKxFillInDoc.h"

#include "kx/FontSubstitutes.h"

#include <QFile>
#include <QGuiApplication>
#include <QPageSize>
#include <QPaintEngine>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTextItem>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr int kDpi = 600;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "bench_fillin: %s\n", what);
    std::exit(1);
}

QByteArray ReadFixture(const char* name) {
    QFile f(QStringLiteral(KX_FIXTURE_DIR "/") + QString::fromLatin1(name));
    if (!f.open(QIODevice::ReadOnly))
        Fail(name);
    return f.readAll();
}

// "kind TAB name TAB value TAB extra" lines, records separated by an empty line.
std::vector<TKxPrintRecord> ReadRecords(const QByteArray& data) {
    std::vector<TKxPrintRecord> records(1);
    for (const QByteArray& line : data.split('\n')) {
        if (line.isEmpty()) {
            if (!records.back().empty())
                records.emplace_back();
            continue;
        }
        const QList<QByteArray> f = line.split('\t');
        records.back().push_back(
            {static_cast<std::uint8_t>(f.value(0).toInt()), f.value(1), f.value(2), f.value(3)});
    }
    if (records.back().empty())
        records.pop_back();
    return records;
}

struct Bench {
    TKxFillInDoc doc;
    std::vector<TKxPrintRecord> records;
    QTemporaryDir dir;

    Bench() {
        if (!doc.LoadFromStream(ReadFixture("bench_100x50.tpl")))
            Fail("bench_100x50.tpl does not load");
        records = ReadRecords(ReadFixture("bench_100x50.tsv"));
        if (records.size() != 1000 || records[0].size() != 100 || doc.ExpList().size() != 50)
            Fail("bench_100x50 has not the benchmark's shape");
    }
};

Bench& Data() {
    static Bench b;
    return b;
}

// A 600 dpi A4 PDF printer with zero margins, the painter mapping one logical unit to 1/96 inch.
struct Pdf {
    QPrinter printer{QPrinter::HighResolution};
    QPainter painter;

    explicit Pdf(const QString& file) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setFullPage(false);
        printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        printer.setResolution(kDpi);
        if (!painter.begin(&printer))
            Fail("cannot write the PDF file");
        painter.scale(kDpi / 96.0, kDpi / 96.0);
    }
    void NewPage() {
        if (!printer.newPage())
            Fail("cannot start a page");
    }
};

QString PdfPath(const char* name) {
    return Data().dir.filePath(QString::fromLatin1(name));
}

void BM_BillToPdf600(benchmark::State& state) {
    Bench& b = Data();
    Pdf pdf(PdfPath("bills.pdf"));
    std::size_t i = 0;
    for (auto _ : state) {
        if (i != 0)
            pdf.NewPage();
        b.doc.SetItemValues(b.records[i++ % b.records.size()]);
        b.doc.PaintTo(pdf.painter, 0, 0);
    }
    pdf.painter.end(); // after the timed loop
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_BillToPdf600)->Unit(benchmark::kMillisecond);

void BM_Batch1000(benchmark::State& state) {
    Bench& b = Data();
    for (auto _ : state) {
        Pdf pdf(PdfPath("batch.pdf"));
        for (std::size_t i = 0; i < b.records.size(); ++i) {
            if (i != 0)
                pdf.NewPage();
            b.doc.SetItemValues(b.records[i]);
            b.doc.PaintTo(pdf.painter, 0, 0);
        }
        pdf.painter.end(); // the file is complete here
    }
    // items_per_second is bills per second.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * b.records.size()));
}
BENCHMARK(BM_Batch1000)->Unit(benchmark::kMillisecond);

void BM_RecalcAfterCommit(benchmark::State& state) {
    Bench& b = Data();
    b.doc.SetItemValues(b.records[0]);
    TKxItem* edit = b.doc.FindItemByName("E0");
    if (!edit)
        Fail("no E0");
    const QByteArray texts[2] = {"12.5", "13.75"}; // alternate, so that every commit changes the value
    int n = 0;
    for (auto _ : state)
        b.doc.CommitValue(*edit, texts[n++ & 1]); // stores, then recalculates the 50 lines
}
BENCHMARK(BM_RecalcAfterCommit)->Unit(benchmark::kMicrosecond);

// Paints onto one page; a fresh page now and then (untimed) keeps the page's content small.
template <class Paint> void OnPages(benchmark::State& state, const char* file, Paint paint) {
    Pdf pdf(PdfPath(file));
    int onPage = 0;
    for (auto _ : state) {
        paint(pdf.painter);
        if (++onPage == 50) {
            state.PauseTiming();
            pdf.NewPage();
            onPage = 0;
            state.ResumeTiming();
        }
    }
    pdf.painter.end(); // after the timed loop
}

void BM_PaintToOnly(benchmark::State& state) {
    Bench& b = Data();
    b.doc.SetItemValues(b.records[0]);
    OnPages(state, "paint.pdf", [&](QPainter& p) { b.doc.PaintTo(p, 0, 0); });
}
BENCHMARK(BM_PaintToOnly)->Unit(benchmark::kMicrosecond);

// Collects the texts a painting draws, with their fonts and baseline origins in logical units.
struct DrawnText {
    QPointF at;
    QFont font;
    QString text;
};

class TextCapture : public QPaintDevice {
public:
    TextCapture()
        : engine_(std::make_unique<Engine>()) {}
    QPaintEngine* paintEngine() const override { return engine_.get(); }
    std::vector<DrawnText>& Texts() { return engine_->texts; }

protected:
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
        case PdmWidth:
        case PdmHeight:
            return 4000;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return 1 << 24;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return static_cast<int>(devicePixelRatioFScale());
        default:
            return 0;
        }
    }

private:
    struct Engine : QPaintEngine {
        Engine()
            : QPaintEngine(QPaintEngine::AllFeatures) {}
        std::vector<DrawnText> texts;
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        Type type() const override { return QPaintEngine::User; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
        void drawPath(const QPainterPath&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF& p, const QTextItem& ti) override {
            texts.push_back({painter()->deviceTransform().map(p), ti.font(), ti.text()});
        }
    };
    std::unique_ptr<Engine> engine_;
};

void BM_BaselineDrawText(benchmark::State& state) {
    Bench& b = Data();
    b.doc.SetItemValues(b.records[0]);
    TextCapture capture;
    {
        QPainter p(&capture);
        b.doc.PaintTo(p, 0, 0);
    }
    const std::vector<DrawnText> texts = capture.Texts();
    OnPages(state, "baseline.pdf", [&](QPainter& p) {
        for (const DrawnText& t : texts) {
            p.setFont(t.font);
            p.drawText(t.at, t.text);
        }
    });
    state.counters["texts"] = static_cast<double>(texts.size());
}
BENCHMARK(BM_BaselineDrawText)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    kx::InstallFontSubstitutes();
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
