// Entry point of the settings fuzz target (scripts/fuzz-template.sh): a round that reports a
// problem is a crash.
#include "fuzz_settings.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string problem =
        FuzzSettingsOne(QByteArrayView(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    if (!problem.empty()) {
        std::fprintf(stderr, "fuzz_settings: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
