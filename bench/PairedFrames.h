// Our frames beside the bare dependency's, timed in alternation in one run: each of our frames
// has a bare one next to it (the two take turns at going first), so a change of the machine's load
// reaches both sides of a pair. The figure is the median of the pairs' ratios.
#pragma once

#define GL_GLEXT_PROTOTYPES 1
#include <SDL_opengl.h>
#include <time.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstddef>
#include <vector>

namespace pairedframes {

struct STimes {
    double wall = 0.0;
    double cpu = 0.0;    // every thread of the process: the driver's rasterising threads too
    double main = 0.0;   // the calling thread's: our code and the driver's work before rasterising
};

inline double Seconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

template <typename Frame>
STimes Timed(Frame& frame) {
    const double cpu = Seconds(CLOCK_PROCESS_CPUTIME_ID), main = Seconds(CLOCK_THREAD_CPUTIME_ID);
    const auto start = std::chrono::steady_clock::now();
    frame();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return STimes{wall, Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu, Seconds(CLOCK_THREAD_CPUTIME_ID) - main};
}

// Wall-clock seconds summed over the run's frames.
struct STotals {
    double ours = 0.0;
    double bare = 0.0;
};

// Times `ours` as the benchmark's manual time and reports, per frame, "bare_ms", "ratio" (median
// of the pairs' wall-time ratios), "cpu_ratio" (process CPU time, ours over bare) and "main_ratio"
// (the calling thread's CPU time, ours over bare). Both frames
// must finish their GL work before returning. Register the benchmark with UseManualTime().
template <typename Ours, typename Bare>
STotals RunPaired(benchmark::State& state, Ours&& ours, Bare&& bare) {
    STotals totals;
    std::vector<double> ratios;
    double ourCpu = 0.0, bareCpu = 0.0, ourMain = 0.0, bareMain = 0.0;
    bool oursFirst = true;
    for (auto _ : state) {
        STimes mine, theirs;
        if (oursFirst) {
            mine = Timed(ours);
            theirs = Timed(bare);
        } else {
            theirs = Timed(bare);
            mine = Timed(ours);
        }
        oursFirst = !oursFirst;
        totals.ours += mine.wall;
        totals.bare += theirs.wall;
        ourCpu += mine.cpu;
        bareCpu += theirs.cpu;
        ourMain += mine.main;
        bareMain += theirs.main;
        if (theirs.wall > 0.0) ratios.push_back(mine.wall / theirs.wall);
        state.SetIterationTime(mine.wall);
    }
    if (ratios.empty() || bareCpu <= 0.0 || bareMain <= 0.0) return totals;
    const auto middle = ratios.begin() + static_cast<std::ptrdiff_t>(ratios.size() / 2);
    std::nth_element(ratios.begin(), middle, ratios.end());
    state.counters["bare_ms"] = totals.bare * 1e3 / static_cast<double>(state.iterations());
    state.counters["ratio"] = *middle;
    state.counters["cpu_ratio"] = ourCpu / bareCpu;
    state.counters["main_ratio"] = ourMain / bareMain;
    return totals;
}

// The samples that pass the depth test in one frame drawn by `frame` on the current context:
// both sides of a comparison must draw the same pixels, or the figure compares different work.
template <typename Frame>
GLuint SamplesPassed(Frame&& frame) {
    GLuint query = 0, samples = 0;
    glGenQueries(1, &query);
    glBeginQuery(GL_SAMPLES_PASSED, query);
    frame();
    glEndQuery(GL_SAMPLES_PASSED);
    glGetQueryObjectuiv(query, GL_QUERY_RESULT, &samples);
    glDeleteQueries(1, &query);
    return samples;
}

// Whether two sample counts agree but for the edge pixels that Direct3D's pixel centres move.
inline bool SameCoverage(GLuint ours, GLuint bare) {
    const double larger = std::max(ours, bare), smaller = std::min(ours, bare);
    return larger > 0 && smaller >= 0.98 * larger;
}

}  // namespace pairedframes
