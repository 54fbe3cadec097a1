// Fuzz harness of the binary workbook reader. libFuzzer builds it (scripts/fuzz-grid.sh); the
// test build replays the seeds and findings through the same function (GridFuzzReplay).
#include "fuzz_grid.h"

#include <cstdlib>

void fuzzGridFileOne(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    KXSheetList sheets;
    if (!LoadWorkbookFromBytes(bytes, sheets)) {
        if (!sheets.empty())
            std::abort(); // a refused file must leave the list alone
        return;
    }
    const QByteArray saved = SaveWorkbookToBytes(sheets);
    sheets.clear(); // one workbook in memory at a time: a sheet may be 256 x 65536 cells
    KXSheetList again;
    if (saved.isEmpty() || !LoadWorkbookFromBytes(saved, again) || SaveWorkbookToBytes(again) != saved)
        std::abort();
    fuzzPaintSheets(again);
}

#ifdef KX_FUZZ_MAIN
void (*const kGridFuzzHarness)(const std::uint8_t*, std::size_t) = &fuzzGridFileOne;
#endif
