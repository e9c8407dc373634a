// Sorting and batching 20,000 transparent triangles in random depth order, with runs of shared
// state, beside std::sort of their bare depth keys.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/vyxScene.h"
#include "engine/vyxSortedTriangles.h"

#include "BenchFolder.h"

namespace {

constexpr int kTriangles = 20000;

// A fixed seed of 7 gives every run, and both benchmarks here, the same 20,000 depths, drawn
// uniformly from [10, 5000).
std::vector<float> Depths() {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> depth(10.0f, 5000.0f);
    std::vector<float> depths(kTriangles);
    for (float& d : depths) d = depth(random);
    return depths;
}

void BM_SortAndBatchTriangles(benchmark::State& state) {
    // The engine writes its log into the working directory: a scratch one while it lives.
    const CWorkFolder work;
    if (!work.Ready()) {
        state.SkipWithError("no scratch folder");
        return;
    }
    CEngine engine;
    CSortedTriangles& sorted = engine.SortedTriangles();
    const std::vector<float> depths = Depths();
    sorted.Clear();
    sorted.ReserveSortedTriangles(kTriangles);
    for (int i = 0; i < kTriangles; ++i) {
        // The second argument is 2 + 4 * (i % 3 == 0). For example, i = 0 gives 6, i = 1 and 2
        // give 2, and i = 3 gives 6 again, so equal values come in runs of two between changes.
        CSortedTriangles::SVertex* v = sorted.PrepareSortedTexturedTriangle(nullptr, 2 + 4 * (i % 3 == 0), 0xFFFFFFFF,
                                                                           false);
        // All three vertices (x = 0, 1, 2) carry the triangle's depth, so each triangle has a
        // single depth of depths[i].
        for (int k = 0; k < 3; ++k) v[k] = {static_cast<float>(k), 0.0f, depths[i], 0, 1, 0, 0, 0, 0, 0};
        sorted.AddSortedTriangle();
    }
    // The triangles are added once, before this loop, so only the collection and the batch-size
    // read are timed.
    for (auto _ : state) {
        sorted.CollectSortedTriangles();
        benchmark::DoNotOptimize(sorted.GetBatchSizes().data());
    }
    // This reports the batch count from the last collection only.
    state.counters["batches"] = static_cast<double>(sorted.GetBatchSizes().size());
    sorted.Clear();
}
BENCHMARK(BM_SortAndBatchTriangles)->Unit(benchmark::kMicrosecond);

void BM_StdSortDepthKeys(benchmark::State& state) {
    const std::vector<float> depths = Depths();
    std::vector<float> keys;
    for (auto _ : state) {
        // The copy restores the unsorted order before each sort, because re-sorting an already
        // sorted vector would time a much easier case. The copy itself is timed too.
        keys = depths;
        std::sort(keys.begin(), keys.end());
        benchmark::DoNotOptimize(keys.data());
    }
}
BENCHMARK(BM_StdSortDepthKeys)->Unit(benchmark::kMicrosecond);

}  // namespace
