// One printed page of a sheet on the largest paper a workbook file may give (5 m x 5 m) against an
// A4 page of the same sheet: the print preview (the preview window's paint of a 1280 x 800 client at
// 100 %) and printing the page on a PDF printer. The sheet: 40 columns of 80 pixels, 4000 rows of
// 19, every cell a 10-byte text with borders, one of 4 looks, 40 merges of 2 x 2 at the start; the
// large page holds all 40 columns and about 990 rows. Both papers carry the A4 paper code, so the
// printer's page is A4 in both. Also the hostile workbooks of the fuzz findings: loaded, laid out
// and their first page previewed.
//   QT_QPA_PLATFORM=offscreen build-bench/bin/grid_page_bench
#include "CKXGridPreview.h"
#include "CKXGridSheet.h"
#include "CPrintLayout.h"
#include "CXmlDocument.h"
#include "KXGridPrinting.h"
#include "KXWorkbookIO.h"

#include "kx/KxPrinterSystem.h"
#include "qt_bench_main.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr std::int32_t kCols = 40;
constexpr std::int32_t kRows = 4000;
const QSize kClient(1280, 800);

std::unique_ptr<CKXGridSheet> MakeSheet() {
    auto sheet = std::make_unique<CKXGridSheet>("Bench", kCols, kRows, 80, 19, 0);
    CKXGridSheet& s = *sheet;
    std::uint32_t looks[4];
    for (int i = 0; i < 4; ++i) {
        CKXGeneralStyle g;
        g.Init();
        g.BgColor = i % 2 ? 0x00F0F0F0 : 0x00FFFFFF;
        g.Bold = i == 1;
        g.HorzAlign = i % 3;
        g.LeftBorder = g.TopBorder = g.RightBorder = g.BottomBorder = 1;
        looks[i] = s.AppendLoadedGeneralStyle(g);
    }
    char text[16];
    for (std::int32_t c = 0; c < kCols; ++c) {
        for (std::int32_t r = 0; r < kRows; ++r) {
            std::snprintf(text, sizeof text, "R%05dC%03d", r, c);
            s.SetCellText(c, r, QByteArrayView(text, 10));
            s.SetCellStyleIds(c, r, looks[(c + r) % 4], 0);
        }
    }
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 8; ++j)
            s.MergeCells(1 + 3 * i, 2 + 5 * j, 2 + 3 * i, 3 + 5 * j);
    return sheet;
}

// A4 (the default) or the largest paper, both with the A4 paper code.
void SetPaper(CKXGridSheet& s, bool largest) {
    PRTPARA p = s.GetPrtPara();
    p.Width = largest ? 50000 : 2100;
    p.Height = largest ? 50000 : 2970;
    s.SetPrtPara(p);
}

struct Fixture {
    Fixture()
        : sheet(MakeSheet()) {
        pdf.name = QStringLiteral("pdf");
        pdf.outputPath = dir.filePath(QStringLiteral("page.pdf"));
        printers.AddPrinter(pdf);
        printers.SetSpoolDir(dir.path());
        preview.show();
        QApplication::processEvents();
        preview.resize(kClient + (preview.size() - preview.viewport()->size()));
        QApplication::processEvents();
        if (preview.viewport()->size() != kClient) {
            std::fputs("grid_page_bench: cannot size the preview\n", stderr);
            std::abort();
        }
    }
    std::unique_ptr<CKXGridSheet> sheet;
    QTemporaryDir dir;
    kx::PdfPrinter pdf;
    kx::PdfPrinterSystem printers;
    CKXGridPreview preview;
};

std::unique_ptr<Fixture> g_fixture; // made in main, after the application object

// Lays the sheet out and paints the preview's client, as opening the preview does.
void PreviewPage(CKXGridSheet& sheet, QImage& image) {
    Fixture& f = *g_fixture;
    CPrintLayout layout;
    layout.Paginate(sheet);
    f.preview.SetLayout(&layout);
    f.preview.viewport()->render(&image);
    f.preview.SetLayout(nullptr);
}

void BM_Preview(benchmark::State& state) {
    Fixture& f = *g_fixture;
    SetPaper(*f.sheet, state.range(0) != 0);
    QImage image(kClient, QImage::Format_RGB32);
    for (auto _ : state) {
        PreviewPage(*f.sheet, image);
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_PrintPdf(benchmark::State& state) {
    Fixture& f = *g_fixture;
    SetPaper(*f.sheet, state.range(0) != 0);
    const kx::ScopedPrinterSystem scope(f.printers);
    for (auto _ : state) {
        CPrintLayout layout;
        layout.Paginate(*f.sheet);
        KXPrintPages(layout, f.pdf.name, 0, 0);
    }
    state.counters["pdf_bytes"] = double(QFile(f.pdf.outputPath).size());
}

// The hostile workbooks of the fuzz findings, each loaded, laid out and its first page previewed:
// 0 the 706-byte binary workbook with a paper of kilometres, 1 an XML workbook of a 120 x 3000 sheet
// on a paper of 150 m x 900 m, 2 the same sheet at 2 % zoom with a merge of nearly all of it.
struct Finding {
    const char* path;
    bool xml;
};
const Finding kFindings[] = {
    {KX_GRID_FUZZ_DIR "/grid-file-findings/timeout-paper-of-kilometres", false},
    {KX_GRID_FUZZ_DIR "/grid-xml-findings/timeout-paper-of-kilometres.xml", true},
    {KX_GRID_FUZZ_DIR "/grid-xml-findings/timeout-08e006634f4edc17e179a40a370cddea63032dba", true},
};

void BM_PreviewFinding(benchmark::State& state) {
    const Finding& finding = kFindings[state.range(0)];
    QFile file(QString::fromUtf8(finding.path));
    if (!file.open(QIODevice::ReadOnly)) {
        state.SkipWithError("no finding file");
        return;
    }
    const QByteArray bytes = file.readAll();
    QImage image(kClient, QImage::Format_RGB32);
    for (auto _ : state) {
        KXSheetList sheets;
        CXmlDocument doc;
        const bool loaded = finding.xml ? doc.OpenFromBytes(bytes) && LoadSheetsFromDom(doc, sheets)
                                        : LoadWorkbookFromBytes(bytes, sheets);
        if (!loaded || sheets.empty()) {
            state.SkipWithError("the finding does not load");
            return;
        }
        PreviewPage(*sheets[0], image);
    }
}

} // namespace

BENCHMARK(BM_Preview)->ArgName("largest")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintPdf)->ArgName("largest")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewFinding)->ArgName("finding")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return RunWidgetBenchmarks(argc, argv, g_fixture);
}
