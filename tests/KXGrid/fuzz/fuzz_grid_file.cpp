// Fuzz harness of the binary workbook reader. libFuzzer builds it (scripts/fuzz-grid.sh); the
// test build replays the seeds and findings through the same function (GridFuzzReplay).
#include "fuzz_grid.h"

#include <QGuiApplication>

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
    KXSheetList again;
    if (saved.isEmpty() || !LoadWorkbookFromBytes(saved, again) || SaveWorkbookToBytes(again) != saved)
        std::abort();
    fuzzPaintSheets(again);
}

#ifdef KX_FUZZ_MAIN
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Image formats are plugins: they need an application object, never a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzGridFileOne(data, size);
    return 0;
}
#endif
