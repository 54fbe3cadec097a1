// The grid's Excel exchange benchmark program (bench/grid_xls/run.sh):
//   kxgrid_bench import FILE.xls   CKXXlsExchange::LoadSheets of the workbook (the library's Open,
//                                  then every cell through CKXGridSheet::LoadFromXls); prints the
//                                  sheets, cells, a checksum of the texts and "load SECONDS"
//   kxgrid_bench export OUT.xls    a grid sheet of the bench cells (bench_cells.h, 65535 rows),
//                                  the number format on the even columns, then SaveSheets; prints
//                                  "build SECONDS" and "save SECONDS" (the save alone is compared)
#include "CKXGridSheet.h"
#include "CKXXlsExchange.h"
#include "bench_cells.h"
#include "grid_bench.h"

#include "kx/QtBytes.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 65535;

int Import(const char* path) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::unique_ptr<CKXGridSheet>> sheets;
    if (!CKXXlsExchange::LoadSheets(QString::fromLocal8Bit(path), sheets)) {
        std::fprintf(stderr, "kxgrid_bench: LoadSheets failed\n");
        return 1;
    }
    PrintLoaded(sheets, Seconds(start));
    return 0;
}

int Export(const char* path) {
    auto start = std::chrono::steady_clock::now();
    const benchcells::Generator gen;
    CKXGridSheet sheet("Sheet1", benchcells::kCols, kRows, 80, 19, 0);
    std::string text;
    for (int c = 0; c < benchcells::kCols; ++c) {
        for (int r = 0; r < kRows; ++r) {
            gen.cell(r, c, text);
            sheet.SetCellText(c, r, kx::ToQByteArray(text));
        }
        if (c % 2 == 0)
            sheet.SetNumberFmtNumber(c, 0, c, kRows - 1, false, -1, false, 0, 0);
    }
    std::printf("build %.3f\n", Seconds(start));
    start = std::chrono::steady_clock::now();
    const CKXGridSheet* list[] = {&sheet};
    if (!CKXXlsExchange::SaveSheets(list, QString::fromLocal8Bit(path))) {
        std::fprintf(stderr, "kxgrid_bench: SaveSheets failed\n");
        return 1;
    }
    std::printf("save %.3f\n", Seconds(start));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc == 3 ? argv[1] : "";
    if (mode == "import")
        return Import(argv[2]);
    if (mode == "export")
        return Export(argv[2]);
    std::fprintf(stderr, "usage: kxgrid_bench import FILE.xls | export OUT.xls\n");
    return 2;
}
