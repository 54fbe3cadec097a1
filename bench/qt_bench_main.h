// The main of a Google Benchmark program over widgets: offscreen unless a platform is chosen,
// the program's font substitutes, and a fixture made after the application object (widgets need
// it) and dropped before it goes.
#pragma once

#include <QApplication>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "kx/FontSubstitutes.h"

template <class Fixture> int RunWidgetBenchmarks(int argc, char** argv, std::unique_ptr<Fixture>& fixture) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    kx::InstallFontSubstitutes();
    benchmark::Initialize(&argc, argv);
    fixture = std::make_unique<Fixture>();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fixture.reset();
    return 0;
}
