#include "kx/FontSubstitutes.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>

// The sanitizers read their options before main runs; these are the defaults of every test
// program, whoever starts it (an environment variable still wins).
extern "C" const char* __asan_default_options() { return KX_ASAN_OPTIONS; }
extern "C" const char* __lsan_default_options() { return "suppressions=" KX_LSAN_SUPP; }

// Widgets and fonts need an application object; tests never need a real display.
int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    kx::InstallFontSubstitutes();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
