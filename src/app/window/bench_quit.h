// For the start-up benchmark (bench/startup.sh) only. With the environment variable
// VELLMORE_BENCH_QUIT_AFTER_PAINT set, the program quits as soon as a chosen paint has reached
// the screen, so that a whole run measures start-up to that moment:
//   first  the window's first paint;
//   rows   the first paint of the story list on show with the rows of a load in it (the count
//          goes to standard error as "vellmore: bench: N rows painted").
// Unset, nothing is installed; the program reads the variable once, after the window is built.
#pragma once

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>

namespace vellmore::app {

struct MainWindow;

inline constexpr char benchQuitVariable[] = "VELLMORE_BENCH_QUIT_AFTER_PAINT";

// Installs the quit that `mode` ("first" or "rows") asks for on a window not yet shown. Any
// other value installs nothing.
void installBenchmarkQuit(MainWindow& main, const char* mode);

// Says on standard error when the paint a run quits after was flushed, by the wall clock in
// microseconds ("vellmore: bench: painted at N us"), for the benchmark to set against the
// moment it launched the program. The benchmark's bare window says it the same way.
inline void reportPaintFlushed() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    std::fprintf(
        stderr, "vellmore: bench: painted at %lld us\n",
        static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(now).count()));
}

// Quits on the next pass of the event loop, which begins only once the paint under way has
// been flushed to the screen, and says when that was. The benchmark's bare window quits this
// way too, so that both programs end their runs alike.
inline void quitAfterThisPaint() {
    QTimer::singleShot(0, qApp, [] {
        reportPaintFlushed();
        QCoreApplication::quit();
    });
}

} // namespace vellmore::app
