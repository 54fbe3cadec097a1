// The grid view's painting: a full paint of a 1280 x 800 client near the sheet's start and far
// into it (nothing may grow with the sheet's size), and one scroll step against a full paint.
// The sheet is full: 256 x 65536 cells, each with a 10-byte text, one of 8 looks and one of 4
// number formats, and 40 merges in view at both places.
//   QT_QPA_PLATFORM=offscreen build-bench/bin/grid_view_bench
#include "CKXGridEditor.h"
#include "CKXGridSheet.h"

#include "qt_bench_main.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr std::int32_t kCols = 256;
constexpr std::int32_t kRows = 65536;
const QSize kClient(1280, 800);

// Eight looks: colours, bold, italic, underline, alignments, a bordered one, a larger font.
void AddLooks(CKXGridSheet& s, std::uint32_t (&ids)[8]) {
    for (int i = 0; i < 8; ++i) {
        CKXGeneralStyle g;
        g.Init();
        g.BgColor = i % 2 ? 0x00F0F0F0 : 0x00FFFFFF;
        g.FgColor = std::uint32_t(i) * 0x00101010;
        g.Bold = i == 1 || i == 5;
        g.Italic = i == 2;
        g.Underline = i == 3;
        g.HorzAlign = i % 3;
        g.VertAlign = (i / 3) % 3;
        g.RightBorder = g.BottomBorder = i == 4 ? 1 : 0;
        g.FontSize = i == 6 ? 12 : 9;
        ids[i] = s.AppendLoadedGeneralStyle(g);
    }
}

// Text, a number with two decimals and commas, a percentage, a date layout in Chinese numerals.
void AddFormats(CKXGridSheet& s, std::uint32_t (&ids)[4]) {
    for (int i = 0; i < 4; ++i) {
        CKXDataShowStyle f;
        f.Init();
        f.ShowFormat = i;
        f.Number = {false, 2, true, 0, 1};
        f.Percent = {false, 1};
        f.DataTimeFormat = 0;
        ids[i] = s.AppendLoadedDataShowStyle(f);
    }
}

// 40 merges of 2 x 2 cells over a client's worth of cells from (col, row) on.
void AddMerges(CKXGridSheet& s, std::int32_t col, std::int32_t row) {
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 8; ++j)
            s.MergeCells(col + 1 + 3 * i, row + 2 + 5 * j, col + 2 + 3 * i, row + 3 + 5 * j);
}

std::unique_ptr<CKXGridSheet> MakeSheet() {
    auto sheet = std::make_unique<CKXGridSheet>("Bench", kCols, kRows, 80, 19, 0);
    CKXGridSheet& s = *sheet;
    std::uint32_t looks[8], formats[4];
    AddLooks(s, looks);
    AddFormats(s, formats);
    char text[16];
    for (std::int32_t c = 0; c < kCols; ++c) {
        for (std::int32_t r = 0; r < kRows; ++r) {
            const int kind = (c + r) % 4;
            if (kind == 3)
                std::snprintf(text, sizeof text, "20%02d-%02d-%02d", r % 100, 1 + r % 12, 1 + c % 28);
            else if (kind == 0)
                std::snprintf(text, sizeof text, "T%02X%07X", c, r);
            else
                std::snprintf(text, sizeof text, "%07d.%02d", (c * kRows + r) % 10000000, r % 100);
            s.SetCellText(c, r, QByteArrayView(text, 10));
            s.SetCellStyleIds(c, r, looks[(c / 2 + r) % 8], formats[kind]);
        }
    }
    AddMerges(s, 0, 0);
    AddMerges(s, 240, 65000);
    s.SetSelection(3, 3, 6, 9, 3, 3);
    return sheet;
}

struct Fixture {
    Fixture()
        : sheet(MakeSheet()) {
        sheet->SetOwnerWnd(&view);
        view.AttachSheet(sheet.get());
        view.resize(kClient);
        view.show();
        QApplication::processEvents();
        view.resize(kClient + (view.size() - view.viewport()->size()));
        QApplication::processEvents();
        if (view.viewport()->size() != kClient) {
            std::fputs("grid_view_bench: cannot size the view\n", stderr);
            std::abort();
        }
    }
    ~Fixture() {
        view.AttachSheet(nullptr);
        sheet->SetOwnerWnd(nullptr);
    }
    void ScrollTo(std::int32_t col, std::int32_t row) {
        sheet->ScrollCol = col;
        sheet->ScrollRow = row;
        view.UpdateScrollBars();
        QApplication::processEvents();
    }
    std::unique_ptr<CKXGridSheet> sheet;
    CKXGridEditor view;
};

// Made in main, after the application object and before any timing; gone before it.
std::unique_ptr<Fixture> g_fixture;

Fixture& Shared() {
    return *g_fixture;
}

void FullPaint(benchmark::State& state, std::int32_t col, std::int32_t row) {
    Fixture& f = Shared();
    f.ScrollTo(col, row);
    QImage image(kClient, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter p(&image);
        f.view.PaintTo(p, QRect(QPoint(0, 0), kClient));
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_FullPaintNear(benchmark::State& state) {
    FullPaint(state, 0, 0);
}
void BM_FullPaintFar(benchmark::State& state) {
    FullPaint(state, 240, 65000);
}

// One step down (and, untimed, back up), its repaint of the uncovered strip included.
void BM_ScrollStepDown(benchmark::State& state) {
    Fixture& f = Shared();
    f.ScrollTo(0, 100);
    for (auto _ : state) {
        f.view.ScrollOneStep(0, 1);
        QApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        state.PauseTiming();
        f.view.ScrollOneStep(0, -1);
        QApplication::processEvents();
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_FullPaintNear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullPaintFar)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollStepDown)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return RunWidgetBenchmarks(argc, argv, g_fixture);
}
