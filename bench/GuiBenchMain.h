// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The main of a benchmark that needs widgets: the registered benchmarks run inside an
/// offscreen application.

#include <cstdlib>
#include <functional>

#include <QApplication>

#include <benchmark/benchmark.h>

namespace vlbench {

/// Runs the benchmarks; release (when given) frees what they kept while the application still
/// exists. Returns the process's exit code.
inline int RunGuiBenchmarks(int argc, char** argv, const std::function<void()>& release = {}) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  if (release) release();
  benchmark::Shutdown();
  return 0;
}

}  // namespace vlbench
