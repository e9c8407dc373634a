// The ocean's frame update (spectrum evaluation and three transforms) beside the three bare FFTW
// transforms of the same size. The "ratio" counter is our time over the bare transforms' time.
#include <benchmark/benchmark.h>

#include <sfftw.h>

#include <chrono>
#include <vector>

#include "environment/water/vyxOceanChoppy.h"

namespace {

// Seconds per round of three in-place backward transforms, as the ocean makes them.
double TimeBareTransforms(unsigned log2Size, benchmark::IterationCount rounds) {
    // n is the grid side. The benchmark arguments 6, 7 and 8 give 64, 128 and 256.
    const int n = 1 << log2Size;
    // The plan is made before the clock starts, so only executing the transforms is timed.
    // FFTW_ESTIMATE chooses a plan without running trial transforms.
    fftwnd_plan plan = fftw2d_create_plan(n, n, FFTW_BACKWARD, FFTW_ESTIMATE | FFTW_IN_PLACE);
    // Three separate n * n arrays stand for the ocean's three transforms, each filled with the
    // same constant.
    std::vector<fftw_complex> a(n * n, fftw_complex{0.5f, 0.25f}), b(a), c(a);
    const auto start = std::chrono::steady_clock::now();
    for (benchmark::IterationCount i = 0; i < rounds; ++i) {
        // With FFTW_IN_PLACE the output pointer is ignored and the result overwrites the input, so
        // nullptr is passed.
        fftwnd_one(plan, a.data(), nullptr);
        fftwnd_one(plan, b.data(), nullptr);
        fftwnd_one(plan, c.data(), nullptr);
        benchmark::ClobberMemory();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    fftwnd_destroy_plan(plan);
    // Dividing by rounds gives seconds per round of three, the same unit as the ocean's
    // per-iteration time.
    return seconds / static_cast<double>(rounds);
}

void BM_OceanUpdate(benchmark::State& state) {
    const auto log2Size = static_cast<unsigned>(state.range(0));
    COceanChoppy ocean(-40.0f, log2Size, log2Size, 0.0005f, 10.0f, 5.0f, 100.0f, 100.0f);
    float t = 0.0f;
    // A separate clock is kept because the ratio needs the ocean's wall time per iteration as a
    // plain number.
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // Time advances by 1/30 s each iteration, so every update evaluates a new moment.
        ocean.Update(t += 1.0f / 30.0f);
        benchmark::DoNotOptimize(ocean.GetGrid());
    }
    const double ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                        static_cast<double>(state.iterations());
    // This runs after the timed loop has ended, so the bare transforms do not count toward this
    // benchmark's reported time. They run for as many rounds as the ocean did.
    const double bare = TimeBareTransforms(log2Size, state.iterations());
    state.counters["bare_us"] = bare * 1e6;
    // For example, 300 µs of ours over 100 µs bare gives a ratio of 3.
    state.counters["ratio"] = ours / bare;
}
BENCHMARK(BM_OceanUpdate)->Arg(6)->Arg(7)->Arg(8)->Unit(benchmark::kMicrosecond);

void BM_BareFFTW3(benchmark::State& state) {
    // These are the same sizes as BM_OceanUpdate's arguments, so the rows can be compared
    // directly.
    const int n = 1 << state.range(0);
    fftwnd_plan plan = fftw2d_create_plan(n, n, FFTW_BACKWARD, FFTW_ESTIMATE | FFTW_IN_PLACE);
    std::vector<fftw_complex> a(n * n, fftw_complex{0.5f, 0.25f}), b(a), c(a);
    for (auto _ : state) {
        fftwnd_one(plan, a.data(), nullptr);
        fftwnd_one(plan, b.data(), nullptr);
        fftwnd_one(plan, c.data(), nullptr);
        benchmark::ClobberMemory();
    }
    fftwnd_destroy_plan(plan);
}
BENCHMARK(BM_BareFFTW3)->Arg(6)->Arg(7)->Arg(8)->Unit(benchmark::kMicrosecond);

}  // namespace
