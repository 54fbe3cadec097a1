// Reading a whole sheet through the control, as batch printing and the designer do: every text by
// GetCell and Text through dispatch into the dlopen'ed libKXGrid.so, against the same texts read
// straight from the model with the same code page 936 to UTF-16 conversion. The sheet is 65536 x 20
// short texts, Chinese with digits in even columns and ASCII in odd ones, written once with the
// model and loaded into the control. The module must be registered ($KXCOM_REGISTRY, run.sh).
#include "KXGridLib.h"
#include "KXWorkbookIO.h"

#include "kx/Cp936.h"
#include "kx/QtBytes.h"
#include "kx/kxcom.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr std::int32_t kCols = 20;
constexpr std::int32_t kRows = 65536;

QByteArray CellText(std::int32_t col, std::int32_t row) {
    if (col % 2 == 0)
        return kx::ToCp936(QStringLiteral("客户%1号").arg(row * kCols + col)).value();
    return "R" + QByteArray::number(row) + "C" + QByteArray::number(col);
}

struct Fixture {
    std::shared_ptr<CKXGridSheet> sheet;
    KXGridLib::KxGridSheet proxy;
    kxcom::ComPtr<kxcom::IDispatch> grid;
};

Fixture& Setup() {
    static Fixture f = [] {
        Fixture out;
        out.sheet = std::make_shared<CKXGridSheet>("数据", kCols, kRows, 80, 19, 0);
        for (std::int32_t c = 0; c < kCols; ++c)
            for (std::int32_t r = 0; r < kRows; ++r)
                out.sheet->SetCellText(c, r, CellText(c, r));
        QTemporaryDir dir;
        const QString file = dir.filePath("sheet.pd");
        if (!SaveWorkbook(file, {out.sheet})) {
            std::fprintf(stderr, "cannot write the workbook\n");
            std::exit(1);
        }
        if (const kxcom::HRESULT hr = kxcom::CreateInstance(KXGridLib::CLSID_KXGrid, out.grid);
            hr != kxcom::S_OK) {
            std::fprintf(stderr, "cannot create the grid: %s %s\n", kxcom::HresultText(hr).c_str(),
                         kxcom::LastErrorText().c_str());
            std::exit(1);
        }
        const KXGridLib::KxGrid grid(out.grid);
        if (!grid.Load(file)) {
            std::fprintf(stderr, "the grid cannot load the workbook\n");
            std::exit(1);
        }
        out.proxy = grid.GetSheet(0);
        return out;
    }();
    return f;
}

void BM_DirectRead(benchmark::State& state) {
    CKXGridSheet& sheet = *Setup().sheet;
    kx::Cp936Decoder decoder;
    std::u16string text;
    for (auto _ : state) {
        std::size_t units = 0;
        for (std::int32_t r = 0; r < kRows; ++r) {
            for (std::int32_t c = 0; c < kCols; ++c) {
                decoder.decode(kx::View(sheet.GetCellText(c, r)), text);
                units += text.size();
            }
        }
        benchmark::DoNotOptimize(units);
    }
    state.counters["cells"] = double(kCols) * kRows;
}

// What a host gets: the cell object, then its text as UTF-16, each by one call.
void BM_DispatchRead(benchmark::State& state) {
    kxcom::IDispatch* const sheet = Setup().proxy.dispatch();
    for (auto _ : state) {
        std::size_t units = 0;
        for (std::int32_t r = 0; r < kRows; ++r) {
            for (std::int32_t c = 0; c < kCols; ++c) {
                const kxcom::Variant cell =
                    kxcom::Call(sheet, KXGridLib::SheetId::GetCell, kxcom::DISPATCH_METHOD,
                                {kxcom::Variant::I4(c), kxcom::Variant::I4(r)});
                units += kxcom::Call(cell.dispatch(), KXGridLib::CellId::Text, kxcom::DISPATCH_PROPERTYGET)
                             .bstr()
                             .size();
            }
        }
        benchmark::DoNotOptimize(units);
    }
    state.counters["cells"] = double(kCols) * kRows;
}

BENCHMARK(BM_DirectRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_DispatchRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Setup();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Setup().proxy.Reset();
    Setup().grid.Reset();
    return 0;
}
