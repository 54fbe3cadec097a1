// Entry points of the template fuzz target (scripts/fuzz-template.sh): the application is
// made once, and a round that reports a problem is a crash.
#include "fuzz_template.h"

#include "kx/FontSubstitutes.h"

#include <QApplication>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Lives as long as the process: Qt's globals must not be torn down before it at exit.
    static QApplication* const app = new QApplication(*argc, *argv);
    (void)app;
    kx::InstallFontSubstitutes();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string problem =
        FuzzTemplateOne(QByteArrayView(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    if (!problem.empty()) {
        std::fprintf(stderr, "fuzz_template: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
