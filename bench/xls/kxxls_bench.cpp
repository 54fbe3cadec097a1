// The exchange library's benchmark program. It loads libKxXlsRW.so with dlopen from its own
// folder and calls the exports as the grid does:
//   kxxls_bench write OUT.xls [ROWS [SET]]
//                                  the bench workbook (ROWS 65536, SET bench or mixed, the cells
//                                  of bench_cells.h): Initia, AddSheet, SetCellValue per cell
//                                  (kind 0 or 1 numbers, kind 2 texts), Save; the cells are made
//                                  first, and "write SECONDS" times the library's part alone
//   kxxls_bench write-empty OUT.xls  one empty sheet (the baseline of the memory goal)
//   kxxls_bench cells ROWS SET     the cells as "kind<TAB>text" lines (UTF-8), row by row, for the
//                                  peers to write the same
//   kxxls_bench read FILE.xls      Open, GetCellValue (1024-byte buffer) on every cell of the used
//                                  area of every sheet, column by column; prints a checksum
//                                  of the lengths and first bytes
//   kxxls_bench sample FILE.xls    prints "row<TAB>col<TAB>text" (UTF-8) of every 997th cell
//   kxxls_bench celldata           the cell data of the bench workbook: 8 bytes per number cell
//                                  plus the code page 936 bytes of every text cell
// The workbook: 65536 rows x 20 columns; even columns numbers (integers, two-decimal amounts,
// negatives), odd columns texts of 4-12 Chinese characters, one in eight of them taken from a set
// of 200 repeated texts. bench_sheetjs.js makes the same cells (the same hash, the same pool).
#include "KxXlsRW.h"
#include "bench_cells.h"

#include "kx/Cp936.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRows = 65536;
using benchcells::Generator;
using benchcells::kCols;

struct Library {
    void* handle = nullptr;
    decltype(&::Initia) Initia;
    decltype(&::Fini) Fini;
    decltype(&::Save) Save;
    decltype(&::Open) Open;
    decltype(&::AddSheet) AddSheet;
    decltype(&::GetSheetCount) GetSheetCount;
    decltype(&::GetSheet) GetSheet;
    decltype(&::GetRowCount) GetRowCount;
    decltype(&::GetColCount) GetColCount;
    decltype(&::SetCellValue) SetCellValue;
    decltype(&::GetCellValue) GetCellValue;

    template <class F> void bind(F& f, const char* name) {
        f = reinterpret_cast<F>(dlsym(handle, name));
        if (!f) {
            std::fprintf(stderr, "kxxls_bench: %s missing\n", name);
            std::exit(2);
        }
    }
    Library() {
        char self[4096];
        const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        std::string dir = n > 0 ? std::string(self, static_cast<std::size_t>(n)) : std::string(".");
        dir = dir.substr(0, dir.rfind('/'));
        handle = dlopen((dir + "/libKxXlsRW.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            std::fprintf(stderr, "kxxls_bench: %s\n", dlerror());
            std::exit(2);
        }
        bind(Initia, "Initia");
        bind(Fini, "Fini");
        bind(Save, "Save");
        bind(Open, "Open");
        bind(AddSheet, "AddSheet");
        bind(GetSheetCount, "GetSheetCount");
        bind(GetSheet, "GetSheet");
        bind(GetRowCount, "GetRowCount");
        bind(GetColCount, "GetColCount");
        bind(SetCellValue, "SetCellValue");
        bind(GetCellValue, "GetCellValue");
    }
    ~Library() { dlclose(handle); }
};

// Every cell of a set, row by row: each(row, col, kind, code page 936 text).
template <class Each> bool Cells(const std::string& set, int rows, Each each) {
    std::string text;
    if (set == "bench") {
        const Generator gen;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < kCols; ++c)
                each(r, c, gen.cell(r, c, text), text);
        return true;
    }
    if (set == "mixed") {
        const benchcells::MixedGenerator gen;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < kCols; ++c)
                each(r, c, gen.cell(r, c, text), text);
        return true;
    }
    std::fprintf(stderr, "kxxls_bench: no cell set %s\n", set.c_str());
    return false;
}

int Write(const char* path, int rows, const std::string& set) {
    Library lib;
    // The cells are made first, so that the time printed is the library's alone, as the xlwt
    // side times its writing of prepared lists.
    std::vector<int> kinds;
    std::string texts; // each cell's text and its NUL, row by row
    kinds.reserve(std::size_t(rows) * kCols);
    if (!Cells(set, rows, [&](int, int, int kind, const std::string& text) {
            kinds.push_back(kind);
            texts.append(text.c_str(), text.size() + 1);
        }))
        return 2;
    const auto start = std::chrono::steady_clock::now();
    lib.Initia(1);
    void* sheet = nullptr;
    lib.AddSheet(&sheet);
    const char* text = texts.data();
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        lib.SetCellValue(sheet, static_cast<int32_t>(k % kCols), static_cast<int32_t>(k / kCols), kinds[k],
                         text);
        text += std::strlen(text) + 1;
    }
    const int status = lib.Save(path);
    lib.Fini();
    std::printf("write %.3f\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (status != 0)
        std::fprintf(stderr, "kxxls_bench: Save gave %d\n", status);
    return status == 0 ? 0 : 1;
}

// Calls `each(sheet, col, row, text, length)` for every cell of every sheet's used area.
template <class Each> int ReadAll(const char* path, Each each) {
    Library lib;
    lib.Initia(1);
    const int status = lib.Open(path);
    if (status != 0) {
        std::fprintf(stderr, "kxxls_bench: Open gave %d\n", status);
        lib.Fini();
        return 1;
    }
    int32_t sheets = 0;
    lib.GetSheetCount(&sheets);
    char buffer[1024];
    for (int32_t s = 0; s < sheets; ++s) {
        void* sheet = nullptr;
        lib.GetSheet(static_cast<uint32_t>(s), &sheet);
        int32_t rows = 0, cols = 0;
        lib.GetRowCount(sheet, &rows);
        lib.GetColCount(sheet, &cols);
        for (int32_t c = 0; c < cols; ++c)
            for (int32_t r = 0; r < rows; ++r) {
                int32_t size = sizeof buffer;
                if (lib.GetCellValue(sheet, c, r, 0, buffer, &size) == 0)
                    each(s, c, r, buffer, size);
            }
    }
    lib.Fini();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "write" && argc >= 3 && argc <= 5)
        return Write(argv[2], argc > 3 ? std::atoi(argv[3]) : kRows, argc > 4 ? argv[4] : "bench");
    if (mode == "write-empty" && argc == 3)
        return Write(argv[2], 0, "bench");
    if (mode == "cells" && argc == 4) {
        const bool ok = Cells(argv[3], std::atoi(argv[2]), [](int, int, int kind, const std::string& text) {
            std::printf("%d\t%s\n", kind, kx::Cp936ToUtf8(text).c_str());
        });
        return ok ? 0 : 2;
    }
    if (mode == "read" && argc == 3) {
        std::uint64_t sum = 0, cells = 0;
        // As bench_xlrd.py sums the length of every value: O(1) a cell on either side, so that
        // the client's own work does not grow with the texts (the sample mode checks contents).
        const int rc = ReadAll(argv[2], [&](int, int, int, const char* text, int32_t size) {
            sum += static_cast<std::uint64_t>(size) + static_cast<unsigned char>(text[0]);
            cells += size > 0;
        });
        std::printf("cells %llu checksum %016llx\n", static_cast<unsigned long long>(cells),
                    static_cast<unsigned long long>(sum));
        return rc;
    }
    if (mode == "sample" && argc == 3) {
        std::uint64_t k = 0;
        return ReadAll(argv[2], [&](int sheet, int col, int row, const char* text, int32_t size) {
            if (sheet == 0 && k++ % 997 == 0)
                std::printf("%d\t%d\t%s\n", row, col,
                            kx::Cp936ToUtf8(std::string_view(text, static_cast<std::size_t>(size))).c_str());
        });
    }
    if (mode == "celldata" && argc == 2) {
        const Generator gen;
        std::uint64_t bytes = 0;
        std::string text;
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c)
                bytes += gen.cell(r, c, text) == 1 ? 8 : text.size();
        std::printf("%llu\n", static_cast<unsigned long long>(bytes));
        return 0;
    }
    std::fprintf(stderr, "usage: kxxls_bench write OUT.xls [ROWS [bench|mixed]] | write-empty OUT.xls | "
                         "read|sample FILE.xls | cells ROWS bench|mixed | celldata\n");
    return 2;
}
