// The grid XML workbook benchmark program (bench/grid_xml/run.sh):
//   kxgridxml_bench make OUT.xml [ROWS [TEXTS]]  a sheet of ROWS (default 65536) × 20 cells saved
//                                              with SaveWorkbookXml: even columns numbers with the
//                                              number format, odd columns code page 936 texts
//                                              (TEXTS: bench = the exchange benchmarks' cells of
//                                              4-12 characters, short = 1-3, long = 20-60, mixed =
//                                              0-40 with ASCII, blanks and markup characters)
//   kxgridxml_bench csv OUT.csv [ROWS [TEXTS]]   the same cells as UTF-8 CSV, every text quoted, for
//                                              the peer (ssconvert makes its own workbook of it)
//   kxgridxml_bench load FILE.xml              LoadXmlFile; prints the sheets, the cells with
//                                              text, a checksum of the texts and "load SECONDS"
//   kxgridxml_bench save IN.xml OUT.xml        LoadXmlFile, then SaveWorkbookXml timed alone:
//                                              "save SECONDS", the resident memory with the
//                                              sheet loaded ("loaded_mib") and the peak during
//                                              the save ("save_peak_mib")
#include "KXWorkbookIO.h"
#include "bench_cells.h"
#include "grid_bench.h"

#include "kx/QtBytes.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

namespace {

// VmRSS or VmHWM of this process, MiB.
double StatusMiB(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return std::strtod(line.c_str() + std::strlen(key) + 1, nullptr) / 1024.0;
    return -1;
}

// From now on VmHWM counts from the present size (Linux 4.0 and later).
void ResetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Texts of the other shapes, from the same hash.
void OtherText(const benchcells::Generator& gen, const std::string& kind, std::uint32_t seed,
               std::string& out) {
    using benchcells::Mix;
    out.clear();
    const auto chinese = [&](std::uint32_t n) {
        for (std::uint32_t k = 0; k < n; ++k)
            out += gen.pool[Mix(seed * 31 + k + 1) % gen.pool.size()];
    };
    if (kind == "short") {
        chinese(1 + Mix(seed) % 3);
    } else if (kind == "long") {
        chinese(20 + Mix(seed) % 41);
    } else { // mixed
        static const char* const kAscii[] = {"A&B",   "<tag>", "x > y",       "\"quoted\"", " lead",
                                             "tail ", "a\tb",  "line\nbreak", "cr\rlf",     "R&D 50%",
                                             "]]>",   "no.7",  "'s"};
        const std::uint32_t n = Mix(seed) % 41;
        for (std::uint32_t k = 0; k < n; ++k) {
            const std::uint32_t h = Mix(seed * 131 + k);
            if (h % 5 == 0)
                out += kAscii[(h >> 8) % (sizeof kAscii / sizeof *kAscii)];
            else
                out += gen.pool[h % gen.pool.size()];
        }
    }
}

// The cell's code page 936 text; true for a text cell, false for a number.
bool Cell(const benchcells::Generator& gen, const std::string& kind, int r, int c, std::string& text) {
    const bool isText = gen.cell(r, c, text) == 2;
    if (isText && kind != "bench")
        OtherText(gen, kind, static_cast<std::uint32_t>(r * benchcells::kCols + c), text);
    return isText;
}

int Csv(const char* path, int rows, const std::string& kind) {
    const benchcells::Generator gen;
    std::ofstream out(path, std::ios::binary);
    std::string text;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < benchcells::kCols; ++c) {
            if (c)
                out << ',';
            if (!Cell(gen, kind, r, c, text)) {
                out << text;
                continue;
            }
            std::string utf8 = kx::Cp936ToUtf8(text);
            std::string quoted = "\"";
            for (const char ch : utf8)
                quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
            out << quoted << '"';
        }
        out << '\n';
    }
    return out ? 0 : 1;
}

int Make(const char* path, int rows, const std::string& kind) {
    const auto start = std::chrono::steady_clock::now();
    const benchcells::Generator gen;
    auto sheet = std::make_shared<CKXGridSheet>("Sheet1", benchcells::kCols, rows, 80, 19, 0);
    std::string text;
    for (int c = 0; c < benchcells::kCols; ++c) {
        for (int r = 0; r < rows; ++r) {
            Cell(gen, kind, r, c, text);
            sheet->SetCellText(c, r, kx::ToQByteArray(text));
        }
        if (c % 2 == 0)
            sheet->SetNumberFmtNumber(c, 0, c, rows - 1, false, 2, true, 0, 0);
    }
    std::printf("build %.3f\n", Seconds(start));
    const auto save = std::chrono::steady_clock::now();
    if (!SaveWorkbookXml(QString::fromLocal8Bit(path), {sheet})) {
        std::fprintf(stderr, "kxgridxml_bench: SaveWorkbookXml failed\n");
        return 1;
    }
    std::printf("save %.3f\n", Seconds(save));
    return 0;
}

bool Load(const char* path, KXSheetList& sheets) {
    if (LoadXmlFile(QString::fromLocal8Bit(path), sheets))
        return true;
    std::fprintf(stderr, "kxgridxml_bench: LoadXmlFile failed\n");
    return false;
}

int LoadOnly(const char* path) {
    const auto start = std::chrono::steady_clock::now();
    KXSheetList sheets;
    if (!Load(path, sheets))
        return 1;
    PrintLoaded(sheets, Seconds(start));
    return 0;
}

int Save(const char* in, const char* out) {
    KXSheetList sheets;
    if (!Load(in, sheets))
        return 1;
    ResetPeak();
    const double loaded = StatusMiB("VmRSS:");
    const auto start = std::chrono::steady_clock::now();
    if (!SaveWorkbookXml(QString::fromLocal8Bit(out), sheets)) {
        std::fprintf(stderr, "kxgridxml_bench: SaveWorkbookXml failed\n");
        return 1;
    }
    const double save = Seconds(start);
    std::printf("save %.3f\nloaded_mib %.1f\nsave_peak_mib %.1f\n", save, loaded, StatusMiB("VmHWM:"));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc >= 3 ? argv[1] : "";
    if (mode == "make" && argc <= 5)
        return Make(argv[2], argc >= 4 ? std::atoi(argv[3]) : 65536, argc >= 5 ? argv[4] : "bench");
    if (mode == "csv" && argc <= 5)
        return Csv(argv[2], argc >= 4 ? std::atoi(argv[3]) : 65536, argc >= 5 ? argv[4] : "bench");
    if (mode == "load" && argc == 3)
        return LoadOnly(argv[2]);
    if (mode == "save" && argc == 4)
        return Save(argv[2], argv[3]);
    std::fputs("usage: kxgridxml_bench make|csv OUT [ROWS [bench|short|long|mixed]] | load FILE.xml | "
               "save IN.xml OUT.xml\n",
               stderr);
    return 2;
}
