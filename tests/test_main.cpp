#include "kx/FontSubstitutes.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>

// Widgets and fonts need an application object; tests never need a real display.
int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    kx::InstallFontSubstitutes();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
