// The main of the benchmarks that need a Qt application: the offscreen
// platform unless the caller chose one, the application, the benchmarks, and
// then what the benchmarks kept of Qt (widgets, items, the controller)
// released while the application still stands.
#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>
#include <functional>
#include <memory>

namespace benchqt {

// The one scene a benchmark executable builds on first use and keeps for
// all its runs.
template <typename Scene>
std::unique_ptr<Scene>& scene_holder()
{
    static std::unique_ptr<Scene> held;
    return held;
}

// `prepare` runs once the application stands, before the first benchmark;
// `release` after the last, before the application goes.
template <typename Application = QApplication>
int run(int argc, char** argv, const std::function<void()>& release = {}, const std::function<void()>& prepare = {})
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    Application app(argc, argv);
    if (prepare)
        prepare();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (release)
        release();
    return 0;
}

}  // namespace benchqt
