// The grid view's clipboard text: BuildClipboardText of a whole sheet, and PasteText of that
// block into an empty sheet of the same size shown in a view, at 65536 and at 32768 rows of 20
// columns of 8-byte texts. Both must grow linearly: no quadratic string or region growth.
//   QT_QPA_PLATFORM=offscreen build-bench/bin/grid_clip_bench
#include "CKXGridEditor.h"
#include "CKXGridSheet.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

constexpr std::int32_t kCols = 20;

// A sheet shown in a view, as the control sets them up.
struct Shown {
    explicit Shown(std::int32_t rows)
        : sheet("S", kCols, rows, 80, 19, 0) {
        sheet.SetOwnerWnd(&view);
        view.AttachSheet(&sheet);
        view.resize(1280, 800);
        sheet.SetSelection(0, 0, kCols - 1, rows - 1, 0, 0);
    }
    ~Shown() {
        view.AttachSheet(nullptr);
        sheet.SetOwnerWnd(nullptr);
    }
    CKXGridEditor view;
    CKXGridSheet sheet;
};

// Every cell an 8-byte text, different from its neighbours.
void Fill(CKXGridSheet& sheet) {
    for (std::int32_t col = 0; col < sheet.ColCount(); ++col)
        for (std::int32_t row = 0; row < sheet.RowCount(); ++row)
            sheet.SetCellText(col, row, QByteArray::number(10000000 + row * kCols + col).right(8));
}

void BM_BuildClipboardText(benchmark::State& state) {
    Shown shown(static_cast<std::int32_t>(state.range(0)));
    Fill(shown.sheet);
    for (auto _ : state) {
        const QByteArray text = shown.view.BuildClipboardText();
        benchmark::DoNotOptimize(text.constData());
    }
}

void BM_PasteText(benchmark::State& state) {
    const auto rows = static_cast<std::int32_t>(state.range(0));
    QByteArray block;
    {
        Shown source(rows);
        Fill(source.sheet);
        block = source.view.BuildClipboardText();
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto target = std::make_unique<Shown>(rows);
        target->sheet.SetSelection(0, 0, 0, 0, 0, 0);
        state.ResumeTiming();
        target->view.PasteText(block);
        state.PauseTiming();
        target.reset();
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_BuildClipboardText)->Arg(32768)->Arg(65536)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PasteText)->Arg(32768)->Arg(65536)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
