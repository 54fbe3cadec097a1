// The exchange library's benchmark program. It loads libKxXlsRW.so with dlopen from its own
// folder and calls the exports as the grid does:
//   kxxls_bench write OUT.xls      the bench workbook: Initia, AddSheet, SetCellValue per cell
//                                  (kind 1 numbers, kind 2 texts), Save
//   kxxls_bench write-empty OUT.xls  one empty sheet (the baseline of the memory goal)
//   kxxls_bench read FILE.xls      Open, GetCellValue (1024-byte buffer) on every cell of the used
//                                  area of every sheet, column by column; prints a checksum
//   kxxls_bench sample FILE.xls    prints "row<TAB>col<TAB>text" (UTF-8) of every 997th cell
//   kxxls_bench celldata           the cell data of the bench workbook: 8 bytes per number cell
//                                  plus the code page 936 bytes of every text cell
// The workbook: 65536 rows x 20 columns; even columns numbers (integers, two-decimal amounts,
// negatives), odd columns texts of 4-12 Chinese characters, one in eight of them taken from a set
// of 200 repeated texts. bench_sheetjs.js makes the same cells (the same hash, the same pool).
#include "KxXlsRW.h"

#include "kx/Cp936.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRows = 65536;
constexpr int kCols = 20;
const char* const kPool = "的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动"
                          "同工也能下过子说产种面而方后多定行学法所民得经十三之进着等部度家电力里如水化高自"
                          "二理起小物现实加量都两体制机当使点从业本去把性好应开它合还因由其些然前外天政四日"
                          "那社义事平形相全表间样与关各重新线内数正心反你明看原又么利比或但质气第向道命此变";

std::uint32_t Mix(std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

struct Generator {
    std::vector<std::string> pool; // code page 936 form of each pool character
    Generator() {
        const std::string cp = kx::Utf8ToCp936(kPool).value_or(std::string());
        for (std::size_t i = 0; i + 1 < cp.size(); i += 2)
            pool.push_back(cp.substr(i, 2));
    }
    void text(std::uint32_t seed, std::string& out) const {
        const std::uint32_t len = 4 + Mix(seed) % 9;
        for (std::uint32_t k = 0; k < len; ++k)
            out += pool[Mix(seed * 31 + k + 1) % pool.size()];
    }
    // The cell's text (kind 2) or number text (kind 1) into out; returns the kind.
    int cell(int row, int col, std::string& out) const {
        out.clear();
        const std::uint32_t i = static_cast<std::uint32_t>(row) * kCols + static_cast<std::uint32_t>(col);
        const std::uint32_t h = Mix(i + 1);
        if (col % 2) {
            text(h % 8 == 0 ? 0x40000000U + (h >> 3) % 200 : i, out);
            return 2;
        }
        char buf[32];
        switch ((col / 2) % 3) {
        case 0:
            std::snprintf(buf, sizeof buf, "%u", h % 100000);
            break;
        case 1:
            std::snprintf(buf, sizeof buf, "%u.%02u", h % 1000000, (h >> 20) % 100);
            break;
        default:
            std::snprintf(buf, sizeof buf, "-%u.%02u", 1 + h % 50000, (h >> 8) % 100);
            break;
        }
        out = buf;
        return 1;
    }
};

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

int Write(const char* path, bool empty) {
    Library lib;
    const Generator gen;
    lib.Initia(1);
    void* sheet = nullptr;
    lib.AddSheet(&sheet);
    std::string text;
    if (!empty)
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c) {
                const int kind = gen.cell(r, c, text);
                lib.SetCellValue(sheet, c, r, kind, text.c_str());
            }
    const int status = lib.Save(path);
    lib.Fini();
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
    if (mode == "write" && argc == 3)
        return Write(argv[2], false);
    if (mode == "write-empty" && argc == 3)
        return Write(argv[2], true);
    if (mode == "read" && argc == 3) {
        std::uint64_t sum = 0, cells = 0;
        const int rc = ReadAll(argv[2], [&](int, int, int, const char* text, int32_t size) {
            for (int32_t i = 0; i < size; ++i)
                sum += static_cast<unsigned char>(text[i]);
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
    std::fprintf(stderr, "usage: kxxls_bench write|write-empty OUT.xls | read|sample FILE.xls | celldata\n");
    return 2;
}
