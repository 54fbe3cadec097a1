// libFuzzer's entry points for the workbook targets, around the harness each target names.
#include "fuzz_grid.h"

#include <QGuiApplication>

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Image formats are plugins: they need an application object, never a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kGridFuzzHarness(data, size);
    return 0;
}
